#include "tools/zip_member_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Whether an unnamed file can be given a name: through its link in /proc/self/fd.
bool canLinkUnnamed() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

bool linkUnnamed(int fd, const std::string& path) {
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the file a new hidden name in `target`: creates it when `fd` is -1 (returning the new
// descriptor), else links the unnamed file `fd` there. -1 with errno set on failure.
int nameHidden(int fd, const std::string& target, std::string* hiddenPath) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "/.pkunzip-%ld-%u", static_cast<long>(getpid()), counter++);
    *hiddenPath = target + name;
    if (fd >= 0 && linkUnnamed(fd, *hiddenPath)) return fd;
    if (fd < 0) {
      int created = open(hiddenPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (created >= 0) return created;
    }
    if (errno != EEXIST) break;
  }
  hiddenPath->clear();
  return -1;
}

}  // namespace

bool beginMemberFile(const std::string& target, MemberFile* file) {
  if (canLinkUnnamed()) {
    file->fd = open(target.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (file->fd >= 0) return true;
  }
  file->fd = nameHidden(-1, target, &file->tempPath);
  return file->fd >= 0;
}

void dropMemberFile(MemberFile* file) {
  int error = errno;
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  if (!file->tempPath.empty()) unlink(file->tempPath.c_str());
  file->tempPath.clear();
  errno = error;
}

bool placeMemberFile(MemberFile* file, const std::string& target, const std::string& finalPath,
                     bool overwrite) {
  if (file->tempPath.empty()) {
    if (linkUnnamed(file->fd, finalPath)) {
      int closed = close(file->fd);
      file->fd = -1;
      if (closed == 0) return true;
      int error = errno;
      unlink(finalPath.c_str());  // the name has been ours since the link
      errno = error;
      return false;
    }
    if (errno != EEXIST || !overwrite || nameHidden(file->fd, target, &file->tempPath) < 0) {
      dropMemberFile(file);
      return false;
    }
  }
  int closed = close(file->fd);
  file->fd = -1;
  if (closed != 0 || rename(file->tempPath.c_str(), finalPath.c_str()) != 0) {
    dropMemberFile(file);
    return false;
  }
  file->tempPath.clear();
  return true;
}
