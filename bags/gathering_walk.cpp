#include "bags/gathering_walk.h"

#include <vector>

#include "bags/archive_inspection.h"
#include "bags/archiver_commands.h"
#include "bags/bag_counts.h"
#include "bags/bag_destination.h"
#include "bags/bag_ledger.h"
#include "bags/bag_progress.h"
#include "bags/bag_walk.h"
#include "bags/looping_bags.h"
#include "bags/looping_quarantine.h"
#include "bags/result_line.h"
#include "bags/trap_note.h"
#include "bags/walk_steps.h"
#include "platform/command.h"
#include "platform/dos_drive.h"
#include "platform/string_helpers.h"
#include "run/error_box.h"
#include "run/housekeeping.h"
#include "run/run_outcome.h"
#include "run/run_records.h"
#include "run/stop_point.h"

namespace {

// After a top-level gathering bag is repacked: every bag the list names leaves it for LOOPING,
// under a free name there, and is reported to the sysop once it is gone from the gathering bag. A
// bag that could not be taken out keeps the gathering bag unrecorded, so that the next run traps it.
// With `left` (the version the run left the gathering bag in), bags are taken out of that version
// only, and `left` follows each deletion.
void trapLoopingMembers(const std::string& gatheringBagName, ArchiveKind kind, platform::FileVersion* left) {
  for (LoopingBagEntry* entry = loopingBagList.first.get(); entry; entry = entry->next.get()) {
    if (entry->name.empty()) continue;  // never named: no bag of this walk to take out
    const TrapNote note = trapNoteOf(gatheringBagName, kind, entry->name, freeLoopingName(entry->name));
    if (!note.stored.empty()) writeTrapNote(note);
    if (removeFromGatheringBag(gatheringBagName, entry->name, kind, note.stored, left) != MemberRemoval::Removed) {
      removeTrapNote();
      gatheringBagIncomplete = true;
      noteWorkFailed();
      continue;
    }
    noteWorkDone();
    reportTrap(note);
    if (note.stored != entry->name) showTrapLine(entry->name, "Stored In LOOPING As " + note.stored);
  }
  clearLoopingBagList();
}

// The looping bag list from now on: one entry for each name.
void replaceLoopingBagList(const std::vector<std::string>& names) {
  clearLoopingBagList();
  for (const std::string& name : names) {
    appendLoopingEntry();
    nameNewestLoopingEntry(name);
  }
}

// Inner bags of a top-level gathering bag of which LOOPING holds an exact copy were trapped by a
// run stopped before it could delete them from the gathering bag: that is done now, and once the
// gathering bag's listing shows them gone the sysop is told. Their unpacked copies go in any case,
// so that the walk does not trap them a second time; one still in the gathering bag keeps it
// unrecorded. The deletions are made in the version `seen` only, which follows them.
void finishEarlierTraps(const std::string& gatheringBagName, ArchiveKind kind, platform::FileVersion* seen) {
  const std::string workDirectory = platform::currentDirectory();
  for (const char* pattern : {"\\B*.*", "\\G*.*"}) {
    for (const BagEntry& inner : listBagEntries(workDirectory + pattern)) {
      const std::string unpacked = workDirectory + "\\" + inner.name;
      const std::string stored = storedCopyOf(unpacked);
      if (stored.empty()) continue;
      const TrapNote note = trapNoteOf(gatheringBagName, kind, inner.name, stored);
      writeTrapNote(note);
      const MemberRemoval removal = deleteFromGatheringBag(gatheringBagName, inner.name, kind, seen);
      platform::deleteFile(unpacked);
      {
        OneLevelDown innerLine;
        if (removal == MemberRemoval::Removed)
          showTrapLine(inner.name, "Already Stored In LOOPING As " + stored + ", Taken Out Of " + gatheringBagName);
        else
          showMemberNotRemoved(gatheringBagName, inner.name, removal);
      }
      if (removal != MemberRemoval::Removed) {
        removeTrapNote();
        gatheringBagIncomplete = true;
        continue;
      }
      reportTrap(note);
    }
  }
}

}  // namespace

int walkGatheringBags(const std::string& pattern) {
  const std::string remembered = platform::currentDirectory();
  enterPatternDirectory(pattern);
  const std::string bagDirectory = platform::currentDirectory();
  const std::vector<BagEntry> entries = listBagEntries(pattern);
  int processed = 0;
  if (entries.empty() || !enterWorkDirectory()) {
    platform::changeDirectory(remembered);
    return 0;
  }
  // The inner gathering bags in which something looped, when this walk is one level down.
  std::vector<std::string> loopingInner;
  const int depth = runState.nestingDepth;

  for (const BagEntry& bag : entries) {
    const std::string& name = bag.name;
    const std::string bagPath = bagDirectory + "\\" + name;
    long mark = 0;
    unsigned long endedBySignal = 0;
    // Between two top-level gathering bags nothing is half done: a stop signal may end the run.
    if (depth == 0) stopIfSignalled();
    TopLevelTurn turn(depth == 0);
    if (depth == 0) {
      showBagProgress(name);
      processed = 0;
      gatheringBagIncomplete = false;
      mark = markBagLine();
      endedBySignal = platform::childrenEndedBySignal();
      // The size and stamp the ledger test is given: a gathering bag written since the walk's
      // search differs from its line, and the next run processes it.
      writeBagLineAs(name, bag.size, bag.stamp);
      if (testBagLedger(name, bag.size, bag.stamp) == LEDGER_UNCHANGED) {
        showNoChange(name);
        writeInnerNames();
        clearRecordedInnerNames();
        continue;
      }
    } else {
      writeInnerName(name);
      if (isRecordedInner(name)) {
        showNoChange(name);
        platform::deleteFile(bagPath);
        continue;
      }
    }

    const BagCounts counts;
    // Which version of a top-level gathering bag this run unpacks: a mailer may write it meanwhile.
    platform::FileVersion seen;
    if (depth == 0) platform::fileVersion(bagPath, &seen);
    const ArchiveKind kind = inspectArchive(bagDirectory, name);
    if (kind == ArchiveKind::Corrupted) {
      // Not listed for a full disk: neither it nor what holds it is done.
      if (lastInspectionError() != 0) {
        gatheringBagIncomplete = true;
        if (depth == 0) forgetBagLinesFrom(mark);
      }
      continue;
    }
    if (leftForTwoMembersOfOneName(name, "BG")) {
      // Left exactly as it came: not unpacked, not repacked, and at the top level not recorded;
      // inside a gathering bag its archived copy stays there as it came.
      gatheringBagIncomplete = true;
      if (depth == 0)
        forgetBagLinesFrom(mark);
      else
        platform::deleteFile(bagPath);
      continue;
    }
    if (!unpackGatheringBag(bagDirectory, name, kind)) gatheringBagIncomplete = true;
    // Written by another program since its inspection: what was unpacked is of a version that is
    // gone, so nothing of it goes back, and nothing is taken out of it by name but looping bags
    // (each checked against the gathering bag as it now is).
    bool changed = false;
    if (depth == 0) {
      readDestination(name);
      changed = changedSince(bagPath, seen);
      if (!changed) finishEarlierTraps(name, kind, &seen);
    }

    const std::string workDirectory = platform::currentDirectory();
    if (anyMatch(workDirectory + "\\G*.*")) {
      OneLevelDown innerGatheringBags;
      processed += walkGatheringBags(workDirectory + "\\G*.*");
    }
    if (anyMatch(workDirectory + "\\B*.*")) processed += walkBags(workDirectory + "\\B*.*");
    if (depth == 0 && !changed) changed = changedSince(bagPath, seen);
    if (changed) {
      showLeftAlone(name, processed > 0 ? "Gathering Bag Changed During The Run, Left As It Is"
                                        : "Gathering Bag Changed During The Run, Not Recorded");
      counts.takeBack();
      gatheringBagIncomplete = true;
    } else if (processed > 0) {
      const RepackResult repacked = repackGatheringBag(bagDirectory, name, kind, depth == 0 ? &seen : nullptr);
      if (repacked != RepackResult::Repacked) {
        // Changed: an inner bag that came in meanwhile would go unprocessed; the archiver left
        // the gathering bag as the other program wrote it.
        if (repacked == RepackResult::Changed)
          showLeftAlone(name, "Gathering Bag Changed During The Run, Left As It Is");
        else
          noteWorkFailed();
        counts.takeBack();
        gatheringBagIncomplete = true;
      } else if (depth == 0) {
        noteWorkDone();
      }
    }

    if (depth == 0) {
      trapLoopingMembers(name, kind, changed ? nullptr : &seen);
      // Its size and stamp as this run leaves it, looping bags taken out: only a change made
      // after this run makes the next one process its inner bags again. `seen` is the version
      // the last archiver put in its place; when it is no longer there, another program wrote
      // the gathering bag the moment after, and none of it is recorded.
      if (!rewriteBagLine(mark, bagDirectory, name, &seen)) gatheringBagIncomplete = true;
      // An archiver ended by a signal may have made a sound inner bag look corrupted, and the
      // lines would record it as done: the next run takes the whole gathering bag up again.
      if (platform::childrenEndedBySignal() != endedBySignal) gatheringBagIncomplete = true;
      if (gatheringBagIncomplete) forgetBagLinesFrom(mark);
    } else if (depth == 1 && loopingBagList.first) {
      // Whatever looped inside an inner gathering bag, the top level takes out that bag whole.
      clearLoopingBagList();
      loopingInner.push_back(name);
    }
    deleteMatching(bagDirectory + "\\H\\*.*");
  }

  if (depth == 0) clearRecordedInnerNames();
  if (depth == 1) replaceLoopingBagList(loopingInner);
  platform::changeDirectory(bagDirectory);
  if (platform::removeDirectory("H") != 0) removeTree(bagDirectory + "\\H");
  platform::changeDirectory(remembered);
  return processed;
}
