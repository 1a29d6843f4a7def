#!/usr/bin/env python3
"""Writes mod reports with Python's struct and hashlib, apart from the C++
codec, as a C++ table for the tests:

  mod_report_writer.py OUT.inc

Each record: kind (byte), fingerprint (string16), enabled count, cosmetic and
gameplay entry counts (u32), summary (string16) and, unless the report stands
for an older build, the gameplay fingerprint (string16); little-endian, a
string16 being a u16 byte count and the bytes. Fingerprints are SHA-256
digests in lower-case hexadecimal. Each row of the table holds the name, the
fields as written and the bytes; `valid` is false for records a reader must
refuse.
"""
import hashlib
import struct
import sys


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()


def string16(data):
    if isinstance(data, str):
        data = data.encode()
    return struct.pack("<H", len(data)) + data


def record(kind, fingerprint, enabled, cosmetic, gameplay, summary, gameplay_fp, old=False):
    data = struct.pack("<B", kind) + string16(fingerprint)
    data += struct.pack("<III", enabled, cosmetic, gameplay) + string16(summary)
    if not old:
        data += string16(gameplay_fp)
    return data


HOST_ALL = digest("host: gameplay pack and skins")
HOST_GAMEPLAY = digest("gameplay pack")
OTHER_GAMEPLAY = digest("another gameplay pack")
SKINS = digest("skins only")
JOINER_ALL = digest("joiner: gameplay pack and other skins")

# name, valid, kind, fingerprint, enabled, cosmetic, gameplay, summary, gameplay fp, old
REPORTS = [
    ("none", True, 0, "", 0, 0, 0, "", "", False),
    ("cosmetic", True, 1, SKINS, 2, 2, 0, "two skins", "", False),
    ("host_gameplay", True, 2, HOST_ALL, 3, 1, 2, "gameplay pack, skins", HOST_GAMEPLAY, False),
    ("same_gameplay_other_skins", True, 2, JOINER_ALL, 2, 1, 1, "gameplay pack, other skins",
     HOST_GAMEPLAY, False),
    ("other_gameplay_one", True, 2, OTHER_GAMEPLAY, 1, 0, 1, "another pack", OTHER_GAMEPLAY, False),
    ("other_gameplay_mixed", True, 2, OTHER_GAMEPLAY, 3, 2, 1, "", OTHER_GAMEPLAY, False),
    ("host_everything", True, 2, HOST_ALL, 3, 1, 2, "", HOST_GAMEPLAY, False),
    ("old_gameplay", True, 2, OTHER_GAMEPLAY, 1, 0, 1, "older build", "", True),
    ("old_cosmetic", True, 1, SKINS, 2, 2, 0, "older build", "", True),
    ("summary_200", True, 0, "", 0, 0, 0, "s" * 200, "", False),
    ("kind_3", False, 3, "", 0, 0, 0, "", "", False),
    ("fingerprint_63", False, 1, SKINS[:63], 1, 1, 0, "", "", False),
    ("fingerprint_upper", False, 1, SKINS[:-1] + "A", 1, 1, 0, "", "", False),
    ("gameplay_fingerprint_upper", False, 2, OTHER_GAMEPLAY, 1, 0, 1, "",
     OTHER_GAMEPLAY.upper(), False),
    ("summary_201", False, 0, "", 0, 0, 0, "s" * 201, "", False),
]


DIGEST_INPUTS = [b"", b"abc", b"a" * 55, b"a" * 56, b"b" * 64, bytes(range(256)) * 4 + b"tail"]


STRUCT = """#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct PythonModReport {
    std::string_view name;
    bool valid;  // false: a reader must refuse the bytes
    bool old;    // no gameplay fingerprint field, as an older build writes
    std::uint8_t kind;
    std::string_view fingerprint;
    std::uint32_t enabled_mods;
    std::uint32_t cosmetic_entries;
    std::uint32_t gameplay_entries;
    std::string_view summary;
    std::string_view gameplay_fingerprint;
    std::vector<unsigned char> bytes;
};
"""


LOOKUP = """
inline const PythonModReport& python_mod_report(std::string_view name) {
    for (const PythonModReport& r : kPythonModReports) {
        if (r.name == name) {
            return r;
        }
    }
    throw std::runtime_error("no Python report named " + std::string(name));
}
"""


def cpp_bytes(data):
    return "{" + ", ".join(str(b) for b in data) + "}"


def main():
    rows = []
    for name, valid, kind, fp, enabled, cosmetic, gameplay, summary, gfp, old in REPORTS:
        data = record(kind, fp, enabled, cosmetic, gameplay, summary, gfp, old)
        rows.append(
            f'    {{"{name}", {str(valid).lower()}, {str(old).lower()}, {kind}, "{fp}", {enabled}, '
            f'{cosmetic}, {gameplay}, "{summary}", "{gfp}", {cpp_bytes(data)}}},')
    # A valid record cut anywhere before its summary ends is refused too.
    full = record(1, SKINS, 2, 2, 0, "two skins", "")
    with open(sys.argv[1], "w") as out:
        out.write("// Written by mod_report_writer.py; do not edit.\n")
        out.write(STRUCT)
        out.write("inline const PythonModReport kPythonModReports[] = {\n")
        out.write("\n".join(rows) + "\n};\n")
        out.write(f"inline const std::vector<unsigned char> kPythonCosmeticRecord = {cpp_bytes(full)};\n")
        out.write(LOOKUP)
        # Digests as hashlib computes them, over inputs around the block edges.
        out.write("struct PythonDigest {\n    std::vector<unsigned char> input;\n"
                  "    std::string_view hex;\n};\n")
        out.write("inline const PythonDigest kPythonDigests[] = {\n")
        for data in DIGEST_INPUTS:
            out.write(f'    {{{cpp_bytes(data)}, "{hashlib.sha256(data).hexdigest()}"}},\n')
        out.write("};\n")


if __name__ == "__main__":
    main()
