/*
 * Reads a descriptor to its end into a buffer grown in 64 KiB steps, never more than one byte past
 * the limit.
 */
#include "read_file.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tw {

bool readToEnd(int fd, QByteArray *out, qsizetype sizeHint, qsizetype limit)
{
    constexpr qsizetype step = 64 * 1024;
    out->resize(std::clamp<qsizetype>(sizeHint, 0, limit));
    qsizetype have = 0;
    for (;;) {
        if (have == out->size()) {
            if (have > limit)
                break;
            // One byte past the limit is enough to know the file is longer.
            out->resize(std::min(have + step, limit + 1));
        }
        const ssize_t n = ::read(fd, out->data() + have, size_t(out->size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out->resize(have);
            return false;
        }
        if (n == 0)
            break;
        have += n;
    }
    out->resize(have);
    // Limit 10, hint 0, an 11-byte file: the buffer grows to 11, all 11 are read, and false comes
    // back with them kept.
    return have <= limit;
}

} // namespace tw
