/*
 * Packs local time into two 16-bit DOS words and back; seconds are stored halved, so 59 returns as
 * 58.
 */
#include "platform/dos_dates.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {

void dosDateTime(int64_t calendarSeconds, uint16_t* date, uint16_t* time) {
  LocalTime t = localTime(calendarSeconds);
  if (t.year < 1980) t = LocalTime{1980, 1, 1, 0, 0, 0, 2};
  // Seven bits count years from 1980, so 1980 + 127 is the last.
  if (t.year > 2107) t = LocalTime{2107, 12, 31, 23, 59, 58, 6};
  *date = uint16_t((t.year - 1980) << 9 | t.month << 5 | t.day);
  *time = uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
}

time_t fromDosDateTime(uint16_t date, uint16_t time) {
  struct tm local {};
  local.tm_year = ((date >> 9) & 0x7F) + 80;
  // Month 0 would otherwise give -1, the previous December.
  local.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
  local.tm_mday = std::max(date & 0x1F, 1);
  local.tm_hour = (time >> 11) & 0x1F;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  // Lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace platform
