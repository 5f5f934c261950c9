#include "bags/archive_inspection.h"

#include <limits>

#include "bags/member_copy_check.h"
#include "bags/result_line.h"
#include "run/sysop_notice.h"
#include "platform/dos_drive.h"
#include "platform/string_helpers.h"

namespace {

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

// The line of `text` that begins at `*at`, its line feed kept; false at the end.
bool nextLine(const std::string& text, size_t* at, std::string* line) {
  if (*at >= text.size()) return false;
  size_t end = text.find('\n', *at);
  end = end == std::string::npos ? text.size() : end + 1;
  *line = text.substr(*at, end - *at);
  *at = end;
  return true;
}

// Reads a listing for its "Searching" line (`searching`, the archive's name from the character at
// `nameStart`) and the column heading (`columns`). The comment of a bag ("B...") is recorded for its
// repack. Lines are taken whole, as bytes: a comment may hold a Ctrl-Z.
Listing readListing(const std::string& text, const char* searching, size_t nameStart,
                    const char* columns, const std::string& bagName) {
  Listing result;
  std::string line;
  size_t at = 0;
  while (!result.searching && nextLine(text, &at, &line)) {
    result.searching = platform::beginsWithIgnoringCase(line, searching);
  }
  if (!result.searching) return result;
  result.comment = commentOf(line, nameStart, &result.commented);
  if (!bagName.empty() && bagName[0] == 'B') recordBagComment(result.comment);
  result.headed = nextLine(text, &at, &line) && nextLine(text, &at, &line) &&
                  platform::beginsWithIgnoringCase(line, columns);
  return result;
}

Listing readListingOf(const std::string& text, ArchiveKind kind, const std::string& bagName) {
  return kind == ArchiveKind::Zip ? readListing(text, "Searching ZIP:", 15, " Length", bagName)
                                  : readListing(text, "Searching:", 11, "Filename", bagName);
}

// Collects the ZIP listing taken ahead, waiting for it when `wait`; false while it still runs.
bool collectZipAhead(ListingsAhead* ahead, bool wait) {
  if (ahead->zipEnded) return true;
  if (!ahead->zip.running() || (!wait && !ahead->zip.ended())) return false;
  ahead->zipUsable = ahead->zip.collect(&ahead->zipResult);
  ahead->zipEnded = true;
  return true;
}

// The listing of `kind` taken ahead, when there is one that is a result: it is taken as the run's
// last archiver run, as if it ran now.
bool takeAhead(ListingsAhead* ahead, ArchiveKind kind, std::string* text) {
  if (!ahead || ahead->bagName.empty()) return false;
  if (kind == ArchiveKind::Zip) {
    if (!collectZipAhead(ahead, true) || !ahead->zipUsable) return false;
    takeInspectionListing(ahead->zipResult, text);
    return true;
  }
  platform::BackgroundResult result;
  if (!ahead->arc.running() || !ahead->arc.collect(&result)) return false;
  takeInspectionListing(result, text);
  return true;
}

// The listing of the bag by the archiver of `kind`, read; its text stays in `text`.
Listing listBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                std::string* text, ListingsAhead* ahead) {
  if (!takeAhead(ahead, kind, text) && !runInspectionListing(bagDirectory, bagName, kind, text))
    return Listing();
  return readListingOf(*text, kind, bagName);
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
  if (!runCommentListing(bagDirectory, bagName, whole)) return false;
  return platform::listingText(*whole) == shown;
}

int inspectionError = 0;

}  // namespace

int lastInspectionError() { return inspectionError; }

void startListingsAhead(ListingsAhead* ahead, const std::string& bagDirectory, const std::string& bagName) {
  dropListingsAhead(ahead);
  if (!platform::fileVersion(bagDirectory + "\\" + bagName, &ahead->version)) return;
  if (startInspectionListing(bagDirectory, bagName, ArchiveKind::Zip, &ahead->zip)) ahead->bagName = bagName;
}

void moveListingsAheadOn(ListingsAhead* ahead, const std::string& bagDirectory) {
  // Once, as the ZIP listing is seen to have ended.
  if (ahead->bagName.empty() || ahead->zipEnded || !collectZipAhead(ahead, false) || !ahead->zipUsable) return;
  const Listing zip = readListingOf(ahead->zipResult.output, ArchiveKind::Zip, std::string());
  if (zip.searching && !zip.headed) startInspectionListing(bagDirectory, ahead->bagName, ArchiveKind::Arc, &ahead->arc);
}

void dropListingsAhead(ListingsAhead* ahead) {
  ahead->zip.abandon();
  ahead->arc.abandon();
  ahead->bagName.clear();
  ahead->version = platform::FileVersion();
  ahead->zipEnded = ahead->zipUsable = false;
  ahead->zipResult = platform::BackgroundResult();
}

ArchiveKind inspectArchive(const std::string& bagDirectory, const std::string& bagName, ListingsAhead* ahead,
                           const platform::FileVersion* seen) {
  // Listings taken of another bag, or of another version of this one (a mailer wrote it since),
  // say nothing of it.
  if (ahead && (ahead->bagName != bagName || !seen || !(ahead->version == *seen))) dropListingsAhead(ahead);
  ArchiveKind result = ArchiveKind::Corrupted;
  std::string comment;
  // PKUNZIP first. Only a bag it announces but cannot read as a ZIP goes on to PKXARC. A bag the
  // archiver could not read for a system error (a failing disk) is no corrupted bag.
  std::string listing;
  inspectionError = 0;
  Listing zip = listBag(bagDirectory, bagName, ArchiveKind::Zip, &listing, ahead);
  inspectionError = lastArchiverError();
  if (zip.searching && inspectionError == 0) {
    comment = zip.comment;
    if (zip.headed) {
      result = ArchiveKind::Zip;
    } else {
      Listing arc = listBag(bagDirectory, bagName, ArchiveKind::Arc, &listing, ahead);
      inspectionError = lastArchiverError();
      if (arc.searching) comment = arc.comment;
      if (arc.headed && inspectionError == 0) result = ArchiveKind::Arc;
    }
  }

  if (ahead) dropListingsAhead(ahead);  // an ARC listing the inspection did not need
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
  // The last listing is the one of the kind found: what the unpack must give whole.
  bool wholeTable = false;
  std::vector<ListedEntry> members;
  if (result != ArchiveKind::Corrupted) members = listedMembers(listing, result, &wholeTable);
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
  return result;
}
