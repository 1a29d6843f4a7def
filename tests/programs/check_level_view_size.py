#!/usr/bin/env python3
"""Checks a capture of the game's window in a level after the window was
resized: the level is drawn across the window's new 4:3 area, as a person
sees it once the window has grown.

usage: check_level_view_size.py SCREEN.png X Y WIDTH HEIGHT

The window's client area is WIDTH x HEIGHT at (X, Y) on the screen's
capture. In the game's 4:3 mode its picture is the largest centred 4:3
rectangle of that area. The drawn part is where a pixel is brighter than
black (any channel above 24): in the middle half of the rows it must reach
the rectangle's left and right sides, and in the middle half of the columns
its top and bottom (each within 4 pixels); between them the level's place,
a lit sky above the horizon and textured ground below it
(check_place_capture.py's test). A view drawn at the window's old, smaller
size leaves the grown rows and columns undrawn.
Prints what it found; exits 1 when any of it is not so.
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "level_disc"))

from check_place_capture import sky_and_ground


def drawn_span(lit):
    """The first and one past the last index where LIT holds, or None."""
    where = np.nonzero(lit)[0]
    if len(where) == 0:
        return None
    return int(where.min()), int(where.max()) + 1


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip().splitlines()[4])
        return 2
    x, y, width, height = (int(value) for value in sys.argv[2:6])
    screen = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(np.int32)
    image = screen[y : y + height, x : x + width]
    if image.shape[:2] != (height, width):
        print(f"the capture does not hold the {width}x{height} window at ({x}, {y})")
        return 1
    area_w = min(width, height * 4 // 3)
    area_h = min(height, width * 3 // 4)
    left, top = (width - area_w) // 2, (height - area_h) // 2
    bright = image.max(axis=2) > 24
    columns = drawn_span(bright[height // 4 : height * 3 // 4].any(axis=0))
    rows = drawn_span(bright[:, width // 4 : width * 3 // 4].any(axis=1))
    print(f"window {width}x{height}: 4:3 area x {left}..{left + area_w}, y {top}..{top + area_h}; "
          f"drawn x {columns}, y {rows}")
    if columns is None or rows is None:
        print("nothing is drawn in the window")
        return 1
    failed = False
    for name, (start, end), (want_start, want_end) in (
        ("columns", columns, (left, left + area_w)),
        ("rows", rows, (top, top + area_h)),
    ):
        if abs(start - want_start) > 4 or abs(end - want_end) > 4:
            print(f"the drawn {name} {start}..{end} are not the 4:3 area's {want_start}..{want_end}")
            failed = True
    text, problems = sky_and_ground(image[top : top + area_h, left : left + area_w])
    print(f"the level in the window: {text}")
    for problem in problems:
        print(f"the level in the window: {problem}")
    return 1 if failed or problems else 0


if __name__ == "__main__":
    sys.exit(main())
