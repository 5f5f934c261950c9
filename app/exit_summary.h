// The handler that runs at every termination of the run.
#pragma once

// With `runFiles` false (a stop at start-up, before the run held its locks) the statistics are
// only shown: no file is written or deleted, since the host's files may be another run's.
void exitSummary(bool runFiles);
