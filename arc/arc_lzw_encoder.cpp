// The LZW encoder of the dynamic crunch (methods 8 and 9).
//
// Greedy LZW over the code space of arc_dynamic_lzw.h. Once the string table is full it stays as it
// is while it keeps paying: at every check the ratio of input to output so far is compared with the
// best seen since the table was last cleared, and a ratio that no longer improves clears it, so that
// data whose character changes gets strings of its own. Checks every 2,048 input bytes, as the
// format's other writers make them, suit data that changes often; text that stays alike does better
// with checks 10,000 bytes apart. A member that fills the table is coded both ways and keeps the
// smaller; one that never fills it (every mail message) is coded once.
#include <algorithm>
#include <memory>

#include "arc/arc_codec.h"
#include "arc/arc_dynamic_lzw.h"

namespace tools {

namespace {

constexpr size_t kShortCheckGap = 2048;
constexpr size_t kLongCheckGap = 10000;

// Writes codes in groups: a group holds eight codes of the current width, is padded to its full
// width when cut short by a width change or a clear, and the last one keeps only the bytes it uses.
// The codes go straight into the zeroed output, which always has room for the group being written
// (at most 13 bytes, and the 2 a code spills over) and is cut to what was written at the end.
class GroupWriter {
 public:
  GroupWriter(int maxBits, size_t expected, std::vector<uint8_t>* out) : maxBits_(maxBits), out_(out) {
    out_->assign(expected + kRoom, 0);
  }

  // Writes `code`; `freeEntry` is the encoder's next free code at that moment, `clear` whether
  // the code is the clear code.
  void put(int code, int freeEntry, bool clear) {
    // A code of at most 13 bits, shifted by up to 7, spans at most three bytes.
    uint32_t bits = static_cast<uint32_t>(code) << (offset_ & 7);
    uint8_t* at = out_->data() + group_ + (offset_ >> 3);
    at[0] |= static_cast<uint8_t>(bits);
    at[1] |= static_cast<uint8_t>(bits >> 8);
    at[2] |= static_cast<uint8_t>(bits >> 16);
    offset_ += width_;
    if (offset_ == width_ * 8) nextGroup();
    if (clear || freeEntry > maxCode_) {
      if (offset_ > 0) nextGroup();
      width_ = clear ? kLzwInitialBits : width_ + 1;
      maxCode_ = lzwMaxCode(width_, maxBits_);
    }
  }

  // The bytes of the groups finished so far, which the ratio checks count.
  size_t finished() const { return group_; }

  // Cuts the output to the finished groups and the bytes the last one uses.
  void finish() { out_->resize(group_ + static_cast<size_t>((offset_ + 7) / 8)); }

 private:
  void nextGroup() {
    group_ += static_cast<size_t>(width_);
    offset_ = 0;
    if (group_ + kRoom > out_->size()) out_->resize(out_->size() + out_->size() / 2 + kRoom, 0);
  }

  static constexpr size_t kRoom = 32;

  int maxBits_;
  std::vector<uint8_t>* out_;
  int width_ = kLzwInitialBits;
  int maxCode_ = lzwMaxCode(kLzwInitialBits, maxBits_);
  size_t group_ = 0;  // where the current group begins
  int offset_ = 0;    // bits of it written
};

// The strings of the table, each the string of a code followed by one byte, found by open
// addressing. Sized for the strings the input can make, so that a short member clears little.
class StringTable {
 public:
  StringTable(size_t inputSize, int maxBits) {
    size_t strings = std::min(inputSize, static_cast<size_t>(1) << maxBits);
    size_t slots = 64;
    while (slots < 2 * strings) slots <<= 1;
    keys_.assign(slots, kEmpty);
    codes_.reset(new uint16_t[slots]);  // read only where a key was written
    mask_ = slots - 1;
  }

  // The code of the string `prefix` + `byte`, or -1; `*slot` is where it is or would go.
  int find(int prefix, uint8_t byte, size_t* slot) const {
    uint32_t key = static_cast<uint32_t>(prefix) << 8 | byte;
    size_t i = (key * 2654435761u) >> 7 & mask_;
    while (keys_[i] != kEmpty) {
      if (keys_[i] == key) {
        *slot = i;
        return codes_[i];
      }
      i = (i + 1) & mask_;
    }
    *slot = i;
    return -1;
  }

  void add(size_t slot, int prefix, uint8_t byte, int code) {
    keys_[slot] = static_cast<uint32_t>(prefix) << 8 | byte;
    codes_[slot] = static_cast<uint16_t>(code);
  }

  void clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> keys_;
  std::unique_ptr<uint16_t[]> codes_;
  size_t mask_ = 0;
};

// One coding with ratio checks `checkGap` input bytes apart; `*filled` tells whether the table
// ever filled, and so whether the checks mattered.
std::vector<uint8_t> crunchWithChecks(const uint8_t* data, size_t size, int maxBits, size_t checkGap,
                                      bool* filled) {
  std::vector<uint8_t> out;
  *filled = false;
  if (size == 0) return out;
  const int tableSize = 1 << maxBits;
  GroupWriter writer(maxBits, size / 2, &out);
  StringTable table(size, maxBits);
  int freeEntry = kLzwFirstFree;
  size_t checkpoint = checkGap;
  uint64_t bestRatio = 0;
  int prefix = data[0];
  for (size_t in = 1; in < size; ++in) {
    uint8_t byte = data[in];
    size_t slot;
    int code = table.find(prefix, byte, &slot);
    if (code >= 0) {
      prefix = code;
      continue;
    }
    writer.put(prefix, freeEntry, false);
    if (freeEntry < tableSize) {
      table.add(slot, prefix, byte, freeEntry++);
    } else {
      *filled = true;
      if (in + 1 >= checkpoint) {
        checkpoint = in + 1 + checkGap;
        uint64_t ratio = (static_cast<uint64_t>(in + 1) << 8) / std::max<size_t>(writer.finished(), 1);
        if (ratio > bestRatio) {
          bestRatio = ratio;
        } else {
          bestRatio = 0;
          table.clear();
          freeEntry = kLzwFirstFree;
          writer.put(kLzwClear, freeEntry, true);
        }
      }
    }
    prefix = byte;
  }
  writer.put(prefix, freeEntry, false);
  writer.finish();
  return out;
}

}  // namespace

std::vector<uint8_t> crunchDynamic(const uint8_t* data, size_t size, int maxBits) {
  bool filled = false;
  std::vector<uint8_t> out = crunchWithChecks(data, size, maxBits, kShortCheckGap, &filled);
  if (filled) {
    std::vector<uint8_t> other = crunchWithChecks(data, size, maxBits, kLongCheckGap, &filled);
    if (other.size() < out.size()) out = std::move(other);
  }
  return out;
}

}  // namespace tools
