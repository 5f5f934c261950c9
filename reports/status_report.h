// The weekly status report: the totals of a finished week, as a message to the sysop or appended
// to the file named with /STATS:<file>.
#pragma once

#include "reports/weekly_record.h"

enum class ReportDestination { SysopMessage, StatsFile };

// Returns 0 when written, 1 when the /STATS file can neither be appended to nor created (or the
// text did not reach it); as a message, postSysopMessage's result.
int writeStatusReport(const WeeklyLedgerRecord& week, ReportDestination destination);
