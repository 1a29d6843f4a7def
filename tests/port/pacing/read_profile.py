"""Reads a profile file with Python's csv module: a comment line, then a
header and one row a frame. Fails unless the frames are the expected ones."""
import csv
import sys

path, expected = sys.argv[1], [int(x) for x in sys.argv[2:]]
with open(path, newline="") as f:
    if not f.readline().startswith("# tovik_play --profile"):
        sys.exit("first line is not the comment")
    rows = list(csv.DictReader(f))
if [int(r["frame"]) for r in rows] != expected:
    sys.exit("frames %r" % [r["frame"] for r in rows])
for r in rows:
    total = sum(float(r[k]) for k in ("sim_ms", "script_ms", "render_ms", "present_ms"))
    if int(r["qpc_end"]) < int(r["qpc_begin"]) or total <= 0:
        sys.exit("bad row %r" % r)
