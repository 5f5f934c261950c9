/*
 * Gathers the plain files a search pattern finds, tells whether a bag must be left alone or its
 * file has changed, and moves a walk into its work directory. The checks only answer true or
 * false, so acting on the answer is up to the caller. Failures to enter the directory are also
 * recorded through noteWorkFailed.
 */
#include "bags/walk_steps.h"

#include <cerrno>

#include "bags/archiver_commands.h"
#include "bags/bag_ledger.h"
#include "bags/result_line.h"
#include "platform/dos_drive.h"
#include "run/error_box.h"
#include "run/run_outcome.h"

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
  // The bag is not passed here: the answer concerns the members last inspected, so inspecting
  // another bag in between would blame bagName for that one's duplicate.
  const std::string twice = memberNamedTwice(initials);
  if (twice.empty()) return false;
  showLeftAlone(bagName, "Two Members Named " + twice + ", Left As It Is");
  return true;
}

bool changedSince(const std::string& dosPath, const platform::FileVersion& seen) {
  platform::FileVersion now;
  // The call's own result is not looked at; a vanished file counts as changed because `now` then
  // differs from `seen`.
  platform::fileVersion(dosPath, &now);
  return !(now == seen);
}

bool enterWorkDirectory() {
  // Taken before the change of directory, so that both error boxes can name the full path.
  const std::string workDirectory = platform::currentDirectory() + "\\H";
  // It may exist already; any other failure to make it is what the sysop must hear of.
  if (platform::makeDirectory("H") != 0 && platform::lastError() != EEXIST) {
    showErrorBox(ErrorBoxKind::MakeDirectoryFailed, workDirectory,
                 platform::errorText(platform::lastError()));
    noteWorkFailed();
    return false;
  }
  // EEXIST also comes back when H is a plain file, and that case is caught here.
  if (platform::changeDirectory("H") == 0) return true;
  showErrorBox(ErrorBoxKind::ChangeDirectoryFailed, workDirectory,
               platform::errorText(platform::lastError()));
  noteWorkFailed();
  return false;
}
