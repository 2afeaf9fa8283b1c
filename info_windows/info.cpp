// STUB: replaced by the issue that builds it.
#include "info_windows/info.h"
namespace tw {
const QString &siteAddress() { static const QString s; return s; }
void helpCommand(Surface &) {}
void aboutCommand(Surface &) {}
void networkDriveCommand(Surface &) {}
} // namespace tw
