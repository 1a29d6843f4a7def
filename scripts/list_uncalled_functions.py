#!/usr/bin/env python3
"""Lists the program's functions that the program itself never calls, and
checks them against the allowed list.

A function defined or declared in src/ or tools/ whose name appears there only
in its own definitions and declarations is reached by nothing the program runs:
either only tests name it (a piece built and tested but never installed, or a
seam that only tests need), or nothing does (dead code). Universal Ctags finds
the definitions and declarations; every other mention is counted as a word, so
an overloaded or widely used name is never listed, and a function reached only
through a table that spells its name counts as called. Comments and #include
lines are not mentions (a header named after its function calls nothing).

Usage:
  list_uncalled_functions.py ROOT                  prints the listing
  list_uncalled_functions.py ROOT --check LIST     exit 1, naming each name, when
                                                   the listing and LIST differ
  list_uncalled_functions.py ROOT --refresh LIST   rewrites LIST to today's listing,
                                                   keeping the reasons of the names
                                                   it still holds

LIST holds one entry a line, "<name> | <kind> | <file> | <reason>": kind is
"tests-only" or "nowhere", file where the name is first defined (read, not
compared), reason why it may stay uncalled. Lines starting with "#" and blank
lines are comments; the refresh keeps the list's leading comment block.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

PROGRAM_DIRS = ("src", "tools")
TEST_DIRS = ("tests", "fuzz", "bench")
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".inl", ".cc")
# Entry points the system calls, not the program.
ENTRY_POINTS = {"main", "wmain", "WinMain", "LLVMFuzzerTestOneInput"}
KINDS = ("tests-only", "nowhere")
NEW_REASON = {
    "tests-only": "not reviewed: only tests call it",
    "nowhere": "not reviewed: nothing calls it",
}
REFRESH_COMMAND = "python3 scripts/list_uncalled_functions.py . --refresh tests/scripts/uncalled_functions.txt"

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
LINE_COMMENT = re.compile(r"//[^\n]*")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)
INCLUDE_LINE = re.compile(r"^[ \t]*#[ \t]*include[^\n]*", re.M)


def word_counts(root, dirs):
    counts = collections.Counter()
    for folder in dirs:
        for path, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                try:
                    with open(os.path.join(path, name), errors="replace") as source:
                        text = source.read()
                except OSError:
                    continue
                text = BLOCK_COMMENT.sub("", LINE_COMMENT.sub("", text))
                text = INCLUDE_LINE.sub("", text)
                counts.update(IDENTIFIER.findall(text))
    return counts


def function_tags(root):
    """(name -> definitions and declarations, name -> first place) from ctags."""
    if not os.path.isdir(root):
        sys.exit(f"list_uncalled_functions.py: {root} is not a folder")
    with tempfile.TemporaryDirectory() as folder:
        tags = os.path.join(folder, "tags")
        command = ["ctags", "-R", "--languages=C++", "--kinds-C++=fp", "--fields=+nK",
                   "-f", tags] + list(PROGRAM_DIRS)
        try:
            subprocess.run(command, cwd=root, check=True, stdout=subprocess.DEVNULL)
        except FileNotFoundError:
            sys.exit("list_uncalled_functions.py: ctags is not installed (universal-ctags)")
        counts = collections.Counter()
        where = {}
        with open(tags, errors="replace") as lines:
            for line in lines:
                if line.startswith("!"):
                    continue
                fields = line.rstrip("\n").split("\t")
                name, path = fields[0], fields[1]
                if name.startswith(("operator", "~")):
                    continue
                counts[name] += 1
                number = next((f[5:] for f in fields if f.startswith("line:")), "?")
                where.setdefault(name, (path, number))
    return counts, where


def listing(root):
    """name -> (kind, file) of every function only tests or nothing name."""
    defined, where = function_tags(root)
    program = word_counts(root, PROGRAM_DIRS)
    tests = word_counts(root, TEST_DIRS)
    found = {}
    for name, declarations in defined.items():
        if name in ENTRY_POINTS or len(name) < 4 or name.startswith("__anon"):
            continue
        if program[name] <= declarations:
            kind = "tests-only" if tests[name] else "nowhere"
            found[name] = (kind, where[name][0])
    return found


def read_list(path):
    """(leading comment lines, name -> (kind, file, reason)); exits on a bad line."""
    header, entries, problems = [], {}, []
    with open(path) as lines:
        in_header = True
        for number, line in enumerate(lines, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.startswith("#"):
                if in_header:
                    header.append(text)
                continue
            in_header = False
            parts = [p.strip() for p in text.split("|")]
            if len(parts) != 4 or not parts[0] or parts[1] not in KINDS or not parts[3]:
                problems.append(f"{path}:{number}: not \"<name> | <kind> | <file> | <reason>\"")
                continue
            if parts[0] in entries:
                problems.append(f"{path}:{number}: {parts[0]} is listed twice")
                continue
            entries[parts[0]] = (parts[1], parts[2], parts[3])
    if problems:
        sys.exit("\n".join(problems))
    return header, entries


def write_list(path, header, entries):
    with open(path, "w") as out:
        for line in header:
            out.write(line + "\n")
        for name in sorted(entries, key=lambda n: (entries[n][1], n)):
            kind, file, reason = entries[name]
            out.write(f"{name} | {kind} | {file} | {reason}\n")


def check(found, entries):
    failures = []
    for name in sorted(found):
        kind, file = found[name]
        if name not in entries:
            failures.append(f"new: {name} ({file}) is called by {'only tests' if kind == 'tests-only' else 'nothing'}"
                            "; call it from the program, or list it with its reason")
        elif entries[name][0] != kind:
            failures.append(f"changed: {name} ({file}) is now {kind}, listed as {entries[name][0]}")
    for name in sorted(entries):
        if name not in found:
            failures.append(f"gone: {name} is called by the program now (or was removed); take it off the list")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--check", metavar="LIST")
    action.add_argument("--refresh", metavar="LIST")
    args = parser.parse_args()
    found = listing(args.root)
    if args.check:
        _, entries = read_list(args.check)
        failures = check(found, entries)
        for line in failures:
            print(line)
        if failures:
            print(f"{len(failures)} difference(s) from {args.check}. A name the program now calls "
                  f"leaves the list; a new uncalled one is called, removed or listed with an honest "
                  f"reason. To take today's listing (new names as \"not reviewed\"), run from the "
                  f"checkout: {REFRESH_COMMAND}")
            return 1
        print(f"{len(found)} uncalled functions, each listed with its reason in {args.check}")
        return 0
    if args.refresh:
        header, entries = read_list(args.refresh) if os.path.exists(args.refresh) else ([], {})
        fresh = {}
        for name, (kind, file) in found.items():
            old = entries.get(name)
            reason = old[2] if old and old[0] == kind else NEW_REASON[kind]
            fresh[name] = (kind, file, reason)
        write_list(args.refresh, header, fresh)
        added = len(set(fresh) - set(entries))
        gone = len(set(entries) - set(fresh))
        print(f"{args.refresh}: {len(fresh)} entries ({added} new, {gone} taken off)")
        return 0
    for name in sorted(found, key=lambda n: (found[n][0], found[n][1], n)):
        kind, file = found[name]
        print(kind, name, file)
    return 0


if __name__ == "__main__":
    sys.exit(main())
