// Tests of the work-area operations: tree removal, deleting and finding by pattern, bag count.
#include "run/housekeeping.h"

#include <filesystem>

#include "platform/dos_drive.h"
#include "tests/fixtures/run_test_area.h"

namespace {

using Housekeeping = RunArea;

// \MAILOUT\H with files on three levels, as a run interrupted inside a nested bag leaves it.
void layThreeLevels(const platform::TestFolder& d) {
  d.folder("MAILOUT/H/H/H");
  d.write("MAILOUT/B0001201.010", "bag");
  d.write("MAILOUT/H/M0000001.001", "m1");
  d.write("MAILOUT/H/QUILLFEN.DAT", "listing");
  d.write("MAILOUT/H/H/B0000001.001", "inner");
  d.write("MAILOUT/H/H/H/M0000002.001", "m2");
}

TEST_F(Housekeeping, RemovesThreeLevelsAndKeepsTheCurrentDirectory) {
  // The tree is named absolutely (recovery) and relative to the current directory (the walks).
  for (const char* name : {"\\MAILOUT\\H", "H"}) {
    SCOPED_TRACE(name);
    layThreeLevels(*drive);
    // Archivers stopped half-way leave temporaries under names no search shows.
    drive->write("MAILOUT/H/.pkzip-4242-Xy12Ab", "part of a bag");
    drive->write("MAILOUT/H/H/H/.pkxarc-4243-Qw34Er", "part of a message");
    ASSERT_EQ(platform::changeDirectory("\\MAILOUT"), 0);
    EXPECT_TRUE(removeTree(name));
    EXPECT_FALSE(drive->exists("MAILOUT/H"));
    EXPECT_TRUE(drive->exists("MAILOUT/B0001201.010"));
    EXPECT_EQ(platform::currentDirectory(), "C:\\MAILOUT");
  }
}

TEST_F(Housekeeping, ReadOnlyFileKeepsItsDirectoryAndThoseAbove) {
  layThreeLevels(*drive);
  drive->write("MAILOUT/H/H/KEEP.TXT", "read-only");
  drive->readOnly("MAILOUT/H/H/KEEP.TXT");
  ASSERT_EQ(platform::changeDirectory("\\MAILOUT"), 0);

  EXPECT_FALSE(removeTree("\\MAILOUT\\H"));
  EXPECT_TRUE(drive->exists("MAILOUT/H/H/KEEP.TXT"));
  EXPECT_FALSE(drive->exists("MAILOUT/H/M0000001.001"));
  EXPECT_FALSE(drive->exists("MAILOUT/H/H/B0000001.001"));
  EXPECT_FALSE(drive->exists("MAILOUT/H/H/H"));
  EXPECT_EQ(platform::currentDirectory(), "C:\\MAILOUT");
}

TEST_F(Housekeeping, NothingIsDeletedWhenTheDirectoryCannotBeEntered) {
  drive->folder("MAILOUT");
  drive->write("MAILOUT/B0001201.010", "bag");
  drive->write("MAILOUT/H.TXT", "a plain file");
  ASSERT_EQ(platform::changeDirectory("\\MAILOUT"), 0);
  for (const char* name : {"\\MAILOUT\\H", "H.TXT", "\\NOWHERE\\H"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(removeTree(name));
    EXPECT_TRUE(drive->exists("MAILOUT/B0001201.010"));
    EXPECT_TRUE(drive->exists("MAILOUT/H.TXT"));
    EXPECT_EQ(platform::currentDirectory(), "C:\\MAILOUT");
  }
}

// Removing a tree never goes through a symbolic link: a link to a folder or a file inside the
// tree, or the tree's own name as a link, is removed itself and what it points to stays.
TEST_F(Housekeeping, LinksAreRemovedNotFollowed) {
  const std::string saved = drive->host("SAVED");
  auto layOutside = [&] {
    drive->folder("SAVED/SUB");
    drive->write("SAVED/KEEP1.TXT", "one");
    drive->write("SAVED/KEEP2.TXT", "two");
    drive->write("SAVED/SUB/KEEP3.TXT", "three");
    drive->write("NOTE.TXT", "note");
    drive->readOnly("NOTE.TXT");
  };
  auto outsideIsWhole = [&] {
    EXPECT_EQ(drive->read("SAVED/KEEP1.TXT"), "one");
    EXPECT_EQ(drive->read("SAVED/KEEP2.TXT"), "two");
    EXPECT_EQ(drive->read("SAVED/SUB/KEEP3.TXT"), "three");
    EXPECT_EQ(drive->read("NOTE.TXT"), "note");
  };
  drive->folder("MAILOUT");
  ASSERT_EQ(platform::changeDirectory("\\MAILOUT"), 0);

  // Links inside H, on two levels: to a folder, to a file, to a read-only file, to nowhere.
  layOutside();
  layThreeLevels(*drive);
  drive->link(saved, "MAILOUT/H/SAVED");
  drive->link(saved + "/SUB", "MAILOUT/H/H/SUB");
  drive->link(saved + "/KEEP1.TXT", "MAILOUT/H/M0000009.001");
  drive->link(drive->host("NOTE.TXT"), "MAILOUT/H/H/NOTE.TXT");
  drive->link(drive->host("GONE"), "MAILOUT/H/H/H/GONE.TXT");
  EXPECT_TRUE(removeTree("\\MAILOUT\\H"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(drive->host("MAILOUT/H"))));
  EXPECT_EQ(platform::currentDirectory(), "C:\\MAILOUT");
  outsideIsWhole();

  // H itself a link to a folder.
  drive->link(saved, "MAILOUT/H");
  EXPECT_TRUE(removeTree("H"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(drive->host("MAILOUT/H"))));
  EXPECT_EQ(platform::currentDirectory(), "C:\\MAILOUT");
  outsideIsWhole();

  // H a link to a file: not a directory, so nothing at all is deleted.
  drive->link(saved + "/KEEP2.TXT", "MAILOUT/H");
  EXPECT_FALSE(removeTree("\\MAILOUT\\H"));
  EXPECT_TRUE(std::filesystem::is_symlink(drive->host("MAILOUT/H")));
  outsideIsWhole();
}

TEST_F(Housekeeping, DeleteMatchingTakesPlainFilesOfThePatternOnly) {
  drive->folder("MAILOUT/H/M0DIR");
  drive->write("MAILOUT/H/M0000001.001", "");
  drive->write("MAILOUT/H/M0000002.001", "");
  drive->write("MAILOUT/H/M0000003.001", "");
  drive->readOnly("MAILOUT/H/M0000003.001");
  drive->write("MAILOUT/H/B0000001.001", "");
  deleteMatching("\\MAILOUT\\H\\M*.*");
  EXPECT_FALSE(drive->exists("MAILOUT/H/M0000001.001"));
  EXPECT_FALSE(drive->exists("MAILOUT/H/M0000002.001"));
  EXPECT_TRUE(drive->exists("MAILOUT/H/M0000003.001"));  // read-only: skipped
  EXPECT_TRUE(drive->exists("MAILOUT/H/B0000001.001"));
  EXPECT_TRUE(drive->exists("MAILOUT/H/M0DIR"));
}

TEST_F(Housekeeping, AnyMatchSeesFilesNotDirectories) {
  drive->folder("MAILOUT/B01");
  EXPECT_FALSE(anyMatch("\\MAILOUT\\B0*.*"));
  drive->write("MAILOUT/B0001201.010", "");
  EXPECT_TRUE(anyMatch("\\MAILOUT\\B0*.*"));
}

TEST_F(Housekeeping, CountsTopLevelBagsOnly) {
  drive->folder("MAILOUT/H");
  for (const char* name : {"G0001201.010", "G0001202.010", "G0001203.ZIP", "B0001201.010",
                           "B0001202.010", "B0001203.010", "B0001204.ARC", "B0001205.E10",
                           "G1.ZIP", "B1.ZIP", "README.TXT"}) {
    drive->write(std::string("MAILOUT/") + name, "");
  }
  drive->folder("MAILOUT/B0DIR");
  drive->write("MAILOUT/H/B0009999.001", "");  // inside a work directory: not top level
  countBags();
  EXPECT_EQ(runCounters.totalBags, 8);
}

}  // namespace
