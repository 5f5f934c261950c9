// Hostile and damaged archives, and an archiver killed in the middle of a rewrite.
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/fixtures/zip_test_support.h"

namespace {

using ziptest::Result;
using ziptest::Scratch;

// Runs without crashing: an exit status of its own, not a signal or a sanitizer's abort.
void expectRefused(const Result& result) {
  EXPECT_NE(result.status, 0);
  EXPECT_LT(result.status, 5) << result.err;
}

TEST(ZipSafety, MembersWithoutAPlainDosNameAreNeverWritten) {
  Scratch scratch;
  std::string outside = scratch.path("abs");
  scratch.folder("mail/target/inner");
  ASSERT_EQ(scratch.python(R"(
import zipfile
z = zipfile.ZipFile("mail/HOSTILE.ZIP", "w")
for name in ["../X", "B/../../X", "C:\\X", ")" + outside + R"(/X", "LONGNAME123.TXT",
             "M0000001.0100", "..", "B0000001.010/", "CON", "GOOD.TXT"]:
    z.writestr(zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0)), b"evil")
z.close()
)").status, 0);
  for (const std::vector<std::string>& patterns :
       std::vector<std::vector<std::string>>{{}, {"*.*"}, {"X"}, {"LONGNA*.*"}}) {
    std::vector<std::string> line = {"pkunzip", "-o", "HOSTILE.ZIP"};
    line.insert(line.end(), patterns.begin(), patterns.end());
    line.push_back("target/inner");
    Result result = scratch.run(line, "", "mail");
    expectRefused(result);
  }
  std::vector<std::string> expected = {"mail/HOSTILE.ZIP", "mail/target/inner/GOOD.TXT"};
  EXPECT_EQ(scratch.files(), expected);
  EXPECT_FALSE(ziptest::exists("/tmp/X"));

  // A member pattern that is a path is refused as a wrong command line.
  expectRefused(scratch.run({"pkunzip", "-o", "HOSTILE.ZIP", "../X"}, "", "mail"));
  EXPECT_EQ(scratch.files(), expected);

  // Listed with harmless names, and never matched by a pattern.
  Result brief = scratch.run({"pkunzip", "-vb", "HOSTILE.ZIP", "*.*"}, "", "mail");
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.out.find("../X"), std::string::npos);
  EXPECT_NE(brief.out.find("GOOD.TXT"), std::string::npos);
  // pkzip -d leaves them alone too.
  EXPECT_EQ(scratch.run({"pkzip", "-d", "HOSTILE.ZIP", "*.*"}, "", "mail").status, 0);
  Result left = scratch.run({"unzip", "-Z1", "HOSTILE.ZIP"}, "", "mail");
  EXPECT_NE(left.out.find("../X"), std::string::npos);
  EXPECT_EQ(left.out.find("GOOD.TXT"), std::string::npos);
}

TEST(ZipSafety, TruncatedArchivesAreRefused) {
  Scratch scratch;
  scratch.write("M0000001.010", std::string(3000, 'm'));
  scratch.write("M0000002.010", std::string(3000, 'n'));
  ASSERT_EQ(scratch.run({"pkzip", "-z", "WHOLE.ZIP", "M*.*"}, "comment").status, 0);
  std::string whole = scratch.read("WHOLE.ZIP");
  scratch.folder("out");
  for (size_t keep : {whole.size() / 2, whole.size() - 10, size_t(30)}) {
    SCOPED_TRACE(keep);
    scratch.write("CUT.ZIP", whole.substr(0, keep));
    Result listed = scratch.run({"pkunzip", "-v", "CUT.ZIP"});
    expectRefused(listed);
    EXPECT_EQ(listed.out.find(" Length"), std::string::npos);
    expectRefused(scratch.run({"pkunzip", "-o", "CUT.ZIP", "out"}));
    expectRefused(scratch.run({"pkzip", "CUT.ZIP", "M0000001.010"}));
    EXPECT_EQ(scratch.read("CUT.ZIP"), whole.substr(0, keep)) << "left as it was";
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path("out")));
}

TEST(ZipSafety, AMemberWithAWrongCrcLeavesNoFile) {
  Scratch scratch;
  // Stored members, so that one changed byte of data leaves the archive readable but the CRC
  // wrong.
  ASSERT_EQ(scratch.python(R"(
import zipfile
z = zipfile.ZipFile("BAD.ZIP", "w", zipfile.ZIP_STORED)
z.writestr("M0000001.010", b"A" * 100)
z.writestr("M0000002.010", b"good message")
z.close()
data = bytearray(open("BAD.ZIP", "rb").read())
data[data.index(b"A" * 100) + 50] = ord("B")
open("BAD.ZIP", "wb").write(data)
)").status, 0);
  scratch.folder("out");
  scratch.write("out/M0000001.010", "the older file");
  expectRefused(scratch.run({"pkunzip", "-o", "BAD.ZIP", "out"}));
  EXPECT_EQ(scratch.read("out/M0000001.010"), "the older file");
  EXPECT_EQ(scratch.read("out/M0000002.010"), "good message");
  std::vector<std::string> expected = {"BAD.ZIP", "out/M0000001.010", "out/M0000002.010"};
  EXPECT_EQ(scratch.files(), expected) << "no temporary file left behind";
}

TEST(ZipSafety, AZipBombIsRefusedBeforeItFillsTheDisk) {
  Scratch scratch;
  // 1 GiB of zeros deflated (about 1 MB: once the window is all zeros, every further block of
  // zeros deflates to the same bytes), once with its true length and once claiming 1000 bytes.
  ASSERT_EQ(scratch.python(R"(
import struct, zlib
chunk = bytes(1 << 20)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
first = c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH)
again = c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH)
data = first + again * 1023 + c.flush()
crc = 0x5b64c2b0  # of 1 GiB of zeros
name = b"M0000001.010"
for archive, length in (("BOMB.ZIP", 1 << 30), ("LIAR.ZIP", 1000)):
    head = struct.pack("<HHHHHIII", 20, 0, 8, 0, 0x5D96, crc, len(data), length)
    local = struct.pack("<I", 0x04034b50) + head + struct.pack("<HH", len(name), 0) + name
    central = (struct.pack("<IH", 0x02014b50, 20) + head +
               struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0x20, 0) + name)
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central), len(local) + len(data), 0)
    open(archive, "wb").write(local + data + central + end)
)").status, 0);
  scratch.folder("out");
  for (const char* archive : {"BOMB.ZIP", "LIAR.ZIP"}) {
    SCOPED_TRACE(archive);
    Result result = scratch.run({"pkunzip", "-o", archive, "out"});
    expectRefused(result);
    EXPECT_NE(result.err.find("M0000001.010: not extracted: longer than"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path("out"))) << "no file, no temporary";
  }
}

TEST(ZipSafety, KilledDuringARewriteLeavesTheOldArchive) {
  Scratch scratch;
  scratch.write("M0000001.010", "a small message");
  ASSERT_EQ(scratch.run({"pkzip", "-z", "B0000001.010", "M0000001.010"}, "old comment").status, 0);
  std::string before = scratch.read("B0000001.010");
  // 50 MB that deflate cannot shrink, so that the rewrite takes a while.
  ASSERT_EQ(scratch.python(
      "import random\nrandom.seed(7)\n"
      "open('M0000002.010', 'wb').write(random.randbytes(50 * 1024 * 1024))\n").status, 0);

  pid_t child = scratch.start({"pkzip", "-m", "-z", "B0000001.010", "M*.*"}, "new comment");
  ASSERT_GT(child, 0);
  // Wait until the new archive is being written beside the old one, then kill the archiver.
  // (The limit only ends a hang: a loaded machine may take many times as long to start it.)
  bool writing = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!writing && std::chrono::steady_clock::now() < until) {
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root()))
      if (entry.path().filename() == ".B0000001.010.tmp" && entry.file_size() > 1 << 20)
        writing = true;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  Result killed = scratch.finish(child);
  ASSERT_TRUE(writing) << "the rewrite was never seen";
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_EQ(scratch.read("B0000001.010"), before);
  EXPECT_TRUE(scratch.has("M0000001.010")) << "a move deletes nothing before the archive is written";
  EXPECT_TRUE(scratch.has("M0000002.010"));
  EXPECT_EQ(scratch.run({"unzip", "-tq", "B0000001.010"}).status, 0);
}

}  // namespace
