// Drive C: over a host folder: resolving DOS paths, the current DOS directory, and the DOS file
// services (directory search, make/remove/change directory, delete, rename, replace).
//
// A DOS path is first reduced to a list of components below the root (drive letter checked,
// "." dropped, ".." clamped at the root); each component is then matched against the host
// folder without regard to case, the exact spelling first. A relative path starts from the host
// spelling of the current directory, which is known; the names in a folder come from its listing
// (platform/folder_cache), read once and kept up to date by the services here, so that resolving
// a path usually costs no host call at all.
#include "platform/dos_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos_dates.h"
#include "platform/dos_names.h"
#include "platform/folder_cache.h"
#include "platform/string_helpers.h"

namespace platform {

namespace {

std::string rootFolder = ".";
int lastErrorNumber = 0;

// The -1 of a failed service, with why it failed kept for lastError().
int failed(int error) {
  lastErrorNumber = error;
  return -1;
}

// Why a host path does not name what it should: errno from stat, or ENOTDIR when it names
// something that is not a folder.
int folderError(const std::string& hostFolder) {
  struct stat st;
  if (stat(hostFolder.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
std::vector<std::string> currentComponents;  // host spellings, below the root

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Splits a DOS path into components below the root. False for another drive or an empty path.
// The first `*known` components are host spellings already: those of the current directory that
// a relative path starts from.
bool dosComponents(const std::string& dosPath, std::vector<std::string>* out, size_t* known) {
  std::string rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (upperChar(rest[0]) != 'C') return false;
    rest.erase(0, 2);
  } else if (rest.empty()) {
    return false;
  }
  std::vector<std::string> parts;
  if (rest.empty() || !isSeparator(rest[0])) parts = currentComponents;
  *known = parts.size();
  size_t i = 0;
  while (i < rest.size()) {
    size_t end = i;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string part = rest.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      *known = std::min(*known, parts.size());
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  *out = std::move(parts);
  return true;
}

// Host path of components below the root, the first `known` of them spelled as on the host
// already; false when it runs through a non-directory. `spelled`, when given, receives the host
// spelling of each component. Below a folder that does not exist nothing does: the rest of the
// path is kept as spelled, so that it can name what is about to be made.
bool resolveComponents(const std::vector<std::string>& parts, size_t known, std::string* out,
                       std::vector<std::string>* spelled = nullptr) {
  std::string path = rootFolder;
  for (size_t i = 0; i < known; ++i) {
    path += '/';
    path += parts[i];
  }
  if (spelled) spelled->assign(parts.begin(), parts.begin() + known);
  bool missing = false;
  std::string name;
  for (size_t i = known; i < parts.size(); ++i) {
    name = parts[i];
    if (!missing) {
      FolderLookup found = lookUpName(path, parts[i], &name);
      if (found == FolderLookup::NOT_A_FOLDER) return false;
      missing = found == FolderLookup::NO_FOLDER;
    }
    path += '/';
    path += name;
    if (spelled) spelled->push_back(name);
  }
  *out = std::move(path);
  return true;
}

// A DOS path resolved onto the host.
bool resolve(const std::string& dosPath, std::string* out,
             std::vector<std::string>* parts = nullptr, std::vector<std::string>* spelled = nullptr) {
  std::vector<std::string> own;
  if (!parts) parts = &own;
  size_t known = 0;
  return dosComponents(dosPath, parts, &known) && resolveComponents(*parts, known, out, spelled);
}

// "C:\" and the components in upper case, separated by "\".
std::string dosForm(const std::vector<std::string>& parts) {
  std::string path = "C:";
  for (const std::string& part : parts) {
    path += '\\';
    path += upperCase(part);
  }
  if (parts.empty()) path += '\\';
  return path;
}

bool isLink(const std::string& hostFile) {
  struct stat st;
  return lstat(hostFile.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What the drive shows of a host entry: for a link, what it points to, with `link` set; for a
// link that points nowhere, the link itself (a plain file). False when nothing is there.
bool entryFacts(const std::string& hostFile, struct stat* st, bool* link) {
  if (lstat(hostFile.c_str(), st) != 0) return false;
  *link = S_ISLNK(st->st_mode);
  if (*link) {
    struct stat target;
    if (stat(hostFile.c_str(), &target) == 0) {
      *st = target;
    } else {
      st->st_mode = S_IFREG | 0666;
      st->st_size = 0;
    }
  }
  return true;
}

bool isDirectory(const std::string& hostFile) {
  struct stat st;
  return stat(hostFile.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool exists(const std::string& hostFile) {
  struct stat st;
  return lstat(hostFile.c_str(), &st) == 0;
}

FileInfo infoOf(const std::string& name, const struct stat& st, bool link) {
  FileInfo info;
  info.name = upperCase(name);
  info.link = link;
  if (S_ISDIR(st.st_mode)) {
    info.attrib = ATTR_DIRECTORY;
  } else {
    info.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
  }
  if (isReadOnly(st)) info.attrib |= ATTR_READONLY;
  dosDateTime(st.st_mtime, &info.date, &info.time);
  return info;
}

}  // namespace

void mountDrive(const std::string& hostRoot) {
  rootFolder = hostRoot;
  while (rootFolder.size() > 1 && rootFolder.back() == '/') rootFolder.pop_back();
  currentComponents.clear();
  forgetAllListings();
}

const std::string& driveRoot() { return rootFolder; }

std::string matchHostName(const std::string& hostFolder, const std::string& name) {
  struct stat st;
  if (lstat((hostFolder + "/" + name).c_str(), &st) == 0) return name;
  std::string best;
  bool found = false;
  if (DIR* dir = opendir(hostFolder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string candidate = entry->d_name;
      if (sameIgnoringCase(candidate, name) && (!found || candidate < best)) {
        best = candidate;
        found = true;
      }
    }
    closedir(dir);
  }
  return found ? best : name;
}

bool hostPath(const std::string& dosPath, std::string* out) { return resolve(dosPath, out); }

bool canonicalDosPath(const std::string& dosPath, std::string* out) {
  std::vector<std::string> parts;
  size_t known = 0;
  if (!dosComponents(dosPath, &parts, &known)) return false;
  *out = dosForm(parts);
  return true;
}

std::string currentDirectory() { return dosForm(currentComponents); }

char currentDrive() { return 'C'; }

int lastError() { return lastErrorNumber; }

void keepError(int error) { lastErrorNumber = error; }

std::string errorText(int error) { return std::strerror(error); }

int changeDirectory(const std::string& dosPath) {
  std::vector<std::string> parts, spelled;
  std::string host;
  if (!resolve(dosPath, &host, &parts, &spelled)) return failed(ENOTDIR);
  if (int error = folderError(host)) return failed(error);
  // A folder this process may not search or list cannot be worked in: entering it fails here,
  // as it would for a program that changes into it, rather than every search in it finding
  // nothing.
  if (faccessat(AT_FDCWD, host.c_str(), R_OK | X_OK, AT_EACCESS) != 0) return failed(errno);
  currentComponents = std::move(spelled);
  return 0;
}

int makeDirectory(const std::string& dosPath) {
  std::string host;
  if (!hostPath(dosPath, &host)) return failed(ENOTDIR);
  if (mkdir(host.c_str(), 0777) != 0) return failed(errno);
  rememberName(host);
  return 0;
}

int removeDirectory(const std::string& dosPath) {
  // DOS refuses to remove the root and the current directory.
  std::vector<std::string> parts;
  std::string host;
  if (!resolve(dosPath, &host, &parts)) return failed(ENOTDIR);
  if (parts.empty() || dosForm(parts) == currentDirectory()) return failed(EBUSY);
  if (isLink(host)) {
    // A link to a folder goes itself; what it points to stays as it is.
    if (!isDirectory(host)) return failed(ENOTDIR);
    if (unlink(host.c_str()) != 0) return failed(errno);
  } else if (rmdir(host.c_str()) != 0) {
    return failed(errno);
  }
  forgetName(host);
  forgetFolder(host);
  return 0;
}

int deleteFile(const std::string& dosPath) {
  std::string host;
  struct stat st;
  bool link = false;
  if (!hostPath(dosPath, &host)) return failed(ENOTDIR);
  if (!entryFacts(host, &st, &link)) return failed(errno);
  // unlink(2) removes a link itself, never what it points to; a read-only target loses nothing.
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  if (!link && isReadOnly(st)) return failed(EACCES);
  if (unlink(host.c_str()) != 0) return failed(errno);
  forgetName(host);
  return 0;
}

void deleteUnlistedFiles(const std::string& dosDirectory) {
  std::string hostFolder;
  if (!hostPath(dosDirectory, &hostFolder)) return;
  DIR* dir = opendir(hostFolder.c_str());
  if (!dir) return;
  std::vector<std::string> unlisted;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && !isDosFileName(name)) unlisted.push_back(std::move(name));
  }
  closedir(dir);
  for (const std::string& name : unlisted) {
    const std::string host = hostFolder + "/" + name;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (unlink(host.c_str()) == 0) forgetName(host);
  }
}

// rename(2) without replacing `to`; some file systems cannot refuse atomically, and then a check
// just before has to do. errno says why it failed.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (!exists(from)) {
    errno = ENOENT;
    return false;
  }
  if (exists(to)) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

int renameFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (!hostPath(from, &hostFrom) || !hostPath(to, &hostTo)) return failed(ENOTDIR);
  if (!renameWithoutReplacing(hostFrom, hostTo)) return failed(errno);
  forgetName(hostFrom);
  forgetFolder(hostFrom);  // when it was a folder, its listings now describe nothing
  rememberName(hostTo);
  return 0;
}

int flushDirectory(const std::string& dosPath) {
  std::string host;
  if (!hostPath(dosPath, &host)) return failed(ENOTDIR);
  const int folder = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return failed(errno);
  const int synced = fsync(folder) == 0 || errno == EINVAL ? 0 : errno;
  close(folder);
  return synced == 0 ? 0 : failed(synced);
}

int replaceFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (!hostPath(from, &hostFrom) || !hostPath(to, &hostTo)) return failed(ENOTDIR);
  // rename(2) itself refuses a folder over a file and a file over a folder. Left to check: a
  // read-only or folder `to`, and, when `to` is free, that `from` is no folder.
  struct stat st;
  if (stat(hostTo.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (isReadOnly(st)) return failed(EACCES);
  } else if (stat(hostFrom.c_str(), &st) != 0) {
    return failed(errno);
  } else if (S_ISDIR(st.st_mode)) {
    return failed(EISDIR);
  }
  if (rename(hostFrom.c_str(), hostTo.c_str()) != 0) return failed(errno);
  forgetName(hostFrom);  // a file, so no listing of its own
  rememberName(hostTo);
  return 0;
}

int exchangeFiles(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (!hostPath(from, &hostFrom) || !hostPath(to, &hostTo)) return failed(ENOTDIR);
  struct stat st;
  if (lstat(hostTo.c_str(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return failed(S_ISDIR(st.st_mode) ? EISDIR : EPERM);
  if (isReadOnly(st)) return failed(EACCES);
  if (lstat(hostFrom.c_str(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return failed(S_ISDIR(st.st_mode) ? EISDIR : EPERM);
  if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_EXCHANGE) != 0)
    return failed(errno == ENOSYS ? EINVAL : errno);
  return 0;  // both names stand as before
}

namespace {

// One name of a search, as the folder gave it.
struct Match {
  std::string upper;                // the DOS name
  std::string path;                 // its host path, as spelled on the host
  unsigned char type = DT_UNKNOWN;  // what the folder says it is, where it says
};

// The names a search's pattern matches, in ascending order, each once (host names that differ
// only in case show once, as the path resolution would find them). A pattern without wildcards
// is looked up, not searched for, so that asking after one file of a large folder costs the same
// as in a small one: its one name comes back whether or not the file exists.
std::vector<Match> searchFolder(const std::string& pattern) {
  std::vector<Match> matches;
  // The folder part is everything up to the last separator (or the drive prefix).
  size_t cut = pattern.find_last_of("\\/");
  const size_t nameStart = cut != std::string::npos                     ? cut + 1
                           : pattern.size() >= 2 && pattern[1] == ':' ? 2
                                                                        : 0;
  const std::string folder = nameStart > 0 ? pattern.substr(0, nameStart) : std::string(".");
  const std::string namePattern = pattern.substr(nameStart);
  std::string hostFolder;
  if (namePattern.empty() || !hostPath(folder, &hostFolder)) return matches;
  if (namePattern.find_first_of("*?") == std::string::npos) {
    Match one{upperCase(namePattern), std::string()};
    if (isDosFileName(namePattern) && hostPath(pattern, &one.path)) matches.push_back(std::move(one));
    return matches;
  }
  DIR* dir = opendir(hostFolder.c_str());
  if (!dir) return matches;
  std::vector<std::string> everyName;  // the folder's listing comes fresh with every search
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (isDosFileName(name) && matchesDosPattern(namePattern, name))
      matches.push_back({upperCase(name), name, entry->d_type});
    everyName.push_back(std::move(name));
  }
  closedir(dir);
  takeListing(hostFolder, everyName);
  std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    if (a.upper != b.upper) return a.upper < b.upper;
    bool aExact = a.upper == a.path, bExact = b.upper == b.path;
    if (aExact != bExact) return aExact;
    return a.path < b.path;
  });
  matches.erase(std::unique(matches.begin(), matches.end(),
                            [](const Match& a, const Match& b) { return a.upper == b.upper; }),
                matches.end());
  for (Match& match : matches) match.path = hostFolder + "/" + match.path;
  return matches;
}

bool wantedEntry(const struct stat& st, uint8_t attributes) {
  return S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && (attributes & ATTR_DIRECTORY));
}

}  // namespace

std::vector<FileInfo> findFiles(const std::string& pattern, uint8_t attributes) {
  std::vector<FileInfo> found;
  for (const Match& match : searchFolder(pattern)) {
    struct stat st;
    bool link = false;
    if (entryFacts(match.path, &st, &link) && wantedEntry(st, attributes))
      found.push_back(infoOf(match.upper, st, link));
  }
  return found;
}

std::vector<std::string> findFileNames(const std::string& pattern) {
  std::vector<std::string> found;
  for (const Match& match : searchFolder(pattern)) {
    // Where the folder tells a plain file or a folder, nothing need be asked of the entry itself;
    // a link, a single name, or a file system that does not tell is asked as a search asks.
    struct stat st;
    bool link = false;
    const bool plain = match.type == DT_REG ||
                       (match.type != DT_DIR && entryFacts(match.path, &st, &link) && wantedEntry(st, 0));
    if (plain) found.push_back(match.upper);
  }
  return found;
}

bool overwritesInPlace(const std::string& dosPath) {
  constexpr unsigned long kFuseMagic = 0x65735546;  // FUSE_SUPER_MAGIC
  std::string host;
  if (!hostPath(dosPath, &host)) return true;
  // Every message of a bag asks about the same folder, and every bag about the work folder: each
  // folder is asked of the host once (a run's folders are few).
  static std::vector<std::pair<std::string, bool>> asked;
  const std::string folder = host.substr(0, host.find_last_of('/') + 1);
  for (const auto& [known, answer] : asked)
    if (known == folder) return answer;
  struct statfs fs;
  if (statfs(host.c_str(), &fs) != 0) return true;
  const bool answer = static_cast<unsigned long>(fs.f_type) != kFuseMagic;
  asked.emplace_back(folder, answer);
  return answer;
}

DiskRoom roomOf(const struct statvfs& fs) {
  DiskRoom room;
  // A file system whose figures are all 0 (some FUSE mounts) says nothing about its room; 0
  // blocks in all cannot be a disk that is merely full.
  if (fs.f_blocks == 0) return room;
  room.known = true;
  room.block = fs.f_frsize ? fs.f_frsize : fs.f_bsize ? fs.f_bsize : 1;
  // What an ordinary program may still write there: the blocks kept for the superuser are not
  // the mail area's to fill.
  room.free = uint64_t(fs.f_bavail) * room.block;
  return room;
}

int diskRoom(const std::string& dosPath, DiskRoom* out) {
  *out = DiskRoom();
  std::string host;
  struct statvfs fs;
  if (!hostPath(dosPath, &host)) {
    keepError(ENOENT);
    return -1;
  }
  if (statvfs(host.c_str(), &fs) != 0) {
    keepError(errno);
    return -1;
  }
  *out = roomOf(fs);
  return 0;
}

bool fileInfo(const std::string& dosPath, FileInfo* out) {
  std::vector<std::string> parts;
  std::string host;
  struct stat st;
  bool link = false;
  if (!resolve(dosPath, &host, &parts) || !entryFacts(host, &st, &link)) return false;
  *out = infoOf(parts.empty() ? "" : parts.back(), st, link);
  return true;
}

bool fileInfoAndVersion(const std::string& dosPath, FileInfo* info, FileVersion* version) {
  std::vector<std::string> parts;
  std::string host;
  struct stat st;
  bool link = false;
  if (!resolve(dosPath, &host, &parts) || !entryFacts(host, &st, &link)) return false;
  *info = infoOf(parts.empty() ? "" : parts.back(), st, link);
  *version = versionOf(st);
  return true;
}

bool fileVersion(const std::string& dosPath, FileVersion* out) {
  *out = FileVersion();
  std::vector<std::string> parts;
  std::string host;
  struct stat st;
  if (!resolve(dosPath, &host, &parts) || stat(host.c_str(), &st) != 0) return false;
  *out = versionOf(st);
  return true;
}

FileVersion versionOf(const struct stat& st) {
  FileVersion v;
  v.device = static_cast<uint64_t>(st.st_dev);
  v.inode = static_cast<uint64_t>(st.st_ino);
  v.size = static_cast<uint64_t>(st.st_size);
  v.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

const char kArchiveVersionVariable[] = "QUILLFEN_ARCHIVE_VERSION";
const char kMovedCopiesVariable[] = "QUILLFEN_MOVED_COPIES";
const char kWorkFolderVariable[] = "QUILLFEN_WORK_FOLDER";
const char kArchiverReportVariable[] = "QUILLFEN_ARCHIVER_REPORT";

std::string versionText(const FileVersion& v) {
  return formatString("%llu:%llu:%llu:%lld:%lld", static_cast<unsigned long long>(v.device),
                      static_cast<unsigned long long>(v.inode), static_cast<unsigned long long>(v.size),
                      static_cast<long long>(v.modifiedNs), static_cast<long long>(v.changedNs));
}

bool readVersionText(const std::string& text, FileVersion* out) {
  unsigned long long device, inode, size;
  long long modified, changed;
  int used = 0;
  if (std::sscanf(text.c_str(), "%llu:%llu:%llu:%lld:%lld%n", &device, &inode, &size, &modified,
                  &changed, &used) != 5 ||
      static_cast<size_t>(used) != text.size() || text.find_first_not_of("0123456789:-") != std::string::npos)
    return false;
  *out = FileVersion{device, inode, size, modified, changed};
  return true;
}

}  // namespace platform
