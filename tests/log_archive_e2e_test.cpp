// End to end: a Sunday run of the built quillfen with /ARCLOG puts its log into QFLOGSAV.ZIP by the
// built pkzip; the archive is read back with Info-ZIP unzip. The program reads the real clock, so
// each run is started under faketime at a fixed date, in UTC.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_support.h"

namespace {

// What Info-ZIP unzip prints for `args`.
std::string unzip(const std::vector<std::string>& args) {
  return e2e::runProgram("/usr/bin/unzip", args, "/").out;
}

class LogArchiveEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("test -x /usr/bin/faketime"), 0) << "faketime is not installed";
    e2e::writeSmallHost(area);
  }
  e2e::TempFolder area;
};

TEST_F(LogArchiveEndToEnd, SundayRunArchivesItsLog) {
  e2e::ProgramResult r = e2e::runQuillfenAt(area, "2026-12-20 10:15:00", {"/ARCLOG"});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string zip = area.path() + "/GT/MOSSBAY/QFLOGSAV.ZIP";
  EXPECT_EQ(unzip({"-Z1", zip}), "QF122026.LOG\n");
  const std::string log = unzip({"-p", zip, "QF122026.LOG"});
  EXPECT_NE(log.find("Quillfen Started: 12-20-2026 10:15\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Thank You For Using Quillfen 1.5\r\n"), std::string::npos) << log;
  EXPECT_FALSE(area.exists("GT/MOSSBAY/QUILLFEN.LOG"));
  EXPECT_FALSE(area.exists("GT/MOSSBAY/QF122026.LOG"));
}

TEST_F(LogArchiveEndToEnd, MondayRunKeepsItsLog) {
  e2e::ProgramResult r = e2e::runQuillfenAt(area, "2026-12-21 10:15:00", {"/ARCLOG"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(area.exists("GT/MOSSBAY/QFLOGSAV.ZIP"));
  EXPECT_NE(area.read("GT/MOSSBAY/QUILLFEN.LOG").find("Quillfen Started: 12-21-2026 10:15"),
            std::string::npos);
}

}  // namespace
