#include "run/run_log.h"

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

std::string mossbayDirectory() { return runState.hostDirectory + "MOSSBAY"; }
std::string logPath() { return runState.hostDirectory + "MOSSBAY\\QUILLFEN.LOG"; }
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

}  // namespace

RunLogOpening openRunLog(int mode) {
  const platform::LocalTime t = platform::localTime(runState.startTime);
  const std::string path = logPath();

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

void closeRunLog() { logStream.close(); }

void skipLine(platform::DosFile& stream) {
  for (int c = stream.getChar(); c != EOF && c != '\n'; c = stream.getChar()) {
  }
}

void trimRunLog() {
  if (!logging() || runOptions.maxLogBytes == 0) return;
  const long limit = static_cast<long>(runOptions.maxLogBytes);

  logStream.seek(0, SEEK_END);
  const long size = logStream.tell();
  if (size < limit) return;

  // The kept part is copied byte for byte, through a stream of its own: as text it would end at
  // a Ctrl-Z (a log carried over from DOS may hold one), and everything after it would be lost.
  logStream.flush();
  platform::DosFile log;
  if (!log.open(logPath(), "rb")) return;
  // The kept part starts at the first line start after the cut point; the line the point falls
  // in is dropped, and so is a line that starts exactly there.
  log.seek(size - limit, SEEK_SET);
  skipLine(log);

  platform::DosFile trimmed;
  if (!trimmed.open(trimTempPath(), "wb")) return;
  trimmed.printf("                ** QUILLFEN.LOG Was Trimmed To %lu Bytes **\r\n\r\n",
                 static_cast<unsigned long>(runOptions.maxLogBytes));

  platform::Console& screen = platform::console();
  screen.setTextColour(143);
  screen.cputs("                        Standby... Resizing QUILLFEN.LOG\r");

  std::string piece;
  while (log.getLine(&piece, 99)) trimmed.write(piece);

  log.close();
  logStream.close();
  trimmed.close();
  // One step, so that an interruption leaves the old log or the trimmed one, never neither.
  platform::replaceFile(trimTempPath(), logPath());
  runOptions.maxLogBytes = 0;
  screen.cputs(std::string(56, ' ') + "\r");
}
