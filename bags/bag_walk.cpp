#include "bags/bag_walk.h"

#include <set>
#include <vector>

#include "bags/archive_inspection.h"
#include "bags/archiver_commands.h"
#include "bags/bag_counts.h"
#include "bags/bag_destination.h"
#include "bags/bag_ledger.h"
#include "bags/bag_progress.h"
#include "bags/looping_bags.h"
#include "bags/looping_quarantine.h"
#include "bags/member_copy_check.h"
#include "bags/result_line.h"
#include "bags/trap_note.h"
#include "bags/walk_steps.h"
#include "platform/dos_drive.h"
#include "platform/string_helpers.h"
#include "route/message_scanner.h"
#include "run/error_box.h"
#include "run/housekeeping.h"
#include "run/run_outcome.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"
#include "run/stop_point.h"

namespace {

// The first character of the extension; "E" marks a bag whose destination is unknown.
bool isUnconsolidated(const std::string& name) { return name.size() > 9 && name[9] == 'E'; }

void showUnconsolidated(const std::string& name) {
  readNameNumber(name, 10, 2, &runState.destinationNet);
  readNameNumber(name, 5, 3, &runState.destinationNode);
  const int net = runState.destinationNet, node = runState.destinationNode;
  showResultLine(14,
                 platform::formatString("%s //R - Unconsolidated Bag For //WE%02d/%03d//R, Destination Is Unknown",
                                        name.c_str(), net, node),
                 platform::formatString("%s - Unconsolidated Bag For E%02d/%03d, Destination Is Unknown",
                                        name.c_str(), net, node));
  tellSysopOfBag(name, platform::formatString(
                           "Unconsolidated Bag For E%02d/%03d, Destination Is Unknown, Left As It Is",
                           net, node));
}

// A looping top-level bag, repacked: stored in LOOPING under a free name, recorded, taken out of
// \MAILOUT and then reported to the sysop. A bag whose copy did not complete, or that could not be
// taken out of \MAILOUT (its copy then leaves LOOPING again), stays where it is, unrecorded, so that
// the next run traps it again; the screen and the log say so. The trap note lets a run that is
// killed on the way be finished by the next one, with one report. `left` is the version the run
// left the bag in: only that version is recorded.
void trapTopLevelBag(const std::string& bagDirectory, const std::string& name, const platform::FileVersion& left) {
  const TrapNote note = trapNoteOf(std::string(), ArchiveKind::Zip, name, freeLoopingName(name));
  if (!note.stored.empty()) writeTrapNote(note);
  std::string why;
  bool moved = copyToQuarantine(bagDirectory, name, note.stored, &why);
  if (moved) {
    const long mark = markBagLine();
    writeBagLine(bagDirectory, name, &left);
    if (takeOutOfMailout(name, note.stored, &why) != MemberRemoval::Removed) {
      platform::deleteFile(std::string(kLoopingDirectory) + "\\" + note.stored);
      forgetBagLinesFrom(mark);
      moved = false;
    }
  }
  if (!moved) {
    removeTrapNote();
    showNotMovedFromMailout(name, why);
    noteWorkFailed();
    return;
  }
  noteWorkDone();
  reportTrap(note);
  if (note.stored != name) showTrapLine(name, "Stored In LOOPING As " + note.stored);
}

// A top-level bag of which LOOPING holds an exact copy was trapped by a run stopped before it
// could take the bag out of \MAILOUT: that is done now, and the sysop is told.
bool finishEarlierTrap(const std::string& bagDirectory, const std::string& name) {
  const std::string stored = storedCopyOf(bagDirectory + "\\" + name);
  if (stored.empty()) return false;
  const TrapNote note = trapNoteOf(std::string(), ArchiveKind::Zip, name, stored);
  writeTrapNote(note);
  if (takeOutOfMailout(name, stored) != MemberRemoval::Removed) {
    removeTrapNote();
    return false;
  }
  showTrapLine(name, "Already Stored In LOOPING As " + stored + ", Taken Out Of MAILOUT");
  noteWorkDone();
  reportTrap(note);
  return true;
}

// The next top-level bag after `entries[from - 1]` whose turn will inspect it (the ledger does not
// know it unchanged, its destination is known): its listing is taken ahead, while this bag is
// worked on.
void listNextBagAhead(ListingsAhead* ahead, const std::string& bagDirectory, const std::vector<BagEntry>& entries,
                      size_t from) {
  for (size_t at = from; at < entries.size(); ++at) {
    const BagEntry& next = entries[at];
    if (peekBagLedger(next.name, next.size, next.stamp) == LEDGER_UNCHANGED || isUnconsolidated(next.name)) continue;
    startListingsAhead(ahead, bagDirectory, next.name);
    return;
  }
  dropListingsAhead(ahead);
}

}  // namespace

MessagesWalked walkMessages(const std::string& pattern, const std::string& bagName, ArchiveKind kind) {
  const std::string remembered = platform::currentDirectory();
  enterPatternDirectory(pattern);
  // Each message is read once: for its route and, on the way, for the check against the length
  // and CRC its bag lists. The results wait until the whole bag is known to be whole; a bag that
  // is not is named at its own level.
  std::vector<MessageScan> scans;
  std::set<std::string> confirmed;
  MessagesWalked walked;
  walked.outcome = ROUTE_UNTOUCHED;
  for (const std::string& message : platform::findFileNames(pattern)) {
    MemberSum sum(kind);
    scans.push_back(scanMessage(message, [&sum](const char* data, size_t n) { sum.add(data, n); }));
    const MessageScan& scan = scans.back();
    // A message whose failed rewrite left it neither as it came nor rewritten is checked again
    // as it now stands, and so keeps the bag as it is.
    if (scan.readWhole && !scan.damaged && messageIsListed(message, sum))
      confirmed.insert(platform::upperCase(message));
    walked.outcome = scan.outcome;
    if (walked.outcome == ROUTE_LOOPING) break;  // the bag is trapped whole: the rest travels with it
    if (scan.outcome == ROUTE_NOT_WRITTEN && walked.unwritten.name.empty())
      walked.unwritten = {message, scan.error};
  }
  walked.whole = messagesUnpackedWhole(bagName, kind, confirmed);
  if (walked.whole) {
    OneLevelDown messages;
    for (const MessageScan& scan : scans) reportMessageScan(scan);
    if (walked.outcome == ROUTE_LOOPING) appendLoopingEntry();  // named after the bag once it is known to be trapped
    else if (!walked.unwritten.name.empty()) walked.outcome = ROUTE_NOT_WRITTEN;
  }
  platform::changeDirectory(remembered);
  return walked;
}

int walkBags(const std::string& pattern) {
  OneLevelDown bags;
  const std::string remembered = platform::currentDirectory();
  enterPatternDirectory(pattern);
  const std::string bagDirectory = platform::currentDirectory();
  const std::vector<BagEntry> entries = listBagEntries(pattern);
  int inspected = 0;
  // Ended with the walk, whichever way it ends (a stop signal between bags among them).
  ListingsAhead ahead;
  if (!entries.empty() && enterWorkDirectory()) {
    for (size_t at = 0; at < entries.size(); ++at) {
      const BagEntry& bag = entries[at];
      const std::string& name = bag.name;
      const std::string bagPath = bagDirectory + "\\" + name;
      const bool topLevel = runState.nestingDepth == 0;
      // Between two top-level bags nothing is half done: a stop signal may end the run here.
      if (topLevel) stopIfSignalled();
      TopLevelTurn turn(topLevel);
      if (topLevel) {
        showBagProgress(name);
        // Listed at the start of the walk, taken away since (by the mailer, by the sysop): there
        // is nothing left to do for it, and nothing to record.
        platform::FileInfo still;
        if (!platform::fileInfo(bagPath, &still)) {
          showResultLine(14, name + " //C- Gone From MAILOUT Before Its Turn",
                         name + " - Gone From MAILOUT Before Its Turn");
          turn.bagWasGone();
          dropListingsAhead(&ahead);
          continue;
        }
        // The size and stamp count for bags too: a bag that gained messages since the last run
        // is processed again.
        if (testBagLedger(name, bag.size, bag.stamp) == LEDGER_UNCHANGED) {
          showNoChange(name);
          writeBagLineAs(name, bag.size, bag.stamp);
          continue;
        }
        if (isUnconsolidated(name)) {
          showUnconsolidated(name);
          continue;
        }
        readDestination(name);
        if (finishEarlierTrap(bagDirectory, name)) {
          dropListingsAhead(&ahead);
          continue;
        }
      } else if (isRecordedInner(name)) {
        showNoChange(name);
        writeInnerName(name);
        platform::deleteFile(bagPath);
        continue;
      }

      ++inspected;
      const BagCounts counts;
      // Which version of a top-level bag this run unpacks: a mailer may write it meanwhile.
      platform::FileVersion seen;
      if (topLevel) platform::fileVersion(bagPath, &seen);
      const ArchiveKind kind = topLevel ? inspectArchive(bagDirectory, name, &ahead, &seen)
                                        : inspectArchive(bagDirectory, name);
      if (topLevel) listNextBagAhead(&ahead, bagDirectory, entries, at + 1);
      if (kind == ArchiveKind::Corrupted) {
        // Not listed for a full disk: the gathering bag that holds it is not done.
        if (!topLevel && lastInspectionError() != 0) gatheringBagIncomplete = true;
        continue;
      }
      // A bag that cannot be unpacked or repacked whole stays as it was and unrecorded, so that
      // the next run tries it again; a looping one is trapped as it stands all the same.
      const auto leftAsItCame = [&] {
        counts.takeBack();
        if (!topLevel) {
          gatheringBagIncomplete = true;
          // Its archived copy stays in the gathering bag as it came.
          platform::deleteFile(bagPath);
        }
      };
      if (leftForTwoMembersOfOneName(name, "M") || !unpackBag(bagDirectory, name, kind)) {
        leftAsItCame();
        continue;
      }
      if (topLevel) moveListingsAheadOn(&ahead, bagDirectory);
      const MessagesWalked walked = walkMessages(platform::currentDirectory() + "\\M*.*", name, kind);
      if (topLevel) moveListingsAheadOn(&ahead, bagDirectory);
      const UnwrittenMessage& unwritten = walked.unwritten;
      if (!walked.whole) {
        leftAsItCame();
        continue;
      }
      if (walked.outcome == ROUTE_NOT_WRITTEN) {
        // Repacked and recorded now, the bag would never be taken up again, and that message would
        // travel on without this system's route entry or its loop check: the bag stays as it came,
        // for the next run.
        showLeftAlone(name, unwritten.name + " Not Rewritten, Bag Left As It Is", systemReason(unwritten.error));
        noteWorkFailed();
        abandonUnpackedBag();
        leftAsItCame();
        continue;
      }
      const bool looping = walked.outcome == ROUTE_LOOPING;
      if (looping) nameNewestLoopingEntry(name);
      const RepackResult repacked = repackBag(bagDirectory, name, kind, topLevel ? &seen : nullptr);
      if (repacked == RepackResult::Changed) {
        // Written by another program since it was unpacked: the messages here were of a version
        // that is gone, and the archiver put none of them back over what that program wrote. The
        // bag stays as it now is, unrecorded, and the next run processes it afresh.
        showLeftAlone(name, "Bag Changed During The Run, Left As It Is");
        counts.takeBack(true);
        continue;
      }
      if (repacked == RepackResult::Left) {
        noteWorkFailed();
        counts.takeBack();
        if (!topLevel) gatheringBagIncomplete = true;
        if (!looping) continue;
      }

      if (topLevel) {
        // `seen` is now the version the archiver put in the bag's place: a bag another program
        // wrote the moment after is not that version, stays unrecorded, and the next run takes
        // up what was added.
        if (looping)
          trapTopLevelBag(bagDirectory, name, seen);
        else {
          writeBagLine(bagDirectory, name, &seen);
          noteWorkDone();
        }
      } else if (runState.nestingDepth == 1) {
        writeInnerName(name);
      }
    }
    if (runState.nestingDepth == 0) {
      clearRecordedInnerNames();
      clearLoopingBagList();
    }
    platform::changeDirectory(bagDirectory);
    platform::removeDirectory("H");
  }
  platform::changeDirectory(remembered);
  return inspected;
}
