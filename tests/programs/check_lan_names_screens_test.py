"""The names check of a console's frames (check_lan_names_screens.py
--frames) passes two names that stand apart (a space apart or more), each over its
own figure's head, and fails a frame whose names overprint, a name beside
its figure's body, a name not drawn whole, a player's place off any figure,
and two players' places on one figure.

    check_lan_names_screens_test.py

The frames are made-up captures of the LAN console program's window (854 x
480): sky, grass, the figures in the agent's blue and the names' letters as
light grey strokes. Their camera maps a point's x and y straight to the
window's pixels, so that a place is where its figure's feet stand.
"""

import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(here, "check_lan_names_screens.py")

WIDTH, HEIGHT = 854, 480
SKY, GRASS = (150, 180, 230), (40, 110, 40)
AGENT_BLUE, LETTERS = (20, 25, 90), (225, 225, 225)
FIGURE_WIDE, FIGURE_TALL, FEET = 12, 36, 326
NAME_WIDE, NAME_TALL = 90, 11
# x on the screen (and in the world) -> clip space, y likewise, z unused.
MATRIX = " ".join(str(v) for v in (2.0 / WIDTH, 0, 0, 0, 0, -2.0 / HEIGHT, 0, 0, 0, 0, 0, 0, -1, 1, 0, 1))


def frame(figures, names):
    """A frame with figures (left x each, feet at FEET) and names (left x,
    top y each)."""
    image = np.zeros((HEIGHT, WIDTH, 3), dtype=np.uint8)
    image[:240] = SKY
    image[240:] = GRASS
    for x in figures:
        image[FEET - FIGURE_TALL:FEET, x:x + FIGURE_WIDE] = AGENT_BLUE
    for x, y in names:
        # Letters: strokes two pixels wide, three apart.
        for stroke in range(x, x + NAME_WIDE, 5):
            image[y:y + NAME_TALL, stroke:stroke + 2] = LETTERS
    return image


# A name as wide as the made-up letters (90 pixels, 90 GUI units here).
NAME = "ABCDEFG"


def place(x, name=NAME):
    """Where a figure at left x stands (its feet's middle), and its name."""
    return "%g %g 0=%s" % (x + FIGURE_WIDE / 2.0, FEET - 1, name)


class FramesCheck(unittest.TestCase):
    def check(self, image, places):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "frame_00001.bmp")
            Image.fromarray(image).save(path)
            run = subprocess.run([sys.executable, CHECK, "--frames", path, MATRIX, ";".join(places)],
                                 capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_frames(self):
        left, right = 300, 520
        above = FEET - FIGURE_TALL - 30
        cases = [
            ("two names apart, each over its own figure's head", [left, right],
             [(left + 2, above), (right + 2, above)], [place(left), place(right)], 0),
            ("the second name printed over the first", [left, right],
             [(left + 2, above), (left + 40, above + 4)], [place(left), place(right)], 1),
            ("two near figures' names printed over each other", [left, left + 30],
             [(left + 2, above), (left + 32, above)], [place(left), place(left + 30)], 1),
            ("a name beside its figure's body", [left, right],
             [(left + 2, above), (right + 2, FEET - FIGURE_TALL + 20)], [place(left), place(right)], 1),
            ("a player's place off any figure", [left, right],
             [(left + 2, above), (right + 2, above)], [place(left), place(right + 80)], 1),
            ("two players' places on one figure", [left, right],
             [(left + 2, above), (right + 2, above)], [place(left), place(left)], 1),
            ("two names side by side, a space apart", [left, left + 100],
             [(left + 2, above), (left + 102, above)], [place(left), place(left + 100)], 0),
            ("a name narrower than its words", [left, right],
             [(left + 2, above), (right + 2, above)], [place(left), place(right, NAME + "XYZ")], 1),
        ]
        for what, figures, names, places, wanted in cases:
            with self.subTest(what):
                code, out = self.check(frame(figures, names), places)
                self.assertEqual(code, wanted, out)


if __name__ == "__main__":
    unittest.main()
