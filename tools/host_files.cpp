#include "tools/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/dos_drive.h"
#include "tools/dos_names.h"

namespace tools {

namespace {

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Writes all of `data` to `fd`; false on any error.
bool writeAll(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

mode_t defaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool readWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return false;
  }
  out->reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), buffer, buffer + n);
  }
  close(fd);
  return true;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool listNamedFiles(const std::string& argument, std::vector<NamedFile>* out) {
  out->clear();
  std::string folder = folderOf(argument);
  std::string pattern = lastComponent(argument);
  if (!hasWildcards(pattern) && isRegularFile(argument)) {
    if (isPlainDosName(pattern)) out->push_back({argument, upperCase(pattern)});
    return true;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  // Upper-case name -> host name; an exact upper-case spelling wins over other spellings.
  std::map<std::string, std::string> found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!isPlainDosName(name)) continue;
    std::string upper = upperCase(name);
    bool match = hasWildcards(pattern) ? matchesDosPattern(pattern, name) : upper == upperCase(pattern);
    if (!match || !isRegularFile(joinPath(folder, name))) continue;
    auto it = found.find(upper);
    if (it == found.end() || name == upper || (it->second != upper && name < it->second)) {
      found[upper] = name;
    }
  }
  closedir(dir);
  for (const auto& [upper, name] : found) out->push_back({joinPath(folder, name), upper});
  return true;
}

bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& data, time_t modified,
                         std::string* error) {
  std::string folder = folderOf(path);
  std::string tempPath = joinPath(folder, ".qf-tmp-XXXXXX");
  std::vector<char> buffer(tempPath.begin(), tempPath.end());
  buffer.push_back('\0');
  int fd = mkstemp(buffer.data());
  if (fd < 0) {
    *error = "cannot create a temporary file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  tempPath = buffer.data();
  struct stat old;
  mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : defaultMode();
  bool ok = writeAll(fd, data) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && modified != 0) {
    struct timeval times[2] = {{modified, 0}, {modified, 0}};
    utimes(tempPath.c_str(), times);
  }
  if (ok && rename(tempPath.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(tempPath.c_str());
    *error = "cannot write " + path + ": " + std::strerror(saved);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

void toDosDateTime(time_t when, uint16_t* date, uint16_t* time) {
  platform::dosDateTime(static_cast<int64_t>(when), date, time);
}

time_t fromDosDateTime(uint16_t date, uint16_t time) {
  struct tm local {};
  local.tm_year = ((date >> 9) & 0x7F) + 80;
  local.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
  local.tm_mday = std::max(date & 0x1F, 1);
  local.tm_hour = (time >> 11) & 0x1F;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace tools
