#!/usr/bin/env python3
"""Checks the two-player road's screens (lan_road.sh) as a person looks at them.

usage: check_lan_road_screens.py SHOTS_FOLDER

Each capture is the whole X screen of one side (host_NAME.png, joiner_NAME.png)
with the game window's place beside it (NAME.geometry). On each console: the
command centre with its picture, words and focus; the LAN level under its sky
on its grass with the HUD's meters, and two standing figures, its own player's
and the other player's; the host's view after it walked ahead, whose ground
has moved under the camera; the debrief's summary page; its front end again after
the debrief. The joiner's join-mission screen lists the host's game.
Prints what it found; exits 1 when any of it is missing.
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))
from check_lan_debrief_capture import check as check_lan_screen  # noqa: E402
from check_lan_level_capture import figure_patches  # noqa: E402
from check_road_screens import (drawn_screen, four_three, has_place, hud_meters, not_uniform,  # noqa: E402
                                window_image)

# The command centre: the ring's picture, three rows of words, the first lit.
# The debrief's summary page: five rows of words and none lit.
SCREENS = [("command_centre", 0, 3), ("debrief", -1, 5)]


def figures(image, wanted=2):
    patches = figure_patches(image.astype(np.float64))
    if len(patches) < wanted:
        return f"{len(patches)} standing figures, {wanted} wanted ({patches or 'no patch of the agent blue'})"
    return ""


def ground_moved(before, after):
    # The field's grass is a fine noise: a camera that moved a little shifts
    # it everywhere between the horizon and the HUD's lines, while one that
    # stood keeps it to the pixel (the ticker's line below is left out).
    if before.shape != after.shape:
        return f"the window changed size ({before.shape[1]}x{before.shape[0]} to {after.shape[1]}x{after.shape[0]})"
    rows = slice(int(before.shape[0] * 0.55), int(before.shape[0] * 0.85))
    change = float(np.abs(before[rows] - after[rows]).mean())
    return "" if change > 2.0 else f"the ground stood still (mean change {change:.2f})"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    checks = []
    for who in ("host", "joiner"):
        for name, lit_row, rows in SCREENS:
            image = window_image(folder, f"{who}_{name}")
            checks.append((f"the {who}'s {name} shows something", not_uniform(image)))
            checks.append((f"the {who}'s {name} shows its picture, words and focus",
                           drawn_screen(image, lit_row, rows)))
        image = window_image(folder, f"{who}_level")
        checks.append((f"the {who}'s level shows something", not_uniform(image)))
        checks.append((f"the {who}'s level has a sky and grass", has_place(image)))
        checks.append((f"the {who}'s level shows the HUD meters", hud_meters(image)))
        checks.append((f"the {who}'s level shows both players' figures", figures(image)))
        if who == "host":
            walked = window_image(folder, "host_walked")
            checks.append(("the host's level after the walk has a sky and grass", has_place(walked)))
            checks.append(("the host's view moved with its walk", ground_moved(image, walked)))
        image = window_image(folder, f"{who}_back")
        checks.append((f"the {who}'s front end after the debrief shows something", not_uniform(image)))
    image = four_three(window_image(folder, "joiner_join_list"))
    _, failed = check_lan_screen(image, "joinlist", "the joiner's join-mission screen with the host's game")
    checks.append(("the joiner's join-mission screen lists the host's game", "; ".join(failed)))
    failed = 0
    for what, failure in checks:
        print(("FAILED: " if failure else "") + what + (": " + failure if failure else ""))
        failed |= bool(failure)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
