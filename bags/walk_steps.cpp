#include "bags/walk_steps.h"

#include <algorithm>
#include <cerrno>

#include "bags/bag_ledger.h"
#include "bags/result_line.h"
#include "platform/dos_drive.h"
#include "run/error_box.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"
#include "textwin/markup_printer.h"
#include "textwin/text_window.h"

bool gatheringBagIncomplete = false;

std::vector<BagEntry> listBagEntries(const std::string& pattern) {
  std::vector<BagEntry> entries;
  for (const platform::FileInfo& f : platform::findFiles(pattern, 0)) {
    if (f.attrib & (platform::ATTR_DIRECTORY | platform::ATTR_VOLUME)) continue;
    entries.push_back({f.name, f.size, bagStamp(f.date, f.time)});
  }
  return entries;
}

double percentComplete(int16_t bagNumber, int16_t totalBags) {
  if (totalBags <= 0) return 0.0;
  return (static_cast<double>(bagNumber) - 1.0) / static_cast<double>(totalBags) * 100.0;
}

void showBagProgress(const std::string& bagName) {
  noteTopLevelBag(bagName);
  raise(runState.bagNumber);
  WindowClear(runState.statusWindow);
  WindowPrintf(runState.statusWindow, PLACE_CENTRE, 1, 1, 14, "Currently Processing: //W%s",
               bagName.c_str());
  WindowPrintf(runState.statusWindow, PLACE_CENTRE, 2, 1, 14,
               "Bag //C%d //Yof //C%d //W%3.0f//C%% //YComplete", runState.bagNumber,
               runCounters.totalBags, percentComplete(runState.bagNumber, runCounters.totalBags));
}

void showNoChange(const std::string& bagName) {
  showResultLine(9, bagName + " //C- No Change Since Last //RQuill//Bfen //CRun",
                 bagName + " - No Change Since Last Quillfen Run");
}

void readNameNumber(const std::string& name, size_t from, size_t width, int16_t* value) {
  // As a formatted read of at most `width` characters would: an optional sign, then digits.
  size_t at = from, end = std::min(name.size(), from + width);
  bool negative = false;
  if (at < end && (name[at] == '+' || name[at] == '-')) negative = name[at++] == '-';
  int number = 0;
  bool digits = false;
  for (; at < end && name[at] >= '0' && name[at] <= '9'; ++at) {
    number = number * 10 + (name[at] - '0');
    digits = true;
  }
  if (digits) *value = static_cast<int16_t>(negative ? -number : number);
}

void readDestination(const std::string& bagName) {
  readNameNumber(bagName, 9, 3, &runState.destinationNet);
  readNameNumber(bagName, 5, 3, &runState.destinationNode);
}

bool enterWorkDirectory() {
  const std::string workDirectory = platform::currentDirectory() + "\\H";
  // It may exist already; any other failure to make it is what the sysop must hear of.
  if (platform::makeDirectory("H") != 0 && platform::lastError() != EEXIST) {
    showErrorBox(ErrorBoxKind::MakeDirectoryFailed, workDirectory,
                 platform::errorText(platform::lastError()));
    return false;
  }
  if (platform::changeDirectory("H") == 0) return true;
  showErrorBox(ErrorBoxKind::ChangeDirectoryFailed, workDirectory,
               platform::errorText(platform::lastError()));
  return false;
}
