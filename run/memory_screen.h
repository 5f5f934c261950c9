// The memory screen that ends a run whose memory ran out.
#pragma once

// The memory screen, written straight onto the console: `requestedBytes` is the size that could
// not be had (shown as an unsigned 32-bit figure). The caller then stops the run with exit code 6.
// An allocation that fails inside the standard library (std::bad_alloc) ends the run the same way
// (runGuarded).
void showMemoryScreen(unsigned long long requestedBytes);
