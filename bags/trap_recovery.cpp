#include "bags/trap_recovery.h"

#include "bags/archiver_commands.h"
#include "bags/looping_quarantine.h"
#include "bags/member_copy_check.h"
#include "bags/trap_note.h"
#include "platform/dos_drive.h"
#include "run/housekeeping.h"

namespace {

// What became of the trapped bag in circulation, with its copy in LOOPING. A member of the
// gathering bag that is not the one stored (another bag of that name, come since) is not touched.
MemberRemoval takeOutOfCirculation(const TrapNote& note) {
  if (note.gatheringBag.empty()) return takeOutOfMailout(note.bag, note.stored);
  platform::FileInfo info;
  if (!platform::fileInfo("\\MAILOUT\\" + note.gatheringBag, &info)) return MemberRemoval::Removed;
  ListedMember listed;
  switch (findGatheringMember(note.gatheringBag, note.bag, note.kind, &listed)) {
    case MemberPresence::Absent:
      return MemberRemoval::Removed;
    case MemberPresence::Present:
      if (!fileMatchesMember(std::string(kLoopingDirectory) + "\\" + note.stored, note.kind, listed))
        return MemberRemoval::Removed;
      return deleteFromGatheringBag(note.gatheringBag, note.bag, note.kind);
    case MemberPresence::Several:
    case MemberPresence::Unknown:
      break;
  }
  return MemberRemoval::Unconfirmed;
}

void finishTrap(TrapNote& note) {
  if (note.posting) {
    if (settleInterruptedPost(note.post))
      removeTrapNote();
    else
      reportTrap(note);
    return;
  }
  platform::FileInfo info;
  const std::string stored = std::string(kLoopingDirectory) + "\\" + note.stored;
  if (!platform::fileInfo(stored, &info)) {
    removeTrapNote();  // nothing was done that the walks will not do again
    return;
  }
  const MemberRemoval removal = takeOutOfCirculation(note);
  const std::string from = note.gatheringBag.empty() ? std::string("MAILOUT") : note.gatheringBag;
  if (removal == MemberRemoval::Removed) {
    showTrapLine(note.bag, "Already Stored In LOOPING As " + note.stored + ", Taken Out Of " + from);
    reportTrap(note);
    return;
  }
  // Still in circulation, whole: its copy, never reported, leaves LOOPING, and the walks take the
  // bag up again.
  if (removal == MemberRemoval::Left) platform::deleteFile(stored);
  if (note.gatheringBag.empty())
    showNotMovedFromMailout(note.bag);
  else
    showMemberNotRemoved(note.gatheringBag, note.bag, removal);
  removeTrapNote();
}

}  // namespace

void finishInterruptedTrap() {
  TrapNote note;
  if (!readTrapNote(&note)) {
    removeTrapNote();  // cut short before the trap's first step, or no note at all
    return;
  }
  // The listings and the extraction folder of the archiver commands live in the work directory.
  platform::makeDirectory("\\MAILOUT\\H");
  finishTrap(note);
  removeTree("\\MAILOUT\\H");
}
