// The route line of a message: the systems it has passed, when, and where it goes next.
//
// A route text is a list of entries separated by single spaces. An entry is a bare pair
// "net/node" (the system the previous one sent the message to), a pair with a weekday tag and an
// hour ("10/201m14", a system that handled the message and when), or the gap mark "*/*" (systems
// that passed the message on without entering themselves). Each system completes or appends its
// own entry and ends the route with a bare pair naming the next system.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_file.h"

// What happened to a route. The scanner adds ROUTE_ENCRYPTED for a message it cannot read.
enum RouteOutcome : int16_t {
  ROUTE_STARTED = 0,       // the message had no route: one was created
  ROUTE_LEAVING = 1,       // already entered here and addressed to the destination: unchanged
  ROUTE_CHANGED = 2,       // already entered here: the next system became the destination
  ROUTE_UPDATED = 3,       // the previous system named this one: entry completed, destination added
  ROUTE_UPDATED_GAPS = 4,  // this system was not named last: gap mark, entry and destination added
  ROUTE_LOOPING = 5,       // this system occurs twice and the bag goes back the way it came
};

// The systems and the moment one rewrite is about.
struct RouteContext {
  int16_t ownNet = 0;
  int16_t ownNode = 0;
  int16_t destinationNet = 0;
  int16_t destinationNode = 0;
  int weekday = 0;  // Sunday = 0
  int hour = 0;
};

// Classifies the route text and rewrites it in place. `route` is the text after "  Route: " (its
// line feed may still be there; it is dropped). `messageName` (8.3, no directory) tells where a
// message without a route was written. Touches nothing outside its arguments.
RouteOutcome rewriteRoute(std::string& route, const std::string& messageName,
                          const RouteContext& context);

// The rewrite for the run: this system and the destination from the run state, the local time
// now. Leaves the final text in `route`.
RouteOutcome updateRouteText(const std::string& messageName, std::string& route);
// The same, and writes the one line "  Route: <text>\n" to `out`.
RouteOutcome updateRoute(platform::DosFile& out, const std::string& messageName, std::string& route);

// The tag of a weekday (Sunday = 0) in an entry: "su", "m", "tu", "w", "th", "f", "sa".
const char* weekdayTag(int weekday);
