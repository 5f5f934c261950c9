// What a bag's turn adds to the run's counts: the statistics count only what was written back, and
// "Bags Processed" only the top-level bags whose turn came and ended.
#pragma once

#include "run/run_records.h"

// The statistics a bag's processing adds, as they stood before it began. The statistics, the log's
// figures and the weekly totals count only what was written back: a bag that is not (not unpacked
// whole, not repacked, changed by another program meanwhile) takes its counts back. A looping
// message stays counted, since the bag is trapped as it stands.
class BagCounts {
 public:
  BagCounts() : before_(runCounters) {}
  // `looping` too when the bag is not trapped either.
  void takeBack(bool looping = false) const;

 private:
  RunCounters before_;
};

// One top-level bag's turn: counted in bagsProcessed when it ends, whichever way it ends, unless
// the bag was gone before its turn. A fatal stop inside a turn ends the program before the count.
class TopLevelTurn {
 public:
  explicit TopLevelTurn(bool topLevel) : counted_(topLevel) {}
  ~TopLevelTurn() {
    if (counted_) raise(runCounters.bagsProcessed);
  }
  TopLevelTurn(const TopLevelTurn&) = delete;
  TopLevelTurn& operator=(const TopLevelTurn&) = delete;
  void bagWasGone() { counted_ = false; }

 private:
  bool counted_;
};
