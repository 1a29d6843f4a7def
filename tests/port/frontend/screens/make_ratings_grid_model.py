#!/usr/bin/env python3
"""The ratings grid's focus moves, written from the grid's rule apart from
the C++ code: 24 cells in six rows of four, index = 4 * row + column; up and
down step the row with wrap-around over the six rows, left and right step the
column with wrap-around over the four columns. Writes, for every cell and
every pad direction, the cell the focus goes to."""

import sys

ROWS, COLUMNS = 6, 4
# The pad's direction bits.
DIRECTIONS = {"up": 0x1000, "right": 0x2000, "down": 0x4000, "left": 0x8000}


def neighbour(index, direction):
    row, column = divmod(index, COLUMNS)
    if direction == "up":
        row = ROWS - 1 if row == 0 else row - 1
    elif direction == "down":
        row = 0 if row == ROWS - 1 else row + 1
    elif direction == "right":
        column = 0 if column == COLUMNS - 1 else column + 1
    elif direction == "left":
        column = COLUMNS - 1 if column == 0 else column - 1
    return row * COLUMNS + column


def main():
    lines = [
        "// Written by make_ratings_grid_model.py.",
        '#include "ratings_grid_model.h"',
        "",
        "namespace tovik::test {",
        "",
        "const std::vector<RatingsMoveCase> kRatingsMoves = {",
    ]
    for index in range(ROWS * COLUMNS):
        for name, bit in DIRECTIONS.items():
            lines.append("    {%d, 0x%04x, %d},  // %s" % (index, bit, neighbour(index, name), name))
    lines += ["};", "", "}  // namespace tovik::test", ""]
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
