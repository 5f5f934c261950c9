// What an archiver tells the program that started it, beyond its exit status, on the descriptor
// that program named for it (platform::kArchiverReportVariable): the version of the archive it
// put in an archive's place, and the system error (a full disk, a read-only drive) that stopped
// it. The starter can then record exactly that version, and tell a sound archive that could not
// be written from a damaged one. Each report takes the place of the one before, as lines:
//   version <platform::versionText>
//   error <errno>
#pragma once

#include <string>

#include "platform/dos_drive.h"

namespace tools {

// The version now standing in the archive's place is this program's rewrite.
void reportVersionWritten(const platform::FileVersion& version);
// The system's words for `error` (strerror), and `error` noted as what stopped this program,
// should it fail: a full disk outweighs any other error noted. ENOENT is not noted: a file that
// is not there (an archive another program took away) says nothing of the system.
const char* systemError(int error);

}  // namespace tools
