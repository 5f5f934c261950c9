// The note of a trap in progress: what a run reads back of it, whole or cut short by a kill.
#include "bags/trap_note.h"

#include "tests/fixtures/run_test_area.h"

namespace {

class TrapNoteFile : public RunArea {};

TEST_F(TrapNoteFile, ReadsBackWhatWasWrittenAndTheLastWholePostingLine) {
  TrapNote note = trapNoteOf("G0000400.010", ArchiveKind::Arc, "B0000402.010", "B~001402.010");
  ASSERT_TRUE(writeTrapNote(note));
  TrapNote read;
  ASSERT_TRUE(readTrapNote(&read));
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
  ASSERT_TRUE(readTrapNote(&read));
  EXPECT_TRUE(read.posting);
  EXPECT_EQ(read.post.controlLength, 256);
  EXPECT_EQ(read.post.textLength, 40);
  EXPECT_EQ(read.post.textPath, "C:\\GT\\MSGS\\GTMSGS\\00001.MES");

  removeTrapNote();
  EXPECT_FALSE(drive->exists("GT/QUILLFEN.TRP"));
  EXPECT_FALSE(readTrapNote(&read));
}

TEST_F(TrapNoteFile, ANoteCutShortOrWithNamesNoSearchCouldFindCountsForNothing) {
  TrapNote read;
  for (const char* text : {"", "QUILLFEN TRAP\r\n\r\nZIP\r\nB0000301.010\r\nB0000301", "QUILLFEN TRAP\r\n",
                           "QUILLFEN TRAP\r\n\r\nZIP\r\n..\\GT\\GT.CNF\r\nB0000301.010\r\n",
                           "QUILLFEN TRAP\r\nG0000400.010\r\nZIP\r\nB0000301.010\r\nLOOPING\\X\r\n"}) {
    SCOPED_TRACE(text);
    drive->write("GT/QUILLFEN.TRP", text);
    EXPECT_FALSE(readTrapNote(&read));
  }
}

}  // namespace
