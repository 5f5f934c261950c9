// The run from start to end: start-up in a fixed order, the walk over the gathering bags, the walk
// over the bags, and the end. Every termination, normal or fatal, goes through the exit summary.
#include "run/run_driver.h"

#include "bags/bag_ledger.h"
#include "bags/bag_walk.h"
#include "bags/gathering_walk.h"
#include "bags/looping_bags.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_drive.h"
#include "run/exit_summary.h"
#include "run/host_config.h"
#include "run/housekeeping.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "run/screen_frame.h"
#include "run/switches.h"
#include "run/termination.h"
#include "textwin/markup_printer.h"

namespace {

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
  WindowFree(runState.mainWindow);
}

void startUp(const std::vector<std::string>& arguments) {
  WindowScrollMode = 1;
  clearLoopingBagList();
  clearRecordedInnerNames();

  // Screen output goes into video memory until the switches say otherwise.
  runOptions.directVideo = true;
  platform::console().setDirectVideo(true);

  setExitHandler(exitSummary);
  platform::console().setCursorShape(platform::CursorShape::Hidden);
  runState.startTime = static_cast<uint32_t>(platform::calendarTime());

  // The host directory comes before the switches, so that no switch is in force when it stops
  // the run.
  loadHostDirectory();
  readSwitches(arguments, runOptions);
  platform::console().setDirectVideo(runOptions.directVideo);
  loadOwnAddress();

  openBagLedger();
  countBags();
  if (runOptions.logMode != 0) openRunLog(runOptions.logMode);
  tidyAfterInterruptedRun();
  drawScreenFrame();
}

void processBags() {
  walkGatheringBags("\\MAILOUT\\G0*.*");
  if (anyMatch("\\MAILOUT\\B0*.*")) {
    runState.nestingDepth = -1;  // the bag walk processes the top-level bags one level down: at 0
    walkBags("\\MAILOUT\\B0*.*");
  }
}

}  // namespace

int runQuillfen(const std::vector<std::string>& arguments) {
  resetRunRecords();
  int exitCode = runGuarded([&] {
    startUp(arguments);
    processBags();
  });
  // The end of the program: the new bag ledger is complete.
  closeBagLedger();
  return exitCode;
}
