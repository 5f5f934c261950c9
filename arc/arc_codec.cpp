/*
 * Reads the directory of an ARC archive, decodes single members as a stream, and builds archives
 * in memory by appending to a byte vector. readArchive walks from header to header, and the
 * offsets it puts in an ArcEntry are what extractMember and appendExistingMember work from, so an
 * entry must be used with the bytes it was read from. Decoding is a chain: ByteSource, the codec,
 * a RunDecoder for run-coded methods, then MemberOutput, which counts and checksums on the way to
 * the writer. For writing, encodeSmallest picks the coding of a new member, and appendEnd comes
 * last, after the members.
 */
#include "arc/arc_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "arc/arc_dynamic_lzw.h"

namespace tools {

namespace {

constexpr uint8_t kMarker = 0x1A;
constexpr uint8_t kRunFlag = 0x90;
constexpr size_t kHeaderSize = 29;
constexpr size_t kOldHeaderSize = 25;  // method 1: no original size
// Twelve characters, just enough for an 8.3 name with its dot, and the closing NUL.
constexpr size_t kNameField = 13;
constexpr uint8_t kTrailerSignature[4] = {0x50, 0x4B, 0xAA, 0x55};
constexpr size_t kDescriptorSize = 8;
constexpr uint8_t kTrailerVersion = 1;

// Fields are put together byte by byte, so the result depends neither on the host's byte order nor
// on alignment.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies `length` bytes at `offset` into `out`; false when they are not all there.
bool copyOut(ArcBytes* bytes, uint64_t offset, size_t length, uint8_t* out) {
  const uint8_t* data = nullptr;
  if (bytes->view(offset, length, &data) != length) return false;
  std::memcpy(out, data, length);
  return true;
}

// The comment trailer behind the end marker at `end` (the offset just after 1A 00), if one is there.
void readTrailer(ArcBytes* bytes, uint64_t end, ArcArchive* out) {
  uint64_t size = bytes->size();
  // Room for the comment field, the descriptor and the 8 closing bytes. This also keeps the
  // subtractions from `size` below from wrapping around.
  if (size < end + kArcCommentMax + kDescriptorSize + 8) return;
  uint8_t tail[8];
  if (!copyOut(bytes, size - 8, 8, tail) || std::memcmp(tail, kTrailerSignature, 4) != 0) return;
  uint64_t descriptor = get32(tail + 4);
  // The comment field must fit between the end marker and the descriptor. With no members `end` is
  // 2, so the smallest file with a trailer has 50 bytes and its descriptor at 34, which meets both
  // bounds exactly.
  if (descriptor < end + kArcCommentMax || descriptor > size - 8 - kDescriptorSize) return;
  uint8_t d[kDescriptorSize];
  if (!copyOut(bytes, descriptor, kDescriptorSize, d)) return;
  size_t descriptorSize = get16(d);
  // The descriptor must reach right up to the signature, which ties the stored offset to the real
  // length of the file.
  if (descriptorSize < kDescriptorSize || descriptor + descriptorSize != size - 8) return;
  if (d[2] != kTrailerVersion || d[3] > kArcCommentMax) return;
  uint8_t comment[kArcCommentMax];
  if (!copyOut(bytes, descriptor - kArcCommentMax, kArcCommentMax, comment)) return;
  // Only the d[3] bytes in use are summed, not the zero padding; appendEnd does the same.
  if (crc16(comment, d[3]) != get16(d + 4)) return;
  out->hasComment = true;
  out->comment.assign(reinterpret_cast<const char*>(comment), d[3]);
}

// Hands decoded bytes to the end of a vector.
class VectorWriter : public MemberOutput::Writer {
 public:
  explicit VectorWriter(std::vector<uint8_t>* out) : out_(out) {}
  bool write(const uint8_t* data, size_t size) override {
    out_->insert(out_->end(), data, data + size);
    return true;
  }

 private:
  // Not owned: the vector must outlive the writer.
  std::vector<uint8_t>* out_;
};

// Copies stored data as it is, a block at a time.
int copyStored(ByteSource* in, ByteSink* out) {
  const uint8_t* data = nullptr;
  for (size_t n; (n = in->chunk(&data)) > 0;) {
    // A sink that takes no more ends the copy without an error here. extractMember judges the
    // outcome afterwards from the decoder's status, the output's finish, the length and the CRC.
    if (!out->put(data, n)) break;
  }
  return ARC_OK;
}

}  // namespace

const char* arcStatusText(int status) {
  switch (status) {
    case ARC_OK: return "ok";
    case ARC_NOT_ARCHIVE: return "not an ARC archive";
    case ARC_TRUNCATED: return "archive is truncated";
    case ARC_BAD_HEADER: return "archive is damaged (bad member header)";
    case ARC_BAD_METHOD: return "unknown compression method";
    case ARC_BAD_DATA: return "compressed data is damaged";
    case ARC_BAD_LENGTH: return "wrong length after decompression";
    case ARC_BAD_CRC: return "CRC error";
    case ARC_TOO_LARGE: return "member too large";
    case ARC_READ_FAILED: return "cannot read the archive";
    case ARC_WRITE_FAILED: return "cannot write the member";
  }
  return "unknown error";
}

int readArchive(ArcBytes* bytes, ArcArchive* out) {
  *out = ArcArchive();
  uint64_t pos = 0;
  uint64_t size = bytes->size();
  uint8_t start[2];
  if (size < 2 || !copyOut(bytes, 0, 2, start) || start[0] != kMarker) return ARC_NOT_ARCHIVE;
  for (;;) {
    // Set before anything is read at `pos`, so that every error return below leaves the start of
    // the bad header here.
    out->endOffset = pos;
    uint8_t h[kHeaderSize];
    if (pos >= size || !copyOut(bytes, pos, 1, h)) return ARC_TRUNCATED;
    if (h[0] != kMarker) return out->entries.empty() ? ARC_NOT_ARCHIVE : ARC_BAD_HEADER;
    // The end marker is only two bytes long, so the method is read before a whole header is asked
    // for; otherwise an archive that ends right after 1A 00 would count as truncated.
    if (pos + 2 > size || !copyOut(bytes, pos, 2, h)) return ARC_TRUNCATED;
    uint8_t method = h[1];
    if (method == 0) break;
    size_t headerSize = method == 1 ? kOldHeaderSize : kHeaderSize;
    if (pos + headerSize > size || !copyOut(bytes, pos, headerSize, h)) return ARC_TRUNCATED;
    ArcEntry entry;
    entry.method = method;
    const uint8_t* name = h + 2;
    const void* nul = std::memchr(name, 0, kNameField);
    // A name that fills the field without a NUL is taken at all 13 bytes, and nameTerminated tells
    // the caller so.
    size_t nameLength = nul ? static_cast<const uint8_t*>(nul) - name : kNameField;
    entry.name.assign(reinterpret_cast<const char*>(name), nameLength);
    entry.nameTerminated = nul != nullptr;
    entry.packedSize = get32(h + 15);
    entry.date = get16(h + 19);
    entry.time = get16(h + 21);
    entry.crc = get16(h + 23);
    // Method 1 has no original size field, and h + 25 would lie beyond the bytes read. Its data is
    // stored, so both sizes are the same.
    entry.originalSize = method == 1 ? entry.packedSize : get32(h + 25);
    entry.headerOffset = pos;
    entry.dataOffset = pos + headerSize;
    // dataOffset is at most `size` after the header check above, so the subtraction cannot wrap.
    // Comparing this way round also avoids a sum of offset and length.
    if (entry.packedSize > size - entry.dataOffset) return ARC_TRUNCATED;
    pos = entry.dataOffset + entry.packedSize;
    // Added only once its data is known to lie within the file, so the entries kept on an error
    // are whole members.
    out->entries.push_back(std::move(entry));
  }
  // A missing or invalid trailer is no error: the archive is still ARC_OK, just without a comment.
  readTrailer(bytes, pos + 2, out);
  return ARC_OK;
}

int readArchive(const std::vector<uint8_t>& file, ArcArchive* out) {
  MemoryArcBytes bytes(file);
  return readArchive(&bytes, out);
}

namespace {

// memcpy allows any alignment, which packRuns needs for its loads at from + 1 and from + 2. Byte
// order does not matter, since the callers only ask whether some byte is zero.
uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether any byte of `v` is zero.
bool hasZeroByte(uint64_t v) { return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0; }

}  // namespace

std::vector<uint8_t> packRuns(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  // Only a literal 0x90 comes out longer (twice), so the output is written in place.
  out.resize(data.size() + static_cast<size_t>(std::count(data.begin(), data.end(), kRunFlag)));
  uint8_t* to = out.data();
  const uint8_t* from = data.data();
  const uint8_t* end = from + data.size();
  while (from < end) {
    // Eight bytes at a time go as they are while none of them is 0x90 or begins a run of three
    // (a pair is written as it stands): the common case of text.
    while (end - from >= 10) {
      uint64_t here = load64(from);
      // Byte i of `runs` is zero exactly when bytes i, i + 1 and i + 2 are equal, that is when a
      // run of three begins at i. The load at from + 2 reaches byte 9, hence the 10 bytes the loop
      // asks for.
      uint64_t runs = (here ^ load64(from + 1)) | (here ^ load64(from + 2));
      // The slower path below then takes one byte or run, and the outer loop tries blocks of eight
      // again.
      if (hasZeroByte(runs) || hasZeroByte(here ^ 0x9090909090909090ull)) break;
      std::memcpy(to, from, 8);
      to += 8;
      from += 8;
    }
    if (from == end) break;
    uint8_t c = *from;
    if (c == kRunFlag) {
      // A literal 0x90 is never the subject of a run.
      *to++ = kRunFlag;
      *to++ = 0;
      ++from;
      continue;
    }
    const uint8_t* runEnd = from + 1;
    // The count is a single byte, so a longer run is split: 300 times 'A' becomes 41 90 FF 41 90
    // 2D, 255 and then 45.
    const uint8_t* longest = end - from > 255 ? from + 255 : end;
    while (runEnd < longest && *runEnd == c) ++runEnd;
    size_t run = static_cast<size_t>(runEnd - from);
    *to++ = c;
    // Coding a pair would take three bytes instead of two. From three on the coded form is no
    // longer than the run, which keeps the output within the size reserved above.
    if (run == 2) {
      *to++ = c;
    } else if (run > 2) {
      *to++ = kRunFlag;
      *to++ = static_cast<uint8_t>(run);
    }
    from = runEnd;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

// `out` is cleared first, so `data` must not point into it. `limit` caps the output; unlike
// extractMember, nothing here compares the length with it.
int unpackRuns(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>* out) {
  out->clear();
  VectorWriter writer(out);
  MemberOutput output(limit, &writer);
  RunDecoder runs(&output);
  if (limit > 0) runs.put(data, size);
  runs.finish(output.full());
  output.finish();
  return runs.status();
}

int extractMember(ArcBytes* bytes, const ArcEntry& entry, MemberOutput::Writer* writer) {
  if (entry.originalSize > kArcMemberMax) return ARC_TOO_LARGE;
  ByteSource in(bytes, entry.dataOffset, entry.packedSize);
  MemberOutput output(entry.originalSize, writer);
  RunDecoder runs(&output);
  int status = ARC_OK;
  bool runCoded = false;
  switch (entry.method) {
    case 1:
    case 2:
      // Checked before any byte reaches the writer.
      if (entry.packedSize != entry.originalSize) return ARC_BAD_LENGTH;
      status = copyStored(&in, &output);
      break;
    case 3:
      status = copyStored(&in, &runs);
      runCoded = true;
      break;
    case 4:
      status = unsqueeze(&in, &runs);
      runCoded = true;
      break;
    case 5:
      status = uncrunchHashed(&in, &output);
      break;
    case 6:
      status = uncrunchHashed(&in, &runs);
      runCoded = true;
      break;
    case 8: {
      // The width byte is taken from the same source, so the codec starts at the byte after it.
      int maxBits = in.next();
      if (maxBits < 9 || maxBits > 12) return ARC_BAD_DATA;
      status = uncrunchDynamic(&in, maxBits, &runs);
      runCoded = true;
      break;
    }
    case 9:
      status = uncrunchDynamic(&in, 13, &output);
      break;
    default:
      return ARC_BAD_METHOD;
  }
  if (runCoded) {
    // The decoder feeds `output`, so it is finished first. Its status counts only if the codec
    // itself reported no error.
    runs.finish(output.full());
    if (status == ARC_OK) status = runs.status();
  }
  // The order of these checks picks the most basic cause. A failed write or read can also leave
  // the data short or damaged, so both are reported before the codec's status, and the length
  // before the CRC.
  if (!output.finish()) return ARC_WRITE_FAILED;
  if (bytes->failed()) return ARC_READ_FAILED;
  if (status != ARC_OK) return status;
  if (output.count() != entry.originalSize) return ARC_BAD_LENGTH;
  if (output.crc() != entry.crc) return ARC_BAD_CRC;
  return ARC_OK;
}

// `out` is emptied first; after an error it may hold the part decoded until then.
int extractMember(const std::vector<uint8_t>& file, const ArcEntry& entry, std::vector<uint8_t>* out) {
  out->clear();
  MemoryArcBytes bytes(file);
  VectorWriter writer(out);
  return extractMember(&bytes, entry, &writer);
}

const char* arcMethodName(uint8_t method) {
  switch (method) {
    case 1:
    case 2: return "Stored";
    case 3: return "Packed";
    case 4: return "Squeezed";
    case 5:
    case 6:
    // Method 7 has a name for listings only: extractMember answers it with ARC_BAD_METHOD.
    case 7: return "crunched";
    case 8: return "Crunched";
    case 9: return "Squashed";
  }
  return "Unknown";
}

EncodedData encodeSmallest(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> packed = packRuns(data);
  std::vector<uint8_t> squashed, lzw;
  if (packed == data) {
    squashed = crunchDynamic(data.data(), data.size(), kSquashBits);
    // Over data that packing leaves as it is, crunching makes the very codes of squashing, one
    // byte larger for its width byte, as long as the table never grows past 12-bit codes: fewer
    // than 4096 - 257 codes, which is certain when the squashed bits would not hold that many of
    // 9 bits. That is nearly every mail message without a run: it is coded once.
    size_t mostCodes = squashed.size() * 8 / kLzwInitialBits;
    // The limit is 4096 - 257 = 3839 codes, or 34551 bits at 9 bits each: up to 4318 squashed
    // bytes the second coding is skipped. `lzw` then stays empty, which loses nothing, as the
    // crunched form would be one byte larger than the squashed one.
    if (mostCodes >= (1u << kCrunchBits) - kLzwFirstFree) lzw = crunchDynamic(packed.data(), packed.size(), kCrunchBits);
  } else {
    crunchBoth(data, packed, &squashed, &lzw);
  }
  std::vector<uint8_t> crunched;
  if (!lzw.empty()) {
    crunched.push_back(static_cast<uint8_t>(kCrunchBits));
    crunched.insert(crunched.end(), lzw.begin(), lzw.end());
  }
  // An empty `crunched` means it was not made, so it must not count as size 0. The minimum is the
  // limit for squeeze, which gives up on any result that could not win.
  size_t smallest = std::min({data.size(), packed.size(), squashed.size(),
                              crunched.empty() ? SIZE_MAX : crunched.size()});
  std::vector<uint8_t> squeezed = squeeze(packed, smallest);

  // On a tie the method named first: stored, packed, crunched, squashed, squeezed.
  EncodedData best;
  size_t bestSize = data.size();
  std::vector<uint8_t>* bestBytes = nullptr;
  auto consider = [&](uint8_t method, std::vector<uint8_t>* bytes) {
    // The strict comparison lets the earlier method keep a tie: with packed and crunched both at
    // 80 bytes, method 3 stays. Empty candidates are those not made. If none beats the plain data,
    // bestBytes stays null and the default method 2 holds.
    if (!bytes->empty() && bytes->size() < bestSize) {
      best.method = method;
      bestSize = bytes->size();
      bestBytes = bytes;
    }
  };
  consider(3, &packed);
  consider(8, &crunched);
  consider(9, &squashed);
  consider(4, &squeezed);
  best.bytes = bestBytes ? std::move(*bestBytes) : data;
  return best;
}

// member.data must not be null. The sizes are cut to 32 bits without a check, so the caller has to
// keep to kArcMemberMax.
void appendNewMember(const NewMember& member, std::vector<uint8_t>* archive) {
  const std::vector<uint8_t>& data = *member.data;
  EncodedData encoded = encodeSmallest(data);
  const std::vector<uint8_t>& body = encoded.bytes;
  archive->push_back(kMarker);
  archive->push_back(encoded.method);
  uint8_t name[kNameField] = {};
  // At most 12 bytes are copied into the zeroed field, so the name is NUL-terminated even when a
  // longer one is cut.
  std::memcpy(name, member.name.data(), std::min(member.name.size(), kNameField - 1));
  archive->insert(archive->end(), name, name + kNameField);
  put32(archive, static_cast<uint32_t>(body.size()));
  put16(archive, member.date);
  put16(archive, member.time);
  // The CRC covers the original bytes, not `body`, because extractMember compares it with the
  // decoded output.
  put16(archive, crc16(data));
  put32(archive, static_cast<uint32_t>(data.size()));
  archive->insert(archive->end(), body.begin(), body.end());
}

void appendExistingMember(const std::vector<uint8_t>& file, const ArcEntry& entry,
                          std::vector<uint8_t>* archive) {
  // Header and data are copied in one piece, so a 25-byte method 1 header stays as it is. The
  // offsets are not checked: `entry` must come from readArchive on this same `file`, and `file`
  // must not be the vector behind `archive`.
  archive->insert(archive->end(), file.begin() + entry.headerOffset,
                  file.begin() + entry.dataOffset + entry.packedSize);
}

void appendEnd(const std::string& comment, std::vector<uint8_t>* archive) {
  archive->push_back(kMarker);
  archive->push_back(0);
  if (comment.empty()) return;
  size_t length = std::min(comment.size(), kArcCommentMax);
  uint8_t field[kArcCommentMax] = {};
  std::memcpy(field, comment.data(), length);
  archive->insert(archive->end(), field, field + kArcCommentMax);
  // The offset written at the end counts from the start of the vector, so `archive` must hold the
  // file from its first byte. Without members the marker takes bytes 0-1 and the comment field
  // 2-33, so the descriptor is at 34.
  size_t descriptor = archive->size();
  put16(archive, kDescriptorSize);
  archive->push_back(kTrailerVersion);
  archive->push_back(static_cast<uint8_t>(length));
  put16(archive, crc16(field, length));
  put16(archive, 0);
  archive->insert(archive->end(), kTrailerSignature, kTrailerSignature + 4);
  put32(archive, static_cast<uint32_t>(descriptor));
}

}  // namespace tools
