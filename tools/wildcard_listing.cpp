/*
 * Turns one argument into a list of paths with upper-case DOS names. An exact regular file is
 * settled without reading its folder; otherwise the folder is scanned and a map keyed by
 * upper-case name merges spellings and sorts them.
 */
#include "tools/wildcard_listing.h"

#include <dirent.h>

#include <map>

#include "platform/string_helpers.h"
#include "tools/dos_names.h"
#include "tools/file_paths.h"

namespace tools {

bool listNamedFiles(const std::string& argument, std::vector<NamedFile>* out) {
  using platform::upperCase;
  out->clear();
  std::string folder = folderOf(argument);
  std::string pattern = lastComponent(argument);
  if (!hasWildcards(pattern) && isRegularFile(argument)) {
    if (isPlainDosName(pattern)) out->push_back({argument, upperCase(pattern)});
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  // Upper-case name -> Linux name; an exact upper-case spelling wins over other spellings.
  std::map<std::string, std::string> found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!isPlainDosName(name)) continue;
    std::string upper = upperCase(name);
    bool match = hasWildcards(pattern) ? matchesDosPattern(pattern, name) : upper == upperCase(pattern);
    if (!match || !isRegularFile(joinPath(folder, name))) continue;
    auto it = found.find(upper);
    // Keeps the choice independent of readdir order: "B.txt" replaces "b.txt" because it sorts
    // first, and "B.TXT" replaces either and then stays.
    if (it == found.end() || name == upper || (it->second != upper && name < it->second)) {
      found[upper] = name;
    }
  }
  closedir(dir);
  for (const auto& [upper, name] : found) out->push_back({joinPath(folder, name), upper});
  return true;
}

}  // namespace tools
