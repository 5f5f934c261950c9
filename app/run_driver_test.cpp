// The run driver with the memory console over a temporary drive.
#include "app/run_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/memory_console.h"
#include "tests/fixtures/test_folder.h"
#include "run/run_records.h"

namespace {

class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto screen = std::make_unique<platform::MemoryConsole>();
    console_ = screen.get();
    platform::installConsole(std::move(screen));
  }
  void TearDown() override { unsetenv("GTPATH"); }

  platform::TestFolder drive_;
  platform::MemoryConsole* console_ = nullptr;
};

TEST_F(RunDriverTest, UnsetGtpathStopsBeforeTheSwitchesAreRead) {
  unsetenv("GTPATH");
  EXPECT_EQ(runQuillfen({"/BIOS", "/NOLOG"}), 4);
  // "/BIOS" was never read: video output stayed direct, and so did the log mode.
  EXPECT_TRUE(console_->directVideo());
  EXPECT_TRUE(runOptions.directVideo);
  EXPECT_EQ(runOptions.logMode, 1);
}

TEST_F(RunDriverTest, SwitchesAreInForceOnceTheHostIsKnown) {
  drive_.write("SCHEDULE.BBS", "NET=10\r\nNODE=201\r\n");
  setenv("GTPATH", "C:\\", 1);  // the root of the drive
  std::filesystem::create_directories(drive_.host("MAILOUT"));
  EXPECT_EQ(runQuillfen({"/BIOS", "/NOLOG", "/MAXLOG:2K"}), 0);
  EXPECT_FALSE(console_->directVideo());
  EXPECT_EQ(runOptions.logMode, 0);
  EXPECT_EQ(runOptions.maxLogBytes, 2000u);
  EXPECT_EQ(runState.hostDirectory, "C:\\");
  EXPECT_EQ(runState.ownNet, 10);
  EXPECT_EQ(runState.ownNode, 201);
}

TEST_F(RunDriverTest, ScheduleWithoutNodeEndsWithCode2) {
  drive_.write("SCHEDULE.BBS", "NET=10\r\n");
  setenv("GTPATH", "C:\\", 1);
  EXPECT_EQ(runQuillfen({}), 2);
}

}  // namespace
