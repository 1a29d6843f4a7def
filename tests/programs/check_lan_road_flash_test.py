"""The two-player road's flash check reads a burst as the other player's shot
only at the gun in that player's figure's hand, the figure standing where
the watching console's log placed its name: a flash by the watcher's own
figure, on the open field, or with no place for the shooter fails, as does
a recording with no flash at all. The ticker's check reads a name left in
its box, not the ticker's own fading line.

    check_lan_road_flash_test.py

The recordings are made-up screens of the road's size (1280 x 720, the game
window at x 126, 1028 wide): sky, grass, two figures of the agent's blue
with the sidearm's magenta by the hand, and a burst of the flash's yellow.
"""

import os
import sys
import tempfile
import unittest

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))
import check_lan_road_screens as screens  # noqa: E402
import check_shot_capture as shots  # noqa: E402

WIDTH, HEIGHT = 1280, 720
GEOMETRY = "126 0 1028 720"
SHOOTER_ID = 17235969
# The shooter's name stands at GUI x -100, its figure at screen x 490 (the
# window's 4:3 area is 960 wide from x 160); the watcher's own figure stands
# where the camera that follows it keeps it, at GUI x 0 (screen x 640).
SHOOTER_GUI_X = -100.0
SHOOTER_X, OWN_X = 490, 640
FIGURE_TOP, FIGURE_WIDE, FIGURE_TALL = 480, 16, 64
FIELD_X, FIELD_Y = 900, 620

SKY, GRASS = (150, 180, 230), (40, 110, 40)
AGENT_BLUE, MAGENTA, FLASH = (20, 25, 90), (200, 30, 200), (255, 210, 60)


def callout_line(frame, gui_x, object_id=SHOOTER_ID):
    return (f"HUD callouts at frame {frame} (003e97d0, drawn by 003e7670): 1 callouts, 2 live trackers; "
            f"object {object_id} kind 0 shown at ({gui_x:.1f}, -80.0)")


def fire_line(frame, object_id=SHOOTER_ID):
    return f"Fire at frame {frame} by {object_id}: fired"


LINES = [callout_line(700, SHOOTER_GUI_X), fire_line(705), callout_line(706, SHOOTER_GUI_X + 1.5)]


def gun_of(x):
    """The sidearm's place in the hand of the figure whose middle is at x."""
    return x + FIGURE_WIDE // 2 + 2, FIGURE_TOP + FIGURE_TALL // 3


def screen(flash_at=None, guns=True, flash_over_gun=False):
    image = np.empty((HEIGHT, WIDTH, 3), dtype=np.uint8)
    image[:] = GRASS
    image[:HEIGHT // 4] = SKY
    for middle in (SHOOTER_X, OWN_X):
        left = middle - FIGURE_WIDE // 2
        image[FIGURE_TOP:FIGURE_TOP + FIGURE_TALL, left:left + FIGURE_WIDE] = AGENT_BLUE
        if guns:
            gx, gy = gun_of(middle)
            image[gy:gy + 5, gx:gx + 7] = MAGENTA
    if flash_at is not None:
        x, y = flash_at
        # A flash drawn over the gun hides its magenta in that frame; one
        # beside it leaves the gun in view.
        x, y = (x + 3, y + 2) if flash_over_gun else (x + 10, y)
        image[y - 3:y + 4, x - 4:x + 5] = FLASH
    return image


def write_shots(folder, frames, lines=LINES, geometry=GEOMETRY, watcher="host", shooter="joiner"):
    recording = os.path.join(folder, f"{watcher}_sees_{shooter}_fire")
    os.makedirs(recording)
    for n, image in enumerate(frames):
        Image.fromarray(image).save(os.path.join(recording, f"frame_{n + 1:05d}.png"))
    with open(recording + ".lines", "w", encoding="utf-8") as f:
        # Under Wine the program's lines end in CR LF.
        f.write("".join(line + "\r\n" for line in lines))
    with open(os.path.join(folder, f"{watcher}_level.geometry"), "w", encoding="utf-8") as f:
        f.write(geometry + "\n")


class FlashAtTheShootersGun(unittest.TestCase):
    def test_cases(self):
        at_shooter, at_own = gun_of(SHOOTER_X), gun_of(OWN_X)
        quiet = screen()
        cases = [
            # (what, frames, lines, geometry, passes)
            ("the flash at the gun in the shooter's hand", [quiet, screen(at_shooter), quiet], LINES, GEOMETRY,
             True),
            ("the flash drawn over the gun, which the frame before shows",
             [quiet, screen(at_shooter, flash_over_gun=True), quiet], LINES, GEOMETRY, True),
            ("the flash at the watcher's own figure's gun", [quiet, screen(at_own), quiet], LINES, GEOMETRY, False),
            ("the flash on the open field, by no figure", [quiet, screen((FIELD_X, FIELD_Y)), quiet], LINES,
             GEOMETRY, False),
            ("no flash in any frame", [quiet, quiet, quiet], LINES, GEOMETRY, False),
            ("a warm burst already before the first shot", [screen(at_shooter), quiet], LINES, GEOMETRY, False),
            ("the log places the shooter's name over the watcher's own figure",
             [quiet, screen(at_shooter), quiet], [callout_line(700, 0.0), fire_line(705)], GEOMETRY, False),
            ("the log shows the shooter's name only hidden", [quiet, screen(at_shooter), quiet],
             [f"HUD callouts at frame 700 (003e97d0, drawn by 003e7670): 1 callouts, 2 live trackers; "
              f"object {SHOOTER_ID} kind 0 hidden", fire_line(705)], GEOMETRY, False),
            ("the log's callout names another object than the one that fired", [quiet, screen(at_shooter), quiet],
             [callout_line(700, SHOOTER_GUI_X, 458754), fire_line(705)], GEOMETRY, False),
            ("the log names no fire of the other figure", [quiet, screen(at_shooter), quiet], LINES[:1], GEOMETRY,
             False),
            ("the log names two figures firing", [quiet, screen(at_shooter), quiet],
             LINES + [fire_line(707, 34013185)], GEOMETRY, False),
            ("the window's place read without its left edge", [quiet, screen(at_shooter), quiet], LINES,
             "0 0 1028 720", False),
            ("a window place that is no place", [quiet, screen(at_shooter), quiet], LINES, "126 0 0", False),
            ("the figures hold no gun a person sees", [screen(guns=False), screen(at_shooter, guns=False),
                                                        screen(guns=False)], LINES, GEOMETRY, False),
        ]
        for what, frames, lines, geometry, passes in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                write_shots(folder, frames, lines, geometry)
                failure = screens.shot_seen(folder, "host", "joiner")
                if passes:
                    self.assertEqual(failure, "")
                else:
                    self.assertNotEqual(failure, "")

    def test_the_failure_says_where_the_burst_stood_and_where_the_shooter_stood(self):
        with tempfile.TemporaryDirectory() as folder:
            write_shots(folder, [screen(), screen(gun_of(OWN_X)), screen()])
            failure = screens.shot_seen(folder, "host", "joiner")
        self.assertIn("no frame of 3 shows the flash at the shooter's gun (its figure at x 490, 492)", failure)
        self.assertIn("frame_00002.png: a burst of 63 at (660, 501), 154 pixels from the shooter's gun", failure)

    def test_without_a_shooter_a_burst_anywhere_is_the_shot(self):
        # The player's road records its own player's shots, whose figure the
        # camera follows; there any burst after a clean first frame counts.
        for what, frames, result in [("a burst on the field", [screen(), screen((FIELD_X, FIELD_Y))], 0),
                                     ("no burst", [screen(), screen()], 1),
                                     ("one frame only", [screen()], 1)]:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                write_shots(folder, frames)
                self.assertEqual(shots.main(["", "--frames", os.path.join(folder, "host_sees_joiner_fire")]), result)

    def test_the_command_reads_the_shooters_place_from_its_files(self):
        with tempfile.TemporaryDirectory() as folder:
            write_shots(folder, [screen(), screen(gun_of(SHOOTER_X)), screen()])
            recording = os.path.join(folder, "host_sees_joiner_fire")
            geometry = os.path.join(folder, "host_level.geometry")
            self.assertEqual(shots.main(["", "--frames", recording, "--shooter", recording + ".lines", geometry]), 0)
            self.assertEqual(shots.main(["", "--frames", recording, "--shooter", recording + ".none", geometry]), 1)


def ticker_window(line_alpha=None, line_x=(-60, 60), stones=(-200, -20), name_x=None):
    """A made-up level window (1028 x 720) whose ticker box holds a row of
    letters: the ticker's own line, solid white (line_alpha 1) or fading, its
    light grey see-through (line_alpha) over the grass and the track's pale
    stones, and a name's solid white row."""
    image = np.zeros((HEIGHT, 1028, 3), np.float64)
    image[:] = GRASS

    def column(gui_x):
        return int(34 + (gui_x + 320.0) / 640.0 * 960.0)

    top, bottom = int((224 + 180) / 448.0 * HEIGHT), int((224 + 196) / 448.0 * HEIGHT)
    # The track's brown with its palest stones (as a capture reads them).
    track = image[top - 20:bottom + 20, column(stones[0]):column(stones[1])]
    track[:] = (150, 118, 88)
    track[::3, ::3] = (192, 176, 159)
    letters = np.zeros(image.shape[:2], bool)
    for x in range(column(line_x[0]), column(line_x[1]), 9):
        letters[top:bottom, x:x + 5] = True
    if line_alpha == 1.0:
        image[letters] = 255.0
    elif line_alpha is not None:
        image[letters] = line_alpha * 205.0 + (1.0 - line_alpha) * image[letters]
    if name_x is not None:
        for x in range(column(name_x[0]), column(name_x[1]), 9):
            image[top:bottom, x:x + 5] = 255.0
    return image


class TickerAlone(unittest.TestCase):
    """The ticker's box holds its own centred line alone: a name's white row
    left in it, off the centre, fails; the line itself, see-through as it
    fades, passes however much of it crosses the track's stones."""

    def test_rows(self):
        rows = [
            ("solid centred line", dict(line_alpha=1.0), True),
            ("fading line half over the stones", dict(line_alpha=0.6), True),
            ("fading line over grass alone", dict(line_alpha=0.6, stones=(300, 310)), True),
            ("empty box", dict(), True),
            ("a name left off the centre", dict(name_x=(-190, -90)), False),
            ("a name beside the fading line", dict(line_alpha=0.6, name_x=(80, 190)), False),
        ]
        for name, arguments, alone in rows:
            with self.subTest(name):
                said = screens.ticker_alone(ticker_window(**arguments))
                self.assertEqual(said == "", alone, said)


if __name__ == "__main__":
    unittest.main()
