// The LZW decoders of ARC: the early crunch with its hashed string table (methods 5 and 6) and the
// dynamic crunch with growing code widths and a clear code (methods 8 and 9). Both read their codes
// from a stream and hand every string on as soon as it is decoded.
#include <algorithm>
#include <cstring>
#include <memory>

#include "arc/arc_codec.h"
#include "arc/arc_dynamic_lzw.h"
#include "arc/arc_hashed_table.h"

namespace tools {

namespace {

// --- Early crunch: 12-bit codes, two to three bytes high bits first, no clear code, no end code,
// over the hashed string table.

// Reads the 12-bit codes: two codes from every three bytes.
class TwelveBitReader {
 public:
  explicit TwelveBitReader(ByteSource* in) : in_(in) {}
  // The next code, or -1 when fewer than 12 bits are left.
  int next() {
    if (!half_) {
      int a = in_->next();
      if (a < 0) return -1;
      int b = in_->next();
      if (b < 0) return -1;
      kept_ = b;
      half_ = true;
      return a << 4 | b >> 4;
    }
    half_ = false;
    int c = in_->next();
    if (c < 0) return -1;
    return (kept_ & 0x0F) << 8 | c;
  }

 private:
  ByteSource* in_;
  bool half_ = false;
  int kept_ = 0;
};

// Hands on the string of `code`; returns its first byte, or -1 when `out` wants no more. A string
// is never longer than the table has slots: each one extends a string added before it.
int emitString(const HashedTable& table, int code, BlockedOutput* out, uint8_t* buffer) {
  uint8_t* end = buffer + HashedTable::kSlots;
  uint8_t* at = end;
  while (table.pred[code] != kNoPred && at > buffer + 1) {
    *--at = table.follower[code];
    code = table.pred[code];
  }
  *--at = table.follower[code];
  return out->put(at, static_cast<size_t>(end - at)) ? *at : -1;
}

// --- Dynamic crunch: codes of 9 bits up to `maxBits`, low bits first, read in groups of as many
// bytes as the code width (a group is cut short when the width changes or a clear code comes).
// Code 256 clears the table; new strings start at 257. arc_dynamic_lzw.h has the whole layout.

constexpr int kClear = kLzwClear;
constexpr int kFirstFree = kLzwFirstFree;

class GroupReader {
 public:
  GroupReader(ByteSource* in, int maxBits) : in_(in), maxBits_(maxBits), maxMaxCode_(1 << maxBits) {}

  // The next code, or -1 at the end of the data. `freeEntry` is the decoder's next free code.
  int next(int freeEntry) {
    if (clear_ || offset_ >= bits_ || freeEntry > maxCode_) {
      if (freeEntry > maxCode_) {
        ++width_;
        maxCode_ = width_ == maxBits_ ? maxMaxCode_ : (1 << width_) - 1;
      }
      if (clear_) {
        width_ = 9;
        maxCode_ = (1 << 9) - 1;
        clear_ = false;
      }
      std::memset(group_, 0, sizeof group_);
      int take = 0;
      for (int c; take < width_ && (c = in_->next()) >= 0;) group_[take++] = static_cast<uint8_t>(c);
      if (take == 0) return -1;
      offset_ = 0;
      bits_ = take * 8 - (width_ - 1);
      if (bits_ <= 0) return -1;
    }
    // A code of at most 13 bits, shifted by up to 7, lies in three bytes of the group.
    const uint8_t* at = group_ + (offset_ >> 3);
    uint32_t bits = static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) >> (offset_ & 7);
    int code = static_cast<int>(bits & ((1u << width_) - 1));
    offset_ += width_;
    return code;
  }

  void clear() { clear_ = true; }

 private:
  ByteSource* in_;
  int maxBits_;
  int maxMaxCode_;
  int width_ = 9;
  int maxCode_ = (1 << 9) - 1;
  bool clear_ = false;
  uint8_t group_[16] = {};
  int offset_ = 0;
  int bits_ = 0;
};

}  // namespace

int uncrunchHashed(ByteSource* in, ByteSink* out) {
  auto table = std::make_unique<HashedTable>();
  std::vector<uint8_t> buffer(HashedTable::kSlots);
  TwelveBitReader codes(in);
  BlockedOutput block(out);
  int old = codes.next();
  if (old < 0) return ARC_OK;
  if (!table->used[old]) return ARC_BAD_DATA;
  if (emitString(*table, old, &block, buffer.data()) < 0) return ARC_OK;
  for (int code; (code = codes.next()) >= 0;) {
    if (table->used[code]) {
      int first = emitString(*table, code, &block, buffer.data());
      if (first < 0) return ARC_OK;
      if (!table->full()) table->add(static_cast<uint16_t>(old), static_cast<uint8_t>(first));
    } else {
      // A code not yet in the table is the string about to be added: the previous string and
      // its own first byte.
      if (table->full()) return block.damaged(ARC_BAD_DATA);
      int oldFirst = emitString(*table, old, &block, buffer.data());
      if (oldFirst < 0) return ARC_OK;
      if (table->slotFor(static_cast<uint16_t>(old), static_cast<uint8_t>(oldFirst)) != code) {
        return block.damaged(ARC_BAD_DATA);
      }
      uint8_t first = static_cast<uint8_t>(oldFirst);
      if (!block.put(&first, 1)) return ARC_OK;
      table->add(static_cast<uint16_t>(old), first);
    }
    old = code;
  }
  block.flush();
  return ARC_OK;
}

int uncrunchDynamic(ByteSource* in, int maxBits, ByteSink* out) {
  const int maxMaxCode = 1 << maxBits;
  // The table is read only below the next free code, and every entry there is written first: only
  // the single bytes are set up (a member of a few kilobytes uses a few hundred entries of 8,192).
  std::unique_ptr<uint16_t[]> prefix(new uint16_t[static_cast<size_t>(maxMaxCode)]);
  std::unique_ptr<uint8_t[]> suffix(new uint8_t[static_cast<size_t>(maxMaxCode)]);
  // The length of each code's string, so that it is written in place from its end: each code's
  // prefix is an older code, so none is longer than the table, plus the byte a code not yet
  // defined repeats.
  std::unique_ptr<uint16_t[]> length(new uint16_t[static_cast<size_t>(maxMaxCode)]);
  for (int c = 0; c < 256; ++c) {
    suffix[c] = static_cast<uint8_t>(c);
    length[c] = 1;
  }
  static_assert(BlockedOutput::kRoom >= (1 << kSquashBits) + 1);
  GroupReader reader(in, maxBits);
  BlockedOutput block(out);
  int freeEntry = kFirstFree;
  int old = -1;
  uint8_t finchar = 0;
  for (int code; (code = reader.next(freeEntry)) >= 0;) {
    if (code == kClear) {
      reader.clear();
      freeEntry = kFirstFree;
      old = -1;
      continue;
    }
    int incode = code;
    bool undefined = code >= freeEntry;
    if (undefined) {
      if (code > freeEntry || old < 0) return block.damaged(ARC_BAD_DATA);
    } else if (old < 0 && code >= 256) {
      return block.damaged(ARC_BAD_DATA);
    }
    size_t size = undefined ? length[old] + 1u : length[code];
    uint8_t* at = block.room(size);
    if (at == nullptr) return ARC_OK;
    at += size;
    if (undefined) {
      *--at = finchar;
      code = old;
    }
    while (code >= 256) {
      *--at = suffix[code];
      code = prefix[code];
    }
    finchar = static_cast<uint8_t>(code);
    *--at = finchar;
    block.commit(size);
    if (old >= 0 && freeEntry < maxMaxCode) {
      prefix[freeEntry] = static_cast<uint16_t>(old);
      suffix[freeEntry] = finchar;
      length[freeEntry] = static_cast<uint16_t>(length[old] + 1);
      ++freeEntry;
    }
    old = incode;
  }
  block.flush();
  return ARC_OK;
}

}  // namespace tools
