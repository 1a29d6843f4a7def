"""list_uncalled_functions.py on a made-up checkout: which functions it lists
and of which kind, and the check's and the refresh's answers to the list.

    list_uncalled_functions_test.py SCRIPTS_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else "scripts"
SCRIPT = os.path.join(SCRIPTS, "list_uncalled_functions.py")

TREE = {
    # called by the program: not listed
    "src/a/called.h": "#pragma once\nint used_helper(int x);\n",
    "src/a/called.cpp": '#include "called.h"\nint used_helper(int x) { return x; }\n',
    "src/a/user.cpp": '#include "called.h"\nint run_all() { return used_helper(1); }\n',
    # only a test calls it; its header shares its name, and a comment names it
    "src/a/lonely_piece.h": "#pragma once\nint lonely_piece(int x);\n",
    "src/a/lonely_piece.cpp": ('#include "lonely_piece.h"\n'
                               "// lonely_piece is still to be installed\n"
                               "int lonely_piece(int x) { return x + 1; }\n"),
    "tests/a/lonely_test.cpp": '#include "lonely_piece.h"\nint t() { return lonely_piece(2); }\n',
    # nothing names it
    "tools/b/dead.cpp": "static int dead_branch() { return 3; }\n",
    # spelled by a table: counted as called
    "src/b/table.cpp": ('int tabled_routine() { return 4; }\n'
                        'const char* names[] = {"tabled_routine"};\n'),
    # the entry point is the system's to call
    "src/b/entry.cpp": "int run_all();\nint main() { return run_all(); }\n",
}

HEADER = "# allowed uncalled functions\n\n"


class UncalledFunctions(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        for path, text in TREE.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as out:
                out.write(text)
        self.list = os.path.join(self.root, "allowed.txt")

    def tearDown(self):
        self.folder.cleanup()

    def run_script(self, *args):
        done = subprocess.run([sys.executable, SCRIPT, self.root, *args],
                              capture_output=True, text=True)
        return done.returncode, done.stdout

    def write_list(self, text):
        with open(self.list, "w") as out:
            out.write(HEADER + text)

    def test_listing(self):
        status, out = self.run_script()
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines(), [
            "nowhere dead_branch tools/b/dead.cpp",
            "tests-only lonely_piece src/a/lonely_piece.cpp",
        ])

    def test_check_cases(self):
        listed = ("lonely_piece | tests-only | src/a/lonely_piece.cpp | not connected yet: the start-up\n"
                  "dead_branch | nowhere | tools/b/dead.cpp | dead: kept for the next format\n")
        cases = [
            # (what, list body, status, lines expected in the output)
            ("every uncalled name listed passes", listed, 0,
             ["2 uncalled functions, each listed with its reason in " + self.list]),
            ("a new name fails, naming it and the refresh", listed.splitlines(True)[0], 1,
             ["new: dead_branch (tools/b/dead.cpp) is called by nothing; call it from the "
              "program, or list it with its reason"]),
            ("a listed name the program calls fails as gone",
             listed + "used_helper | tests-only | src/a/called.cpp | test seam: x\n", 1,
             ["gone: used_helper is called by the program now (or was removed); take it off the list"]),
            ("a name of the other kind fails as changed",
             listed.replace("dead_branch | nowhere", "dead_branch | tests-only"), 1,
             ["changed: dead_branch (tools/b/dead.cpp) is now nowhere, listed as tests-only"]),
        ]
        for what, body, status, expected in cases:
            with self.subTest(what):
                self.write_list(body)
                got_status, out = self.run_script("--check", self.list)
                self.assertEqual(got_status, status)
                for line in expected:
                    self.assertIn(line, out.splitlines())
                if status:
                    self.assertIn("--refresh tests/scripts/uncalled_functions.txt", out)

    def test_bad_list_line_is_refused(self):
        self.write_list("lonely_piece | sometimes | x | y\n")
        status, _ = self.run_script("--check", self.list)
        self.assertNotEqual(status, 0)

    def test_refresh_keeps_reasons_and_header(self):
        self.write_list("lonely_piece | tests-only | old/place.cpp | not connected yet: the start-up\n"
                        "used_helper | tests-only | src/a/called.cpp | test seam: x\n")
        status, out = self.run_script("--refresh", self.list)
        self.assertEqual(status, 0)
        self.assertIn("2 entries (1 new, 1 taken off)", out)
        with open(self.list) as text:
            self.assertEqual(text.read(), HEADER +
                             "lonely_piece | tests-only | src/a/lonely_piece.cpp | "
                             "not connected yet: the start-up\n"
                             "dead_branch | nowhere | tools/b/dead.cpp | not reviewed: nothing calls it\n")
        self.assertEqual(self.run_script("--check", self.list)[0], 0)


if __name__ == "__main__":
    unittest.main()
