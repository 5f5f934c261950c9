// Archive inspection: lists a bag with the archivers, decides whether it is a ZIP or an ARC archive
// or neither, shows its comment, and records the comment of a bag ("B...") for the repack.
#pragma once

#include <string>

#include "bags/archiver_commands.h"

ArchiveKind inspectArchive(const std::string& bagDirectory, const std::string& bagName);
