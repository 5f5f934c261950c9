/*
 * Finds, reads and replaces files on Linux for programs that think in DOS names. Lookups split a
 * path into folder and last component, scan the folder and compare names in upper case, with an
 * exact upper-case spelling beating the others where a folder is listed. Rewrites go through one
 * process-wide temporary: it is created and registered, filled, flushed and renamed, then
 * forgotten. That registration is shared with the signal handler, so it changes only while the
 * cleanup signals are blocked, and each successful createTemporary must be followed by
 * forgetTemporary once the file is renamed or removed.
 */
#include "tools/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/dos_drive.h"
#include "tools/dos_names.h"

namespace tools {

namespace {

// Follows symbolic links, so a link to a regular file counts as one, while a dangling link does
// not.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name in "." stays bare, so "A.ZIP" does not turn into "./A.ZIP"; the root folder gives
// "/A.ZIP" without a doubled slash.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The registered temporary, for the signal handler: a fixed buffer, as nothing else may be
// touched there.
char registeredTemporary[4096];
// The handler trusts the buffer only while this is set, so it is set after the path has been
// copied. There is a single slot: a second createTemporary replaces the first registration.
volatile sig_atomic_t temporaryRegistered = 0;

// Uses only calls that are permitted in a signal handler. The signal is blocked while its handler
// runs, so the raised one takes effect on return, now with the default action, and the parent sees
// a death by that signal.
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
  // A signal arriving meanwhile stays pending and is delivered when the destructor restores the
  // old mask, by which time buffer and flag agree again.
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

// The umask can only be read by setting it, hence the second call that puts it back. A umask of
// 022 gives 0644.
mode_t defaultMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// A single write may take only part of the data, so the loop advances by what was accepted and
// retries when a signal interrupts it.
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

int createTemporary(const std::string& folder, const char* program, std::string* path) {
  std::string pattern = joinPath(folder, temporaryPrefix(program) + std::to_string(getpid()) + "-XXXXXX");
  // Equal size is refused too, as the terminating null needs a byte in the fixed buffer.
  if (pattern.size() >= sizeof registeredTemporary) {
    errno = ENAMETOOLONG;
    return -1;
  }
  installCleanupHandlers();
  // Held from before the file exists until it is registered, otherwise a signal in between would
  // leave it behind.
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

namespace {

// Removes `name` in `folder` when it is a temporary of `program` whose run has ended:
// ".<program>-<pid>-XXXXXX" of a process that no longer exists.
void removeIfStale(const std::string& folder, const std::string& name, const char* program) {
  std::string prefix = temporaryPrefix(program);
  if (name.compare(0, prefix.size(), prefix) != 0) return;
  char* end = nullptr;
  long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
  // With ".pkarc-123-AbCdEf" the number is 123 and six characters follow the dash. Zero and
  // negative numbers must be turned away here because kill would take them for process groups.
  if (pid <= 0 || *end != '-' || std::strlen(end + 1) != 6) return;
  // Signal 0 only probes for the process. Any error but ESRCH, such as EPERM for another user's
  // process, means it may still be running, so its file stays.
  if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
  struct stat st;
  std::string path = joinPath(folder, name);
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

}  // namespace

void removeStaleTemporaries(const std::string& folder, const char* program) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) removeIfStale(folder, entry->d_name, program);
  closedir(dir);
}

namespace {

// Runs `flush` on an open descriptor of the folder.
bool flushThrough(const std::string& folder, int (*flush)(int)) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = flush(fd) == 0;
  // The close could overwrite the errno of a failed flush, which callers report.
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

}  // namespace

bool flushFolder(const std::string& folder) { return flushThrough(folder, fsync); }

bool flushFilesOf(const std::string& folder) { return flushThrough(folder, syncfs); }


bool readWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Stands for anything that is not a regular file, not just folders.
    errno = EISDIR;
    return false;
  }
  // Only a hint: the loop reads to the end of the file, even if its size has changed since.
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

namespace {

// The path, or a file of the same name in another case in its folder.
bool existsIgnoringCase(const std::string& path, std::string* found) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    *found = path;
    return true;
  }
  std::string folder = folderOf(path), wanted = upperCase(lastComponent(path));
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool matched = false;
  // The first match in directory order is taken, without preferring a spelling.
  while (dirent* entry = readdir(dir)) {
    if (upperCase(entry->d_name) == wanted) {
      *found = path.find('/') == std::string::npos ? entry->d_name : joinPath(folder, entry->d_name);
      matched = true;
      break;
    }
  }
  closedir(dir);
  return matched;
}

}  // namespace

std::string resolveArchiveArgument(const std::string& given, const std::string& defaultExtension) {
  std::string found;
  if (existsIgnoringCase(given, &found)) return found;
  // For "mail" and ".ARC", "mail" is tried in any case, then "mail.ARC" in any case. If neither
  // exists, "mail.ARC" is returned, ready to be created. A dot anywhere in the last component
  // rules the extension out.
  if (!defaultExtension.empty() && lastComponent(given).find('.') == std::string::npos) {
    if (existsIgnoringCase(given + defaultExtension, &found)) return found;
    return given + defaultExtension;
  }
  return given;
}

bool FolderNames::read(const std::string& folder, const char* program) {
  // Cleared before the folder is opened, so a failed read leaves no names of an earlier folder.
  names_.clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (program != nullptr && name[0] == '.') removeIfStale(folder, name, program);
    if (!isPlainDosName(name)) continue;
    std::string upper = upperCase(name);
    auto it = names_.find(upper);
    // Makes the result independent of directory order. After "foo", "Foo" takes over as it sorts
    // first, "FOO" replaces both, and a later "FOo" changes nothing.
    if (it == names_.end() || name == upper || (it->second != upper && name < it->second)) names_[upper] = name;
  }
  closedir(dir);
  return true;
}

std::string FolderNames::find(const std::string& dosName) const {
  auto it = names_.find(upperCase(dosName));
  return it == names_.end() ? std::string() : it->second;
}

void FolderNames::add(const std::string& dosName, const std::string& hostName) {
  // An entry already recorded under that DOS name is kept, as emplace does not overwrite.
  names_.emplace(upperCase(dosName), hostName);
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
    // An existing file without a plain DOS name gives success with an empty list, so callers must
    // check for that.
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
    // Checked before spellings compete, so a folder "FOO" cannot displace a regular file "foo".
    if (!match || !isRegularFile(joinPath(folder, name))) continue;
    auto it = found.find(upper);
    if (it == found.end() || name == upper || (it->second != upper && name < it->second)) {
      found[upper] = name;
    }
  }
  closedir(dir);
  // The map is ordered by upper-case name, which gives the sorted output.
  for (const auto& [upper, name] : found) out->push_back({joinPath(folder, name), upper});
  return true;
}

bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& data,
                         const char* program, std::string* error) {
  std::string folder = folderOf(path);
  std::string tempPath;
  // Made in the target's own folder because rename cannot cross file systems.
  int fd = createTemporary(folder, program, &tempPath);
  if (fd < 0) {
    *error = "cannot create a temporary file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat old;
  // The temporary starts out readable by its owner alone, so the mode has to be set explicitly.
  mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : defaultMode();
  // The data is flushed before the rename, otherwise a crash could leave the new name on
  // incomplete contents.
  bool ok = writeAll(fd, data.data(), data.size()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  int saved = errno;
  // Closing can report a late write error; an earlier error keeps precedence.
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(tempPath.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    // Removed before it is forgotten, so a signal between the two steps still finds it registered.
    unlink(tempPath.c_str());
    forgetTemporary();
    *error = "cannot write " + path + ": " + std::strerror(saved);
    return false;
  }
  forgetTemporary();
  // The rename itself reaches the disk with the folder; only then may moved files go.
  if (!flushFolder(folder)) {
    *error = "cannot flush " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void toDosDateTime(time_t when, uint16_t* date, uint16_t* time) {
  platform::dosDateTime(static_cast<int64_t>(when), date, time);
}

time_t fromDosDateTime(uint16_t date, uint16_t time) {
  // Date 0x5A21 holds year 45, month 1 and day 1, that is 1 January 2025, with tm_year 125 as it
  // counts from 1900. Time 0x6B2F is 13:25:30, seconds being stored in twos. A zero month or day
  // is raised to 1, as mktime would otherwise roll back into 1979.
  struct tm local {};
  local.tm_year = ((date >> 9) & 0x7F) + 80;
  local.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
  local.tm_mday = std::max(date & 0x1F, 1);
  local.tm_hour = (time >> 11) & 0x1F;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  // Lets mktime decide whether daylight saving time applied at that local time.
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace tools
