// pkarc as a program: moves with the comment from standard input, replacements, deletions, and
// archives that the independent readers (nomarch, Debian's arc) accept.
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

// A parse failure is recorded against the path but does not stop the test: the caller goes on with
// whatever readArchive left in the archive.
tools::ArcArchive readBack(const std::string& path) {
  tools::ArcArchive archive;
  EXPECT_EQ(tools::readArchive(arctest::readFile(path), &archive), tools::ARC_OK) << path;
  return archive;
}

// Keeps the order of the archive, so comparing the result checks where each member stands as well
// as which ones are there.
std::vector<std::string> memberNames(const tools::ArcArchive& archive) {
  std::vector<std::string> names;
  for (const tools::ArcEntry& e : archive.entries) names.push_back(e.name);
  return names;
}

// Both independent readers pass the archive, when they are installed.
void expectReadersAccept(const std::string& folder, const std::string& name) {
  // A reader that is not installed is passed over without a failure, so on a machine with neither
  // this checks nothing.
  if (arctest::onPath("nomarch")) {
    RunResult r = run({"nomarch", "-t", name}, folder);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The exit status alone is not relied on: the word "error" anywhere in the output fails the
    // test too.
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  }
  if (arctest::onPath("arc")) {
    // The time limit turns a hanging arc into a failure, since timeout then exits with a non-zero
    // status.
    RunResult r = run({"timeout", "60", "arc", "t", name}, folder);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("No errors detected"), std::string::npos) << r.out;
  }
}

// Pipes, redirections and command substitutions to a shell, then two bytes above 0x7F; all of it
// must come through as plain text. Its 24 bytes stay under the 32 at which a comment is cut, so it
// can be compared whole.
const std::string kHostileComment = "| < > & ; % $( ) `id` \x8E\xE1";

TEST(Pkarc, MoveWithCommentFromStandardInput) {
  TempDir dir;
  std::string work = dir / "H";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  Bytes one = arctest::sampleData(30000, 11), two = bytesOf("FROM: A\r\n  TO: B\r\n"), three = arctest::sampleData(700, 12);
  // The names try the matching: a lower-case one that must be stored in upper case, one without an
  // extension that M*.* must still take, one that begins with M but does not fit 8.3, and one with
  // another first letter. The last two have to stay behind.
  arctest::writeFile(work + "/M0000001.TXT", one);
  arctest::writeFile(work + "/m0000002.txt", two);
  arctest::writeFile(work + "/M0000003", three);
  arctest::writeFile(work + "/MESSAGE.LONGER", std::string("not a DOS name"));
  arctest::writeFile(work + "/B0000009.TXT", std::string("not matched"));

  // The comment goes in with a line ending, which must not become part of what is stored.
  RunResult r = run({tool("pkarc"), "-mx", dir / "B0001201.010", work + "/M*.*"}, work, kHostileComment + "\r\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(arctest::listFolder(work), (std::vector<std::string>{"B0000009.TXT", "MESSAGE.LONGER"}));
  EXPECT_FALSE(arctest::exists(dir / "id"));
  tools::ArcArchive archive = readBack(dir / "B0001201.010");
  EXPECT_EQ(memberNames(archive), (std::vector<std::string>{"M0000001.TXT", "M0000002.TXT", "M0000003"}));
  EXPECT_TRUE(archive.hasComment);
  EXPECT_EQ(archive.comment, kHostileComment);
  EXPECT_EQ(archive.entries[0].method, 8);  // crunched: smaller than packed or squashed
  EXPECT_EQ(arctest::listFolder(dir.path()), (std::vector<std::string>{"B0001201.010", "H"}));  // no temporary left

  RunResult listing = run({tool("pkxarc"), "-v", dir / "B0001201.010"});
  // Only the first line of the listing is compared. It shows the archive's bare name although a
  // full path was given.
  EXPECT_EQ(listing.out.substr(0, listing.out.find('\n')), "Searching: B0001201.010 - " + kHostileComment);

  expectReadersAccept(dir.path(), "B0001201.010");
  if (arctest::onPath("nomarch")) {
    // The members are printed one after another with nothing between them, so the expected output
    // is the three inputs joined in archive order.
    RunResult p = run({"nomarch", "-p", "B0001201.010"}, dir.path());
    Bytes all = one;
    all.insert(all.end(), two.begin(), two.end());
    all.insert(all.end(), three.begin(), three.end());
    EXPECT_EQ(bytesOf(p.out), all);
  }

  // A comment longer than an ARC comment is cut; an empty line removes it.
  arctest::writeFile(work + "/M0000004.TXT", std::string("four"));
  // The earlier files were moved away, so M0000004.TXT is the only one this run adds; 40
  // characters go in and 32 are kept.
  r = run({tool("pkarc"), "-mx", dir / "B0001201.010", work + "/M*.*"}, work, std::string(40, 'c') + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readBack(dir / "B0001201.010").comment, std::string(32, 'c'));
  arctest::writeFile(work + "/M0000005.TXT", std::string("five"));
  r = run({tool("pkarc"), "-mx", dir / "B0001201.010", work + "/M*.*"}, work, "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(readBack(dir / "B0001201.010").hasComment);
}

TEST(Pkarc, ReplacesMembersAndKeepsTheOthersAsTheyWere) {
  if (!arctest::onPath("arc")) GTEST_SKIP() << "arc is not installed";
  TempDir dir;
  std::string work = dir / "H";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  Bytes inner1 = arctest::sampleData(20000, 21), inner2 = arctest::sampleData(9000, 22);
  arctest::writeFile(dir / "B0000001.001", inner1);
  arctest::writeFile(dir / "B0000002.002", inner2);
  arctest::writeFile(dir / "README.TXT", std::string("other member"));
  ASSERT_EQ(run({"timeout", "60", "arc", "a", "G0001.ARC", "B0000001.001", "B0000002.002", "README.TXT"},
                dir.path()).status, 0);
  // Both the raw bytes and the parsed entries are kept, because the offsets in the entries only
  // make sense against the bytes they were read from.
  Bytes before = arctest::readFile(dir / "G0001.ARC");
  tools::ArcArchive original = readBack(dir / "G0001.ARC");
  // Give the arc-made archive a comment, then replace one inner bag and add a new one.
  arctest::writeFile(work + "/B0000001.001", std::string("replaced"));
  RunResult r = run({tool("pkarc"), "-mx", dir / "G0001.ARC", work + "/B0000001.001"}, work, "gathering\n");
  ASSERT_EQ(r.status, 0) << r.err;
  arctest::writeFile(work + "/G0000003.003", std::string("new inner gathering bag"));
  // The run before moved B0000001.001 away, so B*.* matches nothing here; that is no failure as
  // long as another pattern finds a file. This run is given no comment, and the one already stored
  // must survive it.
  r = run({tool("pkarc"), "-m", dir / "G0001.ARC", "B*.*", "G*.*"}, work);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(arctest::listFolder(work).empty());

  Bytes after = arctest::readFile(dir / "G0001.ARC");
  tools::ArcArchive archive = readBack(dir / "G0001.ARC");
  // A replaced member keeps its place, and a new one goes to the end.
  EXPECT_EQ(memberNames(archive),
            (std::vector<std::string>{"B0000001.001", "B0000002.002", "README.TXT", "G0000003.003"}));
  EXPECT_EQ(archive.comment, "gathering");
  // The untouched members are the bytes arc wrote.
  for (size_t i : {1, 2}) {
    // Each range runs from the member's header to the end of its packed data. The two archives
    // need their own offsets: the first member shrinks from 20,000 bytes to 8, which moves
    // everything after it.
    const tools::ArcEntry& was = original.entries[i];
    const tools::ArcEntry& is = archive.entries[i];
    EXPECT_EQ(Bytes(before.begin() + was.headerOffset, before.begin() + was.dataOffset + was.packedSize),
              Bytes(after.begin() + is.headerOffset, after.begin() + is.dataOffset + is.packedSize));
  }
  std::string out = dir / "OUT";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(run({tool("pkxarc"), "-r", dir / "G0001.ARC", out}).status, 0);
  EXPECT_EQ(arctest::readFile(out + "/B0000001.001"), bytesOf("replaced"));
  EXPECT_EQ(arctest::readFile(out + "/B0000002.002"), inner2);
  expectReadersAccept(dir.path(), "G0001.ARC");
}

TEST(Pkarc, DeletesMembersDownToAnEmptyArchiveWithItsComment) {
  TempDir dir;
  arctest::RawMember hostile = arctest::storedMember("../M9.TXT", bytesOf("evil"));
  Bytes archive = arctest::buildArchive({arctest::storedMember("B0000001.001", bytesOf("one")),
                                         arctest::storedMember("B0000002.002", bytesOf("two")), hostile});
  // The last two bytes end an archive that has no comment; they are cut off so that appendEnd can
  // write an ending that carries one.
  archive.resize(archive.size() - 2);
  tools::appendEnd("keep me", &archive);
  arctest::writeFile(dir / "G0001.ARC", archive);

  // The name is given in lower case and must still match the upper-case member.
  RunResult r = run({tool("pkarc"), "-d", dir / "G0001.ARC", "b0000002.002"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(memberNames(readBack(dir / "G0001.ARC")), (std::vector<std::string>{"B0000001.001", "../M9.TXT"}));

  // Nothing matching: a failure, the archive unchanged. A hostile name never matches.
  Bytes before = arctest::readFile(dir / "G0001.ARC");
  // The remaining hostile name has M9.TXT after its path, so a match on the last part of the name
  // alone would delete it.
  r = run({tool("pkarc"), "-d", dir / "G0001.ARC", "M*.*"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(arctest::readFile(dir / "G0001.ARC"), before);

  r = run({tool("pkarc"), "-d", dir / "G0001.ARC", "*.*"});
  EXPECT_EQ(r.status, 0) << r.err;
  tools::ArcArchive left = readBack(dir / "G0001.ARC");
  EXPECT_EQ(memberNames(left), (std::vector<std::string>{"../M9.TXT"}));
  // The last plain member deleted: an empty archive that keeps its comment.
  Bytes single = arctest::buildArchive({arctest::storedMember("B0000001.001", bytesOf("one"))});
  single.resize(single.size() - 2);
  tools::appendEnd("keep me", &single);
  arctest::writeFile(dir / "LAST.ARC", single);
  // Here the archive is named without a folder and found through the working directory.
  r = run({tool("pkarc"), "-d", "LAST.ARC", "B0000001.001"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  tools::ArcArchive empty = readBack(dir / "LAST.ARC");
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_EQ(empty.comment, "keep me");
  expectReadersAccept(dir.path(), "LAST.ARC");
}

TEST(Pkarc, FailuresLeaveArchiveAndFilesAlone) {
  TempDir dir;
  arctest::writeFile(dir / "M1.TXT", std::string("message"));
  // A damaged archive is not rewritten, and the files stay.
  Bytes damaged = arctest::buildArchive({arctest::storedMember("A.TXT", Bytes(100, 'a'))});
  // The member's data alone is 100 bytes, so a cut at 50 falls inside the member.
  damaged.resize(50);
  arctest::writeFile(dir / "BAD.ARC", damaged);
  RunResult r = run({tool("pkarc"), "-m", "BAD.ARC", "M1.TXT"}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(arctest::readFile(dir / "BAD.ARC"), damaged);
  EXPECT_TRUE(arctest::exists(dir / "M1.TXT"));
  // An archive that cannot be written: the files stay.
  r = run({tool("pkarc"), "-m", dir / "NOWHERE/X.ARC", "M1.TXT"}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(arctest::exists(dir / "M1.TXT"));
  // A file named on its own that does not exist is reported; the rest is still added.
  r = run({tool("pkarc"), "NEW.ARC", "M1.TXT", "MISSING.TXT"}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(memberNames(readBack(dir / "NEW.ARC")), (std::vector<std::string>{"M1.TXT"}));
  EXPECT_TRUE(arctest::exists(dir / "M1.TXT"));  // a plain add moves nothing
  // Nothing to add to an archive that does not exist: none is created.
  r = run({tool("pkarc"), "-m", "NONE.ARC", "Z*.*"}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(arctest::exists(dir / "NONE.ARC"));
  // No arguments, an option that is not accepted, and an archive with no files named. Wrong usage
  // has its own status, 2, where the failures above only have to be non-zero. The first list is
  // spelled out as a vector to give the loop its element type, and each is copied so that the
  // program can be put in front.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-x", "A.ARC", "B"}, {"-m", "A.ARC"}}) {
    args.insert(args.begin(), tool("pkarc"));
    r = run(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: pkarc"), std::string::npos);
  }
}

}  // namespace
