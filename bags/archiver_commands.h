// The archiver command lines. Every unpacking, repacking, member deletion and listing of a bag is
// done by PKUNZIP and PKZIP (ZIP bags) or PKXARC and PKARC (ARC bags), run as a child program
// through the command interpreter with a line built from a fixed format. Nothing here reads or
// writes an archive itself; callers rely on which files are present afterwards.
//
// A line that would not fit its buffer is never run cut short: it is not run at all, and the bag
// is named on screen and in the run log as left alone.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bags/archive_kind.h"
#include "platform/command.h"
#include "platform/dos_drive.h"

struct ListedMember;

// The system error (errno) that the last archiver run reported as what stopped it (a full disk, a
// read-only drive, a failing disk), 0 when it reported none: what it left undone is then no fault
// of the bag's.
int lastArchiverError();
// What the sysop is told of a bag left as it is for a system error: "Disk Full, Left As It Is"
// for a full disk (or quota), "PKZIP Not Started, Left As It Is" when the last archiver could not
// be started at all, else the system's words: "Read-only file system, Left As It Is".
std::string systemFailureText(int error);
// That text as the bag's result line, in the run log and on standard error.
void showSystemFailure(const std::string& bagName, int error);

// Runs one command line and waits for it; the exit status is there for tests, callers ignore it.
int runCommand(const std::string& commandLine, const std::vector<std::string>& environment = {});

// `bagDirectory` is a full path as the current-directory query gives it ("C:\MAILOUT\H"),
// `bagName` the bag's 8.3 name. The unpack and repack operations work in the current directory,
// the work directory of the walk.

// Extracts the inner bags (B*.*, G*.*) into the current directory, overwriting. An inner bag the
// gathering bag's inspection listed but that does not stand here whole afterwards is named on
// screen and in the run log, one level in, as left in the gathering bag.
// True when every inner bag the listing showed came out whole.
bool unpackGatheringBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind);
// How a repack ended.
enum class RepackResult {
  Repacked,  // every file went in (the archiver moves files only once the archive is written whole)
  Left,      // the bag is as it was (full disk, read-only bag); named on screen and in the run log
  Changed,   // another program wrote the bag after the version `expected`: the archiver left it as
             // that program left it, and the caller names it
};

// Moves every B*.* and G*.* file of the current directory into the gathering bag. Members with no
// file present stay as they are. With `expected` (a top-level bag: the version this run unpacked),
// the archiver rewrites the bag only while it still is that version, and `expected` becomes the
// version its rewrite put in the bag's place (the one to record, while the bag is still that
// version: another program may write the bag the moment the archiver is done).
RepackResult repackGatheringBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                                platform::FileVersion* expected = nullptr);
// Counts the bag (zipBags or arcBags) and extracts its messages (M*.*) into the current directory.
// False when they would not fit or the line could not be run; the bag is then named on screen and
// in the run log as left as it is, the current directory is emptied and the bag comment released:
// a bag is processed whole or not at all. That every message came out whole is checked as the
// route scanner reads them (messageIsListed), and at the end by messagesUnpackedWhole.
bool unpackBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind);
struct MemberSum;
// Whether the message `name` of the bag unpacked last, read whole into `sum`, has the length and
// CRC its listing gives.
bool messageIsListed(const std::string& name, const MemberSum& sum);
// Whether every message the bag's inspection listed stands in the current directory with its
// listed length and CRC: those in `confirmed` (upper-case names) were found so as they were read,
// the others are read for it now. Otherwise as for unpackBag: the bag is named as not unpacked
// whole, the current directory emptied and the bag comment released.
bool messagesUnpackedWhole(const std::string& bagName, ArchiveKind kind,
                           const std::set<std::string>& confirmed);
// Empties the current directory of an unpacked bag and releases its comment: the bag stays as it
// came, and the next run takes it up again.
void abandonUnpackedBag();
// Moves the messages of the current directory back into the bag with the recorded bag comment
// ("????" when none was recorded), empties the current directory and releases the comment. The
// comment reaches the archiver's standard input from memory, never through the command line.
// The archiver deletes the messages only once the bag is written whole, so a message still
// standing means the bag was left as it was. `expected` as for repackGatheringBag.
RepackResult repackBag(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                       platform::FileVersion* expected = nullptr);
// The folder of the work directory where a bag bound for LOOPING is put together before it moves
// there in one step, so that LOOPING never holds a bag cut short.
extern const char kTrapDirectory[];  // "\MAILOUT\H\TRAP"

// What became of a member that was to leave a top-level gathering bag.
enum class MemberRemoval {
  Removed,      // gone from the gathering bag's listing (or the gathering bag is gone)
  Left,         // still in its listing: the gathering bag is as it was (read-only, disk full)
  Unconfirmed,  // the gathering bag could not be listed after the deletion: nobody can say
  NotCopied,    // not deleted at all: its copy in LOOPING could not be confirmed
};

// Takes a member out of the top-level gathering bag \MAILOUT\<gathering bag> into \MAILOUT\LOOPING,
// stored there as `storedName` (a name free in LOOPING: nothing there is ever replaced). The member
// is extracted into the work directory's folder TRAP, checked against the length and CRC the
// archive lists for it, moved into LOOPING, and only then deleted from the gathering bag; the
// gathering bag's listing then has to show it gone. A member still listed there keeps its place and
// its copy leaves LOOPING again, so that the bag stands in one place only. Every outcome but
// Removed is shown and logged as a line of its own. `expected` as for deleteFromGatheringBag.
MemberRemoval removeFromGatheringBag(const std::string& gatheringBagName, const std::string& memberName,
                                     ArchiveKind kind, const std::string& storedName,
                                     platform::FileVersion* expected = nullptr);
// Deletes a member from the top-level gathering bag \MAILOUT\<gathering bag> and lists the gathering
// bag again to see it gone. Shows nothing. With `expected` (the version the run left the gathering
// bag in), the deletion is made only in that version, and `expected` follows it as for
// repackGatheringBag; another program's version keeps the member (Left).
MemberRemoval deleteFromGatheringBag(const std::string& gatheringBagName, const std::string& memberName,
                                     ArchiveKind kind, platform::FileVersion* expected = nullptr);
// The line that tells the sysop a looping member did not leave its gathering bag (any outcome but
// Removed), on screen and in the run log. For NotCopied, `why` (when given) says why its copy did not
// reach LOOPING: the sysop's line then names LOOPING and the reason, on standard error and in the log.
void showMemberNotRemoved(const std::string& gatheringBagName, const std::string& memberName,
                          MemberRemoval removal, const std::string& why = std::string());

// Whether the top-level gathering bag \MAILOUT\<gathering bag> lists `memberName` (case aside), read
// from its listing; `listed` gets the member's length and CRC when it is there once (Present).
enum class MemberPresence { Absent, Present, Several, Unknown };
MemberPresence findGatheringMember(const std::string& gatheringBagName, const std::string& memberName,
                                   ArchiveKind kind, ListedMember* listed);

// The inspection listing of a bag (PKUNZIP -v or PKXARC -v, by `kind`): what the archiver writes on
// its standard output, taken into `listing` in memory (no file is made for it). False when the
// line was too long to run; `listing` is then empty.
bool runInspectionListing(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                          std::string* listing);
// The same listing started in the background, to be taken later by takeInspectionListing. False
// when it is not running (its line too long, the archiver not started): the inspection then runs it
// itself, and says what is wrong.
bool startInspectionListing(const std::string& bagDirectory, const std::string& bagName, ArchiveKind kind,
                            platform::BackgroundCommand* child);
// A background listing's result taken as the last archiver run, as if it had been run now: its text
// into `listing`, what the archiver reported kept (lastArchiverError), its complaints passed on.
void takeInspectionListing(const platform::BackgroundResult& result, std::string* listing);
// The comment of a ZIP bag as it is stored (PKUNZIP -z), byte for byte, into `comment`. False when
// the line was too long to run.
bool runCommentListing(const std::string& bagDirectory, const std::string& bagName, std::string* comment);

// The bag comment: recorded by archive inspection for a bag, held as run state until repackBag
// gives it to the archiver and releases it. A new recording replaces the previous one.
void recordBagComment(const std::string& comment);
bool hasBagComment();
const std::string& bagComment();
void releaseBagComment();

// The first name (in upper case) that two members the last inspected bag lists share, case aside,
// among the plain DOS names beginning with one of `initials` (what its unpack takes out); empty
// when there is none. Unpacked, the later would stand for both and the repack would keep one.
std::string memberNamedTwice(const char* initials);

// The members that archive inspection found listed for the bag it inspected last, for the unpacks
// to check against, and whether its listing was there whole (to its totals). A new recording
// replaces the previous one.
struct ListedEntry;
void recordListedMembers(std::vector<ListedEntry> members, bool wholeTable);
