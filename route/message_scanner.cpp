#include "route/message_scanner.h"

#include <cerrno>
#include <cstdio>

#include "platform/dos_drive.h"
#include "route/message_rewrite.h"
#include "run/allocation_guards.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "textwin/markup_printer.h"

namespace {

const char kWorkCopy[] = "QUILLFEN.$$$";
// Lines are read in pieces of at most this many characters. Only a line's first piece is
// examined; the rest of a longer line is copied as it stands.
constexpr size_t kLinePiece = 4095;
// Room a rewrite may add to a route text.
constexpr uint16_t kRouteSlack = 35;
// What a rewrite may add to a message: a new route line ("  Route: ", the entry, CR LF) or the
// entry added to the route line it has.
constexpr uint64_t kRouteGrowth = 9 + kRouteSlack + 2;

// A block taken through the near-heap guard: an exhausted heap stops the run here, as it does
// wherever the program takes memory.
class NearBlock {
 public:
  explicit NearBlock(size_t size) : block_(allocateNear(static_cast<uint16_t>(size))) {}
  ~NearBlock() { releaseBlock(block_); }
  NearBlock(const NearBlock&) = delete;
  NearBlock& operator=(const NearBlock&) = delete;

 private:
  void* block_;
};

bool beginsWith(const std::string& line, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= line.size()) return false;
    char a = line[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// The rest of a header line after its 6-character prefix, without the line end.
std::string headerText(const std::string& line) {
  std::string text = line.substr(6);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int16_t placement() { return static_cast<int16_t>(3 * runState.nestingDepth + 1); }
int16_t nextRow() {
  const int16_t row = runState.mainWindowRow;
  raiseMainWindowRow(runState.mainWindowRow);
  return row;
}

// The one-line report of a message left as it was: encrypted, or one that could not be handled.
void reportLeftAlone(const std::string& name, const char* what) {
  WindowPrintf(runState.mainWindow, placement(), nextRow(), 0, 14, "%s //G - %s", name.c_str(), what);
  logLine("%s - %s", name.c_str(), what);
}

void reportOutcome(const std::string& name, const std::string& from, const std::string& to,
                   RouteOutcome outcome, const std::string& route) {
  static const char* const kWords[] = {"Started Route", "Leaving Route", "Changed Route",
                                       "Updated Route", "Updated Route (gaps)", "Looping Route"};
  const char* word = kWords[outcome];
  char drive = platform::currentDrive();
  TextWindow& w = runState.mainWindow;
  WindowPrintf(w, placement(), nextRow(), 0, 14, "%s //g%s //W-> //g%s //r- %s", name.c_str(),
               from.c_str(), to.c_str(), word);
  WindowPrintf(w, placement(), nextRow(), 0, 15, "  Route://M %s", route.c_str());
  if (outcome == ROUTE_LOOPING)
    WindowPrintf(w, placement(), nextRow(), 0, 12, "  THIS BAG WAS MOVED TO %c:\\MAILOUT\\LOOPING",
                 drive);
  logLine("%s %s -> %s - %s", name.c_str(), from.c_str(), to.c_str(), word);
  logLine("  Route: %s", route.c_str());
  if (outcome == ROUTE_LOOPING) logLine("  THIS BAG WAS MOVED TO %c:\\MAILOUT\\LOOPING", drive);

  int32_t* counters[] = {&runCounters.started, &runCounters.leaving, &runCounters.changed,
                         &runCounters.updated, &runCounters.updatedWithGaps,
                         &runCounters.loopingTrapped};
  raise(*counters[outcome]);
}

// A piece that filled its buffer without reaching a line end: the line may go on.
bool fullPiece(const std::string& piece) {
  return piece.size() == kLinePiece && piece.back() != '\n';
}

// Copies what is left of a line longer than one piece, unexamined, so that no part of it is
// ever taken for a line of its own.
void copyRestOfLine(MessageRewrite& message, const std::string& firstPiece) {
  if (!fullPiece(firstPiece)) return;  // nearly every line: nothing left of it
  std::string piece;
  while (message.getLine(&piece, kLinePiece + 1)) {
    message.put(piece);
    if (!fullPiece(piece)) break;
  }
}

// A route line of its own (after a line end, where the text so far lacks one) in the rewrite.
RouteOutcome writeRoute(MessageRewrite& message, const std::string& messageName, std::string& route) {
  RouteOutcome outcome = updateRouteText(messageName, route);
  message.put((message.atLineStart() ? "  Route: " : "\n  Route: ") + route + "\n");
  return outcome;
}

// A scan that leaves the message as it came, for `why` (its bytes read to the end all the same).
MessageScan leftAsItCame(MessageScan scan, MessageRewrite& message, int16_t outcome, const char* why) {
  message.abandon();
  scan.outcome = outcome;
  scan.leftAlone = why;
  scan.readWhole = message.readWhole();
  return scan;
}

}  // namespace

MessageScan scanMessage(const std::string& messageName, const MessageBytes& bytes) {
  NearBlock lineBuffer(kLinePiece + 1);
  MessageScan scan;
  scan.name = messageName;
  MessageRewrite message(bytes, kWorkCopy);
  if (!message.open(messageName)) {
    scan.outcome = ROUTE_NOT_WRITTEN;
    scan.error = platform::lastError();
    scan.leftAlone = "could not be opened, left as it was";
    return scan;
  }
  std::string line;
  bool readable = message.getLine(&line, kLinePiece + 1) && beginsWith(line, "FROM: ");
  if (readable) {
    message.put(line);
    copyRestOfLine(message, line);
    scan.from = headerText(line);
    readable = message.getLine(&line, kLinePiece + 1) && beginsWith(line, "  TO: ");
  }
  if (!readable) {
    return leftAsItCame(scan, message, ROUTE_ENCRYPTED, "encrypted");
  }
  message.put(line);
  copyRestOfLine(message, line);
  scan.to = headerText(line);

  RouteOutcome outcome = ROUTE_STARTED;
  std::string& route = scan.route;  // the text of the last route line written
  bool routeSeen = false;
  // The line after a route line decides about it; it is read once and then taken as the next
  // line, as if it had been read again from the same place.
  std::string next;
  bool pending = false;
  for (;;) {
    if (pending) {
      line.swap(next);
      pending = false;
    } else if (!message.getLine(&line, kLinePiece + 1)) {
      break;
    }
    if (beginsWith(line, "  Route:")) {
      pending = message.getLine(&next, kLinePiece + 1);
      if (fullPiece(line) && pending) {
        // A route line longer than a piece cannot be rewritten whole, and cutting it would lose
        // both message text and the route's history: the message stays exactly as it came.
        return leftAsItCame(scan, message, ROUTE_UNTOUCHED, "route line too long, left as it was");
      }
      // A route line counts only directly before the origin line or as the last line; any other
      // is dropped, and the message gets a new route as if it had none.
      if (!pending || beginsWith(next, ".ORIGIN:")) {
        route = line.size() > 9 ? line.substr(9) : std::string();
        NearBlock routeBuffer(route.size() + kRouteSlack);
        routeSeen = true;
        outcome = writeRoute(message, messageName, route);
      }
      continue;
    }
    if (!routeSeen && beginsWith(line, ".ORIGIN")) {
      NearBlock routeBuffer(kRouteSlack);
      routeSeen = true;
      route.clear();
      outcome = writeRoute(message, messageName, route);
    }
    message.put(line);
    copyRestOfLine(message, line);
  }
  if (!routeSeen) {
    NearBlock routeBuffer(kRouteSlack);
    route.clear();
    outcome = writeRoute(message, messageName, route);
  }
  scan.outcome = outcome;

  // The message is replaced only by a complete rewrite, so that it is never lost.
  const MessageRewrite::Commit commit = message.commit();
  scan.readWhole = message.readWhole();
  scan.damaged = commit == MessageRewrite::Commit::Damaged;
  if (commit != MessageRewrite::Commit::Done && outcome != ROUTE_LOOPING) {
    // A looping route is left unchanged anyway, and its bag must still be trapped.
    scan.outcome = ROUTE_NOT_WRITTEN;
    scan.error = message.error();
    scan.leftAlone = commit == MessageRewrite::Commit::NoWorkCopy
                         ? "could not create the work copy QUILLFEN.$$$, left as it was"
                         : "could not be rewritten, left as it was";
  }
  return scan;
}

void reportMessageScan(const MessageScan& scan) {
  if (scan.leftAlone) {
    reportLeftAlone(scan.name, scan.leftAlone);
    if (scan.outcome == ROUTE_ENCRYPTED) raise(runCounters.encrypted);
    return;
  }
  reportOutcome(scan.name, scan.from, scan.to, static_cast<RouteOutcome>(scan.outcome), scan.route);
}

int16_t scanMessageRoute(const std::string& messageName, int* error) {
  MessageScan scan = scanMessage(messageName, MessageBytes());
  reportMessageScan(scan);
  if (error) *error = scan.error;
  return scan.outcome;
}

uint64_t rewriteRoom(uint64_t length, bool inPlace) { return (inPlace ? 0 : length) + kRouteGrowth; }
