#!/usr/bin/env python3
"""Checks the captures of `run.sh --level TRAINING` as a person looking at them would.

usage: check_level_option_screens.py FOLDER

FOLDER holds NAME.png (the whole X screen) and NAME.geometry ("x y width
height" of the game window's client area on it) for equipment, level,
debrief, title and command_centre. The equipment screen and the debrief must show
something (not one colour); the level must show the training level's blue
sky of clouds above the horizon and textured grass below it, with the
player's figure at the follow camera's centre; the title, reached from the
level's end, its picture, its three rows' words and its first row lit, as
the front end's own capture check reads them; the command centre reached
from there its picture, words and focus.
"""
import sys

from check_road_screens import drawn_screen, has_figure, has_place, not_uniform, window_image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    checks = []
    for name in ("equipment", "level", "debrief", "title", "command_centre"):
        checks.append((name + " shows something", not_uniform(window_image(folder, name))))
    level = window_image(folder, "level")
    checks.append(("level has a sky and grass", has_place(level)))
    checks.append(("level shows the player's figure", has_figure(level)))
    checks.append(("title shows its picture, words and focus", drawn_screen(window_image(folder, "title"), 0, 3)))
    checks.append(("command_centre shows its picture, words and focus",
                   drawn_screen(window_image(folder, "command_centre"), 0, 3)))
    failed = 0
    for what, failure in checks:
        if failure:
            print("check_level_option_screens: FAILED: %s: %s" % (what, failure))
            failed += 1
        else:
            print("check_level_option_screens: ok: " + what)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
