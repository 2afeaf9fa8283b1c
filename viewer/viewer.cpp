// STUB: replaced by the issue that builds it.
#include "viewer/viewer.h"
namespace tw {
void openForViewing(Surface &, OpenVariant) {}
void lowerStep(Surface &) {}
void save_file(Surface &) {}
void go_to_appPath(Surface &) {}
void clearCommand(Surface &) {}
void lowertxtCommand(Surface &) {}
QString patternBoxKey(const QString &t) { return t; }
void patternBoxLostFocus(Surface &, const QString &) {}
void text1Drop(Surface &, const QString *) {}
} // namespace tw
