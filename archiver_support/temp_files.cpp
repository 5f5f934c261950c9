#include "archiver_support/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archiver_support/file_paths.h"
#include "archiver_support/starter_report.h"

namespace tools {

namespace {

// The registered temporary, for the signal handler: a fixed buffer, as nothing else may be
// touched there.
char registeredTemporary[4096];
volatile sig_atomic_t temporaryRegistered = 0;
// A second descriptor of an archive's temporary that holds its lock until forgetTemporary, so
// that the writer may close its own before the rename.
int registeredLock = -1;

extern "C" void removeTemporaryAndDie(int signal) {
  if (temporaryRegistered) unlink(registeredTemporary);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigaction(signal, &standard, nullptr);
  raise(signal);
}

const int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

void installCleanupHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started to ignore it: keep it so
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// Blocks the cleanup signals while the registration changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

std::string temporaryPrefix(const char* program) { return std::string(".") + program + "-"; }

}  // namespace

int createTemporary(const std::string& folder, const char* program, std::string* path) {
  std::string pattern = joinPath(folder, temporaryPrefix(program) + std::to_string(getpid()) + "-XXXXXX");
  if (pattern.size() >= sizeof registeredTemporary) {
    errno = ENAMETOOLONG;
    return -1;
  }
  installCleanupHandlers();
  SignalsHeld held;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  std::memcpy(registeredTemporary, buffer.data(), buffer.size());
  temporaryRegistered = 1;
  *path = buffer.data();
  return fd;
}

void forgetTemporary() {
  SignalsHeld held;
  temporaryRegistered = 0;
  if (registeredLock >= 0) close(registeredLock);
  registeredLock = -1;
}

int createRegisteredFile(const std::string& path) {
  if (path.size() >= sizeof registeredTemporary || temporaryRegistered) {
    errno = temporaryRegistered ? EBUSY : ENAMETOOLONG;
    return -1;
  }
  installCleanupHandlers();
  // No signal is held off here, as that would cost two calls a member: the name is in place before
  // the flag says there is one, so the handler never reads half of it; a signal between the open
  // and the flag leaves a file cut short in the work folder, as a kill would, and one between the
  // close and forgetCreatedFile removes a whole member, which its caller then finds missing.
  std::memcpy(registeredTemporary, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) temporaryRegistered = 1;
  return fd;
}

void forgetCreatedFile() { temporaryRegistered = 0; }

namespace {

constexpr int kTryAgain = -1;

// Opens and locks the temporary at `path`. 0, kTryAgain when the name changed hands between the
// open and the lock, or an errno value.
int openAndLock(const std::string& path, int* fd) {
  // Made afresh it is the writer's, whoever a file system that keeps no owners (FAT) says owns
  // it; a file that stood there already must be the writer's own.
  bool made = true;
  *fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (*fd < 0 && errno == EEXIST) {
    made = false;
    *fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (*fd < 0 && errno == ENOENT) return kTryAgain;  // its writer just renamed or removed it
  }
  if (*fd < 0) return errno;
  int error = 0;
  struct stat mine, named;
  if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EINTR ? kTryAgain : errno;
  } else if (fstat(*fd, &mine) != 0) {
    error = errno;
  } else if (lstat(path.c_str(), &named) != 0 || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino) {
    // The writer before us renamed or removed it after our open: that file is no temporary now.
    error = kTryAgain;
  } else if (!S_ISREG(mine.st_mode) || mine.st_nlink != 1 || (!made && mine.st_uid != geteuid())) {
    // Never a temporary of ours (those are plain files of one name, made by the writer): leave
    // it be. One that another user put there would make the new archive theirs, to change as
    // they like.
    error = EEXIST;
  } else if (mine.st_size > 0) {
    // A killed writer's: we hold its lock, so nobody else uses it. It goes, and a new one is made
    // in its place, rather than being cut to nothing: a file system that does not shorten files
    // (fusefat) would keep the old bytes behind the new ones.
    error = unlink(path.c_str()) == 0 ? kTryAgain : errno;
  }
  if (error != 0) {
    close(*fd);
    *fd = -1;
  }
  return error;
}

}  // namespace

int claimArchiveTemporary(const std::string& archivePath, ArchiveTemporary* temp) {
  // Put together piece by piece: GCC 12 at -O3 takes "." + a temporary string for an overlapping copy.
  std::string name = ".";
  name += lastComponent(archivePath);
  name += ".tmp";
  std::string path = joinPath(folderOf(archivePath), name);
  if (path.size() >= sizeof registeredTemporary) return ENAMETOOLONG;
  installCleanupHandlers();
  int fd = -1;
  int error = kTryAgain;
  for (int attempt = 0; attempt < 10 && error == kTryAgain; ++attempt) error = openAndLock(path, &fd);
  if (error == kTryAgain) error = EWOULDBLOCK;  // it keeps changing hands: others are at work
  if (error != 0) return error;
  int lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock < 0) {
    error = errno;
    unlink(path.c_str());
    close(fd);
    return error;
  }
  SignalsHeld held;
  std::memcpy(registeredTemporary, path.c_str(), path.size() + 1);
  temporaryRegistered = 1;
  registeredLock = lock;
  temp->fd = fd;
  temp->path = path;
  return 0;
}

bool setTemporaryMode(int fd, mode_t mode) {
  if (fchmod(fd, mode) == 0) return true;
  // A file system that keeps no modes (FAT through FUSE, say) refuses them: nothing is lost.
  return errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP;
}

bool holdsExactly(int fd, uint64_t size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (static_cast<uint64_t>(st.st_size) == size) return true;
  errno = EIO;
  return false;
}

std::string claimFailureText(int error) {
  if (error == EWOULDBLOCK) return "another program is writing it right now";
  if (error == EEXIST) return "its temporary file name is taken by a file that is not one";
  return std::string("cannot make its temporary file: ") + tools::systemError(error);
}

void dropArchiveTemporary(ArchiveTemporary* temp) {
  if (temp->fd >= 0) close(temp->fd);
  temp->fd = -1;
  if (!temp->path.empty()) {
    unlink(temp->path.c_str());
    forgetTemporary();
  }
  temp->path.clear();
}

// A temporary of `program` whose run has ended: ".<program>-<pid>-XXXXXX" of a process that no
// longer exists.
void removeIfStaleTemporary(const std::string& folder, const std::string& name, const char* program) {
  std::string prefix = temporaryPrefix(program);
  if (name.compare(0, prefix.size(), prefix) != 0) return;
  char* end = nullptr;
  long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
  if (pid <= 0 || *end != '-' || std::strlen(end + 1) != 6) return;
  if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
  struct stat st;
  std::string path = joinPath(folder, name);
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

}  // namespace tools
