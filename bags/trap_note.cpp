#include "bags/trap_note.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "bags/looping_quarantine.h"
#include "reports/looping_report.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"

const char kTrapNoteName[] = "QUILLFEN.TRP";

namespace {

const char kHeading[] = "QUILLFEN TRAP";

std::string notePath() { return runState.hostDirectory + kTrapNoteName; }

// Appends `text` to the note and waits until it is on the disk.
bool appendToNote(const std::string& text, const char* mode) {
  if (runState.hostDirectory.empty()) return false;
  platform::DosFile note;
  if (!note.open(notePath(), mode)) return false;
  note.write(text);
  return note.sync();
}

// The note's whole lines, without their line ends; a last line cut short is left out.
std::vector<std::string> noteLines() {
  std::vector<std::string> lines;
  platform::DosFile note;
  if (runState.hostDirectory.empty() || !note.open(notePath(), "rb")) return lines;
  std::string line;
  while (note.getLine(&line, 512)) {
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) break;
    lines.push_back(line.substr(0, line.size() - 2));
  }
  return lines;
}

bool readPosting(const std::string& line, MessageAppend* post) {
  char control[256], text[256];
  long controlLength = 0, textLength = 0;
  int end = 0;
  if (line.size() > 600 ||
      std::sscanf(line.c_str(), "POST %ld %ld %255s %255s%n", &controlLength, &textLength, control, text, &end) != 4 ||
      static_cast<size_t>(end) != line.size() || controlLength < 0 || textLength < 0)
    return false;
  *post = {control, controlLength, text, textLength};
  return true;
}

// Whether `name` is a plain DOS name beginning with `initial` (and `second`, when given).
bool isNameOf(const std::string& name, char initial, char second = 0) {
  return platform::isDosFileName(name) && (name[0] & ~0x20) == initial && (second == 0 || name[1] == second);
}

// Why the names of a whole note are none that a trap writes; empty when they are.
std::string untrustedNames(const TrapNote& note) {
  if (!note.gatheringBag.empty() && !isNameOf(note.gatheringBag, 'G', '0'))
    return "it names \"" + note.gatheringBag + "\" as a gathering bag of \\MAILOUT";
  const bool topLevel = note.gatheringBag.empty();
  if (!(topLevel ? isNameOf(note.bag, 'B', '0') : isNameOf(note.bag, 'B') || isNameOf(note.bag, 'G')))
    return "it names \"" + note.bag + "\" as a bag " + (topLevel ? "of \\MAILOUT" : "in " + note.gatheringBag);
  if (!isLoopingNameOf(note.stored, note.bag))
    return "it names \"" + note.stored + "\" as the name of " + note.bag + " in LOOPING";
  return std::string();
}

}  // namespace

TrapNote trapNoteOf(const std::string& gatheringBag, ArchiveKind kind, const std::string& bag,
                    const std::string& stored) {
  TrapNote note;
  note.gatheringBag = gatheringBag;
  note.kind = kind;
  note.bag = bag;
  note.stored = stored;
  return note;
}

bool writeTrapNote(const TrapNote& note) {
  const std::string text = std::string(kHeading) + "\r\n" + note.gatheringBag + "\r\n" +
                           (note.kind == ArchiveKind::Arc ? "ARC" : "ZIP") + "\r\n" + note.bag + "\r\n" +
                           note.stored + "\r\n";
  if (appendToNote(text, "wb")) return true;
  // The trap goes on; only a run killed during it could then report the bag twice or not at all.
  if (!runState.hostDirectory.empty())
    tellSysopAndLog("The note of the trap of " + note.bag + " could not be written to " + namedPath(notePath()) +
                    ": " + systemReason(platform::lastError()));
  return false;
}

NoteReading readTrapNote(TrapNote* note, std::string* why) {
  const std::vector<std::string> lines = noteLines();
  // The note goes to the disk in one write: fewer whole lines than a trap writes are a note cut
  // short by a crash before its trap began.
  if (lines.empty() || (lines[0] == kHeading && lines.size() < 5)) return NoteReading::None;
  if (lines[0] != kHeading) {
    *why = "its first line is not \"" + std::string(kHeading) + "\"";
    return NoteReading::Untrusted;
  }
  if (lines[2] != "ZIP" && lines[2] != "ARC") {
    *why = "it gives the kind \"" + lines[2] + "\", neither ZIP nor ARC";
    return NoteReading::Untrusted;
  }
  TrapNote read;
  read.gatheringBag = lines[1];
  read.kind = lines[2] == "ARC" ? ArchiveKind::Arc : ArchiveKind::Zip;
  read.bag = lines[3];
  read.stored = lines[4];
  // Names from a file are used only when they are what the walks could have trapped.
  *why = untrustedNames(read);
  if (!why->empty()) return NoteReading::Untrusted;
  // A posting begun again after an earlier recovery adds a line of its own: the last one holds.
  for (size_t i = 5; i < lines.size(); ++i) {
    if (!readPosting(lines[i], &read.post)) {
      *why = "its line " + std::to_string(i + 1) + " is no posting line";
      return NoteReading::Untrusted;
    }
    read.posting = true;
  }
  *note = read;
  return NoteReading::Whole;
}

std::string trapNoteNamed() { return namedPath(notePath()); }

void removeTrapNote() {
  if (!runState.hostDirectory.empty()) platform::deleteFile(notePath());
}

void reportTrap(const TrapNote& note) {
  reportLoopingBag(note.gatheringBag, note.stored, [](const MessageAppend& where) {
    char line[600];
    std::snprintf(line, sizeof line, "POST %ld %ld %s %s\r\n", where.controlLength, where.textLength,
                  where.controlPath.c_str(), where.textPath.c_str());
    appendToNote(line, "ab");
  });
  removeTrapNote();
}
