// Tests of calendar time and its local breakdown under different time zones.
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

namespace platform {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) savedTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
    else unsetenv("TZ");
    clearFixedTime();
  }
  bool hadTz_ = false;
  std::string savedTz_;
};

TEST_F(ClockTest, LocalTimeHonoursTz) {
  setenv("TZ", "UTC0", 1);
  LocalTime t = localTime(0);
  EXPECT_EQ(t.year, 1970);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.weekday, 4);  // a Thursday

  setenv("TZ", "EST5", 1);  // changed between calls: taken at once
  t = localTime(0);
  EXPECT_EQ(t.year, 1969);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.hour, 19);
  EXPECT_EQ(t.weekday, 3);

  setenv("TZ", "XYZ-10", 1);
  t = localTime(770781599);  // 1994-06-05 01:59:59 UTC, a Sunday
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(t.hour, 11);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.weekday, 0);
}

TEST_F(ClockTest, FixedTimeHoldsUntilCleared) {
  setFixedTime(770781599);
  EXPECT_EQ(calendarTime(), 770781599);
  advanceFixedTime(3);
  EXPECT_EQ(calendarTime(), 770781602);
  clearFixedTime();
  int64_t now = int64_t(std::time(nullptr));
  EXPECT_LE(calendarTime() - now, 2);
  EXPECT_GE(calendarTime(), now);
  advanceFixedTime(1000);  // no fixed time: nothing to advance
  EXPECT_LE(calendarTime() - now, 2);
}

}  // namespace
}  // namespace platform
