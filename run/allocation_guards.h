// Allocation guards: they return the block or stop the run with the memory screen (exit code 6).
// No caller ever sees a failed allocation.
#pragma once

#include <cstdint>
#include <functional>

// The block is released with releaseBlock.
void* allocateFar(uint32_t size);
void* allocateNear(uint16_t size);
void releaseBlock(void* block);

// For tests: makes the next allocation of a guard fail as if the heap were exhausted.
void failNextAllocation();
