#pragma once
// Sound output for the feedback service.

#include <QByteArray>

namespace tw {

// Play a WAV file and return when it has finished (with a timeout). An empty
// path or a file that cannot be played gives the desktop's default alert;
// without any sound server, the system beep. Never fails.
void playWavSync(const QByteArray &hostPath);

// The system beep.
void systemBeep();

} // namespace tw
