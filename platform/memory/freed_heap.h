#pragma once

// Returns the heap this process freed to the operating system, where the C library keeps it otherwise
// (glibc holds freed memory for later allocations: after one large read the resident memory stays as
// high as at its peak). Elsewhere it does nothing. Answers whether memory was given back.
bool giveBackFreedHeap();
