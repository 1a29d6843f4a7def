#!/usr/bin/env python3
"""Checks the two-player road's screens (lan_road.sh) as a person looks at them.

usage: check_lan_road_screens.py SHOTS_FOLDER [--ending exit|joiner-killed|host-quits]

Each capture is the whole X screen of one side (host_NAME.png, joiner_NAME.png)
with the game window's place beside it (NAME.geometry). On each console: the
command centre with its picture, words and focus; the LAN level under its sky
on its grass with the HUD's meters, and two standing figures, its own player's
and the other player's; the host's view after it walked past the lift, whose ground
has moved under the camera; the pause menu's objectives page, its title,
before the host walked into the second zone's box (no open objective
listed) and after it (that box's objective, put in play by the host's
script, listed alone on both consoles); the debrief's summary page, whose
count of objectives ("1 / 2": the exit's done, the second zone's not) is
the same on both and which misses none; its front end again after the debrief. Each
console's R1 held frames the guard in the lock's reticle (the other
player's name crossing the frame counts as frame), each console shows both
players' figures with the sidearm in hand, and each console's recording of
the other player firing shows the muzzle's flash at the gun in that
player's figure's hand (the figure standing where the console's log placed
its name), not elsewhere. The
host's refusal of a game of no agents shows its notice; its level at the start
names the joiner over its figure, agent name above code name, each row as
wide as its words (neither wraps) and clear of the ticker's line. The joiner's join-mission screen lists the host's game; its start screen
once it is READY lists both players by agent name with their statuses.
With --ending joiner-killed (the joiner's program killed in the level): the
host's ticker names the player who left in red, where its level's first
capture showed no red line, and its view moves on with its walk after. With
--ending host-quits (the host's Alt+F4): the joiner's level shows the quit
notice's popup, then its debrief and its front end again.
Prints what it found; exits 1 when any of it is missing.
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))
from check_lan_debrief_capture import check as check_lan_screen  # noqa: E402
from check_lan_level_capture import figure_patches  # noqa: E402
from check_road_screens import (drawn_screen, four_three, gui_region, has_place, hud_meters,  # noqa: E402
                                not_uniform, window_image, word_extent, words_shown)
from check_screen_capture import extent_of  # noqa: E402
from check_ticker_capture import ticker_line  # noqa: E402

# The refusal of a game of no agents: the notice's two lines over the
# mission setup (GUI units: left, top, right).
REFUSAL = [((-300, 35, 300), "THE GAME COULD NOT BE CREATED. CHECK"),
           ((-300, 18, 300), "THE NUMBER OF AGENTS.")]
# The debrief summary's count of objectives, "done / total", in a band of
# GUI units.
COUNT_BAND = (-80, -1, 80, -23)
# The row below the count, where "OBJECTIVES MISSED" stands when the level's
# end did not record the level done.
MISSED_BAND = (-200, -29, 200, -55)

# The objectives page: its title in the band, and the list of the open
# objectives from GUI y 80 down to -70, a row each from its top.
OBJECTIVES_TITLE = ((-300, 195, 300), "OBJECTIVES")
OBJECTIVES_LIST = (-300, 80, 300, -70)
SECTION_ROW = ((-300, 80, 300), "Reach the second zone")

# The command centre: the ring's picture, three rows of words, the first lit.
# The debrief's summary page: five rows of words and none lit.
SCREENS = [("command_centre", 0, 3), ("debrief", -1, 5)]


# The level's start screen's roster: a column for each agent of the game,
# 163 units apart and centred on the screen for fewer than four, each the
# player's agent name at GUI y 110 and status at y 60 (the code name above).
ROSTER_SHIFTS = {2: 163.0, 3: 81.5, 4: 0.0}


def roster_shown(image, rows):
    """The first columns of the roster hold their players' agent names and
    statuses, each row as wide as its words; the game's agent count (2 to 4)
    sets where they stand. Empty when some count's columns all read so."""
    tried = []
    for agents, shift in ROSTER_SHIFTS.items():
        problems = []
        for column, (name, status) in enumerate(rows):
            centre = -244.5 + 163.0 * column + shift
            for top, word in ((110, name), (60, status)):
                extent = word_extent(image, max(centre - 80, -320), top, min(centre + 80, 320))
                if abs(extent - extent_of(word)) > 6:
                    problems.append("column %d's row at GUI y %d shows letters over %.0f units, not the %.0f of \"%s\""
                                    % (column + 1, top, extent, extent_of(word), word))
        if not problems:
            print("check_lan_road_screens: the roster of %d agents lists %s" % (agents, rows))
            return ""
        tried.append("as %d agents: %s" % (agents, "; ".join(problems)))
    return " / ".join(tried)


def figures(image, wanted=2):
    patches = figure_patches(image.astype(np.float64))
    if len(patches) < wanted:
        return f"{len(patches)} standing figures, {wanted} wanted ({patches or 'no patch of the agent blue'})"
    return ""


def count_letters(image):
    """The debrief's objective count, left to right: the light pixels of
    each run of columns that hold some (the slash between the numbers is
    drawn in dots, several runs)."""
    band = gui_region(four_three(image), *COUNT_BAND).min(axis=2) > 150
    columns = band.any(axis=0)
    letters, start = [], None
    for x, lit in enumerate(list(columns) + [False]):
        if lit and start is None:
            start = x
        elif not lit and start is not None:
            rows = band[:, start:x]
            kept = np.flatnonzero(rows.any(axis=1))
            letters.append(rows[kept[0]:kept[-1] + 1])
            start = None
    return letters


def same_letter(a, b):
    # The GUI's scale puts one letter on the pixels a little differently
    # along a row: the same letter is as tall and within a pixel as wide
    # (a "0" is half again as wide as a "1").
    return abs(a.shape[0] - b.shape[0]) <= 1 and abs(a.shape[1] - b.shape[1]) <= 1


def counts_agree(host, joiner):
    """Both debriefs count one of the level's two objectives done: "1 / 2"
    on each (the first letter is not the last one), letter for letter the
    same."""
    found = {"host": count_letters(host), "joiner": count_letters(joiner)}
    problems = []
    for who, letters in found.items():
        if len(letters) < 3:
            problems.append(f"the {who}'s count shows {len(letters)} marks, not \"1 / 2\"")
        elif same_letter(letters[0], letters[-1]):
            problems.append(f"the {who}'s count has done and total alike (not \"1 / 2\")")
    if not problems and (len(found["host"]) != len(found["joiner"]) or
                         not all(same_letter(a, b) for a, b in zip(found["host"], found["joiner"]))):
        problems.append("the two consoles' counts differ")
    return "; ".join(problems)


def nothing_missed(image):
    """A level reached by its exit is done: no words below the count."""
    lit = int((gui_region(four_three(image), *MISSED_BAND).min(axis=2) > 150).sum())
    return "" if lit == 0 else f"words below the count ({lit} light pixels): \"OBJECTIVES MISSED\" is shown"


def list_letters(area):
    """The open list's letters: drawn in its grey teal (96, 126, 132),
    where the backdrop and its grid are blue."""
    area = area.astype(np.int32)
    return (area.min(axis=2) > 80) & (area[..., 2] - area[..., 0] < 60)


def list_rows(image):
    """The rows of words in the objectives page's list: runs of pixel rows
    that hold its letters."""
    lit = list_letters(gui_region(four_three(image), *OBJECTIVES_LIST)).any(axis=1)
    return int(np.count_nonzero(lit[1:] & ~lit[:-1]) + (1 if lit.size and lit[0] else 0))


def first_row_extent(image):
    """How wide the list's first row's letters stand, in GUI units."""
    (left, top, right), _ = SECTION_ROW
    framed = four_three(image)
    row = list_letters(gui_region(framed, left, top, right, top - 18))
    columns = np.flatnonzero(row.any(axis=0))
    return 0.0 if columns.size == 0 else (columns[-1] - columns[0] + 1) * 640.0 / framed.shape[1]


def objectives_page(image, section_listed):
    """The page's title; then no open objective listed, or the second
    zone's alone in the list's first row."""
    problems = [words_shown(image, [OBJECTIVES_TITLE])]
    rows = list_rows(image)
    if not section_listed and rows:
        problems.append(f"the list shows {rows} rows of words where no objective is open")
    if section_listed:
        if rows != 1:
            problems.append(f"the list shows {rows} rows of words, not the one open objective")
        extent, wanted = first_row_extent(image), extent_of(SECTION_ROW[1])
        if abs(extent - wanted) > 6:
            problems.append(f"the list's first row shows letters over {extent:.0f} units, not the "
                            f"{wanted:.0f} of \"{SECTION_ROW[1]}\"")
    return "; ".join(p for p in problems if p)


def no_stale_notice(image):
    """The strip below the screen's last row, where the connection notices
    stand: a notice of the lobby before the level (a joiner's admission)
    does not show there after it."""
    strip = gui_region(four_three(image), -320, -206, 320, -224)
    share = (strip.min(axis=2) > 150).mean()
    print("check_lan_road_screens: %.1f %% letter pixels in the notices' strip" % (share * 100))
    return "a notice's letters stand in the strip below the screen" if share > 0.005 else ""


def ground_moved(before, after):
    # The field's grass is a fine noise: a camera that moved a little shifts
    # it everywhere between the horizon and the HUD's lines, while one that
    # stood keeps it to the pixel (the ticker's line below is left out).
    if before.shape != after.shape:
        return f"the window changed size ({before.shape[1]}x{before.shape[0]} to {after.shape[1]}x{after.shape[0]})"
    rows = slice(int(before.shape[0] * 0.55), int(before.shape[0] * 0.85))
    change = float(np.abs(before[rows] - after[rows]).mean())
    return "" if change > 2.0 else f"the ground stood still (mean change {change:.2f})"


def left_named(folder):
    """The host's ticker names the player who left, in the red of a
    departure, as wide as the line its log says it posted and centred;
    its level's first capture showed no such line."""
    with open(os.path.join(folder, "host_joiner_left.text"), encoding="utf-8") as named:
        text = named.read().strip()
    lines, failures = ticker_line(window_image(folder, "host_level"), window_image(folder, "host_joiner_left"),
                                  text, (1.0, 0.0, 0.0))
    for line in lines:
        print(f"check_lan_road_screens: the host's ticker {line}")
    return "; ".join(failures)


# The quit notice's popup over the level: its title's row, and its text in
# the rows between the title and the answer's button (GUI units: left, top,
# right, bottom).
QUIT_TITLE = ((-260, 70, 260), "QUIT")
QUIT_TEXT = "THE HOST LEFT THE GAME"
QUIT_BODY = (-260, 48, 260, -20)


def text_lines(area, light=150):
    """The rows of words in a band: (top, bottom, left, right) in the band's
    pixels of each run of pixel rows that hold light letters (or, for a
    mask of letter pixels, its set ones)."""
    lit = area if area.ndim == 2 else area.min(axis=2) > light
    rows = lit.any(axis=1)
    lines, start = [], None
    for y, on in enumerate(list(rows) + [False]):
        if on and start is None:
            start = y
        elif not on and start is not None:
            columns = np.flatnonzero(lit[start:y].any(axis=0))
            lines.append((start, y, columns[0], columns[-1] + 1))
            start = None
    return lines


def quit_notice(image):
    """The popup's title, and its text in one row as wide as the notice's
    words (an empty popup, or one whose text wraps or runs off, fails)."""
    problems = [words_shown(image, [QUIT_TITLE])]
    left, top, right, bottom = QUIT_BODY
    area = gui_region(four_three(image), left, top, right, bottom)
    scale = area.shape[1] / float(right - left)
    widths = [(x1 - x0) / scale for _, _, x0, x1 in text_lines(area)]
    wanted = extent_of(QUIT_TEXT)
    print("check_lan_road_screens: the quit notice's rows of words stand %s units wide (\"%s\" takes %.0f)"
          % (", ".join("%.0f" % w for w in widths) or "no", QUIT_TEXT, wanted))
    if not any(abs(width - wanted) <= 6 for width in widths):
        problems.append("no row of the popup shows \"%s\" (%d rows of words)" % (QUIT_TEXT, len(widths)))
    return "; ".join(p for p in problems if p)


# The name over the other player's figure: its agent's name, and below it
# the code name its slot gives, as each console names the other (both
# agents are the card's KERR; the host is slot 0, the joiner slot 1).
NAME_LABELS = {"host": ("KERR", "[AGENT 2]"), "joiner": ("KERR", "[KESTREL]")}
# Where a name stands over the field: below the horizon and above the
# ticker's box (GUI units), less the ammo count's box at the right.
FIELD = (-320, -15, 320, -176)
AMMO = (140, -145, 260, -175)
TICKER = (-200, -176, 200, -204)


def label_letters(area):
    """A name's letters: white or grey (the code name is drawn dimmer), where
    the grass is green and the track's stones brown."""
    return (area.min(axis=2) > 105) & (area.max(axis=2) - area.min(axis=2) < 25)


def box_count(mask, box):
    """How many set pixels lie within `box` pixels of each pixel."""
    height, width = mask.shape
    sums = np.pad(mask.astype(int), box, mode="constant").cumsum(axis=0).cumsum(axis=1)
    return (sums[box * 2:box * 2 + height, box * 2:box * 2 + width] - sums[:height, box * 2:box * 2 + width] -
            sums[box * 2:box * 2 + height, :width] + sums[:height, :width])


def glow_squares(area):
    """Where a lit object's glow stands on the field: a solid square of its
    texture added over the grass, bright in every pixel, which a person sees
    as a picture and no letter's thin strokes fill; its blended edge goes
    with it."""
    bright = area.sum(axis=2) > 360
    solid = box_count(bright, 9) > 0.8 * 18 ** 2
    return box_count(solid, 12) > 0


def name_label(image, label):
    """The name over the other player's figure stands in its two rows, each
    as wide as its words (neither wraps), and no letter of it reaches into
    the ticker's box, whose line stays centred."""
    framed = four_three(image)
    left, top, right, bottom = FIELD
    area = gui_region(framed, left, top, right, bottom).copy()
    scale, rise = area.shape[1] / float(right - left), area.shape[0] / float(top - bottom)
    x0, y0, x1, y1 = AMMO
    area[int((top - y0) * rise):int((top - y1) * rise), int((x0 - left) * scale):int((x1 - left) * scale)] = 0
    rows = text_lines(label_letters(area) & ~glow_squares(area))
    widths = [(r[3] - r[2]) / scale for r in rows]
    wanted = [extent_of(words) for words in label]
    shown = ", ".join("%.0f" % w for w in widths) or "no"
    print("check_lan_road_screens: rows of words over the field stand %s units wide (\"%s\" take %s)"
          % (shown, " / ".join(label), ", ".join("%.0f" % w for w in wanted)))
    problems = []
    if len(rows) != len(label) or any(abs(w - want) > 8 for w, want in zip(widths, wanted)):
        problems.append("the name \"%s\" does not stand in its %d rows (%d rows of words over the field, %s "
                        "units wide)" % (" / ".join(label), len(label), len(rows), shown))
    problems.append(ticker_alone(image))
    return "; ".join(p for p in problems if p)


def ticker_alone(image):
    """The ticker's box holds its own centred line and nothing else (a name
    left over it, or run down into it, stands off the centre)."""
    left, top, right, bottom = TICKER
    box = gui_region(four_three(image), left, top, right, bottom)
    # Solid white letters only: the track's pale stones run through the box,
    # and the ticker's own line, drawn see-through as it fades, reaches 160
    # over them and less over the grass, so that only some of its letters
    # would count and stand off the centre; a name's white row is 255.
    lit = (box.min(axis=2) > 200) & (box.max(axis=2) - box.min(axis=2) < 30)
    columns = np.flatnonzero(lit.any(axis=0))
    if columns.size == 0:
        return ""
    scale = box.shape[1] / float(right - left)
    middle = (columns[0] + columns[-1] + 1) / 2.0 / scale + left
    return "" if abs(middle) <= 8 else ("the ticker's box holds letters off its centred line (their middle at "
                                        "x %.0f)" % middle)


def lock_framed(folder, who):
    """The side's capture with R1 held against the one after it let go,
    facing the guard, as the lock's own capture check of the training field
    reads them: no reticle without R1, a hollow frame around the guard's red
    tunic with it."""
    import tempfile

    from PIL import Image

    import check_lock_capture as lock
    lock.FIELD = True
    with tempfile.TemporaryDirectory() as scratch:
        paths = []
        for name in ("unlocked", "lock"):
            image = without_bar_fringes(window_image(folder, f"{who}_{name}")).astype(np.uint8)
            path = os.path.join(scratch, name + ".png")
            Image.fromarray(image).save(path)
            if name == "lock":
                Image.fromarray(letters_on_frame_as_frame(image, lock.reticle_mask(lock.read(path)))).save(path)
            paths.append(path)
        return lock.check(*paths)


def without_bar_fringes(image):
    """The window's picture stands between black bars where the window is
    wider or taller than the picture, and the scaled picture's outer column
    or row there is blended with the bar: dark grass whose little blue is
    halved reads as the lock's colour. A person sees no reticle in that
    seam, so the two columns (rows) where the bar meets the picture are made
    part of the bar."""
    image = image.copy()
    lit_columns = np.flatnonzero(image.max(axis=(0, 2)) > 8)
    lit_rows = np.flatnonzero(image.max(axis=(1, 2)) > 8)
    if lit_columns.size:
        first, last = lit_columns[0], lit_columns[-1]
        if first > 0:
            image[:, first:first + 2] = 0
        if last < image.shape[1] - 1:
            image[:, max(0, last - 1):last + 1] = 0
    if lit_rows.size:
        first, last = lit_rows[0], lit_rows[-1]
        if first > 0:
            image[first:first + 2] = 0
        if last < image.shape[0] - 1:
            image[max(0, last - 1):last + 1] = 0
    return image


def letters_on_frame_as_frame(image, frame):
    """The other player's name stands over its figure, and from where one
    player stands the other's figure may be just before the guard: the
    name's grey or white letters then cross the reticle's frame, drawn over
    it, and where they are blended with the frame beneath, yellowed (red and
    green alike, blue below them). A person still sees the frame there, so
    letter pixels on the frame's border rows and columns (its outer three)
    count as the frame's; letters
    inside it stay and fail the frame's hollowness as any other fill. The
    frame's pixels are the lock check's, the radar and the ammunition count
    left out."""
    if not frame.any():
        return image
    r, g, b = (image[..., i].astype(int) for i in range(3))
    letters = (r >= 90) & (np.abs(r - g) <= 16) & (b <= g + 24)
    ys, xs = np.nonzero(frame)
    rows = [y for y in range(ys.min(), ys.max() + 1) if frame[y].sum() >= 8]
    columns = [x for x in range(xs.min(), xs.max() + 1) if frame[:, x].sum() >= 8]
    if not rows or not columns:
        return image
    top, bottom, left, right = min(rows), max(rows), min(columns), max(columns)
    border = np.zeros(frame.shape, dtype=bool)
    border[top:top + 3, left:right + 1] = True
    border[bottom - 2:bottom + 1, left:right + 1] = True
    border[top:bottom + 1, left:left + 3] = True
    border[top:bottom + 1, right - 2:right + 1] = True
    painted = image.copy()
    painted[border & letters & ~frame] = image[frame][0]
    return painted


def sidearm_mask(image):
    """The sidearm's magenta (as the weapon strip's check reads it)."""
    r, g, b = image[..., 0], image[..., 1], image[..., 2]
    return (r >= 90) & (b >= 80) & (g <= r - 50) & (g <= b - 50)


def figures_armed(image):
    """Both players' figures stand in the capture, each with the sidearm's
    magenta in reach of its hands: within its own width beside its box,
    from a quarter of its height above its top to a quarter below its feet
    (the other player's name, drawn over that figure, can hide its upper
    body and the hand beside it, so the box found may start at the name's
    lower edge; the HUD's weapon panel, magenta too, lies far off any
    figure, bottom right)."""
    patches = figure_patches(image.astype(np.float64))
    if len(patches) < 2:
        return f"{len(patches)} standing figures, 2 wanted ({patches or 'no patch of the agent blue'})"
    magenta = sidearm_mask(image)
    unarmed = []
    for pixels, left, top, wide, tall in patches[:2]:
        x0, x1 = max(0, left - wide), min(image.shape[1], left + 2 * wide)
        y0, y1 = max(0, top - tall // 4), min(image.shape[0], top + tall + tall // 4)
        held = int(magenta[y0:y1, x0:x1].sum())
        print(f"check_lan_road_screens: the figure at x {left}..{left + wide} has {held} sidearm pixels in reach")
        # A figure turned side-on hides most of the small gun behind its
        # body; a few of its pixels are still the gun a person sees in hand.
        if held < 3:
            unarmed.append(f"the figure at x {left}..{left + wide}, y {top}..{top + tall} holds no sidearm "
                           f"({held} magenta pixels in reach)")
    return "; ".join(unarmed)


def figures_armed_in(folder, who):
    """The sidearm check on the console's captures with both figures
    standing apart: the lock, the let-go and the level's start, the first
    where both hold the gun. One figure in line behind the other, as the
    camera may see them, is one patch, and a figure turned side-on hides the
    small gun behind its body: a person reads their guns in the next
    capture. With none where both hold it, the first such capture's reason."""
    said = ""
    for name in ("lock", "unlocked", "level"):
        path = os.path.join(folder, f"{who}_{name}.png")
        if not os.path.exists(path):
            continue
        image = window_image(folder, f"{who}_{name}")
        armed = figures_armed(image)
        if not armed:
            return ""
        said = said or f"{name}: {armed}"
    return said or f"no capture of the {who}'s level"


def shot_seen(folder, watcher, shooter):
    """The watcher's screen recorded while the shooter fired: its figure of
    the shooter flashes at the gun's muzzle (the shot check's reading of a
    recording: no bright warm pixel before the first shot, a burst of them
    in one frame after, its middle by the sidearm in that figure's hand; the
    figure is the one standing where the watcher's log placed the shooter's
    name, NAME.lines beside the frames, in the window of the watcher's
    level capture)."""
    import contextlib
    import io

    import check_shot_capture as shots
    recording = os.path.join(folder, f"{watcher}_sees_{shooter}_fire")
    if not os.path.isdir(recording):
        return f"no recording of the {watcher}'s screen ({recording})"
    try:
        place = shots.read_shooter(recording + ".lines", os.path.join(folder, f"{watcher}_level.geometry"))
    except (OSError, ValueError) as error:
        return f"the place of the {watcher}'s figure of the {shooter} cannot be read: {error}"
    said = io.StringIO()
    with contextlib.redirect_stdout(said):
        failed = shots.recording(recording, place)
    if not failed:
        return ""
    return said.getvalue().strip() or "the shot check failed"


def combat_checks(folder, checks):
    for who, other in (("host", "joiner"), ("joiner", "host")):
        checks.append((f"the {who}'s R1 frames the guard in the lock's reticle", lock_framed(folder, who)))
        checks.append((f"the {who}'s console shows both players' figures holding the sidearm",
                       figures_armed_in(folder, who)))
        checks.append((f"the {who}'s console draws the {other}'s shot's muzzle flash at its figure",
                       shot_seen(folder, who, other)))


def exit_checks(folder, checks):
    combat_checks(folder, checks)
    for who in ("host", "joiner"):
        checks.append((f"the {who}'s map shows something", not_uniform(window_image(folder, f"{who}_map"))))
        name, lit_row, rows = SCREENS[1]
        image = window_image(folder, f"{who}_{name}")
        checks.append((f"the {who}'s {name} shows something", not_uniform(image)))
        checks.append((f"the {who}'s {name} shows its picture, words and focus", drawn_screen(image, lit_row, rows)))
        image = window_image(folder, f"{who}_level")
        if who == "host":
            walked = window_image(folder, "host_walked")
            checks.append(("the host's level after the walk has a sky and grass", has_place(walked)))
            checks.append(("the host's view moved with its walk", ground_moved(image, walked)))
        checks.append((f"the {who}'s objectives page lists no open objective before the second zone's box",
                       objectives_page(window_image(folder, f"{who}_objectives_before"), False)))
        checks.append((f"the {who}'s objectives page lists the second zone's objective once the host entered its box",
                       objectives_page(window_image(folder, f"{who}_objectives_after"), True)))
        image = window_image(folder, f"{who}_back")
        checks.append((f"the {who}'s front end after the debrief shows something", not_uniform(image)))
        checks.append((f"the {who}'s front end after the debrief shows no connection notice from before the level",
                       no_stale_notice(image)))
    checks.append(("both debriefs count one of the two objectives done, the same on both",
                   counts_agree(window_image(folder, "host_debrief"), window_image(folder, "joiner_debrief"))))
    for who in ("host", "joiner"):
        checks.append((f"the {who}'s debrief misses no objective",
                       nothing_missed(window_image(folder, f"{who}_debrief"))))


def joiner_killed_checks(folder, checks):
    checks.append(("the host's ticker names the joiner who left, in red", left_named(folder)))
    left, went_on = window_image(folder, "host_joiner_left"), window_image(folder, "host_went_on")
    checks.append(("the host's level after the joiner left has a sky and grass", has_place(went_on)))
    checks.append(("the host's view moved on with its walk after the joiner left", ground_moved(left, went_on)))


def host_quits_checks(folder, checks):
    left = window_image(folder, "joiner_host_left")
    checks.append(("the joiner's level shows the host's quit notice", quit_notice(left)))
    checks.append(("the joiner's ticker holds its line alone once the host left (no name left behind over it)",
                   ticker_alone(left)))
    debrief = window_image(folder, "joiner_debrief")
    checks.append(("the joiner's debrief after the host quit shows something", not_uniform(debrief)))
    name, lit_row, rows = SCREENS[1]
    checks.append(("the joiner's debrief after the host quit shows its summary page",
                   drawn_screen(debrief, lit_row, rows)))
    checks.append(("the joiner's front end after the debrief shows something",
                   not_uniform(window_image(folder, "joiner_back"))))


def main():
    arguments = sys.argv[1:]
    ending = "exit"
    if len(arguments) == 3 and arguments[1] == "--ending":
        ending = arguments[2]
        arguments = arguments[:1]
    if len(arguments) != 1 or ending not in ("exit", "joiner-killed", "host-quits"):
        sys.exit(__doc__)
    folder = arguments[0]
    checks = []
    for who in ("host", "joiner"):
        name, lit_row, rows = SCREENS[0]
        image = window_image(folder, f"{who}_{name}")
        checks.append((f"the {who}'s {name} shows something", not_uniform(image)))
        checks.append((f"the {who}'s {name} shows its picture, words and focus", drawn_screen(image, lit_row, rows)))
        image = window_image(folder, f"{who}_level")
        checks.append((f"the {who}'s level shows something", not_uniform(image)))
        checks.append((f"the {who}'s level has a sky and grass", has_place(image)))
        checks.append((f"the {who}'s level shows the HUD meters", hud_meters(image)))
        checks.append((f"the {who}'s level shows both players' figures", figures(image)))
    # The joiner's name over its figure on the host's console, whose figure
    # of the joiner stands in view at the level's start.
    checks.append(("the host's level names the joiner over its figure in two rows, clear of the ticker",
                   name_label(window_image(folder, "host_level"), NAME_LABELS["host"])))
    checks.append(("the host's refusal of a game of no agents says so",
                   words_shown(window_image(folder, "host_refused"), REFUSAL)))
    # The joiner's start screen once it is READY: both players' rows, the
    # host still equipping.
    checks.append(("the joiner's start screen lists both players with their statuses",
                   roster_shown(window_image(folder, "joiner_ready"), [("KERR", "EQUIPPING"), ("KERR", "READY")])))
    image = four_three(window_image(folder, "joiner_join_list"))
    _, failed = check_lan_screen(image, "joinlist", "the joiner's join-mission screen with the host's game")
    checks.append(("the joiner's join-mission screen lists the host's game", "; ".join(failed)))
    {"exit": exit_checks, "joiner-killed": joiner_killed_checks, "host-quits": host_quits_checks}[ending](folder, checks)
    failed = 0
    for what, failure in checks:
        print(("FAILED: " if failure else "") + what + (": " + failure if failure else ""))
        failed |= bool(failure)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
