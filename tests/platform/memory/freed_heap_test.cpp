#include "platform/memory/freed_heap.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace freed_heap_test {

#if defined(__GLIBC__)
// Once a large block was freed, a block of a few megabytes still gets a mapping of its own (unmapped
// when freed) instead of a piece of the heap, which would stay with the process after its free. Checked
// in a fresh process of its own: the heap that earlier tests and other threads left is not this one's.
TEST(FreedHeap, ABlockOfMegabytesIsMappedOnItsOwnAfterALargerOneWasFreed) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts the program anew
    const auto mappedAlone = [] {
        returnFreedHeapPromptly();
        void* larger = std::malloc(8 << 20);
        std::memset(larger, 1, 8 << 20);
        std::free(larger); // glibc's own threshold would grow to 8 MB here
        const int mappedBefore = int(mallinfo2().hblks);
        void* block = std::malloc(2 << 20);
        std::memset(block, 1, 2 << 20);
        const int mappedWithIt = int(mallinfo2().hblks);
        std::free(block);
        const int mappedAfter = int(mallinfo2().hblks);
        std::fprintf(stderr, "mapped blocks: %d before, %d with it, %d after\n", mappedBefore, mappedWithIt,
                     mappedAfter);
        std::exit(mappedWithIt == mappedBefore + 1 && mappedAfter == mappedBefore ? 0 : 1);
    };
    EXPECT_EXIT(mappedAlone(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

} // namespace freed_heap_test
