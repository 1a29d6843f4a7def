#!/usr/bin/env python3
"""Checks a capture of the whole screen with the game fullscreen in "aspect
4:3": the picture is 4:3, as tall as the screen and centred, with black bars
beside it, as a person sees it.

usage: check_fullscreen_bars.py [--level] SCREEN.png

The picture's columns are those with a pixel brighter than the bars (any
channel above 24) in the middle half of the screen's rows. Its width must be
the screen's height times 4 / 3 (within 4 pixels), its middle the screen's
(within 4 pixels), and the bars beside it black. With --level the capture is
of a level: between the bars a lit sky above the horizon and textured
ground below it (check_place_capture.py's test of a place).
Prints what it found; exits 1 when any of it is not so.
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "level_disc"))

from check_place_capture import sky_and_ground


def main():
    arguments = sys.argv[1:]
    level = arguments[:1] == ["--level"]
    if level:
        arguments = arguments[1:]
    if len(arguments) != 1:
        print(__doc__.strip().splitlines()[4])
        return 2
    image = np.asarray(Image.open(arguments[0]).convert("RGB")).astype(np.int32)
    height, width = image.shape[:2]
    band = image[height // 4 : height * 3 // 4]
    lit = (band.max(axis=2) > 24).any(axis=0)
    columns = np.nonzero(lit)[0]
    if len(columns) == 0:
        print("nothing is drawn on the screen")
        return 1
    left, right = int(columns.min()), int(columns.max()) + 1
    wanted = height * 4.0 / 3.0
    print(f"screen {width}x{height}: picture from x {left} to {right} ({right - left} wide), 4:3 is {wanted:.0f}")
    failed = False
    if abs((right - left) - wanted) > 4:
        print("the picture is not 4:3 on the screen's height")
        failed = True
    if abs((left + right) / 2.0 - width / 2.0) > 4:
        print("the picture is not centred")
        failed = True
    bars = np.concatenate([image[:, : max(left - 1, 0)], image[:, right + 1 :]], axis=1)
    if bars.size and int(bars.max()) > 24:
        print("the bars beside the picture are not black")
        failed = True
    if level:
        text, problems = sky_and_ground(image[:, left:right])
        print(f"the level between the bars: {text}")
        for problem in problems:
            print(f"the level between the bars: {problem}")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
