#include "platform/memory/freed_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <atomic>
#include <thread>
#endif

bool giveBackFreedHeap() {
#if defined(__GLIBC__)
    static std::atomic<bool> trimming{false};
    if (trimming.exchange(true))
        return false;
    // Touches nothing but the C library's heap, which is safe from any thread; it may still run when the
    // process ends, which ends it.
    std::thread([] {
        malloc_trim(0);
        trimming = false;
    }).detach();
    return true;
#else
    return false;
#endif
}
