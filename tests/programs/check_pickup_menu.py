#!/usr/bin/env python3
"""Checks the capture of a crate's open pickup menu as a person reading it would.

usage: check_pickup_menu.py FOLDER LOG

FOLDER holds pickup_menu.png (the whole X screen), pickup_menu.geometry
("x y width height" of the game window's client area) and pickup_menu.lines
(how many lines the game's LOG held when the capture was taken), and
pickup_menu_down.png and .geometry, the menu opened again and Down pressed
once; LOG is the game's log. The log names each text the HUD draws for the first time, with
its place ("HUD text "Exit" at -20, 5 (40 x 10)": GUI units, x right and y
up from the centre of the 640 x 448 the GUI draws in the window's 4:3 area;
the place is the text's box, whose top is at y, and the text's lines run
down from there a line's height each, below the box when they are more than
it holds).
The texts the menu drew when it opened (the log's lines after the menu's
build, up to the capture) must each be read on the capture:

- every text stands in a place of its own: two texts whose places cross are
  drawn over each other, which no one can read (the capture's letters at
  that place are looked at and named);
- every text is drawn (white letters in its place: the GUI draws the
  menu's texts white, where the level's sky and ground are not);
- no text is a string key shown raw (words run together, as AmmoFull or
  PickupWpn);
- the highlighted entry is seen: an orange bar lies across the first entry's
  row when the menu opens, and across the second's after Down (the rows are
  the places of the entries' texts, each a box taller than a caption's).

Prints what it found; exits 1 when anything is wrong.
"""
import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))

from check_gui_pages import Page, window_image  # noqa: E402

BUILT = 'pickup menu: 0036b180(0xb8, "pickup_menu"'
DRAWN = re.compile(r'^GUI overlay at frame (\d+): HUD text "((?:[^"\\]|\\.)*)" at (-?[\d.]+), (-?[\d.]+) '
                   r'\(([\d.]+) x ([\d.]+)\)')
# A string key shown as its text: two or more capitalised words run together.
RAW_KEY = re.compile(r'^[A-Z][a-z]+(?:[A-Z][a-z0-9]*)+$')


def menu_texts(log, cut):
    """(text, left, top, width, height) of each HUD text the log names after
    the menu's last build before line `cut`."""
    lines = open(log, errors="replace").read().split("\n")[:cut]
    built = max((i for i, line in enumerate(lines) if BUILT in line), default=None)
    if built is None:
        return None
    texts = []
    for line in lines[built:]:
        m = DRAWN.match(line)
        if m:
            texts.append((m.group(2).replace("\\n", "\n"), float(m.group(3)), float(m.group(4)),
                          float(m.group(5)), float(m.group(6))))
    return texts


LINE = 20  # a line's height in GUI units in the HUD's font


def extent(text):
    """(left, bottom, right, top) of what a text covers: its box, or its
    lines when they run further down."""
    words, x, y, w, h = text
    rows = words.count("\n") + 1
    return x, y - max(h, LINE * rows), x + w, y


def crosses(a, b):
    al, ab, ar, at = extent(a)
    bl, bb, br, bt = extent(b)
    return al < br and bl < ar and ab < bt and bb < at


def letters_in(page, text):
    """The letter pixels a text's place shows (from its top down a line for
    each of its lines)."""
    left, bottom, right, top = extent(text)
    band = page.region(left, top + 2, right, bottom - 2)
    white = (band.min(axis=2) > 200) & (band.max(axis=2) - band.min(axis=2) < 24)
    return int(white.sum())


def entry_rows(texts):
    """(bottom, top) of each entry's row from the top down: the entries' texts
    have boxes taller than a line, the captions and buttons a line's."""
    tops = sorted({(t[2], t[4]) for t in texts if t[4] > LINE}, reverse=True)
    return [(top - height, top) for top, height in tops]


def lit_row(page, rows, left, right):
    """The row the most orange pixels lie in (None when none has any)."""
    counts = []
    for bottom, top in rows:
        band = page.region(left, top, right, bottom)
        red, green, blue = band[..., 0], band[..., 1], band[..., 2]
        counts.append(int(((red > green + 12) & (green > blue + 8)).sum()))
    best = max(range(len(counts)), key=lambda k: counts[k]) if counts else None
    return (best if best is not None and counts[best] > 0 else None), counts


def check(folder, log):
    found, failures = [], []
    cut = int(open(os.path.join(folder, "pickup_menu.lines")).read().split()[0])
    texts = menu_texts(log, cut)
    if texts is None:
        return found, ["the log shows no pickup menu built before the capture"]
    if not texts:
        return found, ["the log names no text the pickup menu drew"]
    page = Page(window_image(folder, "pickup_menu"))
    if page.image.reshape(-1, 3).std(axis=0).max() < 10:
        failures.append("the window is one colour")
    for text in texts:
        lit = letters_in(page, text)
        found.append(f"{text[0]!r} at {text[1]:g}, {text[2]:g} ({text[3]:g} x {text[4]:g}): {lit} letter pixels")
        if lit == 0:
            failures.append(f"{text[0]!r} is not drawn at {text[1]:g}, {text[2]:g}")
        if any(RAW_KEY.match(line.strip()) for line in text[0].split("\n")):
            failures.append(f"{text[0]!r} is a string key shown raw")
    for i, a in enumerate(texts):
        over = [b[0] for b in texts[i + 1:] if crosses(a, b)]
        if over:
            failures.append(f"{a[0]!r} at {a[1]:g}, {a[2]:g} is drawn over by " + ", ".join(repr(t) for t in over) +
                            f": {letters_in(page, a)} letter pixels of them all in one place")
    rows = entry_rows(texts)
    if len(rows) < 2:
        failures.append(f"the menu shows {len(rows)} entry rows, where the crate offers more")
        return found, failures
    left = min(t[1] for t in texts if t[4] > LINE)
    right = max(t[1] + t[3] for t in texts if t[4] > LINE)
    for name, expected in (("pickup_menu", 0), ("pickup_menu_down", 1)):
        if not os.path.exists(os.path.join(folder, name + ".png")):
            failures.append(f"no capture {name}.png")
            continue
        shown = page if name == "pickup_menu" else Page(window_image(folder, name))
        lit, counts = lit_row(shown, rows, left, right)
        found.append(f"{name}: orange pixels by row {counts}")
        if lit != expected:
            failures.append(f"{name}: the highlight is on row {lit}, where the cursor is on row {expected}")
    return found, failures


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    found, failures = check(sys.argv[1], sys.argv[2])
    for line in found:
        print(line)
    for line in failures:
        print("FAILED: " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
