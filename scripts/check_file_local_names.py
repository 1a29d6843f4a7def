#!/usr/bin/env python3
"""Checks that the sources a library compiles together in one unit keep their
file-local names apart.

The build compiles a library's sources in batches (a generated unit that
includes several .cpp files), so what one file declares for itself is seen by
the files after it: two same-named helpers then either collide or, worse, one
with another signature is chosen silently by overload. This check fails, naming
the library, the name and the files, when
- a name declared at namespace scope in an anonymous namespace, or `static`,
  is declared so in two or more sources of one library, in the same enclosing
  named namespace (a nearer namespace's name hides an outer one's). Type
  aliases are left out: one for the same type may repeat, one for another type
  fails to compile; so are operators, chosen by their operand types;
- a macro a source defines and does not #undef by its end is used by another
  source of the library that does not define it itself.

Usage:
  check_file_local_names.py --manifest FILE   one library a line:
                                              "<name> <root-relative .cpp>..."
                                              (the configure writes it)
  check_file_local_names.py --root DIR        every library folder under DIR's
                                              src and tools (an area library is
                                              every .cpp of its folder, platform
                                              files aside, with the sub-folders
                                              without a CMakeLists.txt: its rooms)
Exit status 0 when nothing clashes, 1 with one line a clash otherwise.
"""

import argparse
import os
import re
import sys

KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "char", "char8_t", "char16_t", "char32_t", "const",
    "consteval", "constexpr", "constinit", "decltype", "double", "explicit", "extern", "float",
    "inline", "int", "long", "mutable", "noexcept", "requires", "short", "signed", "sizeof",
    "static", "static_assert", "template", "thread_local", "typename", "unsigned", "void",
    "volatile", "wchar_t", "__attribute__", "__declspec", "struct", "class", "union", "enum",
    "return", "operator", "virtual", "friend", "using", "typedef", "namespace", "final",
    "override", "concept",
}

TOKEN = re.compile(r"[A-Za-z_][A-Za-z_0-9]*|::|->|\.\.\.|>>|[0-9][0-9A-Za-z_.']*|\S")


def strip_comments_and_literals(text):
    """Comments become a space, string and character literals an empty "" (raw
    strings included); preprocessor lines are kept, joined across
    backslash-newlines."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            out.append(" ")
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) \
                or (c in "uUL8" and re.match(r'(?:u8|u|U|L)R"', text[i:i + 4]) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_"))):
            start = text.find('"', i)
            paren = text.find("(", start)
            delimiter = text[start + 1:paren]
            end = text.find(")" + delimiter + '"', paren)
            i = n if end < 0 else end + len(delimiter) + 2
            out.append('""')
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                elif text[j] == "\n":
                    break
                j += 1
            i = j + 1
            out.append('""')
        else:
            out.append(c)
            i += 1
    return "".join(out).replace("\\\n", " ")


class FileFacts:
    def __init__(self):
        self.local_names = {}     # name -> line
        self.leaked_macros = {}   # name -> line
        self.identifiers = set()


def further_declarators(toks):
    """The names after top-level commas of `int a = 1, b = 2;`."""
    names = []
    depth = 0
    for k, t in enumerate(toks):
        if t in ("(", "[", "{"):
            depth += 1
        elif t in (")", "]", "}"):
            depth -= 1
        elif t == "," and depth == 0:
            rest = [w for w in toks[k + 1:] if w not in ("*", "&", "const")]
            if rest and re.match(r"[A-Za-z_]\w*$", rest[0]):
                names.append(rest[0])
    return names


def declared_name(tokens):
    """The name a namespace-scope declaration declares, or None."""
    toks = [t for t, _ in tokens]
    i = 0
    # template <...> prefixes and attributes
    while i < len(toks):
        if toks[i] == "template" and i + 1 < len(toks) and toks[i + 1] == "<":
            depth = 0
            i += 1
            while i < len(toks):
                if toks[i] == "<":
                    depth += 1
                elif toks[i] == ">":
                    depth -= 1
                elif toks[i] == ">>":
                    depth -= 2
                i += 1
                if depth <= 0:
                    break
        elif toks[i] == "[" and i + 1 < len(toks) and toks[i + 1] == "[":
            while i < len(toks) and not (toks[i] == "]" and i + 1 < len(toks) and toks[i + 1] == "]"):
                i += 1
            i += 2
        else:
            break
    toks = toks[i:]
    if not toks:
        return None
    if toks[0] in ("static_assert", "namespace", "friend", "extern") and len(toks) > 1 and toks[1] == '""':
        return None
    if toks[0] in ("static_assert", "namespace"):
        return None
    if toks[0] in ("using", "typedef"):
        # A type alias may be declared again for the same type, and one for
        # another type is an error: never a silent clash.
        return None
    j = 0
    while j < len(toks) and toks[j] in ("static", "inline", "constexpr", "const", "extern", "thread_local"):
        j += 1
    if j < len(toks) and toks[j] in ("struct", "class", "union", "enum"):
        k = j + 1
        if k < len(toks) and toks[k] in ("class", "struct"):
            k += 1
        while k < len(toks) and (toks[k] in ("alignas", "final") or toks[k] == "["):
            k += 1
        if k < len(toks) and re.match(r"[A-Za-z_]\w*$", toks[k]):
            if (toks[k + 1] if k + 1 < len(toks) else ";") in (";", "{", ":", "final"):
                return toks[k]
            # `struct X x;`, `enum E value = ...`: an elaborated type; the
            # declarator follows
        else:
            return None
    angle = 0
    paren = 0
    previous = None
    for k, t in enumerate(toks):
        if t == "operator" and angle == 0 and paren == 0:
            return None  # operators resolve by their operand types
        if paren == 0:
            if t == "<" and previous is not None and re.match(r"[A-Za-z_]\w*$", previous):
                angle += 1
            elif t == ">" and angle > 0:
                angle -= 1
            elif t == ">>" and angle > 0:
                angle = max(0, angle - 2)
        if angle > 0:
            previous = t
            continue
        if t == "(":
            if paren == 0 and previous and re.match(r"[A-Za-z_]\w*$", previous) and previous not in KEYWORDS:
                if k >= 2 and toks[k - 2] in ("::", ".", "->"):
                    return None  # a member defined out of its class
                return previous
            paren += 1
        elif t == ")":
            paren -= 1
        elif paren == 0 and t in ("=", "[", "{", ";", ":"):
            if previous and re.match(r"[A-Za-z_]\w*$", previous) and previous not in KEYWORDS:
                if k >= 2 and toks[k - 2] in ("::", ".", "->"):
                    return None
                return [previous] + further_declarators(toks[k:])
            return None
        previous = t
    if previous and re.match(r"[A-Za-z_]\w*$", previous) and previous not in KEYWORDS:
        return previous
    return None


def scan(path):
    facts = FileFacts()
    with open(path, encoding="utf-8", errors="replace") as handle:
        text = strip_comments_and_literals(handle.read())
    code_lines = []
    defined = {}
    for number, line in enumerate(text.split("\n"), 1):
        directive = re.match(r"\s*#\s*(\w+)\s*(\w*)", line)
        if directive:
            if directive.group(1) == "define":
                defined[directive.group(2)] = number
            elif directive.group(1) == "undef":
                defined.pop(directive.group(2), None)
            code_lines.append("")
            continue
        code_lines.append(line)
    facts.leaked_macros = defined
    tokens = []
    for number, line in enumerate(code_lines, 1):
        for match in TOKEN.finditer(line):
            tokens.append((match.group(0), number))
    facts.identifiers = {t for t, _ in tokens if re.match(r"[A-Za-z_]\w*$", t)}

    # scopes: "anon", "linkage" (extern "C" {), or a named namespace's name
    scopes = []
    statement = []
    pending_function_end = False
    skip_depth = 0
    paren = 0
    for index, (token, line) in enumerate(tokens):
        if skip_depth:
            if token == "{":
                skip_depth += 1
            elif token == "}":
                skip_depth -= 1
                if skip_depth == 0:
                    if pending_function_end and paren == 0:
                        statement = []
                        pending_function_end = False
            continue
        if token == "(":
            paren += 1
        elif token == ")":
            paren -= 1
        if token == "{":
            words = [t for t, _ in statement]
            if paren == 0 and words and (words[0] == "namespace" or words[:2] == ["inline", "namespace"]):
                if words[-1] == "namespace":
                    scopes.append("anon")
                else:
                    start = words.index("namespace") + 1
                    scopes.append("".join(w for w in words[start:] if w != "inline"))
                statement = []
                continue
            if paren == 0 and words[:2] == ["extern", '""']:
                scopes.append("linkage")
                statement = []
                continue
            # a body or an initializer: record the declaration, skip the braces
            if paren == 0 and statement and words[0] != "recorded":
                record(facts, scopes, statement)
                head = [t for t in words if t not in ("static", "inline", "constexpr", "const")]
                is_type = bool(head) and head[0] in ("struct", "class", "union", "enum", "template")
                if is_type and head[0] == "template":
                    is_type = any(t in ("struct", "class", "union") for t in head) and "(" not in head
                depth = 0
                has_assign = False  # an initializer, not a default argument
                for word in words:
                    depth += (word == "(") - (word == ")")
                    has_assign = has_assign or (word == "=" and depth == 0)
                pending_function_end = (not is_type and not has_assign and "(" in words)
                statement = [("recorded", line)]
            skip_depth = 1
            continue
        if token == "}":
            if scopes:
                scopes.pop()
            statement = []
            continue
        if token == ";" and paren == 0:
            if statement and statement[0][0] != "recorded":
                record(facts, scopes, statement)
            statement = []
            continue
        statement.append((token, line))
    return facts


def record(facts, scopes, statement):
    words = [t for t, _ in statement]
    in_anon = "anon" in scopes
    leading = []
    for t in words:
        if t in ("(", "=", "{", "<"):
            break
        leading.append(t)
    is_static = "static" in leading
    if not (in_anon or is_static):
        return
    names = declared_name(statement)
    if isinstance(names, str):
        names = [names]
    # Names in different named namespaces do not meet: the nearer hides the
    # outer one.
    path = [scope for scope in scopes if scope not in ("anon", "linkage")]
    for name in names or []:
        if re.match(r"[A-Z][A-Z0-9_]+$", name):
            continue  # a macro's invocation (TEST(...))
        key = "::".join(path + [name])
        if key not in facts.local_names:
            facts.local_names[key] = statement[0][1]


def is_platform_file(path):
    return re.search(r"_(win32|posix)\.cpp$", path) is not None


def room_sources(folder, root):
    """The .cpp files of a library's folder and of the sub-folders below it
    that have no CMakeLists.txt of their own: its rooms, whose files join the
    same library (the configure refuses a source in any other such folder)."""
    sources = []
    for current, folders, files in os.walk(folder):
        if current != folder and "CMakeLists.txt" in files:
            folders[:] = []
            continue
        sources += [os.path.relpath(os.path.join(current, f), root) for f in files
                    if f.endswith(".cpp") and not is_platform_file(f)]
    return sorted(sources)


def libraries_under(root):
    """Area libraries: a folder whose CMakeLists.txt makes one from its .cpp files
    (and those of its rooms)."""
    result = []
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as handle:
                cmake = handle.read()
            match = re.search(r"tovik_add_(?:area|game)_library\(\s*(\w+)", cmake)
            if not match:
                continue
            sources = room_sources(folder, root)
            if len(sources) > 1:
                result.append((match.group(1), sources))
    return sorted(result)


def check(libraries, root):
    problems = []
    for name, sources in libraries:
        facts = {source: scan(os.path.join(root, source)) for source in sources}
        owners = {}
        for source in sources:
            for local in facts[source].local_names:
                owners.setdefault(local, []).append(source)
        for local in sorted(owners):
            files = owners[local]
            if len(files) > 1:
                problems.append(f"{name}: `{local}` is file-local in {len(files)} sources compiled together: "
                                + ", ".join(files))
        for source in sources:
            for macro in sorted(facts[source].leaked_macros):
                users = [other for other in sources if other != source and macro in facts[other].identifiers
                         and macro not in facts[other].leaked_macros]
                if users:
                    problems.append(f"{name}: the macro `{macro}` defined in {source} (never #undef'd) "
                                    f"reaches " + ", ".join(users))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--manifest")
    parser.add_argument("--root", required=True)
    parser.add_argument("--count", action="store_true", help="print how many names clash")
    args = parser.parse_args()
    if args.manifest:
        libraries = []
        with open(args.manifest, encoding="utf-8") as handle:
            for line in handle:
                parts = line.split()
                if len(parts) > 2:
                    libraries.append((parts[0], parts[1:]))
    else:
        libraries = libraries_under(args.root)
    problems = check(libraries, args.root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} clash(es) between sources compiled in one unit: give each file-local name "
              "a name of its own file, or #undef the macro at the end of its file.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
