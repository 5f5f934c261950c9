#include "archiver_support/file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tools {

// O_NOATIME is refused (EPERM) on a file of another owner without the right to it: then the
// plain open.
int openToRead(const std::string& path, int flags) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME | flags);
  if (fd < 0 && errno == EPERM) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  return fd;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* out, struct stat* opened, uint64_t limit) {
  out->clear();
  int fd = openToRead(path);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return false;
  }
  if (opened) *opened = st;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > limit) {
    close(fd);
    return true;
  }
  // Read straight into the vector, with room for a byte more than the file held when opened, so
  // that the end is seen in the read that takes it, or growth in the one after.
  uint64_t most = limit == UINT64_MAX ? limit : limit + 1;
  out->resize(static_cast<size_t>(std::min<uint64_t>(size + 1, most)));
  size_t got = 0;
  for (;;) {
    if (got == out->size()) {
      if (got >= most) break;
      out->resize(static_cast<size_t>(std::min<uint64_t>(got + got / 2 + 65536, most)));
    }
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      out->clear();
      errno = saved;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out->resize(got);
  close(fd);
  return true;
}

}  // namespace tools
