#include "platform/run_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/dos_drive.h"
#include "platform/folder_cache.h"

namespace platform {

namespace {

// How often a held lock is tried again while the run waits for it.
constexpr int kRetryMilliseconds = 100;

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
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

void sleepMilliseconds(int milliseconds) {
  struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool isNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// What /proc/PID/fdinfo/FD tells of an open file without asking its file system: whether it holds
// a lock (the kernel lists it there) and its inode number (0 when the kernel does not show it).
struct OpenFileInfo {
  bool locked = false;
  unsigned long long inode = 0;
};

OpenFileInfo readFdinfo(const std::string& fdinfo) {
  OpenFileInfo info;
  std::ifstream in(fdinfo);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "lock:") == 0) info.locked = true;
    if (line.compare(0, 4, "ino:") == 0) info.inode = std::strtoull(line.c_str() + 4, nullptr, 10);
  }
  return info;
}

// Every other process with a descriptor of the locked file whose open file holds a lock: the
// holder and whatever it handed the descriptor to. Only asked when a run is refused.
std::vector<LockHolder> findHolders(int fd) {
  std::vector<LockHolder> found;
  struct stat locked;
  if (fstat(fd, &locked) != 0) return found;
  const int self = static_cast<int>(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* process = readdir(proc)) {
    if (!isNumber(process->d_name) || std::atoi(process->d_name) == self) continue;
    const std::string base = std::string("/proc/") + process->d_name;
    DIR* fds = opendir((base + "/fd").c_str());
    if (!fds) continue;
    bool holder = false;
    while (dirent* entry = readdir(fds)) {
      if (!isNumber(entry->d_name)) continue;
      // Only a descriptor that holds a lock on a file of the lock's inode number is looked at
      // through stat, which asks the file's own file system: one that does not answer (a hung
      // FUSE or NFS mount that another process has files open on) would hang the refused run.
      const OpenFileInfo info = readFdinfo(base + "/fdinfo/" + entry->d_name);
      if (!info.locked || (info.inode != 0 && info.inode != locked.st_ino)) continue;
      struct stat st;
      if (stat((base + "/fd/" + entry->d_name).c_str(), &st) != 0) continue;
      if (st.st_dev == locked.st_dev && st.st_ino == locked.st_ino) {
        holder = true;
        break;
      }
    }
    closedir(fds);
    if (!holder) continue;
    LockHolder h;
    h.pid = std::atoi(process->d_name);
    std::ifstream comm(base + "/comm");
    std::getline(comm, h.program);
    found.push_back(h);
  }
  closedir(proc);
  return found;
}

}  // namespace

RunLock::~RunLock() { release(); }

RunLockResult RunLock::fail(RunLockResult result, int error) {
  error_ = error;
  return result;
}

RunLockResult RunLock::take(const std::string& dosPath, int waitMilliseconds) {
  release();
  std::string host;
  if (!hostPath(dosPath, &host)) return fail(RunLockResult::NO_FOLDER, ENOTDIR);
  int fd = openLockFile(host);
  if (fd < 0) {
    return fail(errno == ENOENT || errno == ENOTDIR ? RunLockResult::NO_FOLDER
                                                    : RunLockResult::UNAVAILABLE,
                errno);
  }
  rememberName(host);
  return lock(fd, waitMilliseconds);
}

RunLockResult RunLock::takeFolder(const std::string& dosPath, int waitMilliseconds) {
  release();
  std::string host;
  if (!hostPath(dosPath, &host)) return fail(RunLockResult::NO_FOLDER, ENOTDIR);
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return fail(errno == ENOENT || errno == ENOTDIR ? RunLockResult::NO_FOLDER
                                                    : RunLockResult::UNAVAILABLE,
                errno);
  }
  return lock(fd, waitMilliseconds);
}

RunLockResult RunLock::lock(int fd, int waitMilliseconds) {
  holders_.clear();
  int waited = 0;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && waited < waitMilliseconds) {
      sleepMilliseconds(kRetryMilliseconds);
      waited += kRetryMilliseconds;
      continue;
    }
    const int error = errno;
    if (error == EWOULDBLOCK) holders_ = findHolders(fd);
    ::close(fd);
    return fail(error == EWOULDBLOCK ? RunLockResult::HELD : RunLockResult::UNAVAILABLE, error);
  }
  fd_ = fd;
  error_ = 0;
  return RunLockResult::TAKEN;
}

void RunLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor of the file drops the lock
  fd_ = -1;
}

}  // namespace platform
