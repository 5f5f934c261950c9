// The CRC-16 of ARC archives (the reflected polynomial 0xA001, from 0): over every member's
// decoded bytes and over the archive comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc = 0);
inline uint16_t crc16(const std::vector<uint8_t>& data) { return crc16(data.data(), data.size()); }

}  // namespace tools
