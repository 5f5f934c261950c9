/*
 * Packs Linux times as DOS dates through the drive's code, and unpacks them with mktime.
 */
#include "tools/dos_dates.h"

#include <algorithm>

#include "platform/dos_drive.h"

namespace tools {

void toDosDateTime(time_t when, uint16_t* date, uint16_t* time) {
  platform::dosDateTime(static_cast<int64_t>(when), date, time);
}

time_t fromDosDateTime(uint16_t date, uint16_t time) {
  struct tm local {};
  local.tm_year = ((date >> 9) & 0x7F) + 80;
  // A month or day of 0 becomes 1; mktime would otherwise roll back into the month before.
  local.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
  local.tm_mday = std::max(date & 0x1F, 1);
  local.tm_hour = (time >> 11) & 0x1F;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  return mktime(&local);
}

}  // namespace tools
