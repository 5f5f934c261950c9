// The steps the gathering-bag walk and the bag walk share: the list of entries a directory search
// found, the progress lines of the status window, the "No Change" result line, and the destination
// net and node that a top-level bag's name carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Makes the subdirectory H of the current directory the current directory: the work directory of
// a walk. False (with an error box) when it cannot be entered; the walk then does nothing, since
// everything it would empty afterwards would be the bag directory itself.
bool enterWorkDirectory();
