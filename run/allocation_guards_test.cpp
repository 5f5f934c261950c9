#include "run/allocation_guards.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <memory>
#include <new>
#include <vector>

#include "platform/memory_console.h"
#include "run/termination.h"

namespace {

// MemAvailable of /proc/meminfo, 0 when it cannot be read.
unsigned long long availableKilobytes() {
  std::ifstream in("/proc/meminfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("MemAvailable:", 0) == 0) return std::stoull(line.substr(13));
  }
  return 0;
}

// A guard gives a block of its own of the size asked for, a block even for no bytes, and the run
// goes on.
TEST(Guards, BlocksAreUsableAndTheRunGoesOn) {
  char* far = nullptr;
  void* empty = nullptr;
  bool after = false;
  int code = runGuarded([&] {
    far = static_cast<char*>(allocateFar(70000));
    std::memset(far, 1, 70000);
    far[69999] = 2;
    empty = allocateNear(0);
    after = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(after);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far[0], 1);
  EXPECT_EQ(far[69999], 2);
  EXPECT_NE(empty, nullptr);
  EXPECT_NE(empty, static_cast<void*>(far));
  releaseBlock(far);
  releaseBlock(empty);
}

TEST(Guards, FailedAllocationShowsTheMemoryScreenAndStopsWithSix) {
  auto fresh = std::make_unique<platform::MemoryConsole>();
  platform::MemoryConsole* screen = fresh.get();
  platform::installConsole(std::move(fresh));
  screen->cputs("old text");

  bool summaryRan = false;
  bool after = false;
  int code = runGuarded([&] {
    setExitHandler([&] { summaryRan = true; });
    failNextAllocation();
    allocateNear(40000);
    after = true;
  });
  EXPECT_EQ(code, 6);
  EXPECT_TRUE(summaryRan);
  EXPECT_FALSE(after);

  std::string stars(28, '*');
  EXPECT_EQ(screen->rowText(1), std::string(80, ' '));
  EXPECT_EQ(screen->rowText(4).substr(23, 28), stars);
  EXPECT_EQ(screen->rowText(5).substr(23, 28), "An Error Occurred Allocating");
  EXPECT_EQ(screen->rowText(6).substr(28, 21), "40000 Bytes Of Memory");
  EXPECT_EQ(screen->rowText(7).substr(21, 31), "Memory Available For Allocation");
  EXPECT_NE(screen->rowText(8).find(" Bytes"), std::string::npos);
  EXPECT_EQ(screen->rowText(8).find_first_not_of(' '), 33u);
  // The free memory is an unsigned 32-bit figure: a machine with more shows the largest one.
  unsigned long long available = std::stoull(screen->rowText(8).substr(33));
  EXPECT_LE(available, 4294967295ull);
  if (availableKilobytes() > 4194304 + 65536) {
    EXPECT_EQ(available, 4294967295ull);
  }
  EXPECT_EQ(screen->rowText(9).substr(23, 28), stars);
  EXPECT_EQ(screen->attrAt(24, 4), 0x0E);
  EXPECT_EQ(screen->attrAt(24, 5), 0x0F);
  EXPECT_EQ(screen->attrAt(24, 9), 0x0E);
  EXPECT_EQ(screen->cursorRow(), 11);
  int bells = 0;
  for (const auto& e : screen->speaker()) bells += e.kind == platform::SpeakerEvent::Bell;
  EXPECT_EQ(bells, 2);

  // Only the one allocation failed.
  releaseBlock(allocateFar(16));
  platform::installConsole(std::make_unique<platform::MemoryConsole>());
}

// An allocation that fails inside a standard container never passes a guard, yet ends the run
// the same way: the memory screen, then the exit summary, then exit code 6.
TEST(Guards, FailureInsideTheLibraryShowsTheMemoryScreenAndStopsWithSix) {
  for (bool inSummary : {false, true}) {
    SCOPED_TRACE(inSummary ? "while the summary runs" : "during the run");
    auto fresh = std::make_unique<platform::MemoryConsole>();
    platform::MemoryConsole* screen = fresh.get();
    platform::installConsole(std::move(fresh));
    int summaries = 0;
    int code = runGuarded([&] {
      setExitHandler([&] {
        ++summaries;
        if (inSummary) throw std::bad_alloc();
      });
      if (!inSummary) throw std::bad_alloc();
    });
    EXPECT_EQ(code, inSummary ? 0 : 6);  // a failure in the summary keeps the run's own code
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(screen->rowText(5).substr(23, 28), "An Error Occurred Allocating");
    EXPECT_EQ(screen->rowText(7).substr(21, 31), "Memory Available For Allocation");
  }
  platform::installConsole(std::make_unique<platform::MemoryConsole>());
}

#if !defined(__SANITIZE_ADDRESS__)
// The size asked for is shown, as a 32-bit figure. (With AddressSanitizer its allocator reports
// such a failure itself, and no std::bad_alloc is ever thrown.)
TEST(Guards, FailedContainerAllocationShowsItsSize) {
  auto fresh = std::make_unique<platform::MemoryConsole>();
  platform::MemoryConsole* screen = fresh.get();
  platform::installConsole(std::move(fresh));
  EXPECT_EQ(runGuarded([] {
              std::vector<char> huge(size_t(1) << 62);
              huge[0] = 1;
            }),
            6);
  EXPECT_EQ(screen->rowText(6).substr(28, 26), "4294967295 Bytes Of Memory");
  std::string small(200, 'x');  // and the heap still serves what fits
  EXPECT_EQ(small.size(), 200u);
  platform::installConsole(std::make_unique<platform::MemoryConsole>());
}
#endif

TEST(Guards, FarSizeIsShownInFull) {
  auto fresh = std::make_unique<platform::MemoryConsole>();
  platform::MemoryConsole* screen = fresh.get();
  platform::installConsole(std::move(fresh));
  EXPECT_EQ(runGuarded([] {
              failNextAllocation();
              allocateFar(3000000000u);
            }),
            6);
  EXPECT_EQ(screen->rowText(6).substr(28, 26), "3000000000 Bytes Of Memory");
  platform::installConsole(std::make_unique<platform::MemoryConsole>());
}

}  // namespace
