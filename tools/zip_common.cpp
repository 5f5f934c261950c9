/*
 * Settles which member names the ZIP programs handle, makes names printable, tunes the process and
 * prints messages.
 */
#include "tools/zip_common.h"

#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_names.h"

bool isPlainMemberName(const std::string& name) {
  return name.find('\0') == std::string::npos && platform::isDosFileName(name);
}

bool matchesAnyPattern(const std::vector<std::string>& patterns, const std::string& name) {
  // Comes before the empty-list test, so that "all names" still means plain ones only.
  if (!isPlainMemberName(name)) return false;
  if (patterns.empty()) return true;
  for (const std::string& pattern : patterns)
    if (platform::matchesDosPattern(pattern, name)) return true;
  return false;
}

std::string printableName(const std::string& name) {
  std::string out = name;
  // Compared as unsigned: where char is signed, bytes from 0x80 up are negative and would become
  // "?" too.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

void prepareForManyMembers() {
  // Blocks below 16 MiB come from the heap, which keeps up to 64 MiB free at its top for reuse.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Without TZ the C library checks /etc/localtime again on every conversion.
  if (getenv("TZ") == nullptr && access("/etc/localtime", R_OK) == 0)
    setenv("TZ", ":/etc/localtime", 0);
}

void complain(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}
