// The run from start to end: start-up in a fixed order, the walk over the gathering bags, the walk
// over the bags, and the end. Every termination, normal or fatal, goes through the exit summary.
#include "app/run_driver.h"

#include <cerrno>

#include "bags/bag_ledger.h"
#include "bags/bag_walk.h"
#include "bags/gathering_walk.h"
#include "bags/looping_bags.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/dos_names.h"
#include "platform/run_identity.h"
#include "platform/run_lock.h"
#include "platform/string_helpers.h"
#include "run/error_box.h"
#include "app/exit_summary.h"
#include "app/host_config.h"
#include "run/exit_codes.h"
#include "run/housekeeping.h"
#include "run/run_log.h"
#include "run/run_outcome.h"
#include "run/run_records.h"
#include "app/screen_frame.h"
#include "run/stop_point.h"
#include "app/switches.h"
#include "run/sysop_notice.h"
#include "run/termination.h"
#include "bags/trap_recovery.h"
#include "textwin/markup_printer.h"

namespace {

// The run lock's file, in the host directory. The mail area is locked as a folder, so that two
// runs over two host directories never share one \MAILOUT either.
constexpr const char* kRunLockName = "QUILLFEN.LCK";
constexpr const char* kMailArea = "C:\\MAILOUT";

// How long a run waits for a held lock before it gives up: a run killed on its own leaves its
// archiver holding the lock until the archiver has finished, which takes moments.
constexpr int kLockWaitSeconds = 3;

platform::RunLock runLock;
platform::RunLock mailAreaLock;

// Whether \MAILOUT\H, if it stands, is this run's own: true once the left-over check is done. A
// work directory left by an interrupted run is evidence the next run needs, and a run stopped by
// a signal before that check leaves it alone.
bool workFoldersOurs = false;
// Whether the run holds its locks, so that the end of the run may write the host's files.
bool runFilesOurs = false;

// Ends a run that must not touch anything: the lock is held by another run (whose files the exit
// summary would change: the previous ledger, the log, the weekly ledger, the log archive), or
// cannot be had. The box says why; so does the error stream.
[[noreturn]] void refuseRun(ErrorBoxKind kind, const std::string& lockPath, const std::string& reason,
                            int exitCode) {
  showErrorBox(kind, lockPath, reason);
  platform::console().setCursorShape(platform::CursorShape::Normal);
  setExitHandler(nullptr);
  stopRun(exitCode);
}

// Who holds a lock that stayed held, in the sysop's words, and which box says so: "Quillfen Is
// Already Running" only when a quillfen process is among the holders.
ErrorBoxKind describeHolders(const platform::RunLock& lock, std::string* reason) {
  const std::vector<platform::LockHolder>& holders = lock.holders();
  bool quillfen = false;
  std::string names;
  for (const platform::LockHolder& h : holders) {
    if (!names.empty()) names += ", ";
    names += h.program + " (pid " + std::to_string(h.pid) + ")";
    quillfen = quillfen || h.program == "quillfen";
  }
  *reason = (names.empty() ? std::string("held by a process this system does not show")
                           : "held by " + names) +
            ", still after " + std::to_string(kLockWaitSeconds) + " seconds";
  return quillfen || holders.empty() ? ErrorBoxKind::RunLockHeld : ErrorBoxKind::RunLockHeldByArchiver;
}

// One lock of the two; a folder that is not there needs no lock (no host directory: SCHEDULE.BBS
// cannot be read either, and that stop says so; no mail area: nothing to process, and the walk
// says so).
void takeLock(platform::RunLock& lock, const std::string& path, bool folder) {
  const int wait = kLockWaitSeconds * 1000;
  switch (folder ? lock.takeFolder(path, wait) : lock.take(path, wait)) {
    case platform::RunLockResult::TAKEN:
    case platform::RunLockResult::NO_FOLDER:
      return;
    case platform::RunLockResult::HELD: {
      std::string reason;
      const ErrorBoxKind kind = describeHolders(lock, &reason);
      refuseRun(kind, path, reason, kExitRunLocked);
    }
    case platform::RunLockResult::UNAVAILABLE: {
      // No rights on the lock is most often a run as the wrong user (a service's User=).
      std::string reason = platform::errorText(lock.error());
      const std::string owner = platform::driveOwnedByAnother();
      if (lock.error() == EACCES && !owner.empty()) reason += "; " + owner;
      refuseRun(ErrorBoxKind::RunLockUnavailable, path, reason, kExitRunLockUnavailable);
    }
  }
}

// One run at a time over a host directory and over a mail area: taken before the run touches
// anything, held until the process ends.
void takeRunLock() {
  // The mail area first: a run refused there has not even made its host's lock file.
  takeLock(mailAreaLock, kMailArea, true);
  takeLock(runLock, runState.hostDirectory + kRunLockName, false);
}

// Every termination after the exit handler is set. A run stopped by a signal ended between its
// steps, so what its work folders hold is either back in its bags or not yet taken from them:
// they go, as the walks remove them at their end.
void endOfRun() {
  if (stoppedBySignal() && workFoldersOurs) {
    platform::changeDirectory("\\");
    removeTree("\\MAILOUT\\H");
  }
  exitSummary(runFilesOurs);
}

// A work directory that is still there at start-up was left by a run that did not end: the walks
// remove theirs when they are done with it.
void tidyAfterInterruptedRun() {
  platform::FileInfo info;
  if (!platform::fileInfo("\\MAILOUT\\H", &info) || !(info.attrib & platform::ATTR_DIRECTORY)) {
    return;
  }
  showStandbyBox();
  logWrite("Last Execution Must Have Failed, Tidying Up Work Directories\n");
  removeTree("\\MAILOUT\\H");
  // Whatever that run recorded for the bag it was in may not hold: the bag is processed again.
  distrustLastRecordedBag();
  WindowFree(runState.mainWindow);
}

// What the switches' reading says to the sysop goes to the error stream at once, then into the
// log once it is open, after its header and the line about an interrupted last run.
void warnOfSwitches(const std::vector<std::string>& told) {
  for (const std::string& line : told) tellSysop(line);
}

void logSwitchWarnings(const std::vector<std::string>& told) {
  for (const std::string& line : told) logForSysop(line);
}

// /STATS:file names its file from the root of C:, once, as GTPATH does, so that wherever a run
// ends the report goes to the same file. One that names no file the run could write (another
// drive, a name that is no DOS file name, a folder that is not there) is told now, not when the
// week's report is due; the weekly totals are kept all the same.
void resolveStatsFile(std::vector<std::string>& told) {
  if (runOptions.statsMode != 2) return;
  const std::string given = runOptions.statsFile;
  const std::string named = "/STATS:" + shownArgument(given) + ": ";
  std::string canonical;
  if (!platform::canonicalDosPath(given, &canonical)) {
    told.push_back(named + "names no file on drive C: (" + platform::driveRoot() +
                   "); the weekly report cannot be written there");
    return;
  }
  runOptions.statsFile = canonical;
  const size_t cut = canonical.rfind('\\');
  const std::string folder = cut <= 2 ? canonical.substr(0, 3) : canonical.substr(0, cut);
  platform::FileInfo info;
  if (!platform::isDosFileName(canonical.substr(cut + 1))) {
    told.push_back(named + canonical.substr(cut + 1) + " is no DOS file name (8.3); the weekly report "
                   "cannot be written there");
  } else if (cut > 2 && (!platform::fileInfo(folder, &info) || !(info.attrib & platform::ATTR_DIRECTORY))) {
    told.push_back(named + "the folder " + namedPath(folder) + " is not there; the weekly report cannot "
                   "be written until it is");
  }
}

// The archivers the walks run. One that cannot be found makes every bag it handles look
// corrupted or not repacked, so the sysop is told which and where they were looked for. Without
// PKUNZIP, which lists every bag first, a run that has bags can do nothing at all.
void checkArchivers() {
  std::string missing;
  int count = 0;
  for (const char* archiver : {"PKUNZIP", "PKZIP", "PKXARC", "PKARC"}) {
    if (platform::programFound(archiver)) continue;
    missing += std::string(missing.empty() ? "" : ", ") + archiver;
    ++count;
  }
  if (count == 0) return;
  std::string path;
  platform::getEnvironment("PATH", &path);
  const std::string& folder = platform::programFolderPath();
  tellSysopAndLog(missing + (count == 1 ? " is" : " are") + " found neither beside quillfen (" +
                  (folder.empty() ? "no folder known" : folder) + ") nor along PATH (" + path +
                  "): the bags " + (count == 1 ? "it handles" : "they handle") +
                  " cannot be unpacked or repacked");
  if (!platform::programFound("PKUNZIP") && runCounters.totalBags > 0) noteWorkFailed();
}

void startUp(const std::vector<std::string>& arguments) {
  WindowScrollMode = 1;
  clearLoopingBagList();
  clearRecordedInnerNames();

  // Screen output goes into video memory until the switches say otherwise.
  runOptions.directVideo = true;
  platform::console().setDirectVideo(true);

  setExitHandler(endOfRun);
  platform::console().setCursorShape(platform::CursorShape::Hidden);
  runState.startTime = static_cast<uint32_t>(platform::calendarTime());

  // The host directory comes before the switches, so that no switch is in force when it stops
  // the run. A run stopped before it holds the run lock creates nothing: no lock file, no log,
  // no weekly totals; the files it would touch may be another run's.
  loadHostDirectory();
  std::vector<std::string> switchWarnings = readSwitches(arguments, runOptions);
  resolveStatsFile(switchWarnings);
  warnOfSwitches(switchWarnings);
  platform::console().setDirectVideo(runOptions.directVideo);
  loadOwnAddress();
  takeRunLock();
  runFilesOurs = true;

  openBagLedger();
  countBags();
  if (runOptions.logMode != 0) {
    const RunLogOpening log = openRunLog(runOptions.logMode);
    if (!log.opened) showErrorBox(ErrorBoxKind::RunLogUnavailable, log.path, log.reason);
  }
  tidyAfterInterruptedRun();
  logSwitchWarnings(switchWarnings);
  checkArchivers();
  workFoldersOurs = true;
  stopIfSignalled();
  drawScreenFrame();
}

void processBags() {
  finishInterruptedTrap();
  walkGatheringBags("\\MAILOUT\\G0*.*");
  stopIfSignalled();
  if (anyMatch("\\MAILOUT\\B0*.*")) {
    runState.nestingDepth = -1;  // the bag walk processes the top-level bags one level down: at 0
    walkBags("\\MAILOUT\\B0*.*");
  }
}

}  // namespace

int runQuillfen(const std::vector<std::string>& arguments) {
  resetRunRecords();
  forgetRunOutcome();
  workFoldersOurs = false;
  runFilesOurs = false;
  int exitCode = runGuarded([&] {
    startUp(arguments);
    stopIfSignalled();
    processBags();
    stopIfSignalled();
    if (couldDoNothing()) {
      // Run as the wrong user (a service's User=), a drive is seldom writable: said where it is so.
      const std::string owner = platform::driveOwnedByAnother();
      tellSysopAndLog("The run could do nothing of its work (what failed is named above" +
                      (owner.empty() ? std::string() : "; " + owner) + "); it ends with exit code " +
                      std::to_string(kExitNothingDone));
    }
  });
  // The end of the program: the new bag ledger is complete. Then the next run may come.
  closeBagLedger();
  mailAreaLock.release();
  runLock.release();
  // An end without a stop is not a success when the run met work and could do none of it.
  if (exitCode == kExitNormal && couldDoNothing()) return kExitNothingDone;
  return exitCode;
}
