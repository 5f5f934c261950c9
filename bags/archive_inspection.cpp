#include "bags/archive_inspection.h"

#include <limits>

#include "bags/member_copy_check.h"
#include "bags/result_line.h"
#include "run/sysop_notice.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "platform/string_helpers.h"

namespace {

// Listing lines are read whole: a long archive comment keeps its "Searching" line in one piece.
constexpr size_t kWholeLine = std::numeric_limits<size_t>::max();

// The comment on a "Searching" line: what follows the archive's name (which starts at
// `nameStart`) and one space, without a leading "- "; "????" when the line ends with the name
// (`commented` then false).
std::string commentOf(std::string line, size_t nameStart, bool* commented) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t space = nameStart < line.size() ? line.find(' ', nameStart) : std::string::npos;
  *commented = space != std::string::npos;
  if (!*commented) return "????";
  std::string comment = line.substr(space + 1);
  if (!comment.empty() && comment[0] == '-') comment.erase(0, comment.size() < 2 ? comment.size() : 2);
  return comment;
}

// What one listing showed: its "Searching" line with the comment on it, and whether the column
// heading stood two lines below that.
struct Listing {
  bool searching = false;
  bool headed = false;
  bool commented = false;  // the archive has a comment, not the "????" that stands for none
  std::string comment;
};

// Reads the listing file for its "Searching" line (`searching`, the archive's name from the
// character at `nameStart`) and the column heading (`columns`). The comment of a bag ("B...") is
// recorded for its repack.
Listing readListing(const char* searching, size_t nameStart, const char* columns,
                    const std::string& bagName) {
  Listing result;
  // Read as bytes: a comment may hold a Ctrl-Z, which would end a text stream on its line.
  platform::DosFile listing;
  if (!listing.open(kListingFile, "rb")) return result;
  std::string line;
  while (!result.searching && listing.getLine(&line, kWholeLine)) {
    result.searching = platform::beginsWithIgnoringCase(line, searching);
  }
  if (!result.searching) return result;
  result.comment = commentOf(line, nameStart, &result.commented);
  if (!bagName.empty() && bagName[0] == 'B') recordBagComment(result.comment);
  result.headed = listing.getLine(&line, kWholeLine) && listing.getLine(&line, kWholeLine) &&
                  platform::beginsWithIgnoringCase(line, columns);
  return result;
}

Listing listBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind) {
  if (!runInspectionListing(bagDirectory, bagName, kind)) return Listing();
  return kind == ArchiveKind::Zip ? readListing("Searching ZIP:", 15, " Length", bagName)
                                  : readListing("Searching:", 11, "Filename", bagName);
}

// A ZIP listing shows the comment on one line, every control character (a line end among them)
// as "?": a comment shown without a "?" is the comment itself. Any other is asked of the archiver
// whole, byte for byte, and taken only when it shows as the listing showed it (so that it is the
// same archive's comment); the bag's repack then gives back every line of it.
bool readWholeComment(const std::string& bagDirectory, const std::string& bagName,
                      const std::string& shown, std::string* whole) {
  if (shown.find('?') == std::string::npos) {
    *whole = shown;
    return true;
  }
  if (!runCommentListing(bagDirectory, bagName)) return false;
  platform::DosFile file;
  if (!file.open(kListingFile, "rb")) return false;
  whole->clear();
  char block[4096];
  for (size_t n; (n = file.read(block, sizeof block)) > 0 && whole->size() <= 0xFFFF;)
    whole->append(block, n);
  return platform::listingText(*whole) == shown;
}

int inspectionError = 0;

}  // namespace

int lastInspectionError() { return inspectionError; }

ArchiveKind inspectArchive(const std::string& bagDirectory, const std::string& bagName) {
  ArchiveKind result = ArchiveKind::Corrupted;
  std::string comment;
  // PKUNZIP first. Only a bag it announces but cannot read as a ZIP goes on to PKXARC. A listing
  // that could not be written (a full disk) says nothing of the bag: it is no corrupted bag.
  inspectionError = 0;
  Listing zip = listBag(bagDirectory, bagName, ArchiveKind::Zip);
  inspectionError = lastArchiverError();
  if (zip.searching && inspectionError == 0) {
    comment = zip.comment;
    if (zip.headed) {
      result = ArchiveKind::Zip;
    } else {
      Listing arc = listBag(bagDirectory, bagName, ArchiveKind::Arc);
      inspectionError = lastArchiverError();
      if (arc.searching) comment = arc.comment;
      if (arc.headed && inspectionError == 0) result = ArchiveKind::Arc;
    }
  }

  if (result == ArchiveKind::Corrupted && inspectionError != 0) {
    showSystemFailure(bagName, inspectionError);
  } else if (result == ArchiveKind::Corrupted) {
    showResultLine(140, bagName + "  //W<---  //YCORRUPTED BAG or UNKNOWN ARCHIVE TYPE",
                   bagName + "  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE");
    tellSysopOfBag(bagName, "CORRUPTED BAG or UNKNOWN ARCHIVE TYPE, Left As It Is");
  } else if (comment.size() >= 10 && comment[9] == ';') {
    // Shown in its place, but still given back whole on repack.
    showResultLine(9, bagName + " //C- ;XXXXXXXX (Non Displayable Comment)",
                   bagName + " - ;XXXXXXXX (Non Displayable Comment)");
  } else {
    showResultLine(9, bagName + " //C- " + comment, bagName + " - " + comment);
  }
  // The listing file holds the listing of the kind found: what the unpack must give whole.
  bool wholeTable = false;
  std::vector<ListedEntry> members;
  if (result != ArchiveKind::Corrupted) members = listedMembers(kListingFile, result, &wholeTable);
  recordListedMembers(std::move(members), wholeTable);
  // A ZIP bag's comment goes back whole, every line of it; one that cannot be read whole leaves
  // the bag as it is rather than have it repacked with part of its comment.
  if (result == ArchiveKind::Zip && !bagName.empty() && bagName[0] == 'B' && zip.commented) {
    std::string whole;
    if (readWholeComment(bagDirectory, bagName, zip.comment, &whole)) {
      recordBagComment(whole);
    } else if ((inspectionError = lastArchiverError()) != 0) {
      showSystemFailure(bagName, inspectionError);
      result = ArchiveKind::Corrupted;
    } else {
      showResultLine(12, bagName + "  //W<---  //YComment Not Read Whole, Left As It Is",
                     bagName + "  <---  Comment Not Read Whole, Left As It Is");
      tellSysopOfBag(bagName, "Comment Not Read Whole, Left As It Is");
      result = ArchiveKind::Corrupted;
    }
  }
  platform::deleteFile(kListingFile);
  return result;
}
