#!/usr/bin/env python3
"""Walks a player through waypoints with the movement keys, as a person does.

usage: steer_walk.py LOG KEY_OF_PLAYER STOP_LOG STOP_TEXT X,Y [X,Y ...]
       steer_walk.py --trace TRACE STOP_LOG STOP_TEXT MOVE [MOVE ...]

The player walks ahead with W held; when the walk's record says it heads
off the next waypoint, it stops and turns on the spot with A or D (its
view follows behind it). The keys go to the focused window of $DISPLAY
(xdotool). Where the player stands and which way it
heads is read from LOG, the other console's log, whose lines name the
player's walk ("remote human key KEY locomotion ... to (x, y, z) heading D
deg"; heading 0 looks along +y, 90 along -x). The walk ends, its keys let
go, once STOP_LOG (the walking console's log) has a line with STOP_TEXT
(the level ended; with a + before STOP_TEXT, a line of it the log did not
hold as the walk began), or once the last waypoint is reached. Prints each
waypoint reached; exits 1 when one is not reached in time.

With --trace the player's own game tells where it stands: TRACE is the
trace.json its --output folder holds, one record of the player's root and
heading for each world step, written a few steps behind the game. A MOVE is
a waypoint X,Y as above, or one of the moves a person makes with the other
keys, each ended where the trace shows the player standing still. A move
along or across the facing is made as a person makes it: a key pressed,
the figure looked at once it stands, and pressed again, each press as long
as the earlier presses of that key say it takes to go the rest of the way:
  back:X,Y   S held: the player walks back, facing as it faces, until it
             stands level with (X, Y) along its facing;
  aside:X,Y  E or Q held (R2 and L2): it steps right or left until it stands
             level with (X, Y) across its facing;
  beside:X,Y,D  E or Q held: it steps aside until (X, Y) lies D units to
             the right across its facing (negative: to the left);
  turn:D     as face, to D degrees left of the way it faces now;
  face:D     A or D tapped: it turns on the spot, a step of the turn a tap,
             until it faces within half a step of heading D;
  stand:X,Y,R,A  S or W, then Q or E held: facing as it faces, the player
             goes to where (X, Y) lies R units off, A degrees to the left of
             its facing (negative: to the right).
Prints where each move ended; exits 1 when one is not done in time.

With $STEER_WALK_WINDOW naming the game's window, a traced walk whose
STOP_LOG says the window lost its focus (its keys go nowhere then) gives
the focus back before the next key goes down, as a person clicks on the
window again, and makes a press the loss swallowed again.
"""
import math
import os
import re
import subprocess
import sys
import time

REACHED = 1.0        # units from a waypoint that count as there
ON_COURSE = 10.0     # degrees off the waypoint's bearing that need no turn
TURN_RATE = 180.0    # degrees a second that A or D turns a standing player
STOPPING = 0.5       # seconds a walk takes to stop once W is let go
WAYPOINT_TIME = 40.0


class Walk:
    def __init__(self, log, key):
        self.log = log
        self.pattern = re.compile(r"remote human key " + re.escape(key) +
                                  r" locomotion .* to \(([-0-9.e]+), ([-0-9.e]+), [-0-9.e]+\)"
                                  r" heading ([-0-9.e]+) deg")
        self.offset = 0
        self.last = None
        self.down = set()
        # A turns the walk left, D right; left raises the heading.
        self.turn_up, self.turn_down = "a", "d"
        # The game's log that says when its window loses or regains the
        # focus, and that window: both or neither.
        self.game_log = None
        self.window = None

    def focus_losses(self):
        """How many times the game's log has said its window lost the focus."""
        return count(self.game_log, FOCUS_LOST) if self.game_log else 0

    def keep_focus(self):
        """Gives the game's window the focus back when its log last said
        it lost it, and waits a little for the game to say it is back."""
        if not self.game_log or not self.window or not focus_is_lost(self.game_log):
            return
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=False,
                       stderr=subprocess.DEVNULL, timeout=20)
        deadline = time.monotonic() + FOCUS_TIME
        while focus_is_lost(self.game_log) and time.monotonic() < deadline:
            time.sleep(0.05)

    def read(self):
        with open(self.log, errors="replace") as f:
            f.seek(self.offset)
            text = f.read()
        cut = text.rfind("\n") + 1
        self.offset += len(text[:cut].encode(errors="replace"))
        for line in text[:cut].splitlines():
            m = self.pattern.search(line)
            if m:
                self.last = tuple(float(v) for v in m.groups())
        return self.last

    def tap(self, key, seconds):
        self.keep_focus()
        subprocess.run(["xdotool", "keydown", key], check=False)
        time.sleep(seconds)
        subprocess.run(["xdotool", "keyup", key], check=False)

    def hold(self, keys):
        for k in sorted(self.down - keys):
            subprocess.run(["xdotool", "keyup", k], check=False)
        if keys - self.down:
            self.keep_focus()
        for k in sorted(keys - self.down):
            subprocess.run(["xdotool", "keydown", k], check=False)
        self.down = set(keys)


def wrapped(angle):
    return (angle + 180.0) % 360.0 - 180.0


def count(log, text):
    with open(log, errors="replace") as f:
        return sum(1 for line in f if text in line)


# The game's lines when its window loses and regains the focus.
FOCUS_LOST = "Host window (port-only): focus lost"
FOCUS_BACK = "Host window (port-only): focus back"
FOCUS_TIME = 5.0     # seconds the game is given to say its focus is back


def focus_is_lost(log):
    """Whether the last of the game's focus lines says the focus was lost."""
    last = None
    with open(log, errors="replace") as f:
        for line in f:
            if FOCUS_LOST in line:
                last = True
            elif FOCUS_BACK in line:
                last = False
    return bool(last)


def seen(log, text, before=0):
    """Whether STOP_LOG has more lines with `text` than `before`."""
    return count(log, text) > before


def stop_of(log, text):
    """The stop a STOP_TEXT names: a text with a + before it stops the walk
    at a further line of it only (one the log did not hold as the walk
    began, such as the next fade-out of a player killed on the way)."""
    if text.startswith("+"):
        return (log, text[1:], count(log, text[1:]))
    return (log, text)


def reach(walk, stop, goal):
    """Walks to `goal`: W held; each new record of the walk (one each half
    unit) that heads away from the goal stops the walk for a turn on the
    spot, A or D held as long as the player takes to turn that far."""
    deadline = time.monotonic() + WAYPOINT_TIME
    records, seen_at = walk.last, time.monotonic()
    while time.monotonic() < deadline:
        if seen(*stop):
            return "stopped"
        here = walk.read()
        now = time.monotonic()
        walk.hold({"w"})
        if here is not None and math.hypot(goal[0] - here[0], goal[1] - here[1]) < REACHED:
            return here
        if here is not None and here != records:
            records, seen_at = here, now
            x, y, heading = here
            bearing = math.degrees(math.atan2(-(goal[0] - x), goal[1] - y))
            error = wrapped(bearing - heading)
            if abs(error) > ON_COURSE:
                # A walk turns wide; a player who stands turns on the spot.
                walk.hold(set())
                time.sleep(STOPPING)
                walk.tap(walk.turn_up if error > 0 else walk.turn_down, abs(error) / TURN_RATE)
                time.sleep(0.2)
        elif now - seen_at > 3.0:
            # No record for three seconds: the walk stands against
            # something. An eighth of a turn left, and on.
            walk.tap(walk.turn_up, 45.0 / TURN_RATE)
            seen_at = now
        time.sleep(0.05)
    return None



class TraceWalk(Walk):
    """The walk read from the player's own trace.json: (frame, x, y,
    heading) of each world step, the newest record last."""

    RECORD = re.compile(r'\{"frame":([0-9]+),"root":\[([-0-9.e]+),([-0-9.e]+),[-0-9.e]+\],'
                        r'"heading":([-0-9.e]+),"speed"')

    def __init__(self, trace):
        super().__init__(trace, "")
        self.records = []
        # Each key's presses so far, (seconds held, units it took the
        # player), and its longest press that started no walk.
        self.presses = {}
        self.shortest = {}
        # What stopped the last move that was not done, for its line.
        self.why = "its time ran out"

    def read(self):
        try:
            with open(self.log, "rb") as f:
                f.seek(self.offset)
                text = f.read().decode(errors="replace")
        except FileNotFoundError:
            return self.last
        end = 0
        for m in self.RECORD.finditer(text):
            self.records.append((int(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4))))
            end = m.end()
        self.offset += len(text[:end].encode(errors="replace"))
        if self.records:
            self.last = self.records[-1][1:]
        return self.last

    def frame(self):
        self.read()
        return self.records[-1][0] if self.records else -1

    def settled(self, stop, steps=15):
        """The place the player stands still at once the keys are let go: a
        record from well after the last one seen when they were (the trace
        is written a few steps behind), and the last `steps` records the
        same. None when the level ends first or the trace stops."""
        after = self.frame() + 3 * steps
        deadline = time.monotonic() + SETTLE_TIME
        while time.monotonic() < deadline:
            if seen(*stop):
                return None
            self.read()
            last = self.records[-steps:]
            if len(last) == steps and last[-1][0] >= after and all(
                    abs(r[1] - last[-1][1]) < 1e-3 and abs(r[2] - last[-1][2]) < 1e-3 and
                    abs(wrapped(r[3] - last[-1][3])) < 0.05 for r in last):
                return last[-1][1:]
            time.sleep(0.05)
        last = self.records[-1][0] if self.records else None
        self.why = (f"no still stand within {SETTLE_TIME:.0f} s: {len(self.records)} records read,"
                    f" the last of frame {last}, a still one wanted from frame {after}")
        return None


SETTLE_TIME = 20.0
# Steps of the trace a let-go key still walks the player on, as far as the
# trace shows it: the record of the step the key went up is read this many
# steps after it.
LAG_STEPS = 8
PLACED = 0.12        # units from a mark that count as level with it
PRESSES = 24         # presses of a move's keys before it counts as not done (a side step's short presses can move it little)
FAR = 1.5            # units to a mark beyond a walk's carry once its key is let go
SHORTEST_PRESS = 0.25  # seconds of a first short press (a walk from standing starts a few steps late)
MOVED = 0.01         # units a press must move the player to count as seen
STIRRED = 0.25       # units at most a press moves that only stirs the figure
SLOWEST_PACE = 2.0   # units a second a press is planned for at least (a side step's pace; a walk's is twice that)
STALLED_STEPS = 30   # steps of the trace a held key moving nothing count as a stand against something
BLOCKED_PRESS = 3.0  # seconds of a press that moved nothing: the figure stands against something
LONGEST_PRESS = 10.0  # seconds a press is held at most, whatever the earlier presses say
TURN_STEP = 17.2     # degrees an on-the-spot turn's tap turns a standing player


def axes(heading):
    """The player's forward and right on the floor for a heading."""
    h = math.radians(heading)
    return (-math.sin(h), math.cos(h)), (math.cos(h), math.sin(h))


def along_of(here, axis, mark):
    """How far `mark` lies from where the player stands along `axis` of its
    facing, and that axis on the floor."""
    along = axes(here[2])[axis]
    return (mark[0] - here[0]) * along[0] + (mark[1] - here[1]) * along[1], along


def hold_watching(walk, stop, key, sign, along, mark):
    """Holds `key` until the trace shows the player as near `mark` as the
    last steps' pace carries it on after the key is let go (the trace is
    written a few steps behind). Returns the seconds it was held."""
    deadline = time.monotonic() + WAYPOINT_TIME
    began = time.monotonic()
    first = walk.frame()
    walk.hold({key})
    try:
        while time.monotonic() < deadline and not seen(*stop):
            walk.read()
            recent = walk.records[-(LAG_STEPS + 1):]
            if len(recent) == LAG_STEPS + 1:
                _, x, y, _ = recent[-1]
                moved = ((x - recent[0][1]) * along[0] + (y - recent[0][2]) * along[1]) * sign
                rest = ((mark[0] - x) * along[0] + (mark[1] - y) * along[1]) * sign
                if rest <= max(moved, 0.0):
                    break
            # A figure the trace shows standing where it stood a second of
            # steps back, well after the key went down, stands against
            # something: the key is let go, as a person lets go.
            held = [r for r in walk.records if r[0] > first]
            if len(held) > STALLED_STEPS * 2:
                still = held[-STALLED_STEPS:]
                if math.hypot(still[-1][1] - still[0][1], still[-1][2] - still[0][2]) < MOVED:
                    break
            time.sleep(0.02)
    finally:
        walk.hold(set())
    return time.monotonic() - began


def press_for(walk, key, seconds):
    """Holds `key` for `seconds`, as a person presses it for a while."""
    began = time.monotonic()
    walk.hold({key})
    try:
        time.sleep(seconds)
    finally:
        walk.hold(set())
    return time.monotonic() - began


def press_length(walk, key, distance):
    """How long to press `key` to take the player `distance` units, from
    what the earlier presses of it did: a line through them where they
    were of different lengths (a walk from standing starts late, and
    walks on a little after the press), else the press nearest that
    distance, its walk taken to start as late as the longest press of the
    key that started none. None when no press of it has moved the player
    yet."""
    done = walk.presses.get(key, [])
    dead = walk.shortest.get(key, 0.0)
    # Longer than the longest press that started no walk.
    shortest = 1.25 * dead
    if not done:
        return None
    lengths = [t for t, _ in done]
    if len(done) >= 2 and max(lengths) > 1.2 * min(lengths):
        mean_t = sum(lengths) / len(done)
        mean_m = sum(m for _, m in done) / len(done)
        var = sum((t - mean_t) ** 2 for t in lengths)
        rate = sum((t - mean_t) * (m - mean_m) for t, m in done) / var
        if rate > 0:
            seconds = mean_t + (distance - mean_m) / rate
            if seconds > 0:
                return max(shortest, seconds)
    t, m = min(done, key=lambda p: abs(math.log(p[1] / distance)))
    late = dead if dead < t else 0.0
    return max(shortest, late + (t - late) * distance / m)


def press_cap(walk, key, distance):
    """The longest press of `key` for a mark `distance` off: as late as the
    longest press of it that only stirred the figure (a walk from standing
    that had not started when the key went up), then twice the time its
    fastest press, or SLOWEST_PACE, takes that far. Presses that only
    stirred it have the walk all but still, and a line through them asks
    for one of many seconds, which carries it far past the mark."""
    done = walk.presses.get(key, [])
    pace = max([m / t for t, m in done if t > 0] + [SLOWEST_PACE])
    late = max([t for t, m in done if m < STIRRED] + [walk.shortest.get(key, 0.0)])
    return late + 2.0 * distance / pace


def slide(walk, stop, key, back_key, axis, mark):
    """Presses `key` (which moves the player along `axis` of its facing)
    or `back_key`, looks where the trace shows the player stand once it
    stands still, and presses again, until it stands within PLACED of
    level with `mark`. A mark further than a walk carries on after its
    key is let go is walked to with the key held while the trace is
    watched; the presses after that are as long as the earlier presses
    of that key say it takes to go the rest of the way."""
    here = walk.settled(stop)
    for _ in range(PRESSES):
        if here is None:
            return None
        left, along = along_of(here, axis, mark)
        if abs(left) < PLACED:
            return here
        k, sign = (key, 1.0) if left > 0 else (back_key, -1.0)
        walk.keep_focus()
        losses = walk.focus_losses()
        seconds = press_length(walk, k, abs(left))
        if seconds is not None:
            seconds = min(seconds, LONGEST_PRESS, press_cap(walk, k, abs(left)))
        watched = seconds is None and abs(left) > FAR
        if watched:
            seconds = hold_watching(walk, stop, k, sign, along, mark)
        else:
            seconds = press_for(walk, k, seconds if seconds is not None else
                                max(SHORTEST_PRESS, 1.5 * walk.shortest.get(k, 0.0)))
        was = here
        here = walk.settled(stop)
        if here is None:
            break
        if walk.focus_losses() > losses:
            # The window lost the focus during the press: its key went
            # nowhere, and what it moved says nothing of the figure. The
            # focus is given back as the next press goes down.
            continue
        moved = ((here[0] - was[0]) * along[0] + (here[1] - was[1]) * along[1]) * sign
        if moved > MOVED:
            walk.presses.setdefault(k, []).append((seconds, moved))
        elif watched or seconds >= BLOCKED_PRESS:
            # A key held until the trace showed the figure stalled, or a
            # press far longer than a walk takes to start: the figure
            # stands against something (a crate, a wall), and a longer
            # press would not move it either. A person gives up here.
            walk.why = (f"a press of {k} for {seconds:.1f} s moved it nothing:"
                        f" it stands against something")
            return None
        else:
            # Too short for a walk to start: the next press is longer.
            walk.shortest[k] = max(seconds, walk.shortest.get(k, 0.0))
    if here is not None:
        off, _ = along_of(here, axis, mark)
        done = "; ".join(f"{k} {t:.2f} s: {m:.2f}" for k in (key, back_key) for t, m in walk.presses.get(k, []))
        walk.why = (f"{PRESSES} presses of {key} or {back_key} left it {abs(off):.2f} off the mark"
                    f" (the presses that moved it: {done or 'none'})")
    return None


def face(walk, stop, heading):
    """Taps A or D until the standing player faces `heading` within half a
    step of the on-the-spot turn."""
    here = walk.settled(stop)
    for _ in range(24):
        if here is None:
            return None
        error = wrapped(heading - here[2])
        if abs(error) <= TURN_STEP / 2.0:
            return here
        walk.tap(walk.turn_up if error > 0 else walk.turn_down, 0.05)
        here = walk.settled(stop)
    if here is not None:
        walk.why = f"24 taps left it facing {here[2]:.1f} where {heading:.1f} is wanted"
    return None


def stand_off(walk, stop, target, distance, angle):
    """Walks back or ahead, then aside, to where `target` lies `distance`
    off, `angle` degrees left of the way the player faces."""
    here = walk.settled(stop)
    if here is None:
        return None
    bearing = math.radians(here[2] + angle)
    mark = (target[0] + distance * math.sin(bearing), target[1] - distance * math.cos(bearing))
    if slide(walk, stop, "w", "s", 0, mark) is None:
        return None
    return slide(walk, stop, "e", "q", 1, mark)


def beside(walk, stop, target, distance):
    """Steps right or left until `target` lies `distance` units to the right
    across the player's facing (negative: to the left)."""
    here = walk.settled(stop)
    if here is None:
        return None
    right = axes(here[2])[1]
    mark = (target[0] - distance * right[0], target[1] - distance * right[1])
    return slide(walk, stop, "e", "q", 1, mark)


def reach_traced(walk, stop, goal):
    """Walks to `goal` as reach() does, each turn made on the spot once the
    trace shows the player standing."""
    deadline = time.monotonic() + WAYPOINT_TIME
    while time.monotonic() < deadline:
        if seen(*stop):
            return "stopped"
        here = walk.read()
        if here is not None and math.hypot(goal[0] - here[0], goal[1] - here[1]) < REACHED:
            walk.hold(set())
            return here
        if here is not None:
            x, y, heading = here
            bearing = math.degrees(math.atan2(-(goal[0] - x), goal[1] - y))
            if abs(wrapped(bearing - heading)) > ON_COURSE + TURN_STEP / 2.0:
                walk.hold(set())
                here = face(walk, stop, bearing)
                if here is None:
                    return "stopped" if seen(*stop) else None
        walk.hold({"w"})
        time.sleep(0.05)
    walk.hold(set())
    return None


def traced_moves(trace, stop, moves):
    walk = TraceWalk(trace)
    if os.environ.get("STEER_WALK_WINDOW"):
        walk.game_log, walk.window = stop[0], os.environ["STEER_WALK_WINDOW"]
    try:
        for text in moves:
            kind, _, where = text.rpartition(":")
            if kind == "face":
                here = face(walk, stop, float(where))
            elif kind == "turn":
                here = walk.settled(stop)
                if here is not None:
                    here = face(walk, stop, here[2] + float(where))
            else:
                mark = tuple(float(v) for v in where.split(","))
                if kind == "stand" and len(mark) == 4:
                    here = stand_off(walk, stop, mark[:2], mark[2], mark[3])
                elif kind == "back":
                    here = slide(walk, stop, "w", "s", 0, mark)
                elif kind == "aside":
                    here = slide(walk, stop, "e", "q", 1, mark)
                elif kind == "beside" and len(mark) == 3:
                    here = beside(walk, stop, mark[:2], mark[2])
                elif kind == "":
                    here = reach_traced(walk, stop, mark)
                else:
                    print(f"steer_walk: no move {text!r} (back, aside, beside, turn, face, stand or a waypoint)")
                    return 2
            if here == "stopped" or (here is None and seen(*stop)):
                print(f"steer_walk: the walk ended at {text}: {stop[1]}")
                return 0
            if here is None:
                print(f"steer_walk: {text} not done; last at {walk.last} ({walk.why})")
                return 1
            print(f"steer_walk: {text} done at ({here[0]:.3f}, {here[1]:.3f}) heading {here[2]:.2f}")
    finally:
        walk.hold(set())
    return 0


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "--trace":
        return traced_moves(sys.argv[2], stop_of(sys.argv[3], sys.argv[4]), sys.argv[5:])
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    walk = Walk(sys.argv[1], sys.argv[2])
    stop = (sys.argv[3], sys.argv[4])
    try:
        for text in sys.argv[5:]:
            goal = tuple(float(v) for v in text.split(","))
            here = reach(walk, stop, goal)
            if here == "stopped":
                print(f"steer_walk: the walk ended on the way to ({goal[0]:g}, {goal[1]:g}): {stop[1]}")
                return 0
            if here is None:
                print(f"steer_walk: never reached ({goal[0]:g}, {goal[1]:g}); last at {walk.last}")
                return 1
            print(f"steer_walk: reached ({goal[0]:g}, {goal[1]:g}) at ({here[0]:.2f}, {here[1]:.2f})"
                  f" heading {here[2]:.0f}")
    finally:
        walk.hold(set())
    return 0


if __name__ == "__main__":
    sys.exit(main())
