"""Checks trace.json of the scripted level run: a head that describes TESTLVL,
one record per world step with consecutive frame numbers, the player at the
script's teleport target from the first step on, walking along +y while
the stick is forward and standing still once it is let go; the render thread's
timings and the frame profile; and the two captures, read with PIL, which
must exist and show the level (not one flat colour)."""
import json
import pathlib
import sys


def capture_problems(out: pathlib.Path, frames: list) -> list:
    try:
        from PIL import Image
    except ImportError:
        return ["no PIL to read the captures with"]
    problems = []
    for frame in frames:
        path = out / f"frame_{frame:05d}.bmp"
        if not path.is_file():
            problems.append(f"no capture {path.name}")
            continue
        with Image.open(path) as image:
            rgb = image.convert("RGB")
            colours = rgb.getcolors(maxcolors=1 << 16)
            lit = sum(1 for pixel in rgb.getdata() if pixel != (0, 0, 0))
            # The small level fills little of the frame: a few thousand
            # pixels of terrain over the black clear.
            if (colours is not None and len(colours) < 2) or lit < rgb.width * rgb.height // 1000:
                problems.append(f"{path.name} is blank ({lit} lit pixels of {rgb.width}x{rgb.height})")
    return problems


def main(folder: str, coarse_thread_clock: bool = False) -> int:
    out = pathlib.Path(folder)
    trace = json.loads((out / "trace.json").read_text())
    problems = []
    if trace.get("mission") != "TESTLVL":
        problems.append(f"mission {trace.get('mission')!r}")
    frames = trace.get("frames", [])
    # The script's 30 pad frames, then the frame in which quit is read.
    if [f["frame"] for f in frames] != list(range(31)):
        problems.append(f"frames {[f['frame'] for f in frames]}")
    if frames and frames[0]["root"][:2] != [1, 2]:
        problems.append(f"first root {frames[0]['root']}")
    if frames and abs(frames[0]["heading"]) > 0.01:
        problems.append(f"first heading {frames[0]['heading']}")
    # The script's 20 frames of forward stick walk the player along +y (where
    # it faces) without leaving its line or the floor.
    if len(frames) > 20:
        walk = [f["root"] for f in frames[:21]]
        if any(r[0] != 1 or r[2] != 0 for r in walk):
            problems.append(f"the walk left its line: {walk}")
        if any(b[1] <= a[1] for a, b in zip(walk, walk[1:])) or walk[20][1] - walk[0][1] < 0.05:
            problems.append(f"the walk did not move forward: {[r[1] for r in walk]}")
    # Once the stick is let go the player stands where the walk ended.
    if len(frames) == 31 and any(f["root"] != frames[20]["root"] for f in frames[20:]):
        problems.append(f"the player moved after the walk: {[f['root'] for f in frames[20:]]}")
    # Each record carries the camera its step settled: the rig camera behind
    # and near the player, its forward axis of unit length, a half field of
    # view within a right angle, and the newest shadow counts.
    for f in frames:
        camera = f.get("camera")
        forward = f.get("camera_forward")
        if not camera or len(camera) != 3 or not forward or len(forward) != 3:
            problems.append(f"frame {f['frame']} has no camera: {camera} {forward}")
            break
        length = sum(v * v for v in forward) ** 0.5
        distance = sum((c - r) ** 2 for c, r in zip(camera, f["root"])) ** 0.5
        if abs(length - 1) > 1e-3 or not 0 < distance < 40 or not 0 < f.get("half_fov", 0) < 1.58:
            problems.append(f"frame {f['frame']} camera {camera} forward {forward} half fov {f.get('half_fov')}")
            break
        if not isinstance(f.get("shadow_slots"), int) or not isinstance(f.get("shadow_receivers"), int):
            problems.append(f"frame {f['frame']} without shadow counts")
            break
    # The rig starts at the player and eases out to its boom: from frame 6 on
    # it stands about 13 units behind the player and half a unit to the side,
    # looking along +y, and eases after the walk forward.
    if len(frames) > 20 and "camera" in frames[20]:
        first, last = frames[6], frames[20]
        if any(abs(a - b) > 0.01 for a, b in zip(last["camera_boom"], [0.5, -13, 0])) or last["camera_forward"][1] < 0.99:
            problems.append(f"the camera's boom {last['camera_boom']} forward {last['camera_forward']}")
        behind = [f["camera"][1] - f["root"][1] for f in frames[6:21]]
        if not last["camera"][1] > first["camera"][1] or any(abs(b + 13) > 0.1 for b in behind):
            problems.append(f"the camera did not follow the walk: {first['camera']} {last['camera']} {behind}")
    # The locomotion record's speed is the stick's: full during the walk,
    # none once it stops.
    speeds = [f.get("speed") for f in frames]
    if len(frames) == 31 and speeds != [1] * 20 + [0] * 11:
        problems.append(f"speeds {speeds}")
    csv = (out / "profile.render_thread.csv").read_text().splitlines()
    if not csv or csv[0] != "frame,execute_ms,present_ms,wait_ms" or len(csv) < 2:
        problems.append(f"render thread CSV {csv[:2]}")
    profile = (out / "profile.csv").read_text().splitlines()
    if len(profile) < 3 or profile[1] != "frame,qpc_begin,qpc_end,sim_ms,script_ms,render_ms,present_ms,logic_cpu_ms":
        problems.append(f"frame profile {profile[:2]}")
    elif len(profile) - 2 != len(csv) - 1:
        problems.append(f"{len(profile) - 2} profiled frames, {len(csv) - 1} on the render thread")
    else:
        # The game thread's processor time over the logic lies within the
        # logic's wall time (the process's clock, counting the worker and
        # render threads, would not), and a frame that stepped spent some.
        # The two clocks are read one after the other at each end, so the
        # thread's span may run past the wall's by the code between the
        # reads: 12 microseconds under the sanitizers on a loaded machine.
        cpu = []
        for row in profile[2:]:
            fields = row.split(",")
            logic, used = float(fields[3]) + float(fields[4]), float(fields[7])
            if used < 0 or (not coarse_thread_clock and used > logic + 0.05):
                problems.append(f"frame {fields[0]}: logic {logic} ms of wall time but {used} ms of the thread's")
            cpu.append(used)
        if not coarse_thread_clock and not any(c > 0 for c in cpu):
            problems.append("no frame's logic spent processor time")
    problems.extend(capture_problems(out, [10, 28]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], "--coarse-thread-clock" in sys.argv[2:]))
