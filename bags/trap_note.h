// The note of a trap in progress, QUILLFEN.TRP in the host directory. A trap has steps that cannot
// be taken back (the bag's copy moves into LOOPING, the bag leaves circulation, its report is
// appended to the message base), and a run may be killed between any two of them. The note is on
// the disk before the first of them and goes after the report, so that the next run can tell how
// far the trap came and finish it: every trapped bag gets exactly one report, and a report text
// left without its MESSAGE.CTL record is cut off again rather than appended a second time.
//
// The note is a DOS text file: a first line "QUILLFEN TRAP", then the gathering bag's name (empty
// for a top-level bag), its kind ("ZIP" or "ARC"), the bag's name in circulation and its name in
// LOOPING; once the report's posting begins, a line "POST <MESSAGE.CTL length> <text length>
// <MESSAGE.CTL path> <message file path>". A line without its line end was cut short and counts
// for nothing.
#pragma once

#include <string>

#include "bags/archiver_commands.h"
#include "reports/message_base.h"

extern const char kTrapNoteName[];  // "QUILLFEN.TRP"

struct TrapNote {
  std::string gatheringBag;             // the top-level gathering bag it leaves; empty: \MAILOUT
  ArchiveKind kind = ArchiveKind::Zip;  // of the gathering bag
  std::string bag;                      // its name in circulation
  std::string stored;                   // its name in LOOPING
  bool posting = false;                 // its report had begun; `post` says where it stood
  MessageAppend post;
};

// The note of a trap that has not begun to post its report.
TrapNote trapNoteOf(const std::string& gatheringBag, ArchiveKind kind, const std::string& bag,
                    const std::string& stored);

// Writes the note of a trap about to begin and waits until it is on the disk. False when it could
// not be written; the trap goes on all the same, since a bag kept out of circulation matters more
// than its report.
bool writeTrapNote(const TrapNote& note);
// What an earlier run left of its note.
enum class NoteReading {
  None,       // no note, or one cut short before its trap began: nothing to finish
  Whole,      // `note` holds it
  Untrusted,  // whole lines that no trap writes; `why` says which
};
// Reads the note. A note is taken only as a trap writes it: its heading, a gathering bag's name
// that the walk of \MAILOUT finds (or none), the kind, the bag's name as a walk finds it, the name
// it is stored under in LOOPING (its own or one made from it), and whole posting lines.
NoteReading readTrapNote(TrapNote* note, std::string* why);
// The note as the sysop is told of it: "C:\GT\QUILLFEN.TRP (/srv/bbs/GT/QUILLFEN.TRP)".
std::string trapNoteNamed();
void removeTrapNote();

// Posts the report of the trapped bag, with the note kept up to date on where the posting stands,
// then removes the note.
void reportTrap(const TrapNote& note);
