/*
 * Copies the listed counters back from the snapshot a BagCounts took when it was made;
 * loopingTrapped follows only on request.
 */
#include "bags/bag_counts.h"

void BagCounts::takeBack(bool looping) const {
  if (looping) runCounters.loopingTrapped = before_.loopingTrapped;
  for (int32_t RunCounters::*counter :
       {&RunCounters::started, &RunCounters::leaving, &RunCounters::changed, &RunCounters::updated,
        &RunCounters::updatedWithGaps, &RunCounters::zipBags, &RunCounters::arcBags,
        &RunCounters::encrypted})
    runCounters.*counter = before_.*counter;
}
