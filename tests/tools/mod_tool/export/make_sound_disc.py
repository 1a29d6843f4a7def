#!/usr/bin/env python3
"""Writes the files of the export-sounds disc into FOLDER (xorriso makes the
image from it), with the sound format tests' stream and bank writers:

    make_sound_disc.py FOLDER

GAMEDATA/TOKYO/SND.HOG: SHOT.QSN (10 blocks at 22050 Hz), SHORT.QSN (its
first 40 bytes, not decodable), WEPS.BNK (samples 0 to 2, sample 1
looping) and RAW.QSN (bytes without a QSN header). ZMEDIA/MUSIC.HOG: X.VPK (two channels at 44100 Hz, 2000 blocks a
channel). GAMEDATA/OUTER.HOG: INNER.HOG holding WEPS.BNK. GAMEDATA/PLAIN.DAT:
no sound. GAMEDATA/MADEUP/SND.HOG: WEPS.BNK again, in a level folder of a name no
shipped level has.
"""
import os
import random
import sys
from pathlib import Path

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "check"))
sys.path.insert(0, os.path.join(here, "..", "cli"))
from make_disc_fixture import hog  # noqa: E402
from sound_disc_files import random_frame, shot_qsn, vpk, weps_bank  # noqa: E402


def main():
    root = Path(sys.argv[1])
    rng = random.Random(139)
    shot = shot_qsn(rng)
    channel = [random_frame(rng) for _ in range(2000)]
    files = {
        "GAMEDATA/TOKYO/SND.HOG": hog([("SHOT.QSN", shot), ("SHORT.QSN", shot[:40]),
                                       ("WEPS.BNK", weps_bank()), ("RAW.QSN", bytes(range(64)))]),
        "ZMEDIA/MUSIC.HOG": hog([("X.VPK", vpk(2, [channel, list(channel)], 0x1000, 44100))]),
        "GAMEDATA/OUTER.HOG": hog([("INNER.HOG", hog([("WEPS.BNK", weps_bank())]))]),
        "GAMEDATA/PLAIN.DAT": bytes(10),
        # A level folder of a name no shipped level has, as a made-up disc's.
        "GAMEDATA/MADEUP/SND.HOG": hog([("WEPS.BNK", weps_bank())]),
    }
    for path, payload in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(payload)


main()
