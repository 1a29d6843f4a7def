"""count_lan_part_headers.py on a made-up checkout: which units it finds
reaching a LAN core part they name nothing of, and its check's exit status.

    count_lan_part_headers_test.py SCRIPTS_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else "scripts"
SCRIPT = os.path.join(SCRIPTS, "count_lan_part_headers.py")
CORE = "src/port/lan/core/"

CORE_TREE = {
    CORE + "lan_net_part.h": "#pragma once\nclass LanNetPart {};\n",
    CORE + "lan_net_core.h": ("#pragma once\nclass LanAlpha;\nclass LanNetCore {\npublic:\n"
                              "    LanAlpha& alpha() { return *alpha_; }\n"
                              "private:\n    LanAlpha* alpha_;\n};\n"),
    CORE + "lan_net_received.h": ('#pragma once\n#include "lan_net_core.h"\n'
                                  "struct RemoteThing { int a; };\n"),
    # A part: its class, a namespace-scope record and function, and members
    # whose names other classes share.
    CORE + "lan_net_alpha.h": ('#pragma once\n#include "lan_net_part.h"\n'
                               "struct AlphaRecord { int b; };\n"
                               "int alpha_checksum(int x);\n"
                               "class LanAlpha final : public LanNetPart {\npublic:\n"
                               "    static int handlers();\n"
                               "    void receive_thing(int x);\n};\n"),
    # A play header that keeps a member of the same name as the part's.
    "src/port/play/step.h": "#pragma once\nstruct Step {\n    int receive_thing;\n};\n",
}

RECEIVED = '#include "lan_net_received.h"\n#include "lan_net_alpha.h"\n'


def unit(body, extra=""):
    return RECEIVED + extra + body


class LanPartHeaders(unittest.TestCase):
    def run_on(self, units):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**CORE_TREE, **units}.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as out:
                    out.write(text)
            result = subprocess.run(
                [sys.executable, SCRIPT, "--root", root, "--units", "--check"],
                capture_output=True, text=True, check=False)
        self.assertEqual(result.stderr, "")
        return result

    def test_each_way_a_unit_uses_a_part_or_does_not(self):
        cases = [
            # (what the unit does, its text, whether the part is unused)
            ("names the class", unit("void f(LanAlpha& a);\n"), False),
            ("reads a record", unit("int f(AlphaRecord r) { return r.b; }\n"), False),
            ("calls a free function", unit("int f() { return alpha_checksum(1); }\n"), False),
            ("takes the part from the core",
             unit("void f(LanNetCore& c) { c.alpha().receive_thing(1); }\n"), False),
            ("names only a member every part has",
             unit("int handlers() { return 0; }\n"), True),
            ("names a member through a play header's own field",
             unit("int f(Step s) { return s.receive_thing; }\n", '#include "step.h"\n'),
             True),
            ("names nothing of it", unit("int f(RemoteThing t) { return t.a; }\n"), True),
        ]
        for what, text, unused in cases:
            with self.subTest(what):
                result = self.run_on({"src/port/play/user.cpp": text})
                self.assertEqual(result.returncode, 1 if unused else 0, result.stdout)
                self.assertEqual("src/port/play/user.cpp: lan_net_alpha.h" in result.stdout,
                                 unused, result.stdout)
                self.assertIn("units reaching lan_net_received.h: 1; part headers reaching "
                              f"them: 1; reaching a unit that does not use them: {int(unused)}",
                              result.stdout)

    def test_a_unit_that_does_not_reach_the_records_is_not_counted(self):
        result = self.run_on({"src/port/play/other.cpp": '#include "lan_net_alpha.h"\nint g();\n'})
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("units reaching lan_net_received.h: 0;", result.stdout)


if __name__ == "__main__":
    unittest.main()
