#!/usr/bin/env python3
"""Lays subtitle texts out into lines and coloured segments with their line
times, written from the subtitle display's rules apart from the C++ code,
for the fixed-width fixture font ("fnt_fixed_width": glyphs 6 pixels wide
plus an advance of 2, a space of 5, lines 16 high). Writes, per case, the
text, the widget width and the layout in a canonical text form that the
test builds from the runtime's record ("error" for a tag argument past its
buffer):

  "false" or "true", then per line "|", per segment
  " [pause r g b a x y start count]" (floats as float32 bit patterns in hex)
  and at the end " T" with the line times.

Rules taken as the layout's own choices: a word that does not fit what is
left of a line moves whole to the next line (keeping the pause it still has
to wait); a word wider than a whole line breaks before the character that
does not fit; a tag of another letter ends the segment and the next one
starts after ">"."""

import re
import struct
import sys

GLYPH = 6
ADVANCE = 2
SPACE = 5
LINE_HEIGHT = 16
GLYPH_COUNT = 95


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def text_width(text, start, count):
    width = 0
    for ch in text[start:]:
        c = ord(ch)
        if c == 0 or count <= 0:
            break
        if c < 0x20 or c > 32 + GLYPH_COUNT:
            continue
        width += SPACE if ch == " " else GLYPH + ADVANCE
        count -= 1
    return width


FLOAT = re.compile(r"\s*[+-]?((\d+\.?\d*|\.\d+)([eE][+-]?\d+)?|inf(inity)?|nan)", re.IGNORECASE)
INT = re.compile(r"\s*[+-]?\d+")


def parse_float(argument):
    match = FLOAT.match(argument)
    if not match:
        return None
    return f32(float(match.group(0)))


def parse_colour(argument):
    white = (1.0, 1.0, 1.0, 1.0)
    parts = []
    at = 0
    for i in range(3):
        if i > 0:
            if argument[at:at + 1] != ",":
                return white
            at += 1
        match = INT.match(argument, at)
        if not match:
            return white
        value = int(match.group(0))
        if not -2**31 <= value < 2**31:
            return white
        parts.append(value)
        at = match.end()
    return tuple(f32(f32(v) / 255.0) for v in parts) + (1.0,)


class TagArgumentTooLong(Exception):
    pass


def layout(text, max_width):
    """(ok, lines, line_times); a line is a list of segment dicts."""
    lines = []
    line = []
    seg = dict(pause=0.0, colour=(1.0, 1.0, 1.0, 1.0), x=0, y=0, start=0, count=0)
    state = dict(line_x=0)

    def copy():
        return dict(seg)

    def new_line():
        nonlocal line
        lines.append(line)
        line = []
        state["line_x"] = 0
        seg["x"] = 0
        seg["y"] += LINE_HEIGHT
        seg["pause"] = 0.0

    def end_segment():
        if seg["count"] == 0:
            return False
        line.append(copy())
        state["line_x"] += text_width(text, seg["start"], seg["count"])
        seg["x"] = state["line_x"]
        seg["count"] = 0
        return True

    def wrap():
        space = -1
        for i in range(seg["count"] - 1, -1, -1):
            at = seg["start"] + i
            if at < len(text) and text[at] == " ":
                space = i
                break
        if space >= 0:
            kept = copy()
            kept["count"] = space
            line.append(kept)
            seg["start"] += space + 1
            seg["count"] = max(seg["count"] - space - 1, 0)
            new_line()
        elif state["line_x"] > 0:
            pause = seg["pause"]
            new_line()
            seg["pause"] = pause
        elif seg["count"] > 1:
            kept = copy()
            kept["count"] = seg["count"] - 1
            line.append(kept)
            seg["start"] += seg["count"] - 1
            seg["count"] = 1
            new_line()

    p = 0
    while p < len(text) and text[p] != "\0":
        if text[p] == "<":
            if p + 2 >= len(text) or text[p + 1] == "\0":
                return False, lines, []
            if text[p + 1] != "<":
                letter, third = text[p + 1], text[p + 2]
                if third not in ">:":
                    return False, lines, []
                argument = ""
                q = p + 2
                if third == ":":
                    q = p + 3
                    while True:
                        if q >= len(text) or text[q] == "\0":
                            return False, lines, []
                        if text[q] == ">":
                            break
                        if len(argument) == 31:
                            raise TagArgumentTooLong()
                        argument += text[q]
                        q += 1
                following = q + 1
                if letter == "n":
                    value = parse_float(argument)
                    line.append(copy())
                    new_line()
                    seg["pause"] = 0.0 if value is None else value
                    seg["count"] = 0
                elif letter == "c":
                    if end_segment():
                        seg["pause"] = 0.0
                    seg["colour"] = parse_colour(argument)
                elif letter == "p":
                    value = parse_float(argument)
                    if value is None:
                        return False, lines, []
                    end_segment()
                    seg["pause"] = value
                else:
                    if end_segment():
                        seg["pause"] = 0.0
                seg["start"] = following
                p = following
                continue
        seg["count"] += 1
        if state["line_x"] + text_width(text, seg["start"], seg["count"]) > max_width:
            wrap()
        p += 1
    if seg["count"] > 0 or seg["pause"] != 0.0:
        line.append(copy())
    if line:
        lines.append(line)
    times = []
    t = 0.0
    for each in lines:
        for s in each:
            t = f32(t + s["pause"])
            t = f32(t + f32(f32(s["count"]) / 20.0))
        times.append(t)
    return True, lines, times


def canonical(ok, lines, times):
    out = "true" if ok else "false"
    for each in lines:
        out += " |"
        for s in each:
            values = [s["pause"], *s["colour"]]
            out += " [" + " ".join(f"{bits(v):08x}" for v in values)
            out += f" {s['x']} {s['y']} {s['start']} {s['count']}]"
    out += " T" + "".join(f" {bits(t):08x}" for t in times)
    return out


CASES = [
    ("AB<c:255,0,0>CD", 100),
    ("<p:1.5>Hi", 100),
    ("Hello<n:2>World", 100),
    ("Hello<", 100),
    ("ABCDEFGHIJ<n>KLMNOPQRST", 100),
    ("The quick brown fox jumps over the lazy dog", 100),
    ("Supercalifragilistic", 100),
    ("Hi Supercalifragilisticexpialidocious", 100),
    ("Hello there <c:0,255,0>Greenwords", 100),
    ("Hello there <p:1>Greenwords", 100),
    ("AB<x:ignored>CD", 100),
    ("<q>AB", 100),
    ("a<<n>b", 100),
    ("<c:red>X<c:255,128,0>Y", 100),
    ("<c: 10, 20 ,30>X<c: 10,20,30>Y", 100),
    ("A<p:x>B", 100),
    ("First line<n>A<p:x>B", 100),
    ("A<n:zz>B", 100),
    ("<x:" + "a" * 31 + ">Z", 100),
    ("<n>Hi", 100),
    ("A<nB", 100),
    ("A<n:1", 100),
    ("Hi<p:2>", 100),
    ("ABC", 7),
    ("ABCDEFGHIJKL MN", 100),
    (" ABCDEFGHIJKLMNOP", 100),
    ("Go <c:200,200,200>north now, then <p:0.5>left at the stairs", 100),
    ("One two three four five six seven", 60),
    ("<n:0.5><n:0.25>X", 100),
    ("tab\there", 100),
    ("AB<", 100),
    ("<<", 100),
]


# Random texts from tag fragments, letters and blanks (no letters that would
# make a number a hexadecimal, exponent, infinity or NaN), with the widths
# of a narrow and a wide display.
FRAGMENTS = ["A", "B", "C", "D", "W", " ", "  ", "<", "<<", ">", ":", ",", "<n>", "<n:", "<c:",
             "<p:", "<q:", "<q>", "<c:255,0,0>", "<c:0,128,255>", "<p:0.5>", "<n:1.25>", "1", "2",
             "5", "0", ".", "-", "+", "\t", "BBBBBBBBBBBBBBBBBBBBBBBBBBBB", "99999999999",
             "WWWWWWWWWWWWWW"]
WIDTHS = [7, 20, 40, 60, 100, 150]
RANDOM_CASES = 400


def random_cases():
    state = 0x5EED_0097
    cases = []

    def next_value(bound):
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) & ((1 << 64) - 1)
        return (state >> 33) % bound

    while len(cases) < RANDOM_CASES:
        text = "".join(FRAGMENTS[next_value(len(FRAGMENTS))] for _ in range(1 + next_value(14)))
        cases.append((text, WIDTHS[next_value(len(WIDTHS))]))
    return cases


def c_string(text):
    out = ""
    for ch in text:
        if ch in "\\\"":
            out += "\\" + ch
        elif 32 <= ord(ch) < 127:
            out += ch
        else:
            out += "\\x%02x\"\"" % ord(ch)
    return "\"" + out + "\""


def main():
    lines = [
        "// Generated by tests/game/gui/make_subtitle_model.py: subtitle layouts worked out",
        "// for the fixed-width fixture font.",
        "#include <cstddef>",
        "#include <cstdint>",
        "namespace tovik::test {",
        "struct SubtitleModelCase { const char* text; std::int32_t width; const char* layout; };",
        "extern const SubtitleModelCase kSubtitleModelCases[];",
        "extern const std::size_t kSubtitleModelCaseCount;",
        "const SubtitleModelCase kSubtitleModelCases[] = {",
    ]
    for text, width in CASES + random_cases():
        try:
            ok, laid, times = layout(text, width)
        except TagArgumentTooLong:
            lines.append(f"    {{{c_string(text)}, {width}, \"error\"}},")
            continue
        lines.append(f"    {{{c_string(text)}, {width}, {c_string(canonical(ok, laid, times))}}},")
    lines.append("};")
    lines.append(f"const std::size_t kSubtitleModelCaseCount = {len(CASES) + RANDOM_CASES};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
