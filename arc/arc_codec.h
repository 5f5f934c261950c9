// The ARC archive format: member headers, the comment trailer, and the codecs of the members.
//
// An archive is a row of members, each a header and its data, closed by the end marker 1A 00:
//
//   offset  size  field (little-endian)
//        0     1  marker 0x1A
//        1     1  method (0 ends the archive)
//        2    13  name, NUL-terminated (bytes after the NUL are not part of it)
//       15     4  compressed size: bytes of data after the header
//       19     2  DOS date
//       21     2  DOS time
//       23     2  CRC-16 of the original bytes (polynomial 0xA001, reflected, starting at 0)
//       25     4  original size (absent for method 1, whose header is 25 bytes)
//
// Methods: 1 and 2 stored; 3 packed (runs coded with 0x90); 4 squeezed (packed, then Huffman); 5
// crunched (12-bit LZW with the hashed string table of the early versions); 6 as 5 over packed
// data; 8 crunched (packed, then LZW of 9 to 12 bits with a clear code, first data byte 12); 9
// squashed (LZW of 9 to 13 bits, not packed). New members are written stored, packed, crunched
// (8), squashed (9) or squeezed (4), whichever is smallest.
//
// Run coding (method 3 and under 4, 6 and 8): 0x90 n repeats the byte before it until n bytes of
// it stand in all (n from 2 to 255); 0x90 0x00 is a literal 0x90, which is never repeated itself.
//
// The archive comment (at most 32 bytes) lives in a trailer after the end marker, which other ARC
// readers never look at:
//
//   end marker 1A 00
//   comment field   32 bytes: the comment, then zero bytes
//   descriptor       8 bytes, at offset D:
//       0  2  size of the descriptor (8)
//       2  1  version (1)
//       3  1  length of the comment in bytes (0-32)
//       4  2  CRC-16 of the comment bytes
//       6  2  reserved, zero
//   signature        4 bytes: 50 4B AA 55
//   offset D         4 bytes
//
// A reader takes the comment only when the signature closes the file, D points just behind a
// comment field that lies after the end marker, and the descriptor's size, version, length and
// CRC all agree; otherwise the archive has no comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arc/arc_crc.h"
#include "arc/arc_status.h"
#include "arc/arc_stream.h"

namespace tools {

constexpr size_t kArcCommentMax = 32;

// The largest member the programs write or decode: pkarc refuses a larger file before it writes
// anything, and pkxarc a member whose header asks for more. Well within the format's 32-bit sizes.
constexpr uint32_t kArcMemberMax = 512u << 20;

const char* arcStatusText(int status);

struct ArcEntry {
  std::string name;          // as stored, up to the NUL
  bool nameTerminated = true;  // false when the 13 bytes held no NUL
  uint8_t method = 0;
  uint32_t packedSize = 0;
  uint32_t originalSize = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t crc = 0;
  size_t headerOffset = 0;   // offset of the 0x1A
  size_t dataOffset = 0;     // offset of the data
};

struct ArcArchive {
  std::vector<ArcEntry> entries;
  size_t endOffset = 0;      // offset of the end marker (or of the damage)
  bool hasComment = false;
  std::string comment;
};

// Reads the directory of an archive. On ARC_TRUNCATED or ARC_BAD_HEADER the members before the
// damage are in `out` and endOffset says where it begins.
int readArchive(ArcBytes* bytes, ArcArchive* out);
int readArchive(const std::vector<uint8_t>& file, ArcArchive* out);

// Run coding.
std::vector<uint8_t> packRuns(const std::vector<uint8_t>& data);
int unpackRuns(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>* out);

// The encoder of the dynamic crunch: LZW of 9 to `maxBits` bits with the clear code, as
// uncrunchDynamic reads it (method 8's leading width byte is not part of it).
std::vector<uint8_t> crunchDynamic(const uint8_t* data, size_t size, int maxBits);
// Both codings a member is tried in: `data` squashed (13 bits) and its run-packed form `packed`
// crunched (12 bits, without the width byte), as crunchDynamic makes them, with the beginning
// they share coded once.
void crunchBoth(const std::vector<uint8_t>& data, const std::vector<uint8_t>& packed, std::vector<uint8_t>* squashed,
                std::vector<uint8_t>* crunched);

// The Huffman encoder of method 4 over run-coded data, as unsqueeze reads it; nothing (an empty
// vector) when the result would take `limit` bytes or more.
std::vector<uint8_t> squeeze(const std::vector<uint8_t>& packed, size_t limit = SIZE_MAX);

// A member's data in the smallest of the methods written: 2 stored, 3 packed, 8 crunched, 9
// squashed, 4 squeezed (on a tie the one named first).
struct EncodedData {
  uint8_t method = 2;
  std::vector<uint8_t> bytes;
};
EncodedData encodeSmallest(const std::vector<uint8_t>& data);

// Decodes a member as a stream, handing its bytes to `writer` as they come (at most its original
// size), and checks its length and CRC on the way. The writer has all of a member only when the
// result is ARC_OK.
int extractMember(ArcBytes* bytes, const ArcEntry& entry, MemberOutput::Writer* writer);
int extractMember(const std::vector<uint8_t>& file, const ArcEntry& entry, std::vector<uint8_t>* out);

// The name shown for a method in listings: Stored, Packed, Squeezed, crunched (5, 6, 7), Crunched
// (8), Squashed (9), Unknown.
const char* arcMethodName(uint8_t method);

// A new member: the file's bytes in the smallest of the methods written.
struct NewMember {
  std::string name;  // 8.3, upper case
  uint16_t date = 0;
  uint16_t time = 0;
  const std::vector<uint8_t>* data = nullptr;
};

// Appends a member built from a file to an archive being written.
void appendNewMember(const NewMember& member, std::vector<uint8_t>* archive);
// Appends a member of an existing archive unchanged.
void appendExistingMember(const std::vector<uint8_t>& file, const ArcEntry& entry,
                          std::vector<uint8_t>* archive);
// Appends the end marker and, for a comment that is not empty, the trailer (at most 32 bytes of
// the comment are kept).
void appendEnd(const std::string& comment, std::vector<uint8_t>* archive);

}  // namespace tools
