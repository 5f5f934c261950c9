// pkxarc as a program: the listing, extraction with patterns and a target folder, hostile archives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "arc/arc_codec.h"
#include "tests/fixtures/arc_test_util.h"

namespace {

using arctest::Bytes;
using arctest::bytesOf;
using arctest::RunResult;
using arctest::TempDir;
using arctest::run;
using arctest::tool;

// The archive must end in the bare two-byte end marker: with a comment already behind the marker,
// the cut would take the end of that instead. It is passed by value, so the caller's own copy
// stays as it was.
Bytes withComment(Bytes archive, const std::string& comment) {
  archive.resize(archive.size() - 2);  // the end marker, written again with the trailer
  tools::appendEnd(comment, &archive);
  return archive;
}

const char kHead[] =
    "Filename        Length   Method     Size   Ratio    Date      Time    CRC\n"
    "--------        ------   ------     ----   -----    ----      ----    ---\n";

TEST(Pkxarc, ListingLines) {
  TempDir dir;
  Bytes message = bytesOf("FROM: SYSOP\r\n  TO: ALL\r\n");
  // 812 equal bytes run-code to 12: a run is the byte, a flag and a count of at most 255, and 812
  // = 3 * 255 + 47 makes four runs of three bytes. The CRC and length are those of the unpacked
  // bytes.
  arctest::RawMember packed{"M0001201.010", 3, tools::packRuns(Bytes(812, 'x')), tools::crc16(Bytes(812, 'x')), 812};
  Bytes plain = arctest::buildArchive({packed, arctest::storedMember("M2.TXT", message)});
  arctest::writeFile(dir / "b0001201.010", withComment(plain, "the comment text"));
  arctest::writeFile(dir / "B0001202.010", plain);
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", tools::crc16(message));
  // Ratios are the share saved, rounded to the nearest percent: 12 of 812 saves 98.5%, shown as
  // 99%. The total comes from the summed sizes, 36 of 836 or 95.7%, not from a mean of the rows.
  std::string members = std::string(kHead) +
                        "M0001201.010       812   Packed       12     99%  12-21-26  14:03:00  " + [] {
                          char c[8];
                          std::snprintf(c, sizeof c, "%04X", tools::crc16(Bytes(812, 'x')));
                          return std::string(c);
                        }() + "\n" +
                        "M2.TXT              24   Stored       24      0%  12-21-26  14:03:00  " + crc + "\n" +
                        "----            ------              ----   -----\n"
                        "Total      2       836                36     96%\n";

  RunResult commented = run({tool("pkxarc"), "-v", dir / "b0001201.010"});
  EXPECT_EQ(commented.status, 0);
  EXPECT_EQ(commented.out, "Searching: B0001201.010 - the comment text\n\n" + members);

  // The option letter works in either case, and without a comment the first line ends right after
  // the name, with no dash.
  RunResult bare = run({tool("pkxarc"), "-V", "B0001202.010"}, dir.path());
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.out, "Searching: B0001202.010\n\n" + members);

  // An empty archive still shows its heading and totals.
  arctest::writeFile(dir / "EMPTY.ARC", withComment(arctest::buildArchive({}), "kept"));
  // The total length is 0 here, so the ratio must not come from a plain division.
  RunResult empty = run({tool("pkxarc"), "-v", "EMPTY.ARC"}, dir.path());
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, std::string("Searching: EMPTY.ARC - kept\n\n") + kHead +
                           "----            ------              ----   -----\n"
                           "Total      0         0                 0      0%\n");
}

TEST(Pkxarc, ListingOfWhatIsNoArchive) {
  TempDir dir;
  arctest::writeFile(dir / "JUNK.ZIP", std::string("PK\3\4 this is something else"));
  RunResult junk = run({tool("pkxarc"), "-v", "JUNK.ZIP"}, dir.path());
  EXPECT_NE(junk.status, 0);
  // This warning belongs to standard output, as part of the listing; a file that cannot be opened,
  // below, leaves standard output empty.
  EXPECT_EQ(junk.out, "Searching: JUNK.ZIP\n\nWarning! JUNK.ZIP is not an ARC archive\n");

  RunResult missing = run({tool("pkxarc"), "-v", "NONE.ARC"}, dir.path());
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("NONE.ARC"), std::string::npos);

  // A damaged archive: the warning comes before the heading, so readers that look for the heading
  // two lines below "Searching" take it as unreadable.
  Bytes good = arctest::buildArchive({arctest::storedMember("A.TXT", bytesOf("aaaa")),
                                      arctest::storedMember("B.TXT", bytesOf("bbbbbbbb"))});
  // A member is a 29-byte header and its data, so A.TXT takes 33 bytes and B.TXT starts at offset
  // 33. Of 33 + 37 + 2 = 72 bytes, 66 remain: the end marker and half of B.TXT's data are gone.
  // The offset reported is where the damaged member starts, not where the cut is.
  arctest::writeFile(dir / "CUT.ARC", Bytes(good.begin(), good.end() - 6));
  RunResult cut = run({tool("pkxarc"), "-v", "CUT.ARC"}, dir.path());
  EXPECT_NE(cut.status, 0);
  EXPECT_EQ(cut.out.rfind("Searching: CUT.ARC\n\nWarning! CUT.ARC: archive is truncated at offset 33\n\n"
                          "Filename ", 0), 0u) << cut.out;
}

TEST(Pkxarc, ExtractsMatchingMembersIntoTheTargetFolder) {
  TempDir dir;
  Bytes archive = arctest::buildArchive({arctest::storedMember("B0000001.001", bytesOf("bag one")),
                                         arctest::storedMember("g0000002.002", bytesOf("gathering")),
                                         arctest::storedMember("M0000003.003", bytesOf("message")),
                                         arctest::storedMember("README", bytesOf("readme"))});
  arctest::writeFile(dir / "G0001.ARC", archive);
  std::string target = dir / "LOOPING";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  arctest::writeFile(target + "/b0000001.001", std::string("old copy"));  // replaced, not doubled

  RunResult r = run({tool("pkxarc"), "-r", dir / "G0001.ARC", "B*.*", "G*.*", target}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The replaced file keeps its spelling on disk, while the new one gets its member name in upper
  // case. The list is in byte order, where G sorts before b.
  EXPECT_EQ(arctest::listFolder(target), (std::vector<std::string>{"G0000002.002", "b0000001.001"}));
  EXPECT_EQ(arctest::readFile(target + "/b0000001.001"), bytesOf("bag one"));
  EXPECT_EQ(arctest::readFile(target + "/G0000002.002"), bytesOf("gathering"));

  // Without -r an existing file is kept and the failure is reported.
  r = run({tool("pkxarc"), dir / "G0001.ARC", "m*.*", target}, dir.path());
  EXPECT_EQ(r.status, 0);
  arctest::writeFile(target + "/M0000003.003", std::string("mine"));
  // The run before this one succeeded with the same members and folder, so what differs now is the
  // file in the way.
  r = run({tool("pkxarc"), dir / "G0001.ARC", "M*.*", target}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(arctest::readFile(target + "/M0000003.003"), bytesOf("mine"));

  // A member named on its own, into the current folder when no folder is given.
  r = run({tool("pkxarc"), "-r", "G0001.ARC", "readme"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(arctest::readFile(dir / "README"), bytesOf("readme"));

  // A target folder that does not exist is an error, not a pattern.
  r = run({tool("pkxarc"), "-r", "G0001.ARC", dir / "NOWHERE"}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(arctest::exists(dir / "NOWHERE"));
}

TEST(Pkxarc, HostileArchivesWriteNothingOutsideTheTarget) {
  TempDir dir;
  std::string deep = dir / "A";
  // The target lies two levels down and is also the current folder, so a name that climbs out of
  // it would leave its X in A or in the temporary folder, where the folder lists below would show
  // it.
  std::string target = deep + "/B";
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  Bytes evil = bytesOf("evil");
  arctest::RawMember badCrc = arctest::storedMember("BADCRC.TXT", bytesOf("content"));
  badCrc.crc ^= 0x1234;
  // Some names hold no path but do not fit 8.3: LONGNAME9 has nine characters before the dot, TEXT
  // four after it. GOOD.TXT stands last to show that extraction goes on past the refused members.
  std::vector<arctest::RawMember> members = {
      arctest::storedMember("../X", evil),        arctest::storedMember("B/../../X", evil),
      arctest::storedMember("C:\\X", evil),       arctest::storedMember("/tmp/X", evil),
      arctest::storedMember("..\\..\\X", evil),   arctest::storedMember("LONGNAME9.TXT", evil),
      arctest::storedMember("NAME.TEXT", evil),   arctest::storedMember("..", evil),
      arctest::storedMember("A B.TXT", evil),     badCrc,
      arctest::storedMember("GOOD.TXT", bytesOf("good")),
  };
  arctest::writeFile(dir / "EVIL.ARC", arctest::buildArchive(members));
  arctest::writeFile(target + "/BADCRC.TXT", std::string("previous"));

  RunResult r = run({tool("pkxarc"), "-r", dir / "EVIL.ARC", target}, target);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("\"../X\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("BADCRC.TXT: CRC error"), std::string::npos) << r.err;
  EXPECT_EQ(arctest::listFolder(dir.path()), (std::vector<std::string>{"A", "EVIL.ARC"}));
  EXPECT_EQ(arctest::listFolder(deep), (std::vector<std::string>{"B"}));
  EXPECT_EQ(arctest::listFolder(target), (std::vector<std::string>{"BADCRC.TXT", "GOOD.TXT"}));
  // Even with -r, a member that fails its CRC must not cost the user the older file.
  EXPECT_EQ(arctest::readFile(target + "/BADCRC.TXT"), bytesOf("previous"));
  // /tmp is shared with other programs, so a file X there counts against pkxarc only if it holds
  // the same bytes.
  EXPECT_FALSE(arctest::exists("/tmp/X") && arctest::readFile("/tmp/X") == evil);

  // A truncated archive: the members before the damage come out, the cut one does not.
  Bytes whole = arctest::buildArchive({arctest::storedMember("ONE.TXT", bytesOf("one")),
                                       arctest::storedMember("TWO.TXT", Bytes(500, 't'))});
  // The data of TWO.TXT starts at 32 + 29 = 61, and 463 of 563 bytes remain, so 402 of its 500
  // bytes are still there.
  arctest::writeFile(dir / "CUT.ARC", Bytes(whole.begin(), whole.end() - 100));
  std::string out = dir / "OUT";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  r = run({tool("pkxarc"), "-r", dir / "CUT.ARC", out});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(arctest::listFolder(out), (std::vector<std::string>{"ONE.TXT"}));

  // Damaged compressed data: nothing written, no temporary file left.
  arctest::RawMember broken{"BROKEN.TXT", 8, {12, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 4000};
  arctest::writeFile(dir / "BROKEN.ARC", arctest::buildArchive({broken}));
  r = run({tool("pkxarc"), "-r", dir / "BROKEN.ARC", out});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(arctest::listFolder(out), (std::vector<std::string>{"ONE.TXT"}));
}

TEST(Pkxarc, UsageOnAWrongCommandLine) {
  // The first element spells out its type because the bare braced lists after it give the compiler
  // nothing to deduce one from. The cases are no arguments, an unknown option, and -v with no
  // archive or with two names.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-q", "X.ARC"}, {"-v"}, {"-v", "A", "B"}}) {
    args.insert(args.begin(), tool("pkxarc"));
    RunResult r = run(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("usage: pkxarc"), std::string::npos);
  }
}

}  // namespace
