#!/usr/bin/env python3
"""Writes the files of the mod tool's disc fixture and what the tool must make of them.

    make_disc_fixture.py FOLDER

FOLDER/root holds the image's files (xorriso makes the image from it). FOLDER/expected
holds the listing `members` must print for GAMEDATA/COMMON/SKL.HOG and sha256.txt, the
SHA-256 and size of the bytes every disc path names ("<digest> <size> <upper-case disc
path>"). The HOG
archives are laid out here with struct, apart from the tool's own reader: a 20-byte
header (tag, count, offset table position, name block position, data position), count + 1
offsets relative to the data, the names each ended by a zero byte, then the data.
"""
import hashlib
import random
import struct
import sys
from pathlib import Path


def hog(members):
    """members: list of (name, bytes)."""
    table = 20
    names = table + 4 * (len(members) + 1)
    name_block = b"".join(name.encode("ascii") + b"\0" for name, _ in members)
    data_at = names + len(name_block)
    offsets, data = [], b""
    for _, payload in members:
        offsets.append(len(data))
        data += payload
    offsets.append(len(data))
    header = struct.pack("<5I", 0x21474F48, len(members), table, names, data_at)
    return header + struct.pack(f"<{len(offsets)}I", *offsets) + name_block + data


class Node:
    """A member: plain bytes, or an archive of child nodes."""

    def __init__(self, name, payload=None, children=None):
        self.name = name
        self.children = children
        self.bytes = hog([(c.name, c.bytes) for c in children]) if children is not None else payload


def listing(nodes, depth, lines):
    # What `members` prints below a path: two spaces more a level, archives
    # opened down to depth 4, texture members never opened.
    for node in nodes:
        lines.append(" " * (2 + 2 * depth) + f"{node.name}  {len(node.bytes)}")
        opened = depth <= 3 and not (len(node.name) >= 5 and node.name.upper().endswith(".TDX"))
        if opened and node.children is not None:
            listing(node.children, depth + 1, lines)


def main():
    folder = Path(sys.argv[1])
    root = folder / "root"
    expected = folder / "expected"
    rng = random.Random(33)

    def noise(size):
        return bytes(rng.getrandbits(8) for _ in range(size))

    # Five archives one inside the other: the listing stops opening at the fifth.
    leaf = Node("LEAF.BIN", noise(10))
    nest = Node("NEST5.HOG", children=[leaf])
    for level in (4, 3, 2, 1):
        nest = Node(f"NEST{level}.HOG", children=[nest, Node(f"N{level}.DAT", noise(level * 3))])
    # A texture member that happens to parse as an archive must still not be opened.
    icon = Node("ICON.TDX", children=[Node("NOT_LISTED.BIN", noise(4))])
    tex = Node("TEX.HOG", children=[icon, Node("WALL.TDX", noise(96))])
    # Archives named ".." five deep: exported under files/GAMEDATA/COMMON/SKL.HOG,
    # the innermost member would land beside the output folder.
    dots = Node("ESCAPE.BIN", noise(23))
    for _ in range(5):
        dots = Node("..", children=[dots])
    skl = [
        Node("MALE.SKL", noise(300)),
        Node("lower.bin", noise(17)),
        Node("INNER.HOG", children=[Node("A.BIN", noise(40)), tex, Node("EMPTY.BIN", b"")]),
        nest,
        dots,
        Node("C:EVIL.BIN", noise(5)),
    ]
    files = {
        "GAMEDATA/COMMON/SKL.HOG": hog([(n.name, n.bytes) for n in skl]),
        # Above 8 MiB: read in more than one read.
        "GAMEDATA/COMMON/BIG.DAT": noise(1024) * (8 * 1024 + 3) + noise(777),
        "GAMEDATA/LEVEL1/DATA.POP": noise(2048),
        "README.TXT": b"not an archive\n",
    }
    for path, payload in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(payload)

    expected.mkdir(parents=True, exist_ok=True)
    lines = [f"GAMEDATA/COMMON/SKL.HOG ({len(files['GAMEDATA/COMMON/SKL.HOG'])} bytes)"]
    listing(skl, 0, lines)
    (expected / "members-skl.txt").write_text("\n".join(lines) + "\n")

    digests = dict(files)

    def add(prefix, nodes):
        for node in nodes:
            key = f"{prefix}/{node.name.upper()}"
            digests[key] = node.bytes
            if node.children is not None:
                add(key, node.children)

    add("GAMEDATA/COMMON/SKL.HOG", skl)
    with open(expected / "sha256.txt", "w") as out:
        for key, payload in sorted(digests.items()):
            out.write(f"{hashlib.sha256(payload).hexdigest()} {len(payload)} {key}\n")


if __name__ == "__main__":
    main()
