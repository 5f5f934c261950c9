// The code space of ARC's dynamic crunch (methods 8 and 9), shared by its encoder and decoder.
//
// Codes start 9 bits wide and grow by one bit up to the method's widest (12 for method 8, whose
// data begins with that number; 13 for method 9). Codes 0-255 stand for the single bytes, 256
// clears the string table, new strings get 257 upwards until the table is full.
//
// Codes are stored low bits first in groups of as many bytes as the current width (eight codes).
// A group is cut short, padded to its full width, when the width grows or after a clear code; the
// last group of the data is cut to the bytes it uses. Both sides change the width at the same
// point: before the code that follows the one at which the next free code passed the widest code
// of the current width.
#pragma once

namespace tools {

constexpr int kLzwClear = 256;
constexpr int kLzwFirstFree = 257;
constexpr int kLzwInitialBits = 9;
constexpr int kCrunchBits = 12;  // method 8
constexpr int kSquashBits = 13;  // method 9

// The largest code that `bits` bits carry before the width grows. At the widest the table's size:
// the next free code never passes it, so the width stays.
constexpr int lzwMaxCode(int bits, int maxBits) { return bits == maxBits ? 1 << maxBits : (1 << bits) - 1; }

}  // namespace tools
