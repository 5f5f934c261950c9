// What the program learns of an allocation that failed inside the standard library (a container
// growing, a string being copied), where no allocation guard sees it: the number of bytes asked
// for, so that the memory screen can name it as it does for the guards' own blocks.
#pragma once

#include <cstddef>

namespace platform {

// The size of the latest allocation that failed, in bytes; 0 when none failed or the size is not
// known (in builds with AddressSanitizer, whose allocator reports failures itself).
size_t failedAllocationBytes();

}  // namespace platform
