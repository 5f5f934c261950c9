#include "bags/walk_steps.h"

#include <cerrno>

#include "bags/bag_ledger.h"
#include "platform/dos_drive.h"
#include "run/error_box.h"

bool gatheringBagIncomplete = false;

std::vector<BagEntry> listBagEntries(const std::string& pattern) {
  std::vector<BagEntry> entries;
  for (const platform::FileInfo& f : platform::findFiles(pattern, 0)) {
    if (f.attrib & (platform::ATTR_DIRECTORY | platform::ATTR_VOLUME)) continue;
    entries.push_back({f.name, f.size, bagStamp(f.date, f.time)});
  }
  return entries;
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
