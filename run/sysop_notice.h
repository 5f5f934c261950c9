// What needs the sysop is never silent: one line on standard error, "quillfen: " and what failed,
// naming the DOS path and the Linux path it stands for and the system's reason, and the same line
// in the run log where the log does not tell it in its own words already.
#pragma once

#include <string>

// "C:\GT\QUILLFEN.DAT (/srv/bbs/GT/QUILLFEN.DAT)": a DOS path in its full form and the host path
// it stands for.
std::string namedPath(const std::string& dosPath);
// The system's words for an error number: "Permission denied".
std::string systemReason(int error);

// One line on standard error: "quillfen: " and `text`. On the full-screen display the lines wait
// until the screen is put away, then follow below it.
void tellSysop(const std::string& text);
// The same line on standard error and in the run log (when it is open). A line already told in
// this run is not told again.
void tellSysopAndLog(const std::string& text);
// The line in the run log only (when it is open): for what was told on standard error before
// the log was opened.
void logForSysop(const std::string& text);

// The top-level bag being processed, so that a problem with a bag inside it can say where that
// bag lies.
void noteTopLevelBag(const std::string& bagName);
// A bag that stays as it was and needs the sysop (corrupted, unconsolidated, not unpacked whole,
// not repacked, not moved to LOOPING): `what` in the words of its result line, on standard error
// only, since the result line is in the log already. The line names where the bag lies: in
// \MAILOUT, or inside the top-level gathering bag in hand.
void tellSysopOfBag(const std::string& bagName, const std::string& what);
// The same line on standard error and in the run log, for a bag whose result line does not say
// why it stays.
void tellSysopAndLogOfBag(const std::string& bagName, const std::string& what);
