// The member listing reader (the length and CRC of one member in an archiver's -v listing) on
// arbitrary listings, in a temporary folder mounted as the drive.
//
// Input: a byte for the kind (even ZIP, odd ARC) and the length of the member name (0-15), the
// name, then the listing. A member found has a line of its own that names it.
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "bags/member_copy_check.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string root;

void setUp() { root = mountScratchDrive("qf_member_fuzz"); }

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size == 0) return 0;
  FuzzInput in{data, size};
  const uint8_t first = in.byte();
  ArchiveKind kind = first & 1 ? ArchiveKind::Arc : ArchiveKind::Zip;
  std::string name = in.text((first >> 1) % 16);
  std::string listing = in.rest();
  ListedMember member;
  if (findListedMember(listing, name, kind, &member)) {
    if (name.empty() || upper(listing).find(upper(name)) == std::string::npos) abort();
  }
  return 0;
}
