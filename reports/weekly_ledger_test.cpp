// Tests of the weekly ledger over a week of runs with a fixed clock: the record byte for byte,
// which run ends the week and reports it, and what a short or unwritable ledger does.
#include "reports/weekly_ledger.h"

#include <array>
#include <filesystem>

#include "platform/clock.h"
#include "tests/fixtures/message_base_area.h"

namespace {

using Counts = std::array<uint16_t, 9>;  // in the file's order: started ... encrypted

// QUILLFEN.STS as the test expects it: 22 bytes, little-endian.
std::string ledgerBytes(int64_t weekStart, const Counts& counts) {
  std::string b;
  const uint32_t start = static_cast<uint32_t>(weekStart);
  for (int i = 0; i < 4; ++i) b += static_cast<char>(start >> (8 * i));
  for (uint16_t c : counts) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return b;
}

// A run's counters with the same figures as `c`, set field by field, so that the order in which
// the file keeps them is tested too.
RunCounters runWith(const Counts& c) {
  RunCounters r;
  r.started = int16_t(c[0]);
  r.updated = int16_t(c[1]);
  r.updatedWithGaps = int16_t(c[2]);
  r.changed = int16_t(c[3]);
  r.leaving = int16_t(c[4]);
  r.loopingTrapped = int16_t(c[5]);
  r.zipBags = int16_t(c[6]);
  r.arcBags = int16_t(c[7]);
  r.encrypted = int16_t(c[8]);
  r.totalBags = 999;  // not kept
  return r;
}

Counts sum(Counts a, const Counts& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint16_t(a[i] + b[i]);
  return a;
}

class WeeklyLedger : public MessageBaseArea {
 protected:
  void SetUp() override {
    MessageBaseArea::SetUp();
    runOptions.statsMode = 2;
    runOptions.statsFile = "C:\\WEEKLY.TXT";
  }
  // One run at `when` whose counters are `counts`, ending with the weekly ledger step.
  void runAt(int64_t when, const Counts& counts) {
    platform::setFixedTime(when);
    runCounters = runWith(counts);
    updateWeeklyLedger();
  }
  std::string ledger() { return drive->read("GT/MOSSBAY/QUILLFEN.STS"); }
  std::string report() { return drive->read("WEEKLY.TXT"); }
};

const Counts kWednesday = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const Counts kDaily = {10, 0, 1, 0, 2, 0, 3, 1, 0};

TEST_F(WeeklyLedger, AWeekFromWednesdayToSundayAndASecondSundayRun) {
  const int64_t wednesday = at(2026, 12, 16, 22, 0);
  runAt(wednesday, kWednesday);
  EXPECT_EQ(ledger(), ledgerBytes(wednesday, kWednesday));
  EXPECT_FALSE(drive->exists("WEEKLY.TXT"));

  Counts week = kWednesday;
  for (int day : {17, 18, 19}) {
    runAt(at(2026, 12, day, 3, 30), kDaily);
    week = sum(week, kDaily);
    EXPECT_EQ(ledger(), ledgerBytes(wednesday, week)) << day;
  }
  EXPECT_FALSE(drive->exists("WEEKLY.TXT"));

  // The first Sunday run still counts for the week that it ends and reports.
  const int64_t sunday = at(2026, 12, 20, 6, 0);
  runAt(sunday, kDaily);
  week = sum(week, kDaily);
  EXPECT_EQ(ledger(), ledgerBytes(sunday, Counts{}));
  ASSERT_TRUE(drive->exists("WEEKLY.TXT"));
  EXPECT_NE(report().find("For The Week Ending: 12-20-26"), std::string::npos);
  EXPECT_NE(report().find("Total Route Lines Operated On:    " +
                          std::to_string(week[0] + week[1] + week[2] + week[3] + week[4] + week[5])),
            std::string::npos);
  EXPECT_NE(report().find("Started New Routes:     41"), std::string::npos) << report();

  // A later run that Sunday belongs to the new week.
  const std::string reported = report();
  runAt(at(2026, 12, 20, 23, 59), kDaily);
  EXPECT_EQ(ledger(), ledgerBytes(sunday, kDaily));
  EXPECT_EQ(report(), reported);
  EXPECT_FALSE(drive->exists("GT/MOSSBAY/QUILLFEN.ST$"));
}

TEST_F(WeeklyLedger, ALedgerBegunOnASundayReportsOnTheNextSunday) {
  const int64_t sunday = at(2026, 12, 13, 8, 0);
  runAt(sunday, kDaily);
  runAt(at(2026, 12, 13, 20, 0), kDaily);
  EXPECT_EQ(ledger(), ledgerBytes(sunday, sum(kDaily, kDaily)));
  runAt(at(2026, 12, 14, 8, 0), kDaily);
  EXPECT_FALSE(drive->exists("WEEKLY.TXT"));

  const int64_t nextSunday = at(2026, 12, 20, 0, 5);
  runAt(nextSunday, kDaily);
  EXPECT_NE(report().find("Started New Routes:     40"), std::string::npos) << report();
  EXPECT_EQ(ledger(), ledgerBytes(nextSunday, Counts{}));
}

TEST_F(WeeklyLedger, WithoutARunOnASundayTheWeekGoesOnToALaterSunday) {
  const int64_t friday = at(2026, 12, 11);
  runAt(friday, kDaily);
  runAt(at(2026, 12, 21), kDaily);  // a Monday, eleven days on
  EXPECT_EQ(ledger(), ledgerBytes(friday, sum(kDaily, kDaily)));
  EXPECT_FALSE(drive->exists("WEEKLY.TXT"));
  runAt(at(2026, 12, 27), Counts{});
  EXPECT_TRUE(drive->exists("WEEKLY.TXT"));
}

TEST_F(WeeklyLedger, ReportAsAMessageAndWithNomsgNoneWhileTheWeekStillEnds) {
  runOptions.statsMode = 1;
  runAt(at(2026, 12, 16), kDaily);
  const int64_t sunday = at(2026, 12, 20);
  runAt(sunday, kDaily);
  EXPECT_NE(messageFile(1).find("Started New Routes:     20"), std::string::npos);
  EXPECT_EQ(field(lastRecord(), 65, 31), "Quillfen Status Report");
  EXPECT_EQ(ledger(), ledgerBytes(sunday, Counts{}));

  runOptions.postMessages = false;
  runAt(at(2026, 12, 23), kDaily);
  const std::string messageBase = controlFile() + messageFile(1);
  const int64_t nextSunday = at(2026, 12, 27);
  runAt(nextSunday, kDaily);
  EXPECT_EQ(controlFile() + messageFile(1), messageBase);
  EXPECT_EQ(ledger(), ledgerBytes(nextSunday, Counts{}));
  EXPECT_FALSE(drive->exists("WEEKLY.TXT"));
}

TEST_F(WeeklyLedger, AReportThatCannotBeWrittenDoesNotKeepTheWeekFromEnding) {
  runOptions.statsFile = "C:\\NOWHERE\\WEEKLY.TXT";
  runAt(at(2026, 12, 16), kDaily);
  const int64_t sunday = at(2026, 12, 20);
  runAt(sunday, kDaily);
  EXPECT_EQ(ledger(), ledgerBytes(sunday, Counts{}));
}

// Past the signed 32-bit clock (19 January 2038): the week start is kept as an unsigned count, and
// the weekday and the date come from the full time, so the week still ends on its Sunday.
TEST_F(WeeklyLedger, WeeksAfter2038EndOnTheirSunday) {
  struct Week {
    int64_t start;
    int64_t saturday;
    int64_t sunday;
    const char* ending;
  };
  const Week weeks[] = {
      {at(2038, 1, 13), at(2038, 1, 23), at(2038, 1, 24), "01-24-38"},  // begun before, ended after
      {at(2040, 1, 4), at(2040, 1, 7), at(2040, 1, 8), "01-08-40"},
      {at(2099, 1, 7), at(2099, 1, 10), at(2099, 1, 11), "01-11-99"},
  };
  for (const Week& w : weeks) {
    // Each week from a first run of its own.
    std::filesystem::remove(drive->host("GT/MOSSBAY/QUILLFEN.STS"));
    std::filesystem::remove(drive->host("WEEKLY.TXT"));
    platform::forgetAllListings();
    runAt(w.start, kDaily);
    runAt(w.saturday, kDaily);
    EXPECT_EQ(ledger(), ledgerBytes(w.start, sum(kDaily, kDaily))) << w.ending;
    EXPECT_FALSE(drive->exists("WEEKLY.TXT")) << w.ending;
    runAt(w.sunday, kDaily);
    EXPECT_NE(report().find(std::string("For The Week Ending: ") + w.ending), std::string::npos)
        << report();
    EXPECT_EQ(ledger(), ledgerBytes(w.sunday, Counts{})) << w.ending;
    // A later run of the same Sunday belongs to the new week: its start, read back, is that day.
    std::filesystem::remove(drive->host("WEEKLY.TXT"));
    platform::forgetAllListings();
    runAt(w.sunday + 3 * 3600, kDaily);
    EXPECT_FALSE(drive->exists("WEEKLY.TXT")) << w.ending << ": the week ended again";
    EXPECT_EQ(ledger(), ledgerBytes(w.sunday, kDaily)) << w.ending;
  }
}

TEST_F(WeeklyLedger, CountsWrapAroundAt16Bits) {
  drive->folder("GT/MOSSBAY");
  const int64_t monday = at(2026, 12, 14);
  drive->write("GT/MOSSBAY/QUILLFEN.STS", ledgerBytes(monday, {65535, 65000, 0, 0, 0, 0, 0, 0, 1}));
  runAt(at(2026, 12, 15), {2, 1000, 0, 0, 0, 0, 0, 0, 65535});
  EXPECT_EQ(ledger(), ledgerBytes(monday, {1, 464, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(WeeklyLedger, AShortLedgerStartsANewWeekWithThisRunsCounts) {
  drive->folder("GT/MOSSBAY");
  for (int64_t when : {at(2026, 12, 16), at(2026, 12, 20)}) {  // a weekday and a Sunday
    drive->write("GT/MOSSBAY/QUILLFEN.STS", std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    runAt(when, kWednesday);
    EXPECT_EQ(ledger(), ledgerBytes(when, kWednesday));
    EXPECT_FALSE(drive->exists("WEEKLY.TXT"));
  }
}

TEST_F(WeeklyLedger, AReadOnlyLedgerIsLeftAsItIs) {
  drive->folder("GT/MOSSBAY");
  const std::string old = ledgerBytes(at(2026, 12, 14), kDaily);
  drive->write("GT/MOSSBAY/QUILLFEN.STS", old);
  drive->readOnly("GT/MOSSBAY/QUILLFEN.STS");
  runAt(at(2026, 12, 15), kDaily);
  EXPECT_EQ(ledger(), old);
  EXPECT_FALSE(drive->exists("GT/MOSSBAY/QUILLFEN.ST$"));
}

}  // namespace
