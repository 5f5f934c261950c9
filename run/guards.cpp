#include "run/guards.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/platform.h"
#include "run/termination.h"

namespace {

bool failNext = false;

void* takeBlock(size_t size) {
  if (failNext) {
    failNext = false;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

// The memory screen: straight onto the console, not into a window, then the run stops.
[[noreturn]] void outOfMemory(const char* sizeLine, unsigned long size) {
  platform::Console& c = platform::console();
  c.setTextBackground(0);
  c.setTextColour(14);
  c.clearScreen();
  c.cputs("\a\a\n\n\n\r                       ****************************\n\r");
  c.setTextColour(15);
  c.cputs("                       An Error Occurred Allocating\n\r");
  c.cprintf(sizeLine, size);
  c.cputs("                     Memory Available For Allocation\n\r");
  c.cprintf("                                 %lu Bytes\n\r", platform::freeHeapBytes());
  c.setTextColour(14);
  c.cputs("                       ****************************\n\n\r");
  c.flush();
  stopRun(6);
}

}  // namespace

void* allocateFar(uint32_t size) {
  void* block = takeBlock(size);
  if (block == nullptr) outOfMemory("                            %lu Bytes Of Memory\n\r", size);
  return block;
}

void* allocateNear(uint16_t size) {
  void* block = takeBlock(size);
  if (block == nullptr) outOfMemory("                            %lu Bytes Of Memory\n\r", size);
  return block;
}

void releaseBlock(void* block) { std::free(block); }

void failNextAllocation() { failNext = true; }
