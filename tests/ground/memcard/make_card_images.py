#!/usr/bin/env python3
"""A model of the console memory-card image, written apart from the C++
code: ECC, formatting, folder writes with their cluster order, and a reader.
Writes card images beside the generated source and, in the source, their
paths and the folders each one should list."""

import os
import struct
import sys

T = (5, 6, 7, 8, 9, 2026)  # seconds, minutes, hours, day, month, year
MASKS = (0x55, 0x33, 0x0F, 0x00, 0xAA, 0xCC, 0xF0)
LAST, FREE, USED = 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000


def parity(v):
    return bin(v).count("1") & 1


def ecc(chunk):
    column, line0, line1 = 0x77, 0x7F, 0x7F
    for i, b in enumerate(chunk):
        column ^= sum(parity(b & m) << j for j, m in enumerate(MASKS))
        if parity(b):
            line0 ^= (~i) & 0xFF
            line1 ^= i
    return bytes((column, line0 & 0x7F, line1 & 0x7F))


def stamp(t):
    s, mi, h, d, mo, y = t
    return bytes((0, s, mi, h, d, mo)) + struct.pack("<H", y)


def entry(mode, length, created, cluster, position, modified, name):
    e = bytearray(512)
    struct.pack_into("<HHI", e, 0, mode, 0, length)
    e[8:16] = stamp(created)
    struct.pack_into("<II", e, 0x10, cluster, position)
    e[0x18:0x20] = stamp(modified)
    raw = name.encode("latin-1")
    assert len(raw) < 32
    e[0x40:0x40 + len(raw)] = raw
    return bytes(e)


class Card:
    def __init__(self, page, ppc, clusters, first, alloc, indirect, ecc_on):
        self.page, self.ppc, self.clusters = page, ppc, clusters
        self.first, self.alloc, self.indirect, self.ecc_on = first, alloc, indirect, ecc_on
        self.stride = page + 16 if ecc_on else page
        self.m = page * ppc
        self.img = bytearray(b"\xff" * (self.stride * ppc * clusters))

    def write_cluster(self, c, data):
        assert len(data) <= self.m
        data = bytes(data) + bytes(self.m - len(data))
        for i in range(self.ppc):
            at = (c * self.ppc + i) * self.stride
            page = data[i * self.page:(i + 1) * self.page]
            self.img[at:at + self.page] = page
            if self.ecc_on:
                spare = bytearray(b"\xff" * 16)
                for j in range(min(self.page // 128, 4)):
                    spare[3 * j:3 * j + 3] = ecc(page[128 * j:128 * j + 128])
                self.img[at + self.page:at + self.stride] = spare

    def read_cluster(self, c):
        out = b""
        for i in range(self.ppc):
            at = (c * self.ppc + i) * self.stride
            out += self.img[at:at + self.page]
        return out

    def fat_place(self, n):
        k = self.m // 4
        f = n // k
        ind = self.read_cluster(self.indirect[f // k])
        fat_cluster = struct.unpack_from("<I", ind, 4 * (f % k))[0]
        return fat_cluster, 4 * (n % k)

    def fat(self, n):
        c, off = self.fat_place(n)
        return struct.unpack_from("<I", self.read_cluster(c), off)[0]

    def set_fat(self, n, v):
        c, off = self.fat_place(n)
        data = bytearray(self.read_cluster(c))
        struct.pack_into("<I", data, off, v)
        self.write_cluster(c, data)

    def chain(self, first):
        out = []
        while first != LAST:
            out.append(first)
            nxt = self.fat(first)
            first = LAST if nxt == LAST else nxt & ~USED
        return out

    def read_chain(self, first, count):
        out = b""
        for c in self.chain(first):
            out += self.read_cluster(c + self.first)
        assert len(out) >= count
        return out[:count]

    def write_chain(self, clusters, data):
        for i, c in enumerate(clusters):
            self.set_fat(c, (clusters[i + 1] | USED) if i + 1 < len(clusters) else LAST)
            self.write_cluster(c + self.first, data[i * self.m:(i + 1) * self.m])

    def entries(self, data):
        for i in range(len(data) // 512):
            e = data[512 * i:512 * i + 512]
            mode, _, length = struct.unpack_from("<HHI", e, 0)
            cluster = struct.unpack_from("<I", e, 0x10)[0]
            name = e[0x40:0x60].split(b"\0")[0].decode("latin-1")
            yield i, mode, length, cluster, name, e

    def write_folder(self, name, files, t):
        ceil = lambda n: (n + self.m - 1) // self.m
        root_chain = self.chain(0)
        root = bytearray(self.read_chain(0, self.m * len(root_chain)))
        count = struct.unpack_from("<I", root, 4)[0]
        slot, free_slot, created, old = None, None, t, []
        for i, mode, length, cluster, ename, e in self.entries(root[:512 * count]):
            if i < 2:
                continue
            if not mode & 0x8000:
                free_slot = i if free_slot is None else free_slot
            elif ename == name:
                slot, old = i, []
                created = (e[9], e[10], e[11], e[12], e[13], struct.unpack_from("<H", e, 14)[0])
                folder = self.read_chain(cluster, 512 * length)
                for _, fm, fl, fc, fn, _ in self.entries(folder):
                    if fm & 0x8000 and fm & 0x10 and fn not in (".", "..") and fl:
                        old += self.chain(fc)
                old += self.chain(cluster)
        if slot is None:
            slot = free_slot if free_slot is not None else count
        new_count = max(count, slot + 1)
        growth = ceil(new_count * 512) - min(len(root_chain), ceil(new_count * 512))
        table = [self.fat(n) for n in range(self.alloc)]
        for c in old:
            table[c] &= ~USED
            self.set_fat(c, self.fat(c) & ~USED)
        cursor = [0]

        def take(n):
            got = []
            for _ in range(n):
                while table[cursor[0]] & USED:
                    cursor[0] += 1
                table[cursor[0]] = LAST
                got.append(cursor[0])
                cursor[0] += 1
            return got

        if growth:
            grown = take(growth)
            root += bytes(self.m * growth)
            links = [root_chain[-1]] + grown
            for a, b in zip(links, links[1:]):
                self.set_fat(a, b | USED)
            self.set_fat(grown[-1], LAST)
        dir_clusters = take(ceil((len(files) + 2) * 512))
        directory = bytearray(len(dir_clusters) * self.m)
        directory[0:512] = entry(0x8427, 0, created, 0, slot, t, ".")
        directory[512:1024] = entry(0x8427, 0, created, 0, 0, t, "..")
        for i, (fname, data) in enumerate(files):
            clusters = take(ceil(len(data)))
            self.write_chain(clusters, data)
            directory[512 * (2 + i):512 * (3 + i)] = entry(
                0x8497, len(data), t, clusters[0] if clusters else LAST, 0, t, fname)
        self.write_chain(dir_clusters, directory)
        root[512 * slot:512 * slot + 512] = entry(0x8427, len(files) + 2, created, dir_clusters[0], 0, t, name)
        struct.pack_into("<I", root, 4, new_count)
        for i, c in enumerate(self.chain(0)):
            self.write_cluster(c + self.first, root[i * self.m:(i + 1) * self.m])

    def folders(self):
        root = self.read_chain(0, 512)
        count = struct.unpack_from("<I", root, 4)[0]
        out = []
        for _, mode, length, cluster, name, _ in self.entries(self.read_chain(0, 512 * count)):
            if mode & 0x8000 and mode & 0x20 and name not in (".", ".."):
                files = []
                for _, fm, fl, fc, fn, _ in self.entries(self.read_chain(cluster, 512 * length)):
                    if fm & 0x8000 and fm & 0x10:
                        files.append((fn, self.read_chain(fc, fl) if fl else b""))
                out.append((name, files))
        return out


def superblock(page, ppc, clusters, first, alloc, indirect):
    sb = bytearray(512)
    sb[0x150:] = b"\xff" * (512 - 0x150)
    sb[0:36] = b"Zent VQ3 Memory Card Format 1.2.0.0\0"
    struct.pack_into("<HHHHIIII", sb, 0x28, page, ppc, 16, 0xFF00, clusters, first, alloc, 0)
    struct.pack_into("<II", sb, 0x40, 1023, 1022)
    struct.pack_into("<32I", sb, 0x50, *(indirect + [0] * (32 - len(indirect))))
    struct.pack_into("<32I", sb, 0xD0, *([LAST] * 32))
    struct.pack_into("<BBH", sb, 0x150, 2, 0x2B, 0xFFFF)
    struct.pack_into("<IIII", sb, 0x154, page * ppc, page * ppc // 4, 16 // ppc, LAST)
    sb[0x164:0x170] = bytes(12)
    struct.pack_into("<I", sb, 0x170, 8001)
    return sb


def format_card(page, ppc, clusters, ecc_on):
    """A card laid out like the standard one: indirect cluster 8, then the FAT."""
    k = page * ppc // 4
    fat_clusters = 32 if clusters == 8192 else 1
    first = 9 + fat_clusters
    alloc = clusters - first - (16 if clusters == 8192 else 0)
    card = Card(page, ppc, clusters, first, alloc, [8], ecc_on)
    card.img[0:512] = superblock(page, ppc, clusters, first, alloc, [8])
    card.write_cluster(0, superblock(page, ppc, clusters, first, alloc, [8]))
    if ecc_on:
        card.img[card.stride:2 * card.stride] = b"\xff" * card.stride
    else:
        card.img[card.page:2 * card.page] = b"\xff" * card.page
    ind = bytearray(b"\xff" * card.m)
    struct.pack_into("<%dI" % fat_clusters, ind, 0, *range(9, 9 + fat_clusters))
    card.write_cluster(8, ind)
    for i in range(fat_clusters):
        words = []
        for j in range(k):
            n = k * i + j
            words.append(LAST if n == 0 or n >= alloc else FREE)
        card.write_cluster(9 + i, struct.pack("<%dI" % k, *words))
    card.write_cluster(first, entry(0x8427, 2, T, 0, 0, T, ".") + entry(0xA426, 0, T, 0, 0, T, ".."))
    return card


def pattern(n, seed):
    return bytes((i * 31 + seed * 7 + (i >> 8)) & 0xFF for i in range(n))


def small_card(ecc_on):
    card = format_card(512, 2, 96, ecc_on)
    card.write_folder("BAQRVM-51830", [("0A1B2", pattern(1500, 1)), ("empty", b""), ("OPTS", pattern(9, 2))], T)
    card.write_folder("OTHERGAME-1", [("save.dat", pattern(2048, 3))], T)
    card.write_folder("THIRD", [("one", pattern(100, 4))], T)
    # The first folder grows: its new file chain wraps around the others.
    card.write_folder("BAQRVM-51830", [("0A1B2", pattern(5000, 5)), ("empty", b""), ("OPTS", pattern(9, 2))], T)
    return card


def export_files():
    return [("icon.ico", b"\0\0\1\0" + pattern(3000, 6)), ("icon.sys", pattern(964, 7)),
            ("0A1B3", pattern(20000, 8)), ("OPTIONS", pattern(700, 9))]


def cstr(data):
    return '"' + "".join("\\x%02x" % b for b in data) + '"'


def main():
    out_path = sys.argv[1]
    folder = os.path.join(os.path.dirname(os.path.abspath(out_path)), "card_images")
    os.makedirs(folder, exist_ok=True)
    images = {}
    for label, card in (("small_ecc", small_card(True)), ("small_plain", small_card(False))):
        images[label] = card
    standard = format_card(512, 2, 8192, True)
    images["standard_fresh"] = standard
    with open(os.path.join(folder, "standard_fresh.vq3"), "wb") as f:
        f.write(standard.img)
    exported = format_card(512, 2, 8192, True)
    exported.write_folder("BAQRVM-51830", export_files(), T)
    images["standard_export"] = exported
    lines = ["// Generated by make_card_images.py.", '#include "card_images_model.h"', "namespace tovik::test {",
             "extern const std::vector<CardImageModel> kCardImageModels = {"]
    for label, card in images.items():
        path = os.path.join(folder, label + ".vq3")
        with open(path, "wb") as f:
            f.write(card.img)
        lines.append('{"%s", "%s", {' % (label, path.replace("\\", "/")))
        for name, files in card.folders():
            lines.append('  {"%s", {' % name)
            for fname, data in files:
                lines.append('    {"%s", std::string(%s, %d)},' % (fname, cstr(data), len(data)))
            lines.append("  }},")
        lines.append("}},")
    lines.append("};")
    lines.append("extern const std::vector<std::pair<std::string, std::string>> kCardExportFiles = {")
    for fname, data in export_files():
        lines.append('  {"%s", std::string(%s, %d)},' % (fname, cstr(data), len(data)))
    lines += ["};", "}  // namespace tovik::test"]
    with open(out_path, "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
