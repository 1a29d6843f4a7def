"""Reads a frame-times file with Python's csv module: one comment line with
the statistics, then one interval a row. Fails unless the rows are the
expected intervals (given after the path)."""
import csv
import sys

path, expected = sys.argv[1], [float(x) for x in sys.argv[2:]]
with open(path, newline="") as f:
    first = f.readline()
    if not first.startswith("# frame interval ms"):
        sys.exit("first line is not the comment: " + repr(first))
    rows = list(csv.reader(f))
if any(len(row) != 1 for row in rows):
    sys.exit("rows of more than one field: " + repr(rows))
values = [float(row[0]) for row in rows]
if values != expected:
    sys.exit("intervals %r, expected %r" % (values, expected))
