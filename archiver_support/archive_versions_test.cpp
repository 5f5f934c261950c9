// A writer's rewrite takes the archive's place only while the archive still is the version it was
// made from: the version the starting program names (QUILLFEN_ARCHIVE_VERSION), and the version
// the writer read. What another program wrote meanwhile stands as that program left it, and no
// file that was to move into the archive is deleted.
#include "archiver_support/archive_versions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/fixtures/arc_test_util.h"

namespace {

using arctest::Bytes;
using arctest::RunResult;
using arctest::TempDir;
using arctest::run;
using arctest::tool;

struct Writer {
  const char* program;
  const char* archive;
};
const Writer kWriters[] = {{"pkzip", "B.ZIP"}, {"pkarc", "B.ARC"}};

platform::FileVersion versionAt(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return platform::versionOf(info);
}

// Sets the version variable for the programs the test starts, and takes it away again.
class NamedVersion {
 public:
  explicit NamedVersion(const platform::FileVersion& version) {
    setenv(platform::kArchiveVersionVariable, platform::versionText(version).c_str(), 1);
  }
  ~NamedVersion() { unsetenv(platform::kArchiveVersionVariable); }
};

// An archive of the writer's kind holding M1.TXT, and the file M2.TXT that is to move into it.
void layOut(const Writer& w, const TempDir& dir) {
  arctest::writeFile(dir / "M1.TXT", std::string("one"));
  ASSERT_EQ(run({tool(w.program), "-m", w.archive, dir / "M1.TXT"}, dir.path()).status, 0) << w.program;
  arctest::writeFile(dir / "M2.TXT", std::string("two"));
}

bool leavesNoTemporary(const TempDir& dir) {
  for (const std::string& name : arctest::listFolder(dir.path()))
    if (name[0] == '.') return false;
  return true;
}

TEST(ArchiveVersions, TheNamedVersionIsRewrittenAndNoOther) {
  for (const Writer& w : kWriters) {
    TempDir dir;
    layOut(w, dir);
    const std::string archive = dir / w.archive;
    const Bytes before = arctest::readFile(archive);
    platform::FileVersion other = versionAt(archive);
    other.size += 1;
    {
      NamedVersion named(other);
      RunResult r = run({tool(w.program), "-m", w.archive, dir / "M2.TXT"}, dir.path());
      EXPECT_NE(r.status, 0) << w.program;
      EXPECT_NE(r.err.find("another program changed the archive"), std::string::npos) << w.program << ": " << r.err;
      EXPECT_EQ(arctest::readFile(archive), before) << w.program;
      EXPECT_TRUE(arctest::exists(dir / "M2.TXT")) << w.program;
      EXPECT_TRUE(leavesNoTemporary(dir)) << w.program;
    }
    {
      NamedVersion named(versionAt(archive));
      RunResult r = run({tool(w.program), "-m", w.archive, dir / "M2.TXT"}, dir.path());
      EXPECT_EQ(r.status, 0) << w.program << ": " << r.err;
      EXPECT_FALSE(arctest::exists(dir / "M2.TXT")) << w.program;
    }
    // A text that names no version is refused as well: the caller meant some version.
    arctest::writeFile(dir / "M3.TXT", std::string("three"));
    setenv(platform::kArchiveVersionVariable, "12:x", 1);
    RunResult r = run({tool(w.program), "-m", w.archive, dir / "M3.TXT"}, dir.path());
    unsetenv(platform::kArchiveVersionVariable);
    EXPECT_NE(r.status, 0) << w.program;
    EXPECT_TRUE(arctest::exists(dir / "M3.TXT")) << w.program;
  }
}

// A writer asked for it hands back the version it put in the archive's place: exactly the one that
// stands there after it, new inode and change time included. A writer that rewrote nothing
// hands back nothing.
TEST(ArchiveVersions, TheVersionPutInPlaceIsHandedBack) {
  for (const Writer& w : kWriters) {
    TempDir dir;
    layOut(w, dir);
    const std::string archive = dir / w.archive;
    int fd = memfd_create("written", 0);
    ASSERT_GT(fd, 2);
    setenv(platform::kArchiverReportVariable, std::to_string(fd).c_str(), 1);
    auto handedBack = [fd] {
      char text[256];
      ssize_t n = pread(fd, text, sizeof text, 0);
      return std::string(text, n > 0 ? size_t(n) : 0);
    };
    RunResult r = run({tool(w.program), "-m", w.archive, dir / "M2.TXT"}, dir.path());
    EXPECT_EQ(r.status, 0) << w.program << ": " << r.err;
    EXPECT_EQ(handedBack(), "version " + platform::versionText(versionAt(archive)) + "\n") << w.program;
    {
      platform::FileVersion other = versionAt(archive);
      other.size += 1;
      NamedVersion named(other);
      EXPECT_EQ(ftruncate(fd, 0), 0);
      arctest::writeFile(dir / "M3.TXT", std::string("three"));
      r = run({tool(w.program), "-m", w.archive, dir / "M3.TXT"}, dir.path());
      EXPECT_NE(r.status, 0) << w.program;
      EXPECT_EQ(handedBack(), "") << w.program;
    }
    unsetenv(platform::kArchiverReportVariable);
    close(fd);
  }
}

// Another program writes the archive after the writer has read it, while its rewrite waits to be
// flushed (strace holds the writer's first fsync): in place, or by a rename over it as Info-ZIP
// does. The writer must not rename its rewrite over that.
TEST(ArchiveVersions, AnArchiveWrittenDuringTheRewriteStaysAsTheOtherProgramLeftIt) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  for (const Writer& w : kWriters) {
    for (bool inPlace : {true, false}) {
      TempDir dir;
      layOut(w, dir);
      const std::string archive = dir / w.archive;
      const std::string temporary = dir / (std::string(".") + w.archive + ".tmp");
      arctest::Started started =
          arctest::start({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                          "inject=fsync:delay_enter=1500000:when=1", tool(w.program), "-m", w.archive,
                          dir / "M2.TXT"},
                         dir.path());
      // (The limit only ends a hang: under strace, on a loaded machine, the start may take long.)
      struct stat info = {};
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!(stat(temporary.c_str(), &info) == 0 && info.st_size > 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_GT(info.st_size, 0) << w.program << ": the rewrite never came";
      Bytes other = arctest::readFile(archive);
      other.push_back(0);
      if (inPlace) {
        int fd = open(archive.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "", 1), 1);
        close(fd);
      } else {
        arctest::writeFile(dir / "OTHER", other);
        ASSERT_EQ(rename((dir / "OTHER").c_str(), archive.c_str()), 0);
      }
      RunResult r = arctest::finish(started);
      EXPECT_NE(r.status, 0) << w.program << (inPlace ? " in place" : " renamed");
      EXPECT_NE(r.err.find("another program changed the archive"), std::string::npos) << w.program << ": " << r.err;
      EXPECT_EQ(arctest::readFile(archive), other) << w.program << (inPlace ? " in place" : " renamed");
      EXPECT_TRUE(arctest::exists(dir / "M2.TXT")) << w.program;
      EXPECT_TRUE(leavesNoTemporary(dir)) << w.program;
    }
  }
}

}  // namespace
