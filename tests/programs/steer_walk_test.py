#!/usr/bin/env python3
"""Cases of steer_walk.py's stops and of its step beside a target, without
a game: the stop text a walk of the road's fight names (a further fade-out
only, not one the log held as the walk began), where a step aside leaves
the target across the player's facing, and the presses of a slide that
bring a made-up figure to its mark, and the focus given back to a game's
window that lost it."""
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

    def figure(self, pace, start, carry, back_pace, stir=0.0):
        test = self

        class Figure:
            def __init__(self):
                self.y = 0.0
                self.presses = {}
                self.shortest = {}
                self.why = ""

            def settled(self, stop):
                return (0.0, self.y, 0.0)

            def focus_losses(self):
                return test.losses

            def keep_focus(self):
                test.refocused += 1

        figure = Figure()
        test.losses, test.refocused, test.furthest = 0, 0, 0.0

        def moved(key, seconds):
            rate = pace if key == "w" else back_pace
            went = stir if seconds < start else rate * (seconds - start) + carry
            figure.y += went if key == "w" else -went
            test.furthest = max(test.furthest, abs(figure.y))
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

    def test_presses_that_only_stir_the_figure_ask_for_no_long_one(self):
        # A press shorter than a walk's late start stirs the figure a few
        # hundredths of a unit (a loaded machine's game, half a second
        # late): taken for the walk's pace, it asked for a press of ten
        # seconds, twenty units past a mark a unit and a half off, where
        # the game takes a dead body away once the camera is that far.
        # (the mark ahead (+) or behind)
        for mark in (1.4, -0.6, 0.3):
            with self.subTest(mark=mark):
                self.presses = []
                figure, moved, watched = self.figure(2.3, 0.55, 0.05, 2.3, stir=0.03)
                saved = steer_walk.press_for, steer_walk.hold_watching
                steer_walk.press_for = lambda walk, key, seconds: moved(key, seconds)
                steer_walk.hold_watching = watched
                try:
                    here = steer_walk.slide(figure, ("log", "text"), "w", "s", 0, (0.0, mark))
                finally:
                    steer_walk.press_for, steer_walk.hold_watching = saved
                self.assertIsNotNone(here, f"{figure.why}; presses {self.presses}")
                self.assertLess(abs(here[1] - mark), steer_walk.PLACED)
                self.assertLess(self.furthest, abs(mark) + 2.0, self.presses)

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

    def test_a_press_the_window_lost_its_focus_in_is_made_again(self):
        # The game's window loses the focus as the first press goes down
        # (another window took it): the figure does not move, which is not
        # a figure against something. The focus is given back and the
        # slide goes on to its mark. A far mark's first press is a held
        # key watched; a near one's a short press.
        for mark in (5.0, -1.0):
            with self.subTest(mark=mark):
                self.presses = []
                figure, moved, watched = self.figure(6.0, 0.0, 0.05, 4.2)

                def lost_once(press, *args):
                    if not self.presses:
                        self.losses += 1
                        self.presses.append(("lost", 2.0))
                        return 2.0
                    return press(*args)

                saved = steer_walk.press_for, steer_walk.hold_watching
                steer_walk.press_for = lambda walk, key, seconds: lost_once(moved, key, seconds)
                steer_walk.hold_watching = lambda *args: lost_once(watched, *args)
                try:
                    here = steer_walk.slide(figure, ("log", "text"), "w", "s", 0, (0.0, mark))
                finally:
                    steer_walk.press_for, steer_walk.hold_watching = saved
                self.assertIsNotNone(here, f"{figure.why}; presses {self.presses}")
                self.assertLess(abs(here[1] - mark), steer_walk.PLACED)
                self.assertGreaterEqual(self.refocused, 2)


class Focus(unittest.TestCase):
    """The focus given back to the game's window: xdotool made up, on a
    PATH of its own, writes what a window given the focus makes the game
    say."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.log = os.path.join(self.folder, "out.txt")
        self.calls = os.path.join(self.folder, "calls.txt")
        tool = os.path.join(self.folder, "xdotool")
        with open(tool, "w") as f:
            f.write("#!/bin/sh\necho \"$*\" >>'%s'\n"
                    "[ \"$1\" = windowfocus ] && echo 'Host window (port-only): focus back at frame 9' >>'%s'\n"
                    "exit 0\n" % (self.calls, self.log))
        os.chmod(tool, 0o755)
        self.path = os.environ["PATH"]
        os.environ["PATH"] = self.folder + os.pathsep + self.path

    def tearDown(self):
        os.environ["PATH"] = self.path
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        os.rmdir(self.folder)

    def test_keys_go_down_on_a_focused_window(self):
        # (the game's log, whether a window is named, the calls of xdotool
        # a held W makes)
        lost = "Host window (port-only): focus lost at frame 5: the sound silenced, the input ignored"
        back = "Host window (port-only): focus back at frame 7: the sound and the input are back"
        cases = [
            ([], True, ["keydown w"]),
            ([back], True, ["keydown w"]),
            ([lost, back], True, ["keydown w"]),
            ([lost], True, ["windowfocus --sync 77", "keydown w"]),
            ([back, lost], True, ["windowfocus --sync 77", "keydown w"]),
            ([lost], False, ["keydown w"]),
        ]
        for lines, named, calls in cases:
            with self.subTest(lines=lines, named=named):
                with open(self.log, "w") as f:
                    f.writelines(line + "\n" for line in lines)
                open(self.calls, "w").close()
                walk = steer_walk.Walk(self.log, "")
                if named:
                    walk.game_log, walk.window = self.log, "77"
                walk.hold({"w"})
                with open(self.calls) as f:
                    self.assertEqual(f.read().splitlines(), calls)
                self.assertFalse(named and steer_walk.focus_is_lost(self.log))
                self.assertEqual(walk.focus_losses(), lines.count(lost) if named else 0)


if __name__ == "__main__":
    unittest.main()
