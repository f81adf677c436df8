#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Each thread that reads a range, and each helper of SQLite's sorter, would allocate from an
// allocator arena of its own, and glibc keeps up to 128 KiB freed at the top of each arena
// before it gives it back. With a thread per core that slack grows the viewer's memory with the
// size of the report, while the memory in use stays the same. Called once at start, before any
// thread: every thread allocates from the one arena, so that what one frees serves the next, and
// freed memory goes back to the system once 32 KiB of it lie at the top. Those threads allocate
// little while they read or sort (their tables and sort lists are blocks of their own), so they
// seldom wait for each other there.
inline void returnFreedMemorySooner()
{
#if defined(__GLIBC__)
    (void)mallopt(M_ARENA_MAX, 1);
    (void)mallopt(M_TRIM_THRESHOLD, 32 * 1024);
#endif
}
