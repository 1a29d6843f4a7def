#!/usr/bin/env python3
"""Sorts lobby list rows the way the lobby lists' rules say, apart from the
C++ code: the name, status and game orders and the 4.4BSD C library's qsort
(Bentley and McIlroy) that puts the rows in display order, equal rows where
that sort leaves them. Random lists of 2 to 40 rows (and a few longer ones,
whose pivot is a median of nine) with many ties, some rows referring to no
entry. Writes, per case, the order, the entries, the rows' entry indexes and
the row keys in sorted order."""

import random
import sys


def wrap32(value):
    return ((value + 2**31) % 2**32) - 2**31


def compare_names(a, b):
    a = a.split("\0", 1)[0].encode("latin-1")
    b = b.split("\0", 1)[0].encode("latin-1")
    return (a > b) - (a < b)


def type_rank(e):
    return {1: 1, 2: 2}.get(e["filter_type"], 5)


def game_status_rank(e):
    return {0: 3, 1: 4}.get(e["status"], type_rank(e))


def status_rank(e):
    return {0: 1, 1: 2}.get(e["status"], 3)


def compare_entries(order, a, b):
    steps = []
    if order == "status":
        steps.append((status_rank(a), status_rank(b)))
    elif order == "game":
        steps.append((type_rank(a), type_rank(b)))
        steps.append((game_status_rank(a), game_status_rank(b)))
    if order != "name":
        steps.append((a["max_players"], b["max_players"]))
        steps.append((a["players"], b["players"]))
    for x, y in steps:
        if x != y:
            return wrap32(x - y)
    return compare_names(a["name"], b["name"])


def bsd_qsort(rows, compare):
    """Sorts the list in place, as the C library's qsort does on an array."""

    def cmp(i, j):
        return compare(rows[i], rows[j])

    def swap(i, j):
        rows[i], rows[j] = rows[j], rows[i]

    def med3(a, b, c):
        if cmp(a, b) < 0:
            return b if cmp(b, c) < 0 else (c if cmp(a, c) < 0 else a)
        return b if cmp(b, c) > 0 else (a if cmp(a, c) < 0 else c)

    def insertion(base, n):
        for m in range(base + 1, base + n):
            l = m
            while l > base and cmp(l - 1, l) > 0:
                swap(l, l - 1)
                l -= 1

    def vecswap(a, b, count):
        for k in range(count):
            swap(a + k, b + k)

    def sort(base, n):
        while True:
            if n < 7:
                insertion(base, n)
                return
            pm = base + n // 2
            if n > 7:
                pl = base
                pn = base + n - 1
                if n > 40:
                    d = n // 8
                    pl = med3(pl, pl + d, pl + 2 * d)
                    pm = med3(pm - d, pm, pm + d)
                    pn = med3(pn - 2 * d, pn - d, pn)
                pm = med3(pl, pm, pn)
            swap(base, pm)
            pa = pb = base + 1
            pc = pd = base + n - 1
            swapped = False
            while True:
                while pb <= pc:
                    r = cmp(pb, base)
                    if r > 0:
                        break
                    if r == 0:
                        swapped = True
                        swap(pa, pb)
                        pa += 1
                    pb += 1
                while pb <= pc:
                    r = cmp(pc, base)
                    if r < 0:
                        break
                    if r == 0:
                        swapped = True
                        swap(pc, pd)
                        pd -= 1
                    pc -= 1
                if pb > pc:
                    break
                swap(pb, pc)
                swapped = True
                pb += 1
                pc -= 1
            if not swapped:
                insertion(base, n)
                return
            end = base + n
            r = min(pa - base, pb - pa)
            vecswap(base, pb - r, r)
            r = min(pd - pc, end - pd - 1)
            vecswap(pb, end - r, r)
            if pb - pa > 1:
                sort(base, pb - pa)
            r = pd - pc
            if r <= 1:
                return
            base = end - r
            n = r

    sort(0, len(rows))


def random_entry(rng):
    return {
        "status": rng.choice([0, 1, 2, 3, 0, 1]),
        "filter_type": rng.choice([0, 1, 2, 3, 4, 5, 1, 2]),
        "max_players": rng.choice([-1, 2, 3, 4, 4, -2**31]),
        "players": rng.choice([-1, 1, 2, 3, 2**31 - 1]),
        "name": rng.choice(["", "Ann", "Anna", "Bo", "bo", "Bo\0x", "\xe9t\xe9", "Zed"]),
    }


def cases():
    rng = random.Random(0x134)
    orders = ["name", "status", "game"]
    for index in range(150):
        order = orders[index % 3]
        n = rng.randint(2, 40) if index % 10 else rng.randint(41, 60)
        pool = [random_entry(rng) for _ in range(rng.randint(1, 6))]
        entries = [dict(rng.choice(pool)) for _ in range(n)]
        rows = []
        for k in range(n):
            entry = k
            if rng.random() < 0.05:
                entry = rng.choice([-1, n, n + 3])
            rows.append((100 + k, entry))

        def compare(x, y):
            if not 0 <= x[1] < n or not 0 <= y[1] < n:
                return 0
            return compare_entries(order, entries[x[1]], entries[y[1]])

        result = list(rows)
        bsd_qsort(result, compare)
        yield order, entries, rows, [key for key, _ in result]


def number(value):
    return "(-2147483647 - 1)" if value == -2**31 else str(value)


def literal(text):
    return '"%s", %d' % ("".join("\\%03o" % ord(c) for c in text), len(text))


def main():
    # The cases go out as flat constant tables, read into kLobbySortCases once
    # at start-up: as nested initialiser lists of std::string every entry was
    # code to compile (about 70 s under the sanitizers); constant tables are data.
    shape, entry_rows, row_entries, sorted_keys = [], [], [], []
    for order, entries, rows, keys in cases():
        shape += [{"name": 0, "status": 1, "game": 2}[order], len(entries)]
        entry_rows += [
            "{%d, %d, %s, %s, %s}"
            % (e["status"], e["filter_type"], number(e["max_players"]), number(e["players"]),
               literal(e["name"]))
            for e in entries
        ]
        row_entries += [str(entry) for _, entry in rows]
        sorted_keys += [str(key) for key in keys]
    lines = [
        "// Written by make_lobby_sort_model.py.",
        '#include "lobby_sort_model.h"',
        "",
        "#include <cstddef>",
        "#include <iterator>",
        "",
        "namespace tovik::test {",
        "namespace {",
        "",
        "struct LobbySortEntryRow {",
        "    std::int32_t status, filter_type, max_players, players;",
        "    const char* name;",
        "    std::size_t name_size;",
        "};",
        "",
    ]

    def table(kind, name, items, per_line):
        lines.append("constexpr %s %s[] = {" % (kind, name))
        for k in range(0, len(items), per_line):
            lines.append("    " + ", ".join(items[k:k + per_line]) + ",")
        lines.append("};")

    lines.append("// Per case: its order and its entry count (each case has as many rows).")
    table("std::int32_t", "kLobbySortShape", [str(x) for x in shape], 16)
    table("LobbySortEntryRow", "kLobbySortEntryRows", entry_rows, 4)
    table("std::int32_t", "kLobbySortRowEntries", row_entries, 16)
    table("std::int32_t", "kLobbySortSortedKeys", sorted_keys, 16)
    lines += [
        "",
        "std::vector<LobbySortCase> read_lobby_sort_cases() {",
        "    std::vector<LobbySortCase> cases;",
        "    std::size_t entry = 0, row = 0;",
        "    for (std::size_t shape = 0; shape + 1 < std::size(kLobbySortShape); shape += 2) {",
        "        LobbySortCase& c = cases.emplace_back();",
        "        c.order = kLobbySortShape[shape];",
        "        const auto count = static_cast<std::size_t>(kLobbySortShape[shape + 1]);",
        "        for (std::size_t k = 0; k < count; ++k, ++entry, ++row) {",
        "            const LobbySortEntryRow& e = kLobbySortEntryRows[entry];",
        "            c.entries.push_back({e.status, e.filter_type, e.max_players, e.players,",
        "                                 std::string(e.name, e.name_size)});",
        "            c.row_entries.push_back(kLobbySortRowEntries[row]);",
        "            c.sorted_keys.push_back(kLobbySortSortedKeys[row]);",
        "        }",
        "    }",
        "    return cases;",
        "}",
        "",
        "}  // namespace",
        "",
        "const std::vector<LobbySortCase> kLobbySortCases = read_lobby_sort_cases();",
        "",
        "}  // namespace tovik::test",
        "",
    ]
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
