// Loaded before the C library (LD_PRELOAD), makes every file system answer as some FUSE mounts do:
// statvfs succeeds and tells nothing, every figure 0. For the tests of a disk whose room is unknown.
#include <sys/statvfs.h>

#include <cstring>

extern "C" int statvfs(const char*, struct statvfs* figures) {
  std::memset(figures, 0, sizeof *figures);
  return 0;
}

extern "C" int statvfs64(const char*, struct statvfs64* figures) {
  std::memset(figures, 0, sizeof *figures);
  return 0;
}
