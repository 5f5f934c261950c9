// The weekly status report: a small box with the week's end date, the route lines handled with the
// share of each outcome, and the bags with the share of ZIP and ARC bags. The same body goes into
// a sysop message or onto the end of the /STATS file.
#include "reports/status_report.h"

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "reports/message_base.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"

namespace {

const std::string kBoxRule(37, '\xC4');   // ─
const std::string kLongRule(64, '\xC4');

// One line of counts: the count with its share of the total, or the zero form when either is 0.
struct CountLine {
  const char* countForm;
  const char* zeroForm;
};

const CountLine kStarted = {
    "          Started New Routes:   % 4d    % 2.0f%% Of Total Route Lines\n",
    "          Started New Routes:      0     00%% Of Total Route Lines\n"};
const CountLine kUpdated = {
    "          Updated Route Lines:  % 4d    % 2.0f%% Of Total Route Lines\n",
    "          Updated Route Lines:     0     00%% Of Total Route Lines\n"};
const CountLine kUpdatedWithGaps = {
    "          Updated Route W/Gaps: % 4d    % 2.0f%% Of Total Route Lines\n",
    "          Updated Route W/Gaps:    0     00%% Of Total Route Lines\n"};
const CountLine kChanged = {
    "          Changed Route Lines:  % 4d    % 2.0f%% Of Total Route Lines\n",
    "          Changed Route Lines:     0     00%% Of Total Route Lines\n"};
const CountLine kLeft = {
    "          Left Route Lines:     % 4d    % 2.0f%% Of Total Route Lines\n",
    "          Left Route Lines:        0     00%% Of Total Route Lines\n"};
const CountLine kTrapped = {
    "          Trapped Loop Routes:  % 4d    % 2.0f%% Of Total Route Lines\n",
    "          Trapped Loop Routes:     0     00%% Of Total Route Lines\n"};
const CountLine kZipBags = {
    "          ZIPPed B-Bags:        % 4d    % 2.0f%% Of Total Route Lines\n",
    "          ZIPPed B-Bags:           0     00%% Of Total Route Lines\n"};
const CountLine kArcBags = {
    "          ARCed B-Bags:         % 4d    % 2.0f%% Of Total Route Lines\n",
    "          ARCed B-Bags:            0     00%% Of Total Route Lines\n"};

// The share of `count` in `total` in whole percent, a half rounded up as a reader of the report
// would round it. Worked in integers, so that no half is lost to the binary fraction.
double wholePercent(uint32_t count, uint32_t total) {
  const uint64_t twice = uint64_t(count) * 200 + total;
  return double(twice / (uint64_t(total) * 2));
}

// The format strings are the report's own texts, taken from the table above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
void writeCountLine(platform::DosFile& out, const CountLine& line, uint16_t count, uint32_t total) {
  if (total == 0 || count == 0) {
    out.printf(line.zeroForm);
  } else {
    out.printf(line.countForm, int(count), wholePercent(count, total));
  }
}
#pragma GCC diagnostic pop

void writeStatusBody(platform::DosFile& out, const WeeklyLedgerRecord& w) {
  const platform::LocalTime today = platform::localTime(platform::calendarTime());
  const uint32_t routes = uint32_t(w.started) + w.updated + w.updatedWithGaps + w.changed +
                          w.left + w.loopingTrapped;
  const uint32_t bags = uint32_t(w.zipBags) + w.arcBags;

  out.write("\n                  \xDA" + kBoxRule + "\xBF   ");
  out.write("\n                  \xB3    Quillfen Weekly Status Report    \xB3   ");
  // The year with its last two digits, so that the date keeps its width in every century.
  out.printf("\n                  \xB3    For The Week Ending: %02d-%02d-%02d    \xB3", today.month,
             today.day, today.year % 100);
  out.write("\n                  \xC0" + kBoxRule + "\xD9\n");
  out.write("      " + kLongRule + "\n");
  out.printf("                    Total Route Lines Operated On:    %d\n", int(routes));
  writeCountLine(out, kStarted, w.started, routes);
  writeCountLine(out, kUpdated, w.updated, routes);
  writeCountLine(out, kUpdatedWithGaps, w.updatedWithGaps, routes);
  writeCountLine(out, kChanged, w.changed, routes);
  writeCountLine(out, kLeft, w.left, routes);
  writeCountLine(out, kTrapped, w.loopingTrapped, routes);
  out.printf("\n                    Total Bags Processed This Week:   %d\n", int(bags));
  writeCountLine(out, kZipBags, w.zipBags, bags);
  writeCountLine(out, kArcBags, w.arcBags, bags);
  out.write("      " + kLongRule + "\n\n");
  out.write("    Compiled By:  ");
  out.write("Quillfen 1.5");
  out.write("\n\n");
}

}  // namespace

int writeStatusReport(const WeeklyLedgerRecord& week, ReportDestination destination) {
  if (destination == ReportDestination::SysopMessage) {
    const int result = postSysopMessage("Quillfen Status Report",
                                        [&](platform::DosFile& out) { writeStatusBody(out, week); });
    if (result != kMessagePosted) {
      tellSysopAndLog("The weekly status report could not be posted: " + postFailure());
    }
    return result;
  }
  platform::DosFile file;
  bool written = file.open(runOptions.statsFile, "a+") || file.open(runOptions.statsFile, "w");
  if (written) {
    writeStatusBody(file, week);
    written = file.flush();
  }
  if (!written) {
    tellSysopAndLog("The weekly status report could not be written to " +
                    namedPath(runOptions.statsFile) + ": " + systemReason(platform::lastError()));
    return 1;
  }
  return 0;
}
