// End to end: the built quillfen keeps the week's totals with /STATS and, at the first run on a
// Sunday, posts the weekly status report into the host's message base, or appends it to the
// /STATS file; /NOMSG posts nothing. Runs are started under faketime at fixed dates, in UTC, and
// the host files are read back byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

// 2026-12-16 (a Wednesday) and 2026-12-20 (the Sunday after) at 10:15 UTC, in clock seconds.
const uint32_t kWednesday = 1797416100;
const uint32_t kSunday = 1797761700;

// faketime starts the clock at the given moment and lets it run, so a stamp a run writes may be
// a second or more later than its start: a run is timed, and its stamps are taken as right when
// they fall between its start and its end.
struct TimedRun {
  e2e::ProgramResult result;
  uint32_t start = 0, end = 0;  // clock seconds under faketime
};

TimedRun runAt(const e2e::TempFolder& area, const std::string& when, uint32_t start,
               const std::vector<std::string>& switches,
               const std::map<std::string, std::string>& set = {}) {
  auto began = std::chrono::steady_clock::now();
  TimedRun run{e2e::runQuillfenAt(area, when, switches, set), start, start};
  auto took = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
  run.end = start + static_cast<uint32_t>(took.count());
  return run;
}

// QUILLFEN.STS as `run` leaves it: the week-start stamp (four bytes, low byte first) within the
// run, then, in the file's order from `started`, the first counts (two bytes each), the rest zero.
void expectLedgerWithin(const std::string& sts, const TimedRun& run,
                        const std::vector<uint16_t>& counts = {}) {
  ASSERT_EQ(sts.size(), 22u);
  uint32_t stamp = 0;
  for (int i = 0; i < 4; ++i) stamp |= uint32_t(static_cast<unsigned char>(sts[i])) << (8 * i);
  EXPECT_GE(stamp, run.start);
  EXPECT_LE(stamp, run.end);
  std::string rest(18, '\0');
  for (size_t i = 0; i < counts.size(); ++i) {
    rest[2 * i] = static_cast<char>(counts[i] & 0xFF);
    rest[2 * i + 1] = static_cast<char>(counts[i] >> 8);
  }
  EXPECT_EQ(sts.substr(4), rest);
}

// The report of a week without a single message or bag, as the message file or the /STATS file
// holds it.
std::string emptyWeekReport() {
  const std::string indent(18, ' ');
  const std::string rule(37, '\xC4');
  const std::string longRule = std::string(6, ' ') + std::string(64, '\xC4');
  std::string text = "\r\n" + indent + "\xDA" + rule + "\xBF   \r\n" + indent +
                     "\xB3    Quillfen Weekly Status Report    \xB3   \r\n" + indent +
                     "\xB3    For The Week Ending: 12-20-26    \xB3\r\n" + indent + "\xC0" + rule +
                     "\xD9\r\n" + longRule + "\r\n" +
                     "                    Total Route Lines Operated On:    0\r\n";
  for (const char* label : {"Started New Routes:   ", "Updated Route Lines:  ",
                            "Updated Route W/Gaps: ", "Changed Route Lines:  ",
                            "Left Route Lines:     ", "Trapped Loop Routes:  "}) {
    text += std::string("          ") + label + "   0     00% Of Total Route Lines\r\n";
  }
  text += "\r\n                    Total Bags Processed This Week:   0\r\n";
  text += "          ZIPPed B-Bags:           0     00% Of Total Route Lines\r\n";
  text += "          ARCed B-Bags:            0     00% Of Total Route Lines\r\n";
  text += longRule + "\r\n\r\n    Compiled By:  Quillfen 1.5\r\n\r\n";
  return text;
}

class SysopReportsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("test -x /usr/bin/faketime"), 0) << "faketime is not installed";
    e2e::writeSmallHost(area);
    e2e::writeMessageBase(area);
    // The week begins with a run on the Wednesday.
    TimedRun wednesday = runAt(area, "2026-12-16 10:15:00", kWednesday, {"/STATS", "/NOLOG"});
    ASSERT_EQ(wednesday.result.exitCode, 0) << wednesday.result.err;
    expectLedgerWithin(area.read("GT/MOSSBAY/QUILLFEN.STS"), wednesday);
    messageBase = area.read("GT/MSGS/MESSAGE.CTL");
  }
  e2e::TempFolder area;
  std::string messageBase;
};

TEST_F(SysopReportsEndToEnd, SundayRunWithStatsPostsTheStatusReport) {
  TimedRun sunday = runAt(area, "2026-12-20 10:15:00", kSunday, {"/STATS"});
  ASSERT_EQ(sunday.result.exitCode, 0) << sunday.result.err;

  EXPECT_EQ(area.read("GT/MSGS/GTMSGS/00001.MES"), "SOM1\r\n" + emptyWeekReport());
  const std::string ctl = area.read("GT/MSGS/MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), 256u);
  EXPECT_EQ(ctl.substr(0, 128), messageBase);
  const std::string expected = std::string("\0\x02\0", 3) + std::string("Quillfen 1.5\0", 13) +
                               std::string(18, '\0') + std::string("Joan Ames\0", 10) +
                               std::string(21, '\0') + std::string("Quillfen Status Report\0", 23) +
                               std::string(8, '\0') + std::string("12-20-26\0", 9) +
                               std::string(2, '\0') + std::string("10:15\0", 6) +
                               std::string(5, '\0') + "\x01" + std::string(9, '\0');
  ASSERT_EQ(expected.size(), 128u);
  EXPECT_EQ(ctl.substr(128), expected);
  expectLedgerWithin(area.read("GT/MOSSBAY/QUILLFEN.STS"), sunday);
}

TEST_F(SysopReportsEndToEnd, NomsgPostsNothingWhileTheWeekEnds) {
  TimedRun sunday = runAt(area, "2026-12-20 10:15:00", kSunday, {"/STATS", "/NOMSG"});
  ASSERT_EQ(sunday.result.exitCode, 0) << sunday.result.err;
  EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL"), messageBase);
  EXPECT_FALSE(area.exists("GT/MSGS/GTMSGS/00001.MES"));
  expectLedgerWithin(area.read("GT/MOSSBAY/QUILLFEN.STS"), sunday);
}

TEST_F(SysopReportsEndToEnd, StatsFileGetsTheReportAppended) {
  area.write("WEEKLY.TXT", "earlier weeks\r\n");
  e2e::ProgramResult r =
      e2e::runQuillfenAt(area, "2026-12-20 10:15:00", {"/STATS:WEEKLY.TXT", "/NOMSG"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(area.read("WEEKLY.TXT"), "earlier weeks\r\n" + emptyWeekReport());
  EXPECT_EQ(area.read("GT/MSGS/MESSAGE.CTL"), messageBase);
}

// A week after 2038, when the clock no longer fits a signed 32-bit count: the week begun on a
// Wednesday with one ZIP bag (made by Info-ZIP) ends at the Sunday run, which posts the report of
// that week; the week start is kept as an unsigned count.
struct LateWeek {
  const char* name;
  const char* wednesday;
  uint32_t wednesdaySeconds;
  const char* sunday;
  uint32_t sundaySeconds;
  const char* weekEnding;
};

class LateWeekEndToEnd : public ::testing::TestWithParam<LateWeek> {};

TEST_P(LateWeekEndToEnd, SundayRunEndsTheWeek) {
  const LateWeek& week = GetParam();
  e2e::TempFolder area;
  e2e::writeSmallHost(area);
  e2e::writeMessageBase(area);
  area.write("STAGE/M0001201.010", "FROM: Anna\r\n  TO: Ben\r\nHello\r\n.ORIGIN: Hill BBS\r\n");
  e2e::ProgramResult zip = e2e::runTool(
      "zip", {"-q", "-j", area.path() + "/MAILOUT/B0001300.010", area.path() + "/STAGE/M0001201.010"});
  ASSERT_EQ(zip.exitCode, 0) << zip.err;
  // File dates as they are, so that the Sunday run finds the bag unchanged.
  const std::map<std::string, std::string> realFileDates = {{"NO_FAKE_STAT", "1"}};

  TimedRun wednesday =
      runAt(area, week.wednesday, week.wednesdaySeconds, {"/STATS", "/NOLOG"}, realFileDates);
  ASSERT_EQ(wednesday.result.exitCode, 0) << wednesday.result.err;
  // One started route in one ZIP bag; the route names the Wednesday.
  expectLedgerWithin(area.read("GT/MOSSBAY/QUILLFEN.STS"), wednesday, {1, 0, 0, 0, 0, 0, 1});
  EXPECT_EQ(e2e::runTool("unzip", {"-p", area.path() + "/MAILOUT/B0001300.010"}).out,
            "FROM: Anna\r\n  TO: Ben\r\nHello\r\n  Route: 10/201w10 10/300\r\n.ORIGIN: Hill BBS\r\n");

  TimedRun sunday = runAt(area, week.sunday, week.sundaySeconds, {"/STATS", "/NOLOG"}, realFileDates);
  ASSERT_EQ(sunday.result.exitCode, 0) << sunday.result.err;
  const std::string report = area.read("GT/MSGS/GTMSGS/00001.MES");
  EXPECT_NE(report.find(std::string("For The Week Ending: ") + week.weekEnding), std::string::npos)
      << report;
  EXPECT_NE(report.find("Started New Routes:      1"), std::string::npos) << report;
  EXPECT_NE(report.find("ZIPPed B-Bags:           1"), std::string::npos) << report;
  expectLedgerWithin(area.read("GT/MOSSBAY/QUILLFEN.STS"), sunday);
}

INSTANTIATE_TEST_SUITE_P(
    After2038, LateWeekEndToEnd,
    ::testing::Values(LateWeek{"In2040", "2040-01-04 10:15:00", 2209284900u,
                               "2040-01-08 10:15:00", 2209630500u, "01-08-40"},
                      LateWeek{"In2099", "2099-01-07 10:15:00", 4071464100u,
                               "2099-01-11 10:15:00", 4071809700u, "01-11-99"}),
    [](const ::testing::TestParamInfo<LateWeek>& info) { return std::string(info.param.name); });

}  // namespace
