#pragma once
#include "surface.h"

namespace tw {
// The exit path: farewell text, two seconds, end of the process. Never
// returns in a real run.
void Exit_loop(NavigationLists &lists, TextView &text);
} // namespace tw
