// The walks on the screen and in the run log, with the real archivers and the in-memory console:
// result lines at 3 x depth + 1 in their colours, the status window's progress lines, and the
// walks' edge cases that show only from inside the run.
#include "bags/bag_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "bags/archiver_commands.h"
#include "bags/bag_ledger.h"
#include "bags/bag_progress.h"
#include "bags/gathering_walk.h"
#include "bags/looping_bags.h"
#include "platform/command.h"
#include "platform/dos_drive.h"
#include "tests/fixtures/run_test_area.h"
#include "app/screen_frame.h"

namespace {

std::string message(const char* route) {
  return std::string("FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: ") + route +
         "\r\n.ORIGIN: Hill\r\n";
}

class BagWalk : public RunArea {
 protected:
  void SetUp() override {
    RunArea::SetUp();
    drive->write("GT/SCHEDULE.BBS", "NET=10\r\nNODE=201\r\n");
    drive->folder("MAILOUT");
    runState.ownNet = 10;
    runState.ownNode = 201;
    runOptions.postMessages = false;
    openRunLog(2);
    openBagLedger();
    drawScreenFrame();
    platform::setProgramFolder(QF_BIN_DIR);
    platform::changeDirectory("\\");
  }
  void TearDown() override {
    closeBagLedger();
    clearLoopingBagList();
    RunArea::TearDown();
  }

  // A ZIP archive \MAILOUT\<dir>\<name> of `members`, made by the built archiver.
  void zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
    drive->folder("MAILOUT/SRC");
    for (const auto& [member, bytes] : members) drive->write("MAILOUT/SRC/" + member, bytes);
    runCommand("PKZIP -m \\MAILOUT\\" + name + " \\MAILOUT\\SRC\\*.* >NUL");
    std::filesystem::remove_all(drive->host("MAILOUT/SRC"));
    ASSERT_TRUE(drive->exists("MAILOUT/" + name));
  }

  // Interior line `row` of the main window, and its colour at column `column` of the screen.
  std::string mainLine(int row) { return screen->rowText(row + 1); }
  int colourAt(int column, int row) { return screen->attrAt(column, row + 1) & 0x8F; }
  std::string statusLine(int row) { return screen->rowText(22 + row); }
};

TEST_F(BagWalk, ResultLinesSitAtTheirDepthInTheirColours) {
  zip("B0000300.010", {{"M0000001.010", message("10/100m9 10/201")}});
  drive->write("MAILOUT/B0000023.E05", "unconsolidated");
  runCounters.totalBags = 2;
  runState.nestingDepth = -1;
  EXPECT_EQ(walkBags("\\MAILOUT\\B0*.*"), 1);

  // Line 1: the unconsolidated bag at placement 1, yellow; line 2: the inspection line, light
  // blue; lines 3 and 4: the message one level deeper, at placement 4.
  EXPECT_EQ(mainLine(1).find("B0000023.E05  - Unconsolidated Bag For E05/023"), 2u) << mainLine(1);
  EXPECT_EQ(colourAt(3, 1), 14);
  EXPECT_EQ(mainLine(2).find("B0000300.010 - ????"), 2u) << mainLine(2);
  EXPECT_EQ(colourAt(3, 2), 9);
  EXPECT_EQ(mainLine(3).find("M0000001.010 Anna -> Ben - Updated Route"), 5u) << mainLine(3);
  EXPECT_EQ(mainLine(4).find("  Route: 10/100m9 10/201"), 5u) << mainLine(4);
  EXPECT_EQ(runState.mainWindowRow, 5);
  EXPECT_EQ(runState.nestingDepth, -1);

  // The status window shows the last bag: its name and "Bag 2 of 2  50% Complete".
  EXPECT_NE(statusLine(1).find("Currently Processing: B0000300.010"), std::string::npos)
      << statusLine(1);
  EXPECT_NE(statusLine(2).find("Bag 2 of 2  50% Complete"), std::string::npos) << statusLine(2);
  EXPECT_FALSE(drive->exists("MAILOUT/H"));
}

TEST_F(BagWalk, NoMatchingBagMakesNoWorkDirectory) {
  EXPECT_EQ(walkGatheringBags("\\MAILOUT\\G0*.*"), 0);
  runState.nestingDepth = -1;
  EXPECT_EQ(walkBags("\\MAILOUT\\B0*.*"), 0);
  EXPECT_FALSE(drive->exists("MAILOUT/H"));
  EXPECT_EQ(runState.mainWindowRow, 1);
  EXPECT_EQ(runState.bagNumber, 0);
}

TEST_F(BagWalk, ProgressOfABagThatCameAfterTheCount) {
  EXPECT_EQ(percentComplete(1, 0), 0.0);
  EXPECT_EQ(percentComplete(1, 4), 0.0);
  EXPECT_EQ(percentComplete(3, 4), 50.0);
  zip("B0000300.010", {{"M0000001.010", message("10/100m9 10/201")}});
  runCounters.totalBags = 0;
  runState.nestingDepth = -1;
  walkBags("\\MAILOUT\\B0*.*");
  EXPECT_NE(statusLine(2).find("Bag 1 of 0   0% Complete"), std::string::npos) << statusLine(2);
}

}  // namespace
