#!/usr/bin/env python3
"""Reads an agent save file apart from the C++ code: unscrambles bytes 8 on
(offset 8 + 9j + i XORed with s + j*t + k[i], s and t the header's bytes 4
and 5), checks the version and the check word, and compares the record
pieces it carries with the expected name and password, and with
INDEX=VALUE arguments the statistic words (statistic i at record +8 + 4i,
the first piece's words for i up to 13).

usage: agent_save_reader.py FILE NAME PASSWORD [INDEX=VALUE ...]"""

import struct
import sys

KEY = b"TvkBrnth9"


def fail(text):
    print(text)
    sys.exit(1)


def main():
    path, name, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
    data = bytearray(open(path, "rb").read())
    if len(data) < 8 + 4 or len(data) % 4:
        fail("a save of %d bytes" % len(data))
    s, t = data[4], data[5]
    for off in range(8, len(data)):
        j, i = divmod(off - 8, 9)
        data[off] ^= (s + j * t + KEY[i]) & 0xFF
    version, = struct.unpack_from("<I", data, 0)
    if version != 17:
        fail("version %d" % version)
    check = 0
    for (w,) in struct.iter_unpack("<I", data[:-4]):
        check ^= w
    if check != struct.unpack_from("<I", data, len(data) - 4)[0]:
        fail("the check word differs")
    # Pieces in file order: record 8..64, 132..164, 2220..2236 (the name's
    # first 16 bytes), 2252..2268 (the password), ...
    pos = 8 + 56 + 32
    stored_name = bytes(data[pos:pos + 16]).split(b"\0")[0]
    stored_password = bytes(data[pos + 16:pos + 32]).split(b"\0")[0]
    if stored_name != name[:16]:
        fail("name %r" % stored_name)
    if stored_password != password:
        fail("password %r" % stored_password)
    for expected in sys.argv[4:]:
        index, value = (int(part) for part in expected.split("="))
        if not 0 <= index <= 13:
            fail("statistic %d is not in the first piece" % index)
        stored, = struct.unpack_from("<i", data, 8 + 4 * index)
        if stored != value:
            fail("statistic %d is %d, not %d" % (index, stored, value))


if __name__ == "__main__":
    main()
