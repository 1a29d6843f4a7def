"""Checks a replayed run's trace.json against the piloted run it was recorded
from: both are whole JSON documents (the pass end closed them), the piloted
run has one record per world step from frame 0 to the frame before the
pilot finished, and the replay's records are the same, member by member.
The heads may differ only where the command lines did."""
import json
import pathlib
import sys


def main(piloted_path: str, replayed_path: str) -> int:
    piloted = json.loads(pathlib.Path(piloted_path).read_text())
    replayed = json.loads(pathlib.Path(replayed_path).read_text())
    problems = []
    frames = piloted.get("frames", [])
    if [f["frame"] for f in frames] != list(range(18)):
        problems.append(f"piloted frames {[f['frame'] for f in frames]}")
    # The pilot's teleport at frame 2, then its ten frames of forward stick.
    if len(frames) == 18 and (frames[2]["root"][:2] != [1, 2] or not frames[12]["root"][1] > frames[2]["root"][1]):
        problems.append(f"the pilot did not walk: {[f['root'] for f in frames]}")
    others = replayed.get("frames", [])
    if len(others) != len(frames):
        problems.append(f"{len(others)} replayed records, {len(frames)} piloted")
    for mine, theirs in zip(frames, others):
        if mine != theirs:
            differing = sorted(k for k in set(mine) | set(theirs) if mine.get(k) != theirs.get(k))
            problems.append(f"frame {mine.get('frame')} differs in {differing}: {mine} {theirs}")
            break
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
