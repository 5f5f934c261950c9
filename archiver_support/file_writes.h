// Writes of the archiver programs that reach the disk whole: every byte written, flushed, and a
// replaced file swapped in by a rename, so that an interruption leaves the old file or the new one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archiver_support/temp_files.h"

namespace tools {

// Writes all of `data` to `fd`; false (errno set) on any error.
bool writeAll(int fd, const void* data, size_t length);

// Flushes a folder's entries (a rename or a new name in it) to the disk; false when that fails.
bool flushFolder(const std::string& folder);

// Flushes the folder of a rewrite that was just renamed into place, unless the starting program
// says that the files moved in are copies of what the old archive holds
// (platform::kMovedCopiesVariable): then a power cut that loses the rename leaves the old archive,
// and nothing moved in is lost with it; the rename reaches the disk in the file system's own time.
bool flushRenameOf(const std::string& folder);

// Flushes everything written to the file system that holds `folder` (the files' data and their
// names) to the disk in one go; false when that fails.
bool flushFilesOf(const std::string& folder);

// Writes `data` to `path` through its claimed temporary `temp` (see temp_files.h): written,
// flushed to disk, renamed over `path` while it still is the version `read` (null: while nothing
// stands there; see archive_versions.h), then the folder flushed (flushRenameOf), so that an interruption leaves
// the old file or the new one whole. The new file keeps the permissions of the file it replaces
// (or gets 0666 less the umask). Returns false (with a message in `error`) and leaves `path`
// untouched on any failure. The temporary is used up either way: renamed, or removed.
bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& data,
                         const struct stat* read, ArchiveTemporary* temp, std::string* error);

}  // namespace tools
