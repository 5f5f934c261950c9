// The CRCs of the two archive families: ZIP's CRC-32 and ARC's CRC-16 (polynomial 0xA001), both
// reflected. Every byte of every message a run unpacks passes through one of them on its way to
// the check against the bag's listing.
#pragma once

#include <cstddef>
#include <cstdint>

// `crc` is the CRC of the bytes so far (0 before any), as an archive lists it.
uint32_t updateCrc32(uint32_t crc, const uint8_t* data, size_t length);
uint16_t updateCrc16(uint16_t crc, const uint8_t* data, size_t length);
