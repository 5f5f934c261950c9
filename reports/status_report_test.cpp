// Tests of the weekly status report: the body byte for byte, the count and zero forms and their
// percentages, the /STATS file appended to or created, and the report as a sysop message.
#include "reports/status_report.h"

#include <vector>

#include "platform/clock.h"
#include "tests/fixtures/message_base_area.h"

namespace {

// The frame is compared as single bytes of the DOS line-drawing characters, not as UTF-8. Unlike
// the box rule, the long rule has its indent of six blanks built in here.
const std::string kIndent(18, ' ');
const std::string kBoxRule(37, '\xC4');
const std::string kLongRule = std::string(6, ' ') + std::string(64, '\xC4');

// Builds a week from its counts in the order of the assignments below. The resize fills up what is
// left out with zeros, so week({3, 1}) is three started and one updated route and nothing else.
WeeklyLedgerRecord week(std::vector<uint16_t> counts) {
  WeeklyLedgerRecord r;
  counts.resize(9);
  r.started = counts[0];
  r.updated = counts[1];
  r.updatedWithGaps = counts[2];
  r.changed = counts[3];
  r.left = counts[4];
  r.loopingTrapped = counts[5];
  r.zipBags = counts[6];
  r.arcBags = counts[7];
  r.encrypted = counts[8];
  return r;
}

// Splits at "\r\n" only, so a bare "\n" would stay inside a line and fail the comparison. An empty
// line in the middle is kept, but the end of the last line adds none: "a\r\n\r\nb\r\n" gives "a",
// "" and "b".
std::vector<std::string> splitDosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(text.substr(from, end - from));
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

class StatusReport : public MessageBaseArea {
 protected:
  void SetUp() override {
    MessageBaseArea::SetUp();
    // The report takes its "Week Ending" date from the clock, not from the week's record, so the
    // expected 12-20-26 depends on this.
    platform::setFixedTime(at(2026, 12, 20, 10, 15));  // a Sunday
    runOptions.statsMode = 2;
    runOptions.statsFile = "WEEKLY.TXT";
  }
  std::vector<std::string> reportLines() { return splitDosLines(drive->read("WEEKLY.TXT")); }
};

// The shares are worked out of the 4 route lines: (3 * 200 + 4) / 8 = 75 and (1 * 200 + 4) / 8 =
// 25. The first expected line is empty because the body opens with a line end.
TEST_F(StatusReport, WeekOfThreeStartedAndOneUpdatedRoute) {
  ASSERT_EQ(writeStatusReport(week({3, 1}), ReportDestination::StatsFile), 0);

  const std::vector<std::string> expected = {
      "",
      kIndent + "\xDA" + kBoxRule + "\xBF   ",
      kIndent + "\xB3    Quillfen Weekly Status Report    \xB3   ",
      kIndent + "\xB3    For The Week Ending: 12-20-26    \xB3",
      kIndent + "\xC0" + kBoxRule + "\xD9",
      kLongRule,
      "                    Total Route Lines Operated On:    4",
      "          Started New Routes:      3     75% Of Total Route Lines",
      "          Updated Route Lines:     1     25% Of Total Route Lines",
      "          Updated Route W/Gaps:    0     00% Of Total Route Lines",
      "          Changed Route Lines:     0     00% Of Total Route Lines",
      "          Left Route Lines:        0     00% Of Total Route Lines",
      "          Trapped Loop Routes:     0     00% Of Total Route Lines",
      "",
      "                    Total Bags Processed This Week:   0",
      "          ZIPPed B-Bags:           0     00% Of Total Route Lines",
      "          ARCed B-Bags:            0     00% Of Total Route Lines",
      kLongRule,
      "",
      "    Compiled By:  Quillfen 1.5",
      "",
  };
  EXPECT_EQ(reportLines(), expected);
  EXPECT_EQ(drive->read("WEEKLY.TXT").substr(drive->read("WEEKLY.TXT").size() - 4), "\r\n\r\n");
}

// A share is (count * 200 + total) / (total * 2) in integers, which rounds a half up: 1 of 8 gives
// 208 / 16 = 13, and 3 of 8 gives 608 / 16 = 38. A share that rounds to nothing prints "0%", as
// for 1 of 300, whereas "00%" marks a count or total of zero. In "bags without routes" the ninth
// count, 9, is left out of the bag total, which stays 2 + 6 = 8.
TEST_F(StatusReport, CountFormsZeroFormsAndShares) {
  const struct {
    const char* name;
    WeeklyLedgerRecord week;
    // Only the lines given are compared, so a case may stop after the ones it is about.
    std::vector<std::string> routeLines;  // from line 7: the route total and the six outcomes
    std::vector<std::string> bagLines;    // lines 15 to 17: the bag total, ZIP and ARC
  } cases[] = {
      {"1 of 300",
       week({1, 299}),
       {"                    Total Route Lines Operated On:    300",
        "          Started New Routes:      1     0% Of Total Route Lines",
        "          Updated Route Lines:   299     100% Of Total Route Lines"},
       {}},
      {"a count equal to the total",
       week({0, 0, 0, 0, 0, 7}),
       {"                    Total Route Lines Operated On:    7",
        "          Started New Routes:      0     00% Of Total Route Lines",
        "          Updated Route Lines:     0     00% Of Total Route Lines",
        "          Updated Route W/Gaps:    0     00% Of Total Route Lines",
        "          Changed Route Lines:     0     00% Of Total Route Lines",
        "          Left Route Lines:        0     00% Of Total Route Lines",
        "          Trapped Loop Routes:     7     100% Of Total Route Lines"},
       {}},
      {"halves round up",
       week({1, 3, 0, 4}),
       {"                    Total Route Lines Operated On:    8",
        "          Started New Routes:      1     13% Of Total Route Lines",
        "          Updated Route Lines:     3     38% Of Total Route Lines",
        "          Updated Route W/Gaps:    0     00% Of Total Route Lines",
        "          Changed Route Lines:     4     50% Of Total Route Lines"},
       {}},
      {"bags without routes",
       week({0, 0, 0, 0, 0, 0, 2, 6, 9}),
       {"                    Total Route Lines Operated On:    0",
        "          Started New Routes:      0     00% Of Total Route Lines",
        "          Updated Route Lines:     0     00% Of Total Route Lines",
        "          Updated Route W/Gaps:    0     00% Of Total Route Lines",
        "          Changed Route Lines:     0     00% Of Total Route Lines",
        "          Left Route Lines:        0     00% Of Total Route Lines"},
       {"                    Total Bags Processed This Week:   8",
        "          ZIPPed B-Bags:           2     25% Of Total Route Lines",
        "          ARCed B-Bags:            6     75% Of Total Route Lines"}},
      {"routes without bags",
       week({0, 0, 2, 0, 2}),
       {"                    Total Route Lines Operated On:    4",
        "          Started New Routes:      0     00% Of Total Route Lines",
        "          Updated Route Lines:     0     00% Of Total Route Lines",
        "          Updated Route W/Gaps:    2     50% Of Total Route Lines",
        "          Changed Route Lines:     0     00% Of Total Route Lines",
        "          Left Route Lines:        2     50% Of Total Route Lines"},
       {"                    Total Bags Processed This Week:   0",
        "          ZIPPed B-Bags:           0     00% Of Total Route Lines",
        "          ARCed B-Bags:            0     00% Of Total Route Lines"}},
      {"counts past 32767 stay positive and the total does not wrap",
       week({40000, 30000, 0, 0, 0, 0, 65535, 1}),
       {"                    Total Route Lines Operated On:    70000",
        "          Started New Routes:    40000     57% Of Total Route Lines",
        "          Updated Route Lines:   30000     43% Of Total Route Lines"},
       {"                    Total Bags Processed This Week:   65536",
        "          ZIPPed B-Bags:         65535     100% Of Total Route Lines",
        "          ARCed B-Bags:            1     0% Of Total Route Lines"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The writer appends to an existing file, so without this the report of the case before would
    // still come first.
    std::filesystem::remove(drive->host("WEEKLY.TXT"));
    ASSERT_EQ(writeStatusReport(c.week, ReportDestination::StatsFile), 0);
    const std::vector<std::string> lines = reportLines();
    // The zero forms keep their lines, so the report has 21 lines whatever the counts. This has to
    // stop the test on failure, because the loops below index into the lines unchecked.
    ASSERT_EQ(lines.size(), 21u);
    // Index 6 is the report's seventh line, the route total; the bag total is at index 14, after
    // the six outcomes and an empty line.
    for (size_t i = 0; i < c.routeLines.size(); ++i) EXPECT_EQ(lines[6 + i], c.routeLines[i]);
    for (size_t i = 0; i < c.bagLines.size(); ++i) EXPECT_EQ(lines[14 + i], c.bagLines[i]);
  }
}

// Switching messages off has no bearing on the /STATS file, and a report goes behind whatever the
// file already holds.
TEST_F(StatusReport, ReportsFollowOneAnotherInTheStatsFileEvenWithNomsg) {
  runOptions.postMessages = false;
  drive->write("WEEKLY.TXT", "kept\r\n");
  ASSERT_EQ(writeStatusReport(week({3, 1}), ReportDestination::StatsFile), 0);
  const std::string once = drive->read("WEEKLY.TXT");
  ASSERT_EQ(writeStatusReport(week({3, 1}), ReportDestination::StatsFile), 0);
  // Skips the six bytes of "kept\r\n", leaving exactly what one report adds.
  const std::string body = once.substr(6);
  EXPECT_EQ(drive->read("WEEKLY.TXT"), "kept\r\n" + body + body);
  // The opening line end sets each report apart from the text before it by an empty line.
  EXPECT_EQ(body.substr(0, 2), "\r\n");
}

// The first name lies in a folder that does not exist, and the second is itself a folder, so
// opening fails for appending as well as for creating.
TEST_F(StatusReport, StatsFileThatCannotBeWrittenGivesOne) {
  for (const char* name : {"NOWHERE\\WEEKLY.TXT", "GT"}) {
    SCOPED_TRACE(name);
    runOptions.statsFile = name;
    const auto before = drive->contents();
    EXPECT_EQ(writeStatusReport(week({3, 1}), ReportDestination::StatsFile), 1);
    // A failed attempt must not leave an empty file or a new folder behind.
    EXPECT_EQ(drive->contents(), before);
  }
}

// The report is first written to the file to get the body that the message must match. As the
// clock is fixed, both hold the same date and can be compared byte for byte.
TEST_F(StatusReport, AsASysopMessage) {
  ASSERT_EQ(writeStatusReport(week({3, 1}), ReportDestination::StatsFile), 0);
  const std::string body = drive->read("WEEKLY.TXT");

  EXPECT_EQ(writeStatusReport(week({3, 1}), ReportDestination::SysopMessage), 0);
  // The last record is number 2, so this message is number 3, the third slot (SOM2) of the first
  // file. That file is new, so no blank line comes before the slot line.
  EXPECT_EQ(messageFile(1), "SOM2\r\n" + body);
  EXPECT_EQ(field(lastRecord(), 65, 31), "Quillfen Status Report");

  runOptions.postMessages = false;
  const auto before = drive->contents();
  // With messages off the posting answers kMessagePosted, which is 0, so the caller sees success
  // although no file has changed.
  EXPECT_EQ(writeStatusReport(week({3, 1}), ReportDestination::SysopMessage), 0);
  EXPECT_EQ(drive->contents(), before);
}

}  // namespace
