// Tests of the run log: opening in its modes, the header, line indentation, the trim.
#include "run/run_log.h"

#include "platform/dos_drive.h"
#include "tests/fixtures/run_test_area.h"

namespace {

// The header of a run started on Sunday 5 June 1994 at 9:07, as stored (CR LF line ends).
const std::string kHeader = std::string(21, ' ') + "Quillfen Started: 6-05-1994 9:07\r\n\r\n";
const char* kLog = "GT/MOSSBAY/QUILLFEN.LOG";

class RunLog : public RunArea {
 protected:
  void SetUp() override {
    RunArea::SetUp();
    startRunAt(at(1994, 6, 5, 9, 7, 30));
  }
};

TEST_F(RunLog, FirstRunCreatesMossbayAndWritesTheHeader) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    drive->folder("GT");
    std::filesystem::remove_all(drive->host("GT/MOSSBAY"));
    runOptions.logMode = static_cast<int16_t>(mode);
    openRunLog(mode);
    EXPECT_TRUE(runLogOpen());
    closeRunLog();
    EXPECT_EQ(drive->read(kLog), kHeader);
  }
}

TEST_F(RunLog, AppendKeepsTheOldLogAndNewStartsAfresh) {
  drive->folder("GT/MOSSBAY");
  drive->write(kLog, "last line of the previous run\r\n");
  openRunLog(1);
  closeRunLog();
  EXPECT_EQ(drive->read(kLog), "last line of the previous run\r\n" + kHeader);

  runOptions.logMode = 2;
  openRunLog(2);
  closeRunLog();
  EXPECT_EQ(drive->read(kLog), kHeader);
}

TEST_F(RunLog, LogThatCannotBeOpenedTellsWhyAndTheRunGoesOnWithout) {
  // A directory in the log's place cannot be opened as a file, not even by root.
  drive->folder("GT/MOSSBAY/QUILLFEN.LOG");
  const RunLogOpening opening = openRunLog(1);
  EXPECT_FALSE(opening.opened);
  EXPECT_EQ(opening.path, "C:\\GT\\MOSSBAY\\QUILLFEN.LOG");
  EXPECT_EQ(opening.reason, "Is a directory");
  EXPECT_EQ(runOptions.logMode, 0);
  EXPECT_FALSE(runLogOpen());
  // The box is the caller's to show: the log itself shows none.
  EXPECT_TRUE(screen->speaker().empty());
  // Later writes and the trim are skipped quietly.
  logLine("a result line");
  logWrite("the summary\n");
  runOptions.maxLogBytes = 1;
  trimRunLog();
  EXPECT_FALSE(drive->exists("GT/MOSSBAY/QUILLFEN.$$$"));
}

TEST_F(RunLog, LinesAreIndentedByNestingAndCarryNoLineFeeds) {
  drive->folder("GT/MOSSBAY");
  openRunLog(2);
  const struct {
    int16_t depth;
    const char* indent;
  } levels[] = {{-1, ""}, {0, ""}, {1, "   "}, {2, "      "}};
  std::string expected = kHeader;
  for (const auto& level : levels) {
    runState.nestingDepth = level.depth;
    logLine("%s No Change\n", "B0001201.010");
    expected += std::string(level.indent) + "B0001201.010 No Change\r\n";
  }
  runState.nestingDepth = 2;
  logLine("two\nparts\n");
  expected += "      twoparts\r\n";
  // Formats are written with "%Fs" for strings; the compiler's format check reads it as "%F".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  logLine("%Fs - encrypted", "M0001201.010");
#pragma GCC diagnostic pop
  expected += "      M0001201.010 - encrypted\r\n";
  logWrite("Last Execution Must Have Failed, Tidying Up Work Directories\n");
  expected += "Last Execution Must Have Failed, Tidying Up Work Directories\r\n";
  closeRunLog();
  EXPECT_EQ(drive->read(kLog), expected);
}

TEST_F(RunLog, SkipLineStopsAfterTheLineFeedOrAtTheEnd) {
  drive->folder("GT/MOSSBAY");
  drive->write(kLog, "first\r\nsecond");
  platform::DosFile in;
  ASSERT_TRUE(in.open(runState.hostDirectory + "MOSSBAY\\QUILLFEN.LOG", "r"));
  skipLine(in);
  EXPECT_EQ(in.getChar(), 's');
  skipLine(in);
  EXPECT_EQ(in.getChar(), EOF);
}

// A log of `size` bytes as stored: the header, then lines of 40 bytes (38 characters and CR LF),
// the last one shortened to fit.
std::string logOfSize(size_t size) {
  std::string text = kHeader;
  for (int n = 0; text.size() < size; ++n) {
    std::string line = "result line " + std::to_string(n);
    size_t room = size - text.size() - 2;
    line.resize(std::min<size_t>(38, room), '.');
    text += line + "\r\n";
  }
  return text;
}

TEST_F(RunLog, TrimCutsAtTheLimitAndKeepsWholeLines) {
  const std::string note = std::string(16, ' ') + "** QUILLFEN.LOG Was Trimmed To 1000 Bytes **\r\n\r\n";
  const struct {
    size_t size;
    bool trimmed;
  } cases[] = {{999, false}, {1000, true}, {1001, true}, {1500, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    resetRunRecords();
    runState.hostDirectory = "C:\\GT\\";
    runState.startTime = static_cast<uint32_t>(at(1994, 6, 5, 9, 7, 30));
    runOptions.logMode = 2;
    runOptions.maxLogBytes = 1000;
    drive->folder("GT/MOSSBAY");
    openRunLog(2);
    const std::string original = logOfSize(c.size);
    std::string lines = original.substr(kHeader.size());
    for (size_t i; (i = lines.find("\r\n")) != std::string::npos;) lines.erase(i, 1);
    logWrite("%s", lines.c_str());  // the text stream stores each line feed as CR LF
    trimRunLog();
    if (!c.trimmed) {
      EXPECT_TRUE(runLogOpen());
      EXPECT_EQ(runOptions.maxLogBytes, 1000u);
      closeRunLog();
      EXPECT_EQ(drive->read(kLog).size(), c.size);
      continue;
    }
    EXPECT_FALSE(runLogOpen());  // nothing more is written this run
    EXPECT_EQ(runOptions.maxLogBytes, 0u);
    // Kept: from the first line start after the point `maxLogBytes` before the end; a line that
    // starts right at the point goes too.
    size_t point = c.size - 1000;
    size_t keep = original.find('\n', point) + 1;
    EXPECT_EQ(drive->read(kLog), note + original.substr(keep));
    EXPECT_FALSE(drive->exists("GT/MOSSBAY/QUILLFEN.$$$"));
    // The blinking standby line was shown at the cursor and blanked again.
    EXPECT_EQ(screen->rowText(screen->cursorRow()), std::string(80, ' '));
    EXPECT_EQ(screen->attrAt(1, screen->cursorRow()), 143);
  }
}

// A log carried over from DOS may hold a Ctrl-Z where an old program ended it, with later runs
// appended after it; the trim keeps every byte after the cut, the mark and what follows it too.
TEST_F(RunLog, TrimKeepsWhatFollowsAnEndMark) {
  drive->folder("GT/MOSSBAY");
  std::string old;
  for (int i = 0; i < 30; ++i) old += "an old line of a DOS run\r\n";
  old += "the last old line\r\n\x1a";
  drive->write(kLog, old);
  runState.startTime = static_cast<uint32_t>(at(1994, 6, 5, 9, 7, 30));
  runOptions.logMode = 1;
  runOptions.maxLogBytes = 200;
  openRunLog(1);
  logLine("a line of this run");
  trimRunLog();
  const std::string log = drive->read(kLog);
  EXPECT_EQ(log.find(std::string(16, ' ') + "** QUILLFEN.LOG Was Trimmed To 200 Bytes **\r\n\r\n"), 0u);
  EXPECT_NE(log.find("the last old line\r\n\x1a" + kHeader + "a line of this run\r\n"), std::string::npos)
      << log;
}

}  // namespace
