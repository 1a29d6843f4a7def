"""The lines of a run's output that a pattern keeps, against a golden text.

golden_lines.py OUTPUT PATTERN_FILE GOLDEN: the pattern file holds one regular
expression (the level disc's own tests use the same file with std::regex); a
line is kept when the whole line matches. Exits 0 when the kept lines equal
the golden text, else prints their difference and exits 1."""
import difflib
import re
import sys


def main() -> int:
    if len(sys.argv) != 4:
        print("usage: golden_lines.py OUTPUT PATTERN_FILE GOLDEN", file=sys.stderr)
        return 2
    output, pattern_file, golden = sys.argv[1:]
    with open(pattern_file, encoding="utf-8") as f:
        pattern = re.compile(f.read().rstrip("\n"))
    with open(output, encoding="utf-8", newline="") as f:
        lines = f.read().replace("\r\n", "\n").split("\n")
    kept = [line + "\n" for line in lines if pattern.fullmatch(line)]
    with open(golden, encoding="utf-8", newline="") as f:
        expected = f.read().splitlines(keepends=True)
    if kept == expected:
        return 0
    sys.stdout.writelines(difflib.unified_diff(expected, kept, golden, "the run"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
