#include "app/log_archive.h"

#include <cstdio>

#include "platform/command.h"
#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "run/run_log.h"
#include "run/run_records.h"

namespace {

// Appends the whole of `from` to `to`, byte for byte. True only when every byte reached `to`.
bool appendFile(const std::string& from, const std::string& to) {
  platform::DosFile source;
  platform::DosFile target;
  if (!source.open(from, "rb") || !target.open(to, "ab")) return false;
  char buffer[4096];
  size_t got;
  while ((got = source.read(buffer, sizeof buffer)) > 0) target.write(buffer, got);
  bool complete = !source.error() && target.flush() && !target.error();
  target.close();
  return complete;
}

// Gives the run log the dated name. A file of that name can already be there: an archiving earlier
// on the same day whose PKZIP did not take it. It holds the start of the same period, so the
// current log is added to its end; the log is deleted only once all of it is there. Should that
// fail, the log keeps its name and the next run goes on appending to it.
void moveLogToDatedName(const std::string& log, const std::string& dated) {
  platform::FileInfo info;
  if (!platform::fileInfo(log, &info)) return;  // no log (logging off): nothing to move
  if (!platform::fileInfo(dated, &info)) {
    platform::renameFile(log, dated);
    return;
  }
  if (appendFile(log, dated)) platform::deleteFile(log);
}

// A dated log that an earlier archiving day could not hand over (PKZIP missing or failing, and no
// second run that day) would otherwise wait in MOSSBAY for ever, since every later day has a
// name of its own: each archiving also takes along whatever such logs are still there. Their
// names differ from every member already archived, so none replaces another.
void takeStrandedLogs(const std::string& mossbay, const std::string& archive,
                      const std::string& todaysName) {
  for (const platform::FileInfo& file : platform::findFiles(mossbay + "QF*.LOG", 0)) {
    if (file.name == todaysName) continue;  // today's own, handed over next
    platform::runCommandLine("PKZIP -m " + archive + " " + mossbay + file.name + " >NUL");
  }
}

}  // namespace

std::string datedLogName(int archiveMode, const platform::LocalTime& date) {
  char name[32];
  const int y = date.year - 1900;
  if (archiveMode == 1) {
    if (date.weekday != 0) return std::string();
    // Two year digits keep the base at eight characters, a DOS name, after 1999 as well.
    std::snprintf(name, sizeof name, "QF%02d%02d%02d.LOG", date.month, date.day, date.year % 100);
  } else if (archiveMode == 2) {
    if (date.day != 1) return std::string();
    if (date.month == 1) {
      std::snprintf(name, sizeof name, "QF12-%02d.LOG", y - 1);
    } else {
      std::snprintf(name, sizeof name, "QF%02d-%02d.LOG", date.month - 1, y);
    }
  } else {
    return std::string();
  }
  return name;
}

void archiveRunLog() {
  if (runState.hostDirectory.empty()) return;
  const platform::LocalTime today = platform::localTime(runState.startTime);
  const std::string mossbay = runState.hostDirectory + "MOSSBAY\\";
  const std::string archive = mossbay + "QFLOGSAV.ZIP";

  // PKZIP rewrites the archive, so its date tells whether today's archiving has been done. Only
  // month and day are compared.
  platform::FileInfo info;
  if (platform::fileInfo(archive, &info)) {
    const int month = (info.date >> 5) & 0x0F;
    const int day = info.date & 0x1F;
    if (month == today.month && day == today.day) return;
  }

  const std::string name = datedLogName(runOptions.archiveMode, today);
  if (name.empty()) return;
  const std::string dated = mossbay + name;

  closeRunLog();
  platform::Console& screen = platform::console();
  screen.cputs("              Standby... Archiving QUILLFEN.LOG To QFLOGSAV.ZIP\r");
  screen.flush();  // standing while the archiver works
  moveLogToDatedName(mossbay + "QUILLFEN.LOG", dated);
  // PKZIP deletes the dated log only once the archive holding it is written. If it is missing or
  // fails, the log stays under its dated name; the archive keeps its old date, so the next run of
  // the day archives again and adds its own log to that file first.
  takeStrandedLogs(mossbay, archive, name);
  platform::runCommandLine("PKZIP -m " + archive + " " + dated + " >NUL");
  screen.cputs(std::string(64, ' ') + "\r");
}
