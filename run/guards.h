// Allocation guards: they return the block or stop the run with the memory screen (exit code 6).
// No caller ever sees a failed allocation.
#pragma once

#include <cstdint>
#include <functional>

// The block is released with releaseBlock.
void* allocateFar(uint32_t size);
void* allocateNear(uint16_t size);
void releaseBlock(void* block);

// The memory screen, written straight onto the console: `requestedBytes` is the size that could
// not be had (shown as an unsigned 32-bit figure). The caller then stops the run with exit code 6.
// An allocation that fails inside the standard library (std::bad_alloc) ends the run the same way
// (runGuarded).
void showMemoryScreen(unsigned long long requestedBytes);

// For tests: makes the next allocation of a guard fail as if the heap were exhausted.
void failNextAllocation();
