// STUB: replaced by the issue that builds it.
#include "engine/commands.h"
namespace tw {
void Lowerfolders(Surface &) {}
void LowerSubs(Surface &) {}
} // namespace tw
