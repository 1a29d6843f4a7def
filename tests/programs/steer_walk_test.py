#!/usr/bin/env python3
"""Cases of steer_walk.py's stops and of its step beside a target, without
a game: the stop text a walk of the road's fight names (a further fade-out
only, not one the log held as the walk began), and where a step aside
leaves the target across the player's facing."""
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


if __name__ == "__main__":
    unittest.main()
