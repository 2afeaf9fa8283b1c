// STUB: replaced by the issue that builds it.
#include "platform/sound.h"
namespace tw {
void playWavSync(const QByteArray &) {}
void systemBeep() {}
} // namespace tw
