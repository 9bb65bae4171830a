#include "platform/memory/freed_heap.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#endif

namespace freed_heap_test {

#if defined(__GLIBC__)
// Once a large block was freed, a block of a few megabytes still gets a mapping of its own (unmapped
// when freed) instead of a piece of the heap, which would stay with the process after its free.
TEST(FreedHeap, ABlockOfMegabytesIsMappedOnItsOwnAfterALargerOneWasFreed) {
    returnFreedHeapPromptly();
    void* larger = std::malloc(8 << 20);
    std::memset(larger, 1, 8 << 20);
    std::free(larger); // glibc's own threshold would grow to 8 MB here
    const int mappedBefore = int(mallinfo2().hblks);
    void* block = std::malloc(2 << 20);
    std::memset(block, 1, 2 << 20);
    EXPECT_EQ(int(mallinfo2().hblks), mappedBefore + 1);
    std::free(block);
    EXPECT_EQ(int(mallinfo2().hblks), mappedBefore);
}
#endif

} // namespace freed_heap_test
