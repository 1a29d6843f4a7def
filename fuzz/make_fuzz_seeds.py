#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets whose readers stop early on random
bytes: each target's seeds land in OUT/<short name>/ (the target's name
without "tovik_" and "_fuzz"), files that get past the first fields so the
fuzzer starts where the reader's decisions are.

    fuzz/make_fuzz_seeds.py OUT

scripts/fuzz.sh runs it before the targets; every seed is built here from the
layout its reader documents, none is typed in as bytes.
"""
import os
import struct
import subprocess
import sys

SEEDS = {}


def seed(short):
    def register(fn):
        SEEDS[short] = fn
        return fn
    return register


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


# --- the NPC transfer record -------------------------------------------------
# 736 bytes; the first word the reader decides on is the target's identity at
# 464, then four perception entries of 64 bytes from 480 (identity at +8), the
# route buffer's start, goal and capacity at 452..463.
def transfer_record(target, entries, start, goal, capacity, current=0):
    record = bytearray(736)
    for i in range(4):
        record[272 + 4 * i:276 + 4 * i] = f32(float(i))  # last known position
    record[288:292] = f32(25.0)  # sight range
    record[292:296] = f32(0.7)  # view half angle
    record[320:336] = f32(4.0) + f32(0.0) + f32(0.0) + f32(1.0)  # follower target
    record[396:400] = i32(current)
    record[400:404] = i32(min(current + 1, 3))
    record[404:408] = i32(-1)
    record[408:412] = i32(-1)
    record[432:448] = f32(0.0) + f32(0.0) + f32(0.0) + f32(1.0)
    record[448:452] = i32(goal)
    record[452:456] = i32(start)
    record[456:460] = i32(goal)
    record[460:464] = i32(capacity)
    record[464:468] = i32(target)
    for i in range(4):
        identity = entries[i] if i < len(entries) else -1
        at = 480 + 64 * i
        record[at + 8:at + 12] = i32(identity)
        record[at + 16:at + 32] = f32(1.0) + f32(2.0) + f32(3.0) + f32(1.0)
    return bytes(record)


@seed("npc_transfer_record")
def npc_transfer_record():
    return {
        # Nothing to look up and no route: the plain copy.
        "none.rec": transfer_record(-1, [], -1, -1, 0),
        # A target the level knows (odd objects are known to the targets).
        "target_known.rec": transfer_record(1, [2, 3], -1, -1, 8),
        # A target that joins the targets, entries of which one is unknown.
        "target_added.rec": transfer_record(2, [1, 40, 5, -1], -1, -1, 8),
        # Routes rebuilt along the four-node line, both ways and to itself.
        "route_forward.rec": transfer_record(-1, [], 0, 3, 8),
        "route_back.rec": transfer_record(3, [0], 3, 0, 2, current=3),
        "route_same.rec": transfer_record(-1, [7], 1, 1, 0, current=1),
        # A start node the level does not have.
        "route_outside.rec": transfer_record(-1, [], 9, 0, 8),
    }


# The NPC copy hooks: the hook (0: the NPC is this console's AI again, 1: it
# continues from its dropped owner's state), then the same records.
@seed("npc_copy_hooks")
def npc_copy_hooks():
    records = npc_transfer_record()
    seeds = {}
    for name, record in records.items():
        stem = name[:-len(".rec")]
        seeds[stem + ".convert"] = bytes([0]) + record
        seeds[stem + ".restore"] = bytes([1]) + record
    return seeds


# --- the console sound module (a 32-bit little-endian ELF file) -------------
def elf_file(sections, names_last=True):
    """sections: (name, load address, bytes); the name table is added."""
    names = b"\0"
    offsets = []
    for name, _, _ in sections:
        offsets.append(len(names))
        names += name.encode() + b"\0"
    shstr_name = len(names)
    names += b".shstrtab\0"
    body = bytearray()
    placed = []
    at = 52
    for _, address, data in sections:
        placed.append((at + len(body), address, len(data)))
        body += data
        while len(body) % 4:
            body += b"\0"
    names_at = at + len(body)
    body += names
    while len(body) % 4:
        body += b"\0"
    table = at + len(body)
    headers = [b"\0" * 40]  # the null section
    for (offset, address, size), name_offset in zip(placed, offsets):
        headers.append(u32(name_offset) + u32(1) + u32(3) + u32(address) + u32(offset) + u32(size) +
                       u32(0) * 2 + u32(4) + u32(0))
    names_header = u32(shstr_name) + u32(3) + u32(0) * 2 + u32(names_at) + u32(len(names)) + \
        u32(0) * 2 + u32(1) + u32(0)
    if names_last:
        headers.append(names_header)
        index = len(headers) - 1
    else:
        headers.insert(1, names_header)
        index = 1
    ident = b"\x7fELF" + bytes([1, 1, 1, 0]) + b"\0" * 8
    header = ident + struct.pack("<HHIIIIIHHHHHH", 2, 8, 1, 0x1000, 0, table, 0, 52, 32, 0, 40,
                                 len(headers), index)
    return header + bytes(body) + b"".join(headers)


# A module of the console's own kind as the real toolchain makes it (clang for
# 32-bit little-endian MIPS, ld.lld, llvm-objcopy): a table in .rodata, words
# in .data, scratch in .bss, code, relocations, symbols and the MIPS sections
# the hand-made files lack. Where the tools are missing these seeds are left
# out and the hand-made ones still serve.
MODULE_SOURCE = """
const unsigned int pitch_table[16] = {0x1000, 0x10F3, 0x11F5, 0x1306, 0x1428, 0x155B, 0x16A0,
                                      0x17F9, 0x1966, 0x1AE8, 0x1C82, 0x1E34, 0x2000, 0x21E7,
                                      0x23EB, 0x260D};
const char bank_name[] = "SNDBANK";
unsigned int voice_address[8] = {0x4000, 0x8000, 0xC000, 0x10000, 0x14000, 0x18000, 0x1C000,
                                 0x20000};
unsigned int volume = 0x3FFF;
unsigned int scratch[64];
unsigned int voice_pitch(unsigned int voice, unsigned int note) {
    scratch[voice & 63] = pitch_table[note & 15];
    return voice_address[voice & 7] + volume + (unsigned int)bank_name[note & 7];
}
"""


def toolchain_modules():
    import shutil
    import tempfile
    clang, lld, objcopy = shutil.which("clang"), shutil.which("ld.lld"), shutil.which("llvm-objcopy")
    if not clang:
        return {}
    made = {}
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "module.c")
        with open(source, "w") as f:
            f.write(MODULE_SOURCE)

        def run(*command):
            return subprocess.run(command, capture_output=True).returncode == 0

        def keep(name, path):
            with open(path, "rb") as f:
                made[name] = f.read()

        little = os.path.join(tmp, "little.o")
        if run(clang, "--target=mipsel-unknown-none-elf", "-march=mips2", "-ffreestanding", "-O1",
               "-c", source, "-o", little):
            keep("clang_object.o", little)
            if lld:
                linked = os.path.join(tmp, "linked.elf")
                if run(lld, "-m", "elf32ltsmip", "-Ttext=0x1000", "-e", "voice_pitch", little,
                       "-o", linked):
                    keep("lld_module.elf", linked)
                    if objcopy:
                        stripped = os.path.join(tmp, "stripped.elf")
                        if run(objcopy, "--strip-all", linked, stripped):
                            keep("lld_module_stripped.elf", stripped)
                        lone = os.path.join(tmp, "lone.elf")
                        if run(objcopy, "--remove-section=.data", "--remove-section=.bss", linked,
                               lone):
                            keep("lld_module_no_data.elf", lone)
        # The same module for big-endian MIPS: a real ELF file whose words
        # read the other way round.
        big = os.path.join(tmp, "big.o")
        if run(clang, "--target=mips-unknown-none-elf", "-march=mips2", "-ffreestanding", "-O1",
               "-c", source, "-o", big):
            keep("clang_object_big_endian.o", big)
    return made


@seed("sound_module")
def sound_module():
    rodata = b"".join(u32(0x00080000 + 16 * i) for i in range(16)) + bytes(range(64))
    data = b"".join(u32(0x4000 * (i + 1)) for i in range(8))
    text = b"".join(u32(0x03E00008) for _ in range(4))
    seeds = {
        "module.elf": elf_file([(".text", 0x1000, text), (".rodata", 0x2000, rodata),
                                (".data", 0x3000, data), (".bss", 0x4000, b"")]),
        "names_first.elf": elf_file([(".rodata", 0x2000, rodata), (".data", 0x3000, data)],
                                    names_last=False),
        "data_only.elf": elf_file([(".data", 0x3000, data)]),
    }
    seeds.update(toolchain_modules())
    # The sound tests' modules, made by binutils with the sections at the
    # engine's own addresses (the grain handler table, the random table and
    # the reverb sizes), so the engine starts over them.
    tests = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "game", "sound")
    sys.path.insert(0, tests)
    sys.dont_write_bytecode = True  # nothing written into the source tree
    try:
        import make_sound_module
        for how, data, _ in make_sound_module.made_modules():
            seeds[f"binutils_{how}.elf"] = data
    except (ImportError, OSError, subprocess.CalledProcessError):
        pass  # binutils missing: the other seeds still serve
    finally:
        sys.path.remove(tests)
    return seeds


# --- the options file QKV.CFG (36 bytes) -------------------------------------
def options_record(aim, rumble, sfx, voice, music, mode, gamma, video):
    return (u32(1) + bytes([aim, rumble, 1, 0]) + f32(sfx) + f32(voice) + f32(music) + u32(mode) +
            bytes([1, 1, 0, 0]) + f32(gamma) + u32(video))


@seed("options_record")
def options_record_seeds():
    return {
        "defaults.cfg": options_record(0, 1, 0.8, 1.0, 0.8, 0, 0.0, 0),
        "edges.cfg": options_record(1, 0, 0.0, 1.0, 0.0, 1, 1.0, 1),
    }


# --- the GRP section: the target's three leading bytes, then the file --------
def grp_file(groups):
    body = b"GRP\0" + u32(len(groups))
    for group in groups:
        body += u32(len(group)) + b"".join(u32(node) for node in group)
    return body


@seed("grp_sections")
def grp_sections():
    one = grp_file([[0, 1, 2], [2, 3]])
    return {
        "two_groups.bin": bytes([8, 0, 0]) + one,
        "after_header.bin": bytes([4, 16, 0]) + b"POP\0" + u32(70) + u32(0) * 2 + grp_file([[1], [], [3, 0]]),
        "cut_short.bin": bytes([8, 0, len(one) - 4]) + one,
    }


# --- the figures' light tables ------------------------------------------------
LIGHT_HEADER = "LIGHTS\r\nname number, node type position target direction up, colour, intensity\r\n"


def light_line(name, number, kind, direction, colour, intensity):
    d = " ".join("%g" % v for v in direction)
    c = " ".join("%g" % v for v in colour)
    return "%s %d, root %s 0 0 0  0 0 0  %s  0 0 1,  %s, %g\r\n" % (name, number, kind, d, c, intensity)


@seed("light_rig")
def light_rig():
    three = (light_line("key", 0, "DIRECTIONAL", (0.6, 0.8, -0.5), (1, 1, 1), 0.85) +
             light_line("fill", 1, "DIRECTIONAL", (-1.0, 0.4, -0.2), (1, 1, 1), 0.4) +
             light_line("spot", 2, "SPOT", (0, -1, 0), (1, 0.5, 0), 1.0))
    five = "".join(light_line("l%d" % i, i, "DIRECTIONAL", (i, 1, 0), (0.5, 0.5, 0.5), 0.2)
                   for i in range(5))
    return {
        "three.txt": LIGHT_HEADER + three,
        "five.txt": "preamble\n" + LIGHT_HEADER + five,
        "zero_direction.txt": LIGHT_HEADER + light_line("z", 0, "DIRECTIONAL", (0, 0, 0), (1, 1, 1), 1),
    }


# --- replacement image files: the target's four leading bytes, then the file -
def png_file(width, height, colour_type=6):
    import zlib
    channels = {2: 3, 6: 4, 0: 1}[colour_type]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes((x * 16 + y * 8 + c * 40) & 0xFF for x in range(width)
                                  for c in range(channels)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def dds_file(width, height, levels, four_cc=b"DXT1"):
    block = 8 if four_cc == b"DXT1" else 16
    header = bytearray(128)
    header[0:4] = b"DDS "
    header[4:8] = u32(124)
    header[8:12] = u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000)
    header[12:16] = u32(height)
    header[16:20] = u32(width)
    header[28:32] = u32(levels)
    header[76:80] = u32(32)
    header[80:84] = u32(0x4)
    header[84:88] = four_cc
    header[108:112] = u32(0x1000 | 0x400000 | 0x8)
    body = b""
    for level in range(levels):
        w, h = max(1, width >> level), max(1, height >> level)
        body += bytes(((w + 3) // 4) * ((h + 3) // 4) * block)
    return bytes(header) + body


@seed("replacement_decode")
def replacement_decode():
    return {
        "rgba.png": bytes([0, 4, 4, 0]) + png_file(16, 8),
        "rgb_alpha_capped.png": bytes([2, 2, 2, 3]) + png_file(32, 32, 2),
        "raw_planes.png": bytes([4, 8, 8, 0]) + png_file(8, 8),
        "dxt1.dds": bytes([1, 4, 4, 0]) + dds_file(16, 16, 5),
        "dxt5_capped.dds": bytes([1, 2, 2, 3]) + dds_file(32, 16, 6, b"DXT5"),
    }


# --- a mods folder and its settings: pieces between NUL bytes ----------------
@seed("mods_panel_state")
def mods_panel_state():
    def folder(settings, files):
        return "\0".join([settings] + [part for pair in files for part in pair])
    return {
        "two_mods.txt": folder("mods_enabled=1\nmod.quiet=1\n", [
            ("Big/manifest.txt", "name=Big Mod\nversion=1.2\nauthor=Kay\npriority=5\n"),
            ("Big/textures/wall.png", "not an image"),
            ("Quiet/manifest.txt", "name=Quiet\nenabled=0\n")]),
        "broken.txt": folder("mods_enabled=0\n", [
            ("Broken/manifest.txt", "priority=high\n"), ("Empty/readme.txt", "nothing"),
            ("junk.zip", "no archive at all\n")]),
        "overrides.txt": folder("mod_volume.alpha=50\n", [
            ("alpha/manifest.txt", "name=Alpha\npriority=2\ndata_overrides=d/w.ini\n"),
            ("alpha/d/w.ini", "[PISTOL]\ndamage=3\n"),
            ("beta/manifest.txt", "name=Beta\npriority=2\n"),
            ("beta/textures/wall.png", "x")]),
    }


# --- settings files' display keys --------------------------------------------
@seed("display_settings")
def display_settings():
    return {
        "all.txt": ("fullscreen=0\naspect=wide\nhud_margin=5\nfov=120\nmovie_fill=zoom\nmovies=bars\n"
                    "render_scale=1.5\nframe_overlay=1\nframe_overlay_key=F3\nrender_thread=0\n"
                    "worker_threads=auto\nrenderer=vulkan\ngameplay_fps=60\nresolution=window\n"),
        "edges.txt": "aspect=pillarbox\nhud_margin=20\nfov=70\nrender_scale=0.25\nmovies=stretch\naspect=4:3\n",
        "value.txt": "stretch",
    }


@seed("worker_threads")
def worker_threads():
    return {"auto.txt": "auto", "none.txt": "-1", "top.txt": "64", "past.txt": "65", "signed.txt": "+7"}


@seed("lan_mod_policy")
def lan_mod_policy():
    return {name + ".txt": name for name in ("any", "Cosmetic", "NONE", "equal", "gameplay")}


# --- the launcher's command line: arguments between NUL bytes ----------------
@seed("launcher_options")
def launcher_options():
    def line(*arguments):
        return "\0".join(arguments)
    return {
        "iso.txt": line("--iso", "game.iso", "--no-dialogs", "--level", "3"),
        "card.txt": line("--card-import", "card.vq3", "--card-replace", "--launch", "--no-search"),
        "panel.txt": line("--mod-panel", "--mod-panel-script", "panel.txt", "--port-settings", "s.txt"),
        "derive.txt": line("--derive-data", "derived", "--verify-iso", "--hidden", "--help"),
    }


# --- a lobby game: its state and player count, then its description --------
@seed("lobby_game")
def lobby_game():
    def game(state, players, description):
        return i32(state) + i32(players) + description.encode()
    return {
        "open.bin": game(1, 2, "Night Raid\t4 3 0 17"),
        "spaces.bin": game(0, 1, "  two words\t2 8 5 9\0after the end"),
        "bad_limit.bin": game(1, 1, "solo 5 0 0 1"),
    }


# --- front-end test scripts ---------------------------------------------------
@seed("frontend_script")
def frontend_script():
    return {
        "steps.txt": ("# the options screen\n30 -\ncard slot0:empty\n5 cross\nkeys Agent Two\n"
                      "erase 4\n2 START\ncapture options_page\nwaitview options\n1 circle+triangle\n"),
        "waits.txt": "touch ready.flag\nwaitfile go.flag\nwaitgames 1\nwaitmission 3\n10 up+left\n"
                     "waitmessages 2\nwaitplayers 2\n1 -\n",
        "after_last.txt": "4 cross\nkeys late\n",
    }


# --- the play program's co-op and LAN options: arguments between NUL bytes --
@seed("coop_lan_options")
def coop_lan_options():
    def line(*arguments):
        return "\0".join(arguments)
    return {
        "partners.txt": line("--coop-partners", "3", "--coop-roles", "cover,hold,follow",
                             "--partner-stealth", "on", "--partner-loadout", "copy", "--coop-partner-drop", "600"),
        "lan.txt": line("--lan-play", "--lan-address", "10.0.0.5", "--lan-clock-offset", "-40",
                        "--lan-impair", "loss=5", "--lan-mod-policy", "equal", "--lan-end-results"),
        "play_as.txt": line("--coop-partner", "--play-as", "agent", "--no-coop-hud", "--no-coop-breadcrumbs"),
    }


# --- looks of the appearance registry: a variant byte, a look byte, then
# descriptions of a two-byte length each (lines ended by CR) ---------------
def look(pairs, bone="BONE_MAN", terminator="", hard="1HARD_BOD_DEFA0", skeleton="MALE.SKEL"):
    lines = [bone, "SHAPE_BASE", hard, skeleton]
    for part, texture in pairs:
        lines += [part, texture]
    lines += ["", terminator]
    return "".join(line + "\r" for line in lines).encode()


def pieces(*items):
    return b"".join(struct.pack("<H", len(item)) + item for item in items)


@seed("appearance_manifest")
def appearance_manifest():
    agent = look([("1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"), ("1GLOV_LTH_BLKA0", "1GLOV_LTH2BLKA0")])
    second = look([("1HAIR_LNG_BLNA0", "1HAIR_LNG5BLNA0"), ("1BOOT_LTH_BLKA0", "1BOOT_LTH_BLKA0")],
                  "BONE_B", "1STRA_BELTS")
    blank = look([("1HAIR_BLA_XXXA0", "1HAIR_SHT_REDA0")], "BONE_C")
    female = look([("2HAIR_SHT_BRNA0", "2HAIR_SHT_BRNA0")], "BONE_WOM", hard="2HARD_BOD_DEFA0",
                  skeleton="FEMALE.SKEL")
    return {
        "variants.bin": bytes([4, 0]) + pieces(agent, second, blank, female),
        "no_variant.bin": bytes([0xFF, 3]) + pieces(agent, second, blank, female),
        "disguise_other_sex.bin": bytes([1, 1]) + pieces(female, agent),
    }


# --- the disc's parts table: a header of column numbers, rows of names ------
@seed("parts_prn")
def parts_prn():
    return {
        "columns.prn": "10   20   30\r\nHAIR BOOT GLOV\r\nHAT       COAT\r\n\r\n5\r\nX\r\n",
        "signs.prn": "  -7 +12 99999999999999999999\r\nA B C\r\nLONGEST_NAME_15\r\n",
    }


# --- online profiles: a settings file, then a name and address ----------------
@seed("online_profiles")
def online_profiles():
    return {
        "two.txt": ("online_profile.0.name=Home\nonline_profile.0.server=127.0.0.1:10080\n"
                    "online_profile.1.name=Club\nonline_profile.1.server=localhost:7000\n"
                    "online_profile_selected=1\n\0Third\0localhost:9000"),
        "server_only.txt": "online_server=localhost:10080\nfullscreen=0\n\0LAN\0127.0.0.1",
        "bad_address.txt": "online_profile_selected=7\n\0Name\0host:port:extra",
    }


# --- the console wire's acknowledgement and disconnect payloads ---------------
@seed("console_wire_payloads")
def console_wire_payloads():
    magic = u32(0xEFF0CDAB)
    return {
        "ack.bin": bytes([1]) + u32(77),
        "disconnect.bin": magic + u32(2) + u32(0),
        "other_magic.bin": u32(0x12345678) + u32(2) + u32(0),
    }


# --- a peer's actor action: how, action, argument, notice words, flag, point --
def received_action(how, action, argument, a=-1, b=-1, value=0, flag=0, point=(0.0, 10.0, 1.5, 1.0)):
    return (bytes([how, action - 0x38, argument]) + i32(a) + i32(b) + i32(value) + bytes([flag]) +
            b"".join(f32(v) for v in point))


@seed("received_action")
def received_action_seeds():
    return {
        "fire_now.bin": received_action(0x03, 0x3B, 11, 100, 2, 0, 1),
        "reload_queued.bin": received_action(0x02, 0x3C, 0),
        "aim_point.bin": received_action(0x03, 0x39, 1, value=3),
        "aim_target.bin": received_action(0x02, 0x39, 11, 100, 4, 2),
        "aim_kind5.bin": received_action(0x05, 0x3E, 5, point=(1.0, 2.0, 3.0, 1.0)),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fuzz_seeds.py OUT")
    out = sys.argv[1]
    for short, make in SEEDS.items():
        folder = os.path.join(out, short)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())


if __name__ == "__main__":
    main()
