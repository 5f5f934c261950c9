// Test support for the scanner's tests, fuzz target and benchmark: the run as the bag walk has it
// when it hands a message over. This system is 10/201 and the bag goes to 10/300; the main window
// is on the memory screen; the run log is started afresh in MOSSBAY; local time is UTC, held at
// `now`. The drive must be mounted before.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <memory>

#include "bags/looping_bags.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "run/run_log.h"
#include "run/run_records.h"
#include "textwin/markup_printer.h"
#include "textwin/text_window.h"

// 2026-12-21 00:00 UTC, a Monday.
constexpr int64_t kTestMonday = 1797811200;

inline platform::MemoryConsole* startScanRun(int64_t now) {
  setenv("TZ", "UTC", 1);
  tzset();
  platform::setFixedTime(now);
  auto screen = std::make_unique<platform::MemoryConsole>();
  platform::MemoryConsole* memory = screen.get();
  platform::installConsole(std::move(screen));
  resetRunRecords();
  clearLoopingBagList();
  runState.hostDirectory = "C:\\";
  runState.ownNet = 10;
  runState.ownNode = 201;
  runState.destinationNet = 10;
  runState.destinationNode = 300;
  runState.startTime = static_cast<uint32_t>(now);
  runOptions.logMode = 2;
  openRunLog(2);
  WindowScrollMode = 1;
  WindowCreate(runState.mainWindow, 1, 1, 80, 21, 0, 7, BORDER_DOUBLE, SHADOW_NONE);
  WindowShow(runState.mainWindow);
  return memory;
}

inline void endScanRun() {
  closeRunLog();
  WindowFree(runState.mainWindow);
  clearLoopingBagList();
  platform::clearFixedTime();
}
