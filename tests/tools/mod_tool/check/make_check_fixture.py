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
fixtures = os.path.join(here, "..", "..", "..", "port", "formats", "sound", "sound_fixtures.py")
exec(compile(open(fixtures).read().rsplit("\nmain()", 1)[0], fixtures, "exec"))
sys.path.insert(0, os.path.join(here, "..", "cli"))
from make_disc_fixture import hog  # noqa: E402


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
    frames = [random_frame(rng) for _ in range(9)] + [random_frame(rng, 1)]

    def sample(blocks, loop_start=None, loops=False):
        data = b""
        for b in range(blocks):
            flags = 4 if b == loop_start else 0
            if b == blocks - 1:
                flags |= 1 | (2 if loops else 0)
            data += bytes([0x12, flags]) + bytes(14)
        return data

    body = sample(3) + sample(4, 1, True) + sample(2)
    tones = [(60, 0, 0), (48, 10, 0), (-60, 0, 48), (-48, 0, 112)]
    grains = [(1, 0), (1, 20), (2, 0), (1, 40), (1, 60)]
    sounds = [(2, 0), (2, 2), (1, 4), (0, 0), (1, 1)]
    names = [(b"FIRST", 0), (b"SIXTEEN_CHARS_AB", 1), (b"THIRD", 2)]
    files = {
        "GAMEDATA/COMMON/WEAPONS.WDB": wdb([("Pistol", 12), ("SocomSilenced", 30), ("socomsilenced", 5)]),
        "GAMEDATA/COMMON/PLAIN.DAT": bytes(10),
        "GAMEDATA/TOKYO/SND.HOG": hog([("SHOT.QSN", qsn(frames, 22050)),
                                       ("WEPS.BNK", bank(sounds, tones, grains, body, names))]),
        "ZMEDIA/ZMOVIES.HOG": hog([("INTRO.MVX", mvx(video)), ("CLIP.MVX", mvx(video))]),
    }
    for path, payload in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(payload)


main()
