// The ARC reader and decoders of the archiver programs on arbitrary bytes.
//
// Input: a byte that chooses what is read, then the bytes. 0: an archive, whose every member is
// extracted; 1-5: member data for one decoder (runs, squeezed, hashed crunch, dynamic crunch of 12
// and of 13 bits). Whatever the bytes: a member that extracts has the length and CRC its header
// gives, no decoder gives more than it was allowed, and the bytes themselves, written as a member
// with a comment, read back as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "arc/arc_codec.h"
#include "arc/arc_stream.h"

using namespace tools;

namespace {

constexpr size_t kLimit = 1 << 16;

void checkArchive(const std::vector<uint8_t>& bytes) {
  ArcArchive archive;
  int status = readArchive(bytes, &archive);
  if (status == ARC_OK && archive.hasComment && archive.comment.size() > kArcCommentMax) abort();
  for (const ArcEntry& entry : archive.entries) {
    if (entry.dataOffset + entry.packedSize > bytes.size()) abort();
    std::vector<uint8_t> out;
    if (extractMember(bytes, entry, &out) != ARC_OK) continue;
    if (out.size() != entry.originalSize || crc16(out) != entry.crc) abort();
  }
}

// Collects what a decoder gives, up to a limit; then it wants no more.
class Collected : public ByteSink {
 public:
  bool put(const uint8_t* data, size_t size) override {
    if (bytes.size() + size > kLimit) size = kLimit - bytes.size();
    bytes.insert(bytes.end(), data, data + size);
    return bytes.size() < kLimit;
  }
  std::vector<uint8_t> bytes;
};

void checkDecoder(int which, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  if (which == 1) {
    unpackRuns(data.data(), data.size(), kLimit, &out);
    if (out.size() > kLimit) abort();
    return;
  }
  MemoryArcBytes bytes(data);
  ByteSource in(&bytes, 0, data.size());
  Collected collected;
  switch (which) {
    case 2:
      unsqueeze(&in, &collected);
      break;
    case 3:
      uncrunchHashed(&in, &collected);
      break;
    default:
      uncrunchDynamic(&in, which == 4 ? 12 : 13, &collected);
      break;
  }
  if (collected.bytes.size() > kLimit) abort();
}

// The bytes as a new member: they must come back whole.
void checkRoundTrip(const std::vector<uint8_t>& bytes) {
  NewMember member;
  member.name = "M0001201.010";
  member.date = 0x5A21;
  member.time = 0x7000;
  member.data = &bytes;
  std::vector<uint8_t> archive;
  appendNewMember(member, &archive);
  std::string comment(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 40)));
  appendEnd(comment, &archive);
  ArcArchive read;
  if (readArchive(archive, &read) != ARC_OK || read.entries.size() != 1) abort();
  std::vector<uint8_t> out;
  if (extractMember(archive, read.entries[0], &out) != ARC_OK || out != bytes) abort();
  if (read.entries[0].name != member.name) abort();
  if (!comment.empty() && read.comment != comment.substr(0, kArcCommentMax)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int which = data[0] % 6;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (which == 0) {
    checkArchive(bytes);
  } else {
    checkDecoder(which, bytes);
  }
  checkRoundTrip(bytes);
  return 0;
}
