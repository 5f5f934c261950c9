#include "run/housekeeping.h"

#include <vector>

#include "platform/dos_drive.h"
#include "run/run_records.h"

namespace {

// The directory part of a search pattern, up to and including its last separator ("\MAILOUT\"
// of "\MAILOUT\G0*.*"; "C:" of "C:*.*"; empty for "*.*"): the prefix that names a found file.
std::string patternDirectory(const std::string& pattern) {
  size_t cut = pattern.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
}

// Plain files only: a search without the directory attribute finds no directories, and the names
// alone are asked for (nothing is asked of a file the folder says is a plain one).
std::vector<std::string> plainFiles(const std::string& pattern) { return platform::findFileNames(pattern); }

std::string childPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '\\') return directory + name;
  return directory + "\\" + name;
}

}  // namespace

bool removeTree(const std::string& directory) {
  // A link to a folder is removed itself: what it points to lies outside the tree.
  platform::FileInfo named;
  if (platform::fileInfo(directory, &named) && named.link) {
    return (named.attrib & platform::ATTR_DIRECTORY) && platform::removeDirectory(directory) == 0;
  }
  const std::string remembered = platform::currentDirectory();
  // A directory that cannot be entered (missing, or a file) is left alone, and so is the current
  // directory: deleting "*.*" here would empty the wrong place.
  if (platform::changeDirectory(directory) != 0) return false;
  const std::string here = platform::currentDirectory();

  deleteMatching("*.*");
  // An archiver stopped half-way may have left its temporary here, under a name no search shows.
  platform::deleteUnlistedFiles(here);
  for (const platform::FileInfo& entry : platform::findFiles("*.*", platform::ATTR_DIRECTORY)) {
    if ((entry.attrib & platform::ATTR_DIRECTORY) == 0 || entry.name.empty() ||
        entry.name[0] == '.') {
      continue;
    }
    const std::string sub = childPath(here, entry.name);
    if (entry.link) {
      platform::removeDirectory(sub);
      continue;
    }
    if (platform::changeDirectory(sub) == 0) {
      deleteMatching("*.*");
      platform::deleteUnlistedFiles(sub);
      platform::changeDirectory(here);
    }
    // Most work directories hold only files; a deeper level is walked only when it must be.
    if (platform::removeDirectory(sub) != 0) removeTree(sub);
  }

  platform::changeDirectory(remembered);
  return platform::removeDirectory(here) == 0;
}

void deleteMatching(const std::string& pattern) {
  const std::string prefix = patternDirectory(pattern);
  for (const std::string& name : plainFiles(pattern)) platform::deleteFile(prefix + name);
}

bool anyMatch(const std::string& pattern) { return !plainFiles(pattern).empty(); }

void countBags() {
  for (const char* pattern : {"\\MAILOUT\\G0*.*", "\\MAILOUT\\B0*.*"}) {
    for (size_t i = 0, n = plainFiles(pattern).size(); i < n; ++i) raise(runCounters.totalBags);
  }
}
