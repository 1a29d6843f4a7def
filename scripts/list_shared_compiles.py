#!/usr/bin/env python3
"""List the sources a configured build compiles more than once.

Reads a Ninja build tree's build.ninja and prints every source file that is
compiled into two or more targets, with the count and the targets, most
compiles first. A source compiled with the same DEFINES in every target is
marked `same`; one whose definitions differ between targets is marked
`defines differ`, since those objects are not interchangeable. The totals at
the end (compile steps, extra compiles) are the figures to compare before and
after moving shared helpers into libraries of their own.

    python3 scripts/list_shared_compiles.py build/linux-asan [--under tests]
"""

import argparse
import collections
import os
import re
import sys

BUILD_RE = re.compile(r"^build (\S+): ((?:CXX|C)_COMPILER__(\S+?)_[A-Za-z]+) (\S+)")


def parse(build_ninja):
    """Yields (source, target, defines) for every compile step."""
    with open(build_ninja, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = BUILD_RE.match(lines[i])
        i += 1
        if not m:
            continue
        _, _, target, source = m.groups()
        defines = ""
        while i < len(lines) and lines[i].startswith("  "):
            key, _, value = lines[i].strip().partition(" = ")
            if key == "DEFINES":
                defines = value
            i += 1
        yield source, target, defines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--under", default="",
                        help="only sources under this folder of the checkout (e.g. tests)")
    parser.add_argument("--source-dir", default=None,
                        help="the checkout (default: the build tree's CMAKE_HOME_DIRECTORY)")
    args = parser.parse_args()

    source_dir = args.source_dir
    if source_dir is None:
        cache = os.path.join(args.build_dir, "CMakeCache.txt")
        with open(cache, encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    source_dir = line.split("=", 1)[1].strip()
    source_dir = os.path.realpath(source_dir) if source_dir else ""

    steps = 0
    by_source = collections.defaultdict(list)
    for source, target, defines in parse(os.path.join(args.build_dir, "build.ninja")):
        steps += 1
        by_source[source].append((target, defines))

    prefix = os.path.join(source_dir, args.under) if args.under else source_dir
    shared = []
    for source, uses in by_source.items():
        if len(uses) < 2:
            continue
        if prefix and not os.path.realpath(source).startswith(prefix):
            continue
        shared.append((source, uses))
    shared.sort(key=lambda item: (-len(item[1]), item[0]))

    extra = 0
    for source, uses in shared:
        extra += len(uses) - 1
        same = "same" if len({d for _, d in uses}) == 1 else "defines differ"
        name = os.path.relpath(source, source_dir) if source_dir else source
        targets = " ".join(sorted(t for t, _ in uses))
        print(f"{len(uses):4d}  {name}  [{same}]  {targets}")
    print(f"compile steps: {steps}; sources compiled more than once: {len(shared)}, "
          f"{sum(len(u) for _, u in shared)} compiles, {extra} more than one each")
    return 0


if __name__ == "__main__":
    sys.exit(main())
