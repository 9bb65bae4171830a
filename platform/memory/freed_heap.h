#pragma once

// Has the C library hand freed heap back to the operating system as it goes (glibc; elsewhere nothing).
// glibc keeps freed memory for later allocations, and its thresholds grow with the largest block freed:
// after one large read, blocks of up to 32 MB are carved from the heap and stay there once freed, so the
// resident memory stays as high as at its peak. Here blocks of 256 KiB and more are mapped on their own
// and unmapped when freed, and the heap's top goes back once 1 MiB of it is free. A whole-heap trim would
// do it afterwards, but it holds each heap's lock while it hands the pages back, and every other thread
// that allocates (the window's) waits for it. Called once, early in the process.
void returnFreedHeapPromptly();
