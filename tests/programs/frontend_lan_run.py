"""Two front ends of the program on one LAN, as two people play the made-up disc.

frontend_lan_run.py --program EXE --disc DISC --folder FOLDER --golden GOLDEN
                    [--launch WORDS] [--address A.B.C.D] [--cross] [--timeout SECONDS]
                    [--captures CHECKER --check-python PYTHON]

Both programs start in one working folder, each with its own memory card (a
copy of the disc's card with the saved agent) and its own scripts. The host's
pad goes from the title through the agent load to LAN play and the command
centre's level 2, where the mission setup hosts the game; the joiner's pad
goes the same way to the join-mission screen, waits there until the host's
game is listed, chooses it and joins. Both hand off to the network level;
the host's level ends at a frame once the joiner's player is there, and
both consoles end the level together, show the debrief and go back to the
front end, whose scripts end the runs.

The lines of both runs that the kept prefixes name, with what depends on the
machine's timing masked, must equal GOLDEN (TOVIK_GOLDEN_OUT=<folder> writes
it there instead of checking). With --captures the debrief frames and the
join-mission screen each run saved are checked as a person looks at them.
Exits 0 when all holds, else prints what differed and exits 1.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import time

# Title, agent load, the card's agent, then down twice to "lan" on the
# select; in the command centre R1 steps from personnel to level 2 and Cross
# opens its mission group.
TO_LEVEL2 = ("560 -\n2 down\n4 -\n2 cross\n10 -\n2 cross\n10 -\n2 down\n4 -\n2 down\n4 -\n"
             "2 cross\n10 -\n2 r1\n6 -\n2 cross\n6 -\n")
# After the level (whose debrief the run steps through by itself): the
# front end's screen after the debrief goes on to the command centre, where
# Cross on the mission group's focused entry brings the host back to its
# mission setup and the joiner to the join-mission screen; that screen is
# captured and held a while before the script ends the run.
AFTER_LEVEL = "2 cross\n90 -\ncapture after_exit\n2 -\n120 -\n"
# The host: "play_mission", Right to four agents; once the joiner is on
# the join-mission screen (a joiner is admitted only before the host's game
# plays), Square hosts.
HOST_FRONTEND = (TO_LEVEL2 + "2 cross\n10 -\n2 right\n4 -\nwaitfile local/joiner_ready\n2 -\n2 square\n60 -\n" +
                 AFTER_LEVEL)
# The joiner: "join_mission" opens the join-mission screen, which it tells
# the host; once the host's game is listed, the join tab, Right into the
# list and Cross on its row. The screen reads the browse's games after its
# list has updated, so the list shows a game a frame after the browse has
# it: the capture waits for that.
JOINER_FRONTEND = (TO_LEVEL2 + "2 down\n4 -\n2 cross\n20 -\ntouch local/joiner_ready\n2 -\nwaitgames 1\n"
                   "2 -\ncapture joinmis\n2 cross\n4 -\n2 right\n4 -\n2 cross\n60 -\n" + AFTER_LEVEL)
# In the level: the host waits for the joiner's player and stands until its
# level ends at frame 600 (--test-level-end): walking into the exit box
# instead would end it at a frame that depends on when the joiner's player
# came; the joiner stands until the shared ending ends it.
HOST_LEVEL = "waitpeer\n60 0 0 0 0\n600 0 0 0 0\n"
JOINER_LEVEL = "waitpeer\n2000 0 0 0 0\n"

KEPT = (
    "Front end: frame ", "Front end: recorded PORT-ONLY", "Front end: LAN game hosted",
    "Front end: LAN join", "Front end: level load", "Front end: hand-off", "Front end: resumed",
    "Front end: network level released", "Front end: ended", "LAN shared endings: ",
    "LAN AgentData final ", "LAN ENDLEVEL ", "LAN ending: ", "Level end at frame ",
    "Level end fade complete", "Debrief", "LAN debrief screen", "LAN native teardown", "Level pass (port-only): LAN level released",
    "LAN (port-only, 132ln5e): the level's network cleaned",
)
MASKS = (
    (re.compile(r"session [0-9a-f]+, game port [0-9]+, build hash [0-9a-f]+"), "session #, game port #, build hash #"),
    (re.compile(r"session [0-9a-f]{16}"), "session #"),
    (re.compile(r"frame [0-9]+"), "frame #"),
    (re.compile(r"after [0-9]+ ms"), "after # ms"),
    # How long each waited for the other is the machines' pace.
    (re.compile(r"(TORONTO3|\)) after [0-9]+ frames"), r"\1 after # frames"),
    (re.compile(r"ended \([0-9]+ frames, [0-9]+ captures"), "ended (# frames, # captures"),
    # The run's own loopback address, the joiner's port and the session.
    (re.compile(r"\(127\.[0-9.]+:[0-9]+\)"), "(address:port)"),
    (re.compile(r"LAN join [0-9a-f]{16}"), "LAN join #"),
    (re.compile(r"wall [0-9.e+-]+ s"), "wall # s"),
    (re.compile(r"\([0-9]+ frames\)"), "(# frames)"),
    (re.compile(r"backups/[0-9-]+"), "backups/<time>"),
)


# Lines whose place among the others is the network's timing: kept after
# them, in their own order.
APART = ("Front end: LAN joiner ",)


# A capture is the window's client area, whose width Wine's window manager
# gives its own way: under Wine the size is the machine's.
CROSS_MASKS = ((re.compile(r"(capture \(port-only\): [^,]+, )[0-9]+ x [0-9]+"), r"\1# x #"),)


def kept_lines(text, cross=False):
    kept, apart = [], []
    for line in text.replace("\r\n", "\n").split("\n"):
        if not line.startswith(KEPT):
            continue
        for pattern, replacement in MASKS + (CROSS_MASKS if cross else ()):
            line = pattern.sub(replacement, line)
        line += "\n"
        if line.startswith(APART):
            apart.append(line)
        # A wait's nested frames go on until the peer answers: one line
        # stands for a run of them.
        elif not (kept and line == kept[-1] and "nested GUI frame" in line):
            kept.append(line)
    return kept + (["(whenever the network brings them:)\n"] + apart if apart else [])


def capture_failures(a, folder):
    """Each console's debrief and its front end after the exit, as a person looks at them."""
    local = os.path.join(folder, "local")
    shots = []
    for who in ("host", "joiner"):
        debrief = os.path.join(local, "out_" + who, "debrief_00030.bmp")
        after = sorted(f for f in os.listdir(os.path.join(local, "fe_captures_" + who))
                       if f.endswith(".bmp") and "_after_exit_" in f) \
            if os.path.isdir(os.path.join(local, "fe_captures_" + who)) else []
        if not os.path.isfile(debrief):
            return [f"the {who} saved no debrief capture ({debrief})"]
        if not after:
            return [f"the {who} saved no capture of its front end after the exit"]
        shots += [who, debrief, os.path.join(local, "fe_captures_" + who, after[-1])]
    listed = sorted(f for f in os.listdir(os.path.join(local, "fe_captures_joiner"))
                    if f.endswith(".bmp") and "_joinmis_" in f)
    if not listed:
        return ["the joiner saved no capture of the join-mission screen with the host's game"]
    shots += ["joinmis", os.path.join(local, "fe_captures_joiner", listed[-1])]
    python = a.check_python or next(
        (c for c in (sys.executable, "/usr/bin/python3")
         if subprocess.run([c, "-c", "import numpy, PIL"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL).returncode == 0), None)
    if python is None:
        return ["no python3 with numpy and PIL to read the captures with"]
    checked = subprocess.run([python, a.captures] + shots,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(checked.stdout, end="")
    return [] if checked.returncode == 0 else ["the captures are not what a person should see"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--disc", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--launch", default="")
    # Both programs on one loopback address; one of the run's own, so that
    # another run of this test on the machine binds other sockets.
    parser.add_argument("--address", default=f"127.{os.getpid() >> 8 & 255}.{os.getpid() & 255}.1")
    parser.add_argument("--cross", action="store_true")
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--captures")
    parser.add_argument("--check-python")
    parser.add_argument("--keep", action="store_true")
    a = parser.parse_args()

    folder = a.folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "config"))
    os.makedirs(os.path.join(folder, "local"))
    shutil.copyfile(os.path.join(a.disc, "work", "config", "disc_us.json"),
                    os.path.join(folder, "config", "disc_us.json"))
    for name in ("TESTLVL.iso", "graph.manifest", "actor.tuning", "navigation.tuning"):
        shutil.copyfile(os.path.join(a.disc, name), os.path.join(folder, "local", name))
    card = os.path.join(a.disc, "work", "local", "frontend_card")
    for who in ("host", "joiner"):
        shutil.copytree(card, os.path.join(folder, "local", "card_" + who))
    extension = os.path.splitext(a.program)[1]
    program = os.path.join(folder, "tovik_play" + extension)
    # A sanitizer build's program is most of a gigabyte: a link to it costs
    # the disk nothing, a copy only where the folders' file systems differ.
    try:
        os.link(a.program, program)
    except OSError:
        shutil.copyfile(a.program, program)
        shutil.copymode(a.program, program)
    scripts = {"host": (HOST_FRONTEND, HOST_LEVEL), "joiner": (JOINER_FRONTEND, JOINER_LEVEL)}
    for who, (frontend, level) in scripts.items():
        with open(os.path.join(folder, "local", "fe_" + who + ".txt"), "w", newline="\n") as f:
            f.write(frontend)
        with open(os.path.join(folder, "local", "level_" + who + ".txt"), "w", newline="\n") as f:
            f.write(level)
    env = dict(os.environ)
    with open(os.path.join(a.disc, "disc_identity.txt"), encoding="utf-8") as f:
        env["TOVIK_TEST_DISC_IDENTITY"] = f.read()
    # The window brings in the system's D-Bus and the Vulkan driver, whose
    # buffers left at exit LeakSanitizer would report.
    env["ASAN_OPTIONS"] = (env["ASAN_OPTIONS"] + ":" if env.get("ASAN_OPTIONS") else "") + "detect_leaks=0"
    renderer = ["--renderer", "vulkan"] if a.cross else []

    def command(who):
        return a.launch.split() + [
            program, "--iso", "local/TESTLVL.iso", "--graph", "local/graph.manifest", "--tuning",
            "local/actor.tuning", "--part", "1HEAD_FAC_AAAA0.SKM", "--tex", "1HEAD_FAC_AAAA0.TDX",
            "--morph-part", "1HAND2GLOVE_000.SKM", "--hard-mesh", "1HARD_BOD_DEFA0.SKM", "--motion", "idle",
            "--mission", "TESTLVL", "--script", "local/level_" + who + ".txt", "--hidden", "--frames", "3000",
            "--mission-scripts", "--gui-overlay", "--navigation-tuning", "local/navigation.tuning",
            "--frontend", "--frontend-hidden", "--frontend-script", "local/fe_" + who + ".txt",
            "--frontend-card", "local/card_" + who, "--unlock-all-levels", "--lan-play",
            "--lan-address", a.address, "--output", "local/out_" + who,
            "--frontend-capture", "local/fe_captures_" + who,
            "--debrief-capture", "30",
        ] + (["--test-level-end", "0", "600"] if who == "host" else []) + renderer

    runs = {}
    for who in ("host", "joiner"):
        out = open(os.path.join(folder, who + ".out"), "wb")
        err = open(os.path.join(folder, who + ".err"), "wb")
        runs[who] = (subprocess.Popen(command(who), cwd=folder, env=env, stdout=out, stderr=err,
                                      stdin=subprocess.DEVNULL), out, err)
        # The host is the first on the LAN; the joiner's pad reaches the
        # join-mission screen well after, whatever the pace.
    deadline = time.monotonic() + a.timeout
    codes = {}
    for who, (process, out, err) in runs.items():
        try:
            codes[who] = process.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            process.kill()
            codes[who] = "killed after " + str(a.timeout) + " s"
        out.close()
        err.close()
    texts = {}
    failures = []
    for who in runs:
        with open(os.path.join(folder, who + ".out"), encoding="utf-8", errors="replace") as f:
            texts[who] = f.read()
        with open(os.path.join(folder, who + ".err"), encoding="utf-8", errors="replace") as f:
            errors = f.read()
        if codes[who] != 0 or errors.strip():
            failures.append(f"the {who} ended with {codes[who]}; standard error:\n{errors}")
    lines = ["host:\n"] + kept_lines(texts["host"], a.cross) + ["joiner:\n"] + kept_lines(texts["joiner"], a.cross)
    out_folder = os.environ.get("TOVIK_GOLDEN_OUT")
    if out_folder:
        with open(os.path.join(out_folder, os.path.basename(a.golden)), "w", newline="\n") as f:
            f.writelines(lines)
    else:
        with open(a.golden, encoding="utf-8", newline="") as f:
            expected = f.read().splitlines(keepends=True)
        if a.cross:
            expected = [next((p.sub(r, line) for p, r in CROSS_MASKS if p.search(line)), line)
                        for line in expected]
        if lines != expected:
            failures.append("the runs' lines differ from the golden text:\n" +
                            "".join(difflib.unified_diff(expected, lines, a.golden, "the runs")))
    if not failures and a.captures:
        failures += capture_failures(a, folder)
    if failures:
        print("\n".join(failures))
        print(f"(the runs' output is in {folder})")
        return 1
    if not a.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
