// Putting the run log away: weekly (Sundays) or monthly (the 1st) it is given a dated name and
// moved into MOSSBAY\QFLOGSAV.ZIP by PKZIP.
#pragma once

#include <string>

#include "platform/clock.h"

// The last file step of the exit summary, for archiveMode 1 or 2. Closes the run log.
void archiveRunLog();

// The dated name ("QF122026.LOG", "QF11-126.LOG") for the run's date, or empty when `archiveMode`
// does not archive on that date.
std::string datedLogName(int archiveMode, const platform::LocalTime& date);
