#include "route/route_line.h"

#include <cstdio>

#include "platform/clock.h"
#include "run/run_records.h"

namespace {

struct Pair {
  int16_t net = 0;
  int16_t node = 0;
  bool is(int16_t n, int16_t d) const { return net == n && node == d; }
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

size_t skipBlanks(const std::string& text, size_t pos) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  return pos;
}

// An optionally signed decimal number after blanks, as "%d" reads it. The value wraps at 16 bits,
// as the 16-bit numbers of a route do. Returns false (and leaves `pos`) when no digit follows.
bool readNumber(const std::string& text, size_t& pos, int16_t& value) {
  size_t p = skipBlanks(text, pos);
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
  uint16_t magnitude = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9')
    magnitude = static_cast<uint16_t>(magnitude * 10u + static_cast<unsigned>(text[p++] - '0'));
  if (negative) magnitude = static_cast<uint16_t>(0u - magnitude);
  value = static_cast<int16_t>(magnitude);
  pos = p;
  return true;
}

// Reads "net/node" at `pos` into `pair`. Reading stops at the first character that does not fit;
// what was not read keeps its value, so a gap mark leaves the pair as it was.
void readPair(const std::string& text, size_t pos, Pair& pair) {
  int16_t value;
  if (!readNumber(text, pos, value)) return;
  pair.net = value;
  if (pos >= text.size() || text[pos] != '/') return;
  ++pos;
  if (readNumber(text, pos, value)) pair.node = value;
}

// One character towards the start at a time, stopping on a space or on the first character.
size_t stepBack(const std::string& text, size_t pos) {
  if (pos == 0) return 0;
  do {
    --pos;
  } while (pos > 0 && text[pos] != ' ');
  return pos;
}

// The system that wrote the message, from its name: "M0001201.010" is node 201 of net 10.
Pair messageOrigin(const std::string& name) {
  Pair origin;
  if (name.size() < 6) return origin;
  size_t pos = 5;
  int16_t value;
  if (!readNumber(name, pos, value)) return origin;
  origin.node = value;
  if (pos < name.size() && name[pos] == '.') {
    ++pos;
    if (readNumber(name, pos, value)) origin.net = value;
  }
  return origin;
}

std::string pairText(int16_t net, int16_t node) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d/%d", net, node);
  return buffer;
}

// This system's entry with the time, then the destination: "10/201m14 10/300".
std::string ownEntryAndDestination(const RouteContext& c) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%d/%d%s%d %d/%d", c.ownNet, c.ownNode, weekdayTag(c.weekday),
                c.hour, c.destinationNet, c.destinationNode);
  return buffer;
}

}  // namespace

const char* weekdayTag(int weekday) {
  static const char* const tags[] = {"su", "m", "tu", "w", "th", "f", "sa"};
  return weekday >= 0 && weekday < 7 ? tags[weekday] : "";
}

RouteOutcome rewriteRoute(std::string& route, const std::string& messageName,
                          const RouteContext& c) {
  if (route.empty() || route[0] == '\n' || route[0] == '\0') {
    // Nobody entered a route before. A message written elsewhere gets the gap mark first.
    Pair origin = messageOrigin(messageName);
    route = origin.is(c.ownNet, c.ownNode) ? "" : "*/* ";
    route += ownEntryAndDestination(c);
    return ROUTE_STARTED;
  }

  size_t end = route.find_first_of(std::string("\n\0", 2));
  if (end == std::string::npos) end = route.size();
  while (end > 1 && route[end - 1] == ' ') --end;
  route.resize(end);

  // How often this system occurs. A pair that cannot be read keeps the last value, so a gap mark
  // right after this system's entry counts it again; after two spaces an entry is read twice.
  int count = 0;
  Pair scan;
  for (size_t cursor = 0; cursor < end;) {
    readPair(route, cursor, scan);
    if (scan.is(c.ownNet, c.ownNode)) ++count;
    cursor = route.find(' ', cursor);
    if (cursor == std::string::npos) cursor = end;
    if (cursor < end) ++cursor;
  }

  Pair last;
  if (count >= 2) {
    // Looping: the bag is about to go to the last system named (before this one, when the route
    // ends with this system).
    size_t p = stepBack(route, end);
    readPair(route, p, last);
    if (last.is(c.ownNet, c.ownNode)) p = stepBack(route, p);
    if (p != 0) {
      readPair(route, p, last);
      if (last.is(c.destinationNet, c.destinationNode)) return ROUTE_LOOPING;
    }
  }

  size_t p1 = stepBack(route, end);
  readPair(route, p1, last);
  size_t p2 = stepBack(route, p1);
  Pair previous;
  readPair(route, p2, previous);

  if (previous.is(c.ownNet, c.ownNode)) {
    // This system has entered itself already; only the next system can change.
    if (last.is(c.destinationNet, c.destinationNode)) return ROUTE_LEAVING;
    // The last entry names the next system and is replaced by the destination. In a route of
    // one entry that entry is this system's own: it stays and the destination follows it.
    if (skipBlanks(route, p1) != skipBlanks(route, p2)) route.resize(p1);
    route += ' ' + pairText(c.destinationNet, c.destinationNode);
    return ROUTE_CHANGED;
  }
  if (last.is(c.ownNet, c.ownNode)) {
    route.resize(p1);
    route += ' ' + ownEntryAndDestination(c);
    return ROUTE_UPDATED;
  }
  route += " */* " + ownEntryAndDestination(c);
  return ROUTE_UPDATED_GAPS;
}

RouteOutcome updateRoute(platform::DosFile& out, const std::string& messageName, std::string& route) {
  RouteOutcome outcome = updateRouteText(messageName, route);
  out.write("  Route: ", 9);
  out.write(route);
  out.write("\n", 1);
  return outcome;
}

RouteOutcome updateRouteText(const std::string& messageName, std::string& route) {
  platform::LocalTime now = platform::localTime(platform::calendarTime());
  RouteContext context;
  context.ownNet = runState.ownNet;
  context.ownNode = runState.ownNode;
  context.destinationNet = runState.destinationNet;
  context.destinationNode = runState.destinationNode;
  context.weekday = now.weekday;
  context.hour = now.hour;
  return rewriteRoute(route, messageName, context);
}
