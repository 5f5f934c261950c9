#include "bags/trap_recovery.h"

#include "bags/archiver_commands.h"
#include "bags/looping_quarantine.h"
#include "bags/member_copy_check.h"
#include "bags/trap_note.h"
#include "platform/dos_drive.h"
#include "run/housekeeping.h"
#include "run/sysop_notice.h"

namespace {

// What became of the trapped bag in circulation, with its copy in LOOPING. A member of the
// gathering bag that is not the one stored (another bag of that name, come since) is not touched.
MemberRemoval takeOutOfCirculation(const TrapNote& note, std::string* why) {
  if (note.gatheringBag.empty()) return takeOutOfMailout(note.bag, note.stored, why);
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

// A note that cannot be trusted does nothing: it goes, and the sysop is told why.
void dropNote(const std::string& why) {
  tellSysopAndLog("The trap note " + trapNoteNamed() + " is dropped unused: " + why);
  removeTrapNote();
}

void finishTrap(TrapNote& note) {
  platform::FileInfo info;
  const std::string stored = std::string(kLoopingDirectory) + "\\" + note.stored;
  const bool inLooping = platform::fileInfo(stored, &info) && !(info.attrib & platform::ATTR_DIRECTORY);
  if (note.posting) {
    // The posting begins only once the bag stands in LOOPING: a report is for a bag there.
    if (!inLooping) return dropNote("its report is of " + note.stored + ", which " + namedPath(kLoopingDirectory) +
                                    " does not hold");
    std::string why;
    switch (settleInterruptedPost(note.post, &why)) {
      case InterruptedPost::Posted:
        removeTrapNote();
        return;
      case InterruptedPost::NotPosted:
        reportTrap(note);
        return;
      case InterruptedPost::Untrusted:
        return dropNote(why);
    }
  }
  if (!inLooping) {
    removeTrapNote();  // nothing was done that the walks will not do again
    return;
  }
  std::string why;
  const MemberRemoval removal = takeOutOfCirculation(note, &why);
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
    showNotMovedFromMailout(note.bag, why);
  else
    showMemberNotRemoved(note.gatheringBag, note.bag, removal);
  removeTrapNote();
}

}  // namespace

void finishInterruptedTrap() {
  TrapNote note;
  std::string why;
  switch (readTrapNote(&note, &why)) {
    case NoteReading::None:
      removeTrapNote();  // cut short before the trap's first step, or no note at all
      return;
    case NoteReading::Untrusted:
      dropNote(why);
      return;
    case NoteReading::Whole:
      break;
  }
  // The listings and the extraction folder of the archiver commands live in the work directory.
  platform::makeDirectory("\\MAILOUT\\H");
  // What it says of a bag names where that bag lies, as the walks say it: inside the gathering bag.
  noteTopLevelBag(note.gatheringBag);
  finishTrap(note);
  noteTopLevelBag(std::string());
  removeTree("\\MAILOUT\\H");
}
