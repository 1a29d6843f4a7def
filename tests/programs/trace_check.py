"""Checks trace.json of the scripted level run: a head that describes TESTLVL,
one record per world step with consecutive frame numbers, the player at the
script's teleport target from the first step on and the render thread's
timings beside the profile."""
import json
import pathlib
import sys


def main(folder: str) -> int:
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
    csv = (out / "profile.render_thread.csv").read_text().splitlines()
    if not csv or csv[0] != "frame,execute_ms,present_ms,wait_ms" or len(csv) < 2:
        problems.append(f"render thread CSV {csv[:2]}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
