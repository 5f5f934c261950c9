// Listings of the host folders the drive has looked into, kept in step with the drive's own
// changes. A listing maps the upper-case form of every host name to its spellings, sorted, so
// that names differing only in case resolve the way a fresh reading would: the exact spelling
// first, else the smallest.
//
// The kernel reports every name made, removed or moved in a listed folder (inotify), so a listing
// stays true while child programs work in the folder: after each one the reports are applied,
// instead of reading the folder again, which for a mail folder of thousands of bags would cost
// more with every bag. Reports arrive in the order of the changes, so applying those of the
// drive's own changes again, after the drive has already applied them, ends in the same state. A
// folder the kernel cannot watch is listed as before and its listing dropped after each child.
#include "platform/folder_cache.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/string_helpers.h"

namespace platform {

namespace {

using Listing = std::unordered_map<std::string, std::vector<std::string>>;

// Keyed by the host folder path exactly as the drive forms it.
std::unordered_map<std::string, Listing> listings;

// The kernel's reports of changes to the listed folders.
constexpr uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;
int reports = -2;                                   // the inotify descriptor; -2 not made yet
std::unordered_map<int, std::vector<std::string>> watchedFolders;  // watch -> listed paths
std::unordered_map<std::string, int> watchOf;       // listed path -> watch
std::unordered_set<std::string> unwatched;          // listed paths without a watch

// Asks for reports on `hostFolder`; false when the kernel cannot give them.
bool watch(const std::string& hostFolder) {
  if (watchOf.count(hostFolder)) return true;
  if (reports == -2) reports = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (reports < 0) return false;
  int wd = inotify_add_watch(reports, hostFolder.c_str(), kWatched);
  if (wd < 0) return false;
  watchedFolders[wd].push_back(hostFolder);
  watchOf[hostFolder] = wd;
  return true;
}

void unwatch(const std::string& hostFolder) {
  unwatched.erase(hostFolder);
  auto it = watchOf.find(hostFolder);
  if (it == watchOf.end()) return;
  int wd = it->second;
  watchOf.erase(it);
  std::vector<std::string>& paths = watchedFolders[wd];
  paths.erase(std::remove(paths.begin(), paths.end(), hostFolder), paths.end());
  if (paths.empty()) {
    watchedFolders.erase(wd);
    inotify_rm_watch(reports, wd);
  }
}

// Keeps a fresh listing of `hostFolder`, watched when the kernel allows.
Listing& keepListing(const std::string& hostFolder, Listing&& fresh) {
  if (!watch(hostFolder)) unwatched.insert(hostFolder);
  Listing& kept = listings[hostFolder];
  kept = std::move(fresh);
  return kept;
}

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
    // Watched before it is read, so that no change falls between the two.
    bool watched = watch(hostFolder);
    Listing fresh;
    FolderLookup read = readFolder(hostFolder, &fresh);
    // Failures are not kept: a folder that is missing now may be made in a moment.
    if (read != FolderLookup::FOUND) {
      if (watched) unwatch(hostFolder);
      return read;
    }
    keepListing(hostFolder, std::move(fresh));
    cached = listings.find(hostFolder);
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
    if (inside) unwatch(it->first);
    it = inside ? listings.erase(it) : std::next(it);
  }
}

void takeListing(const std::string& hostFolder, const std::vector<std::string>& names) {
  Listing fresh;
  for (const std::string& name : names) addSpelling(fresh, name);
  keepListing(hostFolder, std::move(fresh));
}

void forgetAllListings() {
  if (reports >= 0) close(reports);
  reports = -2;
  watchedFolders.clear();
  watchOf.clear();
  unwatched.clear();
  listings.clear();
}

void catchUpWithChanges() {
  // Folders nobody reports on may have changed in any way.
  for (const std::string& folder : std::vector<std::string>(unwatched.begin(), unwatched.end()))
    forgetFolder(folder);
  if (reports < 0) return;
  alignas(inotify_event) char buffer[16 << 10];
  for (;;) {
    ssize_t got = read(reports, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // EAGAIN: every report is in
    for (ssize_t at = 0; at < got;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Reports were lost: nothing listed can be trusted.
        forgetAllListings();
        return;
      }
      auto folders = watchedFolders.find(event->wd);
      if (folders == watchedFolders.end()) continue;
      std::vector<std::string> paths = folders->second;
      for (const std::string& folder : paths) {
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          forgetFolder(folder);
          continue;
        }
        if (event->len == 0) continue;
        std::string hostFile = folder + "/" + event->name;
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          if (event->mask & IN_ISDIR) forgetFolder(hostFile);  // a folder moved in: read it anew
          rememberName(hostFile);
        } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
          forgetName(hostFile);
          if (event->mask & IN_ISDIR) forgetFolder(hostFile);
        }
      }
    }
  }
}

}  // namespace platform
