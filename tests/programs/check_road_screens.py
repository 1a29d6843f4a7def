#!/usr/bin/env python3
"""Checks the captures of the player's road as a person looking at them would.

usage: check_road_screens.py FOLDER [--drawn-screens]

FOLDER holds one NAME.png per screen (the whole X screen) and NAME.geometry
("x y width height" of the game window's client area on it), and
level_sound.raw, the null sink's recording during the level, and
menu_sound.raw, during the front end's menu moves, and fire_sound.raw, while
the player fires (48 kHz 16-bit stereo).

Every screen must show something in the window: not one colour. The front
end's screens and the debrief's page must show their picture, words and
focus; the level must show a blue sky of clouds above the horizon and
textured grass below it (as the training level's own capture check sees
them), the player's figure at the centre of the follow camera, apart from
what is beside it and shaded as a lit figure is, in its uniform's navy
texture, the guard standing on the grass right of the player (active from
the level's start, drawn in the grey of an untextured lit part), and the
HUD's two meters;
lock.png, with R1 held, must show the HUD's lock reticle framing the guard that
level.png shows without one (check_lock_capture.py's reading of the training
field); the level's sound, the menus' and the shots' must be above silence. The New agent road's screens must
show their words, each row's letters as wide as the screen's word for it: the create screen its menu, the first row lit, and the agent's figure
beside it, lit and in colours of its own; the keyboard its title, the name
typed on it and its keys, each with its letter, sign or caption, with
nothing of the create screen beneath showing through; the command centre its rows and the new agent's
name where the card's agent's stood. The checks of what the front end
draws (each screen's backdrop, emblem, the words of its rows and its one lit
focus bar, as the front end's own capture check reads them) are made with
--drawn-screens; without it they are reported as pending and the rest must
pass.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "level_disc"))

import numpy as np
from PIL import Image

from check_place_capture import sky_and_ground
from check_screen_capture import extent_of, screen_failures, window_capture

# The front end's screens as the road meets them: (capture, the row the
# focus lights, the rows that show words). Back from the level the command
# centre's ring still holds the training slot. The debrief's summary page
# has no buttons: its five rows are the par, the time and the objectives.
FRONT_END = [("title", 0, 3), ("agent_load", 0, 1), ("online_select", 0, 2), ("command_centre", 0, 3),
             ("debrief", -1, 5), ("command_centre_again", 1, 3)]
LEVEL = "level"
# The New agent road: the name typed, and what each screen's rows say: the
# band of GUI units (left, top, right; 18 high) the row's letters stand in,
# and its words.
NEW_NAME = "ADA"
# A row's letters stand at the middle of its rect, 14 units high.
CREATE_ROWS = [((-300, 118 - 30 * k, -100), word) for k, word in enumerate(["SEX", "RANDOM", "BODY", "HEAD", "NAME"])]
KEYBOARD_ROWS = [((-180, 118, 180), "NAME YOUR AGENT"), ((-180, 84, 180), NEW_NAME)]
# The command centre's agent name, in its eighth row (below the ring's five
# slots, the level's title and the slot's caption).
CENTRE_NAME_ROW = (-180, 118 - 30 * 7, 180)
# The create screen's figure stands at the right.
FIGURE_BOX = (130, 130, 290, -130)
# The HUD's health and armour meters at the level's start, full: their boxes
# in GUI units (x from -320 to 320, y from -224 to 224, up) and the colour
# the GUI gives their untextured bars.
METERS = {"health": (-300, -200, -200, -190, (114, 12, 12)), "armour": (-300, -185, -200, -175, (12, 38, 114))}


def window_image(folder, name):
    return window_capture(os.path.join(folder, name + ".png"), os.path.join(folder, name + ".geometry"))


def dominant_share(image):
    flat = image.reshape(-1, 3)
    colours, counts = np.unique(flat // 8, axis=0, return_counts=True)
    return counts.max() / flat.shape[0]


def not_uniform(image):
    share = dominant_share(image)
    if share > 0.98:
        return "%.1f %% of the window is one colour" % (share * 100)
    return ""


def drawn_screen(image, lit_row, rows):
    # The backdrop, the emblem, each row's words and the one lit focus bar,
    # as the front end's own capture check reads them.
    _, failures = screen_failures(image, lit_row, rows, window=True)
    return "; ".join(failures)


def four_three(image):
    # The GUI draws its 640 x 448 screen in the window's 4:3 area.
    h, w, _ = image.shape
    if h * 4 < w * 3:
        w43 = (h * 8 + 3) // 6
        return image[:, (w - w43) // 2:(w - w43) // 2 + w43]
    h43 = (w * 6 + 4) // 8
    return image[(h - h43) // 2:(h - h43) // 2 + h43]


def gui_region(image, x0, y_top, x1, y_bottom):
    height, width, _ = image.shape
    sx, sy = width / 640.0, height / 448.0
    return image[int((224 - y_top) * sy):int((224 - y_bottom) * sy), int((x0 + 320) * sx):int((x1 + 320) * sx)]


def word_extent(image, left, top, right, height=18, light=150):
    # How wide the light letters of a band of GUI units stand, in GUI units:
    # from the first column holding a letter pixel to the last.
    row = gui_region(four_three(image), left, top, right, top - height)
    columns = np.flatnonzero((row.min(axis=2) > light).any(axis=0))
    if columns.size == 0:
        return 0.0
    return (columns[-1] - columns[0] + 1) * (right - left) / float(row.shape[1])


def words_shown(image, rows):
    problems = []
    for (left, top, right), word in rows:
        extent = word_extent(image, left, top, right)
        wanted = extent_of(word)
        print("check_road_screens: row at %d: letters over %.0f units (\"%s\" takes %.0f)" % (top, extent, word, wanted))
        if abs(extent - wanted) > 6:
            problems.append("the row at GUI y %d shows letters over %.0f units, not the %.0f of \"%s\""
                            % (top, extent, wanted, word))
    return "; ".join(problems)


def picture_and_focus(image, lit_row, rows):
    # The backdrop and emblem every screen shows, and (with rows) the
    # centred rows' words and focus, as the front end's own check reads them.
    _, failures = screen_failures(image, lit_row, rows, window=True)
    return "; ".join(failures)


def create_screen(image, plain):
    problems = [words_shown(image, CREATE_ROWS), picture_and_focus(image, -1, 0)]
    # The first row, the sex, holds the focus: its bar is lit orange.
    bar = gui_region(four_three(image), -300, 120, -100, 98)
    orange = ((bar[..., 0] > 90) & (bar[..., 0] > bar[..., 1] + 30) & (bar[..., 1] > bar[..., 2] + 30)).mean()
    if orange < 0.5:
        problems.append("the first row is not lit (%.0f %% orange)" % (orange * 100))
    # The figure: what differs from the bare backdrop (the title screen's,
    # which shows nothing there) over its box, in shades (lit) and in
    # colours of its own (its hair is orange).
    box = gui_region(four_three(image), *FIGURE_BOX).reshape(-1, 3)
    bare = gui_region(four_three(plain), *FIGURE_BOX).reshape(-1, 3)
    figure = box[np.abs(box - bare).max(axis=1) > 40]
    r, g, b = box[:, 0], box[:, 1], box[:, 2]
    hair = ((r > 150) & (r > g + 40) & (g > b)).sum()
    shades = len(np.unique(figure // 16, axis=0)) if len(figure) else 0
    print("check_road_screens: agent_new: figure %d pixels, %d shades, %d hair pixels" % (len(figure), shades, hair))
    if len(figure) < 0.08 * len(box):
        problems.append("no figure: %.1f %% of its box is not the backdrop" % (100.0 * len(figure) / len(box)))
    if shades < 6:
        problems.append("the figure is flat: %d shades" % shades)
    if hair < 100:
        problems.append("the figure has no hair: %d orange pixels" % hair)
    return "; ".join(p for p in problems if p)


def keyboard_screen(image, plain):
    problems = [words_shown(image, KEYBOARD_ROWS), picture_and_focus(image, -1, 0)]
    # Nothing of the create screen beneath shows through the keyboard: left
    # of the name, where its RANDOM and BODY rows stand, and right of the
    # title, where its figure stands, the keyboard shows its bare backdrop,
    # as the title screen shows it there.
    for box in ((-300, 92, -184, 45), (190, FIGURE_BOX[1], FIGURE_BOX[2], 45)):
        here = gui_region(four_three(image), *box).reshape(-1, 3)
        bare = gui_region(four_three(plain), *box).reshape(-1, 3)
        # Faint: the screen beneath moves these pixels by a level or two.
        ghost = (np.abs(here - bare).max(axis=1) > 1).mean()
        print("check_road_screens: keyboard: %.1f %% of the box at GUI x %d..%d differs from the bare backdrop"
              % (ghost * 100, box[0], box[2]))
        if ghost > 0.01:
            problems.append("the screen beneath shows through the keyboard at GUI x %d..%d (%.1f %% of the box)"
                            % (box[0], box[2], ghost * 100))
    # The letter keys' rows show their letters: Q to P, A to L, Z to M.
    for (row, count) in ((1, 10), (2, 9), (3, 7)):
        # The keys are 38 by 30 units, 42 apart from x -294 and from y 40
        # down.
        top = 40 - 42 * row - 15 + 9
        left = -294 + 42
        keys = [word_extent(image, left + 42 * k, top, left + 42 * k + 38) for k in range(count)]
        if not all(abs(k - extent_of("A")) <= 6 for k in keys):
            problems.append("the key row at GUI y %d shows letters over %s units" % (top, [round(k) for k in keys]))
    # Every other key shows its sign or caption too (the captions, drawn by
    # the keys' elements, are grey): (row, column, left, width) of the signs
    # ` [ ] \ ; ' , / and of DEL, ALT, CAP, OK, SHF, SHF, SPACE, << and >>.
    others = [(0, 0), (1, 11), (1, 12), (1, 13), (2, 10), (2, 11), (3, 8), (3, 10),
              (0, 13), (1, 0), (2, 0), (2, 12), (3, 0), (3, 12)]
    boxes = [(row, -294 + 42 * column, 38) for row, column in others]
    boxes += [(4, -294, 122), (4, -168, 38), (4, -126, 38)]
    blank = []
    for row, left, width in boxes:
        top = 40 - 42 * row - 15 + 9
        if word_extent(image, left + 2, top, left + width - 2, light=100) < 3:
            blank.append((row, left))
    print("check_road_screens: keyboard: %d of %d sign and caption keys blank" % (len(blank), len(boxes)))
    if blank:
        problems.append("keys without a sign or caption (row, GUI x): %s" % blank)
    return "; ".join(p for p in problems if p)


def centre_shows_new_agent(image, old):
    problems = [words_shown(image, [(CENTRE_NAME_ROW, NEW_NAME)])]
    # The card's agent, KERR, stood in that row before.
    before = word_extent(old, *CENTRE_NAME_ROW)
    if abs(before - extent_of(NEW_NAME)) <= 6:
        problems.append("the card agent's command centre shows a name as wide (%.0f units)" % before)
    return "; ".join(p for p in problems if p)


def has_place(image):
    text, failures = sky_and_ground(image)
    print("check_road_screens: level: " + text)
    return "; ".join(failures)


def has_figure(image):
    # The follow camera keeps the player at the centre, in the lower half:
    # the figure's pixels differ from the ground beside it at its height.
    height, width, _ = image.shape
    rows = slice(int(height * 0.45), int(height * 0.8))
    centre = image[rows, int(width * 0.45):int(width * 0.55)].reshape(-1, 3)
    beside = np.concatenate([image[rows, int(width * 0.2):int(width * 0.3)].reshape(-1, 3),
                             image[rows, int(width * 0.7):int(width * 0.8)].reshape(-1, 3)])
    beside_colours = {tuple(c) for c in np.unique(beside // 16, axis=0)}
    apart = np.array([tuple(c) not in beside_colours for c in centre // 16])
    if apart.mean() < 0.05:
        return "no figure: %.1f %% of the centre differs from beside it" % (apart.mean() * 100)
    # A lit, textured figure has shades; a flat shape is one colour with
    # its edges' few blends.
    _, counts = np.unique(centre[apart] // 16, axis=0, return_counts=True)
    main = counts.max() / counts.sum()
    if main > 0.6:
        return "no figure: %.0f %% of what differs at the centre is one colour, a flat shape" % (main * 100)
    return ""


def figure_in_uniform(image):
    # The player's figure wears its navy uniform's texture, not the one tan
    # colour of an untextured part (which the mud track's browns around it
    # would hide among): the centre holds a figure's worth of dark blue.
    height, width, _ = image.shape
    rows = slice(int(height * 0.45), int(height * 0.8))
    centre = image[rows, int(width * 0.45):int(width * 0.55)].reshape(-1, 3)
    r, g, b = centre[:, 0], centre[:, 1], centre[:, 2]
    navy = ((b > r + 40) & (b > g + 30) & (b < 200)).sum()
    print("check_road_screens: level: figure %d navy pixels" % navy)
    if navy < 300:
        return "the figure is not in its uniform: %d navy pixels at the centre" % navy
    return ""


def largest_run(counts, gap=3):
    # The slice of the longest stretch of non-zero counts (by their sum),
    # gaps of up to `gap` zeros bridged; an empty slice when all are zero.
    best, best_sum = slice(0, 0), 0
    start, last, total = None, None, 0
    for i, count in enumerate(counts):
        if count == 0:
            continue
        if start is None or i - last > gap + 1:
            if start is not None and total > best_sum:
                best, best_sum = slice(start, last + 1), total
            start, total = i, 0
        last = i
        total += int(count)
    if start is not None and total > best_sum:
        best = slice(start, last + 1)
    return best


def npc_seen(image):
    # The training level's guard is active from the start and stands three
    # units right of the player's start: the follow camera shows it on the
    # grass right of the player, a standing figure (taller than wide, most
    # of its box filled) in the red-brown of its tunic's texture, a colour
    # the grass, the mud track, the navy uniform and the sky's clouds above
    # the horizon do not share. The HUD's meters below (the health bar is as
    # red) and its text stay out of the rows looked at; only the largest
    # block of the colour, cut apart by empty rows and then columns, is
    # taken for the figure.
    height, width, _ = image.shape
    top, bottom = int(height * 0.55), int(height * 0.84)
    ground = image[top:bottom]
    r, g, b = ground[..., 0], ground[..., 1], ground[..., 2]
    cloth = (r > 60) & (r > 2 * g) & (r > 2 * b)
    row_run = largest_run(cloth.sum(axis=1))
    column_run = largest_run(cloth[row_run].sum(axis=0))
    block = np.zeros_like(cloth)
    block[row_run, column_run] = cloth[row_run, column_run]
    rows, cols = np.nonzero(block)
    print("check_road_screens: level: NPC %d tunic pixels" % rows.size)
    if rows.size < 800:
        return "no NPC: %d tunic pixels on the ground" % rows.size
    tall, wide = rows.max() - rows.min() + 1, cols.max() - cols.min() + 1
    fill = rows.size / float(tall * wide)
    centre = (cols.min() + cols.max()) / 2.0 / width
    print("check_road_screens: level: NPC %d x %d pixels at x %.2f of the width, %.0f %% filled"
          % (wide, tall, centre, fill * 100))
    if tall <= wide or fill < 0.6:
        return "no NPC figure: the tunic pixels span %d x %d, %.0f %% filled" % (wide, tall, fill * 100)
    if not 0.55 < centre < 0.7:
        return "the NPC stands at x %.2f of the width, not right of the player's start" % centre
    return ""


def hud_meters(image):
    # Each full meter is a bar of its colour at its place (GUI units mapped
    # into the 4:3 area as the GUI maps them); the eye sees the bar, so its
    # inside (two pixels in from each edge) must be that colour.
    height, width, _ = image.shape
    area = height * 4.0 / 3.0
    left = (width - area) / 2.0
    problems = []
    for name, (x0, y0, x1, y1, colour) in METERS.items():
        px0 = int(left + (x0 + 320.0) / 640.0 * area) + 2
        px1 = int(left + (x1 + 320.0) / 640.0 * area) - 2
        py0 = int((224.0 - y1) / 448.0 * height) + 2
        py1 = int((224.0 - y0) / 448.0 * height) - 2
        inside = image[py0:py1, px0:px1].reshape(-1, 3)
        if inside.size == 0:
            problems.append(name + " meter lies outside the window")
            continue
        match = (np.abs(inside - np.array(colour)) <= 8).all(axis=1).mean()
        if match < 0.99:
            problems.append("%s meter: %.0f %% of its bar is its colour %s" % (name, match * 100, colour))
    return "; ".join(problems)


def around_guard(image):
    """The part of a capture a person looks at for the lock: the guard's red
    tunic (its largest block) and as much again on each side, the rest of
    the capture painted over. The bursts of the guard's answering fire
    elsewhere take the reticle's yellow."""
    r, g, b = image[..., 0], image[..., 1], image[..., 2]
    cloth = (r >= 40) & (r > 2 * g) & (r > 2 * b)
    # Not the HUD's red health meter below, nor the radar's red arrow above.
    cloth[int(image.shape[0] * 0.84):] = False
    cloth[:int(image.shape[0] * 0.45)] = False
    rows = largest_run(cloth.sum(axis=1))
    columns = largest_run(cloth[rows].sum(axis=0))
    if rows.stop <= rows.start or columns.stop <= columns.start:
        return image
    tall, wide = rows.stop - rows.start, columns.stop - columns.start
    side = max(tall, wide)
    # The rest painted a plain grass green (reticle and tunic have none of
    # its blue), the frame's size kept for the HUD's places the check skips.
    kept = np.empty_like(image)
    kept[...] = (40, 90, 60)
    window = (slice(max(rows.start - side, 0), rows.stop + side),
              slice(max(columns.start - side, 0), columns.stop + side))
    kept[window] = image[window]
    return kept


def lock_framed(folder):
    """The lock's capture against the level's before it, as the lock's own
    capture check of the training field reads them: no reticle before, then
    a hollow frame around the guard's red tunic, where the guard stands."""
    import tempfile

    import check_lock_capture as lock
    lock.FIELD = True
    with tempfile.TemporaryDirectory() as scratch:
        paths = []
        for name in (LEVEL, "lock"):
            path = os.path.join(scratch, name + ".png")
            image = window_image(folder, name)
            if name == "lock":
                image = around_guard(image)
            Image.fromarray(image.astype(np.uint8)).save(path)
            paths.append(path)
        return lock.check(*paths)


def sound_heard(folder, name="level_sound", what="the level's"):
    data = np.fromfile(os.path.join(folder, name + ".raw"), dtype="<i2")
    if data.size < 48000:
        return "%s recording holds %d samples, under half a second" % (what, data.size)
    peak = int(np.abs(data).max())
    loud = (np.abs(data.reshape(-1)[: data.size // 960 * 960].reshape(-1, 960)).max(axis=1) > 500).sum()
    print("check_road_screens: %s sound: %.1f s recorded, peak %d, %d loud 10 ms blocks"
          % (name, data.size / 96000.0, peak, loud))
    if peak < 1000 or loud < 10:
        return "%s sound is silence (peak %d, %d loud 10 ms blocks)" % (what, peak, loud)
    return ""


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--drawn-screens"):
        sys.exit(__doc__)
    folder = sys.argv[1]
    drawn = len(sys.argv) == 3
    checks = []  # (what, needs drawn screens, failure text)
    for name, lit_row, rows in FRONT_END:
        image = window_image(folder, name)
        checks.append((name + " shows something", True, not_uniform(image)))
        checks.append((name + " shows its picture, words and focus", True, drawn_screen(image, lit_row, rows)))
    image = window_image(folder, LEVEL)
    checks.append(("level shows something", False, not_uniform(image)))
    checks.append(("level has a sky and grass", False, has_place(image)))
    checks.append(("level shows the player's figure", False, has_figure(image)))
    checks.append(("level shows the player's figure in its uniform's texture", False, figure_in_uniform(image)))
    checks.append(("level shows the NPC beside the player's start", False, npc_seen(image)))
    checks.append(("level shows the HUD meters", False, hud_meters(image)))
    checks.append(("the lock's reticle frames the guard", False, lock_framed(folder)))
    checks.append(("level sound reaches the sink", False, sound_heard(folder)))
    checks.append(("the menus' moves are heard", False, sound_heard(folder, "menu_sound", "the menus'")))
    checks.append(("the shots are heard", False, sound_heard(folder, "fire_sound", "the shots'")))
    title = window_image(folder, "title")
    for name, check in (("agent_new", lambda i: create_screen(i, title)), ("keyboard", lambda i: keyboard_screen(i, title))):
        image = window_image(folder, name)
        checks.append((name + " shows something", False, not_uniform(image)))
        checks.append((name + " shows its words and pictures", False, check(image)))
    image = window_image(folder, "command_centre_new")
    checks.append(("command_centre_new shows something", False, not_uniform(image)))
    checks.append(("command_centre_new shows its picture, words and focus", False, drawn_screen(image, 0, 3)))
    checks.append(("command_centre_new shows the new agent's name", False,
                   centre_shows_new_agent(image, window_image(folder, "command_centre"))))
    failed = 0
    for what, needs_drawn, failure in checks:
        if not failure:
            print("check_road_screens: ok: " + what)
        elif needs_drawn and not drawn:
            print("check_road_screens: pending (needs the drawn screens): %s: %s" % (what, failure))
        else:
            print("check_road_screens: FAILED: %s: %s" % (what, failure))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
