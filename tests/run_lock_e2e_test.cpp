// Two runs over one host: the built quillfen finds the run lock held by another process and
// leaves everything as it is; once the holder is gone, even killed, the next run goes ahead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::TempFolder;

// Every file and folder under `folder`: name, size, modification time and contents.
std::string snapshot(const std::string& folder) {
  std::ostringstream out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    out << entry.path().string().substr(folder.size()) << ' ' << st.st_mode << ' ' << st.st_size
        << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      out << in.rdbuf() << '\n';
    }
  }
  return out.str();
}

// A process of its own that takes the lock on `file` and keeps it until it is killed.
pid_t holdLock(const std::string& file) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(file.c_str(), O_RDWR | O_CREAT, 0644);
    char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 'n';
  if (read(ready[0], &ok, 1) != 1 || ok != 'y') pid = -1;
  close(ready[0]);
  return pid;
}

ProgramResult quillfen(const TempFolder& area, const std::vector<std::string>& args) {
  return e2e::runProgram(e2e::binPath("quillfen"), args, area.path(), {{"GTPATH", "C:\\GT"}});
}

// A host that has run before: ledgers, a log, a left-over work folder, a bag waiting.
void writeUsedHost(const TempFolder& area) {
  e2e::writeSmallHost(area);
  area.write("GT/QUILLFEN.DAT", e2e::dosText("B0001300.010 0000000000 0000000000\n"));
  area.write("GT/QUILLFEN.$$$", e2e::dosText("B0001299.010 0000000000 0000000000\n"));
  area.write("GT/MOSSBAY/QUILLFEN.LOG", e2e::dosText("an earlier run\n"));
  area.write("MAILOUT/H/M0001201.010", e2e::dosText("FROM: A\n  TO: B\n"));
  area.write("MAILOUT/B0001300.010", "not really a bag");
}

TEST(RunLockEndToEnd, SecondRunLeavesEverythingAsItIsUntilTheHolderDies) {
  TempFolder area;
  writeUsedHost(area);
  pid_t holder = holdLock(area.path() + "/GT/QUILLFEN.LCK");
  ASSERT_GT(holder, 0);
  const std::string before = snapshot(area.path());

  ProgramResult r = quillfen(area, {"/NEWLOG", "/STATS", "/ARCLOG", "/MAXLOG:10"});
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_NE(r.err.find("Quillfen Is Already Running"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("C:\\GT\\QUILLFEN.LCK"), std::string::npos) << r.err;
  // No statistics of a run that did not run.
  EXPECT_EQ(r.out.find("Execution Statistics"), std::string::npos) << r.out;
  EXPECT_EQ(snapshot(area.path()), before);

  // The system drops the lock of a process that dies, however it dies.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  r = quillfen(area, {"/NOLOG"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(area.exists("MAILOUT/H"));  // this run did tidy up
  EXPECT_TRUE(area.exists("GT/QUILLFEN.LCK"));
}

TEST(RunLockEndToEnd, LockThatCannotBeTakenStopsTheRunUntouched) {
  TempFolder area;
  writeUsedHost(area);
  fs::create_directories(area.path() + "/GT/QUILLFEN.LCK");
  const std::string before = snapshot(area.path());
  ProgramResult r = quillfen(area, {});
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_NE(r.err.find("Unable To Take The Run Lock"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(area.path()), before);
}

}  // namespace
