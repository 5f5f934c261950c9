#include "tools/zip_common.h"

#include <dirent.h>
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_drive.h"

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

namespace {

bool existsIgnoringCase(const std::string& path, std::string* found) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    *found = path;
    return true;
  }
  std::string folder = folderName(path), wanted = upperCase(baseName(path));
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool matched = false;
  while (dirent* entry = readdir(dir)) {
    if (upperCase(entry->d_name) == wanted) {
      *found = (path.find('/') == std::string::npos ? "" : folder + "/") + entry->d_name;
      matched = true;
      break;
    }
  }
  closedir(dir);
  return matched;
}

}  // namespace

std::string resolveFileArgument(const std::string& given, bool zipDefault) {
  std::string found;
  if (existsIgnoringCase(given, &found)) return found;
  if (zipDefault && baseName(given).find('.') == std::string::npos) {
    if (existsIgnoringCase(given + ".ZIP", &found)) return found;
    return given + ".ZIP";
  }
  return given;
}

bool isPlainMemberName(const std::string& name) {
  return name.find('\0') == std::string::npos && platform::isDosFileName(name);
}

bool matchesAnyPattern(const std::vector<std::string>& patterns, const std::string& name) {
  if (!isPlainMemberName(name)) return false;
  if (patterns.empty()) return true;
  for (const std::string& pattern : patterns)
    if (platform::matchesDosPattern(pattern, name)) return true;
  return false;
}

std::string printableName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

void prepareForManyMembers() {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Without TZ the C library checks /etc/localtime again on every conversion.
  if (getenv("TZ") == nullptr && access("/etc/localtime", R_OK) == 0)
    setenv("TZ", ":/etc/localtime", 0);
}

bool writeAll(int fd, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void complain(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}
