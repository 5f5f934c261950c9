// Test support for the run tests: a temporary host folder mounted as drive C: with the host
// directory C:\GT\, the in-memory console, local time in UTC, and fresh run records.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <memory>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "platform/test_folder.h"
#include "run/run_log.h"
#include "run/run_records.h"

class RunArea : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    auto memory = std::make_unique<platform::MemoryConsole>();
    screen = memory.get();
    platform::installConsole(std::move(memory));
    closeRunLog();
    resetRunRecords();
    drive = std::make_unique<platform::TestFolder>();
    drive->folder("GT");
    runState.hostDirectory = "C:\\GT\\";
  }
  void TearDown() override {
    closeRunLog();
    platform::clearFixedTime();
  }

  // Calendar seconds of a date and time in UTC.
  static int64_t at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
  }
  // The run starts at `seconds`, and the clock stands there until advanced.
  static void startRunAt(int64_t seconds) {
    platform::setFixedTime(seconds);
    runState.startTime = static_cast<uint32_t>(seconds);
  }

  platform::MemoryConsole* screen = nullptr;
  std::unique_ptr<platform::TestFolder> drive;
};
