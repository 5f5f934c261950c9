#include "tools/archive_versions.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

namespace tools {

const char kChangedMeanwhile[] =
    "another program changed the archive since it was read for this rewrite; left as that program left it";

platform::FileVersion versionOf(const struct stat& info) {
  platform::FileVersion v;
  v.device = static_cast<uint64_t>(info.st_dev);
  v.inode = static_cast<uint64_t>(info.st_ino);
  v.size = static_cast<uint64_t>(info.st_size);
  v.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  v.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return v;
}

bool isExpectedVersion(const struct stat* info, std::string* why) {
  const char* named = getenv(platform::kArchiveVersionVariable);
  if (named == nullptr) return true;
  platform::FileVersion expected;
  if (!platform::readVersionText(named, &expected)) {
    *why = std::string(platform::kArchiveVersionVariable) + " names no version; left unchanged";
    return false;
  }
  if (info != nullptr && versionOf(*info) == expected) return true;
  *why = kChangedMeanwhile;
  return false;
}

bool renameOverUnchanged(const std::string& temp, const std::string& path, const struct stat* read) {
  if (read == nullptr) {
    // Nothing stood there: the rename itself makes sure nothing does now.
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) errno = ESTALE;
    if (errno != EINVAL) return false;
    struct stat now;
    if (lstat(path.c_str(), &now) == 0) {
      errno = ESTALE;
      return false;
    }
    return rename(temp.c_str(), path.c_str()) == 0;
  }
  // A write in place changes the times or the size; a rename over it, the identity. What is left
  // between this look and the rename is a few microseconds.
  struct stat now;
  if (stat(path.c_str(), &now) != 0 || !(versionOf(now) == versionOf(*read))) {
    errno = ESTALE;
    return false;
  }
  return rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace tools
