#!/usr/bin/env python3
"""Checks the road's fight and its ending as a person sees and hears them.

usage: check_road_fight.py FOLDER
       check_road_fight.py --lying FOLDER   (the killed guard only)

FOLDER is the road's shots folder: each capture NAME.png of the whole screen
with NAME.geometry (the window's x, y, width and height), and the null
sink's recordings NAME.raw (48 kHz, stereo, 16 bits). A person sees and
hears:

- guard_standing: the guard's red tunic upright in the window, at least
  STANDING pixels of it, standing taller than it is wide;
- guard_lying: the guard lying on the grass, at least LYING red pixels
  (the pack it drops beside it shows some forty on its own, the body side
  on from four units off a few hundred), lying lower than wide and less
  than half as tall as it stood;
- step_sound and step_sound_exit: footsteps while the player walks, at
  least three low thuds in the two together
  (a 60 ms window peaking at 500 or more whose strongest frequency lies
  between 100 and 200 Hz), each a fifth of a second or more after the last;
- end_sound and debrief_sound: the level's end and the debrief above
  silence;
- debrief_scores: the debrief's score page with the level's shots, hits,
  kills and accuracy counted and no headshots, knife or grenade kills
  (check_debrief_counts_capture.py, on the window's part of the capture).

The HUD's red health meter, bottom left, and its radar, top right, are left
out of the red pixels.
Prints what it found; exits 1 when any of it is missing.
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "fixtures", "level_disc")
sys.path.insert(0, here)
sys.path.insert(0, fixtures)
from check_road_screens import four_three, sound_heard, window_image  # noqa: E402

STANDING = 150
LYING = 120
RATE = 48000


def red_shape(folder, name):
    """The red tunic's pixel count, height and width in the window, the
    HUD's meters (the left third of the 4:3 area's bottom fifth) left out."""
    image = window_image(folder, name)
    r, g, b = image[:, :, 0], image[:, :, 1], image[:, :, 2]
    red = (r > 70) & (2 * r > 5 * g) & (2 * r > 5 * b)
    area = four_three(image)
    height, width = area.shape[:2]
    left = (image.shape[1] - width) // 2
    top = (image.shape[0] - height) // 2
    red[top + height * 4 // 5:, :left + width // 3] = False
    # The radar's blips and arrows (top right, GUI x 153 to 287, y 63 to
    # 197) take the markers' colours, the enemy's red among them.
    red[top + int((224 - 197) * height / 448.0):top + int((224 - 63) * height / 448.0) + 1,
        left + int((153 + 320) * width / 640.0):left + int((287 + 320) * width / 640.0) + 1] = False
    rows = np.nonzero(red.any(axis=1))[0]
    columns = np.nonzero(red.any(axis=0))[0]
    if rows.size == 0:
        return 0, 0, 0
    return int(red.sum()), int(rows.max() - rows.min() + 1), int(columns.max() - columns.min() + 1)


def guard_checks(folder):
    failures = []
    count, tall, wide = red_shape(folder, "guard_standing")
    print("check_road_fight: the standing guard: %d red pixels, %d tall, %d wide" % (count, tall, wide))
    if count < STANDING or tall <= wide:
        failures.append("guard_standing: no upright guard (%d red pixels, %d tall, %d wide)" % (count, tall, wide))
    return failures + lying_checks(folder, tall)


def lying_checks(folder, tall):
    """The killed guard seen lying: lower than wide and less than half as
    tall as it stood `tall` pixels."""
    lying, low, across = red_shape(folder, "guard_lying")
    print("check_road_fight: the killed guard: %d red pixels, %d tall, %d wide" % (lying, low, across))
    if lying < LYING or low >= across or 2 * low >= max(tall, 1):
        return ["guard_lying: no guard lying on the grass (%d red pixels, %d tall, %d wide; it stood %d tall)"
                % (lying, low, across, tall)]
    return []


def steps_heard(folder):
    """Footsteps heard over the walks, the fight's (under the guard's fire,
    which can drown them, and broken by the player's deaths) and the quiet
    one to the exit, together."""
    thuds = 0
    for name in ("step_sound", "step_sound_exit"):
        if os.path.exists(os.path.join(folder, name + ".raw")):
            thuds += thuds_in(folder, name)
    return [] if thuds >= 3 else ["step_sound: %d footsteps heard, three wanted" % thuds]


def thuds_in(folder, name):
    data = np.fromfile(os.path.join(folder, name + ".raw"), dtype="<i2")
    left = data[0::2].astype(float)
    window = int(0.06 * RATE)
    hop = int(0.01 * RATE)
    thuds, last = [], -RATE
    for start in range(0, left.size - window, hop):
        part = left[start:start + window]
        if np.abs(part).max() < 500 or start - last < RATE // 5:
            continue
        spectrum = np.abs(np.fft.rfft(part, 8 * window))
        pitch = np.argmax(spectrum[1:]) + 1
        hertz = pitch * RATE / (8.0 * window)
        if 100.0 <= hertz <= 200.0:
            thuds.append(start / RATE)
            last = start
    print("check_road_fight: %d footsteps heard in %.1f s of walking (%s)" % (len(thuds), left.size / RATE, name))
    return len(thuds)


def scores_read(folder):
    image = window_image(folder, "debrief_scores")
    path = os.path.join(folder, "debrief_scores_window.png")
    Image.fromarray(image.astype(np.uint8)).save(path)
    # Rows 1, 2, 3 and 5: shots, hits, accuracy and kills; rows 4, 6 and 7:
    # headshots, knife and grenade kills.
    run = subprocess.run([sys.executable, os.path.join(fixtures, "check_debrief_counts_capture.py"), path,
                          "1,2,3,5", "4,6,7"], capture_output=True, text=True)
    print(run.stdout, end="")
    return [] if run.returncode == 0 else ["debrief_scores: %s" % (run.stdout + run.stderr).strip()]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--lying":
        # The road's look at the killed guard, before it moves to see it
        # from another side.
        tall = red_shape(sys.argv[2], "guard_standing")[1]
        return 1 if lying_checks(sys.argv[2], tall) else 0
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    failures = guard_checks(folder) + steps_heard(folder) + scores_read(folder)
    for name, what in (("end_sound", "the level's end"), ("debrief_sound", "the debrief's")):
        failure = sound_heard(folder, name, what)
        if failure:
            failures.append(failure)
    for failure in failures:
        print("check_road_fight: FAILED: %s" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
