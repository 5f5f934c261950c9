// The steps the gathering-bag walk and the bag walk share: the list of entries a directory search
// found, entering the work directory, the mark of a gathering bag not walked whole, and the
// checks that leave a bag as it came.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_drive.h"

// Set when something inside the top-level gathering bag being walked could not be unpacked or
// repacked whole: that gathering bag then gets no ledger lines, so that the next run takes it up
// again whole instead of taking its inner bags for recorded.
extern bool gatheringBagIncomplete;

// One file found by a walk's directory search, taken before any bag is touched.
struct BagEntry {
  std::string name;    // the 8.3 name as the search returned it
  uint32_t size = 0;   // bytes
  uint32_t stamp = 0;  // DOS date x 65536 + DOS time
};

// The plain files matching `pattern`, in search order.
std::vector<BagEntry> listBagEntries(const std::string& pattern);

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
