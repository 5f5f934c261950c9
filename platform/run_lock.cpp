#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_drive.h"
#include "platform/folder_cache.h"

namespace platform {

namespace {

// Opens the lock file for locking: read-write (created when missing), or read-only when the file
// exists but may not be written, which is enough for a lock. A link is never followed. -1 with
// errno set on failure.
int openLockFile(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    int first = errno;
    fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) errno = first;
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

RunLock::~RunLock() { release(); }

RunLockResult RunLock::take(const std::string& dosPath) {
  release();
  std::string host;
  if (!hostPath(dosPath, &host)) return RunLockResult::NO_FOLDER;
  int fd = openLockFile(host);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? RunLockResult::NO_FOLDER
                                               : RunLockResult::UNAVAILABLE;
  }
  rememberName(host);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? RunLockResult::HELD : RunLockResult::UNAVAILABLE;
  }
  fd_ = fd;
  return RunLockResult::TAKEN;
}

void RunLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor of the file drops the lock
  fd_ = -1;
}

}  // namespace platform
