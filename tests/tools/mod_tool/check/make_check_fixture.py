#!/usr/bin/env python3
"""Writes the disc files of the mod tool's check-command fixture into FOLDER/root
(xorriso makes the image from it), apart from the tool's own readers:

    make_check_fixture.py FOLDER INTRO_M2V

GAMEDATA/COMMON/WEAPONS.WDB: version 4, three 320-byte records with display
keys Pistol, SocomSilenced and socomsilenced and clips 12, 30 and 5.
GAMEDATA/COMMON/PLAIN.DAT: ten bytes. GAMEDATA/TOKYO/SND.HOG: SHOT.QSN and
WEPS.BNK from the sound format tests' writers. ZMEDIA/ZMOVIES.HOG: INTRO.MVX
and CLIP.MVX, program streams of PES packets around the MPEG-2 stream given
(ffmpeg's), no sound.
"""
import os
import random
import struct
import sys
from pathlib import Path

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "cli"))
from make_disc_fixture import hog  # noqa: E402
from sound_disc_files import shot_qsn, weps_bank  # noqa: E402


def wdb(records):
    out = struct.pack("<iiII", 4, len(records), 0x1234, 0xABCD)
    for key, clip in records:
        record = bytearray(320)
        struct.pack_into("<i", record, 112, clip)
        record[128:128 + len(key)] = key.encode()
        out += bytes(record)
    return out


def mvx(video):
    out = b""
    for at in range(0, len(video), 2000):
        piece = video[at:at + 2000]
        out += bytes([0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8])
        length = 3 + len(piece)
        out += bytes([0, 0, 1, 0xE0, length >> 8, length & 255, 0x81, 0, 0]) + piece
    return out + bytes([0, 0, 1, 0xB9])


def main():
    folder = Path(sys.argv[1])
    video = Path(sys.argv[2]).read_bytes()
    rng = random.Random(138)
    root = folder / "root"
    files = {
        "GAMEDATA/COMMON/WEAPONS.WDB": wdb([("Pistol", 12), ("SocomSilenced", 30), ("socomsilenced", 5)]),
        "GAMEDATA/COMMON/PLAIN.DAT": bytes(10),
        "GAMEDATA/TOKYO/SND.HOG": hog([("SHOT.QSN", shot_qsn(rng)), ("WEPS.BNK", weps_bank())]),
        "ZMEDIA/ZMOVIES.HOG": hog([("INTRO.MVX", mvx(video)), ("CLIP.MVX", mvx(video))]),
    }
    for path, payload in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(payload)


main()
