// Calendar time and its breakdown into local date and time (TZ is honoured).
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 0;     // e.g. 2026
  int month = 0;    // 1-12
  int day = 0;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;   // 0-59
  int second = 0;   // 0-59
  int weekday = 0;  // Sunday = 0
};

// When TZ is not set, sets it to the zone file the C library reads then, so that the zone stays
// the same and later conversions no longer look at that file again every time. Called once at
// the start of a program.
void settleTimeZone();

// Seconds since the start of 1970.
int64_t calendarTime();
LocalTime localTime(int64_t calendarSeconds);

// For tests: a fixed time that calendarTime returns until cleared (and which advances only by
// advanceFixedTime). The memory console's delays advance it too.
void setFixedTime(int64_t calendarSeconds);
void advanceFixedTime(int64_t seconds);
void clearFixedTime();

}  // namespace platform
