"""Reads an export-textures mod folder as a mod maker's script would: the
index through Python's csv module, every PNG decoded with zlib alone, and
each by-hash file name checked against a 64-bit FNV-1a over the width, the
height (four bytes each, least significant first) and the pixels."""

import csv
import os
import struct
import sys
import zlib


def fnv1a(data: bytes) -> int:
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 4 * width
    pixels = bytearray()
    for row in range(height):
        line = raw[row * (stride + 1):(row + 1) * (stride + 1)]
        assert line[0] == 0, "rows are written without a filter"
        pixels += line[1:]
    return width, height, bytes(pixels)


def main(folder):
    with open(os.path.join(folder, "textures_index.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    assert rows, "no rows"
    for row in rows:
        width, height, pixels = read_png(os.path.join(folder, row["file"]))
        assert (width, height) == (int(row["width"]), int(row["height"])), row
        digest = fnv1a(struct.pack("<II", width, height) + pixels)
        assert "%016x" % digest == row["content_hash"], row
        if "/by-hash/" in row["file"]:
            assert os.path.basename(row["file"]) == "%016x.png" % digest, row
    print(len(rows))


if __name__ == "__main__":
    main(sys.argv[1])
