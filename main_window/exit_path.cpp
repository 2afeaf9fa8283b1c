// STUB: replaced by the issue that builds it.
#include "main_window/exit_path.h"
namespace tw {
void Exit_loop(Surface &) {}
} // namespace tw
