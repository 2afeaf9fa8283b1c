// STUB: replaced by the issue that builds it.
#include "engine/commands.h"
namespace tw {
void recursive(Surface &) {}
void doit3(Surface &, QString &, QString &) {}
void doallSubsCommand(Surface &) {}
void label2Command(Surface &) {}
void doSubsCommand(Surface &) {}
} // namespace tw
