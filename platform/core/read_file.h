#pragma once
// Reading an open file to its end.

#include <QByteArray>
#include <limits>

namespace tw {

// Reads `fd` from where it stands to its end into `out`, which is given
// room for `sizeHint` bytes first (the size fstat gave) and grows when the
// file has grown since. Reads cut short by a signal are taken up again.
// false on a read error, or when more than `limit` bytes come; `out` then
// holds what was read.
[[nodiscard]] bool readToEnd(int fd, QByteArray *out, qsizetype sizeHint,
                             qsizetype limit = std::numeric_limits<qsizetype>::max() - 1);

} // namespace tw
