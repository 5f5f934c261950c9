// The two archive CRCs against references: zlib's crc32 for ZIP's (the test alone links zlib),
// a bit at a time for ARC's, on every length and alignment around the steps the fast paths take.
#include "bags/archive_crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

uint16_t crc16ABitAtATime(uint16_t crc, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc >> 1) ^ ((crc & 1u) ? 0xA001u : 0u));
  }
  return crc;
}

uint32_t zlibCrc(uint32_t crc, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

std::vector<uint8_t> noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(ArchiveCrc, AgreesWithTheReferencesOnEveryLengthAndAlignment) {
  const std::vector<uint8_t> bytes = noise(4096 + 64, 1);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t length = 0; length <= 600; ++length) {
      const uint8_t* data = bytes.data() + offset;
      ASSERT_EQ(updateCrc32(0, data, length), zlibCrc(0, data, length)) << offset << " " << length;
      ASSERT_EQ(updateCrc16(0, data, length), crc16ABitAtATime(0, data, length)) << offset << " " << length;
    }
  }
  // Lengths of a whole message and more: every multiple of the 64-byte step, with tails.
  for (size_t length : {4095u, 4096u, 4097u, 4096u + 63u}) {
    ASSERT_EQ(updateCrc32(0, bytes.data() + 1, length), zlibCrc(0, bytes.data() + 1, length)) << length;
    ASSERT_EQ(updateCrc16(0, bytes.data() + 1, length), crc16ABitAtATime(0, bytes.data() + 1, length));
  }
}

TEST(ArchiveCrc, GoesOnAcrossPiecesOfAnyLength) {
  // A file is summed block by block as it is read, and a short read gives a block of any length.
  const std::vector<uint8_t> bytes = noise(1 << 20, 2);
  const uint32_t whole32 = zlibCrc(0, bytes.data(), bytes.size());
  const uint16_t whole16 = crc16ABitAtATime(0, bytes.data(), bytes.size());
  std::mt19937 random(3);
  for (int round = 0; round < 20; ++round) {
    uint32_t crc32Sum = 0;
    uint16_t crc16Sum = 0;
    for (size_t at = 0; at < bytes.size();) {
      const size_t piece = std::min<size_t>(bytes.size() - at, random() % (round < 10 ? 200 : 70000));
      crc32Sum = updateCrc32(crc32Sum, bytes.data() + at, piece);
      crc16Sum = updateCrc16(crc16Sum, bytes.data() + at, piece);
      at += piece;
    }
    ASSERT_EQ(crc32Sum, whole32) << round;
    ASSERT_EQ(crc16Sum, whole16) << round;
  }
  // Known values of "123456789".
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(updateCrc32(0, check, 9), 0xCBF43926u);
  EXPECT_EQ(updateCrc16(0, check, 9), 0xBB3D);
}

}  // namespace
