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
#include <cstdint>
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
  GroupWriter(int maxBits, size_t expected) : maxBits_(maxBits) { out_.assign(expected + kRoom, 0); }

  // The widest code from here on; only while the codes are narrower than 12 bits, where the two
  // methods' widths still agree.
  void setMaxBits(int maxBits) { maxBits_ = maxBits; }

  // Writes `code`; `freeEntry` is the encoder's next free code at that moment, `clear` whether
  // the code is the clear code.
  void put(int code, int freeEntry, bool clear) {
    // A code of at most 13 bits, shifted by up to 7, spans at most three bytes.
    uint32_t bits = static_cast<uint32_t>(code) << (offset_ & 7);
    uint8_t* at = out_.data() + group_ + (offset_ >> 3);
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

  // The output: the finished groups and the bytes the last one uses.
  std::vector<uint8_t> finish() {
    out_.resize(group_ + static_cast<size_t>((offset_ + 7) / 8));
    return std::move(out_);
  }

  int width() const { return width_; }

 private:
  void nextGroup() {
    group_ += static_cast<size_t>(width_);
    offset_ = 0;
    if (group_ + kRoom > out_.size()) out_.resize(out_.size() + out_.size() / 2 + kRoom, 0);
  }

  static constexpr size_t kRoom = 32;

  int maxBits_;
  std::vector<uint8_t> out_;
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
    codes_.resize(slots);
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
  std::vector<uint16_t> codes_;
  size_t mask_ = 0;
};

// One coding with ratio checks `checkGap` input bytes apart, fed its input in stretches. A copy
// carries on from the same point: two codings of inputs that begin alike share that beginning.
class Crunch {
 public:
  // `tableBits` sizes the string table: codings that are to be copied into one another share it.
  Crunch(int maxBits, size_t checkGap, size_t size, int tableBits)
      : tableSize_(1 << maxBits), checkGap_(checkGap), checkpoint_(checkGap), writer_(maxBits, size / 2),
        table_(size, tableBits) {}

  // Codes data[from, to); the first stretch begins at 0. Stops early, returning where, before a
  // byte that would make the next free code pass `lastFree`.
  size_t feed(const uint8_t* data, size_t from, size_t to, int lastFree = INT32_MAX) {
    size_t in = from;
    if (in == 0 && in < to) prefix_ = data[in++];
    for (; in < to; ++in) {
      uint8_t byte = data[in];
      size_t slot;
      int code = table_.find(prefix_, byte, &slot);
      if (code >= 0) {
        prefix_ = code;
        continue;
      }
      if (freeEntry_ >= lastFree) break;
      writer_.put(prefix_, freeEntry_, false);
      if (freeEntry_ < tableSize_) {
        table_.add(slot, prefix_, byte, freeEntry_++);
      } else {
        filled_ = true;
        if (in + 1 >= checkpoint_) {
          checkpoint_ = in + 1 + checkGap_;
          uint64_t ratio = (static_cast<uint64_t>(in + 1) << 8) / std::max<size_t>(writer_.finished(), 1);
          if (ratio > bestRatio_) {
            bestRatio_ = ratio;
          } else {
            bestRatio_ = 0;
            table_.clear();
            freeEntry_ = kLzwFirstFree;
            writer_.put(kLzwClear, freeEntry_, true);
          }
        }
      }
      prefix_ = byte;
    }
    return in;
  }

  // Carries on as a coding of `maxBits` (while the codes are narrower than 12 bits).
  void setMaxBits(int maxBits) {
    tableSize_ = 1 << maxBits;
    writer_.setMaxBits(maxBits);
  }

  // The codes of everything fed; `size` is how much that was.
  std::vector<uint8_t> finish(size_t size) {
    if (size == 0) return {};
    writer_.put(prefix_, freeEntry_, false);
    return writer_.finish();
  }

  // Whether the table ever filled, and so whether the checks mattered.
  bool filled() const { return filled_; }

 private:
  int tableSize_;
  size_t checkGap_;
  size_t checkpoint_;
  GroupWriter writer_;
  StringTable table_;
  int freeEntry_ = kLzwFirstFree;
  uint64_t bestRatio_ = 0;
  int prefix_ = 0;
  bool filled_ = false;
};

// A coding that filled its table is made again with checks further apart; the smaller is kept.
std::vector<uint8_t> smallerOfBothGaps(std::vector<uint8_t> coded, bool filled, const uint8_t* data, size_t size,
                                       int maxBits) {
  if (!filled) return coded;
  Crunch other(maxBits, kLongCheckGap, size, maxBits);
  other.feed(data, 0, size);
  std::vector<uint8_t> longer = other.finish(size);
  return longer.size() < coded.size() ? std::move(longer) : std::move(coded);
}

}  // namespace

std::vector<uint8_t> crunchDynamic(const uint8_t* data, size_t size, int maxBits) {
  Crunch crunch(maxBits, kShortCheckGap, size, maxBits);
  crunch.feed(data, 0, size);
  bool filled = crunch.filled();
  return smallerOfBothGaps(crunch.finish(size), filled, data, size, maxBits);
}

void crunchBoth(const std::vector<uint8_t>& data, const std::vector<uint8_t>& packed, std::vector<uint8_t>* squashed,
                std::vector<uint8_t>* crunched) {
  // The two codings agree up to the first byte where the data and its packed form differ (a run
  // of three, a 0x90), as long as the codes are narrower than 12 bits (up to code 2,047 both widen
  // alike and neither table is full): that beginning is coded once. Mail has its runs late if at
  // all (the tear line), so a message is coded little more than once.
  size_t same = static_cast<size_t>(
      std::mismatch(data.begin(), data.end(), packed.begin(), packed.end()).first - data.begin());
  Crunch squash(kSquashBits, kShortCheckGap, std::max(data.size(), packed.size()), kSquashBits);
  size_t at = squash.feed(data.data(), 0, same, (1 << (kCrunchBits - 1)) - 1);
  Crunch crunch = squash;
  crunch.setMaxBits(kCrunchBits);
  squash.feed(data.data(), at, data.size());
  crunch.feed(packed.data(), at, packed.size());
  bool squashFilled = squash.filled(), crunchFilled = crunch.filled();
  *squashed = smallerOfBothGaps(squash.finish(data.size()), squashFilled, data.data(), data.size(), kSquashBits);
  *crunched = smallerOfBothGaps(crunch.finish(packed.size()), crunchFilled, packed.data(), packed.size(), kCrunchBits);
}

}  // namespace tools
