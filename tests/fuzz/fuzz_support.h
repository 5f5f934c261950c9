// What the fuzz targets share: fields taken off the front of an input, and a scratch folder
// mounted as the drive.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <string>

#include "platform/dos_drive.h"

// An input read from its front; a field the input is too short for reads as zero (or empty).
struct FuzzInput {
  const uint8_t* data;
  size_t size;

  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint16_t word() {  // little-endian; nothing is taken from an input of one byte
    if (size < 2) return 0;
    uint16_t v = static_cast<uint16_t>(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    return v;
  }
  uint32_t dword() {
    uint32_t v = 0;
    for (int i = 0; i < 4 && size; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
  }
  // The next `n` bytes, or what is left.
  std::string text(size_t n) {
    n = n < size ? n : size;
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return s;
  }
  std::string rest() { return text(size); }
};

// A new folder under $TMPDIR (or /tmp), mounted as drive C:; returns its host path.
inline std::string mountScratchDrive(const char* name) {
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "_XXXXXX";
  if (!mkdtemp(folder.data())) abort();
  platform::mountDrive(folder);
  return folder;
}
