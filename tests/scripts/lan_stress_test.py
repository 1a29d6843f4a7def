"""lan_stress.py --case counts a run as passed only when its cases ran and
passed: one that failed, crashed or skipped itself (no X server, no python3
with its modules) is no pass, and its output is kept.

    lan_stress_test.py SCRIPTS_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else "scripts"

# Made-up test executables: what each prints and its exit status, as a
# GoogleTest main prints them.
PROGRAMS = {
    "runs": ('echo "[  PASSED  ] 1 test."', 0),
    "skips": ('echo "[  SKIPPED ] 1 test, listed below:"; echo "[  PASSED  ] 0 tests."', 0),
    "fails": ('echo "[  PASSED  ] 0 tests."; echo "[  FAILED  ] 1 test, listed below:"', 1),
    "crashes": ('echo "[ RUN      ] A.B"', 134),
}


class CaseRuns(unittest.TestCase):
    def run_cases(self, names):
        with tempfile.TemporaryDirectory() as build:
            for name, (body, status) in PROGRAMS.items():
                path = os.path.join(build, name)
                with open(path, "w") as f:
                    f.write("#!/bin/sh\n%s\nexit %d\n" % (body, status))
                os.chmod(path, 0o755)
            keep = os.path.join(build, "kept")
            done = subprocess.run([sys.executable, os.path.join(SCRIPTS, "lan_stress.py"), "--build", build,
                                   "--load", "0", "--runs", "2", "--jobs", "2", "--keep", keep] +
                                  [arg for name in names for arg in ("--case", name + ":X.*")],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            kept = sorted(os.listdir(keep)) if os.path.isdir(keep) else []
            return done.returncode, done.stdout, kept

    def test_cases(self):
        cases = [
            # (programs run, exit status, (program, passed of 2) rows, logs kept)
            (["runs"], 0, [("runs", 2)], []),
            (["skips"], 1, [("skips", 0)], ["skips_X._.run0.log", "skips_X._.run1.log"]),
            (["runs", "fails"], 1, [("runs", 2), ("fails", 0)], ["fails_X._.run0.log", "fails_X._.run1.log"]),
            (["crashes"], 1, [("crashes", 0)], ["crashes_X._.run0.log", "crashes_X._.run1.log"]),
        ]
        for names, status, rows, logs in cases:
            with self.subTest(names=names):
                code, out, kept = self.run_cases(names)
                self.assertEqual(code, status, out)
                for name, passes in rows:
                    self.assertRegex(out, r"\n%s:X\.\*\s+%d/2 " % (name, passes), out)
                self.assertEqual(kept, logs, out)

    def test_a_skipped_run_is_named_as_skipped(self):
        _, out, _ = self.run_cases(["skips"])
        self.assertIn("a run of skips:X.* skipped itself instead of running", out)


if __name__ == "__main__":
    unittest.main()
