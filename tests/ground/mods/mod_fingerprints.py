#!/usr/bin/env python3
"""The two fingerprints of a mod report, worked out with hashlib and zipfile
apart from the game's code.

mod_fingerprints.py MODS_FOLDER NAME... [--data "LINE"]...

NAME: the used mods in resolution order, each the folder MODS_FOLDER/NAME or
the archive MODS_FOLDER/NAME.zip (whose root is the one top folder holding
manifest.txt when the archive has no manifest.txt of its own). --data: one
data override line as "<key> = <value>", given in any order.

Prints the content fingerprint and the gameplay fingerprint, one a line
(an empty line for an empty fingerprint).
"""

import hashlib
import os
import sys
import zipfile

COSMETIC_FILES = {"TDX", "FNT", "QSN", "VPK"}


def mod_files(mods, name):
    folder = os.path.join(mods, name)
    if os.path.isdir(folder):
        files = {}
        for top, _, names in os.walk(folder):
            for file_name in names:
                full = os.path.join(top, file_name)
                if os.path.islink(full) or not os.path.isfile(full):
                    continue
                relative = os.path.relpath(full, folder).replace(os.sep, "/")
                with open(full, "rb") as f:
                    files[relative.encode("utf-8", "surrogateescape")] = f.read()
        return files
    with zipfile.ZipFile(folder + ".zip") as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        prefix = ""
        if "manifest.txt" not in names:
            tops = {n.split("/")[0] for n in names}
            if len(tops) == 1 and tops.pop() + "/manifest.txt" in names:
                prefix = names[0].split("/")[0] + "/"
        return {n[len(prefix):].encode("utf-8"): archive.read(n)
                for n in names if n.startswith(prefix)}


def hex_sha(data):
    return hashlib.sha256(data).hexdigest()


def main(argv):
    mods, rest = argv[1], argv[2:]
    names, data = [], []
    while rest:
        if rest[0] == "--data":
            data.append(rest[1])
            rest = rest[2:]
        else:
            names.append(rest[0])
            rest = rest[1:]

    text = b""
    winning = {}
    for name in names:
        files = mod_files(mods, name)
        text += b"mod " + name.upper().encode() + b"\n"
        for relative in sorted(files):
            text += relative + b" " + hex_sha(files[relative]).encode() + b"\n"
            if relative.startswith(b"files/"):
                winning.setdefault(relative[len(b"files/"):].decode().upper(), files[relative])
    content = hex_sha(text) if names else ""

    lines = []
    for key, data_bytes in winning.items():
        last = key.rsplit("/", 1)[-1]
        extension = last.rsplit(".", 1)[1] if "." in last else None
        if extension not in COSMETIC_FILES:
            lines.append(("files " + key + " " + hex_sha(data_bytes) + "\n").encode())
    lines += [("data " + line + "\n").encode() for line in data]
    gameplay = hex_sha(b"".join(sorted(lines))) if lines else ""
    print(content)
    print(gameplay)


if __name__ == "__main__":
    main(sys.argv)
