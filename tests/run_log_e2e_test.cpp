// End to end: the run log that the built quillfen keeps, and the tidying after an interrupted run.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;

e2e::ProgramResult quillfen(const e2e::TempFolder& area, const std::vector<std::string>& args) {
  return e2e::runProgram(e2e::binPath("quillfen"), args, area.path(), {{"GTPATH", "C:\\GT\\"}});
}

TEST(RunLogEndToEnd, LeftOverWorkDirectoryIsRemovedAndLoggedAfterTheHeader) {
  e2e::TempFolder area;
  e2e::writeSmallHost(area);
  area.write("MAILOUT/H/M0000001.001", "message");
  area.write("MAILOUT/H/H/B0000001.001", "inner bag");
  area.write("MAILOUT/H/H/H/M0000002.001", "message");

  e2e::ProgramResult r = quillfen(area, {"/NEWLOG"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(area.exists("MAILOUT/H"));
  const std::string log = area.read("GT/MOSSBAY/QUILLFEN.LOG");
  const size_t header = log.find("Quillfen Started: ");
  ASSERT_EQ(header, 21u) << log;
  EXPECT_EQ(log.substr(log.find("\r\n\r\n") + 4, 62),
            "Last Execution Must Have Failed, Tidying Up Work Directories\r\n");
}

// Symbolic links in a left-over work directory, or as the work directory itself, are removed as
// links: what they point to, outside the mail area, stays whole, and the next run finds no
// left-over work directory.
TEST(RunLogEndToEnd, LinksInTheLeftOverWorkDirectoryAreRemovedNotFollowed) {
  const char* const kTidying = "Last Execution Must Have Failed";
  for (bool hItself : {false, true}) {
    SCOPED_TRACE(hItself ? "H a link" : "links inside H");
    e2e::TempFolder area, elsewhere;
    e2e::writeSmallHost(area);
    elsewhere.write("SAVED/B0001201.010", "a saved bag");
    elsewhere.write("SAVED/SUB/M0000001.001", "a saved message");
    elsewhere.write("NOTE.TXT", "a note");
    const std::string work = area.path() + "/MAILOUT/H";
    if (hItself) {
      fs::create_directory_symlink(elsewhere.path() + "/SAVED", work);
    } else {
      area.write("MAILOUT/H/H/M0000002.001", "message");
      fs::create_directory_symlink(elsewhere.path() + "/SAVED", work + "/SAVED");
      fs::create_directory_symlink(elsewhere.path() + "/SAVED/SUB", work + "/H/SUB");
      fs::create_symlink(elsewhere.path() + "/NOTE.TXT", work + "/M0000001.001");
    }

    e2e::ProgramResult r = quillfen(area, {"/NEWLOG"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_EQ(elsewhere.read("SAVED/B0001201.010"), "a saved bag");
    EXPECT_EQ(elsewhere.read("SAVED/SUB/M0000001.001"), "a saved message");
    EXPECT_EQ(elsewhere.read("NOTE.TXT"), "a note");
    EXPECT_NE(area.read("GT/MOSSBAY/QUILLFEN.LOG").find(kTidying), std::string::npos);

    ASSERT_EQ(quillfen(area, {"/NEWLOG"}).exitCode, 0);
    EXPECT_EQ(area.read("GT/MOSSBAY/QUILLFEN.LOG").find(kTidying), std::string::npos);
  }
}

// A closed output pipe (quillfen | grep -q ...) must not end the run: the writes fail quietly, and
// the exit summary still logs the statistics and trims the log.
TEST(RunLogEndToEnd, ClosedOutputPipeDoesNotStopTheRun) {
  e2e::TempFolder area;
  e2e::writeSmallHost(area);
  std::string old;
  for (int i = 0; i < 40; ++i) old += "an old line of an earlier run\r\n";
  area.write("GT/MOSSBAY/QUILLFEN.LOG", old);
  auto run = [&] {
    return e2e::runProgram(e2e::binPath("quillfen"), {"/MAXLOG:500"}, area.path(),
                           {{"GTPATH", "C:\\GT\\"}}, {}, true)
        .exitCode;
  };
  EXPECT_EQ(run(), 0);
  const std::string log = area.read("GT/MOSSBAY/QUILLFEN.LOG");
  EXPECT_EQ(log.find("                ** QUILLFEN.LOG Was Trimmed To 500 Bytes **\r\n\r\n"), 0u)
      << log;
  EXPECT_NE(log.find("Thank You For Using Quillfen 1.5"), std::string::npos) << log;
  // An error box, written to the closed standard error, does not stop it either.
  fs::remove(area.path() + "/GT/SCHEDULE.BBS");
  EXPECT_EQ(run(), 2);
}

TEST(RunLogEndToEnd, RunsAppendAndNologLeavesTheLogAlone) {
  e2e::TempFolder area;
  e2e::writeSmallHost(area);
  ASSERT_EQ(quillfen(area, {}).exitCode, 0);
  const std::string first = area.read("GT/MOSSBAY/QUILLFEN.LOG");
  ASSERT_EQ(quillfen(area, {}).exitCode, 0);
  const std::string both = area.read("GT/MOSSBAY/QUILLFEN.LOG");
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_EQ(both.substr(first.size(), 21 + 18), std::string(21, ' ') + "Quillfen Started: ");
  ASSERT_EQ(quillfen(area, {"/NOLOG"}).exitCode, 0);
  EXPECT_EQ(area.read("GT/MOSSBAY/QUILLFEN.LOG"), both);
}

}  // namespace
