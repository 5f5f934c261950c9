/*
 * Creates temporary files whose names carry the process id, and removes them when a signal ends
 * the run or a later run finds their process gone. Creation records the path in one static buffer
 * that the signal handler reads, so one temporary is covered at a time. After renaming or removing
 * the file, the caller must call forgetTemporary, or a later signal would still unlink that path.
 */
#include "tools/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/file_paths.h"

namespace tools {

namespace {

// The registered temporary, for the signal handler: a fixed buffer, as nothing else may be
// touched there.
char registeredTemporary[4096];
volatile sig_atomic_t temporaryRegistered = 0;

// The signal stays blocked while its handler runs, so the raise takes effect on return, and the
// parent sees a death by that signal.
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
  // Restores the earlier mask rather than unblocking, so signals the caller had blocked stay
  // blocked.
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

std::string temporaryPrefix(const char* program) { return std::string(".") + program + "-"; }

}  // namespace

int createTemporary(const std::string& folder, const char* program, std::string* path) {
  std::string pattern = joinPath(folder, temporaryPrefix(program) + std::to_string(getpid()) + "-XXXXXX");
  // The closing zero must fit too, so 4095 characters is the longest path.
  if (pattern.size() >= sizeof registeredTemporary) {
    errno = ENAMETOOLONG;
    return -1;
  }
  installCleanupHandlers();
  // Held from before the file exists until it is registered: a signal in between would leave it
  // behind.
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
}

// A temporary of `program` whose run has ended: ".<program>-<pid>-XXXXXX" of a process that no
// longer exists.
void removeIfStaleTemporary(const std::string& folder, const std::string& name, const char* program) {
  std::string prefix = temporaryPrefix(program);
  if (name.compare(0, prefix.size(), prefix) != 0) return;
  char* end = nullptr;
  long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
  // With program "pkxarc", ".pkxarc-812-a1B2c3" passes with pid 812; a suffix of another length is
  // left alone.
  if (pid <= 0 || *end != '-' || std::strlen(end + 1) != 6) return;
  // Signal 0 only probes. EPERM means the process lives under another user, so ESRCH alone counts
  // as gone.
  if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
  struct stat st;
  std::string path = joinPath(folder, name);
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

void removeStaleTemporaries(const std::string& folder, const char* program) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) removeIfStaleTemporary(folder, entry->d_name, program);
  closedir(dir);
}

}  // namespace tools
