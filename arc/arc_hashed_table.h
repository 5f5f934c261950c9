// The string table of the early crunch (methods 5 and 6), shared by its decoder and the tests'
// encoder.
//
// The table has 4096 slots, one per 12-bit code. A new string (the string of code `pred` followed
// by one byte) goes to the slot its hash names; when that one is taken, it is chained from the end
// of that slot's chain to the first free slot from 101 places further on. The table starts with the
// 256 single bytes (pred kNoPred), hashed like every other string, and fills until no slot is free.
#pragma once

#include <cstdint>

namespace tools {

constexpr uint16_t kNoPred = 0xFFFF;

// The middle twelve bits of the square of the 16-bit key (pred + follower) | 0x800.
inline int hashedCrunchSlot(uint16_t pred, uint8_t follower) {
  uint32_t key = (static_cast<uint32_t>(pred + follower) | 0x0800) & 0xFFFF;
  return static_cast<int>(((key * key) >> 6) & 0x0FFF);
}

struct HashedTable {
  static constexpr int kSlots = 4096;
  bool used[kSlots] = {};
  uint16_t next[kSlots] = {};  // 0 ends a chain
  uint16_t pred[kSlots] = {};
  uint8_t follower[kSlots] = {};
  int count = 0;

  HashedTable() {
    for (int c = 0; c < 256; ++c) add(kNoPred, static_cast<uint8_t>(c));
  }

  bool full() const { return count == kSlots; }

  // The slot a new string would get; the table must not be full.
  int slotFor(uint16_t p, uint8_t f) const {
    int slot = hashedCrunchSlot(p, f);
    if (!used[slot]) return slot;
    return firstFreeAfter(endOfChain(slot));
  }

  int add(uint16_t p, uint8_t f) {
    int slot = hashedCrunchSlot(p, f);
    if (used[slot]) {
      int end = endOfChain(slot);
      slot = firstFreeAfter(end);
      next[end] = static_cast<uint16_t>(slot);
    }
    used[slot] = true;
    next[slot] = 0;
    pred[slot] = p;
    follower[slot] = f;
    ++count;
    return slot;
  }

  // The slot holding a string, or -1.
  int find(uint16_t p, uint8_t f) const {
    int slot = hashedCrunchSlot(p, f);
    if (!used[slot]) return -1;
    for (;;) {
      if (pred[slot] == p && follower[slot] == f) return slot;
      if (next[slot] == 0) return -1;
      slot = next[slot];
    }
  }

 private:
  int endOfChain(int slot) const {
    while (next[slot] != 0) slot = next[slot];
    return slot;
  }
  int firstFreeAfter(int slot) const {
    int free = (slot + 101) & (kSlots - 1);
    while (used[free]) free = (free + 1) & (kSlots - 1);
    return free;
  }
};

}  // namespace tools
