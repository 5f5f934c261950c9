// Tests of the exit summary: the statistics on the screen and in the log, the elapsed time, the
// windows at exit, and a run stopped before anything was set up.
#include "app/exit_summary.h"


#include "platform/dos_drive.h"
#include "tests/fixtures/run_test_area.h"
#include "run/termination.h"
#include "textwin/text_window.h"

namespace {

const std::string kSeparator = std::string(5, ' ') + std::string(65, '\xC4');

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class ExitSummary : public RunArea {
 protected:
  void SetUp() override {
    RunArea::SetUp();
    drive->folder("GT/MOSSBAY");
    startRunAt(at(2026, 12, 20, 9, 7));
  }
  // The foreground (with blink) of the first character of `piece` on `row`.
  int colourOf(const std::string& piece, int row) {
    size_t at = screen->rowText(row).find(piece);
    EXPECT_NE(at, std::string::npos) << piece;
    return at == std::string::npos ? -1 : screen->attrAt(static_cast<int>(at) + 1, row) & 0x8F;
  }
};

TEST_F(ExitSummary, ShowsAndLogsTheStatistics) {
  // Of 12 bags counted at start-up, 10 had their turn.
  runCounters = RunCounters{1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10};
  drive->write("GT/QUILLFEN.$$$", "previous ledger");
  drive->write("GT/QUILLFEN.DAT", "new ledger");
  runOptions.logMode = 2;
  openRunLog(2);
  screen->setCursorShape(platform::CursorShape::Hidden);
  platform::advanceFixedTime(3725);

  exitSummary(true);

  const std::string bags = std::string(22, ' ') + "10 Bags Processed In 1hr 02min 05sec";
  const std::string thanks = std::string(22, ' ') + "Thank You For Using Quillfen 1.5";
  const std::string rows[] = {
      std::string(23, ' ') + "Quillfen Execution Statistics",
      kSeparator,
      "     Started Route: 1  Updated Route: 4  Updated Route (gaps): 5",
      "     Changed Route: 3  Left Route: 2     Trapped Looping Bags: 6",
      "     ZIP B-Bags: 7     ARC B-Bags: 8     Encrypted Bags: 9",
      bags,
      thanks,
      kSeparator,
  };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(screen->rowText(3 + i), padded(rows[i])) << "row " << 3 + i;
  EXPECT_EQ(screen->cursorRow(), 11);

  const struct {
    const char* piece;
    int row, colour;
  } colours[] = {{"Quill", 3, 12},       {"fen Exec", 3, 9},     {"Execution", 3, 15},
                 {"\xC4", 4, 15},        {"Started", 5, 12},     {"Updated Route: 4", 5, 13},
                 {"Updated Route (", 5, 10}, {"Changed", 6, 11}, {"Left", 6, 9},
                 {"Trapped", 6, 14},     {"ZIP", 7, 2},          {"ARC", 7, 6},
                 {"Encrypted", 7, 5},    {"10", 8, 11},          {"Bags Processed", 8, 15},
                 {"1hr", 8, 14},         {"Thank", 9, 11},       {"Quillfen 1.5", 9, 11},
                 {"\xC4", 10, 15}};
  for (const auto& c : colours) EXPECT_EQ(colourOf(c.piece, c.row), c.colour) << c.piece;

  EXPECT_EQ(drive->read("GT/MOSSBAY/QUILLFEN.LOG"),
            std::string(21, ' ') + "Quillfen Started: 12-20-2026 9:07\r\n\r\n"
            "\r\n" + std::string(23, ' ') + "Quillfen Execution Statistics\r\n" +
            kSeparator + "\r\n"
            "     Started Route: 1  Updated Route: 4  Updated Route (gaps): 5\r\n"
            "     Changed Route: 3  Left Route: 2     Trapped Looping Bags: 6\r\n"
            "     ZIP B-Bags: 7     ARC B-Bags  8     Encrypted Bag: 9\r\n" +
            bags + "\r\n" + thanks + "\r\n" + kSeparator + "\r\n\r\n");
  EXPECT_FALSE(drive->exists("GT/QUILLFEN.$$$"));
  EXPECT_TRUE(drive->exists("GT/QUILLFEN.DAT"));
  EXPECT_EQ(screen->cursorShape(), platform::CursorShape::Normal);
  EXPECT_FALSE(runLogOpen());
}

TEST_F(ExitSummary, ElapsedTimeInItsThreeForms) {
  const struct {
    uint32_t start, seconds;
    const char* shown;
  } cases[] = {
      {1000, 7, "07 seconds"},        {1000, 59, "59 seconds"},
      {1000, 60, " 1min 00sec"},      {1000, 3599, "59min 59sec"},
      {1000, 3600, "1hr 00min 00sec"}, {1000, 3725, "1hr 02min 05sec"},
      {0x1FFFE, 7, "07 seconds"},     // the low 16 bits of the clock pass 65535
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    auto memory = std::make_unique<platform::MemoryConsole>();
    screen = memory.get();
    platform::installConsole(std::move(memory));
    runOptions.logMode = 0;
    startRunAt(c.start);
    platform::advanceFixedTime(c.seconds);
    exitSummary(true);
    EXPECT_EQ(screen->rowText(8), padded(std::string(22, ' ') + "0 Bags Processed In " + c.shown));
  }
}

// The run's screen frame over a screen that showed something before the run.
void drawFrame(platform::MemoryConsole& screen) {
  screen.cputs("C:\\BBS>quillfen");
  screen.gotoXY(1, 2);
  WindowCreate(runState.mainWindow, 1, 1, 80, 21, 0, 15, BORDER_SINGLE, SHADOW_NONE);
  WindowShow(runState.mainWindow);
  WindowCreate(runState.statusWindow, 14, 22, 66, 25, 1, 15, BORDER_SINGLE, SHADOW_NONE);
  WindowShow(runState.statusWindow);
}

TEST_F(ExitSummary, WithoutNcTheScreenBeforeTheRunComesBack) {
  runOptions.logMode = 0;
  drawFrame(*screen);
  exitSummary(true);
  EXPECT_FALSE(WindowExists(runState.mainWindow));
  EXPECT_FALSE(WindowExists(runState.statusWindow));
  EXPECT_EQ(screen->rowText(1), padded("C:\\BBS>quillfen"));
  EXPECT_EQ(screen->rowText(4), padded(std::string(23, ' ') + "Quillfen Execution Statistics"));
  for (int row = 12; row <= 25; ++row) EXPECT_EQ(screen->rowText(row), padded("")) << row;
}

TEST_F(ExitSummary, NcKeepsTheMainWindowAndStartsAtRow20) {
  runOptions.logMode = 0;
  runOptions.keepScreen = true;
  drawFrame(*screen);
  const std::string bottomBorder = screen->rowText(21);
  exitSummary(true);
  EXPECT_TRUE(WindowExists(runState.mainWindow));
  EXPECT_FALSE(WindowExists(runState.statusWindow));
  // From row 20 the eight lines of the summary scroll the screen up by five rows.
  EXPECT_EQ(screen->rowText(16), bottomBorder);
  EXPECT_EQ(screen->rowText(17), padded(std::string(23, ' ') + "Quillfen Execution Statistics"));
  EXPECT_EQ(screen->rowText(24), padded(kSeparator));
  EXPECT_EQ(screen->cursorRow(), 25);
}

TEST_F(ExitSummary, WeeklyLedgerOnlyWithStats) {
  runOptions.logMode = 0;
  runCounters.started = 3;
  exitSummary(true);
  EXPECT_FALSE(drive->exists("GT/MOSSBAY/QUILLFEN.STS"));

  runOptions.statsMode = 2;
  runOptions.statsFile = "WEEKLY.TXT";
  exitSummary(true);
  const std::string ledger = drive->read("GT/MOSSBAY/QUILLFEN.STS");
  ASSERT_EQ(ledger.size(), 22u);
  EXPECT_EQ(ledger[4], 3);
}

TEST_F(ExitSummary, RunStoppedWithoutHostDirectoryShowsZerosAndTouchesNoFile) {
  runState.hostDirectory.clear();
  drive->write("QUILLFEN.$$$", "");
  drive->write("GT/QUILLFEN.$$$", "");
  drive->write("GT/MOSSBAY/QUILLFEN.LOG", "old log\r\n");
  runOptions.archiveMode = 1;  // on a Sunday: even so, no file is touched
  runOptions.statsMode = 1;
  runOptions.maxLogBytes = 1;
  const auto before = drive->contents();

  setExitHandler([] { exitSummary(false); });
  EXPECT_EQ(runGuarded([] { stopRun(4); }), 4);

  EXPECT_EQ(screen->rowText(5),
            padded("     Started Route: 0  Updated Route: 0  Updated Route (gaps): 0"));
  EXPECT_EQ(screen->rowText(8), padded(std::string(22, ' ') + "0 Bags Processed In 00 seconds"));
  EXPECT_EQ(drive->contents(), before);
}

}  // namespace
