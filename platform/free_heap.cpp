// The free memory that the memory screen reports. A DOS program saw the free heap; on Linux the
// nearest measure is the memory the kernel says is available to new allocations (MemAvailable).
// Kept apart from the start-up so that callers need not link the console.
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace platform {

namespace {

// The screen shows an unsigned 32-bit figure: more than that reads as the largest one.
unsigned long asScreenFigure(unsigned long long bytes) {
  return static_cast<unsigned long>(bytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : bytes);
}

}  // namespace

unsigned long freeHeapBytes() {
  if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo))
      found = std::sscanf(line, "MemAvailable: %lu kB", &kilobytes) == 1;
    std::fclose(meminfo);
    if (found) return asScreenFigure(kilobytes * 1024ull);
  }
  long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0
             ? asScreenFigure((unsigned long long)(pages) * (unsigned long long)(pageSize))
             : 0;
}

}  // namespace platform
