/*
 * Replaces a file through a temporary that the caller has already claimed. The data is written and
 * flushed under the temporary's name, renamed over the path, and then the folder is flushed so
 * that the rename itself lasts. The flush helpers open the folder just for the call and report
 * failure through errno.
 */
#include "archiver_support/file_writes.h"

#include "archiver_support/archive_versions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos_drive.h"
#include "archiver_support/file_paths.h"
#include "archiver_support/temp_files.h"
#include "archiver_support/starter_report.h"

namespace tools {

namespace {

mode_t defaultMode() {
  // The mask can only be read by setting it, so it is zero for a moment in the whole process; 022
  // gives mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Runs `flush` on an open descriptor of the folder.
bool flushThrough(const std::string& folder, int (*flush)(int)) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = flush(fd) == 0;
  // close may overwrite the errno of a failed flush.
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

}  // namespace

bool writeAll(int fd, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, otherwise the loop could spin without progress.
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool flushFolder(const std::string& folder) { return flushThrough(folder, fsync); }

bool flushRenameOf(const std::string& folder) {
  const char* copies = getenv(platform::kMovedCopiesVariable);
  // Only the exact value "1" skips the flush; unset or anything else flushes.
  if (copies != nullptr && std::strcmp(copies, "1") == 0) return true;
  return flushFolder(folder);
}

bool flushFilesOf(const std::string& folder) { return flushThrough(folder, syncfs); }

bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& data,
                         const struct stat* read, ArchiveTemporary* temp, std::string* error) {
  std::string folder = folderOf(path);
  int fd = temp->fd;
  // The descriptor is closed here from now on, so the temporary must not keep its number.
  temp->fd = -1;
  mode_t mode = read != nullptr ? (read->st_mode & 07777) : defaultMode();
  // The steps stop at the first failure, whose errno is saved before close can change it. The data
  // is flushed before the rename, so the new name never stands for unwritten bytes.
  bool ok = writeAll(fd, data.data(), data.size()) && setTemporaryMode(fd, mode) && fsync(fd) == 0 &&
            holdsExactly(fd, data.size());
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && !renameOverUnchanged(temp->path, path, read)) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    dropArchiveTemporary(temp);
    *error = saved == ESTALE ? path + ": " + kChangedMeanwhile
                             : "cannot write " + path + ": " + tools::systemError(saved);
    return false;
  }
  // After the rename the temporary's name no longer exists, so nothing may be left to remove under
  // it.
  forgetTemporary();
  temp->path.clear();
  // The rename itself reaches the disk with the folder; only then may moved files go.
  if (!flushRenameOf(folder)) {
    *error = "cannot flush " + folder + ": " + tools::systemError(errno);
    return false;
  }
  return true;
}

}  // namespace tools
