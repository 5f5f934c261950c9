// End to end: a Sunday run of the built quillfen with /ARCLOG puts its log into QFLOGSAV.ZIP by the
// built pkzip; the archive is read back with Info-ZIP unzip. The program reads the real clock, so
// each run is started under faketime at a fixed date, in UTC.
//
// faketime shifts the file dates that stat reports by as much as it shifts the clock. A file that
// a faked run writes (the archive PKZIP makes) therefore looks to a later faked run as written at
// the faked time; a file that the test prepares is given the real date that looks, under the
// faked clock, like the date the test means (datedForFakedRun).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "tests/e2e_support.h"

namespace {

// What Info-ZIP unzip prints for `args`.
std::string unzip(const std::vector<std::string>& args) {
  return e2e::runProgram("/usr/bin/unzip", args, "/").out;
}

// Calendar seconds of "YYYY-MM-DD HH:MM:SS" in UTC.
int64_t utcSeconds(const std::string& when) {
  struct tm t = {};
  strptime(when.c_str(), "%Y-%m-%d %H:%M:%S", &t);
  return timegm(&t);
}

// Dates `hostFile` so that a run faked to start at `runStart` sees it last written at `seen` (both
// UTC). The run starts a moment after this, so the date it sees is that much earlier: the test
// dates files at midday, far from a change of day.
void datedForFakedRun(const std::string& hostFile, const std::string& runStart,
                      const std::string& seen) {
  int64_t shift = utcSeconds(runStart) - int64_t(time(nullptr));
  struct timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = time_t(utcSeconds(seen) - shift);
  ASSERT_EQ(utimensat(AT_FDCWD, hostFile.c_str(), times, 0), 0) << hostFile;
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

TEST_F(LogArchiveEndToEnd, SecondRunOfTheSundayKeepsItsLog) {
  ASSERT_EQ(e2e::runQuillfenAt(area, "2026-12-20 10:15:00", {"/ARCLOG"}).exitCode, 0);
  const std::string archived = area.read("GT/MOSSBAY/QFLOGSAV.ZIP");
  ASSERT_EQ(e2e::runQuillfenAt(area, "2026-12-20 10:15:00", {"/ARCLOG"}).exitCode, 0);
  EXPECT_EQ(area.read("GT/MOSSBAY/QFLOGSAV.ZIP"), archived);
  EXPECT_EQ(area.read("GT/MOSSBAY/QUILLFEN.LOG").find(std::string(21, ' ') + "Quillfen Started: 12-20-2026 10:15"),
            0u);
}

// The archive's own date decides: written on this day of the month, of any year, the archiving of
// the day is done; written on an earlier Sunday, this Sunday's run archives.
TEST_F(LogArchiveEndToEnd, ArchiveDateOfThisDayStopsArchivingAndAnOlderOneDoesNot) {
  const struct {
    const char* archiveDate;
    bool archives;
  } cases[] = {
      {"2025-12-20 12:00:00", false},  // the same day a year ago
      {"2026-12-20 08:00:00", false},  // earlier today
      {"2026-12-13 12:00:00", true},   // last Sunday
      {"2026-12-19 12:00:00", true},   // yesterday
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archiveDate);
    e2e::TempFolder host;
    e2e::writeSmallHost(host);
    host.write("GT/MOSSBAY/OLD.LOG", "an earlier log\r\n");
    ASSERT_EQ(e2e::runProgram(e2e::binPath("pkzip"), {"-m", "QFLOGSAV.ZIP", "OLD.LOG"},
                              host.path() + "/GT/MOSSBAY")
                  .exitCode,
              0);
    const std::string zip = host.path() + "/GT/MOSSBAY/QFLOGSAV.ZIP";
    datedForFakedRun(zip, "2026-12-20 10:15:00", c.archiveDate);

    ASSERT_EQ(e2e::runQuillfenAt(host, "2026-12-20 10:15:00", {"/ARCLOG"}).exitCode, 0);
    EXPECT_EQ(unzip({"-Z1", zip}), c.archives ? "OLD.LOG\nQF122026.LOG\n" : "OLD.LOG\n");
    EXPECT_EQ(host.exists("GT/MOSSBAY/QUILLFEN.LOG"), !c.archives);
  }
}

TEST_F(LogArchiveEndToEnd, MondayRunKeepsItsLog) {
  e2e::ProgramResult r = e2e::runQuillfenAt(area, "2026-12-21 10:15:00", {"/ARCLOG"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(area.exists("GT/MOSSBAY/QFLOGSAV.ZIP"));
  EXPECT_NE(area.read("GT/MOSSBAY/QUILLFEN.LOG").find("Quillfen Started: 12-21-2026 10:15"),
            std::string::npos);
}

}  // namespace
