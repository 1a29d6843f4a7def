#!/usr/bin/env python3
"""Reads the WAV of a level's sound capture (48 kHz stereo, 16 bits) with
Python's wave module and checks that it is silent before the sample where a
sound was triggered (or before the sample given last, where another sound of
the run began) and holds the expected tone after it: the strongest
frequency of the left channel (numpy's FFT, zero-padded, with the peak's
parabolic fit) within 1 % of the expected pitch.

usage: check_level_tone.py <wav> <trigger sample> <expected Hz> [<silent until sample>]"""

import sys
import wave

import numpy as np


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    path, start, hertz = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    silent = int(sys.argv[4]) if len(sys.argv) > 4 else start
    with wave.open(path, "rb") as w:
        if w.getframerate() != 48000 or w.getnchannels() != 2 or w.getsampwidth() != 2:
            fail("not 48 kHz 16-bit stereo: %d Hz, %d channels, %d bytes" %
                 (w.getframerate(), w.getnchannels(), w.getsampwidth()))
        frames = w.readframes(w.getnframes())
    samples = np.frombuffer(frames, dtype="<i2").reshape(-1, 2)[:, 0].astype(np.float64)
    if len(samples) < start + 9600:
        fail("only %d frames, the tone window needs %d" % (len(samples), start + 9600))
    before = np.abs(samples[:silent]).max() if silent > 0 else 0
    if before != 0:
        fail("sound before the trigger: peak %d" % before)
    window = samples[start + 1600:start + 9600]
    if np.abs(window).max() < 100:
        fail("no tone after the trigger: peak %d" % np.abs(window).max())
    size = 1 << 18
    spectrum = np.abs(np.fft.rfft(window * np.hanning(len(window)), size))
    k = int(np.argmax(spectrum[1:])) + 1
    a, b, c = spectrum[k - 1], spectrum[k], spectrum[k + 1]
    shift = 0.5 * (a - c) / (a - 2 * b + c)
    found = (k + shift) * 48000.0 / size
    if abs(found - hertz) > 0.01 * hertz:
        fail("the tone is %.2f Hz, not %.2f Hz within 1 %%" % (found, hertz))
    print("OK %.2f Hz" % found)


if __name__ == "__main__":
    main()
