// The archiver commands over a temporary drive, running the built archiver programs; the
// archives are read back with Info-ZIP unzip and Python's zipfile.
#include "bags/archiver_commands.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <memory>

#include "bags/member_copy_check.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/memory_console.h"
#include "tests/fixtures/test_folder.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "tests/fixtures/work_folder_area.h"
#include "tests/fixtures/run_test_area.h"
#include "app/screen_frame.h"

namespace {

// The fixture adds helpers that build archives with the real programs and read them back with
// tools of other makers. The tests take \MAILOUT as the bag directory and \MAILOUT\H below it as
// the work directory.
class ArchiverCommands : public WorkFolderArea {
 protected:

  // Both programs must be there, since the ARC test builds archives as well as taking them apart.
  // The other tests need neither.
  static bool haveArc() {
    return ziptestExists(std::string(QF_BIN_DIR) + "/pkarc") &&
           ziptestExists(std::string(QF_BIN_DIR) + "/pkxarc");
  }
  static bool ziptestExists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

  // Builds an archive in \MAILOUT from files laid out in \MAILOUT\SRC (then removed).
  void makeArchive(const std::string& name, ArchiveKind kind,
                   const std::vector<std::pair<std::string, std::string>>& members) {
    drive->folder("MAILOUT/SRC");
    for (const auto& [member, bytes] : members) drive->write("MAILOUT/SRC/" + member, bytes);
    // The wildcard takes in whatever SRC holds, so the archive has just the members laid out
    // above.
    runCommand(std::string(kind == ArchiveKind::Zip ? "PKZIP -m" : "PKARC -m") + " \\MAILOUT\\" +
               name + " \\MAILOUT\\SRC\\*.* >NUL");
    // Left in place, SRC would stay behind in the bag directory under test.
    std::filesystem::remove_all(drive->host("MAILOUT/SRC"));
    // A fatal assertion ends only this helper; the calling test goes on with the failure recorded.
    ASSERT_TRUE(drive->exists("MAILOUT/" + name));
  }

  // Runs a Python script with the drive's root as its working folder; returns what it printed.
  std::string python(const std::string& script) {
    drive->write("SCRIPT.PY", script);
    std::string here = platform::currentDirectory();
    // The scripts name archives relative to the root, as in MAILOUT/G0000001.010, so the root must
    // be current while they run.
    platform::changeDirectory("\\");
    runCommand("PYTHON3 SCRIPT.PY >\\OUT.TXT");
    // Tests call this between unpacking and repacking and then use bare file names, so the
    // caller's directory has to be current again.
    platform::changeDirectory(here);
    std::string out = drive->read("OUT.TXT");
    std::filesystem::remove(drive->host("SCRIPT.PY"));
    std::filesystem::remove(drive->host("OUT.TXT"));
    return out;
  }

  // Every member of a ZIP archive: name, CRC, date, stored size and data.
  std::string zipMembers(const std::string& relative) {
    // Reading a member also checks it against its CRC, and the data is printed as hex so that each
    // member stays on one line whatever bytes it holds.
    return python("import zipfile\nz = zipfile.ZipFile('" + relative + "')\n"
                  "for i in z.infolist(): print(i.filename, hex(i.CRC), i.date_time, "
                  "i.compress_size, z.read(i).hex())\n");
  }
  std::string zipComment(const std::string& relative) {
    return python("import zipfile\nprint(zipfile.ZipFile('" + relative + "').comment.hex())\n");
  }
  // Matches what Python's hex() prints, with the line feed print adds: "kept" gives "6b657074\n".
  // The loop takes unsigned char so that a byte such as 0xb0 indexes digits 11 and 0 rather than a
  // negative place. Callers that look for data inside a line cut the line feed off with substr.
  static std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out + "\n";
  }

  std::vector<std::string> workFiles() {
    std::vector<std::string> names;
    for (const auto& f : platform::findFiles("\\MAILOUT\\H\\*.*", 0)) names.push_back(f.name);
    return names;
  }
  std::string log() {
    // The log is closed before its file is read and opened again afterwards, so a test can go on
    // logging after the call.
    closeRunLog();
    std::string text = drive->read("GT/MOSSBAY/QUILLFEN.LOG");
    openRunLog(1);
    return text;
  }
  // The text of a line of the main window (its interior rows start at screen row 2); a line at
  // placement p starts at index p + 1.
  std::string mainLine(int row) { return screen->rowText(row + 1); }
};

TEST_F(ArchiverCommands, GatheringBagKeepsWhatWasNotUnpackedThroughUnpackAndRepack) {
  // Each member has its own part: the first is changed, the second loses its unpacked copy, the
  // third is left alone and README.TXT is never unpacked.
  makeArchive("G0000001.010", ArchiveKind::Zip,
              {{"B0000001.010", "inner bag one"}, {"B0000002.010", "inner bag two, recorded"},
               {"G0000003.010", "inner gathering bag"}, {"README.TXT", "not a bag"}});
  const std::string before = zipMembers("MAILOUT/G0000001.010");

  unpackGatheringBag("C:\\MAILOUT", "G0000001.010", ArchiveKind::Zip);
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"B0000001.010", "B0000002.010", "G0000003.010"}));
  // The walk deletes the copy of an inner bag that is unchanged and changes another.
  drive->write("MAILOUT/H/B0000001.010", "inner bag one, processed");
  // The bare name is looked up in the current directory, so this relies on \MAILOUT\H being
  // current.
  platform::deleteFile("B0000002.010");
  repackGatheringBag("C:\\MAILOUT", "G0000001.010", ArchiveKind::Zip);
  EXPECT_TRUE(workFiles().empty()) << "moved into the bag";

  const std::string after = zipMembers("MAILOUT/G0000001.010");
  // Cuts one member's line out of a listing, from the name up to the line feed. A missing member
  // gives an empty string.
  auto line = [](const std::string& listing, const std::string& name) {
    size_t at = listing.find(name + " ");
    return at == std::string::npos ? std::string() : listing.substr(at, listing.find('\n', at) - at);
  };
  // The whole line has to agree, date and stored size included, so the member must have been
  // carried over and not merely have the same contents.
  EXPECT_EQ(line(after, "B0000002.010"), line(before, "B0000002.010"));
  // Two missing members would also compare equal, so the line must be shown to exist.
  EXPECT_FALSE(line(after, "B0000002.010").empty());
  EXPECT_EQ(line(after, "README.TXT"), line(before, "README.TXT"));
  EXPECT_EQ(line(after, "G0000003.010"), line(before, "G0000003.010"));
  EXPECT_NE(line(after, "B0000001.010").find(hex("inner bag one, processed").substr(0, 20)),
            std::string::npos);
}

// A bag left for a failure of the system is named for it: a full disk (or quota) in the words
// the sysop knows, any other in the system's own.
TEST(SystemFailureText, NamesTheFailureNotTheBag) {
  const struct {
    int error;
    const char* text;
  } cases[] = {{ENOSPC, "Disk Full, Left As It Is"},
               {EDQUOT, "Disk Full, Left As It Is"},
               {EROFS, "Read-only file system, Left As It Is"},
               {EIO, "Input/output error, Left As It Is"}};
  // The last two texts are the C library's own strings for those errors, so the expected words
  // depend on the platform's wording.
  for (const auto& c : cases) EXPECT_EQ(systemFailureText(c.error), c.text) << c.error;
}

TEST_F(ArchiverCommands, EveryBagHandedToUnpackIsCountedOnce) {
  makeArchive("B0000001.010", ArchiveKind::Zip, {{"M0000001.010", "a message"}});
  makeArchive("B0000002.010", ArchiveKind::Zip, {{"NOTE.TXT", "no messages in here"}});
  unpackBag("C:\\MAILOUT", "B0000001.010", ArchiveKind::Zip);
  EXPECT_EQ(drive->read("MAILOUT/H/M0000001.010"), "a message");
  unpackBag("C:\\MAILOUT", "B0000002.010", ArchiveKind::Zip);
  unpackBag("C:\\MAILOUT", "B0000003.010", ArchiveKind::Zip);  // not there at all
  unpackBag("C:\\MAILOUT", "B0000004.010", ArchiveKind::Arc);
  // The three are a bag with a message, one with nothing to unpack and one that does not exist.
  // Counting follows the call, not its success, and the ARC bag, never built either, counts the
  // same way.
  EXPECT_EQ(runCounters.zipBags, 3);
  EXPECT_EQ(runCounters.arcBags, 1);
  // NOTE.TXT is missing here because unpacking a bag takes out its messages only.
  EXPECT_EQ(workFiles(), std::vector<std::string>{"M0000001.010"});
}

TEST_F(ArchiverCommands, RepackGivesBackTheRecordedCommentByteForByte) {
  // The text holds a pipe, redirections, a wildcard, a variable, both forms of command
  // substitution and two bytes above 127. Each would change or vanish if a command interpreter
  // read it.
  const std::string hostile =
      "Net 8 | more < in > out & del *.* ; %PATH% $(touch PWNED1) `touch PWNED2` \xb0\xdb";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"B0000001.010", hostile}, {"B0000002.010", ""}};
  for (const auto& [bag, comment] : cases) {
    SCOPED_TRACE(bag);
    makeArchive(bag, ArchiveKind::Zip, {{"M0000001.010", "old text"}, {"M0000002.010", "kept"}});
    unpackBag("C:\\MAILOUT", bag, ArchiveKind::Zip);
    drive->write("MAILOUT/H/M0000001.010", "new text");
    if (!comment.empty()) recordBagComment(comment);
    repackBag("C:\\MAILOUT", bag, ArchiveKind::Zip);

    // The second bag has no comment recorded for it, and its repacked archive is then expected to
    // carry four question marks.
    EXPECT_EQ(zipComment("MAILOUT/" + bag), hex(comment.empty() ? "????" : comment));
    std::string members = zipMembers("MAILOUT/" + bag);
    // Eight bytes make 16 hex digits, so the cut drops just the line feed that hex() adds. The old
    // text differs from its first letter on and cannot match.
    EXPECT_NE(members.find(hex("new text").substr(0, 16)), std::string::npos) << members;
    EXPECT_NE(members.find(hex("kept").substr(0, 8)), std::string::npos) << members;
    EXPECT_TRUE(workFiles().empty()) << "the work directory is emptied, comment file too";
    EXPECT_FALSE(hasBagComment()) << "released";
  }
  // These are the files the comment would create if it were run: PWNED1 and PWNED2 from the
  // substitutions, "out" from the redirection. They are looked for in the root and in the work
  // directory, and "out" in both cases.
  for (const char* stray : {"PWNED1", "PWNED2", "MAILOUT/H/PWNED1", "MAILOUT/H/PWNED2",
                            "MAILOUT/H/out", "MAILOUT/H/OUT"})
    EXPECT_FALSE(drive->exists(stray)) << stray;
  // Info-ZIP sees the same comment.
  runCommand("UNZIP -z \\MAILOUT\\B0000001.010 >\\MAILOUT\\Z.TXT");
  // The output is searched and not compared whole, since unzip prints a line of its own besides
  // the comment.
  EXPECT_NE(drive->read("MAILOUT/Z.TXT").find(hostile), std::string::npos);
}

TEST_F(ArchiverCommands, ListingCommandsGiveTheListingInMemory) {
  makeArchive("G0000001.010", ArchiveKind::Zip,
              {{"B0000001.010", "one"}, {"G0000002.010", "two"}, {"README.TXT", "three"}});
  std::string listing;
  ASSERT_TRUE(runInspectionListing("C:\\MAILOUT", "G0000001.010", ArchiveKind::Zip, &listing));
  // rfind with position 0 tests for a prefix: the result is 0 only when the listing begins with
  // this text.
  EXPECT_EQ(listing.rfind("Searching ZIP: G0000001.010\n\n Length", 0), 0u) << listing;
  EXPECT_NE(listing.find("README.TXT"), std::string::npos);
  EXPECT_TRUE(workFiles().empty()) << "no listing file";

  // A file that is not there leaves an empty listing, not the last one.
  ASSERT_TRUE(runInspectionListing("C:\\MAILOUT", "G0000009.010", ArchiveKind::Zip, &listing));
  // The call still returns true for a missing archive, so a caller has to tell it by the empty
  // text.
  EXPECT_EQ(listing, "");
}

TEST_F(ArchiverCommands, RemoveFromGatheringBagDeletesOnlyAfterACompleteCopy) {
  makeArchive("G0000001.010", ArchiveKind::Zip,
              {{"B0000001.010", "a looping bag"}, {"B0000002.010", "another bag"}});
  // The last argument is the name the copy gets in LOOPING, which need not be the member's own.
  EXPECT_EQ(removeFromGatheringBag("G0000001.010", "B0000001.010", ArchiveKind::Zip, "B0000001.010"), MemberRemoval::Removed);
  EXPECT_EQ(drive->read("MAILOUT/LOOPING/B0000001.010"), "a looping bag");
  EXPECT_FALSE(drive->exists("MAILOUT/H/TRAP"));
  std::string members = zipMembers("MAILOUT/G0000001.010");
  EXPECT_EQ(members.find("B0000001.010"), std::string::npos) << members;
  EXPECT_NE(members.find("B0000002.010"), std::string::npos) << members;
  EXPECT_FALSE(drive->exists("MAILOUT/H/QUILLFEN.DAT"));
  // The row moves on by one for each report line, so 1 means that none was written.
  EXPECT_EQ(runState.mainWindowRow, 1) << "nothing to report";

  // Under another name when LOOPING holds one already: the earlier file stays as it was.
  EXPECT_EQ(removeFromGatheringBag("G0000001.010", "B0000002.010", ArchiveKind::Zip, "B~001002.010"), MemberRemoval::Removed);
  EXPECT_EQ(drive->read("MAILOUT/LOOPING/B~001002.010"), "another bag");
  EXPECT_EQ(drive->read("MAILOUT/LOOPING/B0000001.010"), "a looping bag");
  EXPECT_EQ(zipMembers("MAILOUT/G0000001.010").find("B0000002.010"), std::string::npos);
}

// ZIP_STORED leaves the 64 bytes readable in the file, so the script can find them and turn the
// sixth into an X. The length still fits and only the CRC is wrong.
TEST_F(ArchiverCommands, RemoveFromGatheringBagKeepsAMemberThatCannotBeCopied) {
  // A stored member whose data no longer fits its CRC: the archiver refuses to write it, and the
  // file an earlier run put into LOOPING under that name must not pass for the copy.
  python(R"(
import zipfile
z = zipfile.ZipFile("MAILOUT/G0000001.010", "w", zipfile.ZIP_STORED)
z.writestr("B0000001.010", b"L" * 64)
z.close()
data = bytearray(open("MAILOUT/G0000001.010", "rb").read())
data[data.index(b"L" * 64) + 5] = ord("X")
open("MAILOUT/G0000001.010", "wb").write(data)
)");
  drive->folder("MAILOUT/LOOPING");
  drive->write("MAILOUT/LOOPING/B0000001.010", "an earlier quarantined bag");
  // Each nesting level indents a report by three columns: it starts at index 5 here, against 2
  // where the depth is left alone, and the log line gets three leading spaces.
  runState.nestingDepth = 1;
  EXPECT_EQ(removeFromGatheringBag("G0000001.010", "B0000001.010", ArchiveKind::Zip, "B~001001.010"), MemberRemoval::NotCopied);
  EXPECT_FALSE(drive->exists("MAILOUT/LOOPING/B~001001.010"));

  // namelist reads only the archive's directory, so it works although the member's data is
  // damaged.
  EXPECT_EQ(python("import zipfile\nprint(zipfile.ZipFile('MAILOUT/G0000001.010').namelist())\n"),
            "['B0000001.010']\n");
  EXPECT_EQ(drive->read("MAILOUT/LOOPING/B0000001.010"), "an earlier quarantined bag");
  EXPECT_EQ(mainLine(1).find("B0000001.010  <---  Left In G0000001.010, Copy In LOOPING Not Confirmed"),
            5u) << mainLine(1);
  EXPECT_EQ(runState.mainWindowRow, 2);
  EXPECT_NE(log().find("   B0000001.010  <---  Left In G0000001.010, Copy In LOOPING Not Confirmed\r\n"),
            std::string::npos);
}

TEST_F(ArchiverCommands, ALineTooLongForItsBufferIsNotRun) {
  makeArchive("B0000001.010", ArchiveKind::Zip, {{"M0000001.010", "message"}});
  // A bag directory of 70 characters makes the unpack line longer than its 100 characters, and
  // with its work directory the repack line longer than its 150.
  std::string deep = "C:\\MAILOUT";
  while (deep.size() + 2 <= 70) deep += "\\H";
  // C:\MAILOUT has 10 characters and thirty added \H steps make exactly 70; the work directory has
  // 72.
  const std::string work = deep + "\\H";
  // Turns a DOS path into one relative to the drive's root: C:\MAILOUT\H becomes MAILOUT/H. The
  // argument is a copy, so the caller's string keeps its backslashes.
  auto host = [](std::string dos) {
    for (char& c : dos)
      if (c == '\\') c = '/';
    return dos.substr(3);
  };
  std::filesystem::create_directories(drive->host(host(work)));
  std::filesystem::copy_file(drive->host("MAILOUT/B0000001.010"),
                             drive->host(host(deep) + "/B0000001.010"));
  const std::string before = drive->read("MAILOUT/B0000001.010");
  ASSERT_EQ(platform::changeDirectory(work), 0);
  auto files = [&] { return platform::findFiles(work + "\\*.*", 0).size(); };
  const std::string report = "B0000001.010  <---  Command Line Too Long, Bag Left As It Is";

  unpackBag(deep, "B0000001.010", ArchiveKind::Zip);
  EXPECT_EQ(files(), 0u) << "not run cut short";
  // The bag counts as handed over even though no archiver was started.
  EXPECT_EQ(runCounters.zipBags, 1);
  EXPECT_EQ(mainLine(1).find(report), 2u) << mainLine(1);

  drive->write(host(work) + "/M0000001.010", "processed message");
  recordBagComment(std::string(40, 'c'));
  repackBag(deep, "B0000001.010", ArchiveKind::Zip);
  EXPECT_EQ(drive->read(host(deep) + "/B0000001.010"), before) << "the bag stays as it was";
  // The work files and the recorded comment go even when the repack is refused; otherwise they
  // would be taken for the next bag's.
  EXPECT_EQ(files(), 0u);
  EXPECT_FALSE(hasBagComment());
  EXPECT_EQ(mainLine(2).find(report), 2u) << mainLine(2);
  EXPECT_EQ(runState.mainWindowRow, 3);
  std::string text = log();
  // The two reports must stand directly one after the other, one from the unpack and one from the
  // repack.
  EXPECT_NE(text.find(report + "\r\n" + report + "\r\n"), std::string::npos) << text;

  // The same operations fit from an ordinary bag directory.
  ASSERT_EQ(platform::changeDirectory("\\MAILOUT\\H"), 0);
  unpackBag("C:\\MAILOUT", "B0000001.010", ArchiveKind::Zip);
  // The very same archive unpacks here, which shows that the length of the directory alone stopped
  // it before.
  EXPECT_EQ(workFiles(), std::vector<std::string>{"M0000001.010"});
}

TEST_F(ArchiverCommands, ArcBagsGoThroughTheArcPrograms) {
  if (!haveArc()) GTEST_SKIP() << "pkarc and pkxarc are not built";
  makeArchive("G0000001.010", ArchiveKind::Arc,
              {{"B0000001.010", "looping"}, {"B0000002.010", "inner"}, {"NOTE.TXT", "other"}});
  unpackGatheringBag("C:\\MAILOUT", "G0000001.010", ArchiveKind::Arc);
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"B0000001.010", "B0000002.010"}));
  platform::deleteFile("B0000002.010");
  drive->write("MAILOUT/H/B0000001.010", "looping, processed");
  repackGatheringBag("C:\\MAILOUT", "G0000001.010", ArchiveKind::Arc);
  EXPECT_TRUE(workFiles().empty());

  EXPECT_EQ(removeFromGatheringBag("G0000001.010", "B0000001.010", ArchiveKind::Arc, "B0000001.010"), MemberRemoval::Removed);
  // The copy holds the processed text, so the repack before it did replace the member.
  EXPECT_EQ(drive->read("MAILOUT/LOOPING/B0000001.010"), "looping, processed");
  std::string listing;
  ASSERT_TRUE(runInspectionListing("C:\\MAILOUT", "G0000001.010", ArchiveKind::Arc, &listing));
  EXPECT_EQ(listing.find("B0000001.010"), std::string::npos) << listing;
  // Its unpacked copy was deleted before the repack, yet the member must still be in the archive.
  EXPECT_NE(listing.find("B0000002.010"), std::string::npos) << listing;
  EXPECT_NE(listing.find("NOTE.TXT"), std::string::npos) << listing;

  makeArchive("B0000003.010", ArchiveKind::Arc, {{"M0000001.010", "old"}});
  unpackBag("C:\\MAILOUT", "B0000003.010", ArchiveKind::Arc);
  // The gathering bag unpacked earlier was ARC too, but only unpackBag adds to this counter.
  EXPECT_EQ(runCounters.arcBags, 1);
  drive->write("MAILOUT/H/M0000001.010", "new");
  recordBagComment("ARC | comment; $(x) `y`");
  repackBag("C:\\MAILOUT", "B0000003.010", ArchiveKind::Arc);
  ASSERT_TRUE(runInspectionListing("C:\\MAILOUT", "B0000003.010", ArchiveKind::Arc, &listing));
  EXPECT_EQ(listing.rfind("Searching: B0000003.010 - ARC | comment; $(x) `y`\n", 0), 0u) << listing;
}

// A listing is the archiver's output, not a DOS text file: a Ctrl-Z in a bag's comment on its
// "Searching" line does not end it before the member lines.
TEST(MemberCopyCheck, ListingWithAnEndMarkInTheCommentIsReadToTheEnd) {
  const std::string listing =
      "Searching ZIP: G0001201.010 - odd \x1a comment\n\n"
      " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"
      " ------  ------   ----- -----   ----    ----   -------- ----  ----\n"
      "    812  DeflatN    401  51%  12-20-26  14:03  5f3a09c1 --w-  B0001201.010\n";
  ListedMember member;
  ASSERT_TRUE(findListedMember(listing, "B0001201.010", ArchiveKind::Zip, &member));
  // 812 comes from the Length column; the Size column beside it holds 401, the packed size.
  EXPECT_EQ(member.length, 812u);
  EXPECT_EQ(member.crc, 0x5f3a09c1u);
}

TEST(MemberCopyCheck, CrcsOfBothFamilies) {
  const std::string text = "123456789";
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // 123456789 is the customary check input for CRCs, and these are the published results for
  // CRC-32 and for the CRC-16 that ARC uses. Both start from 0.
  EXPECT_EQ(updateCrc32(0, bytes, text.size()), 0xCBF43926u);
  EXPECT_EQ(updateCrc16(0, bytes, text.size()), 0xBB3D);
  // In pieces as in one go.
  EXPECT_EQ(updateCrc32(updateCrc32(0, bytes, 4), bytes + 4, 5), 0xCBF43926u);
}

}  // namespace
