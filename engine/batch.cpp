// STUB: replaced by the issue that builds it.
#include "engine/commands.h"
namespace tw {
int &batch_refused() { static int v = 0; return v; }
void batchRename(Surface &) {}
} // namespace tw
