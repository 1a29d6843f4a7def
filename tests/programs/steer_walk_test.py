#!/usr/bin/env python3
"""Cases of steer_walk.py's stops and of its step beside a target, without
a game: the stop text a walk of the road's fight names (a further fade-out
only, not one the log held as the walk began), where a step aside leaves
the target across the player's facing, and the presses of a slide that
bring a made-up figure to its mark."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steer_walk  # noqa: E402


class Stops(unittest.TestCase):
    def setUp(self):
        handle, self.log = tempfile.mkstemp()
        os.close(handle)

    def tearDown(self):
        os.remove(self.log)

    def write(self, *lines):
        with open(self.log, "a") as f:
            for line in lines:
                f.write(line + "\n")

    def test_stop_texts(self):
        # (lines before the walk, stop text, lines during it, stops)
        cases = [
            (["Fade-out requested at frame 10"], "Fade-out requested at frame", [], True),
            ([], "Fade-out requested at frame", [], False),
            (["Fade-out requested at frame 10"], "+Fade-out requested at frame", [], False),
            (["Fade-out requested at frame 10"], "+Fade-out requested at frame",
             ["Revived at the checkpoint at frame 40"], False),
            (["Fade-out requested at frame 10"], "+Fade-out requested at frame",
             ["Fade-out requested at frame 90"], True),
            ([], "+game::RequestLevelEnd()", ["game::RequestLevelEnd()"], True),
        ]
        for before, text, during, stops in cases:
            with self.subTest(before=before, text=text, during=during):
                open(self.log, "w").close()
                self.write(*before)
                stop = steer_walk.stop_of(self.log, text)
                self.write(*during)
                self.assertEqual(steer_walk.seen(*stop), stops)


class Beside(unittest.TestCase):
    def test_marks(self):
        # (where the player stands and heads, target, distance to its right,
        # the mark across the facing the slide is given)
        cases = [
            ((1.0, 2.0, 0.0), (4.0, 2.0), 2.0, (2.0, 2.0)),
            ((1.0, 2.0, 0.0), (4.0, 2.0), -2.0, (6.0, 2.0)),
            ((0.0, 0.0, 90.0), (0.0, 5.0), 2.0, (0.0, 3.0)),
        ]
        for here, target, distance, mark in cases:
            with self.subTest(here=here, target=target, distance=distance):
                given = []

                class Walk:
                    def settled(self, stop):
                        return here

                original = steer_walk.slide
                steer_walk.slide = lambda walk, stop, key, back_key, axis, at: given.append(
                    (key, back_key, axis, at)) or here
                try:
                    steer_walk.beside(Walk(), ("log", "text"), target, distance)
                finally:
                    steer_walk.slide = original
                self.assertEqual(len(given), 1)
                key, back_key, axis, at = given[0]
                self.assertEqual((key, back_key, axis), ("e", "q", 1))
                self.assertAlmostEqual(at[0], mark[0], places=5)
                self.assertAlmostEqual(at[1], mark[1], places=5)


class Presses(unittest.TestCase):
    """A made-up figure facing +y that a press of W or S moves as a walk
    does: nothing for a press shorter than the walk's late start, then the
    walk's pace for the rest of the press and a stop's carry after it;
    a key held while the trace is watched takes it the carry past the mark."""

    def figure(self, pace, start, carry, back_pace):
        test = self

        class Figure:
            def __init__(self):
                self.y = 0.0
                self.presses = {}
                self.shortest = {}
                self.why = ""

            def settled(self, stop):
                return (0.0, self.y, 0.0)

        figure = Figure()

        def moved(key, seconds):
            rate = pace if key == "w" else back_pace
            went = 0.0 if seconds < start else rate * (seconds - start) + carry
            figure.y += went if key == "w" else -went
            test.presses.append((key, seconds))
            return seconds

        def watched(walk, stop, key, sign, along, mark):
            figure.y = mark[1] + sign * carry * 3.0
            test.presses.append((key, "held"))
            return abs(mark[1]) / pace + start

        return figure, moved, watched

    def test_slides_reach_their_marks(self):
        # (pace and back pace in units a second, the walk's late start in
        # seconds, its carry after the press, the mark ahead (+) or behind)
        cases = [
            (6.0, 0.0, 0.05, 4.2, -5.0),
            (6.0, 0.45, 0.1, 4.2, -5.0),
            (6.0, 0.45, 0.1, 4.2, 0.9),
            (6.0, 0.0, 0.05, 3.0, -1.47),
            (6.0, 0.3, 0.15, 4.2, 3.0),
            (4.2, 0.2, 0.2, 4.2, -4.94),
            (4.2, 0.45, 0.05, 4.2, -2.23),
            (4.2, 0.0, 0.2, 4.2, -0.4),
            (3.0, 0.2, 0.02, 3.0, 0.5),
        ]
        for pace, start, carry, back_pace, mark in cases:
            with self.subTest(pace=pace, start=start, carry=carry, mark=mark):
                self.presses = []
                figure, moved, watched = self.figure(pace, start, carry, back_pace)
                saved = steer_walk.press_for, steer_walk.hold_watching
                steer_walk.press_for = lambda walk, key, seconds: moved(key, seconds)
                steer_walk.hold_watching = watched
                try:
                    here = steer_walk.slide(figure, ("log", "text"), "w", "s", 0, (0.0, mark))
                finally:
                    steer_walk.press_for, steer_walk.hold_watching = saved
                self.assertIsNotNone(here, f"{figure.why}; presses {self.presses}")
                self.assertLess(abs(here[1] - mark), steer_walk.PLACED)

    def test_a_figure_against_something_gives_up(self):
        # A figure no press moves (it stands against a crate): the slide
        # ends, saying so, after presses of a few seconds in all, where
        # each press half as long again as the last grew without end. A
        # mark far off is walked to with the key held and watched (which
        # lets go once the figure stalls); a near one by short presses.
        for mark in (5.0, -1.0):
            with self.subTest(mark=mark):
                self.presses = []
                figure, moved, watched = self.figure(6.0, 1000.0, 0.0, 4.2)

                def held(walk, stop, key, sign, along, at):
                    self.presses.append((key, 2.0))
                    return 2.0

                saved = steer_walk.press_for, steer_walk.hold_watching
                steer_walk.press_for = lambda walk, key, seconds: moved(key, seconds)
                steer_walk.hold_watching = held
                try:
                    here = steer_walk.slide(figure, ("log", "text"), "w", "s", 0, (0.0, mark))
                finally:
                    steer_walk.press_for, steer_walk.hold_watching = saved
                self.assertIsNone(here)
                self.assertIn("stands against something", figure.why)
                self.assertLess(sum(seconds for _, seconds in self.presses), 20.0, self.presses)


if __name__ == "__main__":
    unittest.main()
