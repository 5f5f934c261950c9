// Drive C: over a host folder: resolving DOS paths, the current DOS directory, and the DOS file
// services (directory search, make/remove/change directory, delete, rename, replace).
//
// A DOS path is first reduced to a list of components below the root (drive letter checked,
// "." dropped, ".." clamped at the root); each component is then matched against the host
// folder without regard to case, the exact spelling first.
#include "platform/dos_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace platform {

namespace {

std::string rootFolder = ".";
std::vector<std::string> currentComponents;  // host spellings, below the root

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upperCase(std::string text) {
  for (char& c : text) c = upper(c);
  return text;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Splits a DOS path into components below the root. False for another drive or an empty path.
bool dosComponents(const std::string& dosPath, std::vector<std::string>* out) {
  std::string rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (upper(rest[0]) != 'C') return false;
    rest.erase(0, 2);
  } else if (rest.empty()) {
    return false;
  }
  std::vector<std::string> parts;
  if (rest.empty() || !isSeparator(rest[0])) parts = currentComponents;
  size_t i = 0;
  while (i < rest.size()) {
    size_t end = i;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string part = rest.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  *out = std::move(parts);
  return true;
}

// Host path of components below the root; false when it runs through a non-directory.
// `spelled`, when given, receives the host spelling of each component.
bool resolveComponents(const std::vector<std::string>& parts, std::string* out,
                       std::vector<std::string>* spelled = nullptr) {
  // Most paths name what exists exactly as spelled: then every component is its own best match
  // (an exact-case name wins) and one lookup settles the path. For a file about to be created the
  // same holds for its folder, and only the new name needs matching.
  if (!parts.empty()) {
    std::string folder = rootFolder;
    for (size_t i = 0; i + 1 < parts.size(); ++i) folder += "/" + parts[i];
    struct stat st;
    std::string whole = folder + "/" + parts.back();
    if (stat(whole.c_str(), &st) == 0) {
      if (spelled) spelled->insert(spelled->end(), parts.begin(), parts.end());
      *out = whole;
      return true;
    }
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (spelled) {
        spelled->insert(spelled->end(), parts.begin(), parts.end() - 1);
        spelled->push_back(matchHostName(folder, parts.back()));
        *out = folder + "/" + spelled->back();
      } else {
        *out = folder + "/" + matchHostName(folder, parts.back());
      }
      return true;
    }
  }
  std::string path = rootFolder;
  bool missing = false;  // below a missing component nothing exists: keep the rest as spelled
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = missing ? parts[i] : matchHostName(path, parts[i]);
    path += "/" + name;
    if (spelled) spelled->push_back(name);
    if (i + 1 == parts.size() || missing) continue;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      missing = true;
    } else if (!S_ISDIR(st.st_mode)) {
      return false;
    }
  }
  *out = path;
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

FileInfo infoOf(const std::string& name, const struct stat& st) {
  FileInfo info;
  info.name = upperCase(name);
  if (S_ISDIR(st.st_mode)) {
    info.attrib = ATTR_DIRECTORY;
  } else {
    info.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
  }
  if (isReadOnly(st)) info.attrib |= ATTR_READONLY;
  dosDateTime(st.st_mtime, &info.date, &info.time);
  return info;
}

// Pads one part of a pattern or name to its DOS width: a "*" fills the rest with "?" (anything
// after it is ignored, as DOS does), blanks pad the end.
std::string dosTemplate(const std::string& part, size_t width) {
  std::string out;
  for (char c : part) {
    if (out.size() == width) break;
    if (c == '*') {
      out.append(width - out.size(), '?');
      break;
    }
    out += upper(c);
  }
  out.append(width - out.size(), ' ');
  return out;
}

void splitName(const std::string& name, std::string* base, std::string* ext) {
  size_t point = name.find('.');
  *base = name.substr(0, point);
  *ext = point == std::string::npos ? "" : name.substr(point + 1);
}

bool isDeviceName(const std::string& base) {
  static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (const char* device : devices)
    if (sameIgnoringCase(base, device)) return true;
  return false;
}

bool isDosNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;  // controls, blank, and bytes that are not ASCII
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

}  // namespace

void mountDrive(const std::string& hostRoot) {
  rootFolder = hostRoot;
  while (rootFolder.size() > 1 && rootFolder.back() == '/') rootFolder.pop_back();
  currentComponents.clear();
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

bool hostPath(const std::string& dosPath, std::string* out) {
  std::vector<std::string> parts;
  return dosComponents(dosPath, &parts) && resolveComponents(parts, out);
}

bool canonicalDosPath(const std::string& dosPath, std::string* out) {
  std::vector<std::string> parts;
  if (!dosComponents(dosPath, &parts)) return false;
  std::string path = "C:";
  for (const std::string& part : parts) path += "\\" + upperCase(part);
  if (parts.empty()) path += "\\";
  *out = path;
  return true;
}

std::string currentDirectory() {
  std::string path = "C:";
  for (const std::string& part : currentComponents) path += "\\" + upperCase(part);
  if (currentComponents.empty()) path += "\\";
  return path;
}

char currentDrive() { return 'C'; }

int changeDirectory(const std::string& dosPath) {
  std::vector<std::string> parts, spelled;
  std::string host;
  if (!dosComponents(dosPath, &parts) || !resolveComponents(parts, &host, &spelled) ||
      !isDirectory(host))
    return -1;
  currentComponents = std::move(spelled);
  return 0;
}

int makeDirectory(const std::string& dosPath) {
  std::string host;
  if (!hostPath(dosPath, &host)) return -1;
  return mkdir(host.c_str(), 0777) == 0 ? 0 : -1;
}

int removeDirectory(const std::string& dosPath) {
  // DOS refuses to remove the root and the current directory.
  std::vector<std::string> parts;
  std::string host;
  if (!dosComponents(dosPath, &parts) || parts.empty()) return -1;
  std::string canonical, current = currentDirectory();
  if (canonicalDosPath(dosPath, &canonical) && canonical == current) return -1;
  if (!resolveComponents(parts, &host)) return -1;
  return rmdir(host.c_str()) == 0 ? 0 : -1;
}

int deleteFile(const std::string& dosPath) {
  std::string host;
  struct stat st;
  if (!hostPath(dosPath, &host) || stat(host.c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode) || isReadOnly(st)) return -1;
  return unlink(host.c_str()) == 0 ? 0 : -1;
}

int renameFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  if (!hostPath(from, &hostFrom) || !hostPath(to, &hostTo)) return -1;
  if (!exists(hostFrom) || exists(hostTo)) return -1;
  if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // Some file systems cannot refuse atomically; the check above then has to do.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? 0 : -1;
}

int replaceFile(const std::string& from, const std::string& to) {
  std::string hostFrom, hostTo;
  struct stat st;
  if (!hostPath(from, &hostFrom) || !hostPath(to, &hostTo)) return -1;
  if (stat(hostFrom.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  if (stat(hostTo.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || isReadOnly(st))) return -1;
  return rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? 0 : -1;
}

std::vector<FileInfo> findFiles(const std::string& pattern, uint8_t attributes) {
  // The folder part is everything up to the last separator (or the drive prefix).
  size_t cut = pattern.find_last_of("\\/");
  std::string folder, namePattern;
  if (cut != std::string::npos) {
    folder = pattern.substr(0, cut + 1);
    namePattern = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    folder = pattern.substr(0, 2);
    namePattern = pattern.substr(2);
  } else {
    folder = ".";
    namePattern = pattern;
  }
  std::vector<FileInfo> found;
  std::string hostFolder;
  if (namePattern.empty() || !hostPath(folder, &hostFolder)) return found;
  DIR* dir = opendir(hostFolder.c_str());
  if (!dir) return found;
  std::vector<std::pair<std::string, std::string>> names;  // (upper-case name, host name)
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (isDosFileName(name) && matchesDosPattern(namePattern, name))
      names.emplace_back(upperCase(name), name);
  }
  closedir(dir);
  // Host names that differ only in case show once, as the path resolution would find them.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    bool aExact = a.first == a.second, bExact = b.first == b.second;
    if (aExact != bExact) return aExact;
    return a.second < b.second;
  });
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && names[i].first == names[i - 1].first) continue;
    struct stat st;
    if (stat((hostFolder + "/" + names[i].second).c_str(), &st) != 0) continue;
    bool wanted = S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && (attributes & ATTR_DIRECTORY));
    if (wanted) found.push_back(infoOf(names[i].first, st));
  }
  return found;
}

bool fileInfo(const std::string& dosPath, FileInfo* out) {
  std::vector<std::string> parts;
  std::string host;
  struct stat st;
  if (!dosComponents(dosPath, &parts) || !resolveComponents(parts, &host)) return false;
  if (stat(host.c_str(), &st) != 0) return false;
  *out = infoOf(parts.empty() ? "" : parts.back(), st);
  return true;
}

bool isDosFileName(const std::string& name) {
  std::string base, ext;
  splitName(name, &base, &ext);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (name.find('.') != std::string::npos && ext.empty()) return false;
  for (char c : base + ext)
    if (!isDosNameChar(c)) return false;
  return !isDeviceName(base);
}

bool matchesDosPattern(const std::string& pattern, const std::string& name) {
  std::string patternBase, patternExt, base, ext;
  splitName(pattern, &patternBase, &patternExt);
  splitName(name, &base, &ext);
  if (base.size() > 8 || ext.size() > 3) return false;
  std::string want = dosTemplate(patternBase, 8) + dosTemplate(patternExt, 3);
  std::string have = dosTemplate(base, 8) + dosTemplate(ext, 3);
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}

void dosDateTime(int64_t calendarSeconds, uint16_t* date, uint16_t* time) {
  LocalTime t = localTime(calendarSeconds);
  if (t.year < 1980) t = LocalTime{1980, 1, 1, 0, 0, 0, 2};
  if (t.year > 2107) t = LocalTime{2107, 12, 31, 23, 59, 58, 6};
  *date = uint16_t((t.year - 1980) << 9 | t.month << 5 | t.day);
  *time = uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
}

}  // namespace platform
