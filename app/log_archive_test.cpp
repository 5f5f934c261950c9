// Tests of log archiving: the days it runs on, the dated names, and a log that PKZIP did not take.
// The archive is written by the pkzip program of the build and read back with Info-ZIP unzip.
#include "app/log_archive.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include "platform/command.h"
#include "platform/dos_drive.h"
#include "tests/fixtures/run_test_area.h"

namespace {

const char* kLog = "GT/MOSSBAY/QUILLFEN.LOG";
const char* kZip = "GT/MOSSBAY/QFLOGSAV.ZIP";

std::string output(const std::string& command) {
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, got);
    pclose(p);
  }
  return text;
}

class LogArchive : public RunArea {
 protected:
  void SetUp() override {
    RunArea::SetUp();
    drive->folder("GT/MOSSBAY");
    ASSERT_TRUE(std::filesystem::exists(std::string(QF_BIN_DIR) + "/pkzip")) << "pkzip not built";
    platform::setProgramFolder(QF_BIN_DIR);
  }
  // The end of a run started at `when` with `archiveMode`, over a log holding `log` (none if empty).
  void endRun(int64_t when, int mode, const std::string& log) {
    if (!log.empty()) drive->write(kLog, log);
    startRunAt(when);
    runOptions.archiveMode = static_cast<int16_t>(mode);
    archiveRunLog();
  }
  std::string members() { return output("unzip -Z1 " + drive->host(kZip) + " 2>/dev/null"); }
  std::string member(const std::string& name) {
    return output("unzip -p " + drive->host(kZip) + " " + name);
  }
  // The archive as PKZIP leaves it: last written at `when`.
  void archiveWrittenAt(int64_t when) {
    struct utimbuf times = {static_cast<time_t>(when), static_cast<time_t>(when)};
    ASSERT_EQ(utime(drive->host(kZip).c_str(), &times), 0);
  }
};

TEST(DatedLogName, WeeklyOnSundaysMonthlyOnTheFirst) {
  const struct {
    int mode, year, month, day, weekday;
    const char* name;  // "" when that day archives nothing
  } cases[] = {
      {1, 1994, 6, 5, 0, "QF060594.LOG"},
      {1, 2026, 12, 20, 0, "QF122026.LOG"},  // two year digits: a DOS name after 1999 too
      {1, 2026, 12, 21, 1, ""},
      {2, 1994, 3, 1, 2, "QF02-94.LOG"},
      {2, 1995, 1, 1, 0, "QF12-94.LOG"},      // January: the December just ended
      {2, 2000, 1, 1, 6, "QF12-99.LOG"},
      {2, 2000, 2, 1, 2, "QF01-100.LOG"},
      {2, 2027, 1, 1, 5, "QF12-126.LOG"},
      {2, 2026, 12, 2, 3, ""},
      {0, 2026, 12, 20, 0, ""},
  };
  for (const auto& c : cases) {
    platform::LocalTime date;
    date.year = c.year;
    date.month = c.month;
    date.day = c.day;
    date.weekday = c.weekday;
    EXPECT_EQ(datedLogName(c.mode, date), c.name) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST_F(LogArchive, NothingOnOtherDays) {
  const struct {
    int64_t when;
    int mode;
  } cases[] = {{at(2026, 12, 21), 1}, {at(2026, 12, 2), 2}, {at(2026, 12, 20), 2}};
  for (const auto& c : cases) {
    endRun(c.when, c.mode, "the log\r\n");
    EXPECT_EQ(drive->read(kLog), "the log\r\n");
    EXPECT_FALSE(drive->exists(kZip));
    EXPECT_EQ(screen->rowText(1), std::string(80, ' '));  // no standby line
  }
}

TEST_F(LogArchive, ArchivesOnceOnTheDay) {
  const struct {
    int64_t when;
    int mode;
    const char* name;
  } cases[] = {{at(2026, 12, 20, 23, 30), 1, "QF122026.LOG"}, {at(2027, 1, 1), 2, "QF12-126.LOG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(drive->host(kZip));
    endRun(c.when, c.mode, "first run\r\n");
    EXPECT_EQ(members(), std::string(c.name) + "\n");
    EXPECT_EQ(member(c.name), "first run\r\n");
    EXPECT_FALSE(drive->exists(kLog));
    EXPECT_FALSE(drive->exists(std::string("GT/MOSSBAY/") + c.name));
    EXPECT_EQ(screen->rowText(screen->cursorRow()), std::string(80, ' '));  // standby cleared

    // A second run that day finds the archive written today and leaves its log alone.
    archiveWrittenAt(c.when);
    endRun(c.when + 60, c.mode, "second run\r\n");
    EXPECT_EQ(drive->read(kLog), "second run\r\n");
    EXPECT_EQ(member(c.name), "first run\r\n");
  }
}

TEST_F(LogArchive, ArchiveOfTheSameDayInAnEarlierYearStopsIt) {
  endRun(at(2020, 12, 20), 1, "2020\r\n");  // a Sunday as well
  archiveWrittenAt(at(2020, 12, 20));
  endRun(at(2026, 12, 20), 1, "2026\r\n");
  EXPECT_EQ(drive->read(kLog), "2026\r\n");
  EXPECT_EQ(members(), "QF122020.LOG\n");
}

TEST_F(LogArchive, LogThatPkzipDidNotTakeIsKeptAndTakenNextTime) {
  // No PKZIP: the log keeps its dated name in MOSSBAY and the archive is not made. Neither beside
  // the program nor along PATH, whatever the machine has installed.
  char empty[] = "/tmp/qf_nopkzip_XXXXXX";
  ASSERT_NE(mkdtemp(empty), nullptr);
  platform::setProgramFolder(empty);
  {
    const char* path = std::getenv("PATH");
    const std::string machinePath = path ? path : "";
    setenv("PATH", empty, 1);
    endRun(at(2026, 12, 20, 10, 0), 1, "morning run\r\n");
    if (path)
      setenv("PATH", machinePath.c_str(), 1);
    else
      unsetenv("PATH");
  }
  EXPECT_EQ(drive->read("GT/MOSSBAY/QF122026.LOG"), "morning run\r\n");
  EXPECT_FALSE(drive->exists(kLog));
  EXPECT_FALSE(drive->exists(kZip));
  rmdir(empty);

  // The next run of the day archives again: the dated log already there and the new one both
  // reach the archive, the older part first.
  platform::setProgramFolder(QF_BIN_DIR);
  endRun(at(2026, 12, 20, 18, 0), 1, "evening run\r\n");
  EXPECT_EQ(members(), "QF122026.LOG\n");
  EXPECT_EQ(member("QF122026.LOG"), "morning run\r\nevening run\r\n");
  EXPECT_FALSE(drive->exists(kLog));
  EXPECT_FALSE(drive->exists("GT/MOSSBAY/QF122026.LOG"));
}

TEST_F(LogArchive, DatedLogsLeftFromEarlierDaysGoAlong) {
  // An earlier Sunday's archiving found no PKZIP and no second run followed that day.
  drive->write("GT/MOSSBAY/QF121326.LOG", "last week\r\n");
  endRun(at(2026, 12, 20), 1, "this week\r\n");
  EXPECT_EQ(members(), "QF121326.LOG\nQF122026.LOG\n");
  EXPECT_EQ(member("QF121326.LOG"), "last week\r\n");
  EXPECT_EQ(member("QF122026.LOG"), "this week\r\n");
  EXPECT_FALSE(drive->exists("GT/MOSSBAY/QF121326.LOG"));
  EXPECT_FALSE(drive->exists("GT/MOSSBAY/QF122026.LOG"));
}

TEST_F(LogArchive, WithoutALogTheArchiveKeepsItsDate) {
  runOptions.logMode = 0;
  endRun(at(2026, 12, 20), 1, "");
  EXPECT_FALSE(drive->exists(kZip));
  EXPECT_FALSE(drive->exists(kLog));
}

}  // namespace
