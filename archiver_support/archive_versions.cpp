#include "archiver_support/archive_versions.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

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

bool renameOverUnchanged(const std::string& temp, const std::string& path, const struct stat* read) {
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

}  // namespace tools
