#!/usr/bin/env python3
"""Checks, on the two-player road's captures (lan_road.sh), where each console
shows the other player's name, as a person looks at it.

usage: check_lan_names_screens.py SHOTS_FOLDER
       check_lan_names_screens.py --frames FRAME MATRIX PLACES [FRAME MATRIX PLACES ...]

On both consoles' levels at the start, where the two players stand near each
other: the name over the other player's figure stands in its two rows
(agent name above code name) over the field, and no letter of it reaches
into the ticker's box, whose own line stays centred. The name stands over
a figure of its own: its first row begins over a figure's column and no
lower than that figure's head, and the name does not reach down over the
figure's body (a name held on one band of the screen stands beside the
figure's waist or far over its head, wherever the figure is). On both consoles'
pause pages (the objectives page, before and after the host's walk into the
second zone's box), which a network game shows while the world runs on
under it: no name stands on the page; every row of letters on the page's
field is one of its own rows (the ammunition count's box at the right left
out): a centred heading, an objective of its lists, whose rows begin at the
lists' left edge, or the count's row, its label's words centred in the
label's box left of the count.

With --frames, on one console's captures of a game of more players (the
LAN console program's window frames): FRAME a capture, MATRIX its camera's
16 numbers (row vectors times it give clip space) and PLACES the points
"x y z=NAME;x y z=NAME" where the other players' figures stand and the
names their consoles give them. In each frame every other player's figure
stands where its point projects, a name stands over that figure's head as
above, each figure under a name of its own, each name's row as wide as
its words, and no two names overprint: each name's box (its rows, from its
first letter as wide as its words) stands clear of every other name's.
Prints what it found; exits 1 when any of it is missing.
"""
import os
import sys

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))
from check_lan_level_capture import figure_patches  # noqa: E402
from check_lan_road_screens import (AMMO, FIELD, NAME_LABELS, box_count, glow_squares, label_letters,  # noqa: E402
                                    name_label, text_lines)
from check_screen_capture import extent_of  # noqa: E402
from check_shot_capture import screen_point  # noqa: E402
from check_road_screens import four_three, gui_region, window_image  # noqa: E402

# The objectives page's field, below its title band and above the ticker's
# box, inside the page's own panel (GUI units: left, top, right, bottom): the
# level shows beside the panel's sides, and a lit object's glow there is the
# level's, not a row of the page.
PAGE_FIELD = (-296, 145, 296, -176)
# The objectives lists' left edge, and the count's row: its top, its label's
# box (left, right) and its words, which the box centres, the count itself
# centred on the page after them (GUI units).
LIST_LEFT = -300.0
COUNT_TOP = 120.0
COUNT_LABEL = (-320.0, 10.0, "OBJECTIVES DONE")
COUNT_RIGHT = 40.0


def own_row(row_top, row_left, row_right):
    """A row of letters the objectives page draws itself (GUI units)."""
    if abs((row_left + row_right) / 2.0) <= 8 or abs(row_left - LIST_LEFT) <= 8:
        return True
    label_left, label_right, label = COUNT_LABEL
    words_left = (label_left + label_right) / 2.0 - extent_of(label) / 2.0
    return abs(row_top - COUNT_TOP) <= 10 and abs(row_left - words_left) <= 8 and row_right <= COUNT_RIGHT


def no_name_on_page(image):
    """Every row of white or grey letters on the page's field is one of the
    page's own rows (own_row); a name over a figure under the page stands
    where the figure is, beside its point."""
    left, top, right, bottom = PAGE_FIELD
    area = gui_region(four_three(image), left, top, right, bottom).copy()
    scale, rise = area.shape[1] / float(right - left), area.shape[0] / float(top - bottom)
    x0, y0, x1, y1 = AMMO
    area[int((top - y0) * rise):int((top - y1) * rise), int((x0 - left) * scale):int((x1 - left) * scale)] = 0
    rows = text_lines(label_letters(area))
    off = []
    for row_top, row_bottom, row_left, row_right in rows:
        y, x0, x1 = top - row_top / rise, row_left / scale + left, row_right / scale + left
        if not own_row(y, x0, x1):
            off.append("a row at GUI y %.0f, x %.0f to %.0f" % (y, x0, x1))
    print("check_lan_names_screens: %d rows of letters on the page, %d not its own" % (len(rows), len(off)))
    return "" if not off else "letters stand on the page off its own rows (a name over it): " + "; ".join(off)


# The map's field, below its title and above the page's foot, less the
# objective count's box at the bottom right (GUI units).
MAP_FIELD = (-300, 90, 300, -130)
MAP_COUNT = (150, -135, 260, -175)


def name_letters(area):
    """The callouts' letters on the map: white or grey strokes, without the
    map's grey wedge, which is as grey as a code name but solid."""
    lit = label_letters(area)
    solid = box_count(lit, 9) > 0.5 * 18 ** 2
    # The wedge's blended edge goes with it.
    return lit & (box_count(solid, 5) == 0)


def map_names(image, own):
    """The map names both players: the own name's first row (its agent
    name, white) stands there, and the letters on the field reach well past
    one name's width, where the other player's name stands beside its own
    place on the map."""
    left, top, right, bottom = MAP_FIELD
    area = gui_region(four_three(image), left, top, right, bottom)
    scale = area.shape[1] / float(right - left)
    letters = name_letters(area)
    # Runs of letter columns (split where no letter stands for 6 pixels);
    # a run of fewer than 60 pixels is the wedge's thin tip, not a word.
    columns = np.flatnonzero(letters.any(axis=0))
    runs = []
    for x in columns:
        if runs and x - runs[-1][1] <= 6:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    runs = [r for r in runs if letters[:, r[0]:r[1] + 1].sum() >= 60]
    if not runs:
        return "no name on the map"
    span = (runs[-1][1] + 1 - runs[0][0]) / scale
    # One name wraps into rows of at most five letters ("[KES", "TREL]").
    one_name = extent_of("TREL]")
    white = area.min(axis=2) > 200
    rows = text_lines(white & letters)
    widest_white = max([(r[3] - r[2]) / scale for r in rows] or [0])
    print("check_lan_names_screens: map letters over %.0f units (one name takes at most %.0f); "
          "widest white row %.0f units (%r takes %.0f)" % (span, one_name, widest_white, own, extent_of(own)))
    if widest_white < extent_of(own) - 6:
        return "the own player's name %r is not on the map" % own
    if span < 1.5 * one_name:
        return "only one name on the map (letters over %.0f units): the other player is not named" % span
    return ""


def name_rows(image):
    """The rows of a name's letters over the field, in the window's pixels:
    (top, bottom, left, right) each, as name_label reads them."""
    framed = four_three(image)
    left, top, right, bottom = FIELD
    area = gui_region(framed, left, top, right, bottom).copy()
    scale, rise = area.shape[1] / float(right - left), area.shape[0] / float(top - bottom)
    x0, y0, x1, y1 = AMMO
    area[int((top - y0) * rise):int((top - y1) * rise), int((x0 - left) * scale):int((x1 - left) * scale)] = 0
    # Where the field's area lies in the window: the 4:3 frame's offset and
    # the field's corner in it.
    dy = (image.shape[0] - framed.shape[0]) // 2 + int((224 - top) * framed.shape[0] / 448.0)
    dx = (image.shape[1] - framed.shape[1]) // 2 + int((left + 320) * framed.shape[1] / 640.0)
    rows = text_lines(label_letters(area) & ~glow_squares(area))
    return [(t + dy, b + dy, l + dx, r + dx) for t, b, l, r in rows]


def name_over_figure(image):
    """The name's first row begins over a standing figure's column (the
    point its figure projects to), its top no lower than a quarter down the
    figure, and its last row ends above the figure's middle: the name stands
    at its figure's head, not beside its body or on a band of its own."""
    rows = name_rows(image)
    if not rows:
        return "no name over the field"
    patches = figure_patches(image.astype(np.float64))
    top, bottom, left = rows[0][0], rows[-1][1], rows[0][2]
    found = []
    for _, fx, fy, fw, fh in patches:
        slack = max(8, fw // 2)
        if not fx - slack <= left <= fx + fw + slack:
            continue
        found.append((fx, fy, fw, fh))
        if top <= fy + fh / 4.0 and bottom <= fy + fh / 2.0 and top >= fy - 4 * (rows[0][1] - rows[0][0]) - fh:
            print("check_lan_names_screens: the name (rows %d to %d from x %d) stands over the figure at x %d to %d, "
                  "y %d to %d" % (top, bottom, left, fx, fx + fw, fy, fy + fh))
            return ""
    shown = "; ".join("x %d to %d, y %d to %d" % (fx, fx + fw, fy, fy + fh) for fx, fy, fw, fh in found)
    return ("the name (rows %d to %d from x %d) stands over no figure's head (%d figures; in its column: %s)"
            % (top, bottom, left, len(patches), shown or "none"))


def ground_top(framed):
    """The first pixel row of the 4:3 area below the horizon: where most of
    the row is the field's green. Above it the sky's pale clouds are as
    light and grey as a name's letters."""
    red, green, blue = framed[..., 0], framed[..., 1], framed[..., 2]
    grass = ((green - red > 15) & (green - blue > 15)).mean(axis=1) > 0.5
    rows = np.flatnonzero(grass)
    return int(rows[0]) if rows.size else framed.shape[0]


def name_groups(image):
    """The names on the field below the horizon, in the window's pixels:
    each a list of its rows (top, bottom, left, right), first row first,
    and the letters' mask over the window. A text row is split where no
    letter stands for 12 GUI units, and a word joins the name above it
    when it lies under that name's last row, across its columns. (A space
    within a name leaves as wide a gap as two names side by side one space
    apart: each run of letters is a word, and a name's first row begins
    with its first word.)"""
    framed = four_three(image)
    left, top, right, bottom = FIELD
    area = gui_region(framed, left, 224, right, bottom).copy()
    scale, rise = area.shape[1] / float(right - left), area.shape[0] / float(224 - bottom)
    x0, y0, x1, y1 = AMMO
    area[int((224 - y0) * rise):int((224 - y1) * rise), int((x0 - left) * scale):int((x1 - left) * scale)] = 0
    area[:ground_top(framed)] = 0
    dy = (image.shape[0] - framed.shape[0]) // 2
    dx = (image.shape[1] - framed.shape[1]) // 2 + int((left + 320) * framed.shape[1] / 640.0)
    letters = label_letters(area) & ~glow_squares(area)
    mask = np.zeros(image.shape[:2], dtype=bool)
    mask[dy:dy + letters.shape[0], dx:dx + letters.shape[1]] = letters
    words = []
    for t, b, _, _ in text_lines(letters):
        columns = np.flatnonzero(letters[t:b].any(axis=0))
        run = [columns[0], columns[0]]
        for x in list(columns[1:]) + [None]:
            if x is not None and x - run[1] <= 12 * scale:
                run[1] = x
                continue
            words.append((t + dy, b + dy, run[0] + dx, run[1] + 1 + dx))
            if x is not None:
                run = [x, x]
    groups = []
    for word in words:
        t, b, l, r = word
        for group in groups:
            lt, lb, ll, lr = group[-1]
            if 0 <= t - lb <= (lb - lt) and l < lr and r > ll:
                group.append(word)
                break
        else:
            groups.append([word])
    return groups, scale, mask


def over_head(group, patch):
    """Whether the name stands at the figure's head, as name_over_figure asks."""
    fx, fy, fw, fh = patch
    top, bottom, left = group[0][0], group[-1][1], group[0][2]
    slack = max(8, fw // 2)
    return (fx - slack <= left <= fx + fw + slack and top <= fy + fh / 4.0 and bottom <= fy + fh / 2.0 and
            top >= fy - 4 * (group[0][1] - group[0][0]) - fh)


def frame_names(path, matrix_text, places_text):
    """Each other player's figure at its point under a name of its own,
    the names apart (see the usage's --frames)."""
    try:
        image = np.asarray(Image.open(path).convert("RGB")).astype(int)
    except OSError as error:
        return "the frame cannot be read: %s" % error
    try:
        matrix = np.array([float(v) for v in matrix_text.split()]).reshape(4, 4)
        places = []
        for text in places_text.split(";"):
            point, _, name = text.partition("=")
            place = [float(v) for v in point.split()]
            if len(place) != 3:
                raise ValueError("a place of %d numbers" % len(place))
            places.append((place, name))
    except ValueError as error:
        return "the camera's 16 numbers or the places' x y z are not numbers: %s" % error
    height, width, _ = image.shape
    patches = [(fx, fy, fw, fh) for _, fx, fy, fw, fh in figure_patches(image.astype(np.float64))]
    groups, scale, letters = name_groups(image)
    problems = []
    named, used, boxes = [], set(), []
    for place, name in places:
        point = screen_point(matrix, place, width, height)
        if point is None:
            problems.append("the figure at %s stands behind the camera" % place)
            continue
        x, y = point
        # The figure whose box holds the point its feet project to.
        own = [p for p in patches if p[0] - 4 <= x <= p[0] + p[2] + 4 and p[1] <= y <= p[1] + p[3] + 12]
        if not own:
            problems.append("no figure stands where the player at (%.1f, %.1f) projects (%d, %d)" %
                            (place[0], place[1], x, y))
            continue
        patch = own[0]
        if patch in named:
            problems.append("two players' points fall on one figure at x %d" % patch[0])
            continue
        named.append(patch)
        over = [k for k, g in enumerate(groups) if k not in used and over_head(g, patch)]
        if not over:
            # Letters over the head that begin at another figure's name: the
            # two names are printed into each other.
            into = any(g[0][2] < patch[0] < max(r for _, _, _, r in g) and g[-1][1] <= patch[1] + patch[3] / 2.0
                       for g in groups)
            problems.append("no name stands over the head of the figure at x %d to %d, y %d to %d (names at %s)%s" %
                            (patch[0], patch[0] + patch[2], patch[1], patch[1] + patch[3],
                             ", ".join("x %d y %d" % (g[0][2], g[0][0]) for g in groups) or "none",
                             ": another name's letters run over it, the two names overprint" if into else ""))
            continue
        used.add(over[0])
        g = groups[over[0]]
        top, bottom, start = g[0][0], g[-1][1], g[0][2]
        if name:
            # The name's row as wide as its words, from its first letter on;
            # the row's letters past that may be another name's.
            end = start + extent_of(name) * scale
            row = np.flatnonzero(letters[top:bottom, start:int(end + 8 * scale)].any(axis=0))
            drawn = (row[-1] + 1 if row.size else 0) / scale
            if abs(drawn - extent_of(name)) > 8:
                problems.append("the name %r over the figure at x %d stands %.0f units wide, not its %.0f" %
                                (name, patch[0], drawn, extent_of(name)))
        else:
            end = max(r for _, _, _, r in g)
        boxes.append((top, bottom, start, end, name or "the name at x %d" % start))
        print("check_lan_names_screens: %s: the name %sat x %d, y %d to %d stands over the figure at x %d to %d, "
              "y %d to %d" % (os.path.basename(path), "%r " % name if name else "", start, top, bottom, patch[0],
                              patch[0] + patch[2], patch[1], patch[1] + patch[3]))
    for i, (at, ab, al, ar, an) in enumerate(boxes):
        for bt, bb, bl, br, bn in boxes[i + 1:]:
            if at < bb and bt < ab and al < br and bl < ar:
                problems.append("%s and %s overprint (rows %d to %d and %d to %d, x %d to %d and %d to %d)" %
                                (an, bn, at, ab, bt, bb, al, ar, bl, br))
    return "; ".join(problems)


def usage():
    """The usage lines of the docstring."""
    return "\n".join(line for line in __doc__.splitlines() if line.lstrip().startswith(("usage:", "check_lan")))


def frames_main(arguments):
    if not arguments or len(arguments) % 3:
        print(usage(), file=sys.stderr)
        return 2
    failed = 0
    for k in range(0, len(arguments), 3):
        problem = frame_names(*arguments[k:k + 3])
        print("check_lan_names_screens: %s names each other player over its own figure, the names apart: %s" %
              (os.path.basename(arguments[k]), "yes" if not problem else "NO: " + problem))
        failed += bool(problem)
    return 1 if failed else 0


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--frames":
        return frames_main(sys.argv[2:])
    if len(sys.argv) != 2:
        print(usage(), file=sys.stderr)
        return 2
    folder = sys.argv[1]
    checks = []
    for who in ("host", "joiner"):
        checks.append((f"the {who}'s level at the start names the other player over its figure, clear of the ticker",
                       name_label(window_image(folder, f"{who}_level"), NAME_LABELS[who])))
        checks.append((f"the {who}'s level at the start shows the other player's name at that figure's head",
                       name_over_figure(window_image(folder, f"{who}_level"))))
        for page in ("objectives_before", "objectives_after"):
            checks.append((f"the {who}'s pause page ({page}) shows no player's name over it",
                           no_name_on_page(window_image(folder, f"{who}_{page}"))))
        checks.append((f"the {who}'s map names both players, its own and the other's beside it",
                       map_names(window_image(folder, f"{who}_map"), NAME_LABELS[who][0])))
    failed = 0
    for what, problem in checks:
        print("check_lan_names_screens: %s: %s" % (what, "yes" if not problem else "NO: " + problem))
        failed += bool(problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
