// The route scanner: brings the route line of one message file up to date.
//
// The message is copied line by line into the work copy QUILLFEN.$$$ in the current directory,
// with its route line rewritten (or a new one started before the first ".ORIGIN" line, or at the
// end); then the work copy takes the message's place in one step. Each message is reported on
// the main window and in the run log, and raises the run counter of its outcome.
#pragma once

#include <cstdint>
#include <string>

#include "route/route_line.h"

enum : int16_t {
  ROUTE_ENCRYPTED = 99,  // no "FROM: " and "  TO: " header lines: counted and left as it was
  // its route line is too long to rewrite whole (longer than the 4,095-character piece lines are
  // read in): reported, left as it was for good
  ROUTE_UNTOUCHED = 98,
  // could not be opened, or its rewrite could not be written whole or put in its place (a full
  // disk, say): reported, left as it was, to be tried again by the next run
  ROUTE_NOT_WRITTEN = 97,
};

// Scans the message `messageName` (a name in the current directory). Returns the RouteOutcome of
// the last route line rewritten, ROUTE_ENCRYPTED, ROUTE_UNTOUCHED or ROUTE_NOT_WRITTEN (with the
// system's error number in `error`, when given). A message with a looping route gives
// ROUTE_LOOPING; the bag walk then enters its bag in the looping bag list.
int16_t scanMessageRoute(const std::string& messageName, int* error = nullptr);

// The room a rewrite of a message of `length` bytes takes on the disk beside the message while it
// runs, in bytes of file contents: its work copy, the route line grown. A bag's room check counts
// it for its largest message.
uint64_t rewriteRoom(uint64_t length);
