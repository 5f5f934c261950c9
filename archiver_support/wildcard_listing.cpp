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
  if (!platform::hasWildcards(pattern) && isRegularFile(argument)) {
    if (platform::isDosFileName(pattern)) out->push_back({argument, upperCase(pattern)});
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  // Upper-case name -> Linux name; an exact upper-case spelling wins over other spellings.
  std::map<std::string, std::string> found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!platform::isDosFileName(name)) continue;
    std::string upper = upperCase(name);
    bool match = platform::hasWildcards(pattern) ? platform::matchesDosPattern(pattern, name) : upper == upperCase(pattern);
    if (!match) continue;
    // The folder's own record of the entry's type spares a look at each file; a link, or a file
    // system that does not keep the type there, is looked at.
    bool regular = entry->d_type == DT_REG ||
                   ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && isRegularFile(joinPath(folder, name)));
    if (!regular) continue;
    auto it = found.find(upper);
    if (it == found.end() || name == upper || (it->second != upper && name < it->second)) {
      found[upper] = name;
    }
  }
  closedir(dir);
  for (const auto& [upper, name] : found) out->push_back({joinPath(folder, name), upper});
  return true;
}

}  // namespace tools
