// The weekly ledger. A week ends at the first run on a Sunday other than the day it began: that
// run's counts still belong to it, the report is written from it, and the next week starts with
// that run's time and no counts.
//
// The file is never rewritten in place: the new record is written beside it and put over it in
// one step, so that an interrupted run leaves the old week or the new one, never a damaged record.
#include "reports/weekly_ledger.h"

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "reports/status_report.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"

namespace {

constexpr size_t kRecordBytes = 22;

std::string ledgerPath() { return runState.hostDirectory + "MOSSBAY\\QUILLFEN.STS"; }
std::string ledgerTempPath() { return runState.hostDirectory + "MOSSBAY\\QUILLFEN.ST$"; }

// The nine counts in the order the file keeps them.
uint16_t WeeklyLedgerRecord::*const kCounts[] = {
    &WeeklyLedgerRecord::started,        &WeeklyLedgerRecord::updated,
    &WeeklyLedgerRecord::updatedWithGaps, &WeeklyLedgerRecord::changed,
    &WeeklyLedgerRecord::left,           &WeeklyLedgerRecord::loopingTrapped,
    &WeeklyLedgerRecord::zipBags,        &WeeklyLedgerRecord::arcBags,
    &WeeklyLedgerRecord::encrypted,
};

void encode(const WeeklyLedgerRecord& r, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(r.weekStart >> (8 * i));
  size_t at = 4;
  for (auto count : kCounts) {
    bytes[at++] = static_cast<uint8_t>(r.*count & 0xFF);
    bytes[at++] = static_cast<uint8_t>(r.*count >> 8);
  }
}

WeeklyLedgerRecord decode(const uint8_t* bytes) {
  WeeklyLedgerRecord r;
  for (int i = 0; i < 4; ++i) r.weekStart |= uint32_t(bytes[i]) << (8 * i);
  size_t at = 4;
  for (auto count : kCounts) {
    r.*count = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    at += 2;
  }
  return r;
}

// This run's counters added to the week, 16 bits with wrap-around.
void addRunCounters(WeeklyLedgerRecord& r, const RunCounters& c) {
  auto add = [](uint16_t& total, int32_t run) {
    total = static_cast<uint16_t>(total + static_cast<uint16_t>(run));
  };
  add(r.started, c.started);
  add(r.updated, c.updated);
  add(r.updatedWithGaps, c.updatedWithGaps);
  add(r.changed, c.changed);
  add(r.left, c.leaving);
  add(r.loopingTrapped, c.loopingTrapped);
  add(r.zipBags, c.zipBags);
  add(r.arcBags, c.arcBags);
  add(r.encrypted, c.encrypted);
}

// Reads the week so far. False when there is no ledger that can be updated, or when it is shorter
// than a record: then the run starts a new week, so that its own counts are kept at least.
bool readLedger(WeeklyLedgerRecord* week) {
  platform::DosFile file;
  if (!file.open(ledgerPath(), "r+b")) return false;
  uint8_t bytes[kRecordBytes];
  if (file.read(bytes, sizeof bytes) != sizeof bytes) return false;
  *week = decode(bytes);
  return true;
}

void storeLedger(const WeeklyLedgerRecord& week) {
  uint8_t bytes[kRecordBytes];
  encode(week, bytes);
  bool written = false;
  {
    platform::DosFile file;
    if (file.open(ledgerTempPath(), "wb")) {
      file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
      written = file.flush();
    }
  }
  if (!written || platform::replaceFile(ledgerTempPath(), ledgerPath()) != 0) {
    const std::string reason = systemReason(platform::lastError());
    platform::deleteFile(ledgerTempPath());
    tellSysopAndLog("The weekly totals could not be written to " + namedPath(ledgerPath()) + ": " +
                    reason + "; this run's counts are not in them");
  }
}

bool sameDate(const platform::LocalTime& a, const platform::LocalTime& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year;
}

}  // namespace

void updateWeeklyLedger() {
  // A run stopped before it knew the host directory has nowhere to keep its counts.
  if (runState.hostDirectory.empty()) return;
  // The weekday and the date come from the full time; only the stored week start is cut to the
  // record's 32 bits, read back as unsigned (good until 2106).
  const int64_t now = platform::calendarTime();

  WeeklyLedgerRecord week;
  if (!readLedger(&week)) {
    // The first run with /STATS on this host: there may be no MOSSBAY yet (if there is, making
    // it fails, which is no news).
    platform::makeDirectory(runState.hostDirectory + "MOSSBAY");
    week = WeeklyLedgerRecord{};
    week.weekStart = static_cast<uint32_t>(now);
    addRunCounters(week, runCounters);
    storeLedger(week);
    return;
  }

  addRunCounters(week, runCounters);
  const platform::LocalTime today = platform::localTime(now);
  if (today.weekday == 0 && !sameDate(today, platform::localTime(week.weekStart))) {
    // The report's own failures do not keep the week from ending.
    writeStatusReport(week, runOptions.statsMode == 2 ? ReportDestination::StatsFile
                                                      : ReportDestination::SysopMessage);
    week = WeeklyLedgerRecord{};
    week.weekStart = static_cast<uint32_t>(now);
  }
  storeLedger(week);
}
