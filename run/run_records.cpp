/*
 * Holds the run's shared records; a reset assigns fresh defaults in place.
 */
#include "run/run_records.h"

RunOptions runOptions;
RunCounters runCounters;
RunState runState;

void resetRunRecords() {
  runOptions = RunOptions();
  runCounters = RunCounters();
  runState = RunState();
}
