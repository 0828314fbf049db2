/*
 * Calls ::write until the whole buffer is written, retrying after EINTR and stopping at any other
 * failure or a zero-byte write.
 */
#include "Descriptors.h"

#include <cerrno>
#include <unistd.h>

namespace burrow::Descriptors {

bool writeAll(int fd, QByteArrayView data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace burrow::Descriptors
