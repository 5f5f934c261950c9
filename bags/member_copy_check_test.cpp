// The member check over real listings of the built archivers: wide columns, long lines and lines
// that only look like members.
#include "bags/member_copy_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "platform/command.h"
#include "platform/dos_drive.h"
#include "run/run_log.h"
#include "tests/fixtures/work_folder_area.h"
#include "tests/fixtures/run_test_area.h"
#include "app/screen_frame.h"

namespace {

// The listing's path as a command line's redirection takes it. drive->read names the same file as
// MAILOUT/H/LIST.TXT, so the two spellings must change together.
const char kListing[] = "\\MAILOUT\\H\\LIST.TXT";

// Each test puts a listing into the work folder, by running an archiver or by writing the text
// itself, and asks about it through find. The expected lengths and CRCs come from what the test
// put in, so a misread column cannot confirm itself.
class MemberCopyListings : public WorkFolderArea {
 protected:
  void SetUp() override {
    WorkFolderArea::SetUp();
    drive->folder("MAILOUT/LOOPING");
    drive->folder("MAILOUT/SRC");
  }

  // The fixed seed gives the same bytes on every run, so a failure can be repeated. Each draw
  // keeps only its low eight bits.
  static std::string noise(size_t size) {
    std::mt19937 random(5);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
  }
  // Starts from 0, as MemberSum does, so the result can be compared directly with a listed CRC-32.
  static uint32_t crc32Of(const std::string& bytes) {
    return updateCrc32(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // A member not found comes back with length 0 and CRC 0, since findListedMember writes its
  // result only on success: check `found` before the values.
  ListedMember find(const std::string& name, ArchiveKind kind, bool* found) {
    ListedMember member;
    *found = findListedMember(drive->read("MAILOUT/H/LIST.TXT"), name, kind, &member);
    return member;
  }
};

TEST_F(MemberCopyListings, WideZipColumnsAreReadAndTheMemberLeavesItsGatheringBag) {
  // 5 MB that deflate cannot shrink and 1 GB of zeros (a sparse file): sizes of seven digits
  // after the method name, a length of ten.
  const std::string message = noise(5 << 20);
  drive->write("MAILOUT/SRC/B0000001.010", message);
  drive->write("MAILOUT/SRC/B0000002.010", "");
  // Extends the empty file to 1 GiB without writing the zeros.
  ASSERT_EQ(truncate(drive->host("MAILOUT/SRC/B0000002.010").c_str(), 1 << 30), 0);
  runCommand("PKZIP -m \\MAILOUT\\G0000001.010 \\MAILOUT\\SRC\\*.* >NUL");
  runCommand(std::string("PKUNZIP -v \\MAILOUT\\G0000001.010 >") + kListing);

  bool found = false;
  // Asked for in lower case although the file was packed under an upper-case name, so this also
  // tries the comparison without regard to case.
  ListedMember member = find("b0000001.010", ArchiveKind::Zip, &found);
  ASSERT_TRUE(found) << drive->read("MAILOUT/H/LIST.TXT");
  EXPECT_EQ(member.length, 5u << 20);
  EXPECT_EQ(member.crc, crc32Of(message));
  member = find("B0000002.010", ArchiveKind::Zip, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(member.length, 1u << 30);
  EXPECT_EQ(member.crc, 0x5b64c2b0u);  // CRC-32 of 1 GiB of zeros, as zlib computes it

  // The looping member is copied out, confirmed and deleted from the gathering bag.
  EXPECT_EQ(removeFromGatheringBag("G0000001.010", "B0000001.010", ArchiveKind::Zip, "B0000001.010"), MemberRemoval::Removed);
  EXPECT_EQ(drive->read("MAILOUT/LOOPING/B0000001.010"), message);
  // The listing file still holds the table from before the deletion, so it has to be made again.
  // Finding the second member below shows that the new table was read, and that the first is
  // missing because it was deleted.
  runCommand(std::string("PKUNZIP -v \\MAILOUT\\G0000001.010 >") + kListing);
  find("B0000001.010", ArchiveKind::Zip, &found);
  EXPECT_FALSE(found) << drive->read("MAILOUT/H/LIST.TXT");
  find("B0000002.010", ArchiveKind::Zip, &found);
  EXPECT_TRUE(found);
}

// An ARC member header with the given method and sizes; the data is filler, as a listing reads
// headers only.
std::string arcMember(const std::string& name, uint8_t method, uint32_t packed, uint32_t original, uint16_t crc) {
  std::string h(29, '\0');
  h[0] = 0x1A;
  h[1] = static_cast<char>(method);
  // Replaces as many bytes as it inserts, so the header stays 29 bytes long. A name of 12
  // characters fills bytes 2 to 13 and leaves byte 14 as its closing zero.
  h.replace(2, name.size(), name);
  // Low byte first: a packed size of 1507669 is 0x170155, so bytes 15 to 18 become 55 01 17 00.
  for (int i = 0; i < 4; ++i) h[15 + i] = static_cast<char>(packed >> (8 * i));
  h[19] = 0x21;  // 01-01-80
  h[23] = static_cast<char>(crc);
  h[24] = static_cast<char>(crc >> 8);
  for (int i = 0; i < 4; ++i) h[25 + i] = static_cast<char>(original >> (8 * i));
  return h + std::string(packed, 'U');
}

TEST_F(MemberCopyListings, WideArcColumnsAreRead) {
  // The two bytes after the last member mark the end of the archive. Their length is given because
  // a string built from the bare literal would stop at its zero byte.
  drive->write("MAILOUT/G0000001.010", arcMember("B0000001.010", 8, 1507669, 5u << 20, 0x1234) +
                                           arcMember("B0000002.010", 9, 15000, 1u << 30, 0xBEEF) +
                                           std::string("\x1A\0", 2));
  runCommand(std::string("PKXARC -v \\MAILOUT\\G0000001.010 >") + kListing);
  std::string listing = drive->read("MAILOUT/H/LIST.TXT");
  // The wide numbers push the columns out of line with the heading, but blanks still part the line
  // into the eight fields of an ARC member, with the CRC last.
  EXPECT_NE(listing.find("\nB0000001.010   5242880   Crunched 1507669     72%  01-01-80  00:00:00  1234\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\nB0000002.010 1073741824   Squashed  15000    100%  01-01-80  00:00:00  BEEF\n"),
            std::string::npos)
      << listing;
  bool found = false;
  ListedMember member = find("B0000001.010", ArchiveKind::Arc, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(member.length, 5u << 20);
  EXPECT_EQ(member.crc, 0x1234u);
  member = find("B0000002.010", ArchiveKind::Arc, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(member.length, 1u << 30);
  EXPECT_EQ(member.crc, 0xBEEFu);
}

TEST_F(MemberCopyListings, ALongCommentCannotForgeAMemberLine) {
  // Has the nine fields of a real ZIP member line and the real member's name, but length 812
  // instead of 18, so the checks below can tell which line was taken.
  const std::string forged = "    812  DeflatN    401  51%  12-20-26  14:03  5f3a09c1 --w-  B0000001.010";
  // Fillers that put the forged text just past a line cut at 4,095 or 4,096 characters, and far on.
  for (size_t filler : {4065u, 4066u, 4072u, 60000u}) {
    // Written anew in each round, because -m moves the file into the archive.
    drive->write("MAILOUT/SRC/B0000001.010", "the real inner bag");
    drive->write("MAILOUT/COMMENT.TXT", std::string(filler, 'x') + forged + "\r\n");
    platform::deleteFile("\\MAILOUT\\G0000001.010");
    runCommand("PKZIP -m -z \\MAILOUT\\G0000001.010 \\MAILOUT\\SRC\\B0000001.010 <\\MAILOUT\\COMMENT.TXT >NUL");
    runCommand(std::string("PKUNZIP -v \\MAILOUT\\G0000001.010 >") + kListing);
    // Without the forged text in the listing, the checks below would pass without trying anything.
    ASSERT_NE(drive->read("MAILOUT/H/LIST.TXT").find(forged), std::string::npos) << "the comment is listed";
    bool found = false;
    ListedMember member = find("B0000001.010", ArchiveKind::Zip, &found);
    ASSERT_TRUE(found) << filler;
    EXPECT_EQ(member.length, 18u) << filler;
    EXPECT_EQ(member.crc, crc32Of("the real inner bag")) << filler;
  }
}

TEST_F(MemberCopyListings, OnlyOneWholeLineOfTheMemberTableCounts) {
  const std::string head =
      "Searching ZIP: G0000001.010\r\n\r\n"
      " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\r\n"
      " ------  ------   ----- -----   ----    ----   -------- ----  ----\r\n";
  // The two lines differ by one in length and CRC, so an answer taken from the wrong line shows.
  const std::string line = "     18  DeflatN     20  -11%  12-20-26  14:03  0000abcd --w-  B0000001.010\r\n";
  const std::string other = "     17  DeflatN     19  -11%  12-20-26  14:03  0000abce --w-  B0000002.010\r\n";
  const std::string totals =
      " ------          ------  ---                                  -------\r\n"
      "     35              39  -11%                                        2\r\n";
  struct Case {
    std::string listing;
    bool found;
  };
  const Case cases[] = {
      {head + other + line + totals, true},
      {line + head + other + totals, false},         // before the table
      {head + other + totals + line, false},         // after the totals
      {head + line + other + line + totals, false},  // two members of one name: neither is confirmed
      {std::string(line) + other, false},            // no table at all
  };
  // In the fourth case the first match is dropped when the second turns up. In the last, no
  // heading is met, so the reader never gets to the table.
  for (const Case& c : cases) {
    drive->write("MAILOUT/H/LIST.TXT", c.listing);
    bool found = false;
    ListedMember member = find("B0000001.010", ArchiveKind::Zip, &found);
    EXPECT_EQ(found, c.found) << c.listing;
    if (found) {
      EXPECT_EQ(member.crc, 0xabcdu);
    }
  }

  // All members of the table, in listing order, and nothing outside it.
  drive->write("MAILOUT/H/LIST.TXT", line + head + other + line + totals + line);
  std::vector<ListedEntry> all = listedMembers(drive->read("MAILOUT/H/LIST.TXT"), ArchiveKind::Zip);
  // The text holds four member lines, three of them for B0000001.010, but only the two between the
  // rules count.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "B0000002.010");
  EXPECT_EQ(all[0].member.length, 17u);
  EXPECT_EQ(all[1].name, "B0000001.010");
  EXPECT_EQ(all[1].member.crc, 0xabcdu);
  drive->write("MAILOUT/H/LIST.TXT", line + other);
  EXPECT_TRUE(listedMembers(drive->read("MAILOUT/H/LIST.TXT"), ArchiveKind::Zip).empty());
}

}  // namespace
