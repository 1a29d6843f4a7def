#!/usr/bin/env python3
"""Writes long random runs of the bank engine's sound-RAM allocator
(allocations, releases, reservations of given ranges, reverb areas) with the
results, error codes and block records a model of the 129-record free-block
tree, written on its own in Python, gives."""

import random
import sys

RECORDS = 129
TABLE = 0x2416C
SIZE = 24


def record_address(i):
    return TABLE + SIZE * i


class Record:
    def __init__(self):
        self.address = self.size = self.used = 0
        self.parent = self.smaller = self.larger = None


class Ram:
    def __init__(self):
        self.recs = [Record() for _ in range(RECORDS)]
        self.root = None
        self.errors = []

    def reset(self):
        self.recs = [Record() for _ in range(RECORDS)]
        self.root = None
        self.free(0x5040, 0x1FAFBF)

    # The tree: smaller sizes to the left, equal or larger to the right.
    def insert(self, i):
        r = self.recs[i]
        r.used = 1
        if self.root is None:
            self.root = i
            r.parent = None
            return
        node = self.root
        while True:
            n = self.recs[node]
            if r.size < n.size:
                if n.smaller is None:
                    n.smaller = i
                    break
                node = n.smaller
            else:
                if n.larger is None:
                    n.larger = i
                    break
                node = n.larger
        r.parent = node

    def remove(self, i):
        r = self.recs[i]
        if r.parent is None:
            self.root = r.larger
        elif self.recs[r.parent].smaller == i:
            self.recs[r.parent].smaller = r.larger
        else:
            self.recs[r.parent].larger = r.larger
        if r.larger is not None:
            self.recs[r.larger].parent = r.parent
        if r.smaller is not None:
            self.insert(r.smaller)
        r.used = 0
        r.smaller = r.larger = None

    def find(self, i, size):
        while i is not None and self.recs[i].size < size:
            i = self.recs[i].larger
        return i

    def allocate(self, size):
        if size == 0:
            return 0
        size = (size + 63) & ~63
        b = self.find(self.root, size)
        if b is None:
            self.errors.append(0x20)
            return 0
        while True:
            c = self.find(self.recs[b].smaller, size)
            if c is None:
                break
            b = c
        r = self.recs[b]
        got = r.address
        had = r.size
        self.remove(b)
        r.size = had - size
        if had > size:
            r.address += size
            self.insert(b)
        return got

    def fresh(self, i, address, size):
        r = self.recs[i]
        r.address, r.size = address, size
        r.parent = r.smaller = r.larger = None
        self.insert(i)

    def reserve(self, a, s):
        s = (s + 63) & ~63
        c = a + s
        empty = None
        found = False
        d = 0
        for i, r in enumerate(self.recs):
            if not r.used:
                if empty is None:
                    empty = i
                continue
            p, z = r.address, r.size
            if not (p <= a < p + z):
                continue
            self.remove(i)
            if a == p:
                if s > z:
                    self.errors.append(0x22)
                r.address = c
                r.size = max(z - s, 0)
                if r.size:
                    self.insert(i)
                return a
            r.size = a - p
            self.insert(i)
            if c == p + z:
                return a
            found = True
            d = p + z - c
        if not found or empty is None:
            self.errors.append(0x23)
            return 0
        if d < 0:
            self.errors.append(0x22)
            return a
        self.fresh(empty, c, d)
        return a

    def free(self, a, s):
        if s == 0:
            self.errors.append(0x5D)
            return
        s = (s + 63) & ~63
        empty = None
        for i, r in enumerate(self.recs):
            if r.used:
                if r.address + r.size == a:
                    self.remove(i)
                    a = r.address
                    s += r.size
                elif r.address == a + s:
                    self.remove(i)
                    s += r.size
            if empty is None and not r.used:
                empty = i
        if empty is None:
            self.errors.append(0x21)
            return
        self.fresh(empty, a, s)

    def total(self):
        return sum(r.size for r in self.recs if r.used)

    def reverb(self, s):
        s = (s + 63) & ~63
        best = None
        for i, r in enumerate(self.recs):
            if not r.used:
                continue
            e = (r.address + r.size) & ~0x1FFFF
            if r.size >= s and e > r.address and e - r.address >= s:
                if best is None or r.size < self.recs[best[0]].size:
                    best = (i, e)
        if best is None:
            if self.total() >= s:
                self.errors.append(0x58)
            return 0
        return self.reserve(best[1] - s, s)

    def snapshot(self):
        link = lambda i: 0 if i is None else record_address(i)
        words = [link(self.root)]
        for r in self.recs:
            words += [r.address, r.size, r.used, link(r.parent), link(r.smaller), link(r.larger)]
        return words


def run(seed, count):
    rng = random.Random(seed)
    ram = Ram()
    ram.reset()
    taken = []  # ranges handed out and not yet given back
    ops, snapshots = [], []

    def record(kind, a, b, result, before):
        n = len(ops)
        ops.append((kind, a, b, result, ram.total(), before, len(ram.errors) - before))
        if n % 50 == 49:
            snapshots.append((n, ram.snapshot()))

    while len(ops) < count:
        before = len(ram.errors)
        roll = rng.random()
        free_blocks = [r for r in ram.recs if r.used]
        if roll < 0.004:
            ram.reset()
            taken = []
            record(5, 0, 0, 0, before)
        elif roll < 0.008:
            # Many small ranges, every other one given back: more free blocks
            # than there are records.
            burst = []
            for _ in range(rng.randrange(200, 330)):
                before = len(ram.errors)
                got = ram.allocate(64)
                record(1, 0, 64, got, before)
                if got:
                    burst.append(got)
            for k, got in enumerate(burst):
                if k % 2 == 0:
                    before = len(ram.errors)
                    ram.free(got, 64)
                    record(2, got, 64, 0, before)
                else:
                    taken.append((got, 64))
        elif roll < 0.40 or not taken:
            b = rng.choice([0, 1, 63, 64, 65, rng.randrange(1, 0x800), rng.randrange(1, 0x8000),
                            rng.randrange(1, 0x80000), rng.randrange(0x100000, 0x300000)])
            result = ram.allocate(b)
            if result:
                taken.append((result, (b + 63) & ~63))
            record(1, 0, b, result, before)
        elif roll < 0.75:
            k = rng.randrange(len(taken))
            a, s = taken[k]
            if s > 64 and rng.random() < 0.3:
                # Give back only the front or the back of the range.
                part = 64 * rng.randrange(1, s // 64)
                if rng.random() < 0.5:
                    taken[k] = (a + part, s - part)
                    b = part - rng.randrange(0, 64)
                else:
                    taken[k] = (a, part)
                    a, b = a + part, s - part
            else:
                del taken[k]
                b = s - rng.randrange(0, 64)
            if rng.random() < 0.02:
                b = 0
                taken.append((a, s))
            ram.free(a, b)
            record(2, a, b, 0, before)
        elif roll < 0.92:
            if free_blocks and rng.random() < 0.9:
                r = rng.choice(free_blocks)
                a = r.address + 64 * rng.randrange(0, max(r.size // 64, 1))
                room = r.address + r.size - a
                b = rng.choice([room, max(room - 64 * rng.randrange(0, 4), 1), rng.randrange(1, room + 1),
                                room + 64 * rng.randrange(1, 4)])
            else:
                a = 64 * rng.randrange(0, 0x8000)
                b = rng.randrange(1, 0x1000)
            result = ram.reserve(a, b)
            # A range that ran past its block may overlap what is free or
            # handed out: it is forgotten instead of given back.
            if result and 0x22 not in ram.errors[before:]:
                taken.append((a, (b + 63) & ~63))
            record(3, a, b, result, before)
        else:
            b = rng.choice([0x10000, 0x18040, 0x8000, rng.randrange(1, 0x40000), 0x20000])
            result = ram.reverb(b)
            if result:
                taken.append((result, (b + 63) & ~63))
            record(4, 0, b, result, before)
    if (len(ops) - 1) % 50 != 49:
        snapshots.append((len(ops) - 1, ram.snapshot()))
    return ops, ram.errors, snapshots


def main():
    lines = [
        "// Generated by make_sound_ram_cases.py: runs of the sound-RAM allocator with",
        "// the results a model of the free-block tree written in Python gives.",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include \"sound_ram_cases.h\"",
        "namespace tovik::test {",
    ]
    runs = []
    for seed in (1, 2, 3, 4):
        ops, errors, snapshots = run(seed, 4000)
        lines.append(f"static const SoundRamOp kOps{seed}[] = {{" +
                     ",".join("{%d,%du,%du,%du,%du,%d,%d}" % o for o in ops) + "};")
        lines.append(f"static const std::int32_t kErrors{seed}[] = {{0," + ",".join(str(e) for e in errors) + "};")
        lines.append(f"static const std::uint32_t kWords{seed}[] = {{" +
                     ",".join(f"{w}u" for _, words in snapshots for w in words) + "};")
        lines.append(f"static const std::size_t kAt{seed}[] = {{" + ",".join(str(n) for n, _ in snapshots) + "};")
        runs.append((seed, len(ops), len(snapshots)))
    lines.append("const SoundRamRun kSoundRamRuns[] = {" + ",".join(
        f"{{{s}, kOps{s}, {n}, kErrors{s} + 1, kWords{s}, kAt{s}, {k}}}" for s, n, k in runs) + "};")
    lines.append(f"const std::size_t kSoundRamRunCount = {len(runs)};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
