"""A generic LAN message kind (the one registration with an inner ID) is added
in at most four files of the LAN core, each named in CONTRIBUTING.md, and
those files stay out of the core's class header: the files that hold a kind's
name, row, record, queue, decode, sender and the sender's declaration are
counted from the tree, so one of them that drifts into a file of its own, or
into a header every user of the core includes, shows here rather than in a
newcomer's afternoon.

    generic_kind_files_test.py CHECKOUT [BUILD]

The checkout's own tree is checked, and the check itself on made-up trees.
Given a built Ninja tree, it also reads what a change to each of the kind's
headers rebuilds (`ninja -t deps`): only the units whose own source includes
one of the headers that read or send generic kinds.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKOUT = sys.argv.pop(1) if len(sys.argv) > 1 else "."
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else None
CORE = os.path.join("src", "port", "lan", "core")
MOST_FILES = 4
# The header every user of the core includes, and what it includes in turn:
# no file of a kind may be among them.
CLASS_HEADER = "lan_net_core.h"
# The headers through which a unit reads or sends generic kinds; a unit a
# kind's change rebuilds includes one of them itself.
KIND_READERS = ("lan_net_generic_records.h", "lan_net_generic_senders.h", "lan_net_received.h")

# What a new kind adds, each by the text that marks it.
ADDS = {
    "its name": re.compile(r"\benum class GenericKindId\b"),
    "its row": re.compile(r"\bkGenericMessageKinds\s*\[\s*\]\s*="),
    "its queue": re.compile(r"^struct GenericQueues\s*\{", re.MULTILINE),
    "its decode": re.compile(r"\bcase GenericKindId::\w+"),
    "its sender's row": re.compile(r"\bsent_kind\(GenericKindId::\w+\)"),
}
QUEUE_BODY = re.compile(r"^struct GenericQueues\s*\{(.*?)\n\};", re.DOTALL | re.MULTILINE)
QUEUE_RECORD = re.compile(r"std::vector<(\w+)>\s+\w+;")
SENDER_BODY = re.compile(r"^\S[^\n]*?\b(send_\w+)\(LanNetCore& core\b", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def without_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def core_files(root):
    """{name: text without comments} of the LAN core's sources."""
    folder = os.path.join(root, CORE)
    texts = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith((".h", ".inl", ".cpp")):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                texts[name] = without_comments(f.read())
    return texts


def included_by(texts, name):
    """The core's files `name` includes, itself and through each other."""
    seen, todo = set(), [name]
    while todo:
        current = todo.pop()
        if current in seen or current not in texts:
            continue
        seen.add(current)
        todo.extend(INCLUDE.findall(texts[current]))
    return seen


def kind_files(root):
    """({what: [files]}, problems) for what one generic kind adds."""
    texts = core_files(root)
    found = {what: [n for n, t in texts.items() if mark.search(t)] for what, mark in ADDS.items()}
    problems = []
    # A queue's record is defined beside the queue, so the record is no file
    # of its own.
    for name in found["its queue"]:
        body = QUEUE_BODY.search(texts[name])
        for record in QUEUE_RECORD.findall(body.group(1) if body else ""):
            homes = [n for n, t in texts.items() if re.search(rf"^struct {record}\s*\{{", t, re.MULTILINE)]
            if homes != [name]:
                problems.append(f"the queued record {record} is defined in {', '.join(homes) or 'no file'}, "
                                f"not beside its queue in {name}")
    # The generic senders are declared in one header.
    declared = set()
    for name in found["its sender's row"]:
        for sender in SENDER_BODY.findall(texts[name]):
            declared.update(n for n, t in texts.items()
                            if n != name and not n.endswith(".cpp") and re.search(rf"\b{sender}\(", t))
    found["its sender's declaration"] = sorted(declared)
    for what, names in found.items():
        if len(names) != 1:
            problems.append(f"{what} is in {len(names)} files of the LAN core ({', '.join(names) or 'none'}), "
                            "not one")
    # What the class header includes rebuilds every user of the core.
    everywhere = included_by(texts, CLASS_HEADER)
    for what, names in found.items():
        for name in names:
            if name in everywhere:
                problems.append(f"{what} is in {name}, which {CLASS_HEADER} includes, so a new kind "
                                "rebuilds every user of the core")
    return found, problems


def problems(root):
    found, problems = kind_files(root)
    files = sorted({n for names in found.values() for n in names})
    if len(files) > MOST_FILES:
        problems.append(f"a new generic kind touches {len(files)} files ({', '.join(files)}); "
                        f"at most {MOST_FILES}")
    with open(os.path.join(root, "CONTRIBUTING.md"), encoding="utf-8") as f:
        guide = f.read()
    for name in files:
        if f"`{name}`" not in guide:
            problems.append(f"CONTRIBUTING.md does not name {name}, where a new generic kind goes")
    return problems


def rebuilt_units(deps_text, header):
    """{object: its dependencies} of the units whose dependencies name
    `header`, from the text of `ninja -t deps` (the unit's source first)."""
    units = {}
    for block in deps_text.split("\n\n"):
        lines = [line.strip() for line in block.strip().splitlines()]
        if len(lines) < 2 or not lines[0].endswith(")"):
            continue
        if any(os.path.basename(line) == header for line in lines[2:]):
            units[lines[0].split(":")[0]] = lines[1:]
    return units


def kind_names(texts):
    """The names a file that uses a generic kind writes: the kinds' name
    list, the records and the senders."""
    names = {"GenericKindId", "generic_queues"}
    for text in texts.values():
        names.update(re.findall(r"^struct (\w+)\s*\{", text, re.MULTILINE) if "GenericQueues" in text else [])
        names.update(SENDER_BODY.findall(text))
    return names


def rebuild_problems(deps_text, headers, names, source_text):
    """The units a change to one of `headers` rebuilds that use no generic
    kind: none of the project's files they are built from, other than the
    kinds' own headers and the class header (which names the records its
    members pass), writes one of `names`. A header check of one of the
    kinds' headers is the kinds' own unit. `source_text(path)` reads a
    file, or answers None for one outside the project."""
    skip = set(headers) | set(KIND_READERS) | {CLASS_HEADER}
    word = re.compile(r"\b(?:" + "|".join(sorted(names)) + r")\b")
    found = []
    for header in headers:
        for target, deps in sorted(rebuilt_units(deps_text, header).items()):
            if any(target.endswith(f"/{h}.cxx.o") for h in skip):
                continue
            uses = False
            for path in deps:
                if os.path.basename(path) in skip:
                    continue
                text = source_text(path)
                if text is not None and word.search(without_comments(text)):
                    uses = True
                    break
            if not uses:
                found.append(f"a change to {header} rebuilds {target}, which uses no generic kind")
    return found


HEADER = """enum class GenericKindId : int { one, two };
inline constexpr GenericMessageKind kGenericMessageKinds[] = {};
struct RemoteOne {
    int a = 0;
};
struct GenericQueues {
    std::vector<RemoteOne> received_ones;
};
"""
RECEIVE = '#include "kinds.h"\nvoid receive() {\n    case GenericKindId::one: break;\n}\n'
SEND = ("constexpr auto kOne = sent_kind(GenericKindId::one);\n"
        "void send_one(LanNetCore& core, int a) {\n}\n")
DECLARE = "void send_one(LanNetCore& core, int a);\n"
CLASS = '#include "types.h"\nclass LanNetCore {};\n'
GUIDE = "`kinds.h`, `receive.cpp`, `send.cpp` and `senders.h`"


class MadeUpTree(unittest.TestCase):
    def make(self, files, guide=GUIDE):
        self.folder = tempfile.TemporaryDirectory()
        root = self.folder.name
        os.makedirs(os.path.join(root, CORE))
        for name, text in files.items():
            with open(os.path.join(root, CORE, name), "w") as out:
                out.write(text)
        with open(os.path.join(root, "CONTRIBUTING.md"), "w") as out:
            out.write(guide)
        return root

    def tearDown(self):
        self.folder.cleanup()

    TREE = {"kinds.h": HEADER, "receive.cpp": RECEIVE, "send.cpp": SEND, "senders.h": DECLARE,
            CLASS_HEADER: CLASS, "types.h": ""}

    def test_cases(self):
        rows_apart = dict(self.TREE, **{
            "kinds.h": HEADER.replace("inline constexpr GenericMessageKind kGenericMessageKinds[] = {};\n", ""),
            "rows.h": "inline constexpr GenericMessageKind kGenericMessageKinds[] = {};\n"})
        record_apart = dict(self.TREE, **{
            "kinds.h": HEADER.replace("struct RemoteOne {\n    int a = 0;\n};\n", ""),
            "records.h": "struct RemoteOne {\n    int a = 0;\n};\n"})
        cases = [
            ("four files, each named", self.TREE, GUIDE, []),
            # a commented mention adds nothing
            ("a comment naming the rows", dict(self.TREE, **{"notes.h": "// kGenericMessageKinds[] = the rows\n"}),
             GUIDE, []),
            ("the rows in a header of their own", rows_apart, GUIDE + " `rows.h`",
             ["a new generic kind touches 5 files (kinds.h, receive.cpp, rows.h, send.cpp, senders.h); at most 4"]),
            ("a queued record apart from its queue", record_apart, GUIDE + " `records.h`",
             ["the queued record RemoteOne is defined in records.h, not beside its queue in kinds.h"]),
            ("the decode in two files", dict(self.TREE, **{"receive_more.cpp": RECEIVE}), GUIDE + " `receive_more.cpp`",
             ["its decode is in 2 files of the LAN core (receive.cpp, receive_more.cpp), not one",
              "a new generic kind touches 5 files (kinds.h, receive.cpp, receive_more.cpp, send.cpp, senders.h); "
              "at most 4"]),
            ("a file the guide does not name", self.TREE, GUIDE.replace("`senders.h`", "the senders' header"),
             ["CONTRIBUTING.md does not name senders.h, where a new generic kind goes"]),
            # the senders declared where every user of the core reads them
            ("the class header includes the senders", dict(self.TREE, **{"types.h": '#include "senders.h"\n'}),
             GUIDE, ["its sender's declaration is in senders.h, which lan_net_core.h includes, so a new kind "
                     "rebuilds every user of the core"]),
        ]
        for what, files, guide, expected in cases:
            with self.subTest(what):
                root = self.make(files, guide)
                self.assertEqual(problems(root), expected)
                self.folder.cleanup()


class MadeUpDeps(unittest.TestCase):
    # Two units and a batch of sources read or send a kind; one unit reaches
    # the records only through a header of its own that names no kind, which
    # is the leak the check names; the records' own header check is theirs.
    DEPS = """a.o: #deps 3, deps mtime 1 (VALID)
    ../../src/a.cpp
    ../../src/port/lan/core/lan_net_generic_records.h
    ../../src/port/lan/core/lan_net_core.h

b.o: #deps 2, deps mtime 1 (VALID)
    ../../src/b.cpp
    ../../src/port/lan/core/lan_net_generic_senders.h

c.o: #deps 3, deps mtime 1 (VALID)
    ../../src/c.cpp
    ../../src/c_helper.h
    ../../src/port/lan/core/lan_net_generic_records.h

batch.o: #deps 4, deps mtime 1 (VALID)
    batch.cpp
    ../../src/e.cpp
    ../../src/f.cpp
    ../../src/port/lan/core/lan_net_generic_senders.h

check/lan_net_generic_records.h.cxx.o: #deps 2, deps mtime 1 (VALID)
    check/lan_net_generic_records.h.cxx
    ../../src/port/lan/core/lan_net_generic_records.h

d.o: #deps 2, deps mtime 1 (VALID)
    ../../src/d.cpp
    ../../src/port/lan/core/lan_net_core.h
"""
    SOURCES = {"../../src/a.cpp": "void f(const lan::RemoteOne& one);\n",
               "../../src/b.cpp": "void g(LanNetCore& core) { lan::send_one(core, 1); }\n",
               "../../src/c.cpp": '#include "c_helper.h"\n// RemoteOne, in a comment only\n',
               "../../src/c_helper.h": '#include "lan_net_generic_records.h"\n',
               "../../src/d.cpp": '#include "lan_net_core.h"\n',
               "batch.cpp": '#include "e.cpp"\n#include "f.cpp"\n',
               "../../src/e.cpp": "int e;\n",
               "../../src/f.cpp": "int f() { return static_cast<int>(GenericKindId::one); }\n",
               "check/lan_net_generic_records.h.cxx": '#include <lan_net_generic_records.h>\n'}
    NAMES = {"GenericKindId", "RemoteOne", "send_one"}

    def test_only_the_kinds_users_rebuild(self):
        self.assertEqual(sorted(rebuilt_units(self.DEPS, "lan_net_generic_records.h")),
                         ["a.o", "c.o", "check/lan_net_generic_records.h.cxx.o"])
        self.assertEqual(sorted(rebuilt_units(self.DEPS, "lan_net_core.h")), ["a.o", "d.o"])
        self.assertEqual(
            rebuild_problems(self.DEPS, ["lan_net_generic_records.h", "lan_net_generic_senders.h"], self.NAMES,
                             lambda path: self.SOURCES.get(path, "")),
            ["a change to lan_net_generic_records.h rebuilds c.o, which uses no generic kind"])

    def test_names_of_the_kinds(self):
        texts = {"kinds.h": HEADER, "send.cpp": SEND, "other.h": "struct Unrelated {\n};\n"}
        self.assertEqual(kind_names(texts), {"GenericKindId", "generic_queues", "RemoteOne", "GenericQueues",
                                             "send_one"})


class ThisCheckout(unittest.TestCase):
    maxDiff = None

    def test_a_new_kind_touches_at_most_four_files(self):
        found, _ = kind_files(CHECKOUT)
        self.assertTrue(all(found.values()), found)
        self.assertEqual(problems(CHECKOUT), [])

    def test_a_kinds_change_rebuilds_only_its_readers(self):
        ninja = shutil.which("ninja")
        if not BUILD or not ninja or not os.path.exists(os.path.join(BUILD, ".ninja_deps")):
            self.skipTest("no built Ninja tree given")
        deps = subprocess.run([ninja, "-C", BUILD, "-t", "deps"], capture_output=True, text=True,
                              check=True).stdout

        project = os.path.realpath(CHECKOUT) + os.sep
        texts = {}

        def source_text(path):
            full = os.path.realpath(os.path.join(BUILD, path))
            if not full.startswith(project):
                return None
            if full not in texts:
                with open(full, encoding="utf-8", errors="replace") as f:
                    texts[full] = f.read()
            return texts[full]

        found, _ = kind_files(CHECKOUT)
        headers = sorted({n for names in found.values() for n in names if not n.endswith(".cpp")})
        self.assertTrue(rebuilt_units(deps, headers[0]), f"the tree's dependencies name no {headers[0]}")
        self.assertEqual(rebuild_problems(deps, headers, kind_names(core_files(CHECKOUT)), source_text), [])


if __name__ == "__main__":
    unittest.main()
