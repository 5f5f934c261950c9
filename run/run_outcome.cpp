/*
 * Two flags that only forgetRunOutcome clears; one piece of work done outweighs any number of
 * failures.
 */
#include "run/run_outcome.h"

namespace {

bool workDone = false;
bool workFailed = false;

}  // namespace

void forgetRunOutcome() {
  workDone = false;
  workFailed = false;
}

void noteWorkDone() { workDone = true; }

void noteWorkFailed() { workFailed = true; }

bool couldDoNothing() { return workFailed && !workDone; }
