#!/usr/bin/env python3
"""Checks what a PulseAudio null sink heard (parec's raw 48 kHz stereo,
16 bits) for short sounds in a given order, as a person hears one sound and
then the next.

usage: check_heard_sounds.py <raw> <Hz> [<Hz> ...]

The left channel is cut into bursts: runs of samples above 200 whose gaps
are shorter than 20 ms. A burst's pitch is the strongest frequency of its
first 60 ms (numpy's FFT, zero-padded). The pitches given must be found, each
within 15 Hz, among the bursts' pitches in that order (other bursts may come
between them: a busy machine's underrun may split a sound in two). Nothing is
printed when they are; otherwise what was heard."""

import sys

import numpy as np

RATE = 48000


def bursts(left):
    loud = np.flatnonzero(np.abs(left) > 200)
    found = []
    if len(loud) == 0:
        return found
    start = previous = loud[0]
    for at in list(loud[1:]) + [None]:
        if at is not None and at - previous < RATE // 50:
            previous = at
            continue
        window = left[start:min(previous + 1, start + RATE * 6 // 100)]
        size = 1 << 17
        spectrum = np.abs(np.fft.rfft(window * np.hanning(len(window)), size))
        pitch = (int(np.argmax(spectrum[1:])) + 1) * RATE / size
        found.append((start / RATE, (previous + 1 - start) / RATE, pitch))
        if at is not None:
            start = previous = at
    return found


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    wanted = [float(v) for v in argv[2:]]
    with open(argv[1], "rb") as f:
        data = f.read()
    samples = np.frombuffer(data[:len(data) // 4 * 4], dtype="<i2").reshape(-1, 2)[:, 0].astype(np.float64)
    heard = bursts(samples)
    next_wanted = 0
    for _, _, pitch in heard:
        if next_wanted < len(wanted) and abs(pitch - wanted[next_wanted]) <= 15:
            next_wanted += 1
    if next_wanted < len(wanted):
        told = ", ".join("%.0f Hz at %.2f s (%.3f s)" % (pitch, at, length) for at, length, pitch in heard)
        raise SystemExit("no %.0f Hz sound%s in the %.1f s heard: %s" %
                         (wanted[next_wanted], " after the %.0f Hz one" % wanted[next_wanted - 1]
                          if next_wanted else "", len(samples) / RATE, told or "silence"))


if __name__ == "__main__":
    main(sys.argv)
