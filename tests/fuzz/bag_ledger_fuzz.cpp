// The bag ledger on an arbitrary previous ledger and an arbitrary new-member listing (printed by
// a stand-in for PKUNZIP), for a top-level bag of arbitrary name, size and stamp.
//
// Input: a byte for the bag (even: gathering bag G..., odd: bag B...; the rest picks the name),
// 4 bytes of size and 4 of stamp, two bytes for the length of the previous ledger, the ledger,
// then the listing. The answer is one of the three; the recorded inner names are bag names of at
// most 12 characters; the listing file is gone; the new ledger holds just what this run wrote.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bags/bag_ledger.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/listing_fuzz_area.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ListingFuzzArea area;
  if (size == 0) return 0;
  FuzzInput in{data, size};
  const uint8_t pick = in.byte();
  static const char* const kNames[] = {"G0000023.104", "G0001201", "B0001201.010", "b0001300.020"};
  std::string name = kNames[(pick & 1) * 2 + ((pick >> 1) & 1)];
  uint32_t bagSize = in.dword(), stamp = in.dword();
  const std::string ledger = in.text(in.word());
  area.listing("pkunzip", in.rest());
  area.driveFile("GT/QUILLFEN.DAT", ledger);
  area.driveFile("MAILOUT/" + name, "bag");

  runState.nestingDepth = 0;
  openBagLedger();
  int answer = testBagLedger(name, bagSize, stamp);
  if (answer != LEDGER_UNCHANGED && answer != LEDGER_CHANGED && answer != LEDGER_NONE) abort();
  if (area.driveFileExists("MAILOUT/H/QUILLFEN.DAT")) abort();
  for (const std::string& inner : recordedInnerNames()) {
    if (inner.empty() || inner.size() > 12 || (inner[0] != 'B' && inner[0] != 'G')) abort();
  }
  writeInnerNames();
  const size_t inners = recordedInnerNames().size();
  closePreviousLedger();
  closeBagLedger();

  const std::string written = area.readDriveFile("GT/QUILLFEN.DAT");
  size_t lines = 0;
  for (char c : written) lines += c == '\n';
  if (lines != inners) abort();
  return 0;
}
