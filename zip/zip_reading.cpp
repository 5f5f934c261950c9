#include "zip/zip_reading.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "archiver_support/file_reads.h"
#include "archiver_support/starter_report.h"

namespace {

// Archives up to this size (every ordinary mail bag) are read into memory whole; a larger one is
// read from its file as needed, so that memory does not grow with the bag.
constexpr off_t kInMemoryLimit = 1 << 20;

// The archive from a copy in memory of `contents`.
zip_t* openFromMemory(const std::vector<uint8_t>& contents, int flags) {
  void* data = malloc(contents.size());
  if (data == nullptr) return nullptr;
  std::memcpy(data, contents.data(), contents.size());
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, contents.size(), 1, &error);  // owns data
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
  struct stat info;
  int statted = stat(path.c_str(), &info);
  if (statted != 0 || !S_ISREG(info.st_mode)) {
    *why = std::string("cannot open: ") + (statted != 0 ? tools::systemError(errno) : "not a file");
    return nullptr;
  }
  zip_t* archive = nullptr;
  if (info.st_size > kInMemoryLimit) {
    int error = 0;
    archive = zip_open(path.c_str(), ZIP_RDONLY | flags, &error);
  } else if (info.st_size > 0) {
    std::vector<uint8_t> contents;
    if (!tools::readWholeFile(path, &contents)) {
      *why = std::string("cannot open: ") + tools::systemError(errno);
      return nullptr;
    }
    if (!contents.empty()) archive = openFromMemory(contents, flags);
  }
  if (archive == nullptr) {
    *notZip = true;
    *why = "not a ZIP archive";
  }
  return archive;
}
