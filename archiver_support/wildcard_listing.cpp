/*
 * Answers an argument without wildcards by one stat when it names a regular file, otherwise by
 * scanning its folder. The scan gathers matches in a map keyed by upper-case name, which merges
 * case variants and sets the output order.
 */
#include "archiver_support/wildcard_listing.h"

#include <dirent.h>

#include <map>

#include "platform/string_helpers.h"
#include "platform/dos_names.h"
#include "archiver_support/file_paths.h"

namespace tools {

bool listNamedFiles(const std::string& argument, std::vector<NamedFile>* out) {
  using platform::upperCase;
  out->clear();
  std::string folder = folderOf(argument);
  std::string pattern = lastComponent(argument);
  struct stat info;
  // Success leaves the file's stat in `info`, which is stored with the name before the next call
  // overwrites it.
  auto regularFile = [&info](const std::string& path) {
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  };
  if (!platform::hasWildcards(pattern) && regularFile(argument)) {
    // An existing file without an 8.3 name gives true and an empty list.
    if (platform::isDosFileName(pattern)) out->push_back({argument, upperCase(pattern), info});
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  // Upper-case name -> Linux name and its stat; an exact upper-case spelling wins over others.
  std::map<std::string, std::pair<std::string, struct stat>> found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!platform::isDosFileName(name)) continue;
    std::string upper = upperCase(name);
    bool match = platform::hasWildcards(pattern) ? platform::matchesDosPattern(pattern, name) : upper == upperCase(pattern);
    if (!match || !regularFile(joinPath(folder, name))) continue;
    auto it = found.find(upper);
    // readdir promises no order, so spelling decides: "B1.zip" beats "b1.zip" bytewise, and
    // "B1.ZIP" replaces either.
    if (it == found.end() || name == upper ||
        (it->second.first != upper && name < it->second.first)) {
      found[upper] = {name, info};
    }
  }
  closedir(dir);
  for (const auto& [upper, file] : found)
    out->push_back({joinPath(folder, file.first), upper, file.second});
  return true;
}

}  // namespace tools
