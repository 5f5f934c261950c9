// The route scanner: brings the route line of one message file up to date.
//
// The message is read once, as stored: its bytes go to the caller as they come (to be checked
// against the length and CRC its archive lists), and its text is taken line by line as a DOS text
// stream gives it, with its route line rewritten (or a new one started before the first ".ORIGIN"
// line, or at the end). The message is the copy that the bag walk unpacked, and the bag still
// holds it as it came until its repack is on the disk, so it is rewritten where it stands, from
// the first byte that changes on (mostly the route line near its end); what stood there is kept
// until the rewrite is complete and put back when it fails. A message whose changed part is longer
// than the scanner keeps (a route line far from its end, a long message of bare line feeds) goes
// through the work copy QUILLFEN.$$$ in the current directory instead, which then takes the
// message's place in one step. Each message is reported on the main window and in the run log,
// and raises the run counter of its outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// What the scan of one message found and did, kept to be reported once the bag walk knows that
// all of its bag came out whole.
struct MessageScan {
  std::string name;
  int16_t outcome = ROUTE_UNTOUCHED;
  std::string from, to, route;      // the header texts and the last route text written
  const char* leftAlone = nullptr;  // why the message was left as it was, when it was
  int error = 0;                    // the system's reason, for ROUTE_NOT_WRITTEN
  bool readWhole = false;           // every byte of the file passed the caller's `bytes`
  // A rewrite failed and what stood there could be neither put back nor taken away: the file is
  // neither the message nor its rewrite, and must not go back into its bag.
  bool damaged = false;
};

// Receives every byte of the message file as stored, once, in order.
using MessageBytes = std::function<void(const char* data, size_t length)>;

// Scans and rewrites the message `messageName` (a name in the current directory); reports nothing.
// A message that could not be rewritten stays as it came, or is taken away when what stood there
// could not be put back (the bag then keeps it as it came).
MessageScan scanMessage(const std::string& messageName, const MessageBytes& bytes);

// The result lines of a scan, on the main window and in the run log, and the run counter of its
// outcome. A message with a looping route gives ROUTE_LOOPING; the bag walk then enters its bag in
// the looping bag list.
void reportMessageScan(const MessageScan& scan);

// Scans and reports at once. Returns the RouteOutcome of the last route line rewritten,
// ROUTE_ENCRYPTED, ROUTE_UNTOUCHED or ROUTE_NOT_WRITTEN (with the system's error number in
// `error`, when given).
int16_t scanMessageRoute(const std::string& messageName, int* error = nullptr);

// The room a rewrite of a message of `length` bytes takes on the disk beside the message while it
// runs, in bytes of file contents. In place (`inPlace`: the drive keeps writes over a file, see
// platform::overwritesInPlace) it is what the route line grows by: the rewrite goes in place
// whenever its changed part fits in memory, as a route line near the message's end does. Through
// the work copy it is the whole message and that growth. A bag's room check counts it for its
// largest message.
uint64_t rewriteRoom(uint64_t length, bool inPlace);
