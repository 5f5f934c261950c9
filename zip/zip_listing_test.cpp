// The listing lines pkunzip prints, exactly, for archives whose every byte is known.
#include <gtest/gtest.h>

#include "tests/fixtures/zip_test_support.h"

namespace {

using ziptest::Scratch;

// Two members with fixed dates: a deflated message and a stored inner bag.
const char kFixture[] = R"(
import zipfile, sys
body = b"FROM: SYSOP\r\n  TO: ALL\r\n" + b"".join(
    b"  Route: 8/%d 8/%d 9/1\r\nA line of the message text.\r\n" % (i, i + 1) for i in range(14))
for name, comment in (("B0001201.010", b"the comment text"), ("B0001201.011", b"")):
    z = zipfile.ZipFile(name, "w")
    i = zipfile.ZipInfo("M0001201.010", (2026, 12, 20, 14, 3, 0))
    i.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(i, body)
    i = zipfile.ZipInfo("B0001202.011", (2025, 1, 2, 3, 4, 6))
    z.writestr(i, b"xy")
    z.comment = comment
    z.close()
open("NOTAZIP.TXT", "wb").write(b"just some text\r\n" * 4)
)";

// Each test gets a fresh fixture object, so the two bags and the text file are made anew in a
// scratch folder of its own and no test sees what another left.
class ZipListing : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so a script that did not run is not mistaken for a
  // wrong listing.
  void SetUp() override { ASSERT_EQ(scratch.python(kFixture).status, 0); }
  Scratch scratch;
};

TEST_F(ZipListing, TechnicalListingWithAndWithoutComment) {
  // The body is 24 bytes of header lines plus 14 pairs of 51 bytes, plus 9 for the two-digit
  // numbers: 747. The ratio is the saving with its fraction rounded up: 146 of 747 is 19.5%, which
  // leaves 80.5% and prints as 81%. The seconds of 03:04:06 are dropped. The 146 depends on the
  // deflate of Python's zlib, so another one could change it, and the total with it.
  const std::string members =
      "\n"
      " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"
      " ------  ------   ----- -----   ----    ----   -------- ----  ----\n"
      "    747  DeflatN    146  81%  12-20-26  14:03  cf801d9a --w-  M0001201.010\n"
      "      2  Stored       2   0%  01-02-25  03:04  8fe62899 --w-  B0001202.011\n"
      " ------          ------  ---                                  -------\n"
      "    749             148  81%                                        2\n";
  ziptest::Result with = scratch.run({"pkunzip", "-v", scratch.path("B0001201.010")});
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.out, "Searching ZIP: B0001201.010 - the comment text\n" + members);
  // Asked for in lower case and without a folder, yet titled with the name as it stands on the
  // disk. With an empty comment the " - " goes too.
  ziptest::Result without = scratch.run({"pkunzip", "-v", "b0001201.011"});
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(without.out, "Searching ZIP: B0001201.011\n" + members);
}

TEST_F(ZipListing, BriefListingOfTheMatchingMembers) {
  // The lower-case pattern still matches B0001202.011. "G*.*" matches nothing, which is no error
  // while another pattern does, and the totals count only the member listed.
  ziptest::Result brief =
      scratch.run({"pkunzip", "-vb", scratch.path("B0001201.010"), "b*.*", "G*.*"});
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.out,
            "Searching ZIP: B0001201.010 - the comment text\n"
            "\n"
            " Length  Method   Size  Ratio   Date    Time    Name\n"
            " ------  ------   ----- -----   ----    ----    ----\n"
            "      2  Stored       2   0%  01-02-25  03:04   B0001202.011\n"
            " ------          ------  ---                    -------\n"
            "      2               2   0%                          1\n");
}

TEST_F(ZipListing, FileThatIsNotAZipAndMissingFile) {
  ziptest::Result text = scratch.run({"pkunzip", "-v", scratch.path("NOTAZIP.TXT")});
  EXPECT_NE(text.status, 0);
  EXPECT_EQ(text.out, "Searching ZIP: NOTAZIP.TXT\n\nWarning: NOTAZIP.TXT is not a ZIP archive\n");
  // The listing says it; a run over ARC bags would otherwise fill a cron mail with the same news.
  EXPECT_EQ(text.err, "");

  // An empty file can be read, so it is reported like the text file and not like a missing one.
  scratch.write("EMPTY.ZIP", "");
  ziptest::Result empty = scratch.run({"pkunzip", "-v", scratch.path("EMPTY.ZIP")});
  EXPECT_NE(empty.status, 0);
  EXPECT_EQ(empty.out, "Searching ZIP: EMPTY.ZIP\n\nWarning: EMPTY.ZIP is not a ZIP archive\n");

  // Nothing was opened, so not even the "Searching ZIP" line appears and the reason goes to
  // stderr.
  ziptest::Result missing = scratch.run({"pkunzip", "-v", scratch.path("B9999999.010")});
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err, "");
}

TEST_F(ZipListing, MemberNamesCannotForgeLines) {
  ASSERT_EQ(scratch.python(R"(
import zipfile
z = zipfile.ZipFile("FORGED.ZIP", "w")
z.writestr(zipfile.ZipInfo("X\n Length\nB0009999.010", (2026, 1, 1, 0, 0, 0)), b"x")
z.close()
)").status, 0);
  ziptest::Result listed = scratch.run({"pkunzip", "-v", scratch.path("FORGED.ZIP")});
  EXPECT_EQ(listed.status, 0);
  // Each line feed in the name prints as "?", so the whole name stays on its member's one line.
  EXPECT_NE(listed.out.find("  X? Length?B0009999.010\n"), std::string::npos) << listed.out;
}

TEST(ZipUsage, WrongCommandLinesGetTheUsageText) {
  Scratch scratch;
  // None of these files exists: the usage text must come from the command line alone.
  const std::vector<std::vector<std::string>> lines = {
      {"pkzip"}, {"pkzip", "-q", "A.ZIP", "X"}, {"pkzip", "A.ZIP"}, {"pkzip", "-d", "A.ZIP"},
      {"pkzip", "-d", "-m", "A.ZIP", "X"}, {"pkunzip"}, {"pkunzip", "-x", "A.ZIP"},
      {"pkunzip", "-vo", "A.ZIP"}, {"pkunzip", "-b", "A.ZIP"},
  };
  for (const auto& line : lines) {
    ziptest::Result result = scratch.run(line);
    EXPECT_EQ(result.status, 2) << line[0] << " " << (line.size() > 1 ? line[1] : "");
    EXPECT_NE(result.err.find("Usage:"), std::string::npos);
  }
}

}  // namespace
