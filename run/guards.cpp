/*
 * Hands out heap blocks and ends the run when one cannot be had, so callers need no null check.
 * Both allocators go through takeBlock; when it returns null, outOfMemory draws the memory screen
 * and then stops the run.
 */
#include "run/guards.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/platform.h"
#include "run/exit_codes.h"
#include "run/termination.h"

namespace {

bool failNext = false;

void* takeBlock(size_t size) {
  if (failNext) {
    // Cleared before returning, so that one request fails and the next goes to malloc again.
    failNext = false;
    return nullptr;
  }
  // malloc(0) may return null, which the allocators would take for memory that ran out.
  return std::malloc(size == 0 ? 1 : size);
}

[[noreturn]] void outOfMemory(unsigned long size) {
  // The screen has to come first, since stopRun does not come back.
  showMemoryScreen(size);
  stopRun(kExitNoMemory);
}

}  // namespace

// Straight onto the console, not into a window.
void showMemoryScreen(unsigned long long requestedBytes) {
  unsigned long requested =
      static_cast<unsigned long>(requestedBytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : requestedBytes);
  platform::Console& c = platform::console();
  c.setTextBackground(0);
  c.setTextColour(14);
  c.clearScreen();
  c.cputs("\a\a\n\n\n\r                       ****************************\n\r");
  c.setTextColour(15);
  c.cputs("                       An Error Occurred Allocating\n\r");
  c.cprintf("                            %lu Bytes Of Memory\n\r", requested);
  c.cputs("                     Memory Available For Allocation\n\r");
  c.cprintf("                                 %lu Bytes\n\r", platform::freeHeapBytes());
  c.setTextColour(14);
  c.cputs("                       ****************************\n\n\r");
  c.flush();
}

void* allocateFar(uint32_t size) {
  void* block = takeBlock(size);
  if (block == nullptr) outOfMemory(size);
  return block;
}

void* allocateNear(uint16_t size) {
  void* block = takeBlock(size);
  if (block == nullptr) outOfMemory(size);
  return block;
}

void releaseBlock(void* block) { std::free(block); }

void failNextAllocation() { failNext = true; }
