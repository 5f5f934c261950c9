#include "archiver_support/archive_versions.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archiver_support/starter_report.h"

namespace tools {

const char kChangedMeanwhile[] =
    "another program changed the archive since it was read for this rewrite; left as that program left it";

bool isExpectedVersion(const struct stat* info, std::string* why) {
  const char* named = getenv(platform::kArchiveVersionVariable);
  if (named == nullptr) return true;
  platform::FileVersion expected;
  if (!platform::readVersionText(named, &expected)) {
    *why = std::string(platform::kArchiveVersionVariable) + " names no version; left unchanged";
    return false;
  }
  if (info != nullptr && platform::versionOf(*info) == expected) return true;
  *why = kChangedMeanwhile;
  return false;
}

namespace {

// Tells the starting program which version of the archive at `path` is this program's rewrite,
// `renamed` as it was just before its rename (which changes its change time only). Where another
// program has written or replaced the archive since, nothing is told: the starting program then
// knows no version of ours to record.
void reportRenamed(const std::string& path, const struct stat& renamed) {
  struct stat now;
  if (stat(path.c_str(), &now) == 0 && now.st_dev == renamed.st_dev && now.st_ino == renamed.st_ino &&
      now.st_size == renamed.st_size && now.st_mtim.tv_sec == renamed.st_mtim.tv_sec &&
      now.st_mtim.tv_nsec == renamed.st_mtim.tv_nsec)
    reportVersionWritten(platform::versionOf(now));
}

bool renameInPlace(const std::string& temp, const std::string& path, const struct stat* read) {
  if (read == nullptr) {
    // Nothing stood there: the rename itself makes sure nothing does now.
    if (platform::renameWithoutReplacing(temp, path)) return true;
    if (errno == EEXIST) errno = ESTALE;
    return false;
  }
  // A write in place changes the times or the size; a rename over it, the identity. What is left
  // between this look and the rename is a few microseconds.
  struct stat now;
  if (stat(path.c_str(), &now) != 0 || !(platform::versionOf(now) == platform::versionOf(*read))) {
    errno = ESTALE;
    return false;
  }
  return rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

bool renameOverUnchanged(const std::string& temp, const std::string& path, const struct stat* read) {
  struct stat rewrite;
  if (lstat(temp.c_str(), &rewrite) != 0) return false;
  if (!renameInPlace(temp, path, read)) return false;
  reportRenamed(path, rewrite);
  return true;
}

}  // namespace tools
