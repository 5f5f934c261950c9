// Start-up of the platform layer: the working directory becomes drive C:, the folder of the
// running executable is where the archivers are looked for first, the console that suits
// standard output is installed, and a closed output pipe no longer ends the program.
#include "platform/platform.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/dos_drive.h"

namespace platform {

namespace {

std::string folderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The executable's own folder: from /proc/self/exe, else from the path it was started by.
std::string executableFolder(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return folderOf(std::string(buffer, size_t(length)));
  if (argv0 && std::string(argv0).find('/') != std::string::npos) {
    if (char* resolved = realpath(argv0, nullptr)) {
      std::string folder = folderOf(resolved);
      free(resolved);
      return folder;
    }
  }
  return "";  // started through PATH: the archivers are then found along PATH
}

}  // namespace

namespace {

void writeWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

void writeStandardOutput(const std::string& text) { writeWhole(STDOUT_FILENO, text); }

void writeStandardError(const std::string& text) { writeWhole(STDERR_FILENO, text); }

void initialisePlatform(const char* argv0) {
  // A closed standard output or error (quillfen | grep -q ...) must not end the run half way:
  // writes to it fail quietly instead, and the run, its log and its summary go on to the end.
  signal(SIGPIPE, SIG_IGN);
  settleTimeZone();
  char cwd[PATH_MAX];
  mountDrive(getcwd(cwd, sizeof cwd) ? cwd : ".");
  setProgramFolder(executableFolder(argv0));
  installConsole(makeStandardConsole());
}

}  // namespace platform
