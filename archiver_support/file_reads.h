// Whole-file reads for the archiver programs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Opens a file to read it, leaving its access time alone where the system allows it (O_NOATIME
// is the owner's: for a file of another owner it is the plain open). `flags` are added to
// O_RDONLY | O_CLOEXEC. -1 with errno set on failure.
int openToRead(const std::string& path, int flags = 0);

// Reads a whole file. False when it cannot be opened or read (errno tells why). With `opened`, the
// file's status as it was opened goes there (no second look at the path is needed); a file then
// larger than `limit` is not read, and one that grows past it while read stops a byte after it.
// The read leaves the file's access time alone where the system allows it: the archivers read
// files that are about to be moved into an archive and deleted.
bool readWholeFile(const std::string& path, std::vector<uint8_t>* out, struct stat* opened = nullptr,
                   uint64_t limit = UINT64_MAX);

}  // namespace tools
