// The program's global operator new: the library's, except that a failure leaves its size behind
// before std::bad_alloc goes up to the run, which shows it on the memory screen.
//
// Only the plain form is replaced. The library's array, nothrow and sized forms call it, and its
// operator delete frees what malloc gave, as before. AddressSanitizer brings an allocator of its
// own, which must see every operator new and delete; there nothing is replaced.
#include "platform/allocation.h"

#include <cstdlib>
#include <new>

namespace platform {

namespace {
size_t lastFailure = 0;
}  // namespace

size_t failedAllocationBytes() { return lastFailure; }

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
#define QF_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QF_OWN_ALLOCATOR 1
#endif
#endif

#if !defined(QF_OWN_ALLOCATOR)
void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    // A new-handler may make room and ask for another try, as the standard operator does.
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) break;
    handler();
  }
  platform::lastFailure = size;
  throw std::bad_alloc();
}
#endif
