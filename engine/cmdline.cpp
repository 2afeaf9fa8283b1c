// STUB: replaced by the issue that builds it.
#include "engine/commands.h"
namespace tw {
int GetCommandLine(const QString &, const std::function<void()> &) { return 0; }
} // namespace tw
