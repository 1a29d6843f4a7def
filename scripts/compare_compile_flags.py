#!/usr/bin/env python3
"""Compares the compile cost of two sets of compiler options on a loaded machine.

Usage: compare_compile_flags.py <build tree> <list of sources> [--swap]
           [--add-a OPTION]... [--add-b OPTION]... [--drop-a OPTION]... [--drop-b OPTION]...

Every source named in the list (one path a line, as it appears in the tree's
compile_commands.json) is compiled twice at the same moment, once as variant A
and once as variant B: the tree's own command with the options added or
dropped. The two compiles of a source run side by side, so the load of the
other builds on the machine slows both alike; compiles one after the other
differed by a tenth on an unchanged build. Prints each variant's user and
system CPU seconds (the compilers' and assemblers'), and B's total against
A's. Run it twice, the second time with --swap, and take the mean of B/A and
the inverse of the swapped ratio. The objects go to a scratch folder; the
compiler cache is not used.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile
import threading


def compile_command(entry, add, drop, output):
    args = shlex.split(entry["command"])
    command = []
    skip_next = False
    for arg in args:
        if skip_next:
            skip_next = False
            continue
        if arg == "-o":
            command += ["-o", output]
            skip_next = True
        elif arg in ("-MT", "-MF"):
            skip_next = True
        elif arg == "-MD" or arg in drop:
            continue
        else:
            command.append(arg)
    return command[:1] + add + command[1:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree")
    parser.add_argument("sources")
    parser.add_argument("--add-a", action="append", default=[])
    parser.add_argument("--add-b", action="append", default=[])
    parser.add_argument("--drop-a", action="append", default=[])
    parser.add_argument("--drop-b", action="append", default=[])
    parser.add_argument("--swap", action="store_true", help="exchange A and B")
    options = parser.parse_args()
    if options.swap:
        options.add_a, options.add_b = options.add_b, options.add_a
        options.drop_a, options.drop_b = options.drop_b, options.drop_a

    database = os.path.join(options.tree, "compile_commands.json")
    try:
        with open(database) as stream:
            entries = {entry["file"]: entry for entry in json.load(stream)}
    except (OSError, ValueError) as error:
        sys.exit(f"Cannot read {database}: {error}.")
    with open(options.sources) as stream:
        sources = [line.strip() for line in stream if line.strip()]
    missing = [source for source in sources if source not in entries]
    if missing:
        sys.exit(f"{missing[0]} is not compiled in {options.tree}.")

    totals = {"A": [0.0, 0.0], "B": [0.0, 0.0]}
    failures = []
    lock = threading.Lock()
    scratch = tempfile.mkdtemp(prefix="compare_compile_flags_")

    def run(variant, index, entry, add, drop):
        output = os.path.join(scratch, f"{variant}_{index}.o")
        process = subprocess.Popen(compile_command(entry, add, drop, output), cwd=entry["directory"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        errors = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        with lock:
            totals[variant][0] += usage.ru_utime
            totals[variant][1] += usage.ru_stime
            if status:
                failures.append(f"{variant} {entry['file']}: {errors.decode(errors='replace')[-600:]}")
        if os.path.exists(output):
            os.remove(output)

    for index, source in enumerate(sources):
        entry = entries[source]
        other = threading.Thread(target=run, args=("A", index, entry, options.add_a, options.drop_a))
        other.start()
        run("B", index, entry, options.add_b, options.drop_b)
        other.join()
    os.rmdir(scratch)

    for failure in failures:
        print("failed:", failure, file=sys.stderr)
    for variant in "AB":
        user, system = totals[variant]
        print(f"{variant}: user {user:.1f} s, system {system:.1f} s, CPU {user + system:.1f} s")
    a_total = sum(totals["A"])
    if a_total > 0:
        print(f"B/A {sum(totals['B']) / a_total:.3f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
