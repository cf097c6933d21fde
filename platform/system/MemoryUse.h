#pragma once
// How the process's allocator hands memory back.

namespace platform {

// Large blocks (128 KiB and more) are mapped on their own and unmapped when freed. Left to itself the C
// library raises that threshold each time such a block is freed, up to 32 MiB; from then on the large
// blocks a long build makes and frees on many threads stay in per-thread heaps, whose pages are rarely
// given back, and the peak grows with the book's length. Call once, before threads start.
void keepLargeBlocksMappedOnTheirOwn();

// Hands the pages of freed memory back to the system, in every heap; a few milliseconds.
void giveFreePagesBack();

} // namespace platform
