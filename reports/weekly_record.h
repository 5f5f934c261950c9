// The week's totals as QUILLFEN.STS keeps them: what the weekly ledger adds up and the weekly
// status report shows.
#pragma once

#include <cstdint>

// The one record of QUILLFEN.STS: 22 bytes, little-endian, in this order. The counts are 16 bits
// and add up with wrap-around; they are read as unsigned, so that a busy week never shows a
// negative number.
struct WeeklyLedgerRecord {
  // Clock time the week began, seconds since the start of 1970. Kept unsigned, so that the four
  // bytes hold every time until 2106.
  uint32_t weekStart = 0;
  uint16_t started = 0;
  uint16_t updated = 0;
  uint16_t updatedWithGaps = 0;
  uint16_t changed = 0;
  uint16_t left = 0;
  uint16_t loopingTrapped = 0;
  uint16_t zipBags = 0;
  uint16_t arcBags = 0;
  uint16_t encrypted = 0;
};
