"""Every libFuzzer target under fuzz/ is named in docs/fuzzing.md's table, in
the folder that builds it, and the table names no target the tree lost: a
target nobody can find in the document is one nobody runs on purpose.

    fuzz_targets_documented_test.py CHECKOUT

The checkout's own tree is checked, and the check itself on made-up trees.
"""

import os
import re
import sys
import tempfile
import unittest

CHECKOUT = sys.argv.pop(1) if len(sys.argv) > 1 else "."

TARGET = re.compile(r"\btovik_add_fuzz\(\s*(tovik_[a-z0-9_]+_fuzz)\b")
ROW = re.compile(r"^\|\s*`([^`]+)`\s*\|\s*`(tovik_[a-z0-9_]+_fuzz)`\s*\|", re.MULTILINE)


def built_targets(root):
    """{target: folder below fuzz/} of every tovik_add_fuzz in the tree."""
    found = {}
    fuzz = os.path.join(root, "fuzz")
    for folder, _, files in os.walk(fuzz):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for name in TARGET.findall(text):
            found[name] = os.path.relpath(folder, fuzz).replace(os.sep, "/")
    return found


def documented_targets(root):
    """{target: [folders]} of the document's table rows."""
    rows = {}
    with open(os.path.join(root, "docs", "fuzzing.md"), encoding="utf-8") as f:
        for folder, name in ROW.findall(f.read()):
            rows.setdefault(name, []).append(folder)
    return rows


def problems(root):
    built = built_targets(root)
    rows = documented_targets(root)
    found = []
    for name, folder in sorted(built.items()):
        if name not in rows:
            found.append(f"{name} (fuzz/{folder}) is not named in docs/fuzzing.md")
        elif rows[name] != [folder]:
            found.append(f"{name} is built in fuzz/{folder} but docs/fuzzing.md lists it under "
                         + ", ".join(rows[name]))
    for name in sorted(set(rows) - set(built)):
        found.append(f"docs/fuzzing.md names {name}, which no fuzz/ CMakeLists.txt builds")
    return found


DOC_HEAD = "# Fuzzing\n\n| Folder | Target | What it reads |\n|---|---|---|\n"


class MadeUpTree(unittest.TestCase):
    def make(self, targets, rows):
        self.folder = tempfile.TemporaryDirectory()
        root = self.folder.name
        for folder, text in targets.items():
            os.makedirs(os.path.join(root, "fuzz", folder), exist_ok=True)
            with open(os.path.join(root, "fuzz", folder, "CMakeLists.txt"), "w") as out:
                out.write(text)
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "fuzzing.md"), "w") as out:
            out.write(DOC_HEAD + "".join(f"| `{f}` | `{n}` | reads |\n" for f, n in rows))
        return root

    def tearDown(self):
        self.folder.cleanup()

    TREE = {
        "port/a": "tovik_add_fuzz(tovik_one_fuzz SOURCES one.cpp LIBS x)\n",
        # the name on the line after the parenthesis, and a commented-out target
        "game/b": "# tovik_add_fuzz(tovik_old_fuzz SOURCES old.cpp)\ntovik_add_fuzz(\n  tovik_two_fuzz\n  SOURCES two.cpp)\n",
    }

    def test_cases(self):
        cases = [
            ("every target named", [("port/a", "tovik_one_fuzz"), ("game/b", "tovik_two_fuzz")], []),
            ("a target missing", [("port/a", "tovik_one_fuzz")],
             ["tovik_two_fuzz (fuzz/game/b) is not named in docs/fuzzing.md"]),
            ("a target in the wrong folder", [("port/a", "tovik_one_fuzz"), ("port/a", "tovik_two_fuzz")],
             ["tovik_two_fuzz is built in fuzz/game/b but docs/fuzzing.md lists it under port/a"]),
            ("a row named twice", [("port/a", "tovik_one_fuzz"), ("port/a", "tovik_one_fuzz"),
                                   ("game/b", "tovik_two_fuzz")],
             ["tovik_one_fuzz is built in fuzz/port/a but docs/fuzzing.md lists it under port/a, port/a"]),
            ("a row for a target the tree lost",
             [("port/a", "tovik_one_fuzz"), ("game/b", "tovik_two_fuzz"), ("game/b", "tovik_old_fuzz")],
             ["docs/fuzzing.md names tovik_old_fuzz, which no fuzz/ CMakeLists.txt builds"]),
        ]
        for what, rows, expected in cases:
            with self.subTest(what):
                root = self.make(self.TREE, rows)
                self.assertEqual(problems(root), expected)
                self.folder.cleanup()


class ThisCheckout(unittest.TestCase):
    def test_every_target_is_documented(self):
        built = built_targets(CHECKOUT)
        self.assertGreater(len(built), 0, "no fuzz targets found under " + CHECKOUT)
        self.assertEqual(problems(CHECKOUT), [])


if __name__ == "__main__":
    unittest.main()
