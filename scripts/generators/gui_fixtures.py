#!/usr/bin/env python3
"""Writes GUI screen (.GUI), font (.FNT) and interface-element (.IE) files for
the GUI readers' tests, built with `struct` from the file layouts alone, as a
C++ source of byte arrays with the error text (or nothing) and the consumed
byte count each file must give. Run at build time:
    python3 scripts/generators/gui_fixtures.py OUTPUT.cpp
"""

import struct
import sys


class Writer:
    def __init__(self):
        self.data = bytearray()

    def raw(self, b):
        self.data += b

    def string(self, text):
        self.data += text.encode("latin-1") + b"\0"

    def pad4(self):
        while len(self.data) % 4:
            self.data += b"\xee"  # padding is skipped, never read

    def u8(self, v):
        self.data += struct.pack("<B", v)

    def u16(self, v):
        self.data += struct.pack("<H", v & 0xFFFF)

    def u32(self, v):
        self.data += struct.pack("<I", v & 0xFFFFFFFF)

    def f32(self, *values):
        for v in values:
            self.data += struct.pack("<f", v)


TEXT_CLASSES = ["GuiTextWidget", "GuiButtonWidget"]
PLAIN_CLASSES = ["GuiWidget", "GuiBitmapWidget", "GuiTextListWidget", "GuiScrollBarWidget", "GuiCharacterDisplay",
                 "GuiSliderWidget", "GuiTextArrayWidget", "GuiWeaponDisplay", "GuiMLTextWidget", "GuiMissionList",
                 "GuiChatWindow", "GuiSubTitleDisplay", "GuiAgentDisplay", "GuiWeaponStats", "GuiQuickChat",
                 "GuiNetMessageArray", "GuiMissionStatList"]


def gui_node(w, cls, name="", deco="", children=(), clips=None, name_override=None):
    w.string(cls)
    w.string(deco)
    w.string(name_override if name_override is not None else name)
    w.pad4()
    w.f32(1.0, 2.0, 3.0, 4.0)
    w.u16(1)
    w.u16(0)
    if cls in TEXT_CLASSES or cls == "GuiTextEditWidget":
        w.string("$HELLO")
        w.string("callout")
        w.pad4()
        w.f32(0.25, 0.5, 0.75)
        w.u32(0x1234)
    if cls == "GuiTextEditWidget":
        w.u32(12)
        w.u16(1)
    if deco == "GuiInterfaceDecorator":
        w.string("HUD")
        w.string("node_a")
        w.pad4()
        w.f32(*[float(i) for i in range(12)])
        clips = clips or []
        w.u16(len(clips))
        for clip in clips:
            w.string(clip)
            w.pad4()
            w.u16(0x101)
            w.u16(3)
            w.u16(30)
    w.u16(len(children))
    for child in children:
        child(w)


def gui_file(root, version=7, byte3=0x99, trailing=b""):
    w = Writer()
    w.raw(b"GUI")
    w.u8(byte3)
    w.u16(version)
    root(w)
    size = len(w.data)
    w.raw(trailing)
    return bytes(w.data), size


def chain(depth, cls="GuiWidget"):
    def node(w, d=0):
        gui_node(w, cls if d else "GuiWidget", children=[lambda w2, d2=d + 1: node(w2, d2)] if d < depth else [])
    return node


def gui_fixtures():
    out = []

    def ok(name, built):
        data, consumed = built
        out.append(("gui", name, data, "", consumed))

    def bad(name, built, message, offset):
        data = built[0] if isinstance(built, tuple) else built
        if offset == "size":
            offset = len(data)
        out.append(("gui", name, data, f"GUI: {message} at offset {offset}", 0))

    ok("gui_smallest", gui_file(lambda w: gui_node(w, "GuiWidget")))
    every = [lambda w, c=c: gui_node(w, c, name="text") for c in TEXT_CLASSES + ["GuiTextEditWidget"]]
    every += [lambda w, c=c: gui_node(w, c, name="plain_" + c) for c in PLAIN_CLASSES]
    every += [lambda w: gui_node(w, "GuiBitmapWidget", name="decorated", deco="GuiInterfaceDecorator",
                                 clips=["open", "close_clip"])]
    ok("gui_every_kind", gui_file(lambda w: gui_node(w, "GuiWidget", name="root", deco="GuiInterfaceDecorator",
                                                     children=every), trailing=b"ignored bytes"))
    ok("gui_deep_64", gui_file(chain(64)))
    bad_deep = gui_file(chain(65))[0]
    # the 66th record starts where the 65th's child list ends
    w = Writer()
    w.raw(b"GUI\0")
    w.u16(1)
    depth_offsets = []
    def deep(w2, d=0):
        if d == 65:
            depth_offsets.append(len(w2.data))
        gui_node(w2, "GuiWidget", children=[lambda w3, d3=d + 1: deep(w3, d3)] if d < 65 else [])
    deep(w)
    bad("gui_deep_65", bytes(w.data), "widget tree deeper than 64 levels", depth_offsets[0])
    ok("gui_name_300", gui_file(lambda w: gui_node(w, "GuiWidget", name_override="n" * 300)))
    long_deco = gui_file(lambda w: gui_node(w, "GuiWidget", deco="D" * 126))[0]
    bad("gui_decorator_126", long_deco, "name of 0x7e or more bytes is truncated by the loader (not hosted)", 6 + 10 + 127)
    long_class = b"GUI\0\1\0" + b"C" * 126 + b"\0" + b"\0"
    bad("gui_class_126", long_class, "name of 0x7e or more bytes is truncated by the loader (not hosted)", 6 + 128)
    class_125 = b"GUI\0\1\0" + b"C" * 125 + b"\0" + b"\0"
    bad("gui_class_125_unknown", class_125, "root class '" + "C" * 125 + "' is not GuiWidget", 6 + 127)
    bad("gui_lower_case_class", gui_file(lambda w: gui_node(w, "GuiWidget", children=[
        lambda w2: gui_node(w2, "guitextwidget")]))[0], "widget class 'guitextwidget' has no hosted Load", 57)
    bad("gui_root_button", gui_file(lambda w: gui_node(w, "GuiButtonWidget"))[0],
        "root class 'GuiButtonWidget' is not GuiWidget", 23)
    data = gui_file(lambda w: gui_node(w, "GuiWidget", deco="GuiOtherDecorator"))[0]
    bad("gui_other_decorator", data, "decorator class 'GuiOtherDecorator' is not hosted", len(data) - 2)
    data = gui_file(lambda w: gui_node(w, "GuiWidget", deco="GuiInterfaceDecorator", clips=["open"]))[0]
    cut = data[:data.index(b"open") + 2]
    bad("gui_clip_name_truncated", cut, "read past the end of the file", "size")
    return out


def fnt_file(version, revision, count=None, glyphs=142, name="font_tex.tdx", field=None, space=7, kerning=None,
             trailing=b"", glyph_span=None):
    w = Writer()
    w.u8(version)
    w.u8(revision)
    encoded = name.encode("latin-1") + b"\0"
    length = len(encoded) if field is None else field
    w.u8(length)
    w.raw(encoded)
    while len(w.data) < 3 + length:
        w.raw(b"\xdd")
    w.data = w.data[:max(len(w.data), 3 + length)]
    w.u8(0x5A)  # header byte
    w.u8(16)  # line height
    if version == 3:
        w.u8(count)
        glyphs = count
    for g in range(glyphs):
        if glyph_span is None:
            w.f32(g / 200.0, (g + 1) / 200.0, 0.125, 0.25)
        else:
            w.f32(g * glyph_span, (g + 1) * glyph_span, 0.125, 0.25)
    w.u8(space)
    if kerning is None:
        w.u8(0)
    else:
        w.u8(1)
        w.raw(bytes((kerning(i) & 0xFF) for i in range(glyphs * glyphs)))
    size = len(w.data)
    w.raw(trailing)
    return bytes(w.data), size


def fnt_fixtures():
    out = []

    def ok(name, built):
        out.append(("fnt", name, built[0], "", built[1]))

    def bad(name, data, message, offset):
        out.append(("fnt", name, data, f"FNT: {message} at offset {offset}", 0))

    ok("fnt_v3_180_kerned", fnt_file(3, 0, count=180, kerning=lambda i: (i * 7) % 256 - 128))
    data = fnt_file(3, 0, count=181)[0]
    name_end = 3 + len("font_tex.tdx") + 1
    bad("fnt_v3_181", data, "glyph count of 0xb5 or more (the loader abandons the font)", name_end + 3)
    ok("fnt_v2_r4", fnt_file(2, 4))
    data = fnt_file(2, 3)[0]
    bad("fnt_v2_r3", data, "space width computed from the texture (version < 3 font, not hosted)", name_end + 2 + 142 * 16)
    ok("fnt_v4", fnt_file(4, 0, kerning=lambda i: 1))
    data = fnt_file(0, 9)[0]
    bad("fnt_v0", data, "space width computed from the texture (version < 3 font, not hosted)", name_end + 2 + 142 * 16)
    # The name's zero byte lies past 3 + L: the whole name is read, reading goes on at 3 + L.
    # The name's zero byte lies past 3 + L: the whole name is read, and reading
    # goes on at 3 + L, inside the name (header byte, line height, count 2).
    short = bytes([3, 0, 4]) + b"abcd" + bytes([0x5A, 16, 2]) + b"\0" + bytes(31) + bytes([5, 0])
    out.append(("fnt", "fnt_short_name_field", short, "", len(short)))
    # Every glyph 1/32 of the texture wide (6 pixels on a 192-pixel texture,
    # 8 with the advance) and a 5-pixel space: the subtitle layout's font.
    ok("fnt_fixed_width", fnt_file(3, 0, count=95, space=5, glyph_span=1 / 32))
    ok("fnt_lower_case_name", fnt_file(3, 0, count=2, name="lower_\xe9.tdx"))
    ok("fnt_no_kerning_trailing", fnt_file(3, 1, count=2, trailing=b"\x01\x02\x03"))
    data = fnt_file(3, 0, count=4, kerning=lambda i: 0)[0][:-5]
    bad("fnt_kerning_truncated", data, "read past the end of the file", len(data) - 11)
    data = fnt_file(3, 0, count=4)[0][:name_end + 3 + 20]
    bad("fnt_glyph_truncated", data, "read past the end of the file", name_end + 3 + 20)
    bad("fnt_long_name", fnt_file(3, 0, count=1, name="N" * 126)[0],
        "name of 0x7e or more bytes is truncated by the loader (not hosted)", 3 + 127)
    return out


def node_lists(w, tracks, texts, children):
    """The track, text and child lists that end a node record."""
    for records in (tracks, texts, children):
        w.u32(len(records))
        for record in records:
            record(w)


def ie_node(w, name="node", texture="tex.tdx", version=2, depth_children=(), full=False, tracks=(), texts=(),
            counts=None):
    w.string(name)
    w.string(texture)
    w.pad4()
    w.f32(*[float(i) / 4 for i in range(12)])
    if full:
        w.u32(2)
        w.f32(1, 2, 3, 4, 5, 6)
        w.u32(1)
        w.f32(0.5, 0.25)
        w.u32(1)
        w.f32(1, 0.5, 0.25, 1)
        w.u32(1)
        for i in range(9):
            w.u32(i % 2)
    else:
        for _ in range(4):
            w.u32(0)
    node_lists(w, tracks, texts, depth_children)


def scalar_track(name, keys=1):
    def write(w):
        w.string(name)
        w.pad4()
        w.u32(keys)
        for k in range(keys):
            w.f32(float(k), 0.5)
    return write


def vertex_track(sub_tracks):
    def write(w):
        w.string("VERTEX")
        w.pad4()
        w.u32(sub_tracks)
        for s in range(sub_tracks):
            w.u32(2)
            w.f32(0, s, 0, 0, 10, s, 1, 1)
    return write


def diffuse_track(w):
    w.string("DIFFUSE")
    w.pad4()
    w.u32(2)
    w.f32(0, 1, 1, 1, 15, 0, 0.5, 1)


def text_points(kind, count, *points):
    def write(w):
        w.string(kind)
        w.pad4()
        if count is not None:
            w.u32(count)
        for p in points:
            w.f32(*p)
    return write


def text_record(kind, count=None, points=1):
    return text_points(kind, count, *[(float(p), 2.0, 3.0) for p in range(points)])


def ie_file(root, version=2, head=b"\x11\x22", trailing=b""):
    w = Writer()
    w.raw(head)
    w.u16(version)
    root(w)
    size = len(w.data)
    w.raw(trailing)
    return bytes(w.data), size


def ie_chain(depth):
    def node(w, d=0):
        ie_node(w, name=f"n{d}", depth_children=[lambda w2, d2=d + 1: node(w2, d2)] if d < depth else [])
    return node


def ie_fixtures():
    out = []

    def ok(name, built):
        out.append(("ie", name, built[0], "", built[1]))

    def bad(name, data, message, offset):
        out.append(("ie", name, data, f"IE: {message} at offset {offset}", 0))

    scalars = ["OPACITY", "ROT_X", "ROT_Y", "ROT_Z", "UVOFF_U", "UVOFF_V", "UVSCL_U", "UVSCL_V"]
    tracks = [vertex_track(2), diffuse_track] + [scalar_track(n) for n in scalars]
    ok("ie_full", ie_file(lambda w: ie_node(w, name="root", full=True, tracks=tracks,
                                            texts=[text_record("TEXT", 2, 2), text_record("NEXT")],
                                            depth_children=[lambda w2: ie_node(w2, name="child", texture="")]),
                          trailing=b"more"))
    ok("ie_v1_text", ie_file(lambda w: ie_node(w, texts=[text_record("TEXT")]), version=1))
    ok("ie_v2_text_counts", ie_file(lambda w: ie_node(w, texts=[text_record("TEXT", 0), text_record("TEXT", 1),
                                                               text_record("TEXT", 2, 2)])))
    ok("ie_negative_version_text", ie_file(lambda w: ie_node(w, texts=[text_record("TEXT", 1)]), version=0xFFFF))
    ok("ie_zero_keys", ie_file(lambda w: ie_node(w, tracks=[scalar_track("ROT_Z", 0), vertex_track(0)])))
    ok("ie_deep_64", ie_file(ie_chain(64)))
    for lower in ["vertex", "opacity"]:
        data = ie_file(lambda w, n=lower: ie_node(w, tracks=[scalar_track(n)]))[0]
        bad("ie_track_" + lower, data, f"unknown IE track '{lower}' (not hosted)", 4 + 5 + 8 + 3 + 48 + 16 + 4 + 8)
    data = ie_file(lambda w: ie_node(w, texts=[text_record("LINK")]))[0]
    bad("ie_text_link", data, "unknown IE text record 'LINK' (not hosted)", 4 + 5 + 8 + 3 + 48 + 16 + 4 + 4 + 5 + 3)
    data = ie_file(lambda w: ie_node(w, texts=[text_record("TEXT", 1 << 30, 0)]))[0]
    bad("ie_text_2_to_30", data, "read past the end of the file", len(data) - 4)
    return out


def screen_node(w, name, texture="", transform=None, positions=(), colours=(), faces=(), tracks=(), texts=(),
                children=()):
    """A node record with chosen contents, for the screens built from files."""
    w.string(name)
    w.string(texture)
    w.pad4()
    w.f32(*(transform or [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]))
    w.u32(len(positions))
    for p in positions:
        w.f32(*p)
    w.u32(0)
    w.u32(len(colours))
    for c in colours:
        w.f32(*c)
    w.u32(len(faces))
    for face in faces:
        for word in face:
            w.u32(word)
    node_lists(w, tracks, texts, children)


def ie_screen_fixtures():
    """Files that interface-element screens are built from."""
    out = []

    def ok(name, built):
        out.append(("ie", name, built[0], "", built[1]))

    def node(*args, **kwargs):
        return lambda w: screen_node(w, *args, **kwargs)

    glow = node("glow")
    icon = node("icon", "icon", colours=[(1, 1, 1, 0.5)], children=[glow])
    panel = node("panel", "panel", colours=[(1, 0.5, 0, 1)], faces=[[0x12345, 1, 2, 3, 4, 5, 0xFFFF0006, 7, 8]],
                 texts=[text_points("TEXT", 2, (10, 0.5, 20), (110, 0.5, -30)), text_points("NEXT", None, (4, 5, 6))],
                 children=[icon])
    row = node("row", texts=[text_points("TEXT", 1, (7, 1, 8))], children=[node("preview")])
    same = node("same", texts=[text_points("TEXT", 2, (3, 3, 3), (3, 3, 3))])
    plain = node("plain", "plain")
    ok("ie_screen_tree", ie_file(node("root", children=[panel, row, same, plain])))
    ok("ie_screen_preview", ie_file(node("root", children=[node("first"), node("preview")])))
    ok("ie_screen_texture_121", ie_file(node("root", children=[node("long", "T" * 121)])))
    ok("ie_screen_texture_122", ie_file(node("root", children=[node("long", "T" * 122)])))
    ok("ie_screen_vertex_past", ie_file(node("root", positions=[(0, 0, 0)], tracks=[vertex_track(2)])))

    # A level's loading screen: the panel group with its four animations, the
    # textured backdrop, the hidden elements and four text boxes (file points
    # are x, depth, y; GUI y grows upwards).
    def box(x0, y0, x1, y1):
        return [text_points("TEXT", 2, (x0, 0.5, y0), (x1, 0.5, y1))]

    panels = node("background_panels_group", children=[node("filmstrip"), node("dotsbottom"), node("bar"),
                                                        node("background_text")])
    loading = [panels, node("backgroundbitmap", "backdrop"), node("pressx"),
               node("loading_data_text", texts=box(-300, -150, 300, -200)), node("host"), node("whiteflash"),
               node("backgroundmap1"), node("backgroundmap2"), node("levelname1", texts=box(-250, 180, 250, 150)),
               node("levelname2", texts=box(-250, 140, 250, 110)), node("briefing", texts=box(-250, 90, 250, -60))]
    ok("loading_screen", ie_file(node("root", children=loading)))

    # The HUD's pickup menu: the menu with its two entry panels and two
    # captions, the three buttons and the two drop captions, each with a text box.
    menu = node("itempickupmenu", children=[node(name, texts=box(-50, 10, 50, -10)) for name in
                                            ("panel1", "panel2", "inventorytextpanel", "pickuptextpanel")])
    buttons = [node(name, texts=box(-20, 5, 20, -5)) for name in ("trianglebutton", "xbutton", "triangle_drop",
                                                                   "x_drop")]
    ok("pickup_menu_hud", ie_file(node("root", children=[menu] + buttons)))
    return out


def main():
    fixtures = gui_fixtures() + fnt_fixtures() + ie_fixtures() + ie_screen_fixtures()
    lines = [
        "// Generated by scripts/generators/gui_fixtures.py: GUI, font and interface-element",
        "// files with the error text (empty when the file is read) and consumed count each gives.",
        "#include \"gui_fixture_files.h\"",
        "namespace tovik::test {",
    ]
    for kind, name, data, error, consumed in fixtures:
        lines.append(f"static const std::uint8_t k_{name}[] = {{" + ",".join(str(b) for b in data) + (
            "0" if not data else "") + "};")
    entries = []
    for kind, name, data, error, consumed in fixtures:
        escaped = error.replace("\\", "\\\\").replace("\"", "\\\"")
        entries.append(f"{{\"{kind}\", \"{name}\", k_{name}, {len(data)}, \"{escaped}\", {consumed}}}")
    lines.append("const GuiFixtureFile kGuiFixtureFiles[] = {" + ",\n".join(entries) + "};")
    lines.append(f"const std::size_t kGuiFixtureFileCount = {len(fixtures)};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="latin-1") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
