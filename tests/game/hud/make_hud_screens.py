#!/usr/bin/env python3
"""Writes the HUD's interface-element screens with the GUI fixture writer
(scripts/generators/gui_fixtures.py): the HUD screen "IARCADEN" with every
node the HUD looks up, the map screen "IAMAP", and copies of them that each
lack one node, as a C++ source of byte arrays. Run at build time:
    python3 make_hud_screens.py OUTPUT.cpp
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts",
                                "generators"))
from gui_fixtures import ie_file, screen_node, text_points  # noqa: E402

# Square meshes: the callout edge nodes' bounds come from their positions
# (x, depth, y).


def square(x0, y0, x1, y1):
    return [(x0, 0.5, y0), (x1, 0.5, y0), (x1, 0.5, y1), (x0, 0.5, y1)]


def box(x0, y0, x1, y1):
    return [text_points("TEXT", 2, (x0, 0.5, y0), (x1, 0.5, y1))]


def vertex_keys(frames):
    """A VERTEX track: one sub-track per vertex, each [(time, (x, depth, y)), ...]."""
    def write(w):
        w.string("VERTEX")
        w.pad4()
        w.u32(len(frames))
        for keys in frames:
            w.u32(len(keys))
            for time, point in keys:
                w.f32(time, *point)
    return write


# File points are (x, depth, y), which the HUD screen matrix lays out on the
# GUI's x, y (up) and depth; the HUD draws them without a camera.


def meter_bar(x0, y0, x1, y1, colour):
    """A bar whose right edge runs from x1 (full, frame 0) to x0 (empty, frame
    45), as the HUD plays its meters toward their fills."""
    corners = [(x0, 10, y0), (x1, 10, y0), (x1, 10, y1), (x0, 10, y1)]
    empty = [(x0, 10, y0), (x0, 10, y0), (x0, 10, y1), (x0, 10, y1)]
    return {"positions": corners, "colours": [colour],
            "faces": [[0, 1, 2, 0, 0, 0, 0, 0, 0], [0, 2, 3, 0, 0, 0, 0, 0, 0]],
            "tracks": [vertex_keys([[(0.0, full), (45.0, gone)] for full, gone in zip(corners, empty)])]}


def frame_bars(half_width, bottom, top, thickness, colour):
    """A rectangular frame of four bars in camera-space points (x right, y ahead,
    z up, as the file's (x, depth, y)) around x = 0 from bottom to top: the
    lock reticle, which its element carries to the locked target."""
    left, right = -half_width, half_width
    bars = [(left, bottom, right, bottom + thickness), (left, top - thickness, right, top),
            (left, bottom, left + thickness, top), (right - thickness, bottom, right, top)]
    positions, faces = [], []
    for x0, z0, x1, z1 in bars:
        first = len(positions)
        positions += [(x0, 0, z0), (x1, 0, z0), (x1, 0, z1), (x0, 0, z1)]
        faces += [[first, first + 1, first + 2, 0, 0, 0, 0, 0, 0], [first, first + 2, first + 3, 0, 0, 0, 0, 0, 0]]
    return {"positions": positions, "colours": [colour], "faces": faces}


# The made-up level's lock reticle: a unit across and 1.8 high, from 0.6
# below the target's point (an actor's middle) to 1.2 above it, which
# frames a standing actor.
LOCK_RETICLE = (0.5, -0.6, 1.2, 0.1, (1, 1, 1, 1))

def crosshair(gap, reach, thickness, depth, colour):
    """The aim view's sight: four bars in camera-space points (as the lock
    reticle's), from `gap` to `reach` out from the middle to the left, the
    right, up and down, on a node `depth` units ahead of the camera, so that
    it stands in the middle of the view while the aim view shows it."""
    half = thickness / 2
    bars = [(-reach, -half, -gap, half), (gap, -half, reach, half), (-half, gap, half, reach),
            (-half, -reach, half, -gap)]
    positions, faces = [], []
    for x0, z0, x1, z1 in bars:
        first = len(positions)
        positions += [(x0, 0, z0), (x1, 0, z0), (x1, 0, z1), (x0, 0, z1)]
        faces += [[first, first + 1, first + 2, 0, 0, 0, 0, 0, 0], [first, first + 2, first + 3, 0, 0, 0, 0, 0, 0]]
    return {"positions": positions, "colours": [colour], "faces": faces,
            "transform": [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, depth, 0]}


# The made-up level's aim-view sight: bars 0.1 thick from 0.15 to 0.7 out,
# 10 units ahead (about the width of a finger at arm's length on the screen).
AIM_SIGHT = (0.15, 0.7, 0.1, 10, (1, 1, 1, 1))

# The weapon panel's gun box (x0, top, x1, bottom), above the ammunition count.
WEAPON_BOX = (150, -100, 250, -145)

HEALTH_BAR = (-300, -200, -200, -190, (0.9, 0.1, 0.1, 1))
ARMOUR_BAR = (-300, -185, -200, -175, (0.1, 0.3, 0.9, 1))


def node(name, omit, **kwargs):
    if name in omit:
        return None
    children = [c for c in kwargs.pop("children", []) if c is not None]
    return lambda w: screen_node(w, name, children=children, **kwargs)


# The made-up level's pickup menu, in GUI units (x right, y up from the
# middle): the player's side on the left, the backpack's on the right, one
# row an entry from the top down, each row's box as tall as the two lines an
# entry's ammunition text takes. The GUI fits an entry's gun into the middle
# of its box, so each box runs on to the right of its words, past the gun
# ("Ammo full" on the player's side, "(10/60)" on the backpack's). The
# captions stand above the columns and the buttons' words below the last
# row; the pane behind them ends clear of the radar in the top right corner,
# the weapon panel and the ticker at the foot of the screen.
PICKUP_LEFT = (-250, 30)
PICKUP_RIGHT = (40, 250)
PICKUP_PANE = (-260, 205)
PICKUP_CAPTION_TOP = 150
PICKUP_ROW_TOP = 122
PICKUP_ROW = (40, 45)  # a row's box height, and the step down to the next row
PICKUP_BUTTONS_TOP = -112


def pickup_backdrop():
    """The menu's dark pane behind its captions and rows, which its element
    plays down a row for each further entry (to 10 x (entries - 1), or from
    100 in the drop menu), so the white words stand out over a light sky."""
    height, step = PICKUP_ROW
    x0, x1 = PICKUP_PANE
    top = PICKUP_CAPTION_TOP + 10

    def bottom(rows):
        return PICKUP_ROW_TOP - step * (rows - 1) - height - 6

    times = [(base + 10 * (rows - 1), rows) for base in (0, 100) for rows in range(1, 6)]
    corners = [lambda rows: (x0, 10, top), lambda rows: (x1, 10, top), lambda rows: (x1, 10, bottom(rows)),
               lambda rows: (x0, 10, bottom(rows))]
    return {"positions": [corner(1) for corner in corners], "colours": [(0, 0, 0, 0.55)],
            "faces": [[0, 1, 2, 0, 0, 0, 0, 0, 0], [0, 2, 3, 0, 0, 0, 0, 0, 0]],
            "tracks": [vertex_keys([[(time, corner(rows)) for time, rows in times] for corner in corners])]}


def pickup_cursor_bar():
    """The bar across the selected entry's row, on the player's panel, whose
    element the menu loops from 20 to 35 past its time base while the entry
    is selected and plays to 10 otherwise: the bar stands from 20 on and has
    no width up to 10 (from 100 the same for the drop menu)."""
    height, _ = PICKUP_ROW
    x0, x1 = PICKUP_PANE[0] + 4, PICKUP_PANE[1] - 4
    top, bottom = PICKUP_ROW_TOP + 2, PICKUP_ROW_TOP - height - 2
    shown = [(x0, 5, top), (x1, 5, top), (x1, 5, bottom), (x0, 5, bottom)]
    hidden = [(x0, 5, top), (x0, 5, top), (x0, 5, bottom), (x0, 5, bottom)]
    times = [(base + t, t >= 20) for base in (0, 100) for t in (0, 10, 20, 35)]
    return {"positions": hidden, "colours": [(0.85, 0.45, 0.1, 0.6)],
            "faces": [[0, 1, 2, 0, 0, 0, 0, 0, 0], [0, 2, 3, 0, 0, 0, 0, 0, 0]],
            "tracks": [vertex_keys([[(time, (shown if lit else hidden)[k]) for time, lit in times]
                                    for k in range(4)])]}


def pickup_menu_nodes():
    """The HUD's pickup menu: the menu with its two entry panels and two
    captions, the three buttons and the two drop captions, each with a text
    box. The entry panels step each further entry a row down ("NEXT"), as
    the menu makes one element of each panel for every entry."""
    height, step = PICKUP_ROW

    def column(name, side, **drawn):
        x0, x1 = side
        return node(name, (), texts=box(x0, PICKUP_ROW_TOP, x1, PICKUP_ROW_TOP - height) +
                    [text_points("NEXT", None, (0, 0, -step))], **drawn)

    def caption(name, side):
        x0, x1 = side
        return node(name, (), texts=box(x0, PICKUP_CAPTION_TOP, x1, PICKUP_CAPTION_TOP - 20))

    menu = node("itempickupmenu", (), **pickup_backdrop(), children=[
        column("panel1", PICKUP_LEFT, **pickup_cursor_bar()), column("panel2", PICKUP_RIGHT),
        caption("inventorytextpanel", PICKUP_LEFT), caption("pickuptextpanel", PICKUP_RIGHT)])
    # Triangle's word and Cross's side by side; the drop menu's own words
    # stand where those of the pickup menu do, which it leaves empty.
    buttons = {"trianglebutton": -250, "xbutton": -130, "triangle_drop": -250, "x_drop": -130}
    return [menu] + [node(name, (), texts=box(x0, PICKUP_BUTTONS_TOP, x0 + 110, PICKUP_BUTTONS_TOP - 20))
                     for name, x0 in buttons.items()]


# The made-up level's radar: its group stands in the top right corner and
# its blips are small white shapes that show their marker's colour, an
# arrow for a target (pointing along its heading) and a square for an
# objective.
RADAR_CENTRE = (220, 10, 130)
TARGET_BLIP = {"positions": [(0, 0, 7), (-5, 0, -5), (5, 0, -5)], "colours": [(1, 1, 1, 1)],
               "faces": [[0, 1, 2, 0, 0, 0, 0, 0, 0]]}
OBJECTIVE_BLIP = {"positions": square(-4, -4, 4, 4), "colours": [(0.9, 0.9, 0.2, 1)],
                  "faces": [[0, 1, 2, 0, 0, 0, 0, 0, 0], [0, 2, 3, 0, 0, 0, 0, 0, 0]]}


def iarcaden(omit=(), infobar_text=True, callouts=False, meters=False, pickup=False, lock=False, radar=False,
             weapon=False, name_edges=False, sight=False):
    """callouts: the edge nodes and "origincallout2" get TEXT frames, and two
    reticle nodes follow, for the callout and reticle tests. meters: the
    health and armour meters are drawn bars. pickup: the pickup menu's nodes
    follow. lock: "target_lock" draws the lock reticle. radar: the radar
    group is placed and its blips are drawn shapes. weapon: the weapon panel
    has a text box above the ammunition count, which the held gun is fitted
    into. name_edges: the four edge nodes are laid out as "hscallout" is, the
    text to the right of and below the point the callout is placed at, so a
    player's name lifted off the ticker's strip or slid to a border stays
    beside its figure and inside the screen. sight: "fptarget", the aim
    view's element (and a thrown item's marker), draws the aim-view sight."""

    def text_of(x0, y0, x1, y1):
        return {"texts": box(x0, y0, x1, y1)} if callouts else {}

    def edge_nodes_at_borders():
        return [
            node("hscallout_left", omit, positions=square(-300, -200, -280, 200), **text_of(-300, 200, -280, 180)),
            node("hscallout_right", omit, positions=square(280, -200, 300, 200), **text_of(280, 200, 300, 180)),
            node("hscallout_top", omit, positions=square(-300, 200, 300, 220), **text_of(-300, 220, 300, 200)),
            node("hscallout_bottom", omit, positions=square(-300, -220, 300, -200), **text_of(-300, -180, 300, -200))]

    def edge_nodes_beside():
        # The rectangle the edges are kept to is the text's own box: the
        # callout's left, its first line's bottom, the name's width and a
        # line's height (the placement grows it by the further lines).
        return [node(name, omit, positions=square(0, -20, 300, 0), **text_of(0, 0, 300, -20))
                for name in ("hscallout_left", "hscallout_right", "hscallout_top", "hscallout_bottom")]

    placed = {"transform": [1, 0, 0, 0, 1, 0, 0, 0, 1, *RADAR_CENTRE]} if radar else {}
    triangle = TARGET_BLIP if radar else {"colours": [(0.2, 0.8, 0.2, 1)]}
    objective = OBJECTIVE_BLIP if radar else {"colours": [(0.9, 0.9, 0.2, 1)]}
    radar = node("radargroup", omit, children=[
        node("dangermeter", omit), node("environmentalmeter", omit), node("playermarker", omit),
        node("northindicator", omit), node("radar", omit, children=[node("radarbase", omit, texture="RADAR")]),
        node("selected_waypoint", omit), node("radartriangle", omit, **triangle),
        node("radarsquare", omit, **objective)], **placed)
    children = [
        node("fptarget", omit, **(crosshair(*AIM_SIGHT) if sight else {})), node("target_lock", omit, **(frame_bars(*LOCK_RETICLE) if lock else {})), node("target_lockswitch", omit), radar,
        node("infobar", omit, texts=box(-200, -180, 200, -200) if infobar_text else []),
        node("armorhealthmeter", omit, children=[
            node("healthmeter", omit, **(meter_bar(*HEALTH_BAR) if meters else {})),
            node("armormeter", omit, **(meter_bar(*ARMOUR_BAR) if meters else {}))]),
        node("gadgeticon", omit),
        node("weaponselectpanel", omit, children=[node("ammocount", omit, texts=box(150, -150, 250, -170))],
             **({"texts": box(WEAPON_BOX[0], WEAPON_BOX[1], WEAPON_BOX[2], WEAPON_BOX[3])} if weapon else {})),
        # Wide enough for an agent's name and for its bracketed code name,
        # each on its line: a name over a figure that wrapped took a third
        # line, which ran down into the ticker below a near figure.
        # On the made-up level the name stands above the point its figure
        # projects to (the body's centre), over the figure's head when near,
        # so a near figure's name stays clear of the ticker's box below.
        node("hscallout", omit, texts=box(0, 56, 300, 36) if name_edges else box(0, 0, 300, -20)),
        *(edge_nodes_beside() if name_edges else edge_nodes_at_borders()),
        # The map's callout of the player: on the made-up level wide enough
        # for the agent's name and bracketed code name on one line.
        node("origincallout2", omit, **text_of(0, 0, 240 if name_edges else 80, -20)), node("nofire", omit)]
    if callouts:
        children += [node("reticlea", omit), node("reticleb", omit)]
    if pickup:
        children += pickup_menu_nodes()
    return ie_file(node("root", (), children=children))[0]


# The made-up level's map sprites, in world units before the map's sprite
# scale: points (x, depth, y) of a shape lying flat under the map's camera,
# in white so that they show their marker's colour: a long arrow for a
# target and the player, a square for an objective.
MAP_ARROW = {"positions": [(0, 0, 3.0), (-1.6, 0, -1.8), (1.6, 0, -1.8)], "colours": [(1, 1, 1, 1)],
             "faces": [[0, 1, 2, 0, 0, 0, 0, 0, 0]]}
MAP_SQUARE = {"positions": [(-1.5, 0, -1.5), (1.5, 0, -1.5), (1.5, 0, 1.5), (-1.5, 0, 1.5)],
              "colours": [(1, 1, 1, 1)], "faces": [[0, 1, 2, 0, 0, 0, 0, 0, 0], [0, 2, 3, 0, 0, 0, 0, 0, 0]]}


def iamap(omit=(), drawn=False):
    """drawn: the sprites are drawn shapes (the made-up level's map)."""
    arrow = MAP_ARROW if drawn else {}
    square_sprite = MAP_SQUARE if drawn else {}
    children = [node("radartrianglelong", omit, **arrow), node("radarobjectivebig", omit, **square_sprite),
                node("radarobjectivesel", omit, **square_sprite), node("playerarrow", omit, **arrow)]
    return ie_file(node("root", (), children=children))[0]


def ialobbyn():
    """The front end's LAN lobby screen: its menu items, brackets, label and
    game-row template, each with a TEXT frame, and its animated parts."""
    texts = ["creategame", "bracketsb", "joingame", "bracketsa", "triangle", "bracketsc"]
    animated = ["smalltext", "filmstrip", "dotsbottom", "bar", "background_text"]
    children = [node(name, (), texts=box(-150, 10, 150, -10)) for name in texts]
    children += [node(name, ()) for name in animated]
    return ie_file(node("IALOBBYN", (), children=children))[0]


LACKING = ["radargroup", "gadgeticon", "healthmeter", "armormeter", "nofire", "infobar", "weaponselectpanel",
           "ammocount", "armorhealthmeter", "hscallout", "hscallout_left", "hscallout_right", "hscallout_top",
           "hscallout_bottom", "origincallout2", "target_lock", "target_lockswitch", "radar", "selected_waypoint",
           "radartriangle", "northindicator", "playermarker"]


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit("usage: make_hud_screens.py OUTPUT.cpp (writes the HUD screens' C++ source there)")
    files = [("IARCADEN", iarcaden()), ("IAMAP", iamap()), ("IARCADEN_INFOBAR_NO_TEXT", iarcaden(infobar_text=False))]
    files += [("IARCADEN_CALLOUTS", iarcaden(callouts=True))]
    # The made-up level's HUD draws its meters.
    files += [("IARCADEN_METERS", iarcaden(meters=True))]
    # ... with the nodes a backpack's pickup menu is built on, the callouts' text frames (the
    # map's player callout), the lock reticle, the aim view's sight, the radar's blips and the weapon
    # panel's gun box.
    files += [("IARCADEN_LEVEL", iarcaden(meters=True, pickup=True, callouts=True, lock=True, radar=True,
                                            weapon=True, name_edges=True, sight=True))]
    # The made-up disc's front end serves the LAN lobby's screen.
    files += [("IALOBBYN", ialobbyn())]
    # ... and its map screen, whose sprites are drawn.
    files += [("IAMAP_LEVEL", iamap(drawn=True))]
    files += [("IARCADEN_NO_" + name, iarcaden(omit=(name,))) for name in LACKING]
    files += [("IAMAP_NO_" + name, iamap(omit=(name,))) for name in ("radartrianglelong", "radarobjectivesel")]
    lines = ["// Generated by make_hud_screens.py: the HUD's interface-element screens.",
             "#include \"hud_screen_files.h\"", "namespace tovik::test {"]
    for name, data in files:
        lines.append(f"static const std::uint8_t k_{name}[] = {{" + ",".join(str(b) for b in data) + "};")
    lines.append("const HudScreenFile kHudScreenFiles[] = {" +
                 ",\n".join(f"{{\"{name}\", k_{name}, {len(data)}}}" for name, data in files) + "};")
    lines.append(f"const std::size_t kHudScreenFileCount = {len(files)};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
