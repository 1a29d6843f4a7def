#!/usr/bin/env python3
"""Checks the levels road (levels_road.sh) as a person would.

usage: check_levels_road.py SHOTS_FOLDER LOG LEVEL...

For each level played, in order: its first frame's screenshot (first_LEVEL.png
with the window's geometry beside it) shows a place, a lit sky above the
horizon and ground below, not a figure on black; the game's log shows the
front end handing that level off, and the working set at each hand-off
(the "front end hand-off to LEVEL (loading screen)" window line) after the
second stays within LIMIT_KB of the second one's: a level played and
released gives back what it held. (The first level brings up what every
level then shares, once: the 3D device's programs and the driver's code
they need, the disc's common archives; the second hand-off is the first
one made after a level was played and let go.) Prints what it found;
exits 1 when any of it is missing.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "level_disc"))

import numpy as np
from PIL import Image

from check_place_capture import sky_and_ground

# What a level may keep after its teardown: caches a second level reuses
# rather than holds twice (a few megabytes).
LIMIT_KB = 8 * 1024
HAND_OFF = re.compile(r"^Host window \(port-only\): front end hand-off to (\w+) \(loading screen\): .*"
                      r"working set (\d+) KB", re.M)


def window_image(folder, name):
    shot = Image.open(os.path.join(folder, name + ".png")).convert("RGB")
    x, y, w, h = [int(v) for v in open(os.path.join(folder, name + ".geometry")).read().split()]
    return np.asarray(shot.crop((x, y, x + w, y + h))).astype(int)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    folder, log = sys.argv[1], sys.argv[2]
    levels = sys.argv[3:]
    failures = []
    for level in levels:
        text, problems = sky_and_ground(window_image(folder, "first_" + level))
        print("check_levels_road: %s's first frame: %s" % (level, text))
        failures += ["%s's first frame: %s" % (level, p) for p in problems]
    hand_offs = HAND_OFF.findall(open(log, encoding="utf-8", errors="replace").read())
    print("check_levels_road: hand-offs " + ", ".join("%s %s KB" % h for h in hand_offs))
    names = [name for name, _ in hand_offs]
    if names != levels:
        failures.append("the front end handed off %s, not %s" % (names, levels))
    if len(hand_offs) > 2:
        _, second = hand_offs[1]
        for name, kb in hand_offs[2:]:
            if int(kb) - int(second) > LIMIT_KB:
                failures.append("the hand-off to %s holds %d KB more than the second one's %s KB"
                                % (name, int(kb) - int(second), second))
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
