/*
 * Wraps malloc and free so that a null block ends the run instead of reaching the caller.
 */
#include "run/allocation_guards.h"

#include <cstdlib>

#include "run/exit_codes.h"
#include "run/memory_screen.h"
#include "run/termination.h"

namespace {

bool failNext = false;

void* takeBlock(size_t size) {
  if (failNext) {
    // One arming fails a single request; later ones reach the heap again.
    failNext = false;
    return nullptr;
  }
  // malloc(0) may return null, which the guards would take for exhausted memory.
  return std::malloc(size == 0 ? 1 : size);
}

[[noreturn]] void outOfMemory(unsigned long size) {
  showMemoryScreen(size);
  stopRun(kExitNoMemory);
}

}  // namespace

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
