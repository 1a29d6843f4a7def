"""The test command's disk room before each phase (scripts/test_trees.sh): the
trees of finished phases go, oldest first, only while the next phase's tree
would not fit, the made-up disc of the first Linux tree to go is kept for the
Windows phase, and TOVIK_DROP_TREES=0 keeps everything.

    test_trees_test.py SCRIPTS_DIR

`df` and `du` are made-up commands on PATH: each tree's size in GB is a file
in it, and the disk's free room is a fixed total less the trees present.
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else "scripts"

FAKE_DF = r"""#!/bin/sh
used=0
for size in "$TREES_ROOT"/build/*/size_gb; do
  [ -f "$size" ] && used=$((used + $(cat "$size")))
done
echo "Filesystem 1G-blocks Used Available Capacity Mounted"
echo "/dev/x 100G ${used}G $((DISK_GB - used))G 50% /"
"""

FAKE_DU = r"""#!/bin/sh
for last; do :; done
size=0
[ -f "$last/size_gb" ] && size=$(cat "$last/size_gb")
printf '%sG\t%s\n' "$size" "$last"
"""


class MakeRoom(unittest.TestCase):
    def run_make_room(self, disk_gb, trees, call, env=None):
        """trees: name -> size in GB (a tree named with a trailing * has a
        made-up disc). Returns (output, trees left, kept disc's source)."""
        with tempfile.TemporaryDirectory() as root:
            tools = os.path.join(root, "tools")
            os.mkdir(tools)
            for name, body in (("df", FAKE_DF), ("du", FAKE_DU)):
                with open(os.path.join(tools, name), "w") as f:
                    f.write(body)
                os.chmod(os.path.join(tools, name), 0o755)
            for name, size in trees.items():
                tree = os.path.join(root, "build", name.rstrip("*"))
                os.makedirs(tree)
                with open(os.path.join(tree, "size_gb"), "w") as f:
                    f.write(str(size))
                if name.endswith("*"):
                    disc = os.path.join(tree, "tests", "fixtures", "level_disc", "disc")
                    os.makedirs(disc)
                    with open(os.path.join(disc, "disc_identity.txt"), "w") as f:
                        f.write(name.rstrip("*"))
            # As scripts/test.sh runs it: any failing command would end the run.
            script = 'set -euo pipefail; root="$TREES_ROOT"; cd "$root"; source "%s"; %s' % (
                os.path.abspath(os.path.join(SCRIPTS, "test_trees.sh")), call)
            run_env = dict(os.environ, TREES_ROOT=root, DISK_GB=str(disk_gb),
                           PATH=tools + os.pathsep + os.environ["PATH"])
            run_env.pop("TOVIK_DROP_TREES", None)
            run_env.update(env or {})
            done = subprocess.run(["bash", "-c", script], env=run_env, text=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(done.returncode, 0, done.stdout)
            left = sorted(os.listdir(os.path.join(root, "build")))
            kept = os.path.join(root, "build", "level-disc", "disc_identity.txt")
            disc = None
            if os.path.exists(kept):
                with open(kept) as f:
                    disc = f.read()
            if disc is not None:
                left.remove("level-disc")
            return done.stdout, left, disc

    def test_trees_go_only_while_the_next_phase_would_not_fit(self):
        # (disk, trees present, call, trees left, disc kept from, words said)
        cases = [
            # Room for the sanitizer tree beside the optimised one: both stay.
            (60, {"linux*": 7}, "make_room linux-asan linux", ["linux"], None, None),
            # 25 GB free, the sanitizer tree needs 18: the optimised tree stays.
            (32, {"linux*": 7}, "make_room linux-asan linux", ["linux"], None, None),
            # 13 GB free: the optimised tree goes, its disc kept.
            (20, {"linux*": 7}, "make_room linux-asan linux", [], "linux", "dropping build/linux"),
            # The sanitizer tree an earlier run left needs only what it lacks.
            (40, {"linux*": 7, "linux-asan*": 14}, "make_room linux-asan linux",
             ["linux", "linux-asan"], None, None),
            # The Windows phase: the oldest go first, and only as many as it takes;
            # the disc kept is the first dropped tree's.
            (32, {"linux*": 7, "linux-asan*": 20, "linux-tsan": 3}, "make_room mingw linux linux-tsan linux-asan",
             ["linux-asan"], "linux", "dropping build/linux-tsan"),
            # Not room enough even with every finished tree gone: it says so.
            (8, {"linux*": 3, "linux-asan*": 4}, "make_room mingw linux linux-asan",
             [], "linux", "the run may stop on a full disk"),
        ]
        for disk, trees, call, left, disc, said in cases:
            with self.subTest(disk=disk, trees=trees, call=call):
                out, got_left, got_disc = self.run_make_room(disk, trees, call)
                self.assertEqual(got_left, left, out)
                self.assertEqual(got_disc, disc, out)
                if said:
                    self.assertIn(said, out)
                else:
                    self.assertNotIn("dropping", out)

    def test_drop_trees_0_keeps_every_tree(self):
        out, left, disc = self.run_make_room(10, {"linux*": 7}, "make_room linux-asan linux",
                                             {"TOVIK_DROP_TREES": "0"})
        self.assertEqual(left, ["linux"], out)
        self.assertIsNone(disc)

    def test_a_dropped_tree_after_its_phase_keeps_its_disc(self):
        # drop_tree, after a phase, with less than TOVIK_MIN_FREE_GB left.
        out, left, disc = self.run_make_room(25, {"linux*": 7}, "drop_tree linux")
        self.assertEqual(left, [], out)
        self.assertEqual(disc, "linux")


if __name__ == "__main__":
    unittest.main()
