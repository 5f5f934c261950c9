// DOS-packed dates and times of the archives' members, in local time.
#pragma once

#include <cstdint>
#include <ctime>

namespace tools {

// The DOS-packed date and time of a Linux time, as the drive packs them, and back.
void toDosDateTime(time_t when, uint16_t* date, uint16_t* time);
time_t fromDosDateTime(uint16_t date, uint16_t time);

}  // namespace tools
