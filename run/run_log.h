// The run log MOSSBAY\QUILLFEN.LOG under the host directory: one stream, open for the whole run.
#pragma once

#include <string>

#include "platform/dos_file.h"

// Opens the log for the run (`mode` 1 appends, 2 starts it afresh). When it cannot be opened,
// logging is off for the rest of the run and the answer names the file and the system's reason,
// for the caller to tell the sysop.
struct RunLogOpening {
  bool opened = false;
  std::string path;    // the log's DOS path
  std::string reason;  // why it could not be opened
};
RunLogOpening openRunLog(int mode);
// One line, indented by 3 blanks per nesting level; line feeds in the text are left out.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text straight into the log, without indentation (nothing when the log is not open).
void logWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool runLogOpen();
void closeRunLog();
// Why lines this run wrote to the log did not all reach the file (a full disk): the system's
// error number, 0 while they all did. Known for certain once the log is closed; answered once,
// so that a later run in the same process starts with none.
int takeRunLogWriteFailure();
// Cuts the log down to its last lines, about maxLogBytes of them, through a new file that takes
// the log's place only once it is whole on the disk. 0 when the log was trimmed or did not need
// it; otherwise the system's error number, and the log stays as it was.
int trimRunLog();
// The log's DOS path: the host directory followed by MOSSBAY\QUILLFEN.LOG.
std::string runLogPath();
// Reads and discards up to and including the next line feed, or to the end of the stream.
void skipLine(platform::DosFile& stream);
