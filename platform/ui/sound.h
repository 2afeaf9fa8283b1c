#pragma once
// Sound output for the feedback service.

#include <QByteArray>

namespace tw {

// Play a WAV file and return when it has finished (with a timeout). An empty
// path or a file that cannot be played gives the desktop's default alert;
// without any sound server, the system beep. Never fails. With the
// environment variable TARNWICK_NO_SOUND set, nothing is played at all.
void playWavSync(const QByteArray &hostPath);

// True when `hostPath` is a regular file holding a WAV sound the sound
// library can play (PCM, 8 or 16 bits, 1 to 8 channels, non-empty data).
bool isPlayableWav(const QByteArray &hostPath);

// The system beep: the window system's bell, or the terminal's when there is
// no window system (and only when standard error is a terminal). Silent
// with TARNWICK_NO_SOUND set.
void systemBeep();

} // namespace tw
