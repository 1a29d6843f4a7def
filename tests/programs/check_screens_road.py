#!/usr/bin/env python3
"""Checks the captures of screens_road.sh as a person reading the screens would.

usage: check_screens_road.py FOLDER [NAME...]

FOLDER holds NAME.png (the whole X screen) and NAME.geometry ("x y width
height" of the game window's client area) for each screen the road met. The
GUI draws its 640 x 448 units in the window's 4:3 area. A row of words is
read in the 18 units below two under its top: its letters (the light pixels)
must span the width its words take in the readable font, so a row drawn over
another (wider, or its letters doubled), cut by a bar or by an edge
(narrower), wrapped onto two lines (narrower, with a second line below) or
missing (no letters) fails. Where a row holds a label and a value, each half
is read apart and nothing may cross between them. Each screen:

- video_question, video_keep: the message box's title and question;
- online_connect: the notice lamp's name, the list's title, and the server
  row read whole (nothing drawn over it), the cursor's bar under it;
- online_connected (button_sweep_online.sh's screens): the notice lamp's name,
  the list's title and the lobby's configuration row, and the Circle
  button's label SERVERS at the foot (no raw widget name);
- sign_in: the page's title, the notice lamp's name, NAME, PASSWORD and the
  button, each its words (a fresh agent's page makes a new account);
- sign_in_refused: the message box over the page, its title and why;
- lobby_empty_tab: the message box that says the tab's list is empty;
- offline_centre: the command centre's three slots, no message box over them;
- paused_front, paused_level: the pause's notice at the window's centre;
- statistics: its title, classified rows, the cursor's bar on the third row;
- equipment_list: the hip slot's list beside it (the weapon, then NONE) with
  its bar, and the stat rows' labels with the listed weapon's values;
- pause_menu: the seven entries, and nothing of the HUD (its ammo count, its
  ticker) drawn over the page;
- objectives: the count after its label, the completed objective under its
  heading;
- radio_log: its title, the heard message's row, the legend;
- briefing: the level's name in the title band over lines of the briefing;
- scores: the eleven statistics, each label on the left, its value on the
  right, none below the page switch;
- options: the control group's four settings, label and value apart;
- options_sound, options_sound_stepped, options_sound_back,
  options_sound_left, options_sound_right: the sound tab's output row
  reading STEREO, MONO after Enter on it, STEREO after Enter again and still
  STEREO after Left and after Right (the
  drawn value differs, or not, by its word's width and its letters), and the
  effects slider under it lit over its volume's 80 %;
- options_effects_lower, options_effects_back: the effects slider lit over
  70 % after Left on it and over 80 % again after Right. Beside the
  captures, NAME.applied holds the game's last log line of the setting
  (the output mode, the effects volume on the sound): each press took.
- cheats: the ten rows' labels on one line each, the one-click rows' labels
  whole over their bars;
- port_settings: the frame overlay's row reading ON while F3 shows it;
- map, map_zoomed: the ground drawn (green field) around the player's
  callout on one line, less of it after the zoom out;
- lan_refusal (lan_refusal_road.sh's screen): in LAN play the ring's LEVEL2
  reads CLASSIFIED, and the port's notice at the window's foot says why a
  new agent cannot host on it: its box holds as many lines as the notice's
  text takes wrapped to the box's width, each line as wide as its letters.

Prints what it found; exits 1 when anything is missing.
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))

from check_gui_pages import Page, window_image  # noqa: E402
from check_screen_capture import extent_of  # noqa: E402

# How far a row's letters may span from its words' width, in GUI units.
SLACK = 9

# The sound tab's captures: the output value drawn and the effects volume's
# share of its slider. The road steps the output row with Enter to MONO and
# back, presses Left and Right on it (which leave it), then moves the
# effects slider a step down (1024 * 0.7 on the sound) with Left and back up
# with Right.
SOUND_TAB = {
    "options_sound": ("STEREO", 0.8),
    "options_sound_stepped": ("MONO", 0.8),
    "options_sound_back": ("STEREO", 0.8),
    "options_sound_left": ("STEREO", 0.8),
    "options_sound_right": ("STEREO", 0.8),
    "options_effects_lower": ("STEREO", 0.7),
    "options_effects_back": ("STEREO", 0.8),
}


class Screen(Page):
    def lines(self, left, top, right, bottom, light=150):
        """The runs of pixel rows holding letters between top and bottom."""
        band = self.region(left, top, right, bottom)
        lit = (band.min(axis=2) > light).any(axis=1)
        runs, start = [], None
        for y, on in enumerate(list(lit) + [False]):
            if on and start is None:
                start = y
            elif not on and start is not None:
                runs.append((start, y))
                start = None
        return runs

    def orange(self, left, top, right, bottom):
        """The share of a region a cursor's bar covers (the lit orange the
        GUI draws at half strength behind words)."""
        area = self.region(left, top, right, bottom)
        r, g, b = area[..., 0], area[..., 1], area[..., 2]
        return np.count_nonzero((r > 60) & (r > g + 15) & (g > b + 8)) / max(1, area.shape[0] * area.shape[1])

    def bar_rows(self, left, top, right, bottom):
        """The runs of pixel rows that a cursor's bar crosses (most of the
        width orange)."""
        area = self.region(left, top, right, bottom)
        r, g, b = area[..., 0], area[..., 1], area[..., 2]
        row_share = ((r > 60) & (r > g + 15) & (g > b + 8)).mean(axis=1)
        runs, start = [], None
        for y, on in enumerate(list(row_share > 0.5) + [False]):
            if on and start is None:
                start = y
            elif not on and start is not None:
                runs.append((start / self.sy, y / self.sy))
                start = None
        return runs

    def density(self, left, top, right):
        """Letter pixels for each unit of a row's span: a row drawn over
        another has its letters doubled."""
        band = self.region(left, top - 2, right, top - 20)
        mask = band.min(axis=2) > 150
        span, _, _ = self.letters(left, top, right)
        return mask.sum() / max(1.0, span * self.sx * self.sy)


# The notice the port shows when a locked level's choice is refused in LAN
# or online play, as the overlay draws it: light letters in 6 x 9 pixel cells
# (times the overlay's scale) on a dark box.
REFUSAL_NOTICE = ("THIS LEVEL IS NOT OPEN TO THE AGENT YET: NO LAN OR ONLINE GAME CAN BE HOSTED OR JOINED ON IT. "
                  "START THE GAME WITH --UNLOCK-ALL-LEVELS TO OPEN EVERY LEVEL.")
NOTICE_BOX = (16, 16, 24)


def wrapped(text, limit):
    """The notice's lines as the port breaks them: at the last space within
    the limit, or at the limit."""
    lines, rest = [], text
    while len(rest) > limit:
        space = rest.rfind(" ", 0, limit + 1)
        cut = space if space >= 1 else limit
        lines.append(rest[:cut])
        rest = rest[cut:]
        if rest.startswith(" "):
            rest = rest[1:]
    lines.append(rest)
    return lines


def overlay_notice(window, found, failures, text):
    """The notice's box at the window's foot, read line by line: its lines
    of letters (each seven of the font's pixels high) and the width each
    spans, against the text wrapped as the port wraps it."""
    height, width = window.shape[:2]
    box = np.all(np.abs(window - np.array(NOTICE_BOX)) <= 2, axis=2)
    foot = box[height // 2:]
    rows = np.flatnonzero(foot.mean(axis=1) > 0.05)
    if rows.size == 0:
        failures.append("no notice box at the window's foot")
        return
    top, bottom = height // 2 + rows[0], height // 2 + rows[-1] + 1
    columns = np.flatnonzero(box[top:bottom].mean(axis=0) > 0.3)
    left, right = columns[0], columns[-1] + 1
    # The window shows the back buffer scaled: the letters' light pixels
    # blur into their neighbours, the box's dark stays where no letter is.
    letters = window[top:bottom, left:right].min(axis=2) > 100
    runs, begin = [], None
    for y, on in enumerate(list(letters.any(axis=1)) + [False]):
        if on and begin is None:
            begin = y
        elif not on and begin is not None:
            runs.append((begin, y))
            begin = None
    if not runs:
        failures.append("the notice's box holds no letters")
        return
    # The font's pixel in the window's pixels, from a line's height.
    scale = (runs[0][1] - runs[0][0]) / 7
    # The lines fit the 4:3 area the GUI draws in, less the box's margins.
    area = min(width, height * 4 // 3)
    limit = int(max(20, min(96, (area / scale - 8) // 6)))
    lines = wrapped(text, limit)
    found.append(f"the notice's box: {right - left} x {bottom - top} pixels at ({left}, {top}), "
                 f"{len(runs)} lines of letters ({len(lines)} wanted), the font's pixel {scale:.2f} wide")
    if len(runs) != len(lines):
        failures.append(f"the notice shows {len(runs)} lines, not the {len(lines)} of its text")
        return
    for k, (line, (y0, y1)) in enumerate(zip(lines, runs)):
        lit = np.flatnonzero(letters[y0:y1].any(axis=0))
        span = (lit[-1] - lit[0] + 1) / scale
        # A line's letters span its cells but the last one's blank column.
        wanted = 6 * len(line.rstrip()) - 1
        found.append(f"the notice's line {k + 1}: letters over {span:.0f} of the font's pixels ({wanted} wanted): "
                     f"{line!r}")
        if abs(span - wanted) > 6:
            failures.append(f"the notice's line {k + 1} spans {span:.0f} of the font's pixels, not the {wanted} "
                            f"of {line!r}")


def word(page, found, failures, left, top, right, text, what=None):
    span, start, bright = page.letters(left, top, right)
    wanted = extent_of(text)
    found.append(f"{what or text!r} at GUI y {top}: letters over {span:.0f} units ({wanted:.0f} wanted)")
    if span == 0:
        failures.append(f"no {what or text!r} at GUI y {top}")
    elif abs(span - wanted) > SLACK:
        failures.append(f"{what or text!r} at GUI y {top} spans {span:.0f} units, not {wanted:.0f}: "
                        f"drawn over, cut or wrapped")


def present(page, found, failures, left, top, right, what):
    span, _, _ = page.letters(left, top, right)
    found.append(f"{what} at GUI y {top}: letters over {span:.0f} units")
    if span < 8:
        failures.append(f"no {what} at GUI y {top}")


def apart(page, found, failures, top, label, value, middle):
    """A row's label on the left of `middle`, its value on the right, apart."""
    word(page, found, failures, label[0], top, middle - 2, label[1])
    if value is not None:
        word(page, found, failures, middle + 2, top, value[0], value[1])
    across, _, _ = page.letters(middle - 3, top, middle + 3)
    if across > 0:
        failures.append(f"the row at GUI y {top} has letters across its middle: label and value run together")


def nothing(page, found, failures, left, top, right, what):
    span, _, _ = page.letters(left, top, right)
    found.append(f"{what}: letters over {span:.0f} units")
    if span > 0:
        failures.append(f"{what} is drawn ({span:.0f} units of letters)")


def pause_notice(page, found, failures):
    # The notice's box: its dark background (16, 16, 24) at the centre.
    area = page.region(-60, 20, 60, -20)
    box = np.all(np.abs(area - np.array([16, 16, 24])) <= 6, axis=2).mean()
    lit = (area.min(axis=2) > 200).mean()
    found.append(f"the pause notice: {box:.0%} box, {lit:.0%} letters at the centre")
    if box < 0.4 or lit < 0.05:
        failures.append("no pause notice at the window's centre")


def message_box(page, found, failures, title, message):
    word(page, found, failures, -270, 71, 270, title)
    word(page, found, failures, -270, 31, 270, message)


def check(folder, name):
    page = Screen(window_image(folder, name))
    found, failures = [], []
    if page.image.reshape(-1, 3).std(axis=0).max() < 10:
        failures.append("the window is one colour")
    if name == "video_question":
        message_box(page, found, failures, "PROGRESSIVE SCAN", "SWITCH TO PROGRESSIVE SCAN?")
    elif name == "video_keep":
        message_box(page, found, failures, "PROGRESSIVE SCAN", "KEEP THIS DISPLAY MODE?")
    elif name == "online_connect":
        word(page, found, failures, -180, 120, 180, "SERVER NOTICES")
        word(page, found, failures, -300, 90, 300, "SELECT ONLINE SERVER")
        present(page, found, failures, -200, 60, 190, "the server row")
        row, title = page.density(-200, 60, 190), page.density(-300, 90, 300)
        found.append(f"the server row's letters: {row:.2f} a unit, the title's {title:.2f}")
        if row > 1.4 * title:
            failures.append("the server row's letters are doubled: another text drawn over it")
        bar = page.orange(-170, 58, 170, 40)
        found.append(f"the cursor's bar: {bar:.0%} orange")
        if bar < 0.3:
            failures.append("no cursor bar under the chosen server")
    elif name == "online_connected":
        word(page, found, failures, -180, 120, 180, "SERVER NOTICES")
        word(page, found, failures, -300, 90, 300, "CONNECTION")
        present(page, found, failures, -200, 60, 190, "the lobby's configuration row")
        word(page, found, failures, -180, -165, 180, "SERVERS", "the Circle button's label")
    elif name == "sign_in":
        # A fresh agent has no password: the page opens to make its account.
        for top, text in [(120, "NEW ACCOUNT"), (90, "SERVER NOTICES"), (60, "NAME"), (0, "PASSWORD"),
                          (-60, "MAKE ACCOUNT")]:
            word(page, found, failures, -180, top, 180, text)
    elif name == "sign_in_refused":
        message_box(page, found, failures, "NEW ACCOUNT", "TYPE A PASSWORD FIRST.")
    elif name == "lobby_empty_tab":
        nothing(page, found, failures, -270, 71, 270, "a title over the empty list's message")
        word(page, found, failures, -270, 31, 270, "NO GAMES TO JOIN")
    elif name == "offline_centre":
        for k, text in enumerate(["PERSONNEL", "TRAINING", "LEVEL2"]):
            word(page, found, failures, -180, 120 - 30 * k, 180, text)
        frame = page.region(-270, 85, 270, 80)
        gold = np.count_nonzero((frame[..., 0] > 200) & (frame[..., 1] > 150) & (frame[..., 2] < 100))
        found.append(f"a message box's frame: {gold} gold pixels")
        if gold > 200:
            failures.append("a message box stands over the command centre")
    elif name in ("paused_front", "paused_level"):
        pause_notice(page, found, failures)
    elif name == "statistics":
        word(page, found, failures, -300, 130, 300, "STATISTICS")
        # The classified rows' letters are grey-blue, dimmer than white.
        rows = page.lines(-310, 100, -100, -200, light=90)
        found.append(f"{len(rows)} rows of the table")
        if len(rows) < 10:
            failures.append(f"the table shows {len(rows)} rows")
        bars = page.bar_rows(-250, 100, 250, -190)
        found.append(f"the cursor's bar: {bars}")
        if len(bars) != 1:
            failures.append("no cursor bar on one row")
        elif len(rows) >= 3:
            # The bar stands on the third row's letters.
            third = (rows[2][0] / page.sy, rows[2][1] / page.sy)
            if not (bars[0][0] <= third[0] + 3 and bars[0][1] >= third[1] - 3):
                failures.append(f"the cursor's bar at {bars[0]} is not on the third row at {third}")
    elif name == "equipment_list":
        word(page, found, failures, 0, 92, 250, "HIP GUN", "the hip slot's weapon")
        word(page, found, failures, 0, 72, 250, "NONE", "the list's empty choice")
        bar = page.orange(10, 92, 240, 76)
        found.append(f"the list's highlight: {bar:.0%} orange")
        if bar < 0.3:
            failures.append("no highlight bar on the list's row")
        for k, (label, value) in enumerate([("RATE", "III"), ("DAMAGE", "II"), ("CLIP", "10"), ("ROUNDS", "20")]):
            top = -80 - 21 * k
            word(page, found, failures, 40, top, 170, label)
            present(page, found, failures, 245, top, 320, f"the listed weapon's {label.lower()}")
        word(page, found, failures, 40, -57, 150, "LISTED")
        word(page, found, failures, 150, -57, 320, "HIP GUN", "the listed weapon's name")
    elif name == "pause_menu":
        for k, text in enumerate(["OBJECTIVES", "RADIO LOG", "BRIEFING", "EQUIPMENT", "SCORES", "OPTIONS", "QUIT"]):
            word(page, found, failures, -180, 120 - 30 * k, 180, text)
        nothing(page, found, failures, 150, -148, 260, "the HUD's ammo count over the page")
        nothing(page, found, failures, -200, -180, 200, "the HUD's ticker over the page")
    elif name == "objectives":
        word(page, found, failures, -300, 190, 300, "OBJECTIVES")
        word(page, found, failures, -320, 120, -40, "OBJECTIVES DONE")
        # The count's "/" is narrower than a letter.
        count, _, _ = page.letters(-40, 120, 40)
        found.append(f"the count: letters over {count:.0f} units")
        if not 40 <= count <= 70:
            failures.append(f"the count spans {count:.0f} units, not the three signs of \"1 / 1\"")
        word(page, found, failures, -300, -78, 300, "COMPLETED")
        word(page, found, failures, -300, -104, 300, "REACH THE EXIT", "the completed objective")
    elif name == "radio_log":
        word(page, found, failures, -300, 190, 300, "RADIO LOG")
        word(page, found, failures, -300, 120, 270, "AT THE GATE", "the heard message")
        word(page, found, failures, -300, -170, 300, "ENTER REPLAYS A MESSAGE")
    elif name == "briefing":
        word(page, found, failures, -300, 190, 300, "TRAINING", "the level's name")
        runs = page.lines(-300, 130, 270, -150)
        found.append(f"the briefing: {len(runs)} lines of letters")
        if len(runs) < 4:
            failures.append(f"the briefing shows {len(runs)} lines, not its text")
    elif name == "scores":
        word(page, found, failures, -300, 190, 300, "SCORES")
        labels = ["SHOTS FIRED", "HITS", "ACCURACY %", "HEAD SHOTS", "KILLS", "KNIFE KILLS", "GRENADE KILLS",
                  "MARKS %", "NON-LETHAL", "COLLATERAL", "DEATHS"]
        for k, label in enumerate(labels):
            top = 112 - 21 * k
            word(page, found, failures, -300, top, 30, label)
            word(page, found, failures, 60, top, 260, "0", f"the {label.lower()} value")
        word(page, found, failures, -100, -134, 100, "EQUIPMENT", "the page switch")
        nothing(page, found, failures, -300, -160, 300, "a row below the page switch")
    elif name == "options":
        rows = [("MANUAL AIM", "NORMAL"), ("VIBRATION", "ON"), ("LOOK LEFT/RIGHT", "NORMAL"),
                ("LOOK UP/DOWN", "NORMAL")]
        for k, (label, value) in enumerate(rows):
            top = 60 - 30 * k
            word(page, found, failures, -210, top, 2, label)
            present(page, found, failures, 10, top, 180, f"the {label.lower()} value")
            across, _, _ = page.letters(3, top, 9)
            if across > 0:
                failures.append(f"the {label.lower()} row's label runs into its value")
    elif name in SOUND_TAB:
        # The output row, the first of the sound tab's: its value read by the
        # width its word takes, so STEREO and MONO tell apart.
        value, volume = SOUND_TAB[name]
        word(page, found, failures, -210, 60, 2, "OUTPUT")
        word(page, found, failures, 10, 60, 180, value, f"the output value {value}")
        # The effects slider under it lit over the share of its track that
        # the effects volume takes (80 %, 70 % a step down).
        word(page, found, failures, -210, 30, 2, "EFFECTS")
        lit = effects_share(page)
        found.append(f"the effects slider: lit over {lit:.0%} of its track")
        if abs(lit - volume) > 0.05:
            failures.append(f"the effects slider is lit over {lit:.0%} of its track, not its volume's {volume:.0%}")
    elif name == "cheats":
        toggles = ["INFINITE HEALTH", "INFINITE ARMOUR", "INFINITE AMMO", None, "SUPER AGENT", "NPCS IGNORE YOU"]
        actions = {3: "END LEVEL", 6: "UNLOCK ALL WEAPONS", 7: "UNLOCK ALL LEVELS", 8: "MAX RANK",
                   9: "UNLOCK ALL RANK REWARDS"}
        for k in range(10):
            top = 100 - 27 * k
            if k in actions:
                word(page, found, failures, -200, top, 180, actions[k])
            else:
                word(page, found, failures, -215, top, 5, toggles[k])
                present(page, found, failures, 10, top, 180, f"row {k}'s value")
            below = page.lines(-210, top - 20, 2, top - 27)
            if below:
                failures.append(f"row {k}'s label runs onto a second line")
    elif name == "port_settings":
        apart(page, found, failures, 90 - 30 * 5, (-215, "FRAME OVERLAY"), (178, "ON"), 0)
    elif name in ("map", "map_zoomed"):
        area = page.region(-300, 140, 300, -140)
        r, g, b = area[..., 0], area[..., 1], area[..., 2]
        green = np.count_nonzero((g > r + 30) & (g > b + 30)) / (area.shape[0] * area.shape[1])
        found.append(f"the ground: {green:.0%} green")
        # The made-up level's field, at its map's scale, fills a tenth of
        # the map's middle at the closest view; less zoomed out.
        if green < (0.05 if name == "map" else 0.02):
            failures.append("the map draws no ground")
        if name == "map":
            runs = page.lines(0, 45, 300, -25)
            found.append(f"the player's callout: {len(runs)} lines of letters")
            if len(runs) != 1:
                failures.append(f"the player's callout takes {len(runs)} lines, not one")
    elif name == "lan_refusal":
        word(page, found, failures, -180, 60, 180, "LEVEL2")
        word(page, found, failures, -180, -60, 180, "CLASSIFIED", "the slot's caption")
        overlay_notice(page.window, found, failures, REFUSAL_NOTICE)
    else:
        failures.append(f"no screen {name}")
    return found, failures


SCREENS = ["video_question", "video_keep", "online_connect", "offline_centre", "paused_front", "statistics",
           "equipment_list", "paused_level", "pause_menu", "objectives", "radio_log", "briefing", "scores",
           "options", "options_sound", "options_sound_stepped", "options_sound_back", "options_sound_left",
           "options_sound_right", "options_effects_lower", "options_effects_back", "cheats", "port_settings", "map", "map_zoomed"]


def effects_share(page):
    """The share of the effects slider's track lit (the orange of its meter)."""
    area = page.region(10, 24, 180, 14)
    r, g, b = area[..., 0], area[..., 1], area[..., 2]
    return (((r > 60) & (r > g + 15) & (g > b + 8)).mean(axis=0) > 0.5).mean()


def applied(folder, name):
    """The last value the game applied of a setting before the capture (the
    number its log line ends with), or None."""
    path = os.path.join(folder, name + ".applied")
    if not os.path.exists(path):
        return None
    line = open(path).read().strip()
    digits = line.rstrip(")").replace("(", " ").replace(",", " ").split()
    return int(digits[-1]) if digits and digits[-1].isdigit() else None


def sound_tab_steps(folder, names):
    """Each press on the sound tab changed what is drawn (and back) and the
    setting on the sound: the failures."""
    failures = []

    def drawn_change(before, after):
        a, b = output_value(folder, before), output_value(folder, after)
        return np.count_nonzero(a != b) / max(1, a.size)

    pairs = [("options_sound", "options_sound_stepped", "Enter", True),
             ("options_sound_stepped", "options_sound_back", "Enter again", True),
             ("options_sound", "options_sound_back", "Enter twice", False),
             ("options_sound_back", "options_sound_left", "Left", False),
             ("options_sound_left", "options_sound_right", "Right", False)]
    for before, after, key, changes in pairs:
        if before not in names or after not in names:
            continue
        changed = drawn_change(before, after)
        print(f"check_screens_road: the output value after {key}: {changed:.0%} of its letters' pixels changed")
        if changes and changed < 0.02:
            failures.append(f"{after}: {key} on the output row left its value as drawn")
        if not changes and changed > 0.01:
            failures.append(f"{after}: {key} on the output row changed its value as drawn")
    shares = {n: effects_share(Screen(window_image(folder, n)))
              for n in ("options_sound_left", "options_effects_lower", "options_effects_back") if n in names}
    if len(shares) == 3:
        before, lower, back = shares["options_sound_left"], shares["options_effects_lower"], shares["options_effects_back"]
        print(f"check_screens_road: the effects slider: {before:.0%}, {lower:.0%} after Left, {back:.0%} after Right")
        if lower > before - 0.05:
            failures.append("options_effects_lower: Left on the effects slider left its meter as drawn")
        if abs(back - before) > 0.02:
            failures.append("options_effects_back: Right on the effects slider did not bring its meter back")
    # What the sound was told: the output mode 1 (mono) then 0, the effects
    # volume a step under 819 (80 % of 1024), then 819 again.
    wanted = {"options_sound_stepped": lambda v: v == 1, "options_sound_back": lambda v: v == 0,
              "options_effects_lower": lambda v: v < 819, "options_effects_back": lambda v: v == 819}
    for name, good in wanted.items():
        if name not in names:
            continue
        value = applied(folder, name)
        print(f"check_screens_road: {name}: the setting applied: {value}")
        if value is None or not good(value):
            failures.append(f"{name}: the game applied {value}, not what the press asked")
    return failures


def green_share(folder, name):
    page = Screen(window_image(folder, name))
    area = page.region(-300, 140, 300, -140)
    r, g, b = area[..., 0], area[..., 1], area[..., 2]
    return np.count_nonzero((g > r + 30) & (g > b + 30)) / (area.shape[0] * area.shape[1])


def output_value(folder, name):
    """The sound tab's output value, its letters lit or not."""
    page = Screen(window_image(folder, name))
    return page.region(10, 58, 180, 40).min(axis=2) > 150


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or SCREENS
    failed = False
    for name in names:
        found, failures = check(folder, name)
        for line in found:
            print(f"check_screens_road: {name}: {line}")
        for line in failures:
            print(f"check_screens_road: {name}: FAILED: {line}")
        failed = failed or bool(failures)
    if "map" in names and "map_zoomed" in names:
        before, after = green_share(folder, "map"), green_share(folder, "map_zoomed")
        print(f"check_screens_road: the map's zoom: {before:.0%} of ground, then {after:.0%}")
        if after > before * 0.9:
            print("check_screens_road: map_zoomed: FAILED: the zoom out shows the ground no smaller")
            failed = True
    for line in sound_tab_steps(folder, names):
        print(f"check_screens_road: FAILED: {line}")
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
