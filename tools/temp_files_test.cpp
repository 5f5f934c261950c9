// The temporaries of the four archiver programs: a later run of each removes the leftovers of its
// own runs that ended, and never those of a live run or of another program.
#include "tools/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/arc_test_util.h"

namespace {

using arctest::bytesOf;
using arctest::RunResult;
using arctest::TempDir;
using arctest::run;
using arctest::tool;

// A process id that no running process has: a child's that has been waited for.
pid_t endedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Every program clears the temporaries of its own earlier runs that ended, and no others.
TEST(Temporaries, EachProgramRemovesItsOwnStaleOnesBeforeItWrites) {
  TempDir dir;
  pid_t ended = endedProcess();
  std::string live = std::to_string(getpid());
  std::string dead = std::to_string(ended);
  struct Step {
    const char* program;
    std::vector<std::string> args;
  };
  arctest::writeFile(dir / "M1.TXT", std::string("one"));
  arctest::writeFile(dir / "M2.TXT", std::string("two"));
  ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
  const std::vector<Step> steps = {{"pkzip", {"B.ZIP", dir / "M1.TXT"}},
                                   {"pkunzip", {"-o", dir / "B.ZIP", dir / "OUT"}},
                                   {"pkarc", {"B.ARC", dir / "M2.TXT"}},
                                   {"pkxarc", {"-r", dir / "B.ARC", dir / "OUT"}}};
  for (const Step& step : steps) {
    bool extracts = std::string(step.program) == "pkunzip" || std::string(step.program) == "pkxarc";
    std::string folder = extracts ? dir / "OUT" : dir.path();
    std::string own = std::string(".").append(step.program).append("-");
    std::string other = std::string(step.program) == "pkzip" ? ".pkarc-" : ".pkzip-";
    for (const std::string& name : {own + dead + "-abcdef", own + live + "-abcdef", other + dead + "-abcdef"})
      arctest::writeFile(folder + "/" + name, std::string("partial"));

    std::vector<std::string> argv = {tool(step.program)};
    argv.insert(argv.end(), step.args.begin(), step.args.end());
    RunResult r = run(argv, dir.path());
    EXPECT_EQ(r.status, 0) << step.program << ": " << r.err;
    EXPECT_FALSE(arctest::exists(folder + "/" + own + dead + "-abcdef")) << step.program;
    EXPECT_TRUE(arctest::exists(folder + "/" + own + live + "-abcdef")) << step.program << ": a live run's";
    EXPECT_TRUE(arctest::exists(folder + "/" + other + dead + "-abcdef")) << step.program << ": another program's";
    for (const std::string& name : {own + live + "-abcdef", other + dead + "-abcdef"}) unlink((folder + "/" + name).c_str());
  }
  EXPECT_EQ(arctest::readFile(dir / "OUT/M1.TXT"), bytesOf("one"));
  EXPECT_EQ(arctest::readFile(dir / "OUT/M2.TXT"), bytesOf("two"));
}

}  // namespace
