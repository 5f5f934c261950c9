#include "route/message_scanner.h"

#include <cerrno>
#include <cstdio>

#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "run/allocation_guards.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "textwin/markup_printer.h"

namespace {

const char kWorkCopy[] = "QUILLFEN.$$$";
// The message's own name while its rewritten copy takes its place.
const char kOldCopy[] = "QUILLFEN.OLD";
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

// The work copy, which knows whether its last line is complete: a route line always goes on a
// line of its own.
class WorkCopy {
 public:
  bool create() { return file_.open(kWorkCopy, "w"); }
  void copy(const std::string& line) {
    file_.write(line);
    atLineStart_ = !line.empty() ? line.back() == '\n' : atLineStart_;
  }
  RouteOutcome writeRoute(const std::string& messageName, std::string& route) {
    if (!atLineStart_) file_.write("\n", 1);
    atLineStart_ = true;
    return updateRoute(file_, messageName, route);
  }
  // Everything written reached the file; otherwise `error` says why.
  bool finish(int* error = nullptr) {
    bool complete = file_.flush() && !file_.error();
    if (!complete && error) *error = file_.errorNumber() ? file_.errorNumber() : EIO;
    file_.close();
    return complete;
  }

 private:
  platform::DosFile file_;
  bool atLineStart_ = true;
};

// A piece that filled its buffer without reaching a line end: the line may go on.
bool fullPiece(const std::string& piece) {
  return piece.size() == kLinePiece && piece.back() != '\n';
}

// Copies what is left of a line longer than one piece, unexamined, so that no part of it is
// ever taken for a line of its own.
void copyRestOfLine(platform::DosFile& message, WorkCopy& work, const std::string& firstPiece) {
  std::string piece = firstPiece;
  while (fullPiece(piece) && message.getLine(&piece, kLinePiece + 1)) work.copy(piece);
}

// The work copy takes the message's place. The two swap names in one step where the host can do
// that; elsewhere the message first makes way under another name. Either way no file is renamed
// over another (which makes some file systems write the new one through to the disk at once, for
// every message); at every moment the message or its old copy stands whole, and the old copy goes
// only once the new one has its name. A read-only message cannot be deleted, so it cannot be
// replaced either.
bool takeThePlaceOf(const std::string& messageName) {
  if (platform::exchangeFiles(kWorkCopy, messageName) == 0) {
    platform::deleteFile(kWorkCopy);
    return true;
  }
  if (platform::lastError() != EINVAL) return false;
  platform::FileInfo info;
  if (!platform::fileInfo(messageName, &info) || (info.attrib & platform::ATTR_READONLY)) return false;
  if (platform::renameFile(messageName, kOldCopy) != 0) return false;
  if (platform::renameFile(kWorkCopy, messageName) != 0) {
    platform::renameFile(kOldCopy, messageName);
    return false;
  }
  platform::deleteFile(kOldCopy);
  return true;
}

}  // namespace

uint64_t rewriteRoom(uint64_t length) { return length + kRouteGrowth; }

int16_t scanMessageRoute(const std::string& messageName, int* error) {
  int ignored = 0;
  if (!error) error = &ignored;
  NearBlock lineBuffer(kLinePiece + 1);
  platform::DosFile message;
  if (!message.open(messageName, "r")) {
    *error = platform::lastError();
    reportLeftAlone(messageName, "could not be opened, left as it was");
    return ROUTE_NOT_WRITTEN;
  }
  WorkCopy work;
  if (!work.create()) {
    *error = platform::lastError();
    reportLeftAlone(messageName, "could not create the work copy QUILLFEN.$$$, left as it was");
    return ROUTE_NOT_WRITTEN;
  }

  std::string line, from, to;
  bool readable = message.getLine(&line, kLinePiece + 1) && beginsWith(line, "FROM: ");
  if (readable) {
    work.copy(line);
    copyRestOfLine(message, work, line);
    from = headerText(line);
    readable = message.getLine(&line, kLinePiece + 1) && beginsWith(line, "  TO: ");
  }
  if (!readable) {
    message.close();
    work.finish();
    platform::deleteFile(kWorkCopy);
    reportLeftAlone(messageName, "encrypted");
    raise(runCounters.encrypted);
    return ROUTE_ENCRYPTED;
  }
  work.copy(line);
  copyRestOfLine(message, work, line);
  to = headerText(line);

  RouteOutcome outcome = ROUTE_STARTED;
  std::string route;  // the text of the last route line written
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
        message.close();
        work.finish();
        platform::deleteFile(kWorkCopy);
        reportLeftAlone(messageName, "route line too long, left as it was");
        return ROUTE_UNTOUCHED;
      }
      // A route line counts only directly before the origin line or as the last line; any other
      // is dropped, and the message gets a new route as if it had none.
      if (!pending || beginsWith(next, ".ORIGIN:")) {
        route = line.size() > 9 ? line.substr(9) : std::string();
        NearBlock routeBuffer(route.size() + kRouteSlack);
        routeSeen = true;
        outcome = work.writeRoute(messageName, route);
      }
      continue;
    }
    if (!routeSeen && beginsWith(line, ".ORIGIN")) {
      NearBlock routeBuffer(kRouteSlack);
      routeSeen = true;
      route.clear();
      outcome = work.writeRoute(messageName, route);
    }
    work.copy(line);
    copyRestOfLine(message, work, line);
  }
  if (!routeSeen) {
    NearBlock routeBuffer(kRouteSlack);
    route.clear();
    outcome = work.writeRoute(messageName, route);
  }

  // The message is replaced only by a complete copy, so that it is never lost.
  bool readToEnd = !message.error();
  message.close();
  bool replaced = work.finish(error) && readToEnd;
  if (!readToEnd) *error = EIO;
  if (replaced && !takeThePlaceOf(messageName)) {
    *error = platform::lastError();
    replaced = false;
  }
  if (!replaced) {
    platform::deleteFile(kWorkCopy);
    // A looping route is left unchanged anyway, and its bag must still be trapped.
    if (outcome != ROUTE_LOOPING) {
      reportLeftAlone(messageName, "could not be rewritten, left as it was");
      return ROUTE_NOT_WRITTEN;
    }
  }
  reportOutcome(messageName, from, to, outcome, route);
  return outcome;
}
