/*
 * Forwards both marks to the thread sanitizer's runtime, a release when handing over and an
 * acquire when taking; without __SANITIZE_THREAD__ both functions are empty.
 */
#include "platform/threads/HandOver.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

#if defined(__SANITIZE_THREAD__)
void HandOver(const void* data) { __tsan_release(const_cast<void*>(data)); }
void TakeOver(const void* data) { __tsan_acquire(const_cast<void*>(data)); }
#else
void HandOver(const void*) {}
void TakeOver(const void*) {}
#endif

}  // namespace platform
