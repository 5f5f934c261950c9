/*
 * Builds the sysop's failure lines and sends them to the console, the run log or both. The bag
 * variants put the bag's place before the text, and runState.toldSysop keeps a repeated line from
 * being told twice.
 */
#include "run/sysop_notice.h"

#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/string_helpers.h"
#include "run/run_log.h"
#include "run/run_records.h"

std::string namedPath(const std::string& dosPath) {
  std::string dos = dosPath, host;
  if (!platform::canonicalDosPath(dosPath, &dos)) return dosPath + " (on no drive Quillfen sees)";
  if (!platform::hostPath(dosPath, &host)) {
    // It runs through something that is no folder: the host path as spelled says where.
    host = platform::driveRoot();
    // Dropping the drive letter and colon turns C:\GT\X into the drive root followed by /GT/X.
    for (char c : dos.substr(2)) host += c == '\\' ? '/' : c;
    if (!host.empty() && host.back() == '/') host.pop_back();
  }
  return dos + " (" + host + ")";
}

std::string systemReason(int error) { return platform::errorText(error); }

void tellSysop(const std::string& text) {
  if (runState.toldSysop.insert(text).second) platform::console().errorText("quillfen: " + text);
}

void tellSysopAndLog(const std::string& text) {
  // This check must precede tellSysop, which inserts the text itself; a text told earlier by
  // tellSysop alone is therefore not logged here either.
  if (runState.toldSysop.count(text) > 0) return;
  tellSysop(text);
  logForSysop(text);
}

void logForSysop(const std::string& text) { logLine("quillfen: %s", text.c_str()); }

void noteTopLevelBag(const std::string& bagName) { runState.topLevelBag = bagName; }

namespace {

// Where a bag lies: in \MAILOUT, or inside the top-level gathering bag in hand.
std::string bagPlace(const std::string& bagName) {
  const std::string& topLevelBag = runState.topLevelBag;
  // Case is ignored, so b0000301.010 counts as the noted B0000301.010 itself, not as a bag inside
  // it.
  if (topLevelBag.empty() || platform::sameIgnoringCase(bagName, topLevelBag))
    return namedPath("\\MAILOUT\\" + bagName);
  return bagName + " in " + namedPath("\\MAILOUT\\" + topLevelBag);
}

}  // namespace

void tellSysopOfBag(const std::string& bagName, const std::string& what) {
  tellSysop(bagPlace(bagName) + ": " + what);
}

void tellSysopAndLogOfBag(const std::string& bagName, const std::string& what) {
  tellSysopAndLog(bagPlace(bagName) + ": " + what);
}
