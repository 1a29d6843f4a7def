"""Writes the sound files of the check tests' disc into the folder given:
the stream and bank writers of the sound format tests, used as a library.

TRACK1.VPK: 2 channels at 44100 Hz, 32000 bytes a channel (56000 frames).
SHOT.qsn: 10 blocks at 22050 Hz. SHORT.QSN: 40 bytes. WEPS.BNK: the named
bank of the format tests (sample 0 played by FIRST and #4, sample 1 looping
by SIXTEEN_CHARS_AB, sample 2 by THIRD)."""
import os
import random
import sys

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "..", "ground", "formats", "sound", "sound_fixtures.py")
source = open(fixtures).read().rsplit("\nmain()", 1)[0]
exec(compile(source, fixtures, "exec"))


def sample(blocks, loop_start=None, loops=False):
    data = b""
    for b in range(blocks):
        flags = 4 if b == loop_start else 0
        if b == blocks - 1:
            flags |= 1 | (2 if loops else 0)
        data += bytes([0x12, flags]) + bytes(14)
    return data


def weps_bank():
    """Sample 0 played by FIRST and #4, 1 looping by SIXTEEN_CHARS_AB, 2 by THIRD."""
    body = sample(3) + sample(4, 1, True) + sample(2)
    tones = [(60, 0, 0), (48, 10, 0), (-60, 0, 48), (-48, 0, 112)]
    grains = [(1, 0), (1, 20), (2, 0), (1, 40), (1, 60)]
    sounds = [(2, 0), (2, 2), (1, 4), (0, 0), (1, 1)]
    names = [(b"FIRST", 0), (b"SIXTEEN_CHARS_AB", 1), (b"THIRD", 2)]
    return bank(sounds, tones, grains, body, names)


def shot_qsn(rng):
    """Ten blocks at 22050 Hz."""
    return qsn([random_frame(rng) for _ in range(9)] + [random_frame(rng, 1)], 22050)


def main():
    out = sys.argv[1]
    rng = random.Random(138)

    def put(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    channel = [random_frame(rng) for _ in range(2000)]
    put("TRACK1.VPK", vpk(2, [channel, list(channel)], 0x1000, 44100))
    shot = shot_qsn(rng)
    put("SHOT.qsn", shot)
    put("SHORT.QSN", shot[:40])
    put("WEPS.BNK", weps_bank())


if __name__ == "__main__":
    main()
