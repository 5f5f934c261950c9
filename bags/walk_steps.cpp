#include "bags/walk_steps.h"

#include "bags/archiver_commands.h"
#include "bags/bag_ledger.h"
#include "bags/result_line.h"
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

bool leftForTwoMembersOfOneName(const std::string& bagName, const char* initials) {
  const std::string twice = memberNamedTwice(initials);
  if (twice.empty()) return false;
  showLeftAlone(bagName, "Two Members Named " + twice + ", Left As It Is");
  return true;
}

bool changedSince(const std::string& dosPath, const platform::FileVersion& seen) {
  platform::FileVersion now;
  platform::fileVersion(dosPath, &now);
  return !(now == seen);
}

bool enterWorkDirectory() {
  platform::makeDirectory("H");  // it may exist already
  const std::string workDirectory = platform::currentDirectory() + "\\H";
  if (platform::changeDirectory("H") == 0) return true;
  showErrorBox(ErrorBoxKind::ChangeDirectoryFailed, workDirectory);
  return false;
}
