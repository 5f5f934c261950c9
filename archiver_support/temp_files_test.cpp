// The temporaries of the four archiver programs: a writer finds its archive's temporary by name,
// takes over the leftover of a killed writer and never the one of a writer at work; an extracting
// run removes the leftovers of its own runs that ended, and never those of a live run or of
// another program.
#include "archiver_support/temp_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fixtures/arc_test_util.h"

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

// The names in a folder that start with a dot.
std::vector<std::string> hiddenNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : arctest::listFolder(folder))
    if (name[0] == '.') names.push_back(name);
  return names;
}

struct Writer {
  const char* program;
  const char* archive;
};
const Writer kWriters[] = {{"pkzip", "B.ZIP"}, {"pkarc", "B.ARC"}};

// A killed writer's temporary, however much it holds, is taken over and gone after the next write,
// which comes out whole.
TEST(Temporaries, AKilledWritersTemporaryIsTakenOverAndNeverBlocksALaterWrite) {
  for (const Writer& w : kWriters) {
    TempDir dir;
    std::string temp = dir / (std::string(".") + w.archive + ".tmp");
    arctest::writeFile(dir / "M1.TXT", std::string("one"));
    arctest::writeFile(temp, std::string(100000, 'p'));
    RunResult r = run({tool(w.program), w.archive, dir / "M1.TXT"}, dir.path());
    EXPECT_EQ(r.status, 0) << w.program << ": " << r.err;
    EXPECT_TRUE(hiddenNames(dir.path()).empty()) << w.program;
    arctest::writeFile(temp, std::string("partial"));
    arctest::writeFile(dir / "M2.TXT", std::string("two"));
    r = run({tool(w.program), "-m", w.archive, dir / "M2.TXT"}, dir.path());
    EXPECT_EQ(r.status, 0) << w.program << ": " << r.err;
    EXPECT_TRUE(hiddenNames(dir.path()).empty()) << w.program;
    EXPECT_FALSE(arctest::exists(dir / "M2.TXT")) << w.program;

    ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
    const char* extractor = std::string(w.program) == "pkzip" ? "pkunzip" : "pkxarc";
    std::string overwrite = std::string(w.program) == "pkzip" ? "-o" : "-r";
    r = run({tool(extractor), overwrite, dir / w.archive, dir / "OUT"}, dir.path());
    EXPECT_EQ(r.status, 0) << extractor << ": " << r.err;
    EXPECT_EQ(arctest::readFile(dir / "OUT/M1.TXT"), bytesOf("one")) << w.program;
    EXPECT_EQ(arctest::readFile(dir / "OUT/M2.TXT"), bytesOf("two")) << w.program;
  }
}

// While another process holds the temporary's lock, a writer refuses and touches nothing: not the
// archive, not the temporary, not the files it was to move.
TEST(Temporaries, ABusyWritersTemporaryIsNotTakenOver) {
  for (const Writer& w : kWriters) {
    TempDir dir;
    arctest::writeFile(dir / "M1.TXT", std::string("one"));
    ASSERT_EQ(run({tool(w.program), w.archive, dir / "M1.TXT"}, dir.path()).status, 0) << w.program;
    arctest::Bytes before = arctest::readFile(dir / w.archive);
    std::string temp = dir / (std::string(".") + w.archive + ".tmp");
    arctest::writeFile(temp, std::string("half written"));
    int held = open(temp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    arctest::writeFile(dir / "M2.TXT", std::string("two"));
    RunResult r = run({tool(w.program), "-m", w.archive, dir / "M2.TXT"}, dir.path());
    EXPECT_NE(r.status, 0) << w.program;
    EXPECT_NE(r.err.find("another program is writing it right now"), std::string::npos) << w.program << ": " << r.err;
    EXPECT_EQ(arctest::readFile(dir / w.archive), before) << w.program;
    EXPECT_EQ(arctest::readFile(temp), bytesOf("half written")) << w.program;
    EXPECT_TRUE(arctest::exists(dir / "M2.TXT")) << w.program;

    // Once the other writer is gone, the next run goes ahead.
    close(held);
    r = run({tool(w.program), "-m", w.archive, dir / "M2.TXT"}, dir.path());
    EXPECT_EQ(r.status, 0) << w.program << ": " << r.err;
    EXPECT_FALSE(arctest::exists(temp)) << w.program;
  }
}

// A file under the temporary's name that is no temporary of ours (another name of the archive
// itself, or of a message) is never taken over: taking it over would empty the file it names.
TEST(Temporaries, AHardLinkUnderTheTemporarysNameIsNotTakenOver) {
  for (const Writer& w : kWriters) {
    for (const char* linked : {"archive", "message"}) {
      TempDir dir;
      arctest::writeFile(dir / "M1.TXT", std::string("one"));
      ASSERT_EQ(run({tool(w.program), w.archive, dir / "M1.TXT"}, dir.path()).status, 0) << w.program;
      arctest::writeFile(dir / "KEEP.TXT", std::string("kept"));
      const arctest::Bytes archive = arctest::readFile(dir / w.archive);
      const std::string target = std::string(linked) == "archive" ? dir / w.archive : dir / "KEEP.TXT";
      const std::string temp = dir / (std::string(".") + w.archive + ".tmp");
      ASSERT_EQ(link(target.c_str(), temp.c_str()), 0);

      arctest::writeFile(dir / "M2.TXT", std::string("two"));
      RunResult r = run({tool(w.program), "-m", w.archive, dir / "M2.TXT"}, dir.path());
      EXPECT_NE(r.status, 0) << w.program << " " << linked;
      EXPECT_NE(r.err.find("its temporary file name is taken by a file that is not one"), std::string::npos)
          << w.program << " " << linked << ": " << r.err;
      EXPECT_EQ(arctest::readFile(dir / w.archive), archive) << w.program << " " << linked;
      EXPECT_EQ(arctest::readFile(dir / "KEEP.TXT"), bytesOf("kept")) << w.program << " " << linked;
      EXPECT_TRUE(arctest::exists(dir / "M2.TXT")) << w.program << " " << linked << ": not moved";
    }
  }
}

// Every extracting program clears the temporaries of its own earlier runs that ended, and no others.
TEST(Temporaries, EachExtractorRemovesItsOwnStaleOnesBeforeItWrites) {
  TempDir dir;
  pid_t ended = endedProcess();
  std::string live = std::to_string(getpid());
  std::string dead = std::to_string(ended);
  arctest::writeFile(dir / "M1.TXT", std::string("one"));
  arctest::writeFile(dir / "M2.TXT", std::string("two"));
  ASSERT_EQ(run({tool("pkzip"), "B.ZIP", dir / "M1.TXT"}, dir.path()).status, 0);
  ASSERT_EQ(run({tool("pkarc"), "B.ARC", dir / "M2.TXT"}, dir.path()).status, 0);
  ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
  struct Step {
    const char* program;
    std::vector<std::string> args;
  };
  const std::vector<Step> steps = {{"pkunzip", {"-o", dir / "B.ZIP", dir / "OUT"}},
                                   {"pkxarc", {"-r", dir / "B.ARC", dir / "OUT"}}};
  for (const Step& step : steps) {
    std::string folder = dir / "OUT";
    std::string own = std::string(".").append(step.program).append("-");
    std::string other = std::string(step.program) == "pkunzip" ? ".pkxarc-" : ".pkunzip-";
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
