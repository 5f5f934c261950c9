// Test support for the tests that run the build's archivers as the walks do: the run area with
// its screen frame and run log, the archivers of the build found first, and \MAILOUT\H, the work
// folder, as the current directory.
#pragma once

#include <gtest/gtest.h>

#include "bags/archiver_commands.h"
#include "platform/command.h"
#include "platform/dos_drive.h"
#include "run/run_log.h"
#include "run/run_test_area.h"
#include "run/screen_frame.h"

class WorkFolderArea : public RunArea {
 protected:
  void SetUp() override {
    RunArea::SetUp();
    releaseBagComment();
    drive->folder("MAILOUT/H");
    openRunLog(2);
    drawScreenFrame();
    platform::setProgramFolder(QF_BIN_DIR);
    ASSERT_EQ(platform::changeDirectory("\\MAILOUT\\H"), 0);
  }
  void TearDown() override {
    releaseBagComment();
    platform::changeDirectory("\\");
    RunArea::TearDown();
  }
};
