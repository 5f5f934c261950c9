// Tests of drive C: over a host folder: path resolution, directory search, and the file services.
#include "platform/dos_drive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "tests/fixtures/test_folder.h"

namespace platform {
namespace {

// Reduces a search result to its names and keeps their order, so one comparison against a whole
// list catches a missing, extra or misplaced entry.
std::vector<std::string> names(const std::vector<FileInfo>& found) {
  std::vector<std::string> out;
  for (const FileInfo& info : found) out.push_back(info.name);
  return out;
}

// The current directory is MailOut while the table runs, so names without a leading backslash
// resolve there, and so does the bare "C:". The canonical checks at the end start from the same
// directory.
TEST(DosDrive, ResolvesPathsOntoTheHostFolder) {
  TestFolder drive;
  drive.folder("MailOut/H");
  drive.write("MailOut/b0001.zip", "x");
  // The host has to tell letter case apart for this test, since these are two files. "\Abc.Txt"
  // matches neither exactly, so the smallest name wins: "A" sorts before "a", which gives ABC.TXT.
  drive.write("ABC.TXT", "upper");
  drive.write("abc.txt", "lower");
  drive.write("plain.txt", "");
  ASSERT_EQ(changeDirectory("\\mailout"), 0);

  const std::string r = drive.root();
  // An empty `host` and a null one differ: the empty string expects the drive's root folder
  // itself, null expects the path to be refused.
  struct Case {
    const char* dos;
    const char* host;  // nullptr: names nothing
  } cases[] = {
      {"\\MAILOUT\\B0001.ZIP", "/MailOut/b0001.zip"},
      {"C:\\mailout\\b0001.zip", "/MailOut/b0001.zip"},
      {"c:/MAILOUT/B0001.ZIP", "/MailOut/b0001.zip"},
      {"B0001.ZIP", "/MailOut/b0001.zip"},               // relative to the current directory
      {"H\\..\\.\\B0001.ZIP", "/MailOut/b0001.zip"},
      {"C:B0001.ZIP", "/MailOut/b0001.zip"},
      {"C:", "/MailOut"},
      {"\\", ""},
      {"..\\..\\..\\abc.txt", "/abc.txt"},               // ".." stops at the root
      {"\\ABC.TXT", "/ABC.TXT"},                          // exact case wins
      {"\\abc.txt", "/abc.txt"},
      {"\\Abc.Txt", "/ABC.TXT"},
      {"\\MAILOUT\\NEW\\FILE.TXT", "/MailOut/NEW/FILE.TXT"},  // missing parts kept as spelled
      {"D:\\MAILOUT", nullptr},
      {"a:B0001.ZIP", nullptr},
      {"\\PLAIN.TXT\\X", nullptr},                        // through a file
  };
  for (const Case& c : cases) {
    // A fresh string for each case, so that a path left by an earlier case cannot satisfy a later
    // one.
    std::string host;
    bool ok = hostPath(c.dos, &host);
    if (c.host == nullptr) {
      EXPECT_FALSE(ok) << c.dos;
    } else {
      EXPECT_TRUE(ok) << c.dos;
      EXPECT_EQ(host, r + c.host) << c.dos;
    }
  }
  std::string canonical;
  // From \MAILOUT this goes into H, back out and in again; the trailing separator is dropped, and
  // the host spelling "MailOut" comes out in upper case.
  ASSERT_TRUE(canonicalDosPath("h\\..\\h\\", &canonical));
  EXPECT_EQ(canonical, "C:\\MAILOUT\\H");
  // One step up from \MAILOUT is the root, the one directory whose canonical form keeps its
  // trailing backslash.
  ASSERT_TRUE(canonicalDosPath("..", &canonical));
  EXPECT_EQ(canonical, "C:\\");
}

TEST(DosDrive, KeepsTheCurrentDirectory) {
  TestFolder drive;
  drive.folder("mailout/h");
  drive.write("plain.txt", "");
  EXPECT_EQ(currentDirectory(), "C:\\");
  EXPECT_EQ(currentDrive(), 'C');
  ASSERT_EQ(changeDirectory("C:\\MailOut"), 0);
  ASSERT_EQ(changeDirectory("H"), 0);
  EXPECT_EQ(currentDirectory(), "C:\\MAILOUT\\H");
  // Three kinds of failure in a row: a missing name, a file, and another drive. The check of the
  // current directory after them shows that a failed change leaves it where it was.
  EXPECT_EQ(changeDirectory("NOPE"), -1);
  EXPECT_EQ(changeDirectory("\\PLAIN.TXT"), -1);
  EXPECT_EQ(changeDirectory("D:\\"), -1);
  EXPECT_EQ(currentDirectory(), "C:\\MAILOUT\\H");
  ASSERT_EQ(changeDirectory(".."), 0);
  EXPECT_EQ(currentDirectory(), "C:\\MAILOUT");
  ASSERT_EQ(changeDirectory("\\"), 0);
  EXPECT_EQ(currentDirectory(), "C:\\");

  // Host folders that differ only in case: the one entered stays the one in use.
  drive.folder("TWIN");
  drive.folder("Twin");
  drive.write("Twin/ONLY.TXT", "");
  // Both TWIN and Twin match without regard to case; the exact spelling decides, although TWIN is
  // the smaller name.
  ASSERT_EQ(changeDirectory("Twin"), 0);
  EXPECT_EQ(currentDirectory(), "C:\\TWIN");
  // Both twins read as C:\TWIN, so the DOS form cannot tell them apart. One entry found means the
  // search looked in Twin; resolving "TWIN" anew would land in the empty folder and find none.
  EXPECT_EQ(findFiles("*.*", 0).size(), 1u);
}

TEST(DosDrive, MakesAndRemovesDirectories) {
  TestFolder drive;
  EXPECT_EQ(makeDirectory("\\MAILOUT"), 0);
  EXPECT_TRUE(drive.exists("MAILOUT"));  // created as spelled
  // An existing name in another case counts as taken. Without that rule the host would make a
  // second folder "mailout" beside MAILOUT.
  EXPECT_EQ(makeDirectory("\\mailout"), -1);
  EXPECT_EQ(makeDirectory("MAILOUT\\H"), 0);
  EXPECT_EQ(removeDirectory("\\MAILOUT"), -1);  // not empty
  ASSERT_EQ(changeDirectory("\\MAILOUT\\H"), 0);
  // H is empty here, so the refusal can only come from its being the current directory. The same
  // removal succeeds below once the directory has been left.
  EXPECT_EQ(removeDirectory("\\mailout\\h"), -1);  // the current directory
  EXPECT_EQ(removeDirectory("\\"), -1);
  ASSERT_EQ(changeDirectory(".."), 0);
  EXPECT_EQ(removeDirectory("H"), 0);
  EXPECT_FALSE(drive.exists("MAILOUT/H"));
  EXPECT_EQ(removeDirectory("H"), -1);
}

// The first half asks the real disk, so the folder under test must lie on a file system that
// reports its size and has some room left. A missing path and another drive must both fail.
TEST(DosDrive, TellsTheRoomLeftOnTheDiskOfAPath) {
  TestFolder drive;
  drive.folder("MAILOUT");
  DiskRoom room;
  EXPECT_EQ(diskRoom("\\MAILOUT", &room), 0);
  EXPECT_TRUE(room.known);
  EXPECT_GT(room.free, 0u);
  EXPECT_GT(room.block, 0u);
  EXPECT_EQ(diskRoom("\\NOWHERE", &room), -1);
  EXPECT_EQ(diskRoom("D:\\", &room), -1);
}

// A file system that gives no figures at all is one whose room nobody can tell, not a full one;
// a full disk has its size and no room.
TEST(DosDrive, FiguresOfNoSizeAtAllAreRoomUnknown) {
  // The empty braces set every field to zero, so the total size is zero as well as the free room.
  struct statvfs none {};
  EXPECT_FALSE(roomOf(none).known);
  struct statvfs full {};
  // A disk of 3072 blocks of 4096 bytes, 12 MiB in all. The free counts stay zero as in `none`, so
  // whether the room is known has to follow from the size and not from the free blocks.
  full.f_blocks = 3072, full.f_frsize = 4096, full.f_bsize = 4096;
  EXPECT_TRUE(roomOf(full).known);
  EXPECT_EQ(roomOf(full).free, 0u);
  struct statvfs some = full;
  // f_bfree counts all free blocks, f_bavail those an ordinary program may use. The room is 10 *
  // 4096 = 40960 bytes; counting with f_bfree would promise 49152.
  some.f_bfree = 12, some.f_bavail = 10;
  EXPECT_EQ(roomOf(some).free, 40960u);
  EXPECT_EQ(roomOf(some).block, 4096u);
}

TEST(DosDrive, SearchSeesOnlyDosNamesInUpperCaseAndOrder) {
  TestFolder drive;
  drive.folder("mailout/big");
  // The list mixes names a search must show with ones it must skip: nine letters before the point,
  // a space, a leading point, an extension over three letters. B0001.ZIP and b0001.zip are two
  // host files with one DOS name.
  for (const char* name : {"b0002.arc", "B0001.ZIP", "B0003", "g0001.zip", "Q", "longname.txt",
                           "longnames.txt", "a b.txt", ".hidden", "B.TOOLONG", "b0001.zip"})
    drive.write(std::string("mailout/") + name, "12345");

  // The case twins come out as a single B0001.ZIP, and B0003 matches although it has no point. The
  // folder "big" stays out because directories were not asked for.
  EXPECT_EQ(names(findFiles("\\MAILOUT\\B*.*", 0)),
            (std::vector<std::string>{"B0001.ZIP", "B0002.ARC", "B0003"}));
  // BIG is sorted in among the files by name, not put before or after them.
  EXPECT_EQ(names(findFiles("c:/mailout/b*.*", ATTR_DIRECTORY)),
            (std::vector<std::string>{"B0001.ZIP", "B0002.ARC", "B0003", "BIG"}));
  EXPECT_EQ(names(findFiles("\\MAILOUT\\*.*", 0)),
            (std::vector<std::string>{"B0001.ZIP", "B0002.ARC", "B0003", "G0001.ZIP",
                                      "LONGNAME.TXT", "Q"}));  // eight letters still fit
  EXPECT_EQ(names(findFiles("\\MAILOUT\\?", 0)), (std::vector<std::string>{"Q"}));
  // A pattern without a point asks for an empty extension, so B0003 matches and B0001.ZIP does
  // not.
  EXPECT_EQ(names(findFiles("\\MAILOUT\\B*", 0)), (std::vector<std::string>{"B0003"}));
  ASSERT_EQ(changeDirectory("MAILOUT"), 0);
  EXPECT_EQ(names(findFiles("*.ZIP", 0)), (std::vector<std::string>{"B0001.ZIP", "G0001.ZIP"}));
  // A drive letter without a backslash after it still means the current directory, here \MAILOUT.
  EXPECT_EQ(names(findFiles("C:G*.*", 0)), (std::vector<std::string>{"G0001.ZIP"}));
  // A search that cannot resolve its directory gives an empty list, the same as one that matches
  // nothing.
  EXPECT_TRUE(findFiles("\\NOWHERE\\*.*", 0).empty());
  EXPECT_TRUE(findFiles("D:\\MAILOUT\\*.*", 0).empty());

  std::vector<FileInfo> zip = findFiles("B0001.ZIP", 0);
  ASSERT_EQ(zip.size(), 1u);
  EXPECT_EQ(zip[0].size, 5u);
  // A plain writable file carries no bits at all, not even ATTR_ARCHIVE.
  EXPECT_EQ(zip[0].attrib, 0);
}

// A search for names alone finds what a search for plain files finds, in its order, whatever
// each entry is: plain files, case twins, folders, links to files, folders and nowhere.
TEST(DosDrive, NamesAloneAreThePlainFilesTheSearchFinds) {
  TestFolder drive;
  drive.folder("mailout/big");
  drive.folder("ELSE");
  drive.write("ELSE/BAG.ZIP", "12345");
  for (const char* name : {"b0002.arc", "B0001.ZIP", "B0003", "g0001.zip", "longnames.txt", "b0001.zip"})
    drive.write(std::string("mailout/") + name, "12345");
  // The three links cover each outcome: one to a folder is left out of a search for plain files,
  // while one to a file and one to nowhere are both listed.
  drive.link(drive.host("ELSE"), "mailout/B0004");
  drive.link(drive.host("ELSE/BAG.ZIP"), "mailout/B0005.ZIP");
  drive.link(drive.host("NOWHERE"), "mailout/B0006.ZIP");
  drive.readOnly("mailout/b0002.arc");
  // Besides wildcards, the patterns name single entries outright: a file, a folder, links, a
  // missing name and a missing directory. A shortcut for patterns without wildcards would have to
  // agree on these too.
  for (const char* pattern : {"\\MAILOUT\\*.*", "\\MAILOUT\\B*.*", "\\MAILOUT\\*.ZIP", "\\MAILOUT\\B0001.ZIP",
                              "\\MAILOUT\\BIG", "\\MAILOUT\\B0004", "\\MAILOUT\\B0005.ZIP", "\\MAILOUT\\NONE.ZIP",
                              "\\NOWHERE\\*.*"})
    EXPECT_EQ(findFileNames(pattern), names(findFiles(pattern, 0))) << pattern;
  // The loop above would also pass if both searches were wrong in the same way, so this pins the
  // list itself: BIG and the folder link B0004 are absent, the dangling B0006.ZIP is present.
  EXPECT_EQ(findFileNames("\\MAILOUT\\B*.*"),
            (std::vector<std::string>{"B0001.ZIP", "B0002.ARC", "B0003", "B0005.ZIP", "B0006.ZIP"}));
}

TEST(DosDrive, ReadOnlyFilesAreFoundButNotDeleted) {
  TestFolder drive;
  drive.write("LOCKED.TXT", "x");
  drive.write("FREE.TXT", "x");
  drive.folder("SUB");
  drive.readOnly("LOCKED.TXT");
  std::vector<FileInfo> found = findFiles("*.TXT", 0);
  ASSERT_EQ(names(found), (std::vector<std::string>{"FREE.TXT", "LOCKED.TXT"}));
  // LOCKED.TXT is the second entry because FREE.TXT sorts before it.
  EXPECT_EQ(found[1].attrib, ATTR_READONLY);
  // On a POSIX host, deleting depends on the rights of the folder and not of the file, so the host
  // alone would let this through. The drive has to refuse it itself.
  EXPECT_EQ(deleteFile("LOCKED.TXT"), -1);
  EXPECT_TRUE(drive.exists("LOCKED.TXT"));
  EXPECT_EQ(deleteFile("free.txt"), 0);
  EXPECT_FALSE(drive.exists("FREE.TXT"));
  EXPECT_EQ(deleteFile("FREE.TXT"), -1);
  EXPECT_EQ(deleteFile("SUB"), -1);
  EXPECT_TRUE(drive.exists("SUB"));
}

// A link shows as what it points to, marked; removing one removes the link and nothing else.
TEST(DosDrive, LinksShowAsWhatTheyPointToAndAreRemovedThemselves) {
  TestFolder drive;
  drive.folder("ELSE/INNER");
  drive.write("ELSE/BAG.ZIP", "12345");
  drive.write("ELSE/INNER/KEEP.TXT", "keep");
  drive.folder("MAILOUT");
  drive.link(drive.host("ELSE"), "MAILOUT/LINKDIR");
  drive.link(drive.host("ELSE/BAG.ZIP"), "MAILOUT/B0001201.010");
  drive.link(drive.host("NOWHERE"), "MAILOUT/B0001202.010");
  drive.write("MAILOUT/B0001203.010", "plain");

  std::vector<FileInfo> found = findFiles("\\MAILOUT\\*.*", ATTR_DIRECTORY);
  ASSERT_EQ(names(found), (std::vector<std::string>{"B0001201.010", "B0001202.010", "B0001203.010",
                                                    "LINKDIR"}));
  EXPECT_TRUE(found[0].link);
  // Five bytes is the size of BAG.ZIP behind the link; the link's own size on the host would be
  // the length of the path it holds.
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(found[0].attrib & ATTR_DIRECTORY, 0);
  EXPECT_TRUE(found[1].link);  // points nowhere: a plain file of size 0
  EXPECT_EQ(found[1].size, 0u);
  EXPECT_FALSE(found[2].link);
  EXPECT_TRUE(found[3].link);
  EXPECT_NE(found[3].attrib & ATTR_DIRECTORY, 0);
  // LINKDIR drops out when directories are not asked for, just as a real folder would.
  EXPECT_EQ(names(findFiles("\\MAILOUT\\*.*", 0)).size(), 3u);
  FileInfo info;
  ASSERT_TRUE(fileInfo("\\MAILOUT\\LINKDIR", &info));
  EXPECT_TRUE(info.link);
  EXPECT_NE(info.attrib & ATTR_DIRECTORY, 0);

  // Reading and entering go through a link.
  EXPECT_EQ(changeDirectory("\\MAILOUT\\LINKDIR\\INNER"), 0);
  // Back to the root, so that the current directory does not lie behind the link when the link is
  // removed below.
  EXPECT_EQ(changeDirectory("\\"), 0);

  EXPECT_EQ(deleteFile("\\MAILOUT\\LINKDIR"), -1);  // a link to a folder is no file
  EXPECT_EQ(removeDirectory("\\MAILOUT\\B0001201.010"), -1);  // nor a link to a file a folder
  // Makes the target read-only before its link is deleted: the read-only rule applies to files,
  // and must not keep a link to one from being removed.
  drive.readOnly("ELSE/BAG.ZIP");
  EXPECT_EQ(deleteFile("\\MAILOUT\\B0001201.010"), 0);
  EXPECT_EQ(deleteFile("\\MAILOUT\\B0001202.010"), 0);
  EXPECT_EQ(removeDirectory("\\MAILOUT\\LINKDIR"), 0);  // not empty behind the link: no matter
  EXPECT_EQ(names(findFiles("\\MAILOUT\\*.*", ATTR_DIRECTORY)),
            std::vector<std::string>{"B0001203.010"});
  // The link targets must still hold their contents after all three links are gone.
  EXPECT_EQ(drive.read("ELSE/BAG.ZIP"), "12345");
  EXPECT_EQ(drive.read("ELSE/INNER/KEEP.TXT"), "keep");
}

TEST(DosDrive, ReportsSizeAndLocalDateTime) {
  TestFolder drive;
  drive.write("DATED.TXT", "123");
  const char* oldTz = getenv("TZ");
  // Copied because setenv may invalidate the text getenv returned. Afterwards `oldTz` serves only
  // to tell an unset TZ from an empty one.
  std::string saved = oldTz ? oldTz : "";
  // In a POSIX TZ value the sign counts west of UTC as positive, so "-2" means UTC+2.
  setenv("TZ", "XYZ-2", 1);  // two hours east of UTC
  // 2026-06-05 11:45:31 UTC is 13:45:31 local.
  struct timeval times[2] = {{1780659931, 0}, {1780659931, 0}};
  ASSERT_EQ(utimes(drive.host("DATED.TXT").c_str(), times), 0);
  FileInfo info;
  ASSERT_TRUE(fileInfo("\\dated.txt", &info));
  EXPECT_EQ(info.name, "DATED.TXT");
  EXPECT_EQ(info.size, 3u);
  // 46 << 9 | 6 << 5 | 5 is 23552 + 192 + 5 = 23749.
  EXPECT_EQ(info.date, (2026 - 1980) << 9 | 6 << 5 | 5);
  // DOS keeps seconds in steps of two, so 31 is stored as 15 and the odd second is lost: 26624 +
  // 1440 + 15 = 28079.
  EXPECT_EQ(info.time, 13 << 11 | 45 << 5 | 15);
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  EXPECT_FALSE(fileInfo("\\MISSING.TXT", &info));
}

TEST(DosDrive, AFileRewrittenAtTheSameSizeAndTimeIsAnotherVersion) {
  TestFolder drive;
  drive.write("BAG.ZIP", "one");
  FileVersion first, again, rewritten;
  ASSERT_TRUE(fileVersion("\\bag.zip", &first));
  ASSERT_TRUE(fileVersion("\\BAG.ZIP", &again));
  EXPECT_TRUE(first == again) << "reading it changes nothing";
  // The same size and modification time put back, as a careful copy would: still another version.
  drive.write("BAG.ZIP", "two");
  struct timeval times[2] = {{1780659931, 0}, {1780659931, 0}};
  ASSERT_EQ(utimes(drive.host("BAG.ZIP").c_str(), times), 0);
  // Taken again after the time was set back, so that `first` and `rewritten` are compared at equal
  // size and equal modification time.
  ASSERT_TRUE(fileVersion("\\BAG.ZIP", &first));
  usleep(20000);  // past the kernel's clock tick, which file times are taken from
  drive.write("BAG.ZIP", "one");
  // utimes can set the modification time but not the change time, which the host moves to the
  // present with the call. Size (3) and modifiedNs are therefore equal in both versions, and a
  // version built on those two alone would miss the rewrite.
  ASSERT_EQ(utimes(drive.host("BAG.ZIP").c_str(), times), 0);
  ASSERT_TRUE(fileVersion("\\BAG.ZIP", &rewritten));
  EXPECT_FALSE(first == rewritten);
  EXPECT_FALSE(fileVersion("\\GONE.ZIP", &rewritten));
  // `rewritten` still held a real version before the failed call, so this shows that failure
  // clears the result instead of leaving the old one in it.
  EXPECT_TRUE(rewritten == FileVersion());
}

TEST(DosDrive, RenameRefusesAnExistingTargetAndReplaceTakesItsPlace) {
  TestFolder drive;
  drive.write("OLD.DAT", "old");
  drive.write("new.dat", "new");
  drive.write("OTHER.DAT", "other");
  // A host that tells case apart would accept this rename and leave NEW.DAT beside new.dat. The
  // target has to be matched without regard to case before the move.
  EXPECT_EQ(renameFile("OTHER.DAT", "NEW.DAT"), -1);  // exists, in another case
  EXPECT_EQ(drive.read("new.dat"), "new");
  EXPECT_EQ(drive.read("OTHER.DAT"), "other");
  EXPECT_EQ(renameFile("MISSING.DAT", "X.DAT"), -1);
  ASSERT_EQ(makeDirectory("SUB"), 0);
  EXPECT_EQ(renameFile("OTHER.DAT", "SUB\\MOVED.DAT"), 0);
  EXPECT_EQ(drive.read("SUB/MOVED.DAT"), "other");
  EXPECT_FALSE(drive.exists("OTHER.DAT"));

  // The source resolves to new.dat on the host, so that is the name that must disappear, while the
  // target keeps its own name and takes the new contents.
  EXPECT_EQ(replaceFile("NEW.DAT", "OLD.DAT"), 0);
  EXPECT_EQ(drive.read("OLD.DAT"), "new");
  EXPECT_FALSE(drive.exists("new.dat"));
  EXPECT_EQ(replaceFile("SUB\\MOVED.DAT", "FRESH.DAT"), 0);  // no target yet
  EXPECT_EQ(drive.read("FRESH.DAT"), "other");
  drive.readOnly("OLD.DAT");
  // A host rename would replace a read-only file, since it needs only the folder's rights; the
  // refusal is the drive's own rule.
  EXPECT_EQ(replaceFile("FRESH.DAT", "OLD.DAT"), -1);
  EXPECT_EQ(drive.read("OLD.DAT"), "new");
  // With no source there is nothing to put in place, and the existing target must survive the
  // attempt.
  EXPECT_EQ(replaceFile("MISSING.DAT", "FRESH.DAT"), -1);
  EXPECT_EQ(drive.read("FRESH.DAT"), "other");
}

TEST(DosDrive, ExchangeSwapsTwoFilesAndKeepsBothNames) {
  TestFolder drive;
  drive.write("WORK.$$$", "routed");
  drive.write("m0000001.010", "as it came");  // found without regard to case
  // The contents change places while each name keeps its host spelling, so the second file is
  // still "m0000001.010" in lower case afterwards.
  ASSERT_EQ(exchangeFiles("WORK.$$$", "M0000001.010"), 0);
  EXPECT_EQ(drive.read("m0000001.010"), "routed");
  EXPECT_EQ(drive.read("WORK.$$$"), "as it came");
  FileInfo info;
  EXPECT_TRUE(fileInfo("WORK.$$$", &info));  // the drive's listings still know both
  EXPECT_TRUE(fileInfo("M0000001.010", &info));
}

// Every refusal says why, as the host would: the reason the sysop is shown.
TEST(DosDrive, FailuresKeepTheirReason) {
  TestFolder drive;
  drive.folder("DIR");
  drive.write("FILE", "x");
  drive.write("LOCKED", "x");
  drive.readOnly("LOCKED");
  // Each call must fail with exactly the listed number. The paths all start at the root, so the
  // current directory plays no part. Where two reasons apply the table fixes which one is told:
  // renaming onto the read-only LOCKED reports EEXIST, not EACCES.
  struct Call {
    const char* what;
    std::function<int()> call;
    int error;
  } calls[] = {
      {"enter a missing folder", [] { return changeDirectory("\\NOPE"); }, ENOENT},
      {"enter a file", [] { return changeDirectory("\\FILE"); }, ENOTDIR},
      {"make what exists", [] { return makeDirectory("\\DIR"); }, EEXIST},
      {"make below a file", [] { return makeDirectory("\\FILE\\SUB"); }, ENOTDIR},
      {"delete a read-only file", [] { return deleteFile("\\LOCKED"); }, EACCES},
      {"delete a folder", [] { return deleteFile("\\DIR"); }, EISDIR},
      {"delete what is not there", [] { return deleteFile("\\GONE"); }, ENOENT},
      {"rename onto a file", [] { return renameFile("\\FILE", "\\LOCKED"); }, EEXIST},
      {"replace a read-only file", [] { return replaceFile("\\FILE", "\\LOCKED"); }, EACCES},
      {"exchange with a read-only file", [] { return exchangeFiles("\\FILE", "\\LOCKED"); }, EACCES},
      {"exchange with a folder", [] { return exchangeFiles("\\FILE", "\\DIR"); }, EISDIR},
      {"exchange a folder", [] { return exchangeFiles("\\DIR", "\\FILE"); }, EISDIR},
      {"exchange with what is not there", [] { return exchangeFiles("\\FILE", "\\GONE"); }, ENOENT},
      {"remove a folder that is not there", [] { return removeDirectory("\\GONE"); }, ENOENT},
  };
  // The cases share one folder and run in order, so each refusal must also change nothing, or
  // later cases would meet other files than they expect.
  for (const Call& c : calls) {
    // The last error stays until the next failure. Without this reset, a call that failed without
    // recording its reason could pass on the number left by the case before, as with the two
    // EISDIR cases in a row.
    keepError(0);
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(lastError(), c.error) << c.what << ": " << errorText(lastError());
  }
  EXPECT_EQ(drive.read("LOCKED"), "x");
}

}  // namespace
}  // namespace platform
