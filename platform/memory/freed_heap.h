#pragma once

// Returns the heap this process freed to the operating system, where the C library keeps it otherwise
// (glibc holds freed memory for later allocations: after one large read the resident memory stays as
// high as at its peak). Elsewhere it does nothing. The trim runs on a thread of its own: handing back
// megabytes page by page takes the calling thread tens of milliseconds, and on a busy machine far more.
// A trim asked for while one runs is left out. Answers whether a trim was started.
bool giveBackFreedHeap();
