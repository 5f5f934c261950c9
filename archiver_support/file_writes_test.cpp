// How the archiver programs rewrite an archive: through a temporary that a signal removes, flushed
// before the rename and the folder after it, never over a read-only archive, and for ARC never
// beyond the size a member may have.
#include "archiver_support/file_writes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "arc/arc_codec.h"
#include "tests/fixtures/arc_test_util.h"

namespace {

using arctest::Bytes;
using arctest::bytesOf;
using arctest::RunResult;
using arctest::TempDir;
using arctest::run;
using arctest::tool;

Bytes noise(size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  Bytes out(size);
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t v = random();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// The names in the folder that begin with `prefix`.
std::vector<std::string> namesBeginning(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& name : arctest::listFolder(folder))
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  return out;
}

off_t sizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Starts `argv` in `folder`, waits until its temporary (a name beginning `prefix`) holds at least
// `bytes`, then sends it `signal`. Whether the temporary was seen.
bool signalDuringRewrite(const std::vector<std::string>& argv, const std::string& folder,
                         const std::string& prefix, off_t bytes, int signal, RunResult* result) {
  arctest::Started started = arctest::start(argv, folder);
  bool seen = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : namesBeginning(folder, prefix))
      seen = seen || sizeOf(folder + "/" + name) >= bytes;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(started.pid, signal);
  *result = arctest::finish(started);
  return seen;
}

// pkarc or pkzip, with the name of its archive (its temporary is named after it).
struct Writer {
  const char* program;
  const char* archive;
};
void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.program; }

class Rewrites : public ::testing::TestWithParam<Writer> {
 protected:
  std::string program() const { return GetParam().program; }
  std::string archive() const { return dir / GetParam().archive; }
  std::string prefix() const { return std::string(".").append(GetParam().archive).append(".tmp"); }
  RunResult write(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tool(program())};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, dir.path());
  }
  TempDir dir;
};

TEST_P(Rewrites, KilledDuringARewriteOfALargeArchiveLeavesTheOldOneWhole) {
  arctest::writeFile(dir / "M0000001.010", noise(64 << 20, 1));
  ASSERT_EQ(write({"-m", archive(), dir / "M0000001.010"}).status, 0);
  Bytes before = arctest::readFile(archive());
  arctest::writeFile(dir / "M0000002.010", std::string("a new message"));

  RunResult killed;
  ASSERT_TRUE(signalDuringRewrite({tool(program()), "-m", archive(), dir / "M*.*"}, dir.path(), prefix(), 1,
                                  SIGKILL, &killed))
      << "the rewrite was never seen";
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_EQ(arctest::readFile(archive()), before);
  EXPECT_TRUE(arctest::exists(dir / "M0000002.010")) << "a move deletes nothing before the archive stands";
  EXPECT_EQ(namesBeginning(dir.path(), prefix()).size(), 1u) << "the killed run's temporary";

  // The next run clears what the killed one left and does the work.
  RunResult again = write({"-m", archive(), dir / "M*.*"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(namesBeginning(dir.path(), prefix()).empty());
  EXPECT_FALSE(arctest::exists(dir / "M0000002.010"));
}

TEST_P(Rewrites, TermOrInterruptRemovesTheTemporary) {
  arctest::writeFile(dir / "M0000001.010", std::string("first"));
  ASSERT_EQ(write({"-m", archive(), dir / "M0000001.010"}).status, 0);
  Bytes before = arctest::readFile(archive());
  arctest::writeFile(dir / "M0000002.010", noise(64 << 20, 2));
  for (int signal : {SIGTERM, SIGINT}) {
    RunResult stopped;
    ASSERT_TRUE(signalDuringRewrite({tool(program()), "-m", archive(), dir / "M*.*"}, dir.path(), prefix(), 1,
                                    signal, &stopped));
    EXPECT_EQ(stopped.status, 128 + signal);
    EXPECT_TRUE(namesBeginning(dir.path(), prefix()).empty()) << "signal " << signal;
    EXPECT_EQ(arctest::readFile(archive()), before);
    EXPECT_TRUE(arctest::exists(dir / "M0000002.010"));
  }
}

TEST_P(Rewrites, AReadOnlyArchiveIsRefusedAndNothingDeleted) {
  arctest::writeFile(dir / "M0000001.010", std::string("first"));
  ASSERT_EQ(write({"-m", archive(), dir / "M0000001.010"}).status, 0);
  Bytes before = arctest::readFile(archive());
  ASSERT_EQ(chmod(archive().c_str(), 0444), 0);
  arctest::writeFile(dir / "M0000002.010", std::string("second"));
  for (std::vector<std::string> args : {std::vector<std::string>{"-m", archive(), dir / "M0000002.010"},
                                        std::vector<std::string>{"-d", archive(), "M0000001.010"}}) {
    RunResult r = write(args);
    EXPECT_NE(r.status, 0) << args[0];
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_EQ(arctest::readFile(archive()), before);
    EXPECT_TRUE(arctest::exists(dir / "M0000002.010"));
  }
}

// The order in which the program flushes, renames and deletes, as the system saw it.
TEST_P(Rewrites, TheArchiveStandsOnTheDiskBeforeMovedFilesGo) {
  if (!arctest::onPath("strace")) GTEST_SKIP() << "strace is not installed";
  arctest::writeFile(dir / "M0000001.010", std::string("first"));
  arctest::writeFile(dir / "M0000002.010", std::string("second"));
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak checker cannot run under a tracer
  const char kCalls[] = "trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat";
  RunResult traced = run({"strace", "-f", "-qq", "-o", dir / "TRACE", "-e", kCalls, tool(program()), "-m",
                          archive(), dir / "M*.*"},
                         dir.path());
  unsetenv("ASAN_OPTIONS");
  if (traced.status != 0 && !arctest::exists(dir / "TRACE"))
    GTEST_SKIP() << "strace cannot trace here: " << traced.err;
  ASSERT_EQ(traced.status, 0) << traced.err;
  std::ifstream trace(dir / "TRACE");
  std::vector<std::string> steps;
  for (std::string line; std::getline(trace, line);) {
    if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
      steps.push_back("flush");
    } else if (line.find("rename") != std::string::npos && line.find(GetParam().archive) != std::string::npos) {
      steps.push_back("rename");
    } else if (line.find("unlink") != std::string::npos && line.find("M000000") != std::string::npos) {
      steps.push_back("delete");
    }
  }
  std::string order;
  for (const std::string& step : steps) order += (order.empty() ? "" : " ") + step;
  EXPECT_EQ(order, "flush rename flush delete delete");
}

INSTANTIATE_TEST_SUITE_P(BothWriters, Rewrites,
                         ::testing::Values(Writer{"pkzip", "B0000001.ZIP"}, Writer{"pkarc", "B0000001.ARC"}),
                         [](const auto& info) { return std::string(info.param.program); });

// A file larger than an ARC member may be is refused before anything is written, and a move keeps
// it; 4 GiB and more would not even fit the header's size field.
TEST(PkarcSizeBound, AFileOverTheBoundIsRefusedWhole) {
  TempDir dir;
  arctest::writeFile(dir / "M1.TXT", std::string("small"));
  ASSERT_EQ(run({tool("pkarc"), dir / "B.ARC", dir / "M1.TXT"}).status, 0);
  Bytes before = arctest::readFile(dir / "B.ARC");
  ASSERT_FALSE(before.empty());
  for (uint64_t size : {uint64_t{tools::kArcMemberMax} + 1, (uint64_t{4} << 30) + 10}) {
    std::string big = dir / "M2.TXT";
    arctest::writeFile(big, std::string());
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(size)), 0);  // sparse: no disk needed
    arctest::writeFile(dir / "M3.TXT", std::string("other"));
    RunResult r = run({tool("pkarc"), "-m", dir / "B.ARC", dir / "M*.*"});
    EXPECT_NE(r.status, 0) << size;
    EXPECT_NE(r.err.find("more than an ARC member may hold"), std::string::npos) << r.err;
    EXPECT_EQ(arctest::readFile(dir / "B.ARC"), before);
    EXPECT_EQ(sizeOf(big), static_cast<off_t>(size));
    EXPECT_TRUE(arctest::exists(dir / "M1.TXT") && arctest::exists(dir / "M3.TXT"));
    // Not even begun: the temporary claimed for the rewrite is gone again.
    EXPECT_TRUE(namesBeginning(dir.path(), ".").empty());
  }
}

}  // namespace
