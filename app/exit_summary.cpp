#include "app/exit_summary.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "bags/bag_ledger.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_drive.h"
#include "platform/string_helpers.h"
#include "reports/weekly_ledger.h"
#include "app/log_archive.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "run/sysop_notice.h"
#include "textwin/text_window.h"

namespace {

// Five blanks and 65 single horizontal box-drawing characters (code page 437).
const std::string kSeparator = std::string(5, ' ') + std::string(65, '\xC4');

// The elapsed time in its three forms; the clock is taken on 16 bits, so a run of 65536 seconds
// or more shows its time modulo that.
std::string elapsedText(uint16_t seconds) {
  char text[40];
  unsigned e = seconds;
  if (e >= 3600) {
    unsigned hours = e / 3600;
    unsigned minutes = (e - hours * 3600) / 60;
    std::snprintf(text, sizeof text, "%uhr %02umin %02usec", hours, minutes, e % 60);
  } else if (e >= 60) {
    std::snprintf(text, sizeof text, "%2umin %02usec", e / 60, e % 60);
  } else {
    std::snprintf(text, sizeof text, "%02u seconds", e);
  }
  return text;
}

// The statistics on the console: each piece in its own colour, a counter where it has one.
struct ScreenPiece {
  int colour;
  const char* format;
  int32_t RunCounters::*value;
};

const ScreenPiece kScreenPieces[] = {
    {12, "     Started Route: %d", &RunCounters::started},
    {13, "  Updated Route: %d", &RunCounters::updated},
    {10, "  Updated Route (gaps): %d\n\r", &RunCounters::updatedWithGaps},
    {11, "     Changed Route: %d", &RunCounters::changed},
    {9, "  Left Route: %d   ", &RunCounters::leaving},
    {14, "  Trapped Looping Bags: %d\n\r", &RunCounters::loopingTrapped},
    {2, "     ZIP B-Bags: %d   ", &RunCounters::zipBags},
    {6, "  ARC B-Bags: %d   ", &RunCounters::arcBags},
    {5, "  Encrypted Bags: %d\n\r", &RunCounters::encrypted},
    {11, "                      %d ", &RunCounters::bagsProcessed},
};

void showStatistics(platform::Console& screen, const RunCounters& c) {
  // The two leading line feeds go through standard output, everything else is console output.
  screen.setTextColour(12);
  screen.stdoutPuts("\n\n");
  screen.cputs("                       Quill");
  screen.setTextColour(9);
  screen.cputs("fen");
  screen.setTextColour(15);
  screen.cputs(" Execution Statistics\n\r" + kSeparator + "\n\r");
  for (const ScreenPiece& piece : kScreenPieces) {
    screen.setTextColour(piece.colour);
    screen.cprintf(piece.format, c.*piece.value);
  }
  screen.setTextColour(15);
  screen.cputs("Bags Processed In ");
}

// The log has its own texts of the same figures (no colon after "ARC B-Bags", "Encrypted Bag").
void logStatistics(const RunCounters& c) {
  logWrite("\n                       Quillfen Execution Statistics\n");
  logWrite("%s\n", kSeparator.c_str());
  logWrite("     Started Route: %d  Updated Route: %d  Updated Route (gaps): %d\n", c.started,
           c.updated, c.updatedWithGaps);
  logWrite("     Changed Route: %d  Left Route: %d     Trapped Looping Bags: %d\n", c.changed,
           c.leaving, c.loopingTrapped);
  logWrite("     ZIP B-Bags: %d     ARC B-Bags  %d     Encrypted Bag: %d\n", c.zipBags, c.arcBags,
           c.encrypted);
  logWrite("                      %d Bags Processed In ", c.bagsProcessed);
}

}  // namespace

void exitSummary(bool runFiles) {
  platform::Console& screen = platform::console();

  // The previous bag ledger has answered its last question; its file goes whenever the host
  // directory is known. The new ledger stays open until the program ends.
  closePreviousLedger();
  if (runFiles && !runState.hostDirectory.empty()) {
    platform::deleteFile(runState.hostDirectory + "QUILLFEN.$$$");
  }

  // A ledger that could not be written whole records too little: the next run processes again
  // every bag it lacks, so nothing is lost, but the sysop should know why every bag comes round.
  int ledgerError = 0;
  if (!bagLedgerWritten(&ledgerError)) {
    tellSysopAndLog("The bag ledger " + namedPath(runState.hostDirectory + "QUILLFEN.DAT") +
                    " could not be written: " + systemReason(ledgerError) +
                    "; the next run processes again the bags it does not record");
  }

  // Only windows that were created are freed: a stop early in start-up has none.
  if (WindowExists(runState.statusWindow)) WindowFree(runState.statusWindow);
  if (runOptions.keepScreen) {
    screen.gotoXY(1, 20);
  } else if (WindowExists(runState.mainWindow)) {
    WindowFree(runState.mainWindow);
  }

  const uint16_t elapsed = static_cast<uint16_t>(
      static_cast<uint16_t>(platform::calendarTime()) - static_cast<uint16_t>(runState.startTime));
  const std::string elapsedLine = elapsedText(elapsed);

  showStatistics(screen, runCounters);
  // logWrite writes only while the log is open: never after /NOLOG, a failed open or a stop
  // before the log was opened.
  logStatistics(runCounters);

  screen.setTextColour(14);
  screen.cputs(elapsedLine);
  logWrite("%s", elapsedLine.c_str());

  screen.setTextColour(11);
  screen.stdoutPuts("\n");
  screen.cputs("                      Thank You For Using ");
  screen.cputs("Quillfen 1.5");
  screen.setTextColour(15);
  screen.cputs("\n\r" + kSeparator + "\n\r");
  logWrite("\n                      Thank You For Using ");
  logWrite("Quillfen 1.5");
  logWrite("\n%s\n\n", kSeparator.c_str());

  if (runFiles) {
    const unsigned long logLimit = runOptions.maxLogBytes;
    if (const int error = trimRunLog())
      tellSysopAndLog(namedPath(runLogPath()) +
                      platform::formatString(": Not Trimmed To %lu Bytes, Left As It Was: ", logLimit) +
                      systemReason(error));
    // The week's totals and, when the week has ended, its report; without /STATS the weekly
    // ledger is neither read nor written.
    if (runOptions.statsMode != 0) updateWeeklyLedger();
    if (runOptions.archiveMode != 0) archiveRunLog();
  }

  screen.setCursorShape(platform::CursorShape::Normal);
  // The program's streams close as it ends; the run log is one of them. Lines it could not take
  // are told on standard error alone.
  closeRunLog();
  if (const int error = takeRunLogWriteFailure())
    tellSysop("The run log " + namedPath(runLogPath()) + " could not be written whole: " +
              systemReason(error) + "; this run's lines are not all in it");
}
