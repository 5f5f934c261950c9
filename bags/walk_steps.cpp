#include "bags/walk_steps.h"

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
  platform::makeDirectory("H");  // it may exist already
  const std::string workDirectory = platform::currentDirectory() + "\\H";
  if (platform::changeDirectory("H") == 0) return true;
  showErrorBox(ErrorBoxKind::ChangeDirectoryFailed, workDirectory);
  return false;
}
