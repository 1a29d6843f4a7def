#!/usr/bin/env python3
"""Fills and strips lobby strings the way the lobby string formatter's rules
say, apart from the C++ code: random source texts made of a few letters,
spaces, "$", digits and the odd NUL, with or without each of the two
arguments, some long enough to reach the 1023-character limit. Writes, per
case, the source, the two optional arguments, the plain text (every "$1" to
"$4" dropped), and the formatted text or the mark that formatting fails
(an argument reaching the 0x400-byte buffer's end)."""

import random
import sys

LIMIT = 1023
ALPHABET = "ab $$$12345690\0"


def before_nul(text):
    return text.split("\0", 1)[0]


def is_slot(text, at):
    return text[at] == "$" and at + 1 < len(text) and text[at + 1] in "1234"


def plain(source):
    source = before_nul(source)
    out = []
    at = 0
    while at < len(source) and len(out) < LIMIT:
        if is_slot(source, at):
            at += 2
            continue
        out.append(source[at])
        at += 1
    return "".join(out)


def formatted(source, first, second):
    """The filled text, or None when an argument reaches the buffer's end."""
    source = before_nul(source)
    out = []
    at = 0
    while at < len(source) and len(out) < LIMIT:
        if not is_slot(source, at):
            out.append(source[at])
            at += 1
            continue
        digit = source[at + 1]
        at += 2
        argument = first if digit == "1" else second if digit == "2" else None
        if argument is None:
            continue
        out.append(chr(ord(digit) - 0x20))
        for character in before_nul(argument):
            if len(out) >= LIMIT:
                return None
            out.append(character)
        if len(out) >= LIMIT:
            return None
        out.append("\x10")
    return "".join(out)


def literal(text):
    return 'std::string("%s", %d)' % ("".join("\\%03o" % ord(c) for c in text), len(text))


def optional(text):
    return "std::nullopt" if text is None else "std::optional<std::string>(%s)" % literal(text)


def random_text(rng, length):
    return "".join(rng.choice(ALPHABET) for _ in range(length))


def cases():
    rng = random.Random(0x1447)
    for index in range(240):
        first = random_text(rng, rng.randint(0, 6)) if rng.random() < 0.7 else None
        second = random_text(rng, rng.randint(0, 6)) if rng.random() < 0.5 else None
        if index % 4 == 3:
            # Near the limit: slots that fit, slots whose argument runs into
            # the buffer's end, and text cut at 1023 characters.
            source = "a" * rng.randint(1008, 1024) + random_text(rng, 16)
            first = "".join(rng.choice("xyz") for _ in range(rng.randint(1, 6)))
        else:
            source = random_text(rng, rng.randint(0, 24))
        yield source, first, second


def main():
    lines = [
        "// Written by make_lobby_string_model.py.",
        '#include "lobby_string_model.h"',
        "",
        "namespace tovik::test {",
        "",
        "const std::vector<LobbyStringCase> kLobbyStringCases = {",
    ]
    for source, first, second in cases():
        result = formatted(source, first, second)
        lines.append(
            "    {%s, %s, %s, %s, %s, %s},"
            % (
                literal(source),
                optional(first),
                optional(second),
                literal(plain(source)),
                "true" if result is None else "false",
                literal(result or ""),
            )
        )
    lines += ["};", "", "}  // namespace tovik::test", ""]
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
