#!/usr/bin/env python3
"""Checks each level's first frame of the levels Select run (levels_select_held.sh) as a person looks at it.

usage: check_levels_select_places.py SHOTS_FOLDER LEVEL...

For each level, its first frame after the equipment screen (first_LEVEL.png,
with the window's geometry beside it in first_LEVEL.geometry) shows a place:
a lit sky above the horizon and ground below it, not a figure on black
(check_place_capture.py's sky_and_ground). Prints what it found; exits 1 when
any level's frame is missing either.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "level_disc"))

from check_levels_road import window_image
from check_place_capture import sky_and_ground


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, levels = sys.argv[1], sys.argv[2:]
    failures = []
    for level in levels:
        try:
            first = window_image(folder, "first_" + level)
        except (OSError, ValueError) as error:
            failures.append("%s's first frame: no capture (%s)" % (level, error))
            continue
        text, problems = sky_and_ground(first)
        print("check_levels_select_places: %s's first frame: %s" % (level, text))
        failures += ["%s's first frame: %s" % (level, p) for p in problems]
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
