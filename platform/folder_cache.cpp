// Listings of the host folders the drive has looked into, kept in step with the drive's own
// changes. A listing maps the upper-case form of every host name to its spellings, sorted, so
// that names differing only in case resolve the way a fresh reading would: the exact spelling
// first, else the smallest.
#include "platform/folder_cache.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/string_helpers.h"

namespace platform {

namespace {

using Listing = std::unordered_map<std::string, std::vector<std::string>>;

// Keyed by the host folder path exactly as the drive forms it.
std::unordered_map<std::string, Listing> listings;

void addSpelling(Listing& listing, const std::string& name) {
  std::vector<std::string>& spellings = listing[upperCase(name)];
  auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
  if (at == spellings.end() || *at != name) spellings.insert(at, name);
}

// Reads a folder into `out`; the lookup result that a failure stands for otherwise.
FolderLookup readFolder(const std::string& hostFolder, Listing* out) {
  DIR* dir = opendir(hostFolder.c_str());
  if (!dir) {
    if (errno == ENOENT) return FolderLookup::NO_FOLDER;
    return errno == ENOTDIR ? FolderLookup::NOT_A_FOLDER : FolderLookup::UNREADABLE;
  }
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      addSpelling(*out, entry->d_name);
  }
  closedir(dir);
  return FolderLookup::FOUND;
}

// Splits "folder/name" at its last separator; false for a path without one.
bool splitHostFile(const std::string& hostFile, std::string* folder, std::string* name) {
  size_t cut = hostFile.rfind('/');
  if (cut == std::string::npos) return false;
  *folder = hostFile.substr(0, cut);
  *name = hostFile.substr(cut + 1);
  return true;
}

}  // namespace

FolderLookup lookUpName(const std::string& hostFolder, const std::string& name,
                        std::string* spelled) {
  *spelled = name;
  auto cached = listings.find(hostFolder);
  if (cached == listings.end()) {
    Listing fresh;
    FolderLookup read = readFolder(hostFolder, &fresh);
    // Failures are not kept: a folder that is missing now may be made in a moment.
    if (read != FolderLookup::FOUND) return read;
    cached = listings.emplace(hostFolder, std::move(fresh)).first;
  }
  auto entry = cached->second.find(upperCase(name));
  if (entry == cached->second.end()) return FolderLookup::ABSENT;
  const std::vector<std::string>& spellings = entry->second;
  if (!std::binary_search(spellings.begin(), spellings.end(), name)) *spelled = spellings.front();
  return FolderLookup::FOUND;
}

void rememberName(const std::string& hostFile) {
  std::string folder, name;
  if (!splitHostFile(hostFile, &folder, &name)) return;
  // A folder not read yet will be read whole when it is first needed.
  auto cached = listings.find(folder);
  if (cached != listings.end()) addSpelling(cached->second, name);
}

void forgetName(const std::string& hostFile) {
  std::string folder, name;
  if (!splitHostFile(hostFile, &folder, &name)) return;
  auto cached = listings.find(folder);
  if (cached == listings.end()) return;
  auto entry = cached->second.find(upperCase(name));
  if (entry == cached->second.end()) return;
  std::vector<std::string>& spellings = entry->second;
  spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
  if (spellings.empty()) cached->second.erase(entry);
}

void forgetFolder(const std::string& hostFolder) {
  const std::string below = hostFolder + "/";
  for (auto it = listings.begin(); it != listings.end();) {
    bool inside = it->first == hostFolder || it->first.compare(0, below.size(), below) == 0;
    it = inside ? listings.erase(it) : std::next(it);
  }
}

void takeListing(const std::string& hostFolder, const std::vector<std::string>& names) {
  Listing fresh;
  for (const std::string& name : names) addSpelling(fresh, name);
  listings[hostFolder] = std::move(fresh);
}

void forgetAllListings() { listings.clear(); }

}  // namespace platform
