"""The player's road's readers on made-up screens.

The flash check of the player's own screen (check_shot_capture.py --frames
FOLDER --own) reads a burst as the player's shot only at the gun in the hand
of the player's own figure, the one the camera follows: the guard's
answering fire by its red figure, a burst on the open field, no burst at
all, or a warm burst already before the first shot fails.

The debrief's score reader (check_debrief_counts_capture.py) reads a 0 drawn
a pixel wider, where the glyph blends into one more column, or with its
blended edges a line off, as the same 0, and tells a 0 from an 8 and a 4.

The lock's reader (check_lock_capture.py --field) finds the reticle's frame
around the guard with a burst of the lock's yellow apart from it (the
guard's answering fire landing by the player) or a speck of it (a blended
edge's pixel), and still fails a frame with
a gap in an edge, a filled box, a frame beside the guard and no frame.

    check_road_flash_test.py
"""

import os
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))
import check_debrief_counts_capture as counts  # noqa: E402
import check_lock_capture as lock  # noqa: E402
import check_shot_capture as shots  # noqa: E402

WIDTH, HEIGHT = 1280, 1024
SKY, GRASS = (150, 180, 230), (40, 110, 40)
AGENT_BLUE, GUARD_RED, MAGENTA, FLASH = (20, 25, 90), (150, 20, 20), (200, 30, 200), (255, 210, 60)
# The player's figure where the camera behind it keeps it, the guard off to
# the right, each holding the sidearm.
PLAYER_X, GUARD_X = 610, 780
FIGURE_TOP, FIGURE_WIDE, FIGURE_TALL = 660, 30, 100
FIELD = (1000, 620)


def gun_of(x):
    return x + FIGURE_WIDE // 2 + 2, FIGURE_TOP + FIGURE_TALL // 3


def screen(flash_at=None):
    image = np.empty((HEIGHT, WIDTH, 3), dtype=np.uint8)
    image[:] = GRASS
    image[:HEIGHT // 2] = SKY
    for middle, colour in ((PLAYER_X, AGENT_BLUE), (GUARD_X, GUARD_RED)):
        left = middle - FIGURE_WIDE // 2
        image[FIGURE_TOP:FIGURE_TOP + FIGURE_TALL, left:left + FIGURE_WIDE] = colour
        gx, gy = gun_of(middle)
        image[gy:gy + 6, gx:gx + 9] = MAGENTA
    if flash_at is not None:
        x, y = flash_at[0] + 12, flash_at[1]
        image[y - 4:y + 5, x - 5:x + 6] = FLASH
    return image


class FlashAtThePlayersOwnGun(unittest.TestCase):
    def test_cases(self):
        quiet = screen()
        cases = [
            # (what, frames, passes)
            ("the flash at the gun in the player's hand", [quiet, screen(gun_of(PLAYER_X)), quiet], True),
            ("the flash at the player's gun among several frames of nothing",
             [quiet, quiet, quiet, screen(gun_of(PLAYER_X)), quiet], True),
            ("the guard's answering fire by its own gun", [quiet, screen(gun_of(GUARD_X)), quiet], False),
            ("a burst on the open field", [quiet, screen(FIELD), quiet], False),
            ("no flash in any frame", [quiet, quiet, quiet], False),
            ("a warm burst already before the first shot", [screen(gun_of(PLAYER_X)), quiet], False),
        ]
        for what, frames, passes in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                for n, image in enumerate(frames):
                    Image.fromarray(image).save(os.path.join(folder, f"frame_{n + 1:05d}.png"))
                self.assertEqual(shots.main(["check_shot_capture.py", "--frames", folder, "--own"]) == 0, passes)


def zero(wider=False):
    """A 0 of the debrief's font, 17 x 28 pixels (its strokes three wide,
    the dot in its middle), or drawn a pixel wider as a blended column
    makes it."""
    glyph = np.zeros((28, 17), bool)
    glyph[0:4, 3:14] = True
    glyph[24:28, 3:14] = True
    glyph[4:24, 0:3] = True
    glyph[4:24, 15:17] = True
    glyph[12:16, 7:10] = True
    if wider:
        # The second column drawn twice: the left stroke and the bars a
        # pixel wider, the rest a pixel to the right.
        glyph = np.insert(glyph, 1, glyph[:, 1], axis=1)
    return glyph


class DebriefFigures(unittest.TestCase):
    def test_cases(self):
        eight = zero()
        eight[12:16, 3:14] = True
        four = np.zeros((28, 17), bool)
        four[0:16, 0:3] = True
        four[12:16, 0:17] = True
        four[0:28, 12:15] = True
        # A 0 whose blended edges fall a line either way: a partial row
        # above it, a row of its top bar and of its foot lost.
        shifted = np.zeros((29, 17), bool)
        shifted[1:] = zero()
        shifted[0, 5:12] = True
        shifted[4] = False
        shifted[27, 4:13] = False
        cases = [
            ("the same 0", zero(), True),
            ("a 0 whose blended edges fall a line either way", shifted, True),
            ("a 0 a pixel wider", zero(wider=True), True),
            ("an 8", eight, False),
            ("a 4", four, False),
            ("an 8 a pixel wider", np.insert(eight, 1, eight[:, 1], axis=1), False),
            ("a 0 two pixels wider", np.insert(zero(wider=True), 1, zero()[:, 1], axis=1), False),
        ]
        for what, figure, same in cases:
            with self.subTest(what):
                self.assertEqual(counts.same(figure, zero()), same)


RETICLE = (200, 190, 0)


def field(frame=None, gap=False, filled=False, burst=None, speck=None, fringe=False):
    """The training field with the guard's red figure off to the right and,
    when given, the lock's frame (left, top, right, bottom) drawn 2 pixels
    thick around a box, and a burst of the lock's colour."""
    image = screen()
    if frame is not None:
        left, top, right, bottom = frame
        if filled:
            image[top:bottom + 1, left:right + 1] = RETICLE
        for rows, columns in ((slice(top, top + 2), slice(left, right + 1)),
                              (slice(bottom - 1, bottom + 1), slice(left, right + 1)),
                              (slice(top, bottom + 1), slice(left, left + 2)),
                              (slice(top, bottom + 1), slice(right - 1, right + 1))):
            image[rows, columns] = RETICLE
        if gap:
            image[top:top + 2, left + 8:right - 8] = GRASS
    if burst is not None:
        x, y = burst
        image[y - 6:y + 7, x - 8:x + 9] = RETICLE
    if fringe:
        # A window larger than the frame blends the column outside its left
        # edge with the grass, every other pixel still of the lock's
        # colour, and a blended pixel of something else touches it.
        left, top, right, bottom = frame
        image[top:bottom + 1:2, left - 1] = RETICLE
        image[(top + bottom) // 2, left - 3:left - 1] = RETICLE
    if speck is not None:
        image[speck[1], speck[0]] = RETICLE
    return image


class LockFramesTheGuard(unittest.TestCase):
    def test_cases(self):
        left = GUARD_X - FIGURE_WIDE // 2
        around = (left - 6, FIGURE_TOP - 6, left + FIGURE_WIDE + 5, FIGURE_TOP + FIGURE_TALL + 5)
        aside = (PLAYER_X - 30, FIGURE_TOP - 6, PLAYER_X - 20 + FIGURE_WIDE, FIGURE_TOP + FIGURE_TALL + 5)
        cases = [
            ("the frame around the guard", field(around), True),
            ("the frame around the guard, a burst above it by the player",
             field(around, burst=(PLAYER_X, FIGURE_TOP - 40)), True),
            ("the frame around the guard, a burst beside it", field(around, burst=(GUARD_X + 60, FIGURE_TOP + 30)), True),
            ("the frame around the guard, a pixel of its colour beside its left edge",
             field(around, speck=(around[0] - 3, FIGURE_TOP + 40)), True),
            ("the frame around the guard, a pixel of its colour inside it",
             field(around, speck=(around[0] + 4, FIGURE_TOP + 40)), True),
            ("the frame around the guard, a blended column beside its left edge that a pixel touches",
             field(around, fringe=True), True),
            ("a frame with a gap in its top edge", field(around, gap=True), False),
            ("a frame with a gap in its top edge, a blended column beside its left edge",
             field(around, gap=True, fringe=True), False),
            ("a filled box", field(around, filled=True), False),
            ("a frame beside the guard", field(aside), False),
            ("no frame, a burst only", field(burst=(PLAYER_X, FIGURE_TOP - 40)), False),
        ]
        lock.FIELD = True
        for what, image, passes in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                paths = [os.path.join(folder, name) for name in ("before.png", "after.png")]
                Image.fromarray(field()).save(paths[0])
                Image.fromarray(image).save(paths[1])
                failure = lock.check(*paths)
                self.assertEqual(failure == "", passes, failure)


if __name__ == "__main__":
    unittest.main()
