#!/usr/bin/env python3
"""Works out, with the numpy float32 model of the console's arithmetic that
the key-track model uses (every product and sum flushed below the smallest
normal), what drawing a small interface-element tree gives: a node "n" under
the root, drawn for one element with its own translation, matrix, colour and
time, and its element-less child "g". The model composes the matrix stack as
the IE screen drawing does (A x B applies A first; each element of a product
((a0 b0 + a1 b1) + a2 b2) + a3 b3, the first product and every sum flushed),
walks both nodes' vertex tracks to the element's time and colours the
vertices. Writes the cases and results as bit patterns. Run at build time:
    python3 make_ie_draw_model.py OUTPUT.cpp
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from make_ie_key_model import F32, Track, add, bits, flat, mul, random_keys, walk  # noqa: E402

SEED = 0x1E_D4A3
CASES = 200
UNIT = F32(0.003921568)


def product(a, b):
    out = [F32(0)] * 16
    for i in range(4):
        for j in range(4):
            v = mul(a[i * 4], b[j])
            for k in range(1, 4):
                v = add(v, F32(a[i * 4 + k]) * F32(b[k * 4 + j]))
            out[i * 4 + j] = v
    return out


def identity():
    return [F32(1) if i % 5 == 0 else F32(0) for i in range(16)]


def node_matrix(t):
    """The node's placement from the file's twelve floats."""
    m = []
    for r in range(4):
        m += [F32(t[r * 3]), F32(t[r * 3 + 1]), F32(t[r * 3 + 2]), F32(1 if r == 3 else 0)]
    return m


def cvt(x):
    x = F32(x)
    if x >= 2147483647:
        return 2147483647
    if x <= -2147483648:
        return -2147483648
    return int(np.trunc(np.float64(x)))


def div255(byte):
    q = F32(F32(byte) / F32(255))
    return q


def vertex_colours(multiplier, colours, corners):
    out = []
    for c in corners:
        for ch in range(4):
            scratch = mul(multiplier[ch], div255(colours[c][ch]))
            out.append(cvt(mul(scratch, F32(128))) & 0xFFFFFFFF)
    return out


def random_node(rng, count):
    transform = [F32(v) for v in rng.uniform(-2, 2, 12).astype(np.float32)]
    transform[9:12] = [F32(v) for v in rng.uniform(-200, 200, 3).astype(np.float32)]
    positions = [[F32(v) for v in rng.uniform(-100, 100, 3).astype(np.float32)] for _ in range(count)]
    tracks = [Track(random_keys(rng, 3, F32(100))) for _ in range(count)]
    colours = [[int(v) for v in rng.integers(0, 256, 4)] for _ in range(count)]
    return transform, positions, tracks, colours


def make_case(rng):
    n_t, n_pos, n_tracks, n_col = random_node(rng, 4)
    g_t, g_pos, g_tracks, g_col = random_node(rng, 3)
    offset = [F32(v) for v in rng.uniform(-300, 300, 3).astype(np.float32)] + [F32(1)]
    if rng.random() < 0.4:
        element_matrix = identity()
    else:
        element_matrix = node_matrix([F32(v) for v in rng.uniform(-2, 2, 12).astype(np.float32)])
    order = int(rng.integers(0, 2))
    colour = [int(v) for v in rng.integers(0, 256, 4)]
    time = F32(rng.uniform(-25, 45))
    inputs = {
        "n_matrix": bits(n_t), "n_positions": bits([v for p in n_pos for v in p]),
        "n_tracks": [flat(t.keys) for t in n_tracks], "n_colours": [v for c in n_col for v in c],
        "g_matrix": bits(g_t), "g_positions": bits([v for p in g_pos for v in p]),
        "g_tracks": [flat(t.keys) for t in g_tracks], "g_colours": [v for c in g_col for v in c],
        "offset": bits(offset), "element_matrix": bits(element_matrix), "order": order,
        "colour": colour, "time": bits([time])[0],
    }

    # The stack: root (identity) x n's matrix, the element's translation and
    # matrix; g's matrix on top of that.
    top = product(node_matrix(n_t), identity())
    t = identity()
    t[12:16] = offset
    top = product(top, t) if order else product(t, top)
    if element_matrix != identity():
        top = product(element_matrix, top)
    n_batch = top
    g_batch = product(node_matrix(g_t), top)

    for positions, tracks in ((n_pos, n_tracks), (g_pos, g_tracks)):
        for s, track in enumerate(tracks):
            values = walk(track, time)
            if values is not None:
                positions[s] = values
    c = [mul(F32(v), UNIT) for v in colour]
    # n's multiplier is c x its diffuse (1); g's diffuse becomes c.
    n_multiplier = [mul(v, F32(1)) for v in c]
    expected = bits(n_batch) + bits(g_batch)
    expected += bits([v for i in (0, 1, 2, 1, 3, 2) for v in n_pos[i]])
    expected += bits([v for i in (0, 1, 2) for v in g_pos[i]])
    expected += vertex_colours(n_multiplier, n_col, (0, 1, 2, 1, 3, 2))
    expected += vertex_colours(c, g_col, (0, 1, 2))
    inputs["expected"] = expected
    return inputs


def main():
    rng = np.random.default_rng(SEED)
    with np.errstate(all="ignore"):
        cases = [make_case(rng) for _ in range(CASES)]

    # One flat stream of constant words, read into the cases once at start-up:
    # as nested initialiser lists every word was code to compile (about 55 s
    # under the sanitizers); a constant array is data. Fixed-size fields are
    # their words; a list is its length, then its words; a track list is its
    # count, then each track as a list.
    words = []

    def listed(values):
        words.append(len(values))
        words.extend(values)

    def node(c, name):
        words.extend(c[name + "_matrix"])
        words.extend(c[name + "_positions"])
        words.append(len(c[name + "_tracks"]))
        for t in c[name + "_tracks"]:
            listed(t)
        words.extend(c[name + "_colours"])

    for c in cases:
        node(c, "n")
        node(c, "g")
        words.extend(c["offset"])
        words.extend(c["element_matrix"])
        words.append(c["order"])
        words.extend(c["colour"])
        words.append(c["time"])
        listed(c["expected"])

    lines = ["// Generated by make_ie_draw_model.py: small IE trees drawn for one element",
             "// and what a numpy float32 model gives for their matrices and vertices.",
             "#include \"ie_draw_model.h\"",
             "",
             "#include <cstddef>",
             "#include <iterator>",
             "",
             "namespace tovik::test {",
             "namespace {",
             "",
             "constexpr std::uint32_t kIeDrawModelWords[] = {"]
    for k in range(0, len(words), 12):
        lines.append("    " + ",".join(f"0x{int(v):08x}u" for v in words[k:k + 12]) + ",")
    lines += ["};",
              "",
              "struct IeDrawModelReader {",
              "    std::size_t at = 0;",
              "    std::uint32_t word() { return kIeDrawModelWords[at++]; }",
              "    template <std::size_t N>",
              "    std::array<std::uint32_t, N> fixed() {",
              "        std::array<std::uint32_t, N> out{};",
              "        for (auto& v : out) v = word();",
              "        return out;",
              "    }",
              "    std::vector<std::uint32_t> listed() {",
              "        std::vector<std::uint32_t> out(word());",
              "        for (auto& v : out) v = word();",
              "        return out;",
              "    }",
              "    std::vector<std::vector<std::uint32_t>> tracks() {",
              "        std::vector<std::vector<std::uint32_t>> out(word());",
              "        for (auto& t : out) t = listed();",
              "        return out;",
              "    }",
              "};",
              "",
              "std::vector<IeDrawModelCase> read_ie_draw_model_cases() {",
              "    std::vector<IeDrawModelCase> cases;",
              "    IeDrawModelReader r;",
              "    while (r.at < std::size(kIeDrawModelWords)) {",
              "        IeDrawModelCase& c = cases.emplace_back();",
              "        c.n_matrix = r.fixed<12>();",
              "        c.n_positions = r.fixed<12>();",
              "        c.n_tracks = r.tracks();",
              "        c.n_colours = r.fixed<16>();",
              "        c.g_matrix = r.fixed<12>();",
              "        c.g_positions = r.fixed<9>();",
              "        c.g_tracks = r.tracks();",
              "        c.g_colours = r.fixed<12>();",
              "        c.offset = r.fixed<4>();",
              "        c.element_matrix = r.fixed<16>();",
              "        c.offset_order = r.word();",
              "        c.colour = r.fixed<4>();",
              "        c.time = r.word();",
              "        c.expected = r.listed();",
              "    }",
              "    return cases;",
              "}",
              "",
              "}  // namespace",
              "",
              "const std::vector<IeDrawModelCase> kIeDrawModelCases = read_ie_draw_model_cases();",
              "",
              "}  // namespace tovik::test"]
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
