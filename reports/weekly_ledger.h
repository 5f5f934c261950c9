// The weekly ledger MOSSBAY\QUILLFEN.STS: this week's totals across runs, and the weekly status
// report when a week has ended.
#pragma once

#include <cstdint>

#include "reports/weekly_record.h"

// Adds this run's counters to the week; called by the exit summary when statsMode is not 0.
void updateWeeklyLedger();
