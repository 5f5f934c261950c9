/*
 * Storage for the run's shared records, put back to defaults before each run.
 */
#include "run/run_records.h"

#include "run/sysop_notice.h"

RunOptions runOptions;
RunCounters runCounters;
RunState runState;

void resetRunRecords() {
  runOptions = RunOptions();
  runCounters = RunCounters();
  runState = RunState();
  // No record holds the notices, so they need clearing separately.
  forgetSysopNotices();
}
