"""Two front ends of the program on one LAN, as two people play the made-up disc.

frontend_lan_run.py --program EXE --disc DISC --folder FOLDER --golden GOLDEN
                    [--launch WORDS] [--address A.B.C.D] [--cross] [--timeout SECONDS] [--walk] [--pause-joiner]
                    [--slow-joiner]
                    [--captures CHECKER --check-python PYTHON] [--online LOBBY_SERVER [--password]]

Both programs start in one working folder, each with its own memory card (a
copy of the disc's card with the saved agent) and its own scripts. The host's
pad goes from the title through the agent load to LAN play and the command
centre's level 2, where the mission setup hosts the game; the joiner's pad
goes the same way to the join-mission screen, waits there until the host's
game is listed, chooses it and joins. Both hand off to the network level;
the host's level ends at a frame once the joiner's player is there, and
both consoles end the level together, show the debrief and go back to the
front end, whose scripts end the runs: the host's once its log has the
line that it admitted the joiner, which the network brings when it does.

With --walk the host walks up the floor and stands, and the positions both
runs trace are checked: the joiner's player starts clear of the host's, and
each console's figure of the other rests within a unit of where that player
stands.

With --pause-joiner the joiner's process is stopped for 15 seconds once its
level plays and then let go: the host drops it and plays on, and the joiner
shows the quit notice's popup, answers it and goes back to its front end.
Both pace their frames to the clock there, as a player's program does.

With --slow-joiner the host's level ends as soon as the joiner's player is
there, and the joiner's process is stopped for 3 seconds in its level's
first frames (a machine slowed just then): it reads the host's final record
and ending before the host's human is active in its level, and its debrief
still lists the host.

With --host-quits the host leaves once the joiner is in the level: the
joiner shows the quit notice's popup, answers it, and its level ends into
its debrief and the front end, where its script ends the run.

The lines of both runs that the kept prefixes name, with what depends on the
machine's timing masked, must equal GOLDEN (TOVIK_GOLDEN_OUT=<folder> writes
it there instead of checking). With --captures the debrief frames, a frame
of each console's level (lit and textured, under its sky) and the
join-mission screen each run saved are checked as a person looks at them.

With --online the same two people play online instead: LOBBY_SERVER (the
lobby server of the online tests, a Python script) runs on 127.0.0.1 in
the folder, and both programs sign in through the online connection and
the sign-in screens with accounts of its shared game room before the
command centre. The card's agent has no password, so the sign-in opens
in its registration mode: the account exists, so the lobby refuses the
name and the screen takes the account over with its password, saves the
agent under the account's name and signs in. The joiner sends the host a
private line from the join-mission screen's chat (the line in the chat's
panel below the list, captured and checked), which the host, still in
the command centre, finds on its messages screen (captured and checked).
The host's game is created in the lobby and plays at once; the joiner
finds it in the lobby's list and joins it while it plays.

With --online and --password the host's game asks for a password: the
joiner, refused twice for a wrong one and told so each time, gets in with
the right one (the keyboard and the refusals captured and checked).

On the LAN both programs take ports of the run's own (free when the run
starts) and a session id of its own, which the host's game takes and the
joiner's list keeps to: the joiner joins its own host's game whatever else
plays on the machine.

Exits 0 when all holds, else prints what differed and exits 1.
"""
import argparse
import atexit
import difflib
import json
import math
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

# Title, agent load, the card's agent, then down twice to "lan" on the
# select; in the command centre R1 steps from personnel past levels 13 and
# 12 (MYANMAR and TOKYO) to level 2 and Cross opens its mission group.
TO_SELECT = "560 -\n2 down\n4 -\n2 cross\n10 -\n2 cross\n10 -\n"
TO_MISSIONS = "2 r1\n6 -\n2 r1\n6 -\n2 r1\n6 -\n2 cross\n6 -\n"
TO_LEVEL2 = TO_SELECT + "2 down\n4 -\n2 down\n4 -\n2 cross\n10 -\n" + TO_MISSIONS
# After the level (whose debrief the run steps through by itself): the
# front end's screen after the debrief goes on to the command centre, where
# Cross on the mission group's focused entry brings the host back to its
# mission setup and the joiner to the join-mission screen; that screen is
# captured and held a while before the script ends the run.
AFTER_LEVEL = "2 cross\n90 -\ncapture after_exit\n2 -\n120 -\n"
# The host's line that it admitted the joiner comes whenever the network
# brings it, which on a loaded machine may be late: the host's run ends only
# once the line is in its log (the run touches host_may_end then, or after
# ADMITTED_LIMIT seconds without it, when the golden's check tells).
HOST_END = "touch local/host_done\n2 -\nwaitfile local/host_may_end\n2 -\n"
ADMITTED = re.compile(r"^Front end: LAN joiner .*, accepted ", re.M)
ADMITTED_LIMIT = 180.0
# The host: "play_mission", Right to four agents; once the joiner is on
# the join-mission screen (a joiner is admitted only before the host's game
# plays), Square hosts.
HOST_FRONTEND = (TO_LEVEL2 + "2 cross\n10 -\n2 right\n4 -\nwaitfile local/joiner_ready\n2 -\n2 square\n60 -\n" +
                 AFTER_LEVEL + HOST_END)
# The joiner: "join_mission" opens the join-mission screen, which it tells
# the host; once the host's game is listed, the join tab, Right into the
# list and Cross on its row. The screen reads the browse's games after its
# list has updated, so the list shows a game a frame after the browse has
# it: the capture waits for that.
JOINER_FRONTEND = (TO_LEVEL2 + "2 down\n4 -\n2 cross\n20 -\ntouch local/joiner_ready\n2 -\nwaitgames 1\n"
                   "2 -\ncapture joinmis\n2 cross\n4 -\n2 right\n4 -\n2 cross\n60 -\n" + AFTER_LEVEL)
# In the level: the host waits for the joiner's player (its console, then its
# human in the level) and stands until its level ends at frame 600
# (--test-level-end, which waits for those waits): walking into the exit box
# instead would end it at a frame that depends on when the joiner's player
# came; the joiner stands until the shared ending ends it.
# Online: "online" on the select opens the online connection, whose first
# frame connects and lists the lobby's configurations; Cross on the one
# listed connects to it. The card's agent has no universe yet, so the
# online options come first: OK on their notice, Cross on the lobby's one
# universe and Square stores it in the agent, which is saved; back on the
# connection the usage and privacy policies are accepted and the
# announcements read. On the sign-in the name's button shows the
# account notice, whose OK opens the keyboard the name is typed on, then
# the password's keyboard, then the sign-in; the command centre follows.
CARD_AGENT = "KERR"
# Down to a page's accept (or an announcement's OK) and Cross on it.
ACCEPT = "2 down\n4 -\n2 cross\n30 -\n"


def online_sign_in(account, password):
    return (TO_SELECT + "2 down\n4 -\n2 cross\n60 -\n"
            "2 down\n4 -\n2 cross\n60 -\n"
            "2 cross\n20 -\n2 down\n4 -\n2 cross\n20 -\n2 square\n150 -\n" +
            ACCEPT * 2 + ACCEPT * 2 +
            "2 down\n4 -\n2 cross\n20 -\n2 cross\n30 -\nerase " + str(len(CARD_AGENT)) + "\nkeys " + account + "\n40 -\n"
            "2 down\n4 -\n2 cross\n30 -\nkeys " + password + "\n40 -\n"
            "2 down\n4 -\n2 cross\n240 -\n2 cross\n150 -\ncapture registered\n2 -\n2 cross\n240 -\n" + TO_MISSIONS)


ONLINE_ACCOUNTS = {"host": ("player1", "pw1"), "joiner": ("player2", "pw2")}
# The joiner's private line to the host, typed on the chat keyboard, whose
# lines hold 15 characters.
ONLINE_MESSAGE = "AT THE DOCKS"
# The host waits in the command centre until the joiner's line is among its
# lobby messages, opens the messages screen with Start, saves it and goes
# back with Triangle; then "play_mission" and the mission setup as on the
# LAN, whose Square creates the game in the lobby and plays it at once.
ONLINE_HOST_FRONTEND = (online_sign_in(*ONLINE_ACCOUNTS["host"]) +
                        "touch local/host_signed_in\n2 -\nwaitfile local/joiner_chatted\nwaitmessages 1\n2 -\n"
                        "2 start\n30 -\ncapture netmess\n2 -\n2 triangle\n30 -\n"
                        "2 cross\n10 -\n2 right\n4 -\n2 square\n60 -\ntouch local/host_back\n" + AFTER_LEVEL +
                        HOST_END)
# The joiner, once the host is signed in, opens the join-mission screen and
# waits until the lobby's list of players there shows both (on a loaded
# machine the list comes late, and Cross on the chat tab's empty list opens
# a popup instead of the keyboard);
# Down to the chat tab and Right into its list of players, Cross on the
# host's row opens the keyboard for a private line, typed and sent. Then
# Up to the join tab; once the host's game is listed, Right into the list
# and Cross on its row.
ONLINE_JOINER_FRONTEND = (online_sign_in(*ONLINE_ACCOUNTS["joiner"]) +
                          "waitfile local/host_signed_in\n2 -\n2 down\n4 -\n2 cross\n20 -\nwaitplayers 2\n2 -\n"
                          "2 down\n4 -\n2 right\n10 -\n2 cross\n20 -\nkeys " + ONLINE_MESSAGE + "\n40 -\n"
                          "touch local/joiner_chatted\n2 -\n2 left\n4 -\n2 up\n4 -\nwaitgames 1\n"
                          "2 -\ncapture joinmis\n2 right\n4 -\n2 cross\n60 -\n" +
                          # The lobby lists the game until its host has left
                          # it: back from the level the joiner waits for that
                          # before it enters the game room again.
                          "waitfile local/host_back\n" + AFTER_LEVEL)
HOST_LEVEL = "waitpeer\nwaitpeers 1\n60 0 0 0 0\n600 0 0 0 0\n"
# --password (with --online): the host's online games ask for a password
# (--online-game-password). The joiner chooses the host's game from the
# list: the host refuses it for the password it did not carry, and the join
# screen asks for it on the on-screen keyboard (captured). It types a wrong
# one twice: each time the popup says the host refused it (captured) and its
# OK asks again (captured); the right one then gets in. The refusals leave
# the game listed open to it all along.
GAME_PASSWORD = "docks42"
WRONG_PASSWORDS = ("harbour", "quay7")
ONLINE_PASSWORD_HOST_FRONTEND = (online_sign_in(*ONLINE_ACCOUNTS["host"]) +
                                 "touch local/host_signed_in\n2 -\n2 cross\n10 -\n2 right\n4 -\n2 square\n60 -\n"
                                 "touch local/host_back\n" + AFTER_LEVEL + HOST_END)
ONLINE_PASSWORD_JOINER_FRONTEND = (
    online_sign_in(*ONLINE_ACCOUNTS["joiner"]) +
    "waitfile local/host_signed_in\n2 -\n2 down\n4 -\n2 cross\n20 -\nwaitgames 1\n2 -\n"
    "capture joinmis\n2 cross\n4 -\n2 right\n4 -\n2 cross\n120 -\ncapture asked0\n2 -\n" +
    "".join("keys " + wrong + "\n120 -\ncapture refused" + str(n + 1) + "\n2 -\n2 cross\n120 -\n"
            "capture asked" + str(n + 1) + "\n2 -\n" for n, wrong in enumerate(WRONG_PASSWORDS)) +
    # Back from the level, once the command centre is up again (the host may
    # be back first, and a press on the screen before it is lost).
    "keys " + GAME_PASSWORD + "\n60 -\n" + "waitfile local/host_back\nwaitview CMDCENTR\n2 -\n" + AFTER_LEVEL)
# An online host's game plays from its creation and the joiner comes in
# while it plays, once the lobby's list has shown it the game: its level
# lasts longer (LAN, online).
HOST_LEVEL_END = {False: 600, True: 1800}
JOINER_LEVEL = "waitpeer\n2000 0 0 0 0\n"
# --walk: the host walks up the floor a while and stands, short of the
# reach at which its body and the joiner's would push each other apart
# (nothing across the track stops its walk); its level lasts long enough
# for the joiner's figure of it to come to rest. Each console
# traces the other's figure (--npc-trace) beside its own player, and the
# positions are checked: the joiner starts on a place of its own, clear of
# the host's, and each console's figure of the other rests where that player
# stands, short of it by less than the unit within which a walk to a goal
# counts as arrived. (The walk is at its pace within half a second: 26
# frames of stick take the host some 1.2 units up, where 70 took it past the
# joiner's shoulder.)
HOST_WALK_LEVEL = "waitpeer\nwaitpeers 1\n60 0 0 0 0\n26 0 1 0 0\n574 0 0 0 0\n"
HOST_WALK_LEVEL_END = 1400
# Two bodies closer than this push each other apart.
CLEAR_START = 3.5
ARRIVED = 1.01
# How far off its line a player's own walk or stand may drift.
PUSHED = 0.01
# --host-quits: the host leaves the level once the joiner's human is there
# (its program ends, as a host that quits does); the joiner, once the host's
# human is gone, answers the quit notice's popup with Cross a few times over
# while the network tells it the host left, and its level ends into its
# debrief and back to the front end instead of ending the program.
HOST_QUITS_LEVEL = "waitpeer\nwaitpeers 1\n60 0 0 0 0\nquit\n"
JOINER_AFTER_HOST_QUITS = ("waitpeer\nwaitleft\n" + "90 0 0 0 0\n4 0 0 0 0 0 0 1 0\n" * 8 +
                           "2000 0 0 0 0\n")
# --pause-joiner: once the joiner's level plays with the host's human in it,
# its process is stopped for 15 seconds (a machine that stalls) and let go
# again. The host drops the silent joiner and plays on until its level ends;
# the joiner, resumed, learns it was dropped: the quit notice's popup, which
# it answers as above, and its level ends into its debrief and the front end
# instead of ending the program. The host waits for the joiner to have left
# before its level can end, so the drop always comes first.
HOST_LEVEL_AFTER_PAUSE = "waitpeer\nwaitpeers 1\nwaitleft\n60 0 0 0 0\n600 0 0 0 0\n"
# The joiner presses Cross every second and a half from its level's start,
# long enough to answer the popup whenever its network tells it.
JOINER_AFTER_PAUSE = "waitpeer\n" + "90 0 0 0 0\n4 0 0 0 0 0 0 1 0\n" * 30 + "2000 0 0 0 0\n"
PAUSE_SECONDS = 15
# The joiner's level frame after which it is stopped: its human is in the
# host's level by then.
PAUSE_FRAME = 180
# --slow-joiner: the host's level ends once the joiner's player is there
# (its first frame that may), and the joiner stops for SLOW_SECONDS after its
# level frame SLOW_FRAME, before the host's human is active in its level; it
# reads the host's final record and ENDLEVEL at once when it goes on.
SLOW_FRAME = 2
SLOW_SECONDS = 3
SLOW_HOST_LEVEL_END = 1
# The debrief frame each console captures its debrief's scores page at.
DEBRIEF_SCORES_FRAME = 200
# A stall and the host's silence limit are spans of real time: both consoles
# pace their level frames to the clock as a player's program does, so that
# however fast or slow the machine, the host drops the joiner some 150
# frames after it stopped, long before the frame count ends its level
# (hidden runs otherwise step as fast as they can: 3000 frames went by in
# under the five seconds of silence on an idle machine).
PAUSE_PACING = ["--frame-pacing", "on"]
# The level frame each console captures: early, as the joiner's level ends
# soon after it arrives when the host has waited past its own end frame.
# The console's own player's figure stands in it.
LEVEL_CAPTURE_FRAME = 10
# --walk: frames each console captures, one every 100 frames. The host's
# human arrives at a frame the machines' pace sets, after which the host
# plays on at least 660 frames (its walk level's waits, the walk up the
# floor within the first 210), and the joiner's level lasts as long. The
# capture checked for both players' figures is the last one taken while the
# console's own trace has its figure of the other player standing where
# that player stands, as a person looks once the other has stopped: which
# of the captures that is, is the machines' pace (the figure comes to rest
# some frames after its player, and goes at the shared ending).
FIGURES_FRAMES = range(400, 3000, 100)
# The made-up agent as scripts/run.sh gives it to the launcher: the head,
# the body (which the figure is drawn with), the hand and the hard mesh.
AGENT = ["--part", "1HEAD_FAC_AAAA0.SKM", "--tex", "1HEAD_FAC_AAAA0.TDX",
         "--part", "1BODY_AGT_AAAA0.SKM", "--tex", "1BODY_AGT_AAAA0.TDX",
         "--morph-part", "1HAND2GLOVE_000.SKM", "--hard-mesh", "1HARD_BOD_DEFA0.SKM", "--motion", "idle"]

KEPT = (
    "Front end: frame ", "Front end: recorded PORT-ONLY", "Front end: LAN game hosted",
    "Front end: LAN join", "Front end: level load", "Front end: hand-off", "Front end: resumed",
    "Front end: network level released", "Front end: ended", "LAN shared endings: ",
    "LAN AgentData final ", "LAN ENDLEVEL ", "LAN ending: ", "Level end at frame ",
    "Level end fade complete", "Debrief", "LAN debrief screen", "LAN native teardown", "Level pass (port-only): LAN level released",
    "LAN (port-only, 132ln5e): the level's network cleaned",
    # A host that quits: the joiner's notice, its popup and the way back.
    # (When the host's departure is noticed is the network's timing: its
    # line is left out, the popup's stands for it.)
    "LAN network quit popup", "LAN: the quit request", "Script quit", "Start menu: ",
    # Online: the sign-in, the joiner's line, the game and its end.
    "Front end: online: registration ", "Front end: online: logged in as ", "Front end: online: joined the lobby",
    "Front end: online: private chat from ", "Front end: online: chat sent ", "Front end: online: game 5000 ",
    "Front end: online: game room entered",
    "Front end: online: CreateGame sent", "Front end: online: JoinGame ", "Front end: online: joined game ",
    "Front end: online: the level ended", "Front end: online: in game ",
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
    # The ports each program's online game took.
    (re.compile(r"(port|UDP) [0-9]+"), r"\1 #"),
    (re.compile(r"127\.0\.0\.1:[0-9]+"), "127.0.0.1:#"),
)


# Lines whose place among the others is the network's timing: kept after
# them, in their own order.
APART = ("Front end: LAN joiner ",)
# --password: the joiner's refusals and the game's places it reads before
# each join (its host alone, however often it was refused), and the host's
# word of each refusal, whenever the network brings it.
PASSWORD_KEPT = ("Front end: online: the LAN join was refused", "Front end: online: game cache (join): ",
                 "LAN: a joiner from ")
PASSWORD_APART = ("LAN: a joiner from ",)


# A capture is the window's client area, whose width Wine's window manager
# gives its own way: under Wine the size is the machine's.
CROSS_MASKS = ((re.compile(r"(capture \(port-only\): [^,]+, )[0-9]+ x [0-9]+"), r"\1# x #"),)


# A stalled joiner resumes after the host dropped it: when the host still
# holds the game it learns that its link went silent (the port's notice
# under QuitTitle); when the host had ended its level and left first, that
# the host left. Which of the two comes first is the machines' pace.
PAUSE_MASKS = ((re.compile(r"(quit popup at frame #: key )(HOST_LEFTGAME|QuitTitle),"), r"\1<the host's>,"),)


# A paced front end's report of its frames' times (PAUSE_PACING) is the
# machine's timing, kept by the frame lines' prefix.
LEFT_OUT = ("Front end: frame pacing ",)


def kept_lines(text, cross=False, paused=False, password=False):
    kept, apart = [], []
    prefixes = KEPT + (PASSWORD_KEPT if password else ())
    for line in text.replace("\r\n", "\n").split("\n"):
        if not line.startswith(prefixes) or line.startswith(LEFT_OUT):
            continue
        for pattern, replacement in MASKS + (CROSS_MASKS if cross else ()) + (PAUSE_MASKS if paused else ()):
            line = pattern.sub(replacement, line)
        line += "\n"
        if line.startswith(APART + (PASSWORD_APART if password else ())):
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
    # Each console draws the LAN level as the solo level is drawn: lit,
    # textured, under its sky.
    frames = [os.path.join(local, "out_" + who, f"frame_{LEVEL_CAPTURE_FRAME:05d}.bmp") for who in ("host", "joiner")]
    missing = [frame for frame in frames if not os.path.isfile(frame)]
    if missing:
        return [f"no capture of the LAN level ({missing[0]})"]
    level_checker = os.path.join(os.path.dirname(os.path.abspath(a.captures)), "check_lan_level_capture.py")
    # Each console's own player stands in its view.
    drawn = subprocess.run([python, level_checker, "--figures", "1"] + frames,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(drawn.stdout, end="")
    if drawn.returncode != 0:
        return ["the LAN level is not drawn as a person should see it"]
    if a.walk:
        # Both players' figures on each console: its own and the other's,
        # once that one stands where its player stands.
        both = []
        traces = read_traces(folder)
        if isinstance(traces, list):
            return traces
        for who in ("host", "joiner"):
            resting = figure_rest_frames(traces, who)
            saved = sorted(f for f in os.listdir(os.path.join(local, "out_" + who))
                           if f.startswith("frame_") and int(f[6:11]) in FIGURES_FRAMES and
                           int(f[6:11]) in resting)
            if not saved:
                return [f"the {who} saved no capture of its level while its figure of the other player stood "
                        f"where that player stands"]
            both.append(os.path.join(local, "out_" + who, saved[-1]))
        drawn = subprocess.run([python, level_checker, "--figures", "2"] + both,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(drawn.stdout, end="")
        if drawn.returncode != 0:
            return ["a console does not show both players' figures"]
    if a.password:
        # The keyboard asking for the password, and each refusal of a typed
        # one with the keyboard that asks again after it.
        taken = os.path.join(local, "fe_captures_joiner")
        pairs = []
        for n in range(len(WRONG_PASSWORDS)):
            for name in ("asked%d" % n, "refused%d" % (n + 1)):
                found = sorted(f for f in os.listdir(taken) if f.endswith(".bmp") and "_" + name + "_" in f)
                if not found:
                    return ["the joiner saved no capture %s of the password's question" % name]
                pairs.append(os.path.join(taken, found[-1]))
        checker = os.path.join(os.path.dirname(os.path.abspath(a.captures)), "check_join_password_capture.py")
        shown = subprocess.run([python, checker] + pairs, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(shown.stdout, end="")
        if shown.returncode != 0:
            return ["the password's keyboard or its refusals are not what a person should see"]
    messages = []
    if a.online and not a.password:
        messages = sorted(f for f in os.listdir(os.path.join(local, "fe_captures_host"))
                          if f.endswith(".bmp") and "_netmess_" in f)
        if not messages:
            return ["the host saved no capture of the messages screen with the joiner's line"]
    checked = subprocess.run([python, a.captures] + shots,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(checked.stdout, end="")
    if checked.returncode != 0:
        return ["the captures are not what a person should see"]
    # Each console's debrief scores page: a row for each of the two players,
    # the host's first, each agent's name whole under its code name (the
    # card's agent on the LAN, the account's name online), the other
    # player's row there too though its console left the game with the end.
    names = [ONLINE_ACCOUNTS[who][0] if a.online else CARD_AGENT for who in ("host", "joiner")]
    scores_checker = os.path.join(os.path.dirname(os.path.abspath(a.captures)), "check_scores_page_capture.py")
    for who in ("host", "joiner"):
        page = os.path.join(local, "out_" + who, f"debrief_{DEBRIEF_SCORES_FRAME:05d}.bmp")
        if not os.path.isfile(page):
            return [f"the {who} saved no capture of its debrief's scores page ({page})"]
        shown = subprocess.run([python, scores_checker, "--page", page, "2"] + names,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(shown.stdout, end="")
        if shown.returncode != 0:
            return [f"the {who}'s debrief scores page is not what a person should see"]
    if messages:
        # The host's messages screen: the joiner's line listed and shown.
        checker = os.path.join(os.path.dirname(os.path.abspath(a.captures)), "check_messages_capture.py")
        shown = subprocess.run([python, checker, os.path.join(local, "fe_captures_host", messages[-1])],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(shown.stdout, end="")
        if shown.returncode != 0:
            return ["the messages screen is not what a person should see"]
        # The joiner's join-mission screen with the host's game, captured
        # once its chat line was sent: the line stands in the chat's panel
        # below the list of games.
        checker = os.path.join(os.path.dirname(os.path.abspath(a.captures)), "check_join_chat_capture.py")
        shown = subprocess.run([python, checker, os.path.join(local, "fe_captures_joiner", listed[-1])],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(shown.stdout, end="")
        if shown.returncode != 0:
            return ["the join-mission screen's chat is not what a person should see"]
    return []


def read_traces(folder):
    """Each console's trace frames by who it is, or the failures of reading them."""
    frames = {}
    for who in ("host", "joiner"):
        path = os.path.join(folder, "local", "out_" + who, "trace.json")
        if not os.path.isfile(path):
            return [f"the {who} wrote no trace ({path})"]
        with open(path, encoding="utf-8") as f:
            frames[who] = json.load(f)["frames"]
        if not frames[who]:
            return [f"the {who}'s trace has no frames"]
    return frames


def apart(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


# Client c's player is key (c + 1) << 24 on every console: on the host the
# joiner's figure, on the joiner the host's.
OTHER = {"host": ("joiner", 1), "joiner": ("host", 0)}


def figure_rest_frames(frames, who):
    """The frames at which WHO's trace has its figure of the other player
    within a unit of where that player stands at its trace's end."""
    other, client = OTHER[who]
    stands = frames[other][-1]["root"]
    return {frame["frame"] for frame in frames[who]
            if any(npc[0] >> 24 == client + 1 and apart(npc[1:4], stands) <= ARRIVED
                   for npc in frame.get("npcs", []))}


def figure_failures(folder):
    """Each console's own player and its figure of the other, as their traces report them."""
    frames = read_traces(folder)
    if isinstance(frames, list):
        return frames
    failures = []

    starts = {who: frames[who][0]["root"] for who in frames}
    if apart(starts["host"], starts["joiner"]) < CLEAR_START:
        failures.append(f"the players start {apart(starts['host'], starts['joiner']):.2f} apart, where their "
                        f"bodies push each other: host at {starts['host']}, joiner at {starts['joiner']}")
    for who, (other, client) in OTHER.items():
        # The other player stands from well before its level's end; its
        # figure is traced until its departure at the shared ending.
        stands = frames[other][-1]["root"]
        traced = [[npc for npc in frame.get("npcs", []) if npc[0] >> 24 == client + 1] for frame in frames[who]]
        figure = next((t for t in reversed(traced) if t), [])
        if len(figure) != 1:
            failures.append(f"the {who}'s trace has no figure of the {other}'s player")
            continue
        rests = figure[0][1:4]
        if apart(rests, stands) > ARRIVED:
            failures.append(f"the {who}'s figure of the {other}'s player rests at {rests}, "
                            f"{apart(rests, stands):.2f} from where that player stands ({stands})")
    # Nothing but its own stick moves a player: the host walks straight up
    # the floor and the joiner stands, so neither is ever pushed aside (a
    # figure appearing where it was parked at the level's load pushed the
    # host 0.28 units on the frame it came).
    for who, axis in (("host", 0), ("joiner", 0), ("joiner", 1)):
        start = frames[who][0]["root"][axis]
        moved = next((f for f in frames[who] if abs(f["root"][axis] - start) > PUSHED), None)
        if moved is not None:
            failures.append(f"the {who}'s player was pushed aside at its frame {moved['frame']}: "
                            f"{'xy'[axis]} {moved['root'][axis]:.3f} from its start's {start:.3f}")
    walked = apart(frames["host"][0]["root"], frames["host"][-1]["root"])
    if walked < 1.0:
        failures.append(f"the host walked only {walked:.2f}: its figure on the joiner had nowhere to follow it")
    return failures


class Progress:
    """Whether the programs of a run still make progress: their logs' lines
    of a frame (those of the online lobby's own refresh aside, which come
    while a script waits for ever) and the count of files under FOLDER/local
    (captures, the scripts' notes), read on each `stalled` call; stalled once
    none of them changed for LIMIT seconds. A program stopped on purpose
    (the paused joiner) is covered by the other's lines."""

    def __init__(self, folder, limit):
        self.folder = folder
        self.limit = limit
        self.lock = threading.Lock()
        self.seen = None
        self.since = time.monotonic()

    def measure(self):
        sizes = []
        for name in ("host.out", "joiner.out"):
            try:
                with open(os.path.join(self.folder, name), encoding="utf-8", errors="replace") as f:
                    sizes.append(sum(1 for line in f if "frame" in line and "online:" not in line))
            except OSError:
                sizes.append(-1)
        files = 0
        for _, _, names in os.walk(os.path.join(self.folder, "local")):
            files += len(names)
        return tuple(sizes) + (files,)

    def stalled(self):
        with self.lock:
            now = self.measure()
            if now != self.seen:
                self.seen = now
                self.since = time.monotonic()
            return time.monotonic() - self.since > self.limit


def pause_joiner(folder, process, progress, frame=PAUSE_FRAME, seconds=PAUSE_SECONDS):
    """Once the joiner's level has played to FRAME, stops the joiner's
    process for SECONDS and lets it go on."""
    # The programs' output reaches their files in blocks: the joiner's
    # capture of its level's frame FRAME tells that it plays.
    shot = os.path.join(folder, "local", "out_joiner", f"frame_{frame:05d}.bmp")
    while process.poll() is None and not progress.stalled() and not os.path.isfile(shot):
        time.sleep(0.1)
    if process.poll() is not None:
        return
    os.kill(process.pid, signal.SIGSTOP)
    try:
        time.sleep(seconds)
    finally:
        os.kill(process.pid, signal.SIGCONT)


def start_program(command, folder, env, out, err):
    """Starts one console's program in FOLDER, in a session of its own.

    The paused joiner is stopped with SIGSTOP: a stopped process whose
    process group loses its last parent outside the group (whatever started
    the test ending or going on without it meanwhile) is sent SIGHUP by the
    system, and the joiner then ended with -1 instead of resuming. In its
    own session no job control of whatever runs the test reaches it: it
    stalls and resumes as a machine does. Whatever ends this script ends the
    programs with it, as they no longer share its process group."""
    process = subprocess.Popen(command, cwd=folder, env=env, stdout=out, stderr=err,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    atexit.register(lambda: process.poll() is None and process.kill())
    return process


def free_udp_ports(address, count):
    """COUNT UDP ports at ADDRESS that no program on the machine holds now,
    as the system hands them out."""
    held = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((address, 0))
            held.append(s)
        return [s.getsockname()[1] for s in held]
    finally:
        for s in held:
            s.close()


def run_session_id():
    """A session id of this run's own: its process id and random bits, never 0."""
    value = (os.getpid() & 0xFFFFFFFF) << 32 | random.SystemRandom().getrandbits(32)
    return f"{value or 1:016x}"


def start_lobby_server(a, folder):
    """The lobby server in FOLDER/lobby and the port it listens on."""
    where = os.path.join(folder, "lobby")
    os.makedirs(where)
    log = open(os.path.join(where, "server.log"), "wb")
    process = subprocess.Popen([sys.executable, a.online, where], stdout=log, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
    log.close()
    port = os.path.join(where, "port")
    deadline = time.monotonic() + 60
    while not os.path.isfile(port):
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            with open(os.path.join(where, "server.log"), encoding="utf-8", errors="replace") as f:
                sys.exit("the lobby server did not start:\n" + f.read())
        time.sleep(0.05)
    # Whatever ends the run ends the server with it.
    atexit.register(process.kill)
    with open(port, encoding="utf-8") as f:
        return process, f.read().strip()


def let_the_host_end(folder, host, progress):
    """Touches local/host_may_end once the host's log has the joiner's
    admission, or ADMITTED_LIMIT seconds after the host's script reached its
    end without it."""
    log = os.path.join(folder, "host.out")
    done = os.path.join(folder, "local", "host_done")
    limit = None
    while host.poll() is None and not progress.stalled():
        with open(log, encoding="utf-8", errors="replace") as f:
            if ADMITTED.search(f.read()):
                break
        if limit is None and os.path.exists(done):
            limit = time.monotonic() + ADMITTED_LIMIT
        if limit is not None and time.monotonic() > limit:
            break
        time.sleep(0.25)
    open(os.path.join(folder, "local", "host_may_end"), "w").close()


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
    # The run is ended when neither program has written a line or a
    # capture for this long: a slow machine's run goes on as long as it
    # makes progress, a hung one ends.
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--captures")
    parser.add_argument("--check-python")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--online")
    parser.add_argument("--password", action="store_true")
    parser.add_argument("--host-quits", action="store_true")
    parser.add_argument("--walk", action="store_true")
    parser.add_argument("--pause-joiner", action="store_true")
    parser.add_argument("--slow-joiner", action="store_true")
    a = parser.parse_args()
    # A run ended from outside ends its programs too (atexit).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("the run was ended (SIGTERM)"))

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
    if a.online and a.password:
        scripts = {"host": (ONLINE_PASSWORD_HOST_FRONTEND, HOST_LEVEL),
                   "joiner": (ONLINE_PASSWORD_JOINER_FRONTEND, JOINER_LEVEL)}
    elif a.online:
        scripts = {"host": (ONLINE_HOST_FRONTEND, HOST_LEVEL), "joiner": (ONLINE_JOINER_FRONTEND, JOINER_LEVEL)}
    elif a.host_quits:
        scripts = {"host": (HOST_FRONTEND, HOST_QUITS_LEVEL), "joiner": (JOINER_FRONTEND, JOINER_AFTER_HOST_QUITS)}
    elif a.pause_joiner:
        scripts = {"host": (HOST_FRONTEND, HOST_LEVEL_AFTER_PAUSE),
                   "joiner": (JOINER_FRONTEND, JOINER_AFTER_PAUSE)}
    elif a.walk:
        scripts = {"host": (HOST_FRONTEND, HOST_WALK_LEVEL), "joiner": (JOINER_FRONTEND, JOINER_LEVEL)}
    else:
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

    server = start_lobby_server(a, folder) if a.online else None
    if a.online:
        # Each program's online game on a port of its own the system picks,
        # the lobby on the server the run started.
        play = ["--online-server", "127.0.0.1:" + server[1], "--online-upnp", "0", "--online-relay", "off",
                "--online-game-port", "0"]
    else:
        # The run's own ports and session id: another program's game on the
        # machine neither answers the joiner's browser nor is listed there,
        # and another program's browser does not find this one's.
        game_port, discovery_port = free_udp_ports(a.address, 2)
        play = ["--lan-play", "--lan-address", a.address, "--lan-game-port", str(game_port),
                "--lan-discovery-port", str(discovery_port), "--lan-session", run_session_id()]

    def command(who):
        return a.launch.split() + [
            program, "--iso", "local/TESTLVL.iso", "--graph", "local/graph.manifest", "--tuning",
            "local/actor.tuning"] + AGENT + [
            "--mission", "TESTLVL", "--script", "local/level_" + who + ".txt", "--hidden", "--frames", "3000",
            "--mission-scripts", "--gui-overlay", "--navigation-tuning", "local/navigation.tuning",
            "--frontend", "--frontend-hidden", "--frontend-script", "local/fe_" + who + ".txt",
            "--frontend-card", "local/card_" + who, "--unlock-all-levels"] + play + [
            "--output", "local/out_" + who,
            "--frontend-capture", "local/fe_captures_" + who,
            # The debrief's summary page, then its scores page (from its
            # debrief frame 140 on, the summary's Cross 120 frames after it
            # showed).
            "--debrief-capture", "30", "--debrief-capture", str(DEBRIEF_SCORES_FRAME),
            # The level as the launcher draws it, and a frame of it from
            # each console once its level plays.
            "--textured", "--objects", "--capture", str(LEVEL_CAPTURE_FRAME),
        ] + (["--online-game-password", GAME_PASSWORD] if a.password and who == "host" else []) + (
            ["--npc-trace"] if a.walk else []) + (
            [word for frame in FIGURES_FRAMES for word in ("--capture", str(frame))] if a.walk else []) + (
            ["--capture", str(PAUSE_FRAME)] if a.pause_joiner and who == "joiner" else []) + (
            ["--capture", str(SLOW_FRAME)] if a.slow_joiner and who == "joiner" else []) + (
            PAUSE_PACING if a.pause_joiner else []) + (
            ["--test-level-end", "0", str(SLOW_HOST_LEVEL_END if a.slow_joiner else
                                          HOST_WALK_LEVEL_END if a.walk else HOST_LEVEL_END[bool(a.online)])]
            if who == "host" and not a.host_quits else []) + renderer

    runs = {}
    for who in ("host", "joiner"):
        out = open(os.path.join(folder, who + ".out"), "wb")
        err = open(os.path.join(folder, who + ".err"), "wb")
        runs[who] = (start_program(command(who), folder, env, out, err), out, err)
        # The host is the first on the LAN; the joiner's pad reaches the
        # join-mission screen well after, whatever the pace.
    progress = Progress(folder, a.timeout)
    if not a.host_quits:
        threading.Thread(target=let_the_host_end, args=(folder, runs["host"][0], progress), daemon=True).start()
    if a.pause_joiner:
        pause_joiner(folder, runs["joiner"][0], progress)
    elif a.slow_joiner:
        pause_joiner(folder, runs["joiner"][0], progress, SLOW_FRAME, SLOW_SECONDS)
    codes = {}
    while any(process.poll() is None for process, _, _ in runs.values()) and not progress.stalled():
        time.sleep(0.25)
    for who, (process, out, err) in runs.items():
        if process.poll() is None:
            process.kill()
            process.wait()
            codes[who] = f"killed after {a.timeout} s without a line or a capture from either program"
        else:
            codes[who] = process.returncode
        out.close()
        err.close()
    if server:
        server[0].kill()
        server[0].wait()
    texts = {}
    failures = []
    for who in runs:
        with open(os.path.join(folder, who + ".out"), encoding="utf-8", errors="replace") as f:
            texts[who] = f.read()
        with open(os.path.join(folder, who + ".err"), encoding="utf-8", errors="replace") as f:
            errors = f.read()
        if codes[who] != 0 or errors.strip():
            failures.append(f"the {who} ended with {codes[who]}; standard error:\n{errors}")
    lines = (["host:\n"] + kept_lines(texts["host"], a.cross, a.pause_joiner, a.password) + ["joiner:\n"] +
             kept_lines(texts["joiner"], a.cross, a.pause_joiner, a.password))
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
    if not failures and a.captures and not a.host_quits and not a.pause_joiner:
        failures += capture_failures(a, folder)
    if not failures and a.walk:
        failures += figure_failures(folder)
    if not failures and a.pause_joiner:
        # The host names the joiner it dropped on its screen before its
        # level ends alone.
        dropped = re.search(r"LAN: client 1 left the game at frame [0-9]+: ticker \"[^\"]+ left the game\"",
                            texts["host"])
        if dropped is None or texts["host"].find("Level end at frame ", dropped.end()) < 0:
            failures.append("the host did not name the joiner it dropped before its level ended")
    if failures:
        print("\n".join(failures))
        print(f"(the runs' output is in {folder})")
        return 1
    if not a.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
