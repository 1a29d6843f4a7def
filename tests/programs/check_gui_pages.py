#!/usr/bin/env python3
"""Checks the captures of the in-level GUI pages as a person looking at them would.

usage: check_gui_pages.py FOLDER

FOLDER holds NAME.png (the whole X screen) and NAME.geometry ("x y width
height" of the game window's client area) for each page gui_pages_road.sh
met. The GUI draws its 640 x 448 units in the window's 4:3 area. A person
sees on each page its words whole, each row as wide as its word in the
readable font (a row cut at the screen's left edge or drawn half faded is
narrower, or has no letters at all), the letters bright against the page
(a contrast floor), and the one focus bar lit orange where the keys moved
it:

- equipment_setup: the seven slot buttons from "IN HAND" down, the first
  lit, the agent's name and rank below them and the legend of the accepting
  key; equipment_setup_down: the second button lit;
- pause_menu: the seven entries from "OBJECTIVES" to "QUIT", the first lit,
  its caption in the title band, "PAUSED" below; pause_menu_down: three rows
  down, "EQUIPMENT" lit and its caption; equipment_page: the equipment
  pane's weapon and description (as the pause pages' own check reads it);
  pause_menu_back: the menu again with "EQUIPMENT" still lit; level_again:
  the level, no page over it;
- port_menu (in the level) and frontend_port_menu: "CHEATS" and
  "PORT SETTINGS", the first lit in the level, the second in the front end
  after Down; port_settings: each row's label on the left half and its value
  on the right half, apart;
- quit_question: the quit entry's message box over the menu, its title and
  Yes and No, the focus on No.

Prints what it found; exits 1 when anything is missing.
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "fixtures", "level_disc"))

import numpy as np

from check_pause_pages_capture import Page as PausePage, failures_of as pause_page_failures
from check_screen_capture import extent_of, window_capture

# Rows as (left, rect top, right, word): the letters stand in the 18 units
# below two under the rect's top.
MENU = [(-180, 120 - 30 * k, 180, word) for k, word in
        enumerate(["OBJECTIVES", "RADIO LOG", "BRIEFING", "EQUIPMENT", "SCORES", "OPTIONS", "QUIT"])]
MENU_ROWS = [(-180, 120 - 30 * k, 180) for k in range(7)]
CAPTION = (-300, 172, 300)
# Narrower than the menu: the HUD's ammo count is drawn at its right.
PAUSED = (-120, -140, 120, "PAUSED")
SLOTS = [(-300, 150 - 30 * k, -100, word) for k, word in
         enumerate(["IN HAND", "BACK", "HIP", "LEG", "GRENADE", "MELEE", "RESET"])]
SLOT_ROWS = [(left, top, right) for left, top, right, _ in SLOTS]
AGENT = [(-300, -60, 0, "KERR"), (-300, -90, 0, "ROOKIE"), (-300, -170, 300, "SHIFT ACCEPTS AND STARTS")]
PORT = [(-180, 120, 180, "CHEATS"), (-180, 90, 180, "PORT SETTINGS")]
PORT_ROWS = [(-180, 120, 180), (-180, 90, 180)]
QUIT_WORDS = [(-270, 71, 270, "QUIT"), (-260, -43, -20, "YES"), (20, -43, 260, "NO")]
QUIT_BUTTONS = [(-260, -43, -20), (20, -43, 260)]
# Letters are at least this bright (the smallest channel) where a row is
# read: a page held mid-fade draws them dimmer.
LETTER_FLOOR = 200


def window_image(folder, name):
    return window_capture(os.path.join(folder, name + ".png"), os.path.join(folder, name + ".geometry"))


class Page(PausePage):
    """The pause pages' reading of a window capture's GUI units, with the rows read as words."""

    def __init__(self, window):
        super().__init__(window)
        self.window = window

    def letters(self, left, top, right):
        """(the width in GUI units the row's letters span, where they begin, their brightness)."""
        band = self.region(left, top - 2, right, top - 20)
        mask = band.min(axis=2) > 150
        columns = np.flatnonzero(mask.any(axis=0))
        if columns.size == 0:
            return 0.0, None, 0
        span = (columns[-1] - columns[0] + 1) / self.sx
        start = left + columns[0] / self.sx
        bright = int(np.percentile(band.min(axis=2)[mask], 75))
        return span, start, bright

    def lit(self, left, top, right):
        area = self.region(left + 10, top, right - 10, top - 22)
        red, green, blue = area[..., 0], area[..., 1], area[..., 2]
        orange = np.count_nonzero((red > 90) & (red > green + 30) & (green > blue + 30))
        return orange > 0.5 * area.shape[0] * area.shape[1]


def words(page, rows, found, failures):
    for left, top, right, word in rows:
        span, start, bright = page.letters(left, top, right)
        wanted = extent_of(word)
        found.append(f"row at {top}: letters over {span:.0f} units from {start if start is None else round(start)}"
                     f" (\"{word}\" takes {wanted:.0f}), brightness {bright}")
        if abs(span - wanted) > 8:
            failures.append(f"the row at GUI y {top} shows letters over {span:.0f} units, not the {wanted:.0f} of "
                            f"\"{word}\"")
        elif bright < LETTER_FLOOR:
            failures.append(f"the row at GUI y {top} is faint (brightness {bright})")
        if start is not None and start < -310:
            failures.append(f"the row at GUI y {top} is cut at the screen's left edge")


def focus(page, rows, lit_row, found, failures):
    lit = [k for k, row in enumerate(rows) if page.lit(*row)]
    found.append(f"lit rows {lit}")
    if lit != [lit_row]:
        failures.append(f"the lit rows are {lit}, not [{lit_row}]")


def caption(page, word, found, failures):
    left, top, right = CAPTION
    words(page, [(left, top, right, word)], found, failures)


def emblem_gold(page):
    emblem = page.region(-300, 220, -220, 140)
    return np.count_nonzero((emblem[..., 0] > 150) & (emblem[..., 1] > 110) & (emblem[..., 2] < 110))


def port_settings(page, found, failures):
    # Nine rows from GUI y 90 down by 30: the label on the left half, the
    # value on the right; neither runs into the other half.
    for i in range(1, 9):
        top = 90 - 30 * i
        label, label_start, _ = page.letters(-178, top, -2)
        value, value_start, _ = page.letters(2, top, 178)
        found.append(f"settings row {i}: label over {label:.0f} units, value over {value:.0f} units")
        if label < 10:
            failures.append(f"settings row {i} shows no label on its left half")
        if value < 10:
            failures.append(f"settings row {i} shows no value on its right half")
        # Letters running across the middle are a label and a value drawn
        # over each other.
        across, _, _ = page.letters(-4, top, 4)
        if across > 0:
            failures.append(f"settings row {i} has letters across the middle (label and value overlap)")


def check(folder, name):
    page = Page(window_image(folder, name))
    found, failures = [], []
    if page.image.reshape(-1, 3).std(axis=0).max() < 10:
        failures.append("the window is one colour")
    if name == "equipment_setup":
        words(page, SLOTS + AGENT, found, failures)
        focus(page, SLOT_ROWS, 0, found, failures)
    elif name == "equipment_setup_down":
        focus(page, SLOT_ROWS, 1, found, failures)
    elif name == "pause_menu":
        words(page, MENU + [PAUSED], found, failures)
        focus(page, MENU_ROWS, 0, found, failures)
        caption(page, "THE MISSION OBJECTIVES", found, failures)
    elif name in ("pause_menu_down", "pause_menu_back"):
        words(page, MENU, found, failures)
        focus(page, MENU_ROWS, 3, found, failures)
        caption(page, "THE CARRIED EQUIPMENT", found, failures)
    elif name == "equipment_page":
        lines, more = pause_page_failures(page.window, "equipment")
        found += lines
        failures += more
    elif name == "level_again":
        gold = emblem_gold(page)
        found.append(f"emblem {gold} gold pixels")
        if gold >= 200:
            failures.append("a page's emblem is still over the level")
    elif name in ("port_menu", "frontend_port_menu"):
        words(page, PORT, found, failures)
        focus(page, PORT_ROWS, 0 if name == "port_menu" else 1, found, failures)
    elif name == "quit_question":
        # The message box over the menu: its title, and Yes and No side by
        # side with the focus on No.
        words(page, QUIT_WORDS, found, failures)
        focus(page, QUIT_BUTTONS, 1, found, failures)
    elif name == "port_settings":
        port_settings(page, found, failures)
    else:
        failures.append(f"no page {name}")
    return found, failures


PAGES = ["frontend_port_menu", "equipment_setup", "equipment_setup_down", "pause_menu", "pause_menu_down",
         "equipment_page", "pause_menu_back", "level_again", "port_menu", "port_settings", "quit_question"]


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or PAGES
    failed = False
    for name in names:
        found, failures = check(folder, name)
        for line in found:
            print(f"check_gui_pages: {name}: {line}")
        for line in failures:
            print(f"check_gui_pages: {name}: FAILED: {line}")
        failed = failed or bool(failures)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
