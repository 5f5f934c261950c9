// The free memory that the memory screen reports. A DOS program saw the free heap; on Linux the
// nearest measure is what this process could still get: the memory the kernel says is available
// to new allocations (MemAvailable), bounded by the process's own limits (its address space and
// data limits, as `ulimit -v` sets them, and the memory limits of its control groups).
// Kept apart from the start-up so that callers need not link the console.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

using Bytes = unsigned long long;
constexpr Bytes kUnbounded = ~0ull;

// The screen shows an unsigned 32-bit figure: more than that reads as the largest one.
unsigned long asScreenFigure(Bytes bytes) {
  return static_cast<unsigned long>(bytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : bytes);
}

Bytes left(Bytes limit, Bytes used) { return used >= limit ? 0 : limit - used; }

Bytes machineAvailable() {
  if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo))
      found = std::sscanf(line, "MemAvailable: %lu kB", &kilobytes) == 1;
    std::fclose(meminfo);
    if (found) return kilobytes * 1024ull;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? Bytes(pages) * Bytes(pageSize) : 0;
}

// What the address-space and data limits leave, from the sizes /proc/self/statm gives in pages
// (the whole address space first, the data and stack sixth).
Bytes processLimitsLeave() {
  Bytes room = kUnbounded;
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return room;
  const bool read = std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text,
                                &library, &data) == 6;
  std::fclose(statm);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (!read || pageSize <= 0) return room;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    room = std::min(room, left(limit.rlim_cur, size * Bytes(pageSize)));
  if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    room = std::min(room, left(limit.rlim_cur, data * Bytes(pageSize)));
  return room;
}

// A number from a control group's file, or kUnbounded ("max", missing, unreadable).
Bytes cgroupValue(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return kUnbounded;
  char* end = nullptr;
  const Bytes value = std::strtoull(word.c_str(), &end, 10);
  return end != word.c_str() && *end == '\0' ? value : kUnbounded;
}

// What the memory limits of this process's control group and of those above it leave (the
// unified hierarchy: "0::/path" in /proc/self/cgroup).
Bytes cgroupsLeave() {
  Bytes room = kUnbounded;
  std::ifstream own("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(own, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return room;
  for (;;) {
    const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    const Bytes max = cgroupValue(folder + "/memory.max");
    const Bytes current = cgroupValue(folder + "/memory.current");
    if (max != kUnbounded) room = std::min(room, left(max, current == kUnbounded ? 0 : current));
    if (path == "/" || path.empty()) break;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return room;
}

}  // namespace

unsigned long freeHeapBytes() {
  return asScreenFigure(std::min({machineAvailable(), processLimitsLeave(), cgroupsLeave()}));
}

}  // namespace platform
