#include "archiver_support/starter_report.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace tools {

namespace {

std::string versionWritten;
int noted = 0;

// The descriptor the starting program named, or -1 when it named none.
int reportDescriptor() {
  const char* named = getenv(platform::kArchiverReportVariable);
  if (named == nullptr || *named == '\0') return -1;
  char* end = nullptr;
  long fd = strtol(named, &end, 10);
  return *end == '\0' && fd > 2 && fd < 65536 ? static_cast<int>(fd) : -1;
}

bool isFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Writes the whole report again from the start; a starter that cannot read it learns nothing.
void writeReport() {
  const int fd = reportDescriptor();
  if (fd < 0) return;
  std::string text;
  if (!versionWritten.empty()) text += "version " + versionWritten + "\n";
  if (noted != 0) text += "error " + std::to_string(noted) + "\n";
  if (ftruncate(fd, 0) != 0) return;
  (void)!pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

void reportVersionWritten(const platform::FileVersion& version) {
  versionWritten = platform::versionText(version);
  writeReport();
}

const char* systemError(int error) {
  const char* text = strerror(error);
  // A file that is not there is what the caller named, no failure of the system's.
  if (error != 0 && error != ENOENT && !(isFull(noted) && !isFull(error))) {
    noted = error;
    writeReport();
  }
  return text;
}

}  // namespace tools
