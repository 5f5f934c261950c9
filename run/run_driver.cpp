// The run from start to end: start-up in a fixed order, the walk over the gathering bags, the walk
// over the bags, and the end. Every termination, normal or fatal, goes through the exit summary.
#include "run/run_driver.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "run/host_config.h"
#include "run/run_records.h"
#include "run/switches.h"
#include "run/termination.h"

namespace {

void startUp(const std::vector<std::string>& arguments) {
  // Step 1: the markup printer scrolls windows (screen).
  // Step 2: the looping-bag list and the ledger's recorded inner names start empty.

  // Step 3: screen output goes into video memory until the switches say otherwise.
  runOptions.directVideo = true;
  platform::console().setDirectVideo(true);

  // Step 4: the exit summary runs at every termination from here on.
  // Step 5: the text cursor is hidden.

  // Step 6.
  runState.startTime = static_cast<uint32_t>(platform::calendarTime());

  // Step 7 comes before the switches, so that no switch is in force when it stops the run.
  loadHostDirectory();

  // Step 8.
  readSwitches(arguments, runOptions);
  platform::console().setDirectVideo(runOptions.directVideo);

  // Step 9.
  loadOwnAddress();

  // Step 10: the bag ledger is rotated.
  // Step 11: the top-level bags are counted.
  // Step 12: the run log is opened.
  // Step 13: a work directory left by an interrupted run is removed behind the standby box.
  // Step 14: the screen frame is drawn.
}

void processBags() {
  // The walk over "\MAILOUT\G0*.*" at nesting depth 0, then, when any "\MAILOUT\B0*.*" file
  // exists, the walk over those at nesting depth -1.
}

}  // namespace

int runQuillfen(const std::vector<std::string>& arguments) {
  resetRunRecords();
  return runGuarded([&] {
    startUp(arguments);
    processBags();
  });
}
