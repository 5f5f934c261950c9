/*
 * Finds files whatever the case of their names. An archive argument is tried as spelled, then
 * against its folder's entries. FolderNames instead reads a folder once into a map from upper-case
 * name to spelling on disk; find answers from that map, and later files are known only through
 * add.
 */
#include "archiver_support/folder_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/string_helpers.h"
#include "platform/dos_names.h"
#include "archiver_support/file_paths.h"
#include "archiver_support/temp_files.h"

namespace tools {

using platform::upperCase;

namespace {

// The path, or a file of the same name in another case in its folder.
bool existsIgnoringCase(const std::string& path, std::string* found) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    *found = path;
    return true;
  }
  // Only the last component is compared without case; the folder part must be spelled as on disk.
  std::string folder = folderOf(path), wanted = upperCase(lastComponent(path));
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool matched = false;
  while (dirent* entry = readdir(dir)) {
    if (upperCase(entry->d_name) == wanted) {
      *found = path.find('/') == std::string::npos ? entry->d_name : joinPath(folder, entry->d_name);
      matched = true;
      break;
    }
  }
  closedir(dir);
  return matched;
}

}  // namespace

std::string resolveArchiveArgument(const std::string& given, const std::string& defaultExtension) {
  std::string found;
  if (existsIgnoringCase(given, &found)) return found;
  // With ".ZIP", "B" first matches a file "b", then "b.zip", and otherwise becomes "B.ZIP". Dots
  // in the folder part don't count.
  if (!defaultExtension.empty() && lastComponent(given).find('.') == std::string::npos) {
    if (existsIgnoringCase(given + defaultExtension, &found)) return found;
    return given + defaultExtension;
  }
  return given;
}

bool FolderNames::read(const std::string& folder, const char* program) {
  names_.clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Must come before the DOS name check, which may skip such names.
    if (program != nullptr && name[0] == '.') removeIfStaleTemporary(folder, name, program);
    if (!platform::isDosFileName(name)) continue;
    std::string upper = upperCase(name);
    auto it = names_.find(upper);
    // Of several spellings, the all upper-case one wins, else the smallest in byte order: "M1.txt"
    // beats "m1.txt". The choice doesn't depend on readdir's order.
    if (it == names_.end() || name == upper || (it->second != upper && name < it->second)) names_[upper] = name;
  }
  closedir(dir);
  return true;
}

std::string FolderNames::find(const std::string& dosName) const {
  auto it = names_.find(upperCase(dosName));
  return it == names_.end() ? std::string() : it->second;
}

void FolderNames::add(const std::string& dosName, const std::string& linuxName) {
  // emplace keeps a spelling already known for the name.
  names_.emplace(upperCase(dosName), linuxName);
}

}  // namespace tools
