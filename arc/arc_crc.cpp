#include "arc/arc_crc.h"

namespace tools {

uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc) {
  static const auto table = [] {
    struct Table { uint16_t v[256]; } t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
      t.v[i] = static_cast<uint16_t>(c);
    }
    return t;
  }();
  for (size_t i = 0; i < size; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table.v[(crc ^ data[i]) & 0xFF]);
  return crc;
}

}  // namespace tools
