#include "zip/zip_reading.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archiver_support/file_reads.h"
#include "archiver_support/starter_report.h"

namespace {

// Archives up to this size (every ordinary mail bag) are read into memory whole; a larger one is
// read from its file as needed, so that memory does not grow with the bag.
constexpr off_t kInMemoryLimit = 1 << 20;

// Reads the rest of the open file `fd`, of `size` bytes when it was looked at, into a buffer of
// malloc's that libzip then owns: read straight into it, with no copy on the way. The buffer has
// a byte to spare, so that a read that comes back short says the end is reached and no second
// read is needed to be told so; a file that grew meanwhile is read to its new end. Null with
// errno set when a read fails.
void* readAll(int fd, size_t size, size_t* length) {
  size_t capacity = size + 1;
  char* data = static_cast<char*>(malloc(capacity));
  size_t got = 0;
  while (data != nullptr) {
    ssize_t n = read(fd, data + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<size_t>(n);
    if (n == 0 || (got >= size && got < capacity)) {
      *length = got;
      return data;
    }
    if (got == capacity) {
      capacity *= 2;
      char* larger = static_cast<char*>(realloc(data, capacity));
      if (larger == nullptr) break;
      data = larger;
    }
  }
  int error = errno;
  free(data);
  errno = error;
  return nullptr;
}

// The archive from `length` bytes at `data`, which it then owns (freed with it, or here when it
// cannot be opened).
zip_t* openFromMemory(void* data, size_t length, int flags) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, length, 1, &error);  // owns data
  zip_t* archive = nullptr;
  if (source == nullptr) {
    free(data);
  } else if ((archive = zip_open_from_source(source, ZIP_RDONLY | flags, &error)) == nullptr) {
    zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive;
}

}  // namespace

zip_t* openZipForReading(const std::string& path, int flags, std::string* why, bool* notZip) {
  *notZip = false;
  // Opened without waiting, so that a FIFO of that name is turned away instead of read from; and
  // without touching its access time: a bag is read to be rewritten.
  int fd = tools::openToRead(path, O_NONBLOCK);
  struct stat info;
  const bool looked = fd >= 0 && fstat(fd, &info) == 0;
  if (!looked || !S_ISREG(info.st_mode)) {
    *why = std::string("cannot open: ") + (looked ? "not a file" : tools::systemError(errno));
    if (fd >= 0) close(fd);
    return nullptr;
  }
  zip_t* archive = nullptr;
  if (info.st_size > kInMemoryLimit) {
    close(fd);
    int error = 0;
    archive = zip_open(path.c_str(), ZIP_RDONLY | flags, &error);
  } else if (info.st_size >= 0) {
    size_t length = 0;
    void* data = readAll(fd, static_cast<size_t>(info.st_size), &length);
    int error = errno;
    close(fd);
    if (data == nullptr) {
      *why = std::string("cannot open: ") + tools::systemError(error);
      return nullptr;
    }
    if (length > 0) {
      archive = openFromMemory(data, length, flags);
    } else {
      free(data);
    }
  }
  if (archive == nullptr) {
    *notZip = true;
    *why = "not a ZIP archive";
  }
  return archive;
}
