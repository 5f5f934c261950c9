// DOS-packed dates and times (local time), as directory searches report them and archives keep
// them for their members.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// DOS date and time of a host modification time (local time), clamped to what DOS can hold.
void dosDateTime(int64_t calendarSeconds, uint16_t* date, uint16_t* time);

// The host time of a DOS date and time (local time); a month or day of 0 counts as the first.
time_t fromDosDateTime(uint16_t date, uint16_t time);

}  // namespace platform
