#include "platform/memory/freed_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedHeapPromptly() {
#if defined(__GLIBC__)
    // Set explicitly, neither threshold moves any more.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}
