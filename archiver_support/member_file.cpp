#include "archiver_support/member_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archiver_support/starter_report.h"
#include "archiver_support/temp_files.h"
#include "platform/dos_drive.h"

namespace tools {

namespace {

constexpr mode_t kMemberMode = 0644;  // less the umask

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

mode_t memberMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return kMemberMode & ~mask;
  }();
  return mode;
}

// Whether the starting program says the target folder is its work folder.
bool inWorkFolder() {
  static const bool work = [] {
    const char* value = getenv(platform::kWorkFolderVariable);
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return work;
}

}  // namespace

bool beginMemberFile(const std::string& target, const std::string& freePath, const char* program,
                     MemberFile* file, std::string* why) {
  if (!freePath.empty() && inWorkFolder()) {
    // Anything in the way (a name that came meanwhile, a link of that name) sends the member the
    // usual way, which knows what to do about it.
    file->fd = createRegisteredFile(freePath);
    if (file->fd >= 0) {
      file->ownPath = freePath;
      return true;
    }
  }
  if (canLinkUnnamed()) {
    file->fd = open(target.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, kMemberMode);
    if (file->fd >= 0) return true;
  }
  file->fd = createTemporary(target, program, &file->tempPath);
  if (file->fd < 0) {
    *why = "cannot make a file in " + target + ": " + tools::systemError(errno);
    return false;
  }
  if (!setTemporaryMode(file->fd, memberMode())) {
    *why = "cannot set the mode of a new file in " + target + ": " + tools::systemError(errno);
    dropMemberFile(file);
    return false;
  }
  return true;
}

void dropMemberFile(MemberFile* file) {
  int error = errno;
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  if (!file->ownPath.empty()) {
    unlink(file->ownPath.c_str());
    forgetCreatedFile();
    file->ownPath.clear();
  }
  if (!file->tempPath.empty()) {
    unlink(file->tempPath.c_str());
    forgetTemporary();
  }
  file->tempPath.clear();
  errno = error;
}

bool placeMemberFile(MemberFile* file, const std::string& target, const std::string& finalPath,
                     bool overwrite, const char* program) {
  if (!file->ownPath.empty()) {
    // It has had its name from the start: complete once its last bytes are in.
    if (close(file->fd) != 0) {
      file->fd = -1;
      dropMemberFile(file);
      return false;
    }
    file->fd = -1;
    forgetCreatedFile();
    file->ownPath.clear();
    return true;
  }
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
    if (errno != EEXIST || !overwrite) {
      dropMemberFile(file);
      return false;
    }
    // Replacing: the unnamed file takes a temporary name first, then the rename replaces the
    // old entry (a link included, never what it points to) in one step.
    std::string hidden;
    int fd = createTemporary(target, program, &hidden);
    if (fd < 0) {
      dropMemberFile(file);
      return false;
    }
    close(fd);
    unlink(hidden.c_str());
    if (!linkUnnamed(file->fd, hidden)) {
      forgetTemporary();
      dropMemberFile(file);
      return false;
    }
    file->tempPath = hidden;
  } else if (!overwrite) {
    // A hidden file is linked, never renamed, to its name when nothing may be replaced.
    if (link(file->tempPath.c_str(), finalPath.c_str()) != 0) {
      dropMemberFile(file);
      return false;
    }
    close(file->fd);
    file->fd = -1;
    unlink(file->tempPath.c_str());
    forgetTemporary();
    file->tempPath.clear();
    return true;
  }
  int closed = close(file->fd);
  file->fd = -1;
  if (closed != 0 || rename(file->tempPath.c_str(), finalPath.c_str()) != 0) {
    dropMemberFile(file);
    return false;
  }
  forgetTemporary();
  file->tempPath.clear();
  return true;
}

}  // namespace tools
