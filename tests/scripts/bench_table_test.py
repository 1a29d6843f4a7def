"""bench_table.py --only ... --write puts the rows it measured in place of
their old lines and keeps every other row of the document's table, and the
notes of earlier partial runs while a row they measured is not measured again.

    bench_table_test.py SCRIPTS_DIR
"""

import contextlib
import io
import re
import sys
import unittest
from unittest import mock

sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else "scripts")
import bench_table  # noqa: E402

HEAD = "| Path | Ours | Peer | Ratio | Goal |\n|---|---|---|---|---|"


def line(path, ours):
    return f"| {path} | {ours} | p |  | g |"


def section(notes, paths_and_values):
    body = "\n".join(line(p, v) for p, v in paths_and_values)
    return "\n\n" + "\n".join(notes) + "\n\n" + HEAD + "\n" + body + "\n\n"


class MergeRows(unittest.TestCase):
    def merge(self, old, measured):
        rows = [r for r in bench_table.ROWS if r.path in dict(measured)]
        rows.sort(key=lambda r: [m[0] for m in measured].index(r.path))
        text = HEAD + "\n" + "\n".join(line(p, v) for p, v in measured)
        return bench_table.merge_rows(old, rows, text, "the rows matching `x` with `y`")

    def test_cases(self):
        paths = [r.path for r in bench_table.ROWS]
        first, middle, last = paths[0], paths[len(paths) // 2], paths[-1]
        note = "Measured with `all` (medians; ratios are ours / the peer)."
        cases = [
            # (what, old table rows, measured rows, rows expected in order)
            ("a measured row takes its old line's place; the others stay",
             [(first, "1"), (middle, "2"), (last, "3")], [(middle, "new")],
             [(first, "1"), (middle, "new"), (last, "3")]),
            ("a row the table lacks goes where the rows' order puts it",
             [(first, "1"), (last, "3")], [(middle, "new")],
             [(first, "1"), (middle, "new"), (last, "3")]),
            ("the first row measured again before the others",
             [(first, "1"), (last, "3")], [(first, "new")],
             [(first, "new"), (last, "3")]),
            ("a row no longer made stays as it was",
             [(first, "1"), ("A row of an older table", "9"), (last, "3")], [(last, "new")],
             [(first, "1"), ("A row of an older table", "9"), (last, "new")]),
        ]
        for what, old, measured, expected in cases:
            with self.subTest(what):
                merged = self.merge(section([note], old), measured)
                self.assertEqual(merged, section(
                    [note, "Then the rows matching `x` with `y`."], expected))

    def test_a_partial_write_replaces_the_notes_of_the_rows_it_measures_again(self):
        paths = [r.path for r in bench_table.ROWS]
        first, second = paths[0], paths[1]
        only_first = f"Then the rows matching `^{re.escape(first)}$` with `b`."
        first_and_second = (f"Then the rows matching `^({re.escape(first)}|{re.escape(second)})$`"
                            " with `b`.")
        cases = [
            # (what, earlier note, whether it stays)
            ("a note of only rows measured again goes", only_first, False),
            ("a note of a row not measured again stays", first_and_second, True),
            ("a note of no row the table makes goes", "Then the rows matching `^nothing$` with `b`.",
             False),
        ]
        for what, earlier, stays in cases:
            with self.subTest(what):
                old = section(["Measured with `all`.", earlier], [(first, "1"), (second, "2")])
                merged = self.merge(old, [(first, "new")])
                notes = ["Measured with `all`."] + ([earlier] if stays else [])
                self.assertEqual(merged, section(
                    notes + ["Then the rows matching `x` with `y`."], [(first, "new"), (second, "2")]))

class BusyPasses(unittest.TestCase):
    """--busy runs the even passes beside a load generator held to the
    named processors, and stops it before the next pass, also when a pass
    is interrupted."""

    def run_main(self, argv, interrupt_at=None):
        """Runs main with a made-up generator and benchmark runner; the
        benchmark run numbered `interrupt_at` (from 1) raises KeyboardInterrupt.
        Answers the generators made, the generators alive at each benchmark
        run and what main wrote to standard error."""
        self.generators = []
        seen = []
        generators = self.generators

        class FakeGenerator:
            def __init__(self, command, **_):
                self.command = command
                self.alive = True
                generators.append(self)

            def terminate(self):
                self.alive = False

            def wait(self):
                return 0

        def fake_run_bench(*_args, **_kwargs):
            seen.append([g.command for g in generators if g.alive])
            if len(seen) == interrupt_at:
                raise KeyboardInterrupt
            return {}

        err = io.StringIO()
        with mock.patch.object(bench_table, "run_bench", fake_run_bench), \
                mock.patch.object(bench_table.subprocess, "Popen", FakeGenerator), \
                mock.patch.object(bench_table.shutil, "which", lambda name: "/usr/bin/" + name), \
                mock.patch.object(bench_table.time, "sleep", lambda s: None), \
                mock.patch.object(bench_table.os, "getloadavg", lambda: (99.0, 0.0, 0.0)), \
                mock.patch.object(sys, "argv", ["bench_table.py"] + argv), \
                contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            bench_table.main()
        return seen, err.getvalue()

    ONLY = "^" + re.escape(bench_table.ROWS[0].path) + "$"

    def test_the_even_passes_run_beside_the_generator_and_it_stops(self):
        seen, err = self.run_main(["--only", self.ONLY, "--runs", "3", "--busy", "4-6,9"])
        wanted = ["taskset", "-c", "4-6,9", "stress-ng", "--cpu", "12", "--quiet"]
        self.assertEqual(seen, [[], [wanted], []])
        self.assertEqual([g.alive for g in self.generators], [False])
        loads = err.splitlines()[-1]
        self.assertEqual(loads.count("beside `stress-ng --cpu 12` on processors 4-6,9"), 1, loads)

    def test_an_interrupted_busy_pass_stops_the_generator(self):
        with self.assertRaises(KeyboardInterrupt):
            self.run_main(["--only", self.ONLY, "--runs", "2", "--busy", "3"], interrupt_at=2)
        self.assertEqual([g.alive for g in self.generators], [False])

    def test_refusals(self):
        for what, argv in [("no even pass", ["--busy", "3"]),
                           ("no processors", ["--busy", "x", "--runs", "2"])]:
            with self.subTest(what), self.assertRaises(SystemExit):
                self.run_main(argv)


if __name__ == "__main__":
    unittest.main()
