#!/usr/bin/env python3
"""Counts the LAN core's part headers that reach a unit which does not use them.

A part header is a header of src/port/lan/core that declares a part of the
core (it includes lan_net_part.h). The units counted are the .cpp files of
the tree whose includes reach lan_net_received.h. For each unit the script
follows its project includes (by file name, the includer's folder first),
notes the part headers reached, and calls a reached part used when the unit,
or a project header outside the LAN core that it reaches, names one of the
part's names: a class, struct, enum, alias, namespace-scope function or
constant the part header (with its hooks file) defines, or the core's
accessor of the part called (`humans()`, `core.journal()`).

  python3 scripts/count_lan_part_headers.py           # the totals
  python3 scripts/count_lan_part_headers.py --units   # each unit's unused parts
  python3 scripts/count_lan_part_headers.py --check   # exit 1 when any is unused
  python3 scripts/count_lan_part_headers.py --root DIR # count another checkout
  python3 scripts/count_lan_part_headers.py --compile-commands build/linux/compile_commands.json

The last form takes each unit's headers from the compiler itself (its -MM
output under the unit's own compile command) instead of following the
includes by file name, and counts the units of that build only: it checks
that the quick walk the CTest entry uses reaches what the compiler reaches.

A name counts as a use only when the part declares it at namespace scope
(a member's name such as `handlers` or `receive_npc_message` is shared by
many classes and says nothing of which part a file needs; a file that calls
a part's member reaches the part through its class name or its accessor).
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORE = os.path.join("src", "port", "lan", "core")
TREES = ("src", "tests", "bench", "fuzz", "tools")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')
IDENT = re.compile(r"[A-Za-z_]\w*")


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def code_of(text):
    # Includes go first so that their quoted names are not taken as code.
    text = INCLUDE.sub("", text)
    return STRING.sub('""', COMMENT.sub(" ", text))


def project_files():
    by_name = {}
    units = []
    for tree in TREES:
        for folder, _, names in os.walk(os.path.join(ROOT, tree)):
            for name in names:
                path = os.path.relpath(os.path.join(folder, name), ROOT)
                if name.endswith((".h", ".hpp", ".inl")):
                    by_name.setdefault(name, []).append(path)
                elif name.endswith(".cpp"):
                    units.append(path)
    return by_name, sorted(units)


def resolver(by_name):
    def resolve(includer, name):
        base = os.path.basename(name)
        here = os.path.normpath(os.path.join(os.path.dirname(includer), name))
        if os.path.isfile(os.path.join(ROOT, here)):
            return here
        found = by_name.get(base, [])
        if not found:
            return None
        if len(found) == 1:
            return found[0]
        # Several files share the name: the one whose path ends as written.
        tail = [p for p in found if p.endswith(os.sep + name) or p == name]
        return (tail or sorted(found))[0]

    return resolve


def closure(unit, resolve, includes_of):
    seen, stack = set(), [unit]
    while stack:
        path = stack.pop()
        for name in includes_of(path):
            target = resolve(path, name)
            if target and target not in seen:
                seen.add(target)
                stack.append(target)
    return seen


DEFINED = re.compile(
    r"^(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)\b[^;]*?(?:\{|:)", re.M)
ALIAS = re.compile(r"^using\s+(\w+)\s*=", re.M)
CONSTANT = re.compile(r"^(?:inline\s+)?constexpr\s+[^=;(]*?\b(\w+)\s*(?:=|\{)", re.M)
FUNCTION = re.compile(r"^(?!using\b|namespace\b|class\b|struct\b|enum\b|template\b|friend\b|"
                      r"return\b|#)\w[\w:<>, \t\*&]*?[ \t\*&](\w+)\s*\(", re.M)


MAKE_FLAGS_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
MAKE_FLAGS = {"-MD", "-MMD", "-c"}


def compiler_reach(entry):
    """The project files the compiler reads for one compile command's unit."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    command, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in MAKE_FLAGS_WITH_VALUE:
            skip = True
        elif word not in MAKE_FLAGS:
            command.append(word)
    command += ["-MM", "-MG"]
    out = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True,
                         check=False)
    if out.returncode != 0:
        last = (out.stderr.strip().splitlines() or ["no message"])[-1]
        raise RuntimeError("the compiler could not list the headers of " + entry["file"] +
                           ": " + last)
    files = out.stdout.replace("\\\n", " ").split(":", 1)[1].split()
    reach = set()
    for f in files[1:]:
        path = os.path.relpath(os.path.normpath(os.path.join(entry["directory"], f)), ROOT)
        if not path.startswith(".."):
            reach.add(path)
    return reach


BATCHED = re.compile(r'^#include "([^"]+\.cpp)"', re.M)


def unit_entries(entry):
    """(unit, command) pairs of one compile command: a generated batch unit
    stands for each source it includes, compiled alone under its flags."""
    source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    unit = os.path.relpath(source, ROOT)
    if unit.split(os.sep, 1)[0] in TREES:
        return [(unit, entry)] if unit.endswith(".cpp") else []
    if not os.path.basename(os.path.dirname(source)).endswith("_batches"):
        return []
    # A batch is written in the build folder that mirrors its sources' folder.
    build_folder = os.path.dirname(os.path.dirname(source))
    build_root = os.path.join(ROOT, "build")
    rest = os.path.relpath(build_folder, build_root).split(os.sep, 1)
    folder = os.path.join(ROOT, rest[1] if len(rest) > 1 else "")
    with open(source, encoding="utf-8") as f:
        included = BATCHED.findall(f.read())
    pairs = []
    for name in included:
        path = os.path.normpath(os.path.join(folder, name))
        if not os.path.isfile(path):
            continue
        alone = dict(entry)
        alone.pop("output", None)
        if "arguments" in entry:
            alone["arguments"] = [path if w == entry["file"] else w for w in entry["arguments"]]
        else:
            alone["command"] = entry["command"].replace(entry["file"], path)
        alone["file"] = path
        pairs.append((os.path.relpath(path, ROOT), alone))
    return pairs


def compiled_units(path):
    """Each project unit of a compile commands file, with its compiler reach."""
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    chosen = {}
    for entry in entries:
        for unit, command in unit_entries(entry):
            chosen.setdefault(unit, command)
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        reaches = pool.map(compiler_reach, chosen.values())
        return dict(zip(chosen.keys(), reaches))


def part_names(header, text, accessors):
    code = code_of(text)
    names = set(DEFINED.findall(code)) | set(ALIAS.findall(code))
    names |= set(CONSTANT.findall(code)) | set(FUNCTION.findall(code))
    names -= {"operator", "if", "for", "while", "switch", "sizeof"}
    classes = {n for n in names if n.startswith("Lan")}
    marks = [re.compile(r"\b" + a + r"\s*\(\s*\)") for c in classes for a in accessors.get(c, ())]
    return names, marks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--units", action="store_true", help="list each unit's unused parts")
    parser.add_argument("--why", action="store_true",
                        help="with --units, name the files that include each unused part")
    parser.add_argument("--check", action="store_true", help="exit 1 when a part is unused")
    parser.add_argument("--root", help="the checkout to count (default: this script's)")
    parser.add_argument("--compile-commands", metavar="JSON",
                        help="take each unit's headers from the compiler under these commands")
    args = parser.parse_args()
    if args.root:
        global ROOT
        ROOT = os.path.abspath(args.root)

    by_name, units = project_files()
    resolve = resolver(by_name)
    cache = {}

    def includes_of(path):
        if path not in cache:
            cache[path] = INCLUDE.findall(read(path))
        return cache[path]

    core_headers = [os.path.join(CORE, n) for n in sorted(os.listdir(os.path.join(ROOT, CORE)))
                    if n.endswith(".h")]
    parts = [h for h in core_headers if '"lan_net_part.h"' in read(h)]
    accessors = {}
    for line in read(os.path.join(CORE, "lan_net_core.h")).splitlines():
        m = re.match(r"\s*(Lan\w+)&\s+(\w+)\(\)\s*\{", line)
        if m:
            accessors.setdefault(m.group(1), set()).add(m.group(2))
    names = {}
    for part in parts:
        text = read(part)
        for inc in includes_of(part):
            if inc.endswith("_hooks.inl"):
                text += read(os.path.join(CORE, inc))
        names[part] = part_names(part, text, accessors)

    received = os.path.join(CORE, "lan_net_received.h")
    counted = reached_total = unused_total = 0
    rows = []
    code_cache = {}

    def words_of(path):
        if path not in code_cache:
            code = code_of(read(path))
            code_cache[path] = (set(IDENT.findall(code)), code)
        return code_cache[path]

    compiled = compiled_units(args.compile_commands) if args.compile_commands else None
    if compiled is not None:
        units = sorted(compiled)
    for unit in units:
        reach = compiled[unit] if compiled is not None else closure(unit, resolve, includes_of)
        if received not in reach:
            continue
        counted += 1
        own = [unit] + [p for p in reach if not p.startswith(CORE + os.sep)]
        words, code = set(), ""
        for path in own:
            w, c = words_of(path)
            words |= w
            code += c
        reached = [p for p in parts if p in reach]
        unused = []
        for part in reached:
            part_words, marks = names[part]
            if part_words & words or any(m.search(code) for m in marks):
                continue
            unused.append(part)
        reached_total += len(reached)
        unused_total += len(unused)
        if unused:
            if args.why:
                unused = [p + " (from " + ", ".join(
                    sorted(os.path.basename(f) for f in [unit] + sorted(reach)
                           if os.path.basename(p) in includes_of(f))) + ")"
                          for p in unused]
            rows.append((unit, unused))

    if args.units:
        for unit, unused in rows:
            print(unit + ": " + " ".join(os.path.basename(p) for p in unused))
    print(f"units reaching lan_net_received.h: {counted}; part headers reaching them: "
          f"{reached_total}; reaching a unit that does not use them: {unused_total}")
    return 1 if args.check and unused_total else 0


if __name__ == "__main__":
    sys.exit(main())
