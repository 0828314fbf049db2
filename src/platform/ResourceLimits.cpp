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

void returnLargeBuffersAtOnce()
{
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

} // namespace burrow::ResourceLimits
