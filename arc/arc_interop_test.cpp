// Interoperability with independent ARC programs: Debian's arc and nomarch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "arc/arc_codec.h"
#include "tests/fixtures/arc_test_util.h"

namespace {

using arctest::Bytes;
using arctest::RunResult;
using arctest::TempDir;
using arctest::run;
using arctest::tool;

// Debian's arc loops on its prompt at the end of input: always a time limit, input from /dev/null.
RunResult arc(const std::vector<std::string>& args, const std::string& folder) {
  // GNU timeout ends a hung arc after 60 seconds and then exits non-zero itself, so a hang shows
  // up in the callers as a failed check of `status`.
  std::vector<std::string> argv = {"timeout", "60", "arc"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, folder);
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on. The do/while makes it a single statement.
#define REQUIRE_PROGRAM(name)                                          \
  do {                                                                 \
    if (!arctest::onPath(name)) GTEST_SKIP() << name " is not installed"; \
  } while (0)

struct Sample {
  std::string name;
  Bytes data;
};

// Files that lead arc to crunch, squash, pack, store and (for large mixed data) squeeze.
std::vector<Sample> samples() {
  // The run coder never repeats a 0x90 but writes each as two bytes. The 5000 'A' become 20
  // triples (19 runs of 255 and one of 155), 60 bytes, while the 700 bytes of 0x90 grow to 1400.
  Bytes runs(5000, 'A');
  runs.insert(runs.end(), 700, 0x90);
  Bytes noise(3000);
  uint32_t x = 12345;
  // The arithmetic wraps modulo 2^32, giving the same bytes on each run. Bits 16 to 23 are taken
  // because the low bits of such a generator repeat after short periods.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  return {{"M0001.TXT", arctest::sampleData(40000, 5)},
          {"BIG.DAT", arctest::sampleData(1500000, 6)},
          {"RUNS.BIN", runs},
          {"NOISE.BIN", noise},
          {"EMPTY.TXT", {}}};
}

class ArcMadeByArc : public ::testing::TestWithParam<const char*> {};

TEST_P(ArcMadeByArc, ListedAndExtractedByteForByte) {
  REQUIRE_PROGRAM("arc");
  TempDir dir;
  std::vector<std::string> args = {GetParam(), "BAG.ARC"};
  // samples() is built anew for each loop of this test, so its contents must come out identical on
  // every call; the fixed start values above see to that for the noise.
  for (const Sample& s : samples()) {
    arctest::writeFile(dir / s.name, s.data);
    args.push_back(s.name);
  }
  ASSERT_EQ(arc(args, dir.path()).status, 0);

  // Note which methods arc chose, so that the test shows what it covered.
  tools::ArcArchive archive;
  ASSERT_EQ(tools::readArchive(arctest::readFile(dir / "BAG.ARC"), &archive), tools::ARC_OK);
  std::string methods;
  for (const tools::ArcEntry& e : archive.entries) methods += e.name + "=" + tools::arcMethodName(e.method) + " ";
  // The methods are recorded, not asserted, since the choice is arc's own.
  RecordProperty("methods", methods);
  std::printf("arc %s chose: %s\n", GetParam(), methods.c_str());

  RunResult listing = run({tool("pkxarc"), "-v", "BAG.ARC"}, dir.path());
  EXPECT_EQ(listing.status, 0) << listing.err;
  // The newline before and the space after the name make this match a whole name at the start of a
  // line, not a part of some longer text.
  for (const Sample& s : samples()) EXPECT_NE(listing.out.find("\n" + s.name + " "), std::string::npos);

  std::string out = dir / "OUT";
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
  // The methods differ in what they code: 5 takes the original bytes, 4 and 6 the run-packed ones.
  // CRC and size are those of the original in all three, because they describe the member after
  // all decoding steps.
  std::vector<arctest::RawMember> members = {
      {"SQUEEZED.TXT", 4, arctest::squeeze(packed), tools::crc16(original), static_cast<uint32_t>(original.size())},
      {"CRUNCH5.TXT", 5, arctest::crunchHashed(original), tools::crc16(original), static_cast<uint32_t>(original.size())},
      {"CRUNCH6.TXT", 6, arctest::crunchHashed(packed), tools::crc16(original), static_cast<uint32_t>(original.size())},
  };
  TempDir dir;
  arctest::writeFile(dir / "OLD.ARC", arctest::buildArchive(members));
  RunResult nomarch = run({"nomarch", "-t", "OLD.ARC"}, dir.path());
  EXPECT_EQ(nomarch.status, 0) << nomarch.out << nomarch.err;
  EXPECT_EQ(nomarch.out.find("error"), std::string::npos) << nomarch.out;
  RunResult tested = arc({"t", "OLD.ARC"}, dir.path());
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;

  std::string out = dir / "OUT";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  RunResult extract = run({tool("pkxarc"), "-r", "OLD.ARC", out}, dir.path());
  EXPECT_EQ(extract.status, 0) << extract.err;
  for (const auto& m : members) EXPECT_EQ(arctest::readFile(out + "/" + m.name), original) << m.name;
}

}  // namespace

// --- Archives pkarc writes, read by both independent readers.

// Mail text as a sysop's bag holds it: header lines, then lines of ordinary words.
Bytes messageText(size_t size, unsigned seed) {
  // No word or join of words gives three equal bytes in a row, and there is no 0x90, so packRuns
  // leaves this text unchanged. A word added here has to keep that, or the method 9 cases may turn
  // into method 8.
  static const char* words[] = {"the",   "mail",  "bag",    "route", "node",      "net",  "sysop", "message",
                                "echo",  "area",  "file",   "reply", "quote",     "about", "would", "there",
                                "when",  "what",  "their",  "could", "think",     "origin", "line", "weekly"};
  std::mt19937 random(seed);
  std::string text = "FROM: SYSOP OF 10/201\r\n  TO: ALL\r\nSUBJ: Weekly net news\r\n\r\n";
  while (text.size() < size) {
    int count = 5 + static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i) {
      text += std::string(i ? " " : "") + words[random() % std::size(words)];
    }
    text += "\r\n";
  }
  // The loop overshoots by up to a line; cutting gives exactly `size` bytes, possibly in the
  // middle of a word.
  text.resize(size);
  return arctest::bytesOf(text);
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Whether the LZW data of a member of method 8 or 9 holds a clear code, and the widest code it
// reaches: the codes read group by group as the format lays them out, independently of the codec.
struct CodeScan {
  bool clear = false;
  int widest = 9;
};
CodeScan scanCodes(const Bytes& data, int maxBits) {
  CodeScan scan;
  // At the widest width the limit equals the cap that freeEntry stops at below, so "freeEntry >
  // maxCode" stays false there and the width cannot pass maxBits.
  auto maxCode = [maxBits](int width) { return width == maxBits ? 1 << maxBits : (1 << width) - 1; };
  size_t groupStart = 0, groupBytes = 0;
  // Starting with a "full" group of zero bytes makes the first pass open the real first group at
  // offset 0.
  int width = 9, inGroup = 8, freeEntry = 257;
  bool haveOld = false, clearPending = false;
  for (;;) {
    // A group is eight codes, so it takes `width` bytes. Example: the first code defines nothing
    // and the next 255 take freeEntry from 257 to 512, past 511, so after 256 codes of 9 bits the
    // width becomes 10.
    if (clearPending || inGroup == 8 || freeEntry > maxCode(width)) {
      if (freeEntry > maxCode(width)) ++width;
      if (clearPending) width = 9;
      clearPending = false;
      // The step uses the size of the group just left, before groupBytes takes the new width.
      // After a clear code this jumps over the padding to the group's full length.
      groupStart += groupBytes;
      groupBytes = static_cast<size_t>(width);
      inGroup = 0;
    }
    size_t bit = groupStart * 8 + static_cast<size_t>(inGroup * width);
    // The last group is cut to the bytes it uses, leaving at most 7 spare bits, too few to be
    // mistaken for a code of 9 bits or more.
    if (bit + static_cast<size_t>(width) > data.size() * 8) break;
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;
    ++inGroup;
    scan.widest = std::max(scan.widest, width);
    if (code == 256) {
      // The width stays as it is until the next pass, which resets it to 9 while opening a new
      // group.
      scan.clear = clearPending = true;
      freeEntry = 257;
      haveOld = false;
      continue;
    }
    // The first code at the start or after a clear has no predecessor to extend, so it defines no
    // string. A full table leaves freeEntry at its cap.
    if (haveOld && freeEntry < (1 << maxBits)) ++freeEntry;
    haveOld = true;
  }
  return scan;
}

// A message of ruled tables: long runs that packing shortens before LZW.
Bytes ruledText(size_t size) {
  std::string text;
  for (int row = 0; text.size() < size; ++row) {
    // With a one-digit row number a row is 143 bytes and packs to 22, since each of its three runs
    // becomes three bytes.
    text += std::string(70, '=') + "\r\n" + "  Node " + std::to_string(row) + std::string(40, ' ') + "|" +
            std::string(20, '.') + "\r\n";
  }
  text.resize(size);
  return arctest::bytesOf(text);
}

struct WrittenCase {
  std::string name;
  Bytes data;
  uint8_t method;      // the one pkarc must choose
  bool clear = false;  // the LZW data must hold a clear code
  int widest = 0;      // the widest code it must reach
};

// The defaults of `clear` and `widest` demand nothing: a false `clear` does not forbid clear
// codes, and 0 accepts any width.
std::vector<WrittenCase> writtenCases() {
  // The 2048-byte message gets method 9 because packing leaves it unchanged and both widths make
  // the same codes while the table is small; method 8 would then cost one byte more, its width
  // byte. In CLEAR.DAT the middle part differs from the text around it, so that the string table
  // stops fitting the data.
  return {
      {"NOISE.BIN", arctest::noise(3000, 1), 2},
      {"RUNS.BIN", join({arctest::noise(3000, 2), Bytes(500, 0), arctest::noise(1000, 3)}), 3},
      {"M0000001.010", messageText(2048, 4), 9, false, 10},
      {"RULED.TXT", ruledText(4000), 8},
      {"SKEWED.BIN", arctest::unevenBytes(20000, 5), 4},
      {"CLEAR.DAT", join({messageText(60000, 6), arctest::unevenBytes(40000, 7), messageText(40000, 8)}), 8, true, 12},
      {"LONG.TXT", messageText(200000, 10), 9, false, 13},
      {"BIG.DAT", arctest::sampleData(1 << 20, 9), 8, false, 12},
      {"EMPTY.TXT", {}, 2},
      {"ONE.TXT", {'x'}, 2},
  };
}

TEST(ArcInterop, ArchivesPkarcWritesPassBothReadersByteForByte) {
  REQUIRE_PROGRAM("arc");
  REQUIRE_PROGRAM("nomarch");
  TempDir dir;
  std::vector<WrittenCase> cases = writtenCases();
  std::vector<std::string> args = {tool("pkarc"), "-m", "BAG.ARC"};
  for (const WrittenCase& c : cases) {
    arctest::writeFile(dir / c.name, c.data);
    args.push_back(c.name);
  }
  RunResult packed = run(args, dir.path());
  ASSERT_EQ(packed.status, 0) << packed.err;

  Bytes file = arctest::readFile(dir / "BAG.ARC");
  tools::ArcArchive archive;
  ASSERT_EQ(tools::readArchive(file, &archive), tools::ARC_OK);
  ASSERT_EQ(archive.entries.size(), cases.size());
  for (const WrittenCase& c : cases) {
    // Members are looked up by name, so the test does not depend on their order in the archive.
    auto e = std::find_if(archive.entries.begin(), archive.entries.end(),
                          [&](const tools::ArcEntry& x) { return x.name == c.name; });
    // This must be fatal, as the lines below dereference the iterator.
    ASSERT_NE(e, archive.entries.end()) << c.name;
    EXPECT_EQ(e->method, c.method) << c.name;
    if (e->method == 8 || e->method == 9) {
      // Method 8 data begins with its width byte, which is not part of the codes. Only the start
      // moves; packedSize counts that byte, so the end stays.
      size_t skip = e->method == 8 ? 1 : 0;
      Bytes lzw(file.begin() + static_cast<long>(e->dataOffset + skip),
                file.begin() + static_cast<long>(e->dataOffset + e->packedSize));
      CodeScan scan = scanCodes(lzw, e->method == 8 ? 12 : 13);
      if (c.clear) {
        EXPECT_TRUE(scan.clear) << c.name;
      }
      EXPECT_GE(scan.widest, c.widest) << c.name;
    }
  }

  RunResult tested = arc({"t", "BAG.ARC"}, dir.path());
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;
  RunResult nomarchTest = run({"nomarch", "-t", "BAG.ARC"}, dir.path());
  EXPECT_EQ(nomarchTest.status, 0) << nomarchTest.out << nomarchTest.err;
  EXPECT_EQ(nomarchTest.out.find("error"), std::string::npos) << nomarchTest.out;

  for (const char* reader : {"nomarch", "arc"}) {
    // Each reader runs in a folder of its own and extracts there, so one cannot pass on files the
    // other left.
    std::string out = dir / reader;
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    RunResult extracted = std::string(reader) == "arc" ? arc({"x", dir / "BAG.ARC"}, out)
                                                       : run({"nomarch", "-U", dir / "BAG.ARC"}, out);
    EXPECT_EQ(extracted.status, 0) << reader << extracted.out << extracted.err;
    for (const WrittenCase& c : cases) {
      EXPECT_TRUE(arctest::readFile(out + "/" + c.name) == c.data) << reader << " " << c.name;
    }
  }
}
