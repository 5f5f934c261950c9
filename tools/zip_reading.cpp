/*
 * Opens a ZIP archive read-only, by a way that depends on its size. A regular file of 1 byte to 16
 * MiB is copied into memory and opened from there; a larger one is handed to libzip as a
 * descriptor. On failure the caller gets a reason, and notZip separates a file that could not be
 * read from one that did not open as an archive.
 */
#include "tools/zip_reading.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Archives up to this size are read into memory whole.
constexpr off_t kInMemoryLimit = 16 << 20;

bool readWhole(int fd, char* data, size_t length) {
  while (length > 0) {
    ssize_t n = read(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    // An early end of file also fails, but read leaves errno alone then.
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The archive from a copy in memory; null (errno set) when the file cannot be read whole.
zip_t* openFromMemory(int fd, size_t size, int flags, bool* notZip) {
  char* data = static_cast<char*>(malloc(size));
  if (data == nullptr) return nullptr;
  if (!readWhole(fd, data, size)) {
    if (errno == 0) errno = EIO;  // the file got shorter under us
    free(data);
    return nullptr;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 1, &error);  // frees data
  if (source == nullptr) {
    // The buffer passes to libzip only with a source, so here it is still ours.
    free(data);
    zip_error_fini(&error);
    errno = ENOMEM;
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | flags, &error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller; freeing it frees the data too.
    zip_source_free(source);
    *notZip = true;
  }
  zip_error_fini(&error);
  return archive;
}

}  // namespace

zip_t* openZipForReading(const std::string& path, int flags, std::string* why, bool* notZip) {
  *notZip = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = std::string("cannot open: ") + (fd < 0 ? std::strerror(errno) : "not a file");
    if (fd >= 0) close(fd);
    return nullptr;
  }
  zip_t* archive = nullptr;
  *notZip = info.st_size == 0;
  if (info.st_size > 0 && info.st_size <= kInMemoryLimit) {
    // Cleared so that openFromMemory can tell an early end of file, which sets no errno, from a
    // read error.
    errno = 0;
    archive = openFromMemory(fd, static_cast<size_t>(info.st_size), flags, notZip);
    if (archive == nullptr && !*notZip) {
      *why = std::string("cannot open: ") + std::strerror(errno);
      close(fd);
      return nullptr;
    }
  } else if (info.st_size > kInMemoryLimit) {
    int error = 0;
    archive = zip_fdopen(fd, ZIP_RDONLY | flags, &error);  // takes fd on success
    if (archive != nullptr) return archive;
    *notZip = true;
  }
  // An archive opened from memory no longer needs the descriptor, and a failed zip_fdopen has not
  // taken it.
  close(fd);
  if (archive == nullptr) *why = "not a ZIP archive";
  return archive;
}
