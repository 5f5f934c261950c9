// Which version of an archive a writer may replace. An archive is rewritten from what was read of
// it; if another program writes it meanwhile, renaming the rewrite over it would throw that
// program's work away. So the rewrite takes the archive's place only while the archive still is
// the version that was read, and, when the program that started this one names the version it
// worked from (platform::kArchiveVersionVariable), only when it is that version too.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos_drive.h"

namespace tools {

// The archive's version as it was opened (`info`, or null when it did not exist) against the one
// the starting program named, if it named one. False, with the reason in `why`, when they differ.
bool isExpectedVersion(const struct stat* info, std::string* why);

// Renames `temp` to `path` while `path` still holds the version `read` (null: while nothing
// stands there). False with errno set when that fails; ESTALE when another program wrote or
// made `path` meanwhile, and then nothing is renamed. Once renamed, the version now at `path` is
// reported to the starting program (starter_report.h).
bool renameOverUnchanged(const std::string& temp, const std::string& path, const struct stat* read);

// What to tell the sysop of a rewrite that renameOverUnchanged refused with ESTALE.
extern const char kChangedMeanwhile[];

}  // namespace tools
