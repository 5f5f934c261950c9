// The LZW decoders of ARC: the early crunch with its hashed string table (methods 5 and 6) and the
// dynamic crunch with growing code widths and a clear code (methods 8 and 9).
#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/arc_codec.h"
#include "tools/arc_dynamic_lzw.h"
#include "tools/arc_hashed_table.h"

namespace tools {

namespace {

// --- Early crunch: 12-bit codes, two to three bytes high bits first, no clear code, no end code,
// over the hashed string table.

// Appends the string of `code` to `out`, cut at `limit` bytes; returns its first byte, or -1 when
// the limit was reached.
int emitString(const HashedTable& table, int code, size_t limit, std::vector<uint8_t>* out,
               std::vector<uint8_t>* stack) {
  stack->clear();
  while (table.pred[code] != kNoPred) {
    stack->push_back(table.follower[code]);
    code = table.pred[code];
  }
  stack->push_back(table.follower[code]);
  size_t room = limit - out->size();
  out->insert(out->end(), stack->rbegin(), stack->rbegin() + std::min(room, stack->size()));
  return out->size() >= limit ? -1 : stack->back();
}

// --- Dynamic crunch: codes of 9 bits up to `maxBits`, low bits first, read in groups of as many
// bytes as the code width (a group is cut short when the width changes or a clear code comes).
// Code 256 clears the table; new strings start at 257. arc_dynamic_lzw.h has the whole layout.

constexpr int kClear = kLzwClear;
constexpr int kFirstFree = kLzwFirstFree;

class GroupReader {
 public:
  GroupReader(const uint8_t* data, size_t size, int maxBits)
      : data_(data), size_(size), maxBits_(maxBits), maxMaxCode_(1 << maxBits) {}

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
      size_t take = std::min<size_t>(static_cast<size_t>(width_), size_ - pos_);
      if (take == 0) return -1;
      std::memset(group_, 0, sizeof group_);
      std::memcpy(group_, data_ + pos_, take);
      pos_ += take;
      offset_ = 0;
      bits_ = static_cast<int>(take) * 8 - (width_ - 1);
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
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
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

int uncrunchHashed(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>* out) {
  out->clear();
  auto table = std::make_unique<HashedTable>();
  std::vector<uint8_t> stack;
  size_t bitPos = 0;
  size_t totalBits = size * 8;
  auto getCode = [&]() -> int {
    if (totalBits - bitPos < 12) return -1;
    size_t byte = bitPos >> 3;
    int code = (bitPos & 7) == 0 ? (data[byte] << 4) | (data[byte + 1] >> 4)
                                 : ((data[byte] & 0x0F) << 8) | data[byte + 1];
    bitPos += 12;
    return code;
  };
  int old = getCode();
  if (old < 0) return ARC_OK;
  if (!table->used[old]) return ARC_BAD_DATA;
  if (emitString(*table, old, limit, out, &stack) < 0) return ARC_OK;
  for (int code; (code = getCode()) >= 0;) {
    int first;
    if (table->used[code]) {
      first = emitString(*table, code, limit, out, &stack);
      if (first < 0) return ARC_OK;
      if (!table->full()) table->add(static_cast<uint16_t>(old), static_cast<uint8_t>(first));
    } else {
      // A code not yet in the table is the string about to be added: the previous string and
      // its own first byte.
      if (table->full()) return ARC_BAD_DATA;
      int oldFirst = emitString(*table, old, limit, out, &stack);
      if (oldFirst < 0) return ARC_OK;
      if (table->slotFor(static_cast<uint16_t>(old), static_cast<uint8_t>(oldFirst)) != code) {
        return ARC_BAD_DATA;
      }
      out->push_back(static_cast<uint8_t>(oldFirst));
      if (out->size() >= limit) return ARC_OK;
      table->add(static_cast<uint16_t>(old), static_cast<uint8_t>(oldFirst));
    }
    old = code;
  }
  return ARC_OK;
}

int uncrunchDynamic(const uint8_t* data, size_t size, int maxBits, size_t limit,
                    std::vector<uint8_t>* out) {
  out->clear();
  const int maxMaxCode = 1 << maxBits;
  std::vector<uint16_t> prefix(static_cast<size_t>(maxMaxCode));
  std::vector<uint8_t> suffix(static_cast<size_t>(maxMaxCode));
  for (int c = 0; c < 256; ++c) suffix[c] = static_cast<uint8_t>(c);
  std::vector<uint8_t> stack;
  GroupReader reader(data, size, maxBits);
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
    stack.clear();
    if (code >= freeEntry) {
      if (code > freeEntry || old < 0) return ARC_BAD_DATA;
      stack.push_back(finchar);
      code = old;
    } else if (old < 0 && code >= 256) {
      return ARC_BAD_DATA;
    }
    while (code >= 256) {
      stack.push_back(suffix[code]);
      code = prefix[code];
    }
    finchar = static_cast<uint8_t>(code);
    stack.push_back(finchar);
    size_t room = limit - out->size();
    out->insert(out->end(), stack.rbegin(), stack.rbegin() + std::min(room, stack.size()));
    if (out->size() >= limit) return ARC_OK;
    if (old >= 0 && freeEntry < maxMaxCode) {
      prefix[freeEntry] = static_cast<uint16_t>(old);
      suffix[freeEntry] = finchar;
      ++freeEntry;
    }
    old = incode;
  }
  return ARC_OK;
}

}  // namespace tools
