// Error boxes: a red box with a short message, a falling run of tones, a pause, then the box is
// taken off again. The caller decides whether the run goes on.
#pragma once

#include <string>

enum class ErrorBoxKind {
  ChangeDirectoryFailed,
  HostPathUnset,
  NetNodeNotFound,
  RunLogUnavailable,
  LedgerUnavailable,
  RunLockHeld,
  RunLockUnavailable,
  MakeDirectoryFailed,
  RunLockHeldByArchiver,
};

// `text` is the path or directory the box shows (HostPathUnset shows none). Whether the screen is
// seen or not, the sysop also gets one line on standard error that names the DOS path with the
// Linux path it stands for, then `reason` (the system's words, and any hint).
void showErrorBox(ErrorBoxKind kind, const std::string& text, const std::string& reason = "");

// Makes the directory part of a search pattern (such as \MAILOUT\G0*.*) the current directory;
// reports a failure with a ChangeDirectoryFailed box (and why) and leaves the current directory
// alone.
void enterPatternDirectory(const std::string& pattern);
