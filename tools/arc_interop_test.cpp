// Interoperability with independent ARC programs: Debian's arc and nomarch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tools/arc_codec.h"
#include "tools/arc_test_util.h"

namespace {

using arctest::Bytes;
using arctest::RunResult;
using arctest::TempDir;
using arctest::run;
using arctest::tool;

// Debian's arc loops on its prompt at the end of input: always a time limit, input from /dev/null.
RunResult arc(const std::vector<std::string>& args, const std::string& folder) {
  // When the limit is reached timeout exits with a nonzero status, so a hanging arc fails the
  // callers' checks for status 0.
  std::vector<std::string> argv = {"timeout", "60", "arc"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, folder);
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on. Use it directly in a test body, before any
// work.
#define REQUIRE_PROGRAM(name)                                          \
  do {                                                                 \
    if (!arctest::onPath(name)) GTEST_SKIP() << name " is not installed"; \
  } while (0)

// The name serves as the file on disk, the archive member and the extracted file.
struct Sample {
  std::string name;
  Bytes data;
};

// Files that lead arc to crunch, squash, pack, store and (for large mixed data) squeeze.
std::vector<Sample> samples() {
  Bytes runs(5000, 'A');
  // 0x90 is the run marker itself, so packing doubles these bytes instead of shortening them.
  runs.insert(runs.end(), 700, 0x90);
  Bytes noise(3000);
  uint32_t x = 12345;
  // The multiplication wraps at 32 bits, and the byte comes from bits 16 to 23 because the low
  // bits of such a generator repeat quickly. The fixed start gives the same noise on each run.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  return {{"M0001.TXT", arctest::sampleData(40000, 5)},
          {"BIG.DAT", arctest::sampleData(1500000, 6)},
          {"RUNS.BIN", runs},
          {"NOISE.BIN", noise},
          {"EMPTY.TXT", {}}};
}

class ArcMadeByArc : public ::testing::TestWithParam<const char*> {};

// The parameter is the command word handed to arc, so the whole path of packing, listing and
// extracting runs once for "a" and once for "aq".
TEST_P(ArcMadeByArc, ListedAndExtractedByteForByte) {
  REQUIRE_PROGRAM("arc");
  TempDir dir;
  std::vector<std::string> args = {GetParam(), "BAG.ARC"};
  for (const Sample& s : samples()) {
    arctest::writeFile(dir / s.name, s.data);
    args.push_back(s.name);
  }
  // arc runs inside the folder, which is why the names in args carry no path.
  ASSERT_EQ(arc(args, dir.path()).status, 0);

  // Note which methods arc chose, so that the test shows what it covered.
  tools::ArcArchive archive;
  ASSERT_EQ(tools::readArchive(arctest::readFile(dir / "BAG.ARC"), &archive), tools::ARC_OK);
  std::string methods;
  for (const tools::ArcEntry& e : archive.entries) methods += e.name + "=" + tools::arcMethodName(e.method) + " ";
  // The methods are only reported, not checked, since the choice is arc's.
  RecordProperty("methods", methods);
  std::printf("arc %s chose: %s\n", GetParam(), methods.c_str());

  RunResult listing = run({tool("pkxarc"), "-v", "BAG.ARC"}, dir.path());
  EXPECT_EQ(listing.status, 0) << listing.err;
  // The line break before and the space after make the whole name match at the start of a line,
  // not as part of a longer word.
  for (const Sample& s : samples()) EXPECT_NE(listing.out.find("\n" + s.name + " "), std::string::npos);

  std::string out = dir / "OUT";
  // A separate folder, because the originals lie in dir under the same names and would otherwise
  // pass for extracted files.
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  RunResult extract = run({tool("pkxarc"), "-r", "BAG.ARC", out}, dir.path());
  EXPECT_EQ(extract.status, 0) << extract.err;
  for (const Sample& s : samples()) EXPECT_EQ(arctest::readFile(out + "/" + s.name), s.data) << s.name;
}

INSTANTIATE_TEST_SUITE_P(CrunchedAndSquashed, ArcMadeByArc, ::testing::Values("a", "aq"));

// The methods arc no longer writes (squeezed, the early crunch) come from the tests' encoders; both
// independent readers must accept them, which checks the encoders and so the decoders they test.
TEST(ArcInterop, ReadMethodsThatArcNoLongerWrites) {
  REQUIRE_PROGRAM("arc");
  REQUIRE_PROGRAM("nomarch");
  Bytes original = arctest::sampleData(200000, 9);
  Bytes packed = tools::packRuns(original);
  // One original in three codings: 4 and 6 hold its run-packed form, 5 the bytes themselves. All
  // state the CRC and size of the original.
  std::vector<arctest::RawMember> members = {
      {"SQUEEZED.TXT", 4, arctest::squeeze(packed), tools::crc16(original), static_cast<uint32_t>(original.size())},
      {"CRUNCH5.TXT", 5, arctest::crunchHashed(original), tools::crc16(original), static_cast<uint32_t>(original.size())},
      {"CRUNCH6.TXT", 6, arctest::crunchHashed(packed), tools::crc16(original), static_cast<uint32_t>(original.size())},
  };
  TempDir dir;
  arctest::writeFile(dir / "OLD.ARC", arctest::buildArchive(members));
  RunResult nomarch = run({"nomarch", "-t", "OLD.ARC"}, dir.path());
  EXPECT_EQ(nomarch.status, 0) << nomarch.out << nomarch.err;
  // The output is searched as well, so an error printed along with status 0 still fails the test.
  EXPECT_EQ(nomarch.out.find("error"), std::string::npos) << nomarch.out;
  RunResult tested = arc({"t", "OLD.ARC"}, dir.path());
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;

  std::string out = dir / "OUT";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  // pkxarc reads the very archive that the two other programs have just tested.
  RunResult extract = run({tool("pkxarc"), "-r", "OLD.ARC", out}, dir.path());
  EXPECT_EQ(extract.status, 0) << extract.err;
  for (const auto& m : members) EXPECT_EQ(arctest::readFile(out + "/" + m.name), original) << m.name;
}

}  // namespace
