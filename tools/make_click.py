#!/usr/bin/env python3
"""Write assets/click.wav: the short click the program plays on its commands.

40 ms, 22050 Hz, mono, 16-bit PCM. The sound is a quickly decaying mix of
two tones and a little seeded noise, so the file comes out the same on every
run. Standard library only:

    python3 tools/make_click.py [output path]
"""

import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
DURATION = 0.040          # seconds
PEAK = 0.6                # of full scale


def samples():
    rng = random.Random(1998)
    count = int(RATE * DURATION)
    attack = int(RATE * 0.0015)
    for i in range(count):
        t = i / RATE
        envelope = math.exp(-t / 0.006)
        if i < attack:                      # soft start: no pop at sample 0
            envelope *= i / attack
        if i > count - 40:                  # and a clean end
            envelope *= (count - i) / 40
        tone = 0.65 * math.sin(2 * math.pi * 1900 * t) + 0.25 * math.sin(2 * math.pi * 3700 * t)
        noise = 0.10 * (rng.random() * 2 - 1)
        yield PEAK * envelope * (tone + noise)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets" / "click.wav"
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples())
    with wave.open(str(out), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    print(f"{out}: {len(frames) // 2} samples, {len(frames) + 44} bytes")


if __name__ == "__main__":
    main()
