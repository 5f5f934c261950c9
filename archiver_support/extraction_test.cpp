// Both extracting programs, pkunzip and pkxarc, on what they find in the target folder: a file of
// a member's name in any spelling is that member's file, and what they write gets a plain mode of
// its own. And pkxarc on members of any size in little memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "arc/arc_codec.h"
#include "tests/fixtures/arc_test_util.h"

namespace {

using arctest::Bytes;
using arctest::bytesOf;
using arctest::RunResult;
using arctest::TempDir;
using arctest::run;
using arctest::tool;

struct Extractor {
  const char* program;
  const char* overwrite;  // the switch that replaces existing files
  const char* archive;
};
void PrintTo(const Extractor& extractor, std::ostream* out) { *out << extractor.program; }

// An archive of M1.TXT "new one" and M2.TXT "new two" for the extractor, in `dir`.
void makeArchive(const Extractor& x, const TempDir& dir) {
  if (std::string(x.program) == "pkxarc") {
    arctest::writeFile(dir / x.archive, arctest::buildArchive({arctest::storedMember("M1.TXT", bytesOf("new one")),
                                                               arctest::storedMember("M2.TXT", bytesOf("new two"))}));
    return;
  }
  // Made by Info-ZIP, so that neither side reads its own.
  std::string source = dir / "SRC";
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  arctest::writeFile(source + "/M1.TXT", std::string("new one"));
  arctest::writeFile(source + "/M2.TXT", std::string("new two"));
  ASSERT_EQ(run({"zip", "-q", "-j", dir / x.archive, source + "/M1.TXT", source + "/M2.TXT"}).status, 0);
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class Extraction : public ::testing::TestWithParam<Extractor> {
 protected:
  void SetUp() override {
    if (!arctest::onPath("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    makeArchive(GetParam(), dir);
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  }
  RunResult extract(bool overwrite) {
    std::vector<std::string> argv = {tool(GetParam().program)};
    if (overwrite) argv.push_back(GetParam().overwrite);
    argv.push_back(dir / GetParam().archive);
    argv.push_back(target);
    return run(argv, dir.path());
  }
  TempDir dir;
  std::string target = dir / "OUT";
};

TEST_P(Extraction, AFileOfTheMemberNameInAnyCaseIsItsFile) {
  arctest::writeFile(target + "/m1.txt", std::string("mine"));

  RunResult kept = extract(false);
  EXPECT_NE(kept.status, 0) << "a file was left as it was";
  EXPECT_EQ(arctest::listFolder(target), (std::vector<std::string>{"M2.TXT", "m1.txt"}));
  EXPECT_EQ(arctest::readFile(target + "/m1.txt"), bytesOf("mine"));

  RunResult replaced = extract(true);
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(arctest::listFolder(target), (std::vector<std::string>{"M2.TXT", "m1.txt"}));
  EXPECT_EQ(arctest::readFile(target + "/m1.txt"), bytesOf("new one"));
  EXPECT_EQ(arctest::readFile(target + "/M2.TXT"), bytesOf("new two"));
}

TEST_P(Extraction, WrittenFilesGetAPlainModeOfTheirOwn) {
  // A setuid file is replaced; a link of a member's name is replaced by the member, and what it
  // points to stays as it was.
  arctest::writeFile(target + "/M1.TXT", std::string("old"));
  ASSERT_EQ(chmod((target + "/M1.TXT").c_str(), 04755), 0);
  std::string outside = dir / "OUTSIDE";
  arctest::writeFile(outside, std::string("not a member"));
  ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
  ASSERT_EQ(symlink(outside.c_str(), (target + "/M2.TXT").c_str()), 0);

  mode_t previous = umask(027);
  RunResult r = extract(true);
  umask(previous);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(modeOf(target + "/M1.TXT"), S_IFREG | 0640);
  EXPECT_EQ(modeOf(target + "/M2.TXT"), S_IFREG | 0640);
  EXPECT_EQ(arctest::readFile(target + "/M1.TXT"), bytesOf("new one"));
  EXPECT_EQ(arctest::readFile(target + "/M2.TXT"), bytesOf("new two"));
  EXPECT_EQ(modeOf(outside), S_IFREG | 0600);
  EXPECT_EQ(arctest::readFile(outside), bytesOf("not a member"));
}

// The same archive with M1.TXT's bytes changed after its CRC was taken, as `name` in `dir`.
void makeDamagedArchive(const Extractor& x, const TempDir& dir, const std::string& name) {
  if (std::string(x.program) == "pkxarc") {
    arctest::RawMember damaged = arctest::storedMember("M1.TXT", bytesOf("new one"));
    damaged.crc ^= 1;
    arctest::writeFile(dir / name, arctest::buildArchive({damaged, arctest::storedMember("M2.TXT", bytesOf("new two"))}));
    return;
  }
  ASSERT_EQ(run({"zip", "-q", "-0", "-j", dir / name, dir / "SRC/M1.TXT", dir / "SRC/M2.TXT"}).status, 0);
  Bytes bytes = arctest::readFile(dir / name);
  const Bytes stored = bytesOf("new one");
  auto at = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
  ASSERT_NE(at, bytes.end());
  at[4] = 'O';
  arctest::writeFile(dir / name, bytes);
}

TEST_P(Extraction, InTheCallersWorkFolderAMemberNotWholeLeavesNoFile) {
  // A run's work folder (QUILLFEN_WORK_FOLDER): members of free names are written under those
  // names at once. What comes out is the same, a file of a member's name in another spelling is
  // still replaced as that member's, and a member that does not decode whole leaves nothing.
  arctest::writeFile(target + "/m1.txt", std::string("mine"));
  const std::string overwrite = GetParam().overwrite;
  RunResult r = run({"env", "QUILLFEN_WORK_FOLDER=1", tool(GetParam().program), overwrite,
                     dir / GetParam().archive, target}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(arctest::listFolder(target), (std::vector<std::string>{"M2.TXT", "m1.txt"}));
  EXPECT_EQ(arctest::readFile(target + "/m1.txt"), bytesOf("new one"));
  EXPECT_EQ(arctest::readFile(target + "/M2.TXT"), bytesOf("new two"));

  std::string fresh = dir / "FRESH";
  ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
  makeDamagedArchive(GetParam(), dir, "BAD.ZIP");
  if (HasFatalFailure()) return;
  RunResult bad = run({"env", "QUILLFEN_WORK_FOLDER=1", tool(GetParam().program), overwrite, dir / "BAD.ZIP", fresh},
                      dir.path());
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("M1.TXT"), std::string::npos) << bad.err;
  EXPECT_EQ(arctest::listFolder(fresh), (std::vector<std::string>{"M2.TXT"}));
  EXPECT_EQ(arctest::readFile(fresh + "/M2.TXT"), bytesOf("new two"));
}

INSTANTIATE_TEST_SUITE_P(BothExtractors, Extraction,
                         ::testing::Values(Extractor{"pkunzip", "-o", "B.ZIP"}, Extractor{"pkxarc", "-r", "B.ARC"}),
                         [](const auto& info) { return std::string(info.param.program); });

// The run coding of `count` zeros, without building them.
Bytes packedZeros(uint64_t count) {
  Bytes packed;
  packed.reserve(count / 255 * 3 + 3);
  for (; count >= 255; count -= 255) packed.insert(packed.end(), {0x00, 0x90, 0xFF});
  if (count >= 3) packed.insert(packed.end(), {0x00, 0x90, static_cast<uint8_t>(count)});
  for (; count > 0 && count < 3; --count) packed.push_back(0x00);
  return packed;
}

// Whether the file holds `count` copies of `byte` and nothing else.
bool holdsOnly(const std::string& path, uint8_t byte, uint64_t count) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  uint64_t seen = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i)
      if (static_cast<uint8_t>(block[static_cast<size_t>(i)]) != byte) return false;
    seen += static_cast<uint64_t>(in.gcount());
  }
  return seen == count;
}

TEST(PkxarcMemory, MembersOfAnySizeAreDecodedInLittleMemory) {
  TempDir dir;
  // 500 MB of zeros crunched over run coding into a few kilobytes, and 16 MB of the run flag
  // itself, whose run coding is twice as long as the member.
  const uint64_t zeros = 500ull << 20;
  const uint64_t flags = 16ull << 20;
  arctest::RawMember big{"ZEROS.DAT", 6, arctest::crunchHashed(packedZeros(zeros)), 0, static_cast<uint32_t>(zeros)};
  Bytes flagBytes(flags, 0x90);
  arctest::RawMember doubled{"FLAGS.DAT", 6, arctest::crunchHashed(tools::packRuns(flagBytes)), tools::crc16(flagBytes),
                             static_cast<uint32_t>(flags)};
  flagBytes = Bytes();
  arctest::writeFile(dir / "BIG.ARC", arctest::buildArchive({big, doubled}));
  EXPECT_LT(arctest::readFile(dir / "BIG.ARC").size(), 64u << 10);

  RunResult r = run({tool("pkxarc"), "-r", "BIG.ARC"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(holdsOnly(dir / "ZEROS.DAT", 0x00, zeros));
  EXPECT_TRUE(holdsOnly(dir / "FLAGS.DAT", 0x90, flags));
  RecordProperty("peak_memory_kb", static_cast<int>(r.peakMemoryKb));
#ifndef QF_SANITIZED  // the sanitizers' own memory would be measured too
  EXPECT_LT(r.peakMemoryKb, 8 * 1024) << "peak resident memory in KB";
#endif
}

}  // namespace
