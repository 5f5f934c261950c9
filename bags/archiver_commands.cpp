#include "bags/archiver_commands.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "bags/bag_room.h"
#include "bags/member_copy_check.h"
#include "platform/command.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/string_helpers.h"
#include "run/housekeeping.h"
#include "run/run_log.h"
#include "run/run_outcome.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"
#include "textwin/markup_printer.h"

const char kTrapDirectory[] = "\\MAILOUT\\H\\TRAP";

namespace {

// The buffers the lines are built in: one name in the short one, two names in the long one, the
// listings in the long one too.
constexpr size_t kShortLine = 100;
constexpr size_t kLongLine = 150;

// What one unpack may put on the disk, all its members together: twice what one member may be
// (the archivers refuse a member of more than 512 MiB), so that any bag of two such members still
// passes, while a small bag of many large members (a bomb) never fills the disk.
constexpr uint64_t kUnpackMax = uint64_t(1) << 30;

// Where looping bags are stored.
const char kLooping[] = "\\MAILOUT\\LOOPING";

std::string recordedComment;
bool commentRecorded = false;
// What the last archiver run reported beyond its exit status: the version it put in a bag's
// place, and the system error that stopped it (0: none).
struct ArchiverReport {
  bool written = false;
  platform::FileVersion version;
  int error = 0;
};
ArchiverReport lastReport;
// The archiver of the last command when it could not be started at all ("PKUNZIP"); else empty.
std::string notStartedProgram;
// The system error the last unpack of a bag's messages reported, for the check of what it gave.
int unpackError = 0;

ArchiverReport readReport(const std::string& text) {
  ArchiverReport report;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 8, "version ") == 0) {
      report.written = platform::readVersionText(line.substr(8), &report.version);
    } else if (line.compare(0, 6, "error ") == 0) {
      report.error = std::atoi(line.c_str() + 6);
    }
  }
  return report;
}
std::vector<ListedEntry> listedMembersOfBag;
bool listedMembersWhole = false;  // the listing they come from reached its totals

bool isZip(ArchiveKind kind) { return kind == ArchiveKind::Zip; }

// The line of a bag's inspection listing, its folder and name to fill in.
const char* inspectionFormat(ArchiveKind kind) { return isZip(kind) ? "PKUNZIP -v %s\\%s" : "PKXARC -v %s\\%s"; }

// One result line for `name`: in the main window, then in the run log; the sysop's line on standard
// error, and with `why` the reason too, on standard error and in the log.
void reportBag(const std::string& name, const char* screenText, const char* logText,
               const std::string& why = std::string()) {
  WindowPrintf(runState.mainWindow, static_cast<int16_t>(3 * runState.nestingDepth + 1),
               runState.mainWindowRow, 0, 12, "%s  //W<---  //Y%s", name.c_str(), screenText);
  raiseMainWindowRow(runState.mainWindowRow);
  logLine("%s  <---  %s", name.c_str(), logText);
  if (why.empty())
    tellSysopOfBag(name, logText);
  else
    tellSysopAndLogOfBag(name, std::string(logText) + ": " + why);
}

// Formats a command line into a buffer of `bufferSize` characters (terminator included) and runs
// it. A line that does not fit is not run: the bag is named on screen and in the log instead.
bool runFittingWith(const std::vector<std::string>& environment, const platform::CommandData& data,
                    size_t bufferSize, const std::string& bagName, const char* format, va_list args) {
  char line[kLongLine];
  int length = std::vsnprintf(line, bufferSize, format, args);
  if (length < 0 || static_cast<size_t>(length) >= bufferSize) {
    reportBag(bagName, "Command Line Too Long, Bag Left As It Is",
              "Command Line Too Long, Bag Left As It Is");
    return false;
  }
  // Whatever the archiver reports (the version it wrote, the system error that stopped it) is kept
  // for the caller.
  std::string report;
  platform::CommandData withReport = data;
  withReport.handedBack = &report;
  notStartedProgram.clear();
  if (platform::runCommandLine(line, environment, withReport) < 0) {
    // An archiver that never ran has said nothing of the bag: that is a failure of the system,
    // never a corrupted bag. The sysop hears once which archiver could not be started; one that
    // is not there at all was named at start with where it was looked for.
    const int error = platform::lastError();
    notStartedProgram.assign(line, 0, std::string(line).find(' '));
    if (error != ENOENT || platform::programFound(notStartedProgram))
      tellSysopAndLog(notStartedProgram + " could not be started: " + systemReason(error) +
                      (error == ENOENT ? " (looked for beside quillfen, then along PATH)" : ""));
    lastReport = ArchiverReport();
    lastReport.error = error;
    return true;
  }
  lastReport = readReport(report);
  return true;
}

bool runFitting(size_t bufferSize, const std::string& bagName, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

bool runFitting(size_t bufferSize, const std::string& bagName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool fitted = runFittingWith({}, {}, bufferSize, bagName, format, args);
  va_end(args);
  return fitted;
}

// An unpack into a work folder of the run's own (\MAILOUT\H and what lies in it) whose files are
// all dropped when one of them is not whole: a bag's messages, a trapped member's copy. The
// archiver is told so (kWorkFolderVariable), and may write each member under its own name at
// once; a file cut short there (the archiver killed on its own) is never taken for a member, and
// the folder is cleared at the next start. Not for a gathering bag's inner bags: one that did not
// come out whole must not stand there at all, since the repack puts back whatever stands there.
bool runUnpack(size_t bufferSize, const std::string& bagName, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

bool runUnpack(size_t bufferSize, const std::string& bagName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool fitted = runFittingWith({std::string(platform::kWorkFolderVariable) + "=1"}, {}, bufferSize, bagName,
                               format, args);
  va_end(args);
  return fitted;
}

// The same for a listing: what the archiver writes on its standard output lands in `listing`.
bool runListing(std::string* listing, const std::string& bagName, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

bool runListing(std::string* listing, const std::string& bagName, const char* format, ...) {
  listing->clear();
  platform::CommandData data;
  data.output = listing;
  va_list args;
  va_start(args, format);
  bool fitted = runFittingWith({}, data, kLongLine, bagName, format, args);
  va_end(args);
  return fitted;
}

// Whether the bag no longer is the version the run expected: the archiver left it alone for that.
bool changedFrom(const std::string& bagDirectory, const std::string& bagName,
                 const platform::FileVersion* expected) {
  if (!expected) return false;
  platform::FileVersion now;
  platform::fileVersion(bagDirectory + "\\" + bagName, &now);
  return !(now == *expected);
}

// A repack of what was unpacked from the bag itself. The archiver is told which version of a
// top-level bag this run worked from, and leaves the bag as it is when it finds another
// (kArchiveVersionVariable). When it puts a rewrite in the bag's place it hands back the version
// it put there, and `expected` becomes that version; otherwise it stays as it was (the bag is
// still that version, or it changed). It is told too that what it moves in are copies of the
// bag's own members (kMovedCopiesVariable): its rename need not be flushed before they go, since
// a power cut that loses it leaves the bag as it was, every message in it, and the bag ledger then
// finds a version it did not record. The rewrite's own data is still flushed before the rename.
// A deletion (`repack` false) moves nothing in, and keeps its flush. `input`, when given, is the
// archiver's standard input.
bool runRewrite(platform::FileVersion* expected, bool repack, const std::string* input, size_t bufferSize,
                const std::string& bagName, const char* format, ...) __attribute__((format(printf, 6, 7)));

bool runRewrite(platform::FileVersion* expected, bool repack, const std::string* input, size_t bufferSize,
                const std::string& bagName, const char* format, ...) {
  platform::CommandData data;
  data.input = input;
  std::vector<std::string> environment;
  if (repack) environment.push_back(std::string(platform::kMovedCopiesVariable) + "=1");
  if (expected)
    environment.push_back(std::string(platform::kArchiveVersionVariable) + "=" +
                          platform::versionText(*expected));
  va_list args;
  va_start(args, format);
  bool fitted = runFittingWith(environment, data, bufferSize, bagName, format, args);
  va_end(args);
  if (fitted && expected && lastReport.written) *expected = lastReport.version;
  return fitted;
}

// Whether a file's data has reached the disk (the archivers leave what they extract in the cache):
// the copy must survive a power cut before the member is deleted from its gathering bag.
bool onDisk(const std::string& path) {
  platform::DosFile file;
  return file.open(path, "rb") && file.sync();
}

bool beginsWithOneOf(const std::string& name, const char* initials) {
  if (name.empty()) return false;
  const char initial = static_cast<char>(name[0] & ~0x20);
  for (const char* c = initials; *c; ++c)
    if (initial == *c) return true;
  return false;
}

// Whether a listed member is a file of the kind the unpack extracts: a plain DOS name beginning
// with one of `initials`.
bool isListedOf(const ListedEntry& listed, const char* initials) {
  return platform::isDosFileName(listed.name) && beginsWithOneOf(listed.name, initials);
}

// Whether the unpack with `initials` has anything to take out of the last inspected bag. A bag
// whose whole listing shows none (a gathering bag whose every inner bag was trapped, a bag without
// messages) is not handed to the archiver at all: it would only say on standard error that nothing
// matched, as if something were wrong. A member whose name is no plain DOS name counts, so that
// the archiver still names it as left in the archive; a listing cut short counts as showing all.
bool anyListedWithInitial(const char* initials) {
  if (!listedMembersWhole) return true;
  for (const ListedEntry& listed : listedMembersOfBag)
    if (beginsWithOneOf(listed.name, initials)) return true;
  return false;
}

// Whether the members an unpack would extract (listed names beginning with one of `initials`)
// may go into the current directory: together no more than kUnpackMax, and with room on its disk
// for what the whole turn of the bag takes (bag_room.h). Their listed lengths are added up before
// anything is extracted; a bag that does not fit is named with what it needs and the room there
// is, and left as it is. When the disk cannot tell its room, the bag goes ahead: the bounds the
// archivers keep for each member still hold, and a write that fails is reported as such.
bool unpackFits(const std::string& bagDirectory, const std::string& bagName, const char* initials) {
  std::vector<uint64_t> lengths;
  for (const ListedEntry& listed : listedMembersOfBag)
    if (isListedOf(listed, initials)) lengths.push_back(listed.member.length);
  platform::DiskRoom disk;
  const bool known = platform::diskRoom(platform::currentDirectory(), &disk) == 0 && disk.known;
  platform::FileInfo bag;
  if (!platform::fileInfo(bagDirectory + "\\" + bagName, &bag)) bag.size = 0;
  const BagRoom room = roomForBag(lengths, initials[0] == 'M', bag.size, known ? disk.block : 1,
                                  platform::overwritesInPlace(platform::currentDirectory()));
  if (room.unpack > kUnpackMax) {
    const std::string text = platform::formatString(
        "Would Unpack To %lu MB, Over %lu MB, Left As It Is",
        static_cast<unsigned long>((room.unpack + (1u << 20) - 1) >> 20),
        static_cast<unsigned long>(kUnpackMax >> 20));
    reportBag(bagName, text.c_str(), text.c_str());
    return false;
  }
  if (!known || room.needed <= disk.free) return true;
  const std::string needs = sizeText(room.needed, true), free = sizeText(disk.free, false);
  const std::string screen = "Needs " + needs + ", " + free + " Free, Disk Too Full, Left As It Is";
  const std::string log = "Would Unpack To " + sizeText(room.unpack, true) + ", Needs " + needs +
                          " In All, " + free + " Free, Disk Too Full, Left As It Is";
  reportBag(bagName, screen.c_str(), log.c_str());
  noteWorkFailed();
  return false;
}

// A member that did not come out whole is the drive's failure, not the bag's, when the disk ran
// short of room on the way (a damaged member or a bomb is the bag's own).
void noteIfDiskRanShort() {
  constexpr uint64_t kShortOfRoom = uint64_t(1) << 20;
  platform::DiskRoom disk;
  if (platform::diskRoom(platform::currentDirectory(), &disk) == 0 && disk.known &&
      disk.free < kShortOfRoom)
    noteWorkFailed();
}

}  // namespace

int runCommand(const std::string& commandLine, const std::vector<std::string>& environment) {
  return platform::runCommandLine(commandLine, environment);
}

bool unpackGatheringBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind) {
  if (!unpackFits(bagDirectory, bagName, "BG")) return false;
  if (!anyListedWithInitial("BG")) return true;
  if (!runFitting(kShortLine, bagName, isZip(kind) ? "PKUNZIP -o %s\\%s B*.* G*.* >NUL"
                                                   : "PKXARC -r %s\\%s B*.* G*.* >NUL",
                  bagDirectory.c_str(), bagName.c_str()))
    return false;
  // A full disk (or another failure of the system) is named once, for the gathering bag.
  const int error = lastReport.error;
  bool whole = true;
  {
    // An inner bag the archiver could not give whole stays in the gathering bag as it came (the
    // repack only replaces what stands here); it is named, one level in, as left there.
    OneLevelDown inner;
    for (const ListedEntry& listed : listedMembersOfBag) {
      if (isListedOf(listed, "BG") && !fileMatchesMember(listed.name, kind, listed.member)) {
        const std::string text = "Not Unpacked From " + bagName + ", Left In It";
        if (error == 0) reportBag(platform::upperCase(listed.name), text.c_str(), text.c_str());
        whole = false;
      }
    }
  }
  if (!whole) noteIfDiskRanShort();
  if (!whole && error != 0) showSystemFailure(bagName, error);
  return whole;
}

RepackResult repackGatheringBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                                platform::FileVersion* expected) {
  const std::string workDirectory = platform::currentDirectory();
  if (!runRewrite(expected, true, nullptr, kShortLine, bagName,
                  isZip(kind) ? "PKZIP -m %s\\%s B*.* G*.* >NUL" : "PKARC -m %s\\%s B*.* G*.* >NUL",
                  bagDirectory.c_str(), bagName.c_str()))
    return RepackResult::Left;
  if (!anyMatch(workDirectory + "\\B*.*") && !anyMatch(workDirectory + "\\G*.*")) return RepackResult::Repacked;
  if (changedFrom(bagDirectory, bagName, expected)) return RepackResult::Changed;
  if (lastReport.error != 0)
    showSystemFailure(bagName, lastReport.error);
  else
    reportBag(bagName, "Gathering Bag Not Repacked, Left As It Is",
              "Gathering Bag Not Repacked, Left As It Is");
  return RepackResult::Left;
}

bool unpackBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind) {
  raise(isZip(kind) ? runCounters.zipBags : runCounters.arcBags);
  unpackError = 0;
  bool whole = unpackFits(bagDirectory, bagName, "M") &&
               (!anyListedWithInitial("M") ||
                runUnpack(kShortLine, bagName,
                          isZip(kind) ? "PKUNZIP -o %s\\%s M*.* >NUL" : "PKXARC -r %s\\%s M*.* >NUL",
                           bagDirectory.c_str(), bagName.c_str()));
  if (whole) unpackError = lastReport.error;
  if (!whole) {
    noteIfDiskRanShort();
    abandonUnpackedBag();
  }
  return whole;
}

bool messageIsListed(const std::string& name, const MemberSum& sum) {
  const std::string upper = platform::upperCase(name);
  for (const ListedEntry& listed : listedMembersOfBag)
    if (isListedOf(listed, "M") && platform::upperCase(listed.name) == upper) return sum.matches(listed.member);
  return false;
}

bool messagesUnpackedWhole(const std::string& bagName, ArchiveKind kind,
                           const std::set<std::string>& confirmed) {
  // A message the archiver could not give whole (damaged, too long, no room on the disk) must not
  // be left behind in the bag while the rest travels on processed, nor be replaced by anything.
  for (const ListedEntry& listed : listedMembersOfBag) {
    if (!isListedOf(listed, "M") || confirmed.count(platform::upperCase(listed.name))) continue;
    if (!fileMatchesMember(listed.name, kind, listed.member)) {
      // For lack of room (or another failure of the system) the bag is not to blame.
      if (unpackError != 0)
        showSystemFailure(bagName, unpackError);
      else
        reportBag(bagName, "Bag Not Unpacked Whole, Left As It Is", "Bag Not Unpacked Whole, Left As It Is");
      noteIfDiskRanShort();
      abandonUnpackedBag();
      return false;
    }
  }
  return true;
}

void abandonUnpackedBag() {
  deleteMatching(platform::currentDirectory() + "\\*.*");
  releaseBagComment();
}

RepackResult repackBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                       platform::FileVersion* expected) {
  const std::string workDirectory = platform::currentDirectory();
  const std::string comment =
      hasBagComment() && !bagComment().empty() ? bagComment() : std::string("????");
  // The comment goes to the archiver as data, its standard input straight from memory: no
  // character of it is ever part of a line, and no file is made for it.
  RepackResult result = RepackResult::Left;
  if (runRewrite(expected, true, &comment, kLongLine, bagName,
                 isZip(kind) ? "PKZIP -z -m %s\\%s %s\\M*.* >NUL" : "PKARC -mx %s\\%s %s\\M*.* >NUL",
                 bagDirectory.c_str(), bagName.c_str(), workDirectory.c_str())) {
    result = RepackResult::Repacked;
    if (anyMatch(workDirectory + "\\M*.*")) {
      result = changedFrom(bagDirectory, bagName, expected) ? RepackResult::Changed : RepackResult::Left;
      if (result == RepackResult::Left && lastReport.error != 0)
        showSystemFailure(bagName, lastReport.error);
      else if (result == RepackResult::Left)
        reportBag(bagName, "Bag Not Repacked, Left As It Is", "Bag Not Repacked, Left As It Is");
    }
  }
  deleteMatching(workDirectory + "\\*.*");
  releaseBagComment();
  return result;
}

MemberPresence findGatheringMember(const std::string& gatheringBagName, const std::string& memberName,
                                   ArchiveKind kind, ListedMember* listed) {
  bool whole = false;
  std::vector<ListedEntry> members;
  std::string listing;
  if (runListing(&listing, memberName, isZip(kind) ? "PKUNZIP -v \\MAILOUT\\%s" : "PKXARC -v \\MAILOUT\\%s",
                 gatheringBagName.c_str()))
    members = listedMembers(listing, kind, &whole);
  if (!whole) return MemberPresence::Unknown;
  int found = 0;
  for (const ListedEntry& entry : members) {
    if (platform::upperCase(entry.name) != platform::upperCase(memberName)) continue;
    if (++found == 1 && listed) *listed = entry.member;
  }
  // Two members of one name cannot both be confirmed by one copy, and a deletion takes both.
  if (found > 1) return MemberPresence::Several;
  return found > 0 ? MemberPresence::Present : MemberPresence::Absent;
}

MemberRemoval removeFromGatheringBag(const std::string& gatheringBagName, const std::string& memberName,
                                     ArchiveKind kind, const std::string& storedName,
                                     platform::FileVersion* expected) {
  const std::string trap = kTrapDirectory;
  const std::string extracted = trap + "\\" + memberName;
  const std::string stored = std::string(kLooping) + "\\" + storedName;
  platform::makeDirectory(kLooping);
  removeTree(trap);
  platform::makeDirectory(trap);
  // What the archive says the member is: its length and CRC, from its listing.
  ListedMember listed;
  std::string why;
  bool moved = false;
  if (storedName.empty()) {
    why = "every name it could be stored under there is taken";
  } else if (findGatheringMember(gatheringBagName, memberName, kind, &listed) != MemberPresence::Present) {
    why = "the listing of " + gatheringBagName + " does not show it once";
  } else if (!runUnpack(kLongLine, memberName,
                        isZip(kind) ? "PKUNZIP -o \\MAILOUT\\%s %s %s >NUL" : "PKXARC -r \\MAILOUT\\%s %s %s >NUL",
                         gatheringBagName.c_str(), memberName.c_str(), trap.c_str())) {
    why = "its command line is too long";
  } else if (!fileMatchesMember(extracted, kind, listed)) {
    why = "it did not come out of " + gatheringBagName + " whole";
  } else if (!onDisk(extracted)) {
    why = "its copy could not be put on the disk: " + systemReason(platform::lastError());
  } else if (platform::renameFile(extracted, stored) != 0) {
    why = systemReason(platform::lastError());
  } else if (platform::flushDirectory(kLooping) != 0) {
    // The member leaves its gathering bag only once its copy's name in LOOPING is on the disk.
    why = "its copy's name there could not be put on the disk: " + systemReason(platform::lastError());
    platform::deleteFile(stored);
  } else {
    moved = true;
  }
  removeTree(trap);
  // The member leaves the gathering bag only when its copy stands complete in LOOPING.
  MemberRemoval removal = moved ? deleteFromGatheringBag(gatheringBagName, memberName, kind, expected)
                                : MemberRemoval::NotCopied;
  // Still in the gathering bag, whole: the copy goes again, as the bag stays where it is.
  if (removal == MemberRemoval::Left) platform::deleteFile(stored);
  if (removal != MemberRemoval::Removed) showMemberNotRemoved(gatheringBagName, memberName, removal, why);
  return removal;
}

MemberRemoval deleteFromGatheringBag(const std::string& gatheringBagName, const std::string& memberName,
                                     ArchiveKind kind, platform::FileVersion* expected) {
  runRewrite(expected, false, nullptr, kLongLine, memberName,
             isZip(kind) ? "PKZIP -d \\MAILOUT\\%s %s >NUL" : "PKARC -d \\MAILOUT\\%s %s >NUL",
             gatheringBagName.c_str(), memberName.c_str());
  platform::FileInfo info;
  if (!platform::fileInfo("\\MAILOUT\\" + gatheringBagName, &info)) return MemberRemoval::Removed;
  switch (findGatheringMember(gatheringBagName, memberName, kind, nullptr)) {
    case MemberPresence::Absent:
      return MemberRemoval::Removed;
    case MemberPresence::Present:
    case MemberPresence::Several:
      return MemberRemoval::Left;
    case MemberPresence::Unknown:
      break;
  }
  return MemberRemoval::Unconfirmed;
}

void showMemberNotRemoved(const std::string& gatheringBagName, const std::string& memberName,
                          MemberRemoval removal, const std::string& why) {
  std::string text;
  switch (removal) {
    case MemberRemoval::Removed:
      return;
    case MemberRemoval::NotCopied:
      text = "Left In " + gatheringBagName + ", Copy In LOOPING Not Confirmed";
      break;
    case MemberRemoval::Left:
      text = "Not Removed From " + gatheringBagName + ", Left In It";
      break;
    case MemberRemoval::Unconfirmed:
      text = "Removal From " + gatheringBagName + " Not Confirmed, Copy Kept In LOOPING";
      break;
  }
  reportBag(memberName, text.c_str(), text.c_str(),
            removal == MemberRemoval::NotCopied && !why.empty() ? namedPath(kLooping) + ": " + why
                                                                : std::string());
}

bool runInspectionListing(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                          std::string* listing) {
  return runListing(listing, bagName, inspectionFormat(kind), bagDirectory.c_str(), bagName.c_str());
}

bool startInspectionListing(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                            platform::BackgroundCommand* child) {
  char line[kLongLine];
  const int length = std::snprintf(line, sizeof line, inspectionFormat(kind), bagDirectory.c_str(), bagName.c_str());
  if (length < 0 || static_cast<size_t>(length) >= sizeof line) return false;
  return child->start(line, {}, true);
}

void takeInspectionListing(const platform::BackgroundResult& result, std::string* listing) {
  platform::deliverBackgroundResult(result);
  notStartedProgram.clear();
  lastReport = readReport(result.handedBack);
  *listing = result.output;
}

bool runCommentListing(const std::string& bagDirectory, const std::string& bagName, std::string* comment) {
  return runListing(comment, bagName, "PKUNZIP -z %s\\%s", bagDirectory.c_str(), bagName.c_str());
}

int lastArchiverError() { return lastReport.error; }

std::string systemFailureText(int error) {
  if (!notStartedProgram.empty()) return notStartedProgram + " Not Started, Left As It Is";
  if (error == ENOSPC || error == EDQUOT) return "Disk Full, Left As It Is";
  return platform::errorText(error) + ", Left As It Is";
}

void showSystemFailure(const std::string& bagName, int error) {
  const std::string text = systemFailureText(error);
  reportBag(bagName, text.c_str(), text.c_str());
  noteWorkFailed();
}

std::string memberNamedTwice(const char* initials) {
  std::set<std::string> seen;
  for (const ListedEntry& listed : listedMembersOfBag) {
    if (!isListedOf(listed, initials)) continue;
    const std::string name = platform::upperCase(listed.name);
    if (!seen.insert(name).second) return name;
  }
  return std::string();
}

void recordBagComment(const std::string& comment) {
  recordedComment = comment;
  commentRecorded = true;
}

bool hasBagComment() { return commentRecorded; }

const std::string& bagComment() { return recordedComment; }

void recordListedMembers(std::vector<ListedEntry> members, bool wholeTable) {
  listedMembersOfBag = std::move(members);
  listedMembersWhole = wholeTable;
}

void releaseBagComment() {
  recordedComment.clear();
  recordedComment.shrink_to_fit();
  commentRecorded = false;
}
