#!/usr/bin/env python3
"""Compares the compile cost of a batch unit with that of its files compiled one by one.

Usage: compare_batching.py <build tree> <text in the unit's path> [--skip TEXT]...

Every generated batch unit (a `*_batches/batch_N.cpp` of tovik_batch_sources)
whose path holds the text, and none of the --skip texts, is compiled at the
same moment as its files are compiled one after the other, each with the
unit's own command from the tree's compile_commands.json (the files are found
on the unit's include path, where the unit finds them). Running both side by
side lets the load of other builds on the machine slow both alike (see
compare_compile_flags.py). Prints the CPU seconds of each way and their ratio;
a unit or file that fails to compile is reported and counts with the time it
took. The objects go to a scratch folder; the compiler cache is not used.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import threading


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_compile_flags import compile_command  # noqa: E402  (the same command, its output moved)


def command_for(entry, source, output):
    """The entry's command with its output moved and the file it compiles replaced."""
    command = compile_command(entry, [], [], output)
    command[command.index("-c") + 1] = source
    return command


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree")
    parser.add_argument("match")
    parser.add_argument("--skip", action="append", default=[])
    options = parser.parse_args()

    database = os.path.join(options.tree, "compile_commands.json")
    try:
        with open(database) as stream:
            entries = json.load(stream)
    except (OSError, ValueError) as error:
        sys.exit(f"Cannot read {database}: {error}.")

    totals = {"apart": 0.0, "unit": 0.0}
    failures = []
    lock = threading.Lock()
    scratch = tempfile.mkdtemp(prefix="compare_batching_")

    def run(way, commands, folder):
        for command in commands:
            process = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
            errors = process.stderr.read()
            _, status, usage = os.wait4(process.pid, 0)
            with lock:
                totals[way] += usage.ru_utime + usage.ru_stime
                if status:
                    failures.append(f"{way} {command[-1]}: {errors.decode(errors='replace')[-400:]}")

    units = files = 0
    for entry in entries:
        unit = entry["file"]
        if not re.search(r"_batches/batch_[0-9]+\.cpp$", unit) or options.match not in unit:
            continue
        if any(text in unit for text in options.skip):
            continue
        with open(unit) as stream:
            names = re.findall(r'#include "([^"]+)"', stream.read())
        folders = re.findall(r"-I(\S+)", entry["command"])
        paths = []
        for name in names:
            found = [os.path.join(folder, name) for folder in folders
                     if os.path.exists(os.path.join(folder, name))]
            if not found:
                sys.exit(f"{unit} includes {name}, which is on none of its include folders.")
            paths.append(found[0])
        apart = [command_for(entry, path, os.path.join(scratch, f"apart_{i}.o"))
                 for i, path in enumerate(paths)]
        whole = [command_for(entry, unit, os.path.join(scratch, "unit.o"))]
        other = threading.Thread(target=run, args=("apart", apart, entry["directory"]))
        other.start()
        run("unit", whole, entry["directory"])
        other.join()
        units += 1
        files += len(paths)
    for name in os.listdir(scratch):
        os.remove(os.path.join(scratch, name))
    os.rmdir(scratch)

    for failure in failures:
        print("failed:", failure, file=sys.stderr)
    if units == 0:
        sys.exit(f"No batch unit of {options.tree} matches {options.match}.")
    print(f"{units} units of {files} files: one by one {totals['apart']:.1f} CPU-s, "
          f"as units {totals['unit']:.1f} CPU-s")
    if totals["apart"] > 0:
        print(f"units/apart {totals['unit'] / totals['apart']:.3f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
