#!/usr/bin/env python3
"""Walks a player through waypoints with the movement keys, as a person does.

usage: steer_walk.py LOG KEY_OF_PLAYER STOP_LOG STOP_TEXT X,Y [X,Y ...]

The player walks ahead with W held; when the walk's record says it heads
off the next waypoint, it stops and turns on the spot with A or D (its
view follows behind it). The keys go to the focused window of $DISPLAY
(xdotool). Where the player stands and which way it
heads is read from LOG, the other console's log, whose lines name the
player's walk ("remote human key KEY locomotion ... to (x, y, z) heading D
deg"; heading 0 looks along +y, 90 along -x). The walk ends, its keys let
go, once STOP_LOG (the walking console's log) has a line with STOP_TEXT
(the level ended), or once the last waypoint is reached. Prints each
waypoint reached; exits 1 when one is not reached in time.
"""
import math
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
        subprocess.run(["xdotool", "keydown", key], check=False)
        time.sleep(seconds)
        subprocess.run(["xdotool", "keyup", key], check=False)

    def hold(self, keys):
        for k in sorted(self.down - keys):
            subprocess.run(["xdotool", "keyup", k], check=False)
        for k in sorted(keys - self.down):
            subprocess.run(["xdotool", "keydown", k], check=False)
        self.down = set(keys)


def wrapped(angle):
    return (angle + 180.0) % 360.0 - 180.0


def seen(log, text):
    with open(log, errors="replace") as f:
        return any(text in line for line in f)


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


def main():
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
