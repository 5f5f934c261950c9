#include "run/run_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/dos_format.h"
#include "run/run_records.h"

namespace {

// The one log stream of the run; open only while logging is on.
platform::DosFile logStream;
// The first write of this run that did not reach the log.
int logWriteFailure = 0;

std::string mossbayDirectory() { return runState.hostDirectory + "MOSSBAY"; }
std::string trimTempPath() { return runState.hostDirectory + "MOSSBAY\\QUILLFEN.$$$"; }

std::string formatText(const char* dosFormat, va_list args) {
  std::string storage;
  const char* format = platform::cFormat(dosFormat, &storage);
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return std::string();
  if (static_cast<size_t>(length) < sizeof small) return std::string(small, length);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(length);
  return text;
}

bool logging() { return runOptions.logMode != 0 && logStream.isOpen(); }

// The log stream closed, and what it could not write kept for the sysop: the log cannot tell of
// its own lost lines.
void closeLogStream() {
  if (logStream.isOpen() && !logStream.flush() && logWriteFailure == 0)
    logWriteFailure = logStream.errorNumber();
  logStream.close();
}

}  // namespace

std::string runLogPath() { return runState.hostDirectory + "MOSSBAY\\QUILLFEN.LOG"; }

RunLogOpening openRunLog(int mode) {
  const platform::LocalTime t = platform::localTime(runState.startTime);
  const std::string path = runLogPath();
  logWriteFailure = 0;

  logStream.open(path, mode == 2 ? "w+" : "a+");
  if (!logStream.isOpen()) {
    // The first run on this host: there is no MOSSBAY yet. A failure here (it exists) is no news.
    platform::makeDirectory(mossbayDirectory());
    logStream.open(path, "w+");
  }
  if (!logStream.isOpen()) {
    RunLogOpening failed{false, path, platform::errorText(platform::lastError())};
    runOptions.logMode = 0;
    return failed;
  }
  logStream.printf("                     Quillfen Started: %d-%02d-%d %d:%02d\n\n", t.month, t.day,
                   t.year, t.hour, t.minute);
  return {true, path, ""};
}

void logLine(const char* format, ...) {
  if (!logging()) return;
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);

  std::string line;
  if (runState.nestingDepth > 0) line.assign(3 * static_cast<size_t>(runState.nestingDepth), ' ');
  for (char c : text) {
    if (c != '\n') line += c;
  }
  line += '\n';
  logStream.write(line);
}

void logWrite(const char* format, ...) {
  if (!logging()) return;
  va_list args;
  va_start(args, format);
  logStream.vprintf(format, args);
  va_end(args);
}

bool runLogOpen() { return logging(); }

void closeRunLog() { closeLogStream(); }

int takeRunLogWriteFailure() {
  const int failure = logWriteFailure;
  logWriteFailure = 0;
  return failure;
}

void skipLine(platform::DosFile& stream) {
  for (int c = stream.getChar(); c != EOF && c != '\n'; c = stream.getChar()) {
  }
}

int trimRunLog() {
  if (!logging() || runOptions.maxLogBytes == 0) return 0;
  const long limit = static_cast<long>(runOptions.maxLogBytes);
  logStream.seek(0, SEEK_END);
  const long size = logStream.tell();
  if (size < limit) return 0;
  // A trim is tried once in a run, whichever way it ends.
  runOptions.maxLogBytes = 0;

  // The kept part is copied byte for byte, through a stream of its own: as text it would end at
  // a Ctrl-Z (a log carried over from DOS may hold one), and everything after it would be lost.
  // What the log stream could not write (a full disk) is lost already; what stands is kept.
  logStream.flush();
  platform::DosFile log;
  if (!log.open(runLogPath(), "rb")) return platform::lastError();
  // The kept part starts at the first line start after the cut point; the line the point falls
  // in is dropped, and so is a line that starts exactly there.
  log.seek(size - limit, SEEK_SET);
  skipLine(log);

  platform::DosFile trimmed;
  if (!trimmed.open(trimTempPath(), "wb")) return platform::lastError();
  trimmed.printf("                ** QUILLFEN.LOG Was Trimmed To %lu Bytes **\r\n\r\n",
                 static_cast<unsigned long>(limit));

  platform::Console& screen = platform::console();
  screen.setTextColour(143);
  screen.cputs("                        Standby... Resizing QUILLFEN.LOG\r");
  // On a terminal the line must stand while the copy runs, not come out with what follows it.
  screen.flush();

  std::string piece;
  while (log.getLine(&piece, 99)) trimmed.write(piece);
  // The trimmed log takes the old one's place only when it is whole and on the disk: a full disk
  // must never leave an empty or cut log where the old one stood.
  int failure = 0;
  if (log.error())
    failure = EIO;
  else if (!trimmed.sync())
    failure = trimmed.errorNumber() ? trimmed.errorNumber() : platform::lastError();
  log.close();
  trimmed.close();
  if (failure == 0) {
    closeLogStream();
    // One step, so that an interruption leaves the old log or the trimmed one, never neither.
    if (platform::replaceFile(trimTempPath(), runLogPath()) != 0) failure = platform::lastError();
  }
  if (failure != 0) platform::deleteFile(trimTempPath());
  screen.cputs(std::string(56, ' ') + "\r");
  return failure;
}
