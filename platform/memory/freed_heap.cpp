#include "platform/memory/freed_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool giveBackFreedHeap() {
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}
