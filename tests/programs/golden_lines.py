"""The lines of a run's output that a pattern keeps, against a golden text.

golden_lines.py OUTPUT PATTERN_FILE GOLDEN: the pattern file's first line is a
regular expression (the level disc's own tests read a one-line file with
std::regex); a line is kept when the whole line matches. Each further line is
a regular expression whose groups' text in a kept line becomes "<n>" (what a
run draws at random, such as an NPC's serial). Exits 0 when the kept lines
equal the golden text, else prints their difference and exits 1."""
import difflib
import re
import sys


def mask_line(line: str, masks: list) -> str:
    for mask in masks:
        found = mask.search(line)
        while found:
            for group in reversed(range(1, (found.lastindex or 0) + 1)):
                line = line[: found.start(group)] + "<n>" + line[found.end(group) :]
            found = mask.search(line, found.start() + 1)
    return line


def main() -> int:
    if len(sys.argv) != 4:
        print("usage: golden_lines.py OUTPUT PATTERN_FILE GOLDEN", file=sys.stderr)
        return 2
    output, pattern_file, golden = sys.argv[1:]
    with open(pattern_file, encoding="utf-8") as f:
        patterns = [line for line in f.read().split("\n") if line]
    pattern = re.compile(patterns[0])
    masks = [re.compile(mask) for mask in patterns[1:]]
    with open(output, encoding="utf-8", newline="") as f:
        lines = f.read().replace("\r\n", "\n").split("\n")
    kept = [mask_line(line, masks) + "\n" for line in lines if pattern.fullmatch(line)]
    with open(golden, encoding="utf-8", newline="") as f:
        expected = f.read().splitlines(keepends=True)
    if kept == expected:
        return 0
    sys.stdout.writelines(difflib.unified_diff(expected, kept, golden, "the run"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
