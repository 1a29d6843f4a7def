"""bench_table.py --only ... --write puts the rows it measured in place of
their old lines and keeps every other row of the document's table.

    bench_table_test.py SCRIPTS_DIR
"""

import sys
import unittest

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

    def test_a_second_partial_write_replaces_the_notes_of_rows_it_measured_again(self):
        paths = [r.path for r in bench_table.ROWS]
        cases = [
            # (what, an earlier note, whether it stays)
            ("a note of the very rows measured again goes", "`^Script VM`", False),
            ("a note naming rows not measured again stays", "`^(Script VM|Level)`", True),
            ("a note of other rows alone stays", "`^Level`", True),
        ]
        for what, pattern, stays in cases:
            with self.subTest(what):
                earlier = f"Then the rows matching {pattern} with `b`."
                old = section(["Measured with `all`.", earlier], [(paths[0], "1")])
                merged = self.merge(old, [(paths[0], "new")])
                notes = ["Measured with `all`."] + ([earlier] if stays else [])
                self.assertEqual(merged, section(notes + ["Then the rows matching `x` with `y`."],
                                                 [(paths[0], "new")]))


if __name__ == "__main__":
    unittest.main()
