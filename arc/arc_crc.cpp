#include "arc/arc_crc.h"

namespace tools {

namespace {

// Eight tables: slice[0] is the usual byte table, slice[k] takes a byte through k more zero
// bytes. Eight bytes then cost eight independent lookups instead of a chain of eight dependent
// ones; every byte of every member a bag holds passes through here on its way in and out.
struct SlicedTable {
  uint16_t slice[8][256];
  constexpr SlicedTable() : slice() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      unsigned c = byte;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
      slice[0][byte] = static_cast<uint16_t>(c);
    }
    for (int k = 1; k < 8; ++k) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t previous = slice[k - 1][byte];
        slice[k][byte] = static_cast<uint16_t>((previous >> 8) ^ slice[0][previous & 0xFF]);
      }
    }
  }
};

constexpr SlicedTable kTable;

}  // namespace

uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc) {
  const auto& t = kTable.slice;
  for (; size >= 8; data += 8, size -= 8) {
    // The register meets the first two bytes; the other six go in as they are.
    unsigned b0 = (data[0] ^ crc) & 0xFF, b1 = (data[1] ^ (crc >> 8)) & 0xFF;
    crc = static_cast<uint16_t>(t[7][b0] ^ t[6][b1] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                                t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (; size > 0; ++data, --size) crc = static_cast<uint16_t>((crc >> 8) ^ t[0][(crc ^ *data) & 0xFF]);
  return crc;
}

}  // namespace tools
