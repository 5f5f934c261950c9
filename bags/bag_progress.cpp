/*
 * Counts a top-level bag in, then redraws the status window from the shared run state and
 * counters.
 */
#include "bags/bag_progress.h"

#include "run/run_records.h"
#include "run/sysop_notice.h"
#include "textwin/markup_printer.h"
#include "textwin/text_window.h"

double percentComplete(int32_t bagNumber, int32_t totalBags) {
  if (totalBags <= 0) return 0.0;
  // The current bag does not count as done: bag 3 of 8 gives 2 / 8 x 100 = 25.
  return (static_cast<double>(bagNumber) - 1.0) / static_cast<double>(totalBags) * 100.0;
}

void showBagProgress(const std::string& bagName) {
  noteTopLevelBag(bagName);
  // Comes before the second line is printed, since its number and percentage both read the raised
  // value.
  raise(runState.bagNumber);
  WindowClear(runState.statusWindow);
  WindowPrintf(runState.statusWindow, PLACE_CENTRE, 1, 1, 14, "Currently Processing: //W%s",
               bagName.c_str());
  WindowPrintf(runState.statusWindow, PLACE_CENTRE, 2, 1, 14,
               "Bag //C%d //Yof //C%d //W%3.0f//C%% //YComplete", runState.bagNumber,
               runCounters.totalBags, percentComplete(runState.bagNumber, runCounters.totalBags));
}
