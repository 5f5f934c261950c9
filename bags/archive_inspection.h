// Archive inspection: lists a bag with the archivers, decides whether it is a ZIP or an ARC archive
// or neither, shows its comment, and records the comment of a bag ("B...") for the repack.
#pragma once

#include <string>

#include "bags/archiver_commands.h"

// Corrupted for a bag left as it is, named on screen, in the log and on standard error: one the
// archivers read and found bad, or one that could not be listed for a system error.
ArchiveKind inspectArchive(const std::string& bagDirectory, const std::string& bagName);
// The system error that kept the last inspection from listing its bag (a full disk), 0 when
// none did: such a bag is no corrupted bag, and whatever holds it is not done either.
int lastInspectionError();
