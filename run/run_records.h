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
  int16_t started = 0;
  int16_t leaving = 0;
  int16_t changed = 0;
  int16_t updated = 0;
  int16_t updatedWithGaps = 0;
  int16_t loopingTrapped = 0;
  int16_t zipBags = 0;
  int16_t arcBags = 0;
  int16_t encrypted = 0;
  int16_t totalBags = 0;  // the top-level bags counted at start-up, for the progress line
  // The top-level bags whose turn came and ended, whatever the outcome: what the summary calls
  // processed. A run stopped between two bags has counted exactly the ones it finished.
  int16_t bagsProcessed = 0;
};

// Counters only ever rise by one; on the 16-bit counters that wraps as a DOS program's would.
inline void raise(int16_t& counter) { counter = static_cast<int16_t>(counter + 1); }

struct RunState {
  std::string hostDirectory;  // upper case, ends with "\"; empty until known
  int16_t ownNet = -1;
  int16_t ownNode = -1;
  int16_t destinationNet = 0;
  int16_t destinationNode = 0;
  uint32_t startTime = 0;
  int16_t nestingDepth = 0;
  int16_t mainWindowRow = 1;
  int16_t bagNumber = 0;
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
