#!/usr/bin/env python3
"""Lays generated texts out in boxes, written from the text layout's rules
apart from the C++ code, for the fixture font of the text layout test
(glyph code c is 3 + (c - 33) % 4 pixels wide plus an advance of 2, a space
advances 5, lines are 12 high, no kerning). Widths stay whole numbers, so
only the split threshold needs float32 rounding, done through struct.

Writes per case the layout's fields and three results in a canonical text
form the test builds from the C++ layout:
  count: the line count, or "error <message>";
  lines: per line "start:x:y:bytes" joined by "|" (bytes as hex), or an error;
  cursor: per index 0 .. length + 1 "x,y" or "-" joined by " ", or an error."""

import random
import struct
import sys

LINE_HEIGHT = 12
SPACE = 5
GLYPH_COUNT = 95


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class LayoutError(Exception):
    pass


def err(site, text):
    raise LayoutError("gui draw: unhosted %s (%08x)" % (text, site))


def glyph_width(c):
    return 3 + (c - 33) % 4


def width_of(buf, start, n):
    total = 0
    for c in buf[start:]:
        if c == 0 or n <= 0:
            break
        if c < 0x20 or c > 32 + GLYPH_COUNT:
            continue
        total += SPACE if c == 0x20 else glyph_width(c) + 2
        n -= 1
    return total


def walk(case, site, loop_text, take):
    text = case["text"] + b"\0"
    left = case["x"]
    right = case["x"] + abs(case["width"])
    split = f32(case["split"])
    threshold = f32(float(left) + f32(float(right - left) * f32(1.0 - split)))
    p = 0
    count = 0
    while True:
        count += 1
        if count > 0x10000:
            err(site, "more than 0x10000 lines")
        start = p
        line = b""
        pen = float(left)
        if case["single"]:
            end = text.index(0, p)
            if end - p >= 256:
                err(site, "line of 0x100 bytes or more (unterminated line buffer)")
            line = text[p:end]
            pen += width_of(line + b"\0", 0, len(line) + 1)
            p = end
        elif text[p] != 0:
            while True:
                stop = p + 1
                while text[stop] not in (0, 0x20, 0x0A):
                    stop += 1
                length = stop - p
                ww = width_of(text, p, length)
                if right > pen + ww or (pen == left and split == 1.0):
                    line += text[p:stop]
                    p = stop
                    pen += ww
                    if text[p] in (0x0A, 0) or pen + ww >= right:
                        break
                elif split != 1.0 and threshold >= pen:
                    k = 0
                    while k < length and pen + width_of(text, p, k + 1) < right:
                        k += 1
                    line += text[p:p + k]
                    pen += width_of(text, p, k)
                    p += k
                    break
                else:
                    break
        consumed = p != start
        used = int(pen - left)
        if case["alignment"] == 1:
            lx = right - used
        elif case["alignment"] == 2:
            lx = trunc_div(case["width"] - used, 2) + left
        else:
            lx = left
        while text[p] == 0x20:
            p += 1
        ended = case["single"] or text[p] == 0
        if not consumed and not ended:
            err(site, "a line that takes no character (%s loops forever)" % loop_text)
        if not take((start, line, lx)) or ended:
            return


def line_count(case):
    if not case["text"] or case["single"]:
        return 1
    lines = []
    walk(case, 0x003D04C0, "the text draw", lambda line: lines.append(line) or True)
    return len(lines)


def place(case, lines):
    pen_y = case["y"]
    if case["bottom"]:
        pen_y -= case["height"] - LINE_HEIGHT
    if case["vcentre"]:
        pen_y -= trunc_div(case["height"], 2) - trunc_div(LINE_HEIGHT * line_count(case), 2)
    placed = []
    for start, line, lx in lines:
        placed.append((start, line, lx, pen_y))
        pen_y += LINE_HEIGHT if case["bottom"] else -LINE_HEIGHT
    return placed


def draw_lines(case):
    lines = []
    walk(case, 0x003CFAB0, "the text draw", lambda line: lines.append(line) or True)
    return place(case, lines)


def cursor(case, index):
    if case["alignment"] == 3:
        return None
    lines = []
    found = [False]

    def take(line):
        lines.append(line)
        found[0] = line[0] + len(line[1]) >= index
        return not found[0]

    walk(case, 0x003CF3A0, "the cursor search", take)
    if not found[0]:
        return None
    start, line, lx, y = place(case, lines)[-1]
    return (lx + width_of(line + b"\0", 0, index - start), y)


def attempt(work):
    try:
        return work()
    except LayoutError as e:
        return "error " + str(e)


def make_cases():
    rng = random.Random(20261217)
    words = ["a", "to", "the", "Agent", "WWWWWW", "briefing", "x", "MMMMMMMMMMMMMM", "\x11red",
             "ok.", "extraordinarily", "\x10", "12345"]
    cases = []
    for i in range(300):
        parts = []
        for _ in range(rng.randint(0, 14)):
            parts.append(rng.choice(words))
            parts.append(rng.choice([" ", " ", " ", "  ", "\n", " \n"]))
        text = "".join(parts[:-1]) if parts else ""
        if rng.random() < 0.1:
            text = " " + text
        cases.append({
            "text": text.encode("latin1"),
            "x": rng.randint(-20, 60),
            "y": rng.randint(0, 200),
            "width": rng.choice([1, 1, 1, -1]) * rng.randint(4, 160),
            "height": rng.randint(0, 120),
            "alignment": rng.choice([0, 1, 2, 2, 3]) if i % 7 else 0,
            "bottom": rng.random() < 0.25,
            "vcentre": rng.random() < 0.25,
            "single": rng.random() < 0.1,
            "split": rng.choice([0.6, 0.6, 1.0, 0.3, 0.9]),
        })
    return cases


def result_of(case):
    count = attempt(lambda: str(line_count(case)))
    lines = attempt(lambda: "|".join("%d:%d:%d:%s" % (s, lx, y, line.hex())
                                     for s, line, lx, y in draw_lines(case)))

    def cursors():
        out = []
        for index in range(len(case["text"]) + 2):
            at = cursor(case, index)
            out.append("-" if at is None else "%d,%d" % at)
        return " ".join(out)

    return count, lines, attempt(cursors)


def c_string(data):
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F):
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main():
    out = ["// Written by make_text_layout_model.py.", '#include "text_layout_model.h"', "",
           "namespace tovik::test {", "", "const std::vector<TextLayoutCase> kTextLayoutCases = {"]
    for case in make_cases():
        count, lines, cursors = result_of(case)
        out.append("    {std::string(%s, %d), %d, %d, %d, %d, %d, %s, %s, %s, %sf, %s, %s, %s}," % (
            c_string(case["text"]), len(case["text"]), case["x"], case["y"], case["width"],
            case["height"], case["alignment"], str(case["bottom"]).lower(),
            str(case["vcentre"]).lower(), str(case["single"]).lower(), repr(case["split"]),
            c_string(count.encode()), c_string(lines.encode()), c_string(cursors.encode())))
    out += ["};", "", "}  // namespace tovik::test", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
