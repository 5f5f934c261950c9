// Tests of the folder listings behind the drive: they follow the drive's own changes, and a child
// program's changes are seen once it has ended.
#include "platform/folder_cache.h"

#include <gtest/gtest.h>

#include "platform/command.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "tests/fixtures/test_folder.h"

namespace platform {
namespace {

std::string resolved(const std::string& dosPath) {
  std::string host;
  return hostPath(dosPath, &host) ? host : "(none)";
}

bool create(const std::string& dosPath) {
  DosFile file;
  return file.open(dosPath, "w");
}

TEST(FolderListings, FollowTheDrivesOwnChanges) {
  TestFolder drive;
  drive.folder("mailout/h");
  ASSERT_EQ(changeDirectory("\\MAILOUT\\H"), 0);
  const std::string here = drive.host("mailout/h/");
  EXPECT_EQ(resolved("WORK.TMP"), here + "WORK.TMP");  // the folder is read now

  // Made, renamed and deleted through the drive, in spellings of their own.
  ASSERT_TRUE(create("work.tmp"));
  EXPECT_EQ(resolved("WORK.TMP"), here + "work.tmp");
  EXPECT_EQ(resolved("..\\..\\MailOut\\H\\Work.Tmp"), here + "work.tmp");
  ASSERT_EQ(renameFile("WORK.TMP", "Moved.Tmp"), 0);
  EXPECT_EQ(resolved("WORK.TMP"), here + "WORK.TMP");
  EXPECT_EQ(resolved("MOVED.TMP"), here + "Moved.Tmp");
  ASSERT_EQ(deleteFile("MOVED.TMP"), 0);
  EXPECT_EQ(resolved("MOVED.TMP"), here + "MOVED.TMP");
  EXPECT_TRUE(findFiles("*.*", ATTR_DIRECTORY).empty());

  // A replacement takes the existing spelling of its target, and its source is gone.
  ASSERT_TRUE(create("Old.Dat"));
  ASSERT_TRUE(create("new.dat"));
  ASSERT_EQ(replaceFile("NEW.DAT", "OLD.DAT"), 0);
  EXPECT_EQ(resolved("NEW.DAT"), here + "NEW.DAT");
  EXPECT_EQ(resolved("OLD.DAT"), here + "Old.Dat");
  EXPECT_TRUE(drive.exists("mailout/h/Old.Dat"));

  // Folders, and what is below them.
  ASSERT_EQ(makeDirectory("sub"), 0);
  ASSERT_TRUE(create("SUB\\inner.txt"));
  EXPECT_EQ(resolved("Sub\\INNER.TXT"), here + "sub/inner.txt");
  ASSERT_EQ(deleteFile("SUB\\INNER.TXT"), 0);
  ASSERT_EQ(removeDirectory("SUB"), 0);
  EXPECT_EQ(resolved("SUB\\INNER.TXT"), here + "SUB/INNER.TXT");
  ASSERT_EQ(makeDirectory("SUB"), 0);
  EXPECT_EQ(resolved("sub\\inner.txt"), here + "SUB/inner.txt");
}

TEST(FolderListings, ARunProgramsChangesAreSeenWhenItEnds) {
  TestFolder drive;
  drive.folder("WORK");
  ASSERT_EQ(changeDirectory("WORK"), 0);
  const std::string here = drive.host("WORK/");
  ASSERT_TRUE(create("Mixed.Txt"));
  EXPECT_EQ(resolved("NEW.TXT"), here + "NEW.TXT");

  ASSERT_EQ(runCommandLine("touch new.txt"), 0);
  EXPECT_EQ(resolved("NEW.TXT"), here + "new.txt");
  ASSERT_EQ(runCommandLine("mv Mixed.Txt other.txt"), 0);
  EXPECT_EQ(resolved("MIXED.TXT"), here + "MIXED.TXT");
  EXPECT_EQ(resolved("OTHER.TXT"), here + "other.txt");
}

TEST(FolderListings, AfterChildProgramsTheyGiveTheAnswersOfAFreshReading) {
  TestFolder drive;
  drive.folder("WORK/sub");
  drive.write("WORK/Mixed.Txt", "");
  drive.write("WORK/sub/deep.txt", "");
  ASSERT_EQ(changeDirectory("WORK"), 0);
  const std::vector<std::string> names = {
      "MIXED.TXT", "ALPHA.TXT", "NEWDIR",          "NEWDIR\\INNER.TXT", "SUB\\DEEP.TXT",
      "MOVED",     "MOVED\\DEEP.TXT", "LATE.TXT", "SUB",                 "GONE.TXT"};
  for (const std::string& name : names) resolved(name);  // every folder listed first

  // Made, removed and moved by other programs, folders with what is in them included.
  for (const char* command : {"touch Alpha.txt gone.txt", "mkdir newdir", "touch newdir/Inner.txt",
                              "mv sub Moved", "rm Mixed.Txt", "touch MIXED.TXT late.TXT",
                              "rm gone.txt"})
    ASSERT_EQ(runCommandLine(command), 0) << command;

  std::vector<std::string> kept;
  for (const std::string& name : names) kept.push_back(resolved(name));
  forgetAllListings();
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(kept[i], resolved(names[i])) << names[i];
  EXPECT_EQ(kept[0], drive.host("WORK/MIXED.TXT"));
  EXPECT_EQ(kept[3], drive.host("WORK/newdir/Inner.txt"));
}

}  // namespace
}  // namespace platform
