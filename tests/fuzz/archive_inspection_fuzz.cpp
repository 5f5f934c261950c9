// Archive inspection on arbitrary listings of PKUNZIP and PKXARC (printed by stand-ins).
//
// Input: two bytes (little-endian) for the length of the PKUNZIP listing, that listing, then the
// PKXARC listing. A bag is taken for a ZIP only when PKUNZIP announced it and showed the column
// heading, for an ARC only when PKUNZIP announced it without the heading and PKXARC announced it
// with its own; the listing file is gone afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bags/archive_inspection.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/listing_fuzz_area.h"

namespace {

bool containsNoCase(std::string text, std::string part) {
  for (std::string* s : {&text, &part})
    for (char& c : *s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text.find(part) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ListingFuzzArea area;
  runState.mainWindowRow = 1;
  FuzzInput in{data, size};
  const std::string zip = in.text(in.word());
  const std::string arc = in.rest();
  area.listing("pkunzip", zip);
  area.listing("pkxarc", arc);
  area.driveFile("MAILOUT/B0001201.010", "bag");

  ArchiveKind kind = inspectArchive("\\MAILOUT", "B0001201.010");
  if (kind == ArchiveKind::Zip && !containsNoCase(zip, "Searching ZIP:")) abort();
  if (kind == ArchiveKind::Arc && !containsNoCase(arc, "Searching:")) abort();
  if (kind != ArchiveKind::Zip && kind != ArchiveKind::Arc && kind != ArchiveKind::Corrupted) abort();
  if (area.driveFileExists("MAILOUT/H/QUILLFEN.DAT")) abort();
  // One result line, whatever the listing; a second one for a ZIP bag whose comment, asked for
  // whole, did not come back as the listing showed it (the stand-in prints the listing again):
  // that bag is left as it is.
  if (runState.mainWindowRow != 2 && !(kind == ArchiveKind::Corrupted && runState.mainWindowRow == 3))
    abort();
  return 0;
}
