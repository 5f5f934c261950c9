// Tests of the DOS file streams: CR LF translation, line reading, positions, and open modes.
#include "platform/dos_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/fixtures/test_folder.h"

namespace platform {
namespace {

TEST(DosFile, TextStreamsWriteCrLfAndReadItBackAsLineFeed) {
  TestFolder drive;
  {
    DosFile out;
    ASSERT_TRUE(out.open("\\LOG.TXT", "w"));
    out.write("one\ntwo\n");
    out.printf("%s=%d\n", "three", 3);
    EXPECT_EQ(out.tell(), 19);  // stored bytes
    EXPECT_TRUE(out.flush());
  }
  EXPECT_EQ(drive.read("LOG.TXT"), "one\r\ntwo\r\nthree=3\r\n");

  drive.write("MIXED.TXT", "x\r\ny\nz\rw\r");
  DosFile in;
  ASSERT_TRUE(in.open("mixed.txt", "rt"));
  std::string line;
  ASSERT_TRUE(in.getLine(&line, 80));
  EXPECT_EQ(line, "x\n");
  EXPECT_EQ(in.tell(), 3);
  ASSERT_TRUE(in.getLine(&line, 80));
  EXPECT_EQ(line, "y\n");  // a bare LF reads as itself
  ASSERT_TRUE(in.getLine(&line, 80));
  EXPECT_EQ(line, "z\rw\r");  // a lone CR, also at the very end, stays
  EXPECT_FALSE(in.getLine(&line, 80));
  EXPECT_TRUE(in.eof());
}

TEST(DosFile, TextStreamsEndAtTheEndMark) {
  // DOS editors and mail programs may end a text file with Ctrl-Z; a text stream reads it as the
  // end of the file, also when something follows it. A binary stream keeps every byte.
  TestFolder drive;
  drive.write("MARKED.TXT", "one\r\ntwo\x1athree\r\n");
  DosFile in;
  ASSERT_TRUE(in.open("MARKED.TXT", "r"));
  std::string line;
  ASSERT_TRUE(in.getLine(&line, 80));
  EXPECT_EQ(line, "one\n");
  ASSERT_TRUE(in.getLine(&line, 80));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(in.getLine(&line, 80));
  EXPECT_EQ(in.getChar(), EOF);
  EXPECT_TRUE(in.eof());
  // Going back reads up to the mark again.
  ASSERT_EQ(in.seek(5, SEEK_SET), 0);
  char buffer[16];
  EXPECT_EQ(in.read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "two");
  EXPECT_EQ(in.tell(), 8);

  DosFile raw;
  ASSERT_TRUE(raw.open("MARKED.TXT", "rb"));
  EXPECT_EQ(raw.read(buffer, sizeof buffer), 16u);
  EXPECT_EQ(std::string(buffer, 16), "one\r\ntwo\x1athree\r\n");
}

TEST(DosFile, GetLineStopsAtTheLengthLimit) {
  TestFolder drive;
  drive.write("LONG.TXT", "abcdef\r\n");
  DosFile in;
  ASSERT_TRUE(in.open("LONG.TXT", "r"));
  std::string line;
  std::vector<std::string> pieces;
  while (in.getLine(&line, 4)) pieces.push_back(line);
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "\n"}));
}

TEST(DosFile, BinaryStreamsPassBytesThrough) {
  TestFolder drive;
  std::string bytes("a\nb\r\n\0\x1a\xff", 8);
  {
    DosFile out;
    ASSERT_TRUE(out.open("REC.DAT", "wb"));
    out.write(bytes);
  }
  EXPECT_EQ(drive.read("REC.DAT"), bytes);
  DosFile in;
  ASSERT_TRUE(in.open("REC.DAT", "r+b"));
  char buffer[16];
  EXPECT_EQ(in.read(buffer, sizeof buffer), bytes.size());
  EXPECT_EQ(std::string(buffer, bytes.size()), bytes);
  ASSERT_EQ(in.seek(2, SEEK_SET), 0);
  in.write("Z");
  ASSERT_EQ(in.seek(0, SEEK_END), 0);
  EXPECT_EQ(in.tell(), 8);
  in.close();
  EXPECT_EQ(drive.read("REC.DAT")[2], 'Z');
}

TEST(DosFile, OpenModes) {
  TestFolder drive;
  drive.write("LOCKED.TXT", "keep\r\n");
  drive.readOnly("LOCKED.TXT");
  drive.folder("SUB");
  DosFile f;
  EXPECT_FALSE(f.open("MISSING.TXT", "r"));
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.open("LOCKED.TXT", "w"));  // DOS refuses, even for root
  EXPECT_FALSE(f.open("LOCKED.TXT", "a"));
  EXPECT_FALSE(f.open("LOCKED.TXT", "r+"));
  EXPECT_EQ(drive.read("LOCKED.TXT"), "keep\r\n");
  EXPECT_FALSE(f.open("LOCKED.TXT", "r+b", true));  // the same checks without the access time
  EXPECT_FALSE(f.open("SUB", "rb", true));
  EXPECT_FALSE(f.open("MISSING.TXT", "rb", true));
  EXPECT_TRUE(f.open("LOCKED.TXT", "r"));
  EXPECT_FALSE(f.open("SUB", "r"));
  EXPECT_FALSE(f.open("NOWHERE\\NEW.TXT", "w"));
  EXPECT_FALSE(f.open("D:\\NEW.TXT", "w"));
  EXPECT_FALSE(f.open("NEW.TXT", "x"));

  ASSERT_TRUE(f.open("SUB\\ADD.TXT", "a"));
  f.write("1\n");
  ASSERT_TRUE(f.open("sub\\add.txt", "a"));  // reopening closes the first
  f.write("2\n");
  f.close();
  EXPECT_EQ(drive.read("SUB/ADD.TXT"), "1\r\n2\r\n");
}

TEST(DosFile, PrintfHandlesLongTextAndMovesOwnership) {
  TestFolder drive;
  std::string longText(1000, 'q');
  DosFile first;
  ASSERT_TRUE(first.open("BIG.TXT", "w"));
  DosFile second = std::move(first);
  EXPECT_FALSE(first.isOpen());
  second.printf("%s|%d\n", longText.c_str(), 42);
  second.close();
  EXPECT_EQ(drive.read("BIG.TXT"), longText + "|42\r\n");
}

TEST(DosFile, FlushTellsWhenWritesAreLost) {
  mountDrive("/dev");  // "FULL" finds the host's /dev/full, which takes nothing
  DosFile full;
  ASSERT_TRUE(full.open("FULL", "w"));
  full.write("data that cannot be stored\n");
  EXPECT_FALSE(full.flush());
  EXPECT_TRUE(full.error());
  // Why: for the stream itself, and as the drive's last failure.
  EXPECT_EQ(full.errorNumber(), ENOSPC);
  EXPECT_EQ(lastError(), ENOSPC);
  EXPECT_EQ(errorText(full.errorNumber()), "No space left on device");
}

// A seek writes out what the stream holds; when that write fails, its reason is kept like any
// other write's, not lost to a later flush that finds only the error flag.
TEST(DosFile, ASeekThatCannotWriteOutKeepsTheReason) {
  mountDrive("/dev");
  DosFile full;
  ASSERT_TRUE(full.open("FULL", "w"));
  full.write("data that cannot be stored\n");
  EXPECT_NE(full.seek(0, SEEK_SET), 0);
  EXPECT_FALSE(full.flush());
  EXPECT_EQ(full.errorNumber(), ENOSPC);
}

// The run's own copy is read without its access time being written; the open still tells the
// length it found, which is where a reader of the whole file may stop.
TEST(DosFile, ACopyReadWithoutItsAccessTimeKeepsIt) {
  TestFolder drive;
  drive.write("M0000001.010", std::string(5000, 'x'));
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, drive.host("M0000001.010").c_str(), past, 0), 0);
  DosFile f;
  ASSERT_TRUE(f.open("M0000001.010", "r+b", true));
  EXPECT_EQ(f.openedLength(), 5000);
  char buffer[8192];
  EXPECT_EQ(f.read(buffer, sizeof buffer), 5000u);
  f.close();
  EXPECT_EQ(f.openedLength(), -1);
  struct stat st;
  ASSERT_EQ(stat(drive.host("M0000001.010").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

}  // namespace
}  // namespace platform
