// The note of a trap in progress: what a run reads back of it, whole or cut short by a kill.
#include "bags/trap_note.h"

#include "tests/fixtures/run_test_area.h"

namespace {

class TrapNoteFile : public RunArea {};

TEST_F(TrapNoteFile, ReadsBackWhatWasWrittenAndTheLastWholePostingLine) {
  TrapNote note = trapNoteOf("G0000400.010", ArchiveKind::Arc, "B0000402.010", "B~001402.010");
  ASSERT_TRUE(writeTrapNote(note));
  TrapNote read;
  std::string why;
  ASSERT_EQ(readTrapNote(&read, &why), NoteReading::Whole);
  EXPECT_EQ(read.gatheringBag, "G0000400.010");
  EXPECT_EQ(read.kind, ArchiveKind::Arc);
  EXPECT_EQ(read.bag, "B0000402.010");
  EXPECT_EQ(read.stored, "B~001402.010");
  EXPECT_FALSE(read.posting);

  // A posting begun twice (the second time by the run that finished the trap), and a third line
  // that a kill cut short: the last whole one holds.
  const std::string whole = drive->read("GT/QUILLFEN.TRP");
  drive->write("GT/QUILLFEN.TRP", whole + "POST 128 11 C:\\GT\\MSGS\\MESSAGE.CTL C:\\GT\\MSGS\\GTMSGS\\00001.MES\r\n" +
                                      "POST 256 40 C:\\GT\\MSGS\\MESSAGE.CTL C:\\GT\\MSGS\\GTMSGS\\00001.MES\r\n" +
                                      "POST 384 70 C:\\GT\\MSGS\\MESS");
  ASSERT_EQ(readTrapNote(&read, &why), NoteReading::Whole);
  EXPECT_TRUE(read.posting);
  EXPECT_EQ(read.post.controlLength, 256);
  EXPECT_EQ(read.post.textLength, 40);
  EXPECT_EQ(read.post.textPath, "C:\\GT\\MSGS\\GTMSGS\\00001.MES");

  removeTrapNote();
  EXPECT_FALSE(drive->exists("GT/QUILLFEN.TRP"));
  EXPECT_EQ(readTrapNote(&read, &why), NoteReading::None);
}

// A note cut short by a crash counts for nothing, and goes silently; a whole one that names what no
// trap writes is untrusted, and the answer says why.
TEST_F(TrapNoteFile, ANoteCutShortCountsForNothingAndOneNoTrapWritesIsUntrusted) {
  const struct {
    const char* text;
    NoteReading reading;
    const char* why;
  } cases[] = {
      {"", NoteReading::None, ""},
      {"QUILLFEN TRAP\r\n\r\nZIP\r\nB0000301.010\r\nB0000301", NoteReading::None, ""},
      {"QUILLFEN TRAP\r\n", NoteReading::None, ""},
      {"QUILLFEN TRAP\r\n\r\nZIP\r\n..\\GT\\GT.CNF\r\nB0000301.010\r\n", NoteReading::Untrusted,
       "it names \"..\\GT\\GT.CNF\" as a bag of \\MAILOUT"},
      {"QUILLFEN TRAP\r\nG0000400.010\r\nZIP\r\nB0000301.010\r\nLOOPING\\X\r\n", NoteReading::Untrusted,
       "it names \"LOOPING\\X\" as the name of B0000301.010 in LOOPING"},
      {"QUILLFEN TRAP\r\nB0000400.010\r\nZIP\r\nB0000301.010\r\nB0000301.010\r\n", NoteReading::Untrusted,
       "it names \"B0000400.010\" as a gathering bag of \\MAILOUT"},
      {"QUILLFEN TRAP\r\n\r\nZIP\r\nB0000301.010\r\nB~001302.010\r\n", NoteReading::Untrusted,
       "it names \"B~001302.010\" as the name of B0000301.010 in LOOPING"},
      {"QUILLFEN TRAP\r\n\r\nRAR\r\nB0000301.010\r\nB0000301.010\r\n", NoteReading::Untrusted,
       "it gives the kind \"RAR\", neither ZIP nor ARC"},
      {"QUILLFEN TRAP\r\n\r\nZIP\r\nB0000301.010\r\nB0000301.010\r\nPOST 128 0 A B C\r\n", NoteReading::Untrusted,
       "its line 6 is no posting line"},
      {"NOT A TRAP\r\n", NoteReading::Untrusted, "its first line is not \"QUILLFEN TRAP\""},
      {"QUILLFEN TRAP\r\n\r\nZIP\r\nB0000301.010\r\nB~999301.010\r\n", NoteReading::Whole, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    drive->write("GT/QUILLFEN.TRP", c.text);
    TrapNote read;
    std::string why;
    EXPECT_EQ(readTrapNote(&read, &why), c.reading);
    if (c.reading == NoteReading::Untrusted) {
      EXPECT_EQ(why, c.why);
    }
  }
}

}  // namespace
