// The run lock over a temporary drive, and what the archivers the run starts see of it and of the
// stop signals.
#include "platform/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/command.h"
#include "platform/stop_signals.h"
#include "tests/fixtures/test_folder.h"

namespace platform {
namespace {

TEST(RunLockTest, OneHolderAtATimeAndTheFileStays) {
  TestFolder drive;
  drive.folder("GT");
  RunLock first, second;
  EXPECT_EQ(first.take("C:\\GT\\QUILLFEN.LCK"), RunLockResult::TAKEN);
  EXPECT_TRUE(drive.exists("GT/QUILLFEN.LCK"));
  // Another open of the same file, as another run makes it: refused while the first holds it,
  // whatever the spelling of the name.
  EXPECT_EQ(second.take("\\gt\\quillfen.lck"), RunLockResult::HELD);
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_EQ(second.take("\\GT\\QUILLFEN.LCK"), RunLockResult::TAKEN);
  second.release();
  EXPECT_TRUE(drive.exists("GT/QUILLFEN.LCK"));
}

TEST(RunLockTest, MissingFolderAndUnusableFilesAreTold) {
  TestFolder drive;
  drive.folder("GT/QUILLFEN.LCK");  // a folder where the file belongs
  drive.write("FILE", "x");
  ASSERT_EQ(symlink((drive.root() + "/FILE").c_str(), (drive.root() + "/LINK.LCK").c_str()), 0);
  forgetAllListings();
  struct Case {
    const char* path;
    RunLockResult result;
  } cases[] = {
      {"C:\\NOPE\\QUILLFEN.LCK", RunLockResult::NO_FOLDER},
      {"C:\\FILE\\QUILLFEN.LCK", RunLockResult::NO_FOLDER},
      {"D:\\GT\\QUILLFEN.LCK", RunLockResult::NO_FOLDER},
      {"C:\\GT\\QUILLFEN.LCK", RunLockResult::UNAVAILABLE},
      {"C:\\LINK.LCK", RunLockResult::UNAVAILABLE},  // a link is never followed
  };
  for (const Case& c : cases) {
    RunLock lock;
    EXPECT_EQ(lock.take(c.path), c.result) << c.path;
    EXPECT_FALSE(lock.held()) << c.path;
  }
  EXPECT_EQ(drive.read("FILE"), "x");
}

// The archivers: in a process group of their own, away from the terminal, holding the lock with
// the run, and left to finish when a stop signal comes while the run waits for them.
TEST(RunLockTest, ArchiverRunsApartAndToItsEndHoldingTheLock) {
  TestFolder drive;
  RunLock lock;
  ASSERT_EQ(lock.take("\\QUILLFEN.LCK"), RunLockResult::TAKEN);
  catchStopSignals();
  forgetStopRequest();
  drive.write("CHILD.SH",
              "cut -d' ' -f5 /proc/$$/stat >PGRP.TXT\n"
              "for f in /proc/$$/fd/*; do\n"
              "  [ \"$(readlink $f)\" = \"$PWD/QUILLFEN.LCK\" ] && echo held >LOCK.TXT\n"
              "done\n"
              "read -r line && echo read >STDIN.TXT\n"
              "kill -TERM $PPID\n"
              "sleep 0.3\n"
              "echo done >DONE.TXT\n");
  EXPECT_EQ(runCommandLine("sh CHILD.SH"), 0);
  EXPECT_TRUE(stopRequested());
  EXPECT_EQ(stopSignal(), SIGTERM);
  EXPECT_STREQ(stopSignalName(), "SIGTERM");
  EXPECT_EQ(drive.read("DONE.TXT"), "done\n");
  EXPECT_NE(std::stol(drive.read("PGRP.TXT")), static_cast<long>(getpgrp()));
  EXPECT_EQ(drive.read("LOCK.TXT"), "held\n");
  EXPECT_FALSE(drive.exists("STDIN.TXT"));  // standard input is empty, never the terminal
  forgetStopRequest();
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace platform
