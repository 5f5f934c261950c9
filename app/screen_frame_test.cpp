/*
 * Draws the standby box and then the frame on an in-memory console, reading characters and
 * attributes back to show that the second step removes what the first drew.
 */
#include "app/screen_frame.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/memory_console.h"
#include "run/run_records.h"

namespace {

class ScreenFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunRecords();
    auto fresh = std::make_unique<platform::MemoryConsole>();
    // Taken before the move, which leaves `fresh` empty.
    screen = fresh.get();
    platform::installConsole(std::move(fresh));
  }
  void TearDown() override {
    resetRunRecords();
    platform::installConsole(std::make_unique<platform::MemoryConsole>());
  }
  platform::MemoryConsole* screen = nullptr;
};

TEST_F(ScreenFrameTest, StandbyBoxThenFrame) {
  showStandbyBox();
  EXPECT_EQ(screen->charAt(20, 9), 201);
  // The row's string counts from 0 but screen columns from 1, so index 33 is column 34; its
  // attribute 0x4F is background 4 with text colour 15.
  EXPECT_EQ(screen->rowText(10).substr(33, 14), "Please Standby");
  EXPECT_EQ(screen->attrAt(34, 10), 0x4F);
  EXPECT_EQ(screen->rowText(11).substr(24, 31), "Last Execution Must Have Failed");
  EXPECT_EQ(screen->attrAt(25, 11), 0x4E);
  EXPECT_NE(screen->rowText(12).find("Tidying Up Work Directories"), std::string::npos);
  EXPECT_NE(screen->rowText(13).find("And Preparing For This Run"), std::string::npos);
  // Outside the box, which ends at column 60 and row 14: this cell belongs to its shadow.
  EXPECT_EQ(screen->charAt(62, 15), 219);

  // The box has not been freed here, so this call has to do it.
  drawScreenFrame();
  EXPECT_EQ(screen->rowText(1).substr(32, 16), "[ Quillfen 1.5 ]");
  EXPECT_EQ(screen->charAt(1, 1), 218);
  EXPECT_EQ(screen->charAt(80, 21), 217);
  EXPECT_EQ(screen->rowText(10).substr(1, 78), std::string(78, ' '));  // box gone
  EXPECT_EQ(screen->charAt(62, 15), ' ');
  EXPECT_EQ(screen->charAt(14, 22), 218);
  EXPECT_EQ(screen->charAt(66, 25), 217);
  EXPECT_EQ(screen->attrAt(40, 23), 0x1F);
  EXPECT_EQ(runState.mainWindow.shown, 1);
  EXPECT_EQ(runState.statusWindow.shown, 1);
}

}  // namespace
