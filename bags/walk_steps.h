// The steps the gathering-bag walk and the bag walk share: the list of entries a directory search
// found, the progress lines of the status window, the "No Change" result line, and the destination
// net and node that a top-level bag's name carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_drive.h"
#include "run/run_records.h"

// Set when something inside the top-level gathering bag being walked could not be unpacked or
// repacked whole: that gathering bag then gets no ledger lines, so that the next run takes it up
// again whole instead of taking its inner bags for recorded.
extern bool gatheringBagIncomplete;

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

// One file found by a walk's directory search, taken before any bag is touched.
struct BagEntry {
  std::string name;    // the 8.3 name as the search returned it
  uint32_t size = 0;   // bytes
  uint32_t stamp = 0;  // DOS date x 65536 + DOS time
};

// The plain files matching `pattern`, in search order.
std::vector<BagEntry> listBagEntries(const std::string& pattern);

// Raises the bag number and shows the two progress lines for the top-level bag `bagName`.
void showBagProgress(const std::string& bagName);
// The percentage complete before bag number `bagNumber` of `totalBags`; 0 when the total is not
// above zero (a bag that appeared after the count at start-up).
double percentComplete(int16_t bagNumber, int16_t totalBags);

// The "No Change Since Last Quillfen Run" result line of `bagName`.
void showNoChange(const std::string& bagName);

// Reads a decimal number of at most `width` characters from position `from` of `name` into
// `value`; a field without digits leaves `value` as it was.
void readNameNumber(const std::string& name, size_t from, size_t width, int16_t* value);
// The destination net (extension, from the 10th character) and node (6th to 8th characters) of a
// top-level bag's name, into the run state.
void readDestination(const std::string& bagName);

// The result line of a bag left alone, or not recorded, for the reason `text`: in light red, after
// an arrow, as the archiver commands name the bags they leave.
void showLeftAlone(const std::string& bagName, const std::string& text);

// A bag (just inspected) two of whose members of the kind its unpack takes out (`initials`) share
// a name, case aside: unpacked, the later would stand for both and the repack would keep one. It
// is named with the reason and true returned; the caller leaves it exactly as it came, unrecorded.
bool leftForTwoMembersOfOneName(const std::string& bagName, const char* initials);

// Whether the file at `dosPath` is no longer the version `seen` (written, replaced or gone).
bool changedSince(const std::string& dosPath, const platform::FileVersion& seen);

// Makes the subdirectory H of the current directory the current directory: the work directory of
// a walk. False (with an error box) when it cannot be entered; the walk then does nothing, since
// everything it would empty afterwards would be the bag directory itself.
bool enterWorkDirectory();
