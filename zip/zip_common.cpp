/*
 * Helpers that decide which member names are handled, tune the allocator for a run over many
 * members and word errors for standard error.
 */
#include "zip/zip_common.h"

#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/dos_names.h"

bool isPlainMemberName(const std::string& name) {
  // The search for a zero byte comes first because std::string can carry one, while C-string calls
  // would stop there and see a shorter name.
  return name.find('\0') == std::string::npos && platform::isDosFileName(name);
}

bool matchesAnyPattern(const std::vector<std::string>& patterns, const std::string& name) {
  if (!isPlainMemberName(name)) return false;
  if (patterns.empty()) return true;
  for (const std::string& pattern : patterns)
    if (platform::matchesDosPattern(pattern, name)) return true;
  return false;
}

void prepareForManyMembers() {
  // Setting these also ends glibc's own adjusting of them: requests under 16 MiB normally come
  // from the heap.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  platform::settleTimeZone();
}

void complain(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

std::string zipErrorText(zip_error_t* error) {
  if (zip_error_system_type(error) == ZIP_ET_SYS) tools::systemError(zip_error_code_system(error));
  return zip_error_strerror(error);
}
