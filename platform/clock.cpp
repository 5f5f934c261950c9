// Calendar time from the C library, its breakdown into local time (TZ honoured), and a fixed
// time that tests set so that dates and durations come out the same on every run.
#include "platform/clock.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace platform {

namespace {
bool timeIsFixed = false;
int64_t fixedSeconds = 0;
}  // namespace

void settleTimeZone() {
  if (std::getenv("TZ") == nullptr && access("/etc/localtime", R_OK) == 0)
    setenv("TZ", ":/etc/localtime", 0);
}

int64_t calendarTime() { return timeIsFixed ? fixedSeconds : int64_t(std::time(nullptr)); }

LocalTime localTime(int64_t calendarSeconds) {
  // tzset on every call, so that a TZ changed by a test takes effect.
  tzset();
  time_t seconds = time_t(calendarSeconds);
  struct tm parts {};
  LocalTime out;
  if (localtime_r(&seconds, &parts) == nullptr) return out;
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as :59
  out.weekday = parts.tm_wday;
  return out;
}

void setFixedTime(int64_t calendarSeconds) {
  timeIsFixed = true;
  fixedSeconds = calendarSeconds;
}

void advanceFixedTime(int64_t seconds) {
  if (timeIsFixed) fixedSeconds += seconds;
}

void clearFixedTime() { timeIsFixed = false; }

}  // namespace platform
