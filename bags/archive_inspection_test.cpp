// Archive inspection of real bags: ZIP bags made by Info-ZIP zip, ARC bags by the ARC programs,
// files that are neither. The result line is read off the memory console and the run log.
#include "bags/archive_inspection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bags/archiver_commands.h"
#include "platform/command.h"
#include "platform/dos_drive.h"
#include "run/run_log.h"
#include "tests/fixtures/work_folder_area.h"
#include "tests/fixtures/run_test_area.h"
#include "app/screen_frame.h"

namespace {

class ArchiveInspection : public WorkFolderArea {
 protected:

  enum Maker { InfoZip, PythonZip, Arc, NotAnArchive, Missing };

  // Makes \MAILOUT\<name> holding one message, with `comment` (none when empty).
  void makeBag(const std::string& name, Maker maker, const std::string& comment) {
    drive->folder("MAILOUT/SRC");
    drive->write("MAILOUT/SRC/M0000001.010", "FROM: A\r\n  TO: B\r\n");
    drive->write("MAILOUT/C.TXT", comment);
    const std::string bag = "\\MAILOUT\\" + name;
    if (maker == InfoZip) {
      runCommand((comment.empty() ? "ZIP -q -j " : "ZIP -q -j -z ") + bag +
                 " \\MAILOUT\\SRC\\M0000001.010 <\\MAILOUT\\C.TXT");
    } else if (maker == PythonZip) {
      // Info-ZIP breaks a comment line at 256 characters; Python's zipfile stores it whole.
      drive->write("MAILOUT/MK.PY",
                   "import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                   "z.writestr('M0000001.010', 'FROM: A\\r\\n  TO: B\\r\\n')\n"
                   "z.comment = open(sys.argv[2], 'rb').read()\n"
                   "z.close()\n");
      runCommand("PYTHON3 \\MAILOUT\\MK.PY " + bag + " \\MAILOUT\\C.TXT");
      std::filesystem::remove(drive->host("MAILOUT/MK.PY"));
    } else if (maker == Arc) {
      runCommand((comment.empty() ? "PKARC -m " : "PKARC -mx ") + bag +
                 " \\MAILOUT\\SRC\\M*.* <\\MAILOUT\\C.TXT >NUL");
    } else if (maker == NotAnArchive) {
      drive->write("MAILOUT/" + name, "this is not an archive\r\n");
    }
    std::filesystem::remove_all(drive->host("MAILOUT/SRC"));
    std::filesystem::remove(drive->host("MAILOUT/C.TXT"));
    platform::forgetAllListings();
    ASSERT_EQ(drive->exists("MAILOUT/" + name), maker != Missing);
  }

  std::string log() {
    closeRunLog();
    std::string text = drive->read("GT/MOSSBAY/QUILLFEN.LOG");
    openRunLog(1);
    std::erase(text, '\r');
    return text;
  }
  // A line of the main window from its placement on (interior rows start at screen row 2).
  std::string mainLine(int row, int placement) {
    // Up to the right border in column 80.
    std::string text = screen->rowText(row + 1).substr(0, 79).substr(static_cast<size_t>(placement) + 1);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  uint8_t mainAttr(int row, int placement, int offset) {
    return screen->attrAt(placement + 2 + offset, row + 1);
  }
};

TEST_F(ArchiveInspection, KindCommentAndResultLineOfEveryKindOfBag) {
  const std::string longComment = "Long comment " + std::string(280, 'c') + " end of it";
  struct Case {
    std::string name;
    Maker maker;
    std::string comment;
    ArchiveKind kind;
    std::string shown;     // the log line, which the screen shows as it stands
    bool recorded;
    std::string recordedComment;
  };
  const std::vector<Case> cases = {
      {"B0001201.010", InfoZip, "Bag for 1:234/5", ArchiveKind::Zip, "B0001201.010 - Bag for 1:234/5",
       true, "Bag for 1:234/5"},
      {"B0001202.010", InfoZip, "", ArchiveKind::Zip, "B0001202.010 - ????", true, "????"},
      {"B0001203.010", InfoZip, "123456789;hidden text", ArchiveKind::Zip,
       "B0001203.010 - ;XXXXXXXX (Non Displayable Comment)", true, "123456789;hidden text"},
      {"B0001204.010", InfoZip, "-starts with a dash", ArchiveKind::Zip,
       "B0001204.010 - -starts with a dash", true, "-starts with a dash"},
      {"B0001205.010", PythonZip, longComment, ArchiveKind::Zip, "B0001205.010 - " + longComment, true,
       longComment},
      // Shown on one line, recorded whole.
      {"B0001210.010", PythonZip, "two\r\nlines\x1b", ArchiveKind::Zip, "B0001210.010 - two??lines?",
       true, "two\r\nlines\x1b"},
      {"B0001211.010", PythonZip, "a question?", ArchiveKind::Zip, "B0001211.010 - a question?", true,
       "a question?"},
      {"B0001206.010", Arc, "ARC bag comment", ArchiveKind::Arc, "B0001206.010 - ARC bag comment", true,
       "ARC bag comment"},
      {"B0001207.010", Arc, "", ArchiveKind::Arc, "B0001207.010 - ????", true, "????"},
      {"G0000001.010", InfoZip, "gathering comment", ArchiveKind::Zip,
       "G0000001.010 - gathering comment", false, ""},
      {"G0000002.010", Arc, "", ArchiveKind::Arc, "G0000002.010 - ????", false, ""},
      {"B0001208.010", NotAnArchive, "", ArchiveKind::Corrupted,
       "B0001208.010  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE", true, "????"},
      {"B0001209.010", Missing, "", ArchiveKind::Corrupted,
       "B0001209.010  <---  CORRUPTED BAG or UNKNOWN ARCHIVE TYPE", false, ""},
  };
  int row = runState.mainWindowRow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeBag(c.name, c.maker, c.comment);
    releaseBagComment();
    EXPECT_EQ(inspectArchive("C:\\MAILOUT", c.name), c.kind);
    EXPECT_FALSE(drive->exists("MAILOUT/H/QUILLFEN.DAT")) << "the listing file is always deleted";
    EXPECT_EQ(hasBagComment(), c.recorded);
    if (c.recorded) {
      EXPECT_EQ(bagComment(), c.recordedComment);
    }

    EXPECT_EQ(runState.mainWindowRow, row + 1);
    const std::string screenText = mainLine(row, 1);
    EXPECT_EQ(screenText, c.shown.substr(0, screenText.size()));  // cut at the window's edge
    EXPECT_GE(screenText.size(), std::min<size_t>(c.shown.size(), 60));
    if (c.kind == ArchiveKind::Corrupted) {
      EXPECT_EQ(mainAttr(row, 1, 0), 140);  // blinking light red on black
      EXPECT_EQ(mainAttr(row, 1, 14), 15);  // "<---" in white
    } else {
      EXPECT_EQ(mainAttr(row, 1, 0), 9);    // the name in light blue
      EXPECT_EQ(mainAttr(row, 1, 13), 11);  // the comment in light cyan
    }
    EXPECT_NE(log().find("\n" + c.shown + "\n"), std::string::npos) << log();
    ++row;
  }
}

TEST_F(ArchiveInspection, ResultLinesAreIndentedByNestingDepth) {
  makeBag("B0001201.010", InfoZip, "inner");
  runState.nestingDepth = 2;
  const int row = runState.mainWindowRow;
  EXPECT_EQ(inspectArchive("C:\\MAILOUT", "B0001201.010"), ArchiveKind::Zip);
  EXPECT_EQ(mainLine(row, 7), "B0001201.010 - inner");
  EXPECT_NE(log().find("\n      B0001201.010 - inner\n"), std::string::npos);
  runState.nestingDepth = 0;
}

// Which archivers run, seen through stand-ins in the program folder: PKUNZIP prints what the
// case gives, PKXARC leaves a mark in the drive's root.
TEST_F(ArchiveInspection, PkxarcRunsOnlyForABagThatPkunzipAnnouncesButCannotRead) {
  const std::string folder = drive->host("BIN");
  std::filesystem::create_directories(folder);
  platform::setProgramFolder(folder);
  auto program = [&](const std::string& name, const std::string& body) {
    std::ofstream(folder + "/" + name) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(folder + "/" + name, std::filesystem::perms::owner_all);
  };
  program("pkxarc", "echo >>" + drive->host("PKXARC.RAN") + "\n");
  makeBag("B0001201.010", NotAnArchive, "");
  struct Case {
    const char* listing;
    ArchiveKind kind;
    bool pkxarcRan;
  };
  for (const Case& c : {Case{"", ArchiveKind::Corrupted, false},
                        Case{"Searching ZIP: B0001201.010\n\nnot a ZIP archive\n", ArchiveKind::Corrupted, true},
                        Case{"searching zip: B0001201.010\n\n length  Method\n", ArchiveKind::Zip, false}}) {
    SCOPED_TRACE(c.listing);
    program("pkunzip", std::string("printf '") + c.listing + "'\n");
    std::filesystem::remove(drive->host("PKXARC.RAN"));
    EXPECT_EQ(inspectArchive("C:\\MAILOUT", "B0001201.010"), c.kind);
    EXPECT_EQ(drive->exists("PKXARC.RAN"), c.pkxarcRan);
  }
}

}  // namespace
