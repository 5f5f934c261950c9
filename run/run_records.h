// The three records the whole run shares: the switches, the counters and the state of the run.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "textwin/text_window.h"

struct RunOptions {
  int16_t logMode = 1;      // 0 none, 1 append, 2 new log
  int16_t statsMode = 0;    // 0 off, 1 weekly report as a message, 2 weekly report into statsFile
  std::string statsFile;
  int16_t archiveMode = 0;  // 0 off, 1 weekly (Sundays), 2 monthly (the 1st)
  bool postMessages = true;
  bool keepScreen = false;
  uint32_t maxLogBytes = 0;  // 0: never trimmed
  bool directVideo = true;
  bool operator==(const RunOptions&) const = default;
};

struct RunCounters {
  int32_t started = 0;
  int32_t leaving = 0;
  int32_t changed = 0;
  int32_t updated = 0;
  int32_t updatedWithGaps = 0;
  int32_t loopingTrapped = 0;
  int32_t zipBags = 0;
  int32_t arcBags = 0;
  int32_t encrypted = 0;
  int32_t totalBags = 0;  // the top-level bags counted at start-up, for the progress line
  // The top-level bags whose turn came and ended, whatever the outcome: what the summary calls
  // processed. A run stopped between two bags has counted exactly the ones it finished.
  int32_t bagsProcessed = 0;
};

// Counters only ever rise by one. The run's counters are 32-bit, so that a hub's run shows its
// real counts (the weekly totals keep their 16 bits, wrap-around and all, in their own record);
// the 16-bit state fields wrap as a DOS program's would.
inline void raise(int16_t& counter) { counter = static_cast<int16_t>(counter + 1); }
inline void raise(int32_t& counter) { ++counter; }

// The main window's row raised by one for the next result line. It stops at the largest row
// rather than wrapping to a negative one that no line would reach: every row past the window's
// last scrolls it, so the line is shown all the same.
inline void raiseMainWindowRow(int16_t& row) {
  if (row < INT16_MAX) ++row;
}

struct RunState {
  std::string hostDirectory;  // upper case, ends with "\"; empty until known
  int16_t ownNet = -1;
  int16_t ownNode = -1;
  int16_t destinationNet = 0;
  int16_t destinationNode = 0;
  uint32_t startTime = 0;
  int16_t nestingDepth = 0;
  int16_t mainWindowRow = 1;
  int32_t bagNumber = 0;  // 32-bit like the bag counts it is shown with
  TextWindow mainWindow;
  TextWindow statusWindow;
  // What the sysop was told this run (the same failure met twice, as when both walks find the
  // mail area unwritable, is told once), and the top-level bag in hand, which a notice about a
  // bag inside it names.
  std::unordered_set<std::string> toldSysop;
  std::string topLevelBag;
};

extern RunOptions runOptions;
extern RunCounters runCounters;
extern RunState runState;

// One nesting level down for as long as it lives: the walks' result lines, ledger lines and log
// lines sit one level deeper, and the level comes back up however the scope is left.
class OneLevelDown {
 public:
  OneLevelDown() { raise(runState.nestingDepth); }
  ~OneLevelDown() { runState.nestingDepth = static_cast<int16_t>(runState.nestingDepth - 1); }
  OneLevelDown(const OneLevelDown&) = delete;
  OneLevelDown& operator=(const OneLevelDown&) = delete;
};

// Puts the three records back to their initial values (a new run; tests).
void resetRunRecords();
