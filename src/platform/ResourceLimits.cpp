#include "ResourceLimits.h"

#include <malloc.h>
#include <sys/resource.h>

namespace burrow::ResourceLimits {

long raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

long openFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long>(limit.rlim_cur);
}

void returnLargeBuffersAtOnce()
{
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // Fixing that bound fixes the heap's trim threshold too, at 128 KiB: free() would then give
    // the top of the heap back, and the next allocations take it again, many times a second while
    // tunnels start. The store's writer trims after a big document.
    ::mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

} // namespace burrow::ResourceLimits
