// STUB: replaced by the issue that builds it.
#include "engine/commands.h"
namespace tw {
void ViewFileBtn(Surface &) {}
} // namespace tw
