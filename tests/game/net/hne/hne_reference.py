"""Reference tables for the engine library tests, written from the layouts
and rules of the net registrations and the change tests, independently of the
C++ code.

  registry OUT   the class and message type ids the start-up leaves
  changes OUT    the change-test cases, decided with numpy float32
"""
import sys

import numpy as np

# (name, id global, [(size, count), ...]) in the order the registrations run
# them; only the sizes matter to the ids: a class whose pending fields pass
# the 474-byte bound is refused and takes no id.
HUMAN = [(4, 1)] * 2 + [(1, 1)] * 2 + [(4, 1)] * 3 + [(1, 1), (2, 1), (1, 1), (2, 1), (4, 1),
         (2, 1), (1, 1)] + [(4, 1)] * 6 + [(1, 1)] * 5 + [(4, 1), (1, 1)]
CLASSES_FIRST = [
    ("cNetHuman", 0x51F078, HUMAN),
    ("NetGenerator", 0x51EE80, [(4, 75), (4, 75), (1, 75)]),
]
CLASSES_MIDDLE = [
    ("NetElevatorInfo", 0x4F5478, [(4, 1), (4, 1), (2, 1), (2, 1), (4, 1), (4, 1), (4, 1), (4, 1)]),
    ("NetPathedGobj", 0x4F5480, [(4, 1), (4, 1), (2, 1), (2, 1), (4, 1)]),
]
CLASSES_LATE_FIRST = [
    ("tGimmeTheElevatorMenu", 0x48AAE8, [(4, 1)]),
    ("cTeamDataStruct", 0x4EE610, [(1, 256)]),
]
CLASSES_LAST = [
    ("HeadsetSemaphore", 0x583868, [(1, 1)]),
    ("tNPCInfoStruct", 0x582A70, [(1, 16)] * 29),
    ("tGenInfoStruct", 0x497570, [(1, 8)] * 55),
]
# The two classes whose failed field declarations are ignored: the class is
# defined from the fields that were accepted.
IGNORES_FIELD_FAILURES = {"tNPCInfoStruct", "tGenInfoStruct"}

MESSAGE_ID_WORDS = [
    0x51F0C8, 0x51F060, 0x51F070, 0x51F0B8, 0x52ACD0, 0x4F80B0, 0x4F80A0, 0x4F56C8, 0x4F56D0,
    0x4FF0F0, 0x4FF0E8, 0x4FF0E0, 0x4FF0F8, 0x4FF100, 0x4FF108, 0x4FF110, 0x4FF120, 0x4FF118,
    0x4F53A0, 0x4F53C0, 0x4F53D0, 0x4F53E0, 0x51EE60, 0x51EE40, 0x52ACB8, 0x52ACF0, 0x4F7C40,
    0x4F7C48, 0x51F0A0, 0x51EE50, 0x4F7958, 0x4F7950, 0x4F7948, 0x51F090, 0x4EE6A0, 0x4F5470,
    0x4F54C0, 0x52ACA8, 0x51EE78, 0x51EE70, 0x5061C8, 0x55D490, 0x55A1E0, 0x55A220, 0x55A1E8,
    0x55A1F0, 0x55A1F8, 0x55A200, 0x55A208, 0x55A210, 0x55A218, 0x582688, 0x582738, 0x582748,
    0x582768, 0x582758, 0x5716F8, 0x5721A0, 0x572190, 0x55D4A0, 0x55D4C0, 0x583988, 0x583998,
]
SYSTEM_ID_WORDS = {
    0: 0x5983E8, 1: 0x5983DC, 2: 0x5983EC, 3: 0x5983F0, 4: 0x5983F4, 5: 0x5983F8, 9: 0x5983FC,
    10: 0x598400, 11: 0x598404, 12: 0x5983E0, 13: 0x598408, 14: 0x59840C, 15: 0x598410,
    16: 0x598414, 18: 0x598418, 19: 0x59841C, 20: 0x5983D8, 21: 0x5983E4, 22: 0x598420,
    23: 0x598424, 24: 0x598428,
}


def registry(out):
    lines = []
    next_class = 0
    for group in (CLASSES_FIRST, CLASSES_MIDDLE, CLASSES_LATE_FIRST, CLASSES_LAST):
        for name, global_word, fields in group:
            pending = 0
            refused = False
            for size, count in fields:
                if pending + size * count > 474:
                    if name in IGNORES_FIELD_FAILURES:
                        continue
                    refused = True
                    break
                pending += size * count
            if refused:
                lines.append("untouched %x" % global_word)
            else:
                lines.append("word %x %d" % (global_word, next_class))
                next_class += 1
    lines.append("word 58df70 %d" % next_class)
    for row, word in enumerate(MESSAGE_ID_WORDS):
        lines.append("word %x %d" % (word, row))
    for row, word in SYSTEM_ID_WORDS.items():
        lines.append("word %x %d" % (word, row))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def f32(x):
    return np.float32(x)


def changes(out):
    """type mode threshold now... / before... = expected"""
    cases = []
    with np.errstate(invalid="ignore", over="ignore"):
        def scalar_float(now, before, mode, t):
            d = np.abs(f32(now) - f32(before))
            if mode == 1:
                return int(d != 0 or np.isnan(d))
            return int(f32(t) < d)

        def vec_float(now, before, t):
            d = [f32(a) - f32(b) for a, b in zip(now, before)]
            sq = f32(0)
            for x in d:
                sq = f32(sq + f32(x * x))
            return int(sq > f32(f32(t) * f32(t)) or np.isnan(sq))

        for now, before, mode, t in [(1.0, 1.0, 1, 0.0), (float("nan"), 1.0, 1, 0.0),
                                     (1.0, 1.25, 2, 0.25), (1.0, 1.5, 2, 0.25),
                                     (0.1, 0.2, 1, 0.0)]:
            cases.append(("6 %d %r %r %r" % (mode, t, before, now),
                          scalar_float(now, before, mode, t)))
        for now, before, t in [((0.3, 0.3), (0.0, 0.0), 0.5), ((0.4, 0.4), (0.0, 0.0), 0.5),
                               ((0.1, 0.7), (0.2, 0.3), 0.41)]:
            cases.append(("12 0 %r %r %r %r %r" % (t, before[0], before[1], now[0], now[1]),
                          vec_float(now, before, t)))
        for now, before, mode, t in [(99, 100, 2, 10.0), (110, 100, 2, 10.0), (111, 100, 2, 10.0),
                                     (100, 100, 1, 0.0), (5, 4, 1, 0.0)]:
            diff = np.uint32(now) - np.uint32(before)
            expect = int(now != before) if mode == 1 else int(np.uint32(int(t)) < diff)
            cases.append(("5 %d %r %d %d" % (mode, t, before, now), expect))
    with open(out, "w") as f:
        for text, expect in cases:
            f.write("%s = %d\n" % (text, expect))


if __name__ == "__main__":
    {"registry": registry, "changes": changes}[sys.argv[1]](sys.argv[2])
