#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace merrow {

// Gives the pages the allocator holds free back to the system. What a call's threads and its
// lingering bookkeeping free stays resident otherwise, between the few objects that outlive the
// call, and the next call rarely reuses the same pages: the process crept up with every call. For
// the ends of a call's parts (its pipeline, its last lingering dialog), not for hot paths.
inline void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Keeps the allocator to a few arenas. glibc gives threads arenas of their own as they contend, up
// to eight per core; a call starts a dozen short-lived threads (streaming, ICE, sound), so their
// allocations spread over many arenas, and the few objects that outlive each call hold pages of every
// one of them. A softphone's threads allocate little; two arenas serve them without contention worth
// measuring. Called before those threads start.
inline void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace merrow
