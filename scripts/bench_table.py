#!/usr/bin/env python3
"""Runs the benchmarks that have a peer or a goal, pinned to chosen
processors, and prints docs/benchmarks.md's table of path, ours, peer, ratio
and goal; --write puts it into the document between its markers.

    scripts/bench_table.py [--build build/linux] [--cpus 2,3] [--repetitions 5]
                           [--only REGEX] [--write]

Each benchmark executable runs once, under `taskset -c CPUS`, with a filter of
its rows' benchmarks and the given repetitions; a row reads the medians (or,
for a counter row, one counter). The executables come from the optimised
`linux` preset (`cmake --build --preset linux --target <name>`); a row whose
executable is missing says so. The level frame benchmark starts the program
under its own X server (xvfb-run -a).
"""

import argparse
import json
import os
import re
import subprocess
import sys
import shutil
import tempfile
import time

from lan_stress import cpu_list

MARK_BEGIN = "<!-- bench-table begin (scripts/bench_table.py --write) -->"
MARK_END = "<!-- bench-table end -->"


class Row:
    """One line of the table. `ours` and `peer` name benchmarks (their full
    names, arguments included); a counter row names a counter of `ours`
    instead, and `peer` is then a fixed value with its unit, or another counter
    of the same benchmark (`peer_counter`, in the same unit)."""

    def __init__(self, path, bench, ours, peer, goal, needs="", counter=None, unit="",
                 peer_value=None, display=False, repetitions=None, peer_counter=None,
                 peer_name=""):
        self.path = path
        self.bench = bench
        self.ours = ours
        self.peer = peer
        self.goal = goal  # a ratio ours / peer at most this, or None
        self.needs = needs  # what it would take, said when the goal is not met
        self.counter = counter
        self.unit = unit
        self.peer_value = peer_value
        self.display = display
        self.repetitions = repetitions
        self.peer_counter = peer_counter
        self.peer_name = peer_name


# What a row not at its goal says when nobody has profiled what it would take.
CORES = {1: "one core", 2: "two cores"}
UNANALYSED = "a profile of the path first (not yet analysed)"
MANY_NPCS = ("the game thread kept on its processors while other processes wait, which a program "
             "cannot take for itself on Linux without the privilege to lower its nice value: on two "
             "cores of a machine under load 20 to 141 the 64-NPC logic's processor time p95 stayed 1.1 "
             "to 1.6 ms (before the held pose's savings below) while its wall clock read 1.3 to 9.6 "
             "ms, and neither the workers (seven, one "
             "now that they are sized by the processors the process may run on, or none) nor the "
             "driver's rasteriser threads (two, which the driver sizes by the same mask) move it "
             "beyond the run-to-run spread: the logic waits on the time slices other processes take "
             "on its processors. "
             "The logic's own cost is read on the processor-time rows below, where it is at its goal; "
             "the wall clock on one core also counts the driver's rasteriser and the workers whenever "
             "they take the processor during the logic (a logic frame they interrupt reads long). By "
             "callgrind's counts an added NPC costs the world step 98,600 instructions a frame from 2 "
             "to 16 NPCs and 97,400 from 16 to 64 (linear in NPCs; 118,900 and 118,100 before a pose "
             "that holds still kept the skin, the world matrices and the body's bounds it had instead "
             "of working them out again, a channel at rest on its target stepped to itself and the "
             "movement list's roster was compared as bytes, which every mover asks for; 129,700 and "
             "128,800 before the physical frame's vector sums, the placements' matrices, the "
             "palette's checks and the figure's box took plain lanes on ordinary operands and the "
             "animation commands stopped copying every channel, and the navigation's check read "
             "bits), of them the animation step 27,900 (43,000 before; its skinning none while the "
             "pose holds, 12,400 before; its world matrices 1,000, 3,700 before), the physical "
             "frame 34,900 (35,500), the body's bounds 300 (5,300) and the actor's own logic 24,000: "
             "no one routine is above a thirtieth of the frame")

CPU_NPCS = ("an NPC's frame cut by about a fifth: by callgrind's counts an added NPC costs the world step "
            "97,400 instructions a frame (118,100 before a held pose kept its skin, world matrices "
            "and bounds), and 64 of them with the level's own frame are 0.8 to 1.2 ms of the game "
            "thread's processor time at load 45 to 51")

def level_growth_row(figure, counter, cache):
    """The level's growth a frame of one shutdown figure, beside the bare
    level's (the same counter with `bare_` before it)."""
    return Row(f"Level {figure} growth over 10,000 frames, shader cache {'on' if cache else 'off'}, "
               "beside the bare level's",
               "bench/port/play/level_frame/tovik_play_level_frame_bench",
               f"BM_LevelWorkingSet/frames:2500/shader_cache:{int(cache)}/iterations:1", None, None,
               counter=counter, unit="KB a frame", peer_counter="bare_" + counter,
               peer_name="the bare level", display=True, repetitions=1)


# What both MPEG-2 rows would take, from their profiles pinned to two processors.
MPEG2_WOULD_TAKE = (
    "a coefficient loop cheaper by the code (by callgrind's counts over four tenths of the "
    "decode's instructions at 720x480 and four tenths at 1080p: 47 instructions a coefficient, "
    "14 of them the dequantisation and its sign; a table laid out so that the window moves on "
    "by the entry itself, which shortens the lookup's chain, measured slower, and one table a "
    "slice giving each scan position's place, row and factor in one load saved one and a half "
    "instructions a coefficient but took more in checking that it still held), an exact "
    "transform of dense blocks cheaper than its two 16-bit halves (a sixth of the time at "
    "1080p; a DC beside the mismatch mark, most intra blocks, now takes its base value and a "
    "one-step carry, and blocks of the first and last rows alone the column pass without its "
    "zero pairs), motion compensation that meets the reference planes in the cache (a "
    "seventh; whole-sample frame predictions are now copied or averaged straight across) and "
    "reference pictures handed out without a copy (shared planes, a fortieth of the time at "
    "1080p)")

ROWS = [
    Row("Script VM loop beside Lua 5.4", "bench/game/script/tovik_game_script_bench",
        "VmLoop", "LuaLoop", 1.5,
        "fewer, wider steps and cells checked once a frame: by callgrind's counts the loop takes "
        "660 instructions an iteration beside Lua's 435 (813 before the call kept its caller's "
        "state in the callee's frame and took its argument in place), and of its time the float "
        "steps with their checks for results the console refuses take about a sixth, the "
        "dispatch a sixth, the cells' bound and kind tests a seventh and the call with its "
        "return a tenth"),
    Row("MPEG-2 720x480 stream beside libavcodec (one thread)", "bench/ground/movie/tovik_movie_bench",
        "BM_Mpeg2DecodeOurs/0", "BM_Mpeg2DecodeLibavcodec/0", 1.1,
        MPEG2_WOULD_TAKE),
    Row("MPEG-2 1080p stream beside libavcodec (one thread)", "bench/ground/movie/tovik_movie_bench",
        "BM_Mpeg2DecodeOurs/1", "BM_Mpeg2DecodeLibavcodec/1", 1.1,
        MPEG2_WOULD_TAKE),
    Row("Ogg Vorbis beside ov_read_float", "bench/ground/formats/sound_interop/tovik_sound_interop_bench",
        "BM_OurVorbisDecode", "BM_VorbisfileReadFloat", 1.0,
        "a cheaper transform (a third of the decode, in double precision, which the results "
        "keep) and residue codewords decoded several to a lookup (a third)"),
    Row("inflate 64 MiB beside libdeflate", "bench/ground/formats/tovik_formats_bench",
        "BM_Inflate64MiB_Tovik", "BM_Inflate64MiB_Libdeflate", 1.0,
        "a cheaper start of each block: the decode into a buffer it has written before runs 0.96x "
        "to 1.03x the peer's, and building each block's tables (the code lengths' sort and the "
        "main table's 2,048 entries, 406 blocks) is about 3.5 % of it; the fresh output's page "
        "faults and zeroing, which the peer pays as well, are over half of the run"),
    Row("Animation player frame beside a flat Eigen loop", "bench/game/animation/tovik_game_animation_bench",
        "BM_PlayerFrameTypical", "BM_FlatEigenTypical", 5.0,
        "a cheaper pose blend: its sampling and sums are two fifths of the frame and its "
        "matrices a tenth; the root clip now takes the blend's frame choice and checks and "
        "gathers its own finiteness checks, and the clips are found by the leaf's node once a "
        "graph and library are bound (59,150 to 54,780 instructions a frame by callgrind; beside "
        "the build before, pinned to two processors at load 4 to 8, the frame 2.75-2.80 to "
        "2.53-2.57 us, 0.92, and the 256-host frame of 9,984 leaves 2.20-2.23 to 2.12-2.15 ms, "
        "0.96)"),
    Row("rt engine reliable payloads beside a plain send burst", "bench/port/lan/tovik_lan_bench",
        "BM_RtReliable", "BM_RtPlainBurst", 1.5,
        "acknowledgements gathered over a poll, which the console's wire does not have: it "
        "answers each reliable payload at once with a 17-byte datagram of its own, so the floor "
        "is the plain burst answered datagram by datagram (next row), about 2.1x the plain burst"),
    Row("rt engine reliable payloads beside a plain burst answered datagram by datagram",
        "bench/port/lan/tovik_lan_bench", "BM_RtReliable", "BM_RtPlainBurstAnswered", 1.2,
        "the engine's own work (a sixth of the time, the rest is the system's sends and "
        "receives) halved"),
    Row("Memory image 1-byte write of run-time size beside a flat array", "bench/ground/core/tovik_core_bench",
        "BM_ImageWrite/1/0", "BM_FlatWrite<1>", 1.3,
        "the page's check taken out of the caller's loop (a run of accesses whose pages are "
        "checked once), which a size alone cannot give: a write of a run-time size now tests the "
        "page's mark once, the size's validity folded into the mark it needs, and stores 4 bytes, "
        "or the second byte at the last place and then the first, without a further test: 17 "
        "instructions with one taken branch beside the flat array's 8 (17 with three before; "
        "beside the build before, the two in turn nine times pinned to processors 0 and 1 at "
        "load 6 to 17, sizes 1, 2 and 4 2.80 to 2.49, 2.73 to 2.44 and 2.57 to 2.09 us), and a "
        "size the caller names runs 11 "
        "and 1.5x to 1.6x: the page mark's shift, load and test and the byte pointer loaded "
        "again after each byte store, which may alias it, are what is left; the benchmark's loops "
        "are now aligned alike (the flat write's loop had crossed a 64-byte line, 1.86 us where "
        "aligned it runs 1.31)"),
    Row("Memory image 1-byte read of run-time size beside a flat array", "bench/ground/core/tovik_core_bench",
        "BM_ImageRead/1/0", "BM_FlatRead<1>", 1.3,
        "the page's check taken out of the caller's loop, as for the write: a read runs 12 "
        "instructions beside the flat array's 7 (the byte pointer loaded again for the slow "
        "path's call, the page mark's shift, load and test, and the size's mask) and a size the "
        "caller names 11, 1.7x to 1.8x; a slow path declared free of side effects kept the "
        "pointer in a register (1.77 to 1.67 us at a named size, none at a run-time size) but "
        "let the compiler drop a read whose value is unused, which in a sealed image must fail, "
        "so it is not taken"),
    Row("glTF 20 MB JSON beside RapidJSON's DOM", "bench/port/mods/models/tovik_mod_models_bench",
        "BM_ParseJson20MB", "BM_RapidJsonDom20MB", 2.0,
        "the document's first touch of its fresh pages made cheaper: with the values in a pooled "
        "document (16-byte values, each container's entries side by side, a few dozen blocks "
        "instead of about 600,000 allocations) about 40 % of the parse is the kernel zeroing and "
        "mapping the pool's pages, which RapidJSON's DOM takes warm from its allocator run after run"),
    Row("200k-vertex skinned GLB import beside tinygltf's load (ours bakes and skins too)",
        "bench/port/mods/models/tovik_mod_models_bench",
        "BM_ImportSkinnedGlb200k", "BM_TinyGltfLoadGlb200k", None),
    Row("WXM decode of 1,000,000 vertices into fresh memory beside a memcpy of the file into a "
        "fresh buffer", "bench/ground/formats/geometry/tovik_geometry_bench",
        "BM_WxmDecode1MVertices/warm:0", "BM_WxmFileMemcpyFreshBuffer", 10.0,
        "the first touch of 72 MB of decoded vertices and indices (as long as writing them alone, "
        "`BM_WxmTouchDecodedBytes/warm:0`) made cheaper than the system's"),
    Row("WXM decode of 1,000,000 vertices into reused memory beside a memcpy of the file",
        "bench/ground/formats/geometry/tovik_geometry_bench",
        "BM_WxmDecode1MVertices/warm:1", "BM_WxmFileMemcpy", 10.0,
        "a decode lighter than its 116 instructions a vertex by callgrind's counts (1,157,000 "
        "for a 10,000-vertex model, 1,141,000 before the fetches; the copy of each batch from "
        "the cache into the list 12, the triangles' area tests about 30), now "
        "that the lines of the list's reserved memory are fetched a batch ahead of the stores "
        "(beside the build before, pinned to two processors at load 4 to 5, 6.27-6.39 to "
        "4.39-4.51 ms, 0.70)"),
    Row("Combat frame of 32 armed actors beside 50 bullets on lines",
        "bench/game/combat/world/tovik_game_combat_world_bench",
        "BM_CombatFrame", "BM_FlatBulletLine", 10.0,
        "a frame about fifty times lighter, which is no longer a matter of one loop: by callgrind's "
        "counts a steady frame (32 shots into a full pool, 351 events; no bullet reaches an actor, "
        "so nothing is scanned) ran 180,000 instructions (212,000 before the discharge made its "
        "events in place and the spread's zero turn was worked out once), 5,600 a shot, of which "
        "moving the 287 weapon events of about 300 bytes into 624-byte combat events was a "
        "quarter: the combat world now has each made in place in its own combat event (the "
        "frame 11.3 to 9.8 us pinned, 0.86; beside the build before, pinned to two processors "
        "at load 9 to 11, 10.7 to 8.7-8.8 us, 0.82); of what is left the spread's turn with the console's sine and cosine a seventh, the bullet request into the "
        "full pool (its walk over 50 entries and the rejection's event) a sixth and the shot frame "
        "from the hand's attach matrices a tenth; the peer steps 50 bullets and writes nothing"),
    Row("NI event world step of 2,000 objects beside a flat Hermite",
        "bench/game/world/tovik_game_world_bench",
        "BM_NiStepPositionTracks", "BM_FlatHermitePosition", 2.0,
        "the track's own step cut: of its 302 instructions (counted over the whole step; 499 "
        "before a childless root of kind 0, 1 or 4 took its own short step from a list of the "
        "roots made at load, its three position axes were stepped side by side in lanes and a "
        "root whose rotation and switch tracks hold one key each stopped stepping them, which "
        "took the frame from 44.4 to 33.2-33.5 us pinned and the lines a step misses in "
        "callgrind's first-level cache from 12.1 to 8.8 an object), the track's step is 187 "
        "(its segment search, the checks of its time, length and parameter, and the division) "
        "and the bookkeeping around it 115; the frame takes as long an object with 200 objects, "
        "the whole world in the second-level cache, as with 2,000, so the objects' hot state in "
        "flat arrays would save first-level lines at most"),
    Row("NI event world step of 2,000 objects with rotation tracks beside a flat Hermite",
        "bench/game/world/tovik_game_world_bench",
        "BM_NiStepPositionAndRotationTracks", "BM_FlatHermitePositionAndRotation", 2.0,
        "a turning object's frame under half of what it is: of its 1,111 instructions (counted "
        "over the whole step; 1,409 before its three rotation tracks stepped together in one call, "
        "their segment parameters and Hermite sums side by side in lanes, which took the frame "
        "from 139-151 to 130-141 us pinned beside the build before), the rows from its three "
        "angles are 425 (their six sines and cosines 214; the six side by side in four lanes, bit "
        "for bit over a sweep of the direct range, made them 232 but the frame slower, 138 to "
        "152-154 us pinned, so they are not kept), the three rotation tracks' step 300 (the "
        "tests and segment search of each track before the lanes about 155), the position track's "
        "187 and the object's own bookkeeping 199; the peer evaluates six Hermite curves and "
        "makes no matrix"),
    Row("Camera frame over 2,000 triangles beside a flat view transform",
        "bench/game/camera/tovik_game_camera_bench",
        "BM_CameraFrameSweeps", "BM_FlatViewTransform", 4.0,
        "a frame lighter than its 631 instructions a triangle (845 before the zoom left out "
        "what its face query could not meet; callgrind 1.69 to 1.26 "
        "million instructions a frame, the frame 88-90 to 59 us pinned): the legs take 217 (the "
        "faces' preparation 85, the turning and placing of the triangles near each leg's sweep) "
        "and the zoom 414 (its own preparation of every triangle 85, its clip 236, which turns "
        "every triangle into view space and projects and prepares only those whose box meets the "
        "box its face query tests, and its list 93); what is left is each triangle's turning and "
        "checks, which a box index built once per set of gathered triangles would spare most "
        "triangles"),
    Row("GOB glows of 2,000 crates through their box index beside the clip of every box, "
        "the view away from the crates", "bench/port/play/glows/tovik_play_glows_bench",
        "BM_GobGlowsIndexed/turned:0", "BM_GobGlowsFullClip/turned:0", None),
    Row("GOB glows of 2,000 crates through their box index beside the clip of every box, "
        "the view over 762 of them", "bench/port/play/glows/tovik_play_glows_bench",
        "BM_GobGlowsIndexed/turned:1", "BM_GobGlowsFullClip/turned:1", None),
    Row("NPC frame of 256 NPCs beside a flat loop", "bench/game/npc/tovik_game_npc_bench",
        "BM_NpcFrame/256", "BM_NpcFlatLoop/256", None),
    *[level_growth_row(figure, counter, cache)
      for cache in (True, False)
      for figure, counter in (("working set", "KB_per_frame"), ("peak working set", "peak_KB_per_frame"))],
    Row("Level logic frame p95 on one core beside the 2 ms goal",
        "bench/port/play/level_frame/tovik_play_level_frame_bench",
        "BM_LevelLogicFrames/frames:1200/iterations:1", None, 1.0,
        counter="logic_p95_ms", unit="ms", peer_value=(2.0, "ms"), display=True, repetitions=1),
    *[Row(f"Level of real size ({npcs} NPCs, 2,000 crates, 200 lights) logic frame p95 "
          f"{what} on {CORES[cores]} beside the 2 ms goal",
          "bench/port/play/level_frame/tovik_play_level_frame_bench",
          f"BM_RealSizeLevelLogic/npcs:{npcs}/frames:3000/cores:{cores}/iterations:1", None, 1.0,
          needs if counter == "logic_p95_ms" else CPU_NPCS,
          counter=counter, unit="ms", peer_value=(2.0, "ms"), display=True, repetitions=1)
      # The logic by the wall clock, then by the game thread's own processor
      # clock: the wall clock also counts the driver's rasteriser and the
      # workers whenever they take the game thread's processor during the
      # logic.
      for counter, what in (("logic_p95_ms", "by the wall clock"),
                            ("logic_cpu_p95_ms", "of the game thread's processor time"))
      for cores, sizes in ((1, ((2, UNANALYSED), (16, MANY_NPCS), (32, MANY_NPCS), (64, MANY_NPCS))),
                           (2, ((2, UNANALYSED), (16, MANY_NPCS), (32, MANY_NPCS), (64, MANY_NPCS))))
      for npcs, needs in sizes],
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def format_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def run_bench(build, bench, names, cpus, repetitions, display, x_display=None):
    """The median real time (ns) and counters of each named benchmark."""
    executable = os.path.join(build, bench)
    if not os.path.exists(executable):
        return None
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        json_path = out.name
    command = ["taskset", "-c", cpus, executable, "--benchmark_filter=" + pattern,
               "--benchmark_out=" + json_path, "--benchmark_out_format=json"]
    if repetitions > 1:
        command += [f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"]
    environment = None
    if display and x_display:
        environment = dict(os.environ, DISPLAY=x_display)
    elif display:
        command = ["xvfb-run", "-a"] + command
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          env=environment)
    try:
        with open(json_path) as f:
            report = json.load(f)
    except ValueError:
        report = {}
    os.unlink(json_path)
    if done.returncode != 0 or not report.get("benchmarks"):
        print(f"{bench}: exit {done.returncode}\n{done.stderr}", file=sys.stderr)
    found = {}
    for b in report.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if repetitions > 1 and b.get("aggregate_name") != "median":
            continue
        if "error_message" in b:
            found[name] = {"error": b["error_message"]}
            continue
        found[name] = {"ns": b["real_time"] * UNIT_NS[b.get("time_unit", "ns")], "entry": b}
    return found


def row_cells(row, results):
    """Ours, peer, ratio and goal cells of one row."""
    if results is None:
        return ["not built", "", "", goal_text(row, None)]
    ours = results.get(row.ours)
    if ours is None or "error" in ours:
        why = ours["error"] if ours else "not run"
        return [why, "", "", goal_text(row, None)]
    if row.counter:
        value = ours["entry"].get(row.counter)
        if row.peer_counter:
            peer_value = ours["entry"].get(row.peer_counter)
            peer_text = f"{peer_value:.3g} {row.unit} ({row.peer_name})"
        else:
            peer_value, peer_unit = row.peer_value
            peer_text = f"{peer_value:g} {peer_unit}"
        # A growth near nothing beside another near nothing has no ratio
        # worth reading.
        ratio = value / peer_value if peer_value and row.goal is not None else None
        return [f"{value:.3g} {row.unit}", peer_text,
                f"{ratio:.2f}" if ratio is not None else "", goal_text(row, ratio)]
    peer = results.get(row.peer)
    if peer is None or "error" in peer:
        why = peer["error"] if peer else "not run"
        return [format_time(ours["ns"]), why, "", goal_text(row, None)]
    ratio = ours["ns"] / peer["ns"]
    return [format_time(ours["ns"]), format_time(peer["ns"]), f"{ratio:.2f}x", goal_text(row, ratio)]


def merged_cells(row, passes):
    """One row's cells over every pass: each figure as the passes gave it
    (a / b), the goal's verdict from the pass furthest from it."""
    if len(passes) == 1:
        return passes[0]
    merged = []
    for column in range(3):
        figures = [p[column] for p in passes]
        merged.append(" / ".join(figures) if any(figures) else "")
    ratios = []
    for p in passes:
        try:
            ratios.append(float(p[2].rstrip("x")))
        except ValueError:
            ratios = None
            break
    merged.append(goal_text(row, max(ratios)) if ratios else passes[0][3])
    return merged


def goal_text(row, ratio):
    if row.goal is None:
        return "no growth" if row.counter else "none set"
    text = f"{row.goal:g}x" if not row.counter else f"at most {row.peer_value[0]:g} {row.peer_value[1]}"
    if ratio is not None and ratio > row.goal and row.needs:
        text += f"; not met: would take {row.needs}"
    return text


def table(rows, cells):
    lines = ["| Path | Ours | Peer | Ratio | Goal |", "|---|---|---|---|---|"]
    for row, c in zip(rows, cells):
        lines.append("| " + " | ".join([row.path] + c) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/linux")
    parser.add_argument("--cpus", default="2,3", help="the processors for taskset -c")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--only", help="only the rows whose path matches this regular expression")
    parser.add_argument("--runs", type=int, default=1,
                        help="measure every row this many times, one whole pass after another, "
                        "each cell giving every pass's figure (a / b) and each pass its load; "
                        "a goal is met only when every pass meets it")
    parser.add_argument("--busy", metavar="CPUS",
                        help="run every second pass beside a load generator (stress-ng --cpu at "
                        "three times the count of these processors, pinned to them), so that "
                        "--runs 2 gives each cell quiet / busy")
    parser.add_argument("--write", action="store_true", help="update docs/benchmarks.md")
    parser.add_argument("--display", help="an X server already running for the rows that draw "
                        "(instead of one of xvfb-run -a's)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    busy_threads = 0
    if args.busy:
        try:
            busy_threads = 3 * len(cpu_list(args.busy))
        except argparse.ArgumentTypeError as error:
            parser.error(f"--busy: {error}")
        if args.runs < 2:
            parser.error("--busy needs --runs 2 or more: the busy passes are the even ones")
        if shutil.which("stress-ng") is None:
            parser.error("--busy needs stress-ng (scripts/setup-deps.sh installs it)")

    rows = [r for r in ROWS if not args.only or re.search(args.only, r.path)]
    by_bench = {}
    for r in rows:
        by_bench.setdefault(r.bench, []).append(r)
    passes = []
    loads = []
    for run in range(args.runs):
        results = {}
        generator = None
        if busy_threads and run % 2 == 1:
            generator = subprocess.Popen(["taskset", "-c", args.busy, "stress-ng", "--cpu",
                                          str(busy_threads), "--quiet"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The one-minute load average follows the generator slowly; the
            # pass begins once it shows the generator (or after two minutes),
            # so that the load the table names is the one the pass ran under.
            waited = 0
            while os.getloadavg()[0] < busy_threads and waited < 120:
                time.sleep(5)
                waited += 5
        try:
            load_before = os.getloadavg()[0]
            for bench, bench_rows in by_bench.items():
                names = []
                for r in bench_rows:
                    names.append(r.ours)
                    if r.peer:
                        names.append(r.peer)
                repetitions = min(r.repetitions or args.repetitions for r in bench_rows)
                display = any(r.display for r in bench_rows)
                print(f"pass {run + 1}: running {bench} ...", file=sys.stderr)
                results[bench] = run_bench(args.build, bench, names, args.cpus, repetitions,
                                           display, args.display)
            load_after = os.getloadavg()[0]
        finally:
            # An interrupted pass must not leave the generator loading the
            # machine after the script has gone.
            if generator is not None:
                generator.terminate()
                generator.wait()
        passes.append([row_cells(r, results[r.bench]) for r in rows])
        # A row reads alike on a quiet and a busy machine only beside the
        # load it was measured under.
        loads.append(f"{min(load_before, load_after):.3g} to {max(load_before, load_after):.3g}"
                     + (f" beside `stress-ng --cpu {busy_threads}` on processors {args.busy}"
                        if generator is not None else ""))
    cells = [merged_cells(r, [p[i] for p in passes]) for i, r in enumerate(rows)]
    text = table(rows, cells)
    if args.runs == 1:
        load = f"load {loads[0]} on {os.cpu_count()} processors"
    else:
        load = (f"{args.runs} passes, each cell pass 1 / pass 2{' / ...' if args.runs > 2 else ''}, "
                f"under load {', '.join(loads)} on {os.cpu_count()} processors")
    print(f"measured under {load}", file=sys.stderr)
    print(text)
    if args.write:
        doc = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "benchmarks.md")
        with open(doc) as f:
            content = f.read()
        begin = content.index(MARK_BEGIN) + len(MARK_BEGIN)
        end = content.index(MARK_END)
        runs = f" --runs {args.runs}" if args.runs > 1 else ""
        if args.busy:
            runs += f" --busy {args.busy}"
        measured = (f"`scripts/bench_table.py --cpus {args.cpus} --repetitions {args.repetitions}{runs}` "
                    f"({load})")
        if args.only:
            # Only the chosen rows were measured: the others keep their lines.
            section = merge_rows(content[begin:end], rows, text,
                                 f"the rows matching `{args.only}` with {measured}")
        else:
            section = (f"\n\nMeasured with {measured} (medians; ratios are ours / the peer).\n\n"
                       + text + "\n\n")
        with open(doc, "w") as f:
            f.write(content[:begin] + section + content[end:])


def merge_rows(section, rows, text, remeasured):
    """The document's table section with the lines of `rows` (from the
    freshly made `text`) in place of their old lines; a row the table lacks
    goes after the last row that comes before it in ROWS. Every other line
    stays, and the note says which rows were measured again; an earlier
    such note goes only when every row it names was measured again now."""
    fresh = {row.path: line for row, line in zip(rows, text.splitlines()[2:])}
    order = [r.path for r in ROWS]

    def path_of(table_line):
        return table_line.split(" | ")[0][2:]

    lines = section.strip("\n").splitlines()
    table_lines = [l for l in lines if l.startswith("|")]

    def still_describes(note):
        """A note of an earlier partial run stays while a row it measured is
        not measured again now."""
        if not note.startswith("Then "):
            return True
        found = re.match(r"Then the rows matching `([^`]*)`", note)
        if not found:
            return False
        earlier = [r.path for r in ROWS if re.search(found.group(1), r.path)]
        return any(path not in fresh for path in earlier)

    notes = [l for l in lines if not l.startswith("|") and l.strip() and still_describes(l)]
    head, body = table_lines[:2], table_lines[2:]
    body = [fresh.get(path_of(l), l) for l in body]
    for path, new_line in fresh.items():
        if new_line in body:
            continue
        at = 0
        for i, existing in enumerate(body):
            existing_path = path_of(existing)
            if existing_path in order and order.index(existing_path) < order.index(path):
                at = i + 1
        body.insert(at, new_line)
    notes.append(f"Then {remeasured}.")
    return "\n\n" + "\n".join(notes) + "\n\n" + "\n".join(head + body) + "\n\n"

if __name__ == "__main__":
    main()
