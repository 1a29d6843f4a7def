"""A generic LAN message kind (the one registration with an inner ID) is added
in at most four files of the LAN core, each named in CONTRIBUTING.md: the
files that hold a kind's name, row, record, queue, decode, sender and the
sender's declaration are counted from the tree, so one of them that drifts into
a file of its own shows here rather than in a newcomer's afternoon.

    generic_kind_files_test.py CHECKOUT

The checkout's own tree is checked, and the check itself on made-up trees.
"""

import os
import re
import sys
import tempfile
import unittest

CHECKOUT = sys.argv.pop(1) if len(sys.argv) > 1 else "."
CORE = os.path.join("src", "port", "lan", "core")
MOST_FILES = 4

# What a new kind adds, each by the text that marks it.
ADDS = {
    "its name": re.compile(r"\benum class GenericKindId\b"),
    "its row": re.compile(r"\bkGenericMessageKinds\s*\[\s*\]\s*="),
    "its queue": re.compile(r"\bstruct LanNetCore::GenericQueues\s*\{"),
    "its decode": re.compile(r"\bcase GenericKindId::\w+"),
    "its sender's row": re.compile(r"\bsent_kind\(GenericKindId::\w+\)"),
}
QUEUE_BODY = re.compile(r"\bstruct LanNetCore::GenericQueues\s*\{(.*?)\n\};", re.DOTALL)
QUEUE_RECORD = re.compile(r"std::vector<(\w+)>\s+\w+;")
SENDER_BODY = re.compile(r"^\S[^\n]*\bLanNetCore::(send_\w+)\(", re.MULTILINE)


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
            homes = [n for n, t in texts.items() if re.search(rf"\bstruct LanNetCore::{record}\s*\{{", t)]
            if homes != [name]:
                problems.append(f"the queued record {record} is defined in {', '.join(homes) or 'no file'}, "
                                f"not beside its queue in {name}")
    # The generic senders are declared in the class in one place.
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


HEADER = """enum class GenericKindId : int { one, two };
inline constexpr GenericMessageKind kGenericMessageKinds[] = {};
struct LanNetCore::RemoteOne {
    int a = 0;
};
struct LanNetCore::GenericQueues {
    std::vector<RemoteOne> received_ones;
};
"""
RECEIVE = "void LanNetCore::receive() {\n    case GenericKindId::one: break;\n}\n"
SEND = ("constexpr auto kOne = sent_kind(GenericKindId::one);\n"
        "void LanNetCore::send_one(int a) {\n}\n")
DECLARE = "    struct RemoteOne;\n    void send_one(int a);\n"
GUIDE = "`kinds.h`, `receive.cpp`, `send.cpp` and `members.inl`"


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

    TREE = {"kinds.h": HEADER, "receive.cpp": RECEIVE, "send.cpp": SEND, "members.inl": DECLARE}

    def test_cases(self):
        rows_apart = dict(self.TREE, **{
            "kinds.h": HEADER.replace("inline constexpr GenericMessageKind kGenericMessageKinds[] = {};\n", ""),
            "rows.h": "inline constexpr GenericMessageKind kGenericMessageKinds[] = {};\n"})
        record_apart = dict(self.TREE, **{
            "kinds.h": HEADER.replace("struct LanNetCore::RemoteOne {\n    int a = 0;\n};\n", ""),
            "records.h": "struct LanNetCore::RemoteOne {\n    int a = 0;\n};\n"})
        cases = [
            ("four files, each named", self.TREE, GUIDE, []),
            # a commented mention adds nothing
            ("a comment naming the rows", dict(self.TREE, **{"notes.h": "// kGenericMessageKinds[] = the rows\n"}),
             GUIDE, []),
            ("the rows in a header of their own", rows_apart, GUIDE + " `rows.h`",
             ["a new generic kind touches 5 files (kinds.h, members.inl, receive.cpp, rows.h, send.cpp); at most 4"]),
            ("a queued record apart from its queue", record_apart, GUIDE + " `records.h`",
             ["the queued record RemoteOne is defined in records.h, not beside its queue in kinds.h"]),
            ("the decode in two files", dict(self.TREE, **{"receive_more.cpp": RECEIVE}), GUIDE + " `receive_more.cpp`",
             ["its decode is in 2 files of the LAN core (receive.cpp, receive_more.cpp), not one",
              "a new generic kind touches 5 files (kinds.h, members.inl, receive.cpp, receive_more.cpp, send.cpp); "
              "at most 4"]),
            ("a file the guide does not name", self.TREE, GUIDE.replace("`members.inl`", "the class"),
             ["CONTRIBUTING.md does not name members.inl, where a new generic kind goes"]),
        ]
        for what, files, guide, expected in cases:
            with self.subTest(what):
                root = self.make(files, guide)
                self.assertEqual(problems(root), expected)
                self.folder.cleanup()


class ThisCheckout(unittest.TestCase):
    def test_a_new_kind_touches_at_most_four_files(self):
        found, _ = kind_files(CHECKOUT)
        self.assertTrue(all(found.values()), found)
        self.assertEqual(problems(CHECKOUT), [])


if __name__ == "__main__":
    unittest.main()
