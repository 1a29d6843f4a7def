#!/usr/bin/env python3
"""Checks the levels road (levels_road.sh) as a person would.

usage: check_levels_road.py SHOTS_FOLDER LOG LEVEL...

For each level played, in order: its first frame's screenshot (first_LEVEL.png
with the window's geometry beside it) shows a place, a lit sky above the
horizon and ground below, not a figure on black; the game's log shows the
front end handing that level off, and the heap in use and the working set
at each hand-off (the "front end hand-off to LEVEL (loading screen)" window
line) after the second stay within HEAP_LIMIT_KB and LIMIT_KB of the second
one's: a level played and released gives back what it held. The heap in
use is what the program's allocations hold, which the allocator's kept
pages do not blur; the second hand-off's stays within FIRST_LEVEL_HEAP_KB of
the first's. (The first level brings up what every
level then shares, once, about 19 MB on the made-up disc: the pages of the
program's and the driver's code that a level runs (some 7 MB, mapped from
their files), the 3D device's pipelines, one for each program and target
format drawn (some 8 MB of the driver's compiled state, kept for the next
level), the pages its textures and buffers wrote in the device's two
shared memory blocks, which stay for reuse (some 6 MB), and the allocator's
pools of its loading threads. The second hand-off is the first one made after a level was played and let go.) The ticker's capture
(ticker_LEVEL_N.png, the program paused once the level's exit objective's
notice had faded in), shows in the ticker's box a centred line as wide as the
objective's words ("Reach the exit") in the ticker's capitals: a key drawn
in their place ("OBJ_EXIT", eight letters) is narrower, the notice after it
("New PDA message") wider; a level without the capture fails. Each level's
first frame also shows where its exit is: the radar's square, the exit
objective's marker, above the radar's centre (the exit lies ahead, down the
track; check_exit_marker_capture.py). Prints what it found; exits 1 when any
of it is missing.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "level_disc"))

import numpy as np

from check_exit_marker_capture import CENTRE, square_in
from check_place_capture import sky_and_ground
from check_screen_capture import extent_of, window_capture
from check_ticker_capture import letters_of

# What a level may keep after its teardown: caches a second level reuses
# rather than holds twice (a few megabytes).
LIMIT_KB = 8 * 1024
# What the heap may hold more at a later hand-off than at the second: the
# bounded rings and tables a front end fills as it goes (some 30 KB a level
# on the made-up disc, most of it the crash report's ring of the last 200
# log lines, whose slots keep the longest line each held); a level's own
# data is tens of megabytes.
HEAP_LIMIT_KB = 1024
# What the first level leaves on the heap for every level after it: the 3D
# device's pipelines of the level's programs, which the device keeps for its
# lifetime (some 7 MB of the software driver's compiled code for six
# pipelines), and the driver's worker threads' buffers (some 1.3 MB): 8.9 MB
# as measured.
FIRST_LEVEL_HEAP_KB = 12 * 1024
# The words of each level's exit objective, which its ticker shows at the
# level's start.
TICKER_WORDS = {"TRAINING": "Reach the exit", "TORONTO3": "Reach the exit", "TOKYO": "Reach the exit",
                "MYANMAR": "Reach the exit"}
HAND_OFF = re.compile(r"^Host window \(port-only\): front end hand-off to (\w+) \(loading screen\): .*"
                      r"working set (\d+) KB.*, heap in use (\d+) KB", re.M)


def window_image(folder, name):
    return window_capture(os.path.join(folder, name + ".png"), os.path.join(folder, name + ".geometry"))


def ticker_problems(image, words):
    """What is wrong with the ticker's line against WORDS: none, when its letters stand as wide as
    the words in capitals and centred in the box."""
    count, span = letters_of(image)
    if count < 20 or span is None:
        return "no line in the ticker's box", []
    want = extent_of(words.upper())
    width, middle = span[1] - span[0], (span[0] + span[1]) / 2
    text = "a line %.0f units wide about x %.0f (\"%s\": %.0f)" % (width, middle, words, want)
    problems = []
    if abs(width - want) > max(6.0, 0.05 * want):
        problems.append("the ticker's line is %.0f units wide, not the %.0f of \"%s\"" % (width, want, words))
    if abs(middle) > 8:
        problems.append("the ticker's line stands about x %.0f, not centred" % middle)
    return text, problems


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    folder, log = sys.argv[1], sys.argv[2]
    levels = sys.argv[3:]
    failures = []
    for level in levels:
        first = window_image(folder, "first_" + level)
        text, problems = sky_and_ground(first)
        print("check_levels_road: %s's first frame: %s" % (level, text))
        failures += ["%s's first frame: %s" % (level, p) for p in problems]
        square, count = square_in(first)
        print("check_levels_road: %s's exit marker: square %s (%d pixels)" % (level, square, count))
        if square is None:
            failures.append("%s's first frame: no exit marker on the radar" % level)
        elif square[1] <= CENTRE[1]:
            failures.append("%s's first frame: the exit marker is not ahead of the radar's centre" % level)
        if level in TICKER_WORDS:
            names = sorted(name[:-4] for name in os.listdir(folder)
                           if re.fullmatch(r"ticker_%s_\d+\.png" % level, name))
            seen = [ticker_problems(window_image(folder, name), TICKER_WORDS[level]) for name in names]
            print("check_levels_road: %s's ticker: %s" % (level, "; ".join(text for text, _ in seen) or "no capture"))
            if not any(not problems for _, problems in seen):
                failures.append("%s's ticker: no capture shows \"%s\" (%s)"
                                % (level, TICKER_WORDS[level], "; ".join(p for _, ps in seen for p in ps)))
    hand_offs = HAND_OFF.findall(open(log, encoding="utf-8", errors="replace").read())
    print("check_levels_road: hand-offs " +
          ", ".join("%s working set %s KB, heap in use %s KB" % h for h in hand_offs))
    names = [name for name, _, _ in hand_offs]
    if names != levels:
        failures.append("the front end handed off %s, not %s" % (names, levels))
    if len(hand_offs) > 1:
        _, _, first_heap = hand_offs[0]
        _, second, second_heap = hand_offs[1]
        if int(second_heap) - int(first_heap) > FIRST_LEVEL_HEAP_KB:
            failures.append("the second hand-off's heap in use is %d KB more than the first one's %s KB"
                            % (int(second_heap) - int(first_heap), first_heap))
        for name, kb, heap in hand_offs[2:]:
            if int(kb) - int(second) > LIMIT_KB:
                failures.append("the hand-off to %s holds %d KB more than the second one's %s KB"
                                % (name, int(kb) - int(second), second))
            if int(heap) - int(second_heap) > HEAP_LIMIT_KB:
                failures.append("the hand-off to %s has %d KB more heap in use than the second one's %s KB"
                                % (name, int(heap) - int(second_heap), second_heap))
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
