#!/usr/bin/env bash
# Every level the command centre offers, played one after another in one
# start of the game, as a person plays them: the game started as
# `bash scripts/run.sh --unlock-all-levels` starts it, in its own X server,
# played with keys sent to its window. From the title through the card's
# agent and offline play to the command centre; then for each level of the
# ring in turn (TRAINING, the co-op level TORONTO3, TOKYO, MYANMAR): the
# ring turned to its slot with Q, Enter on its mission group and Enter on
# PLAY MISSION, its equipment screen passed with Shift where it has one
# (as a person passes it, no loadout given), the level's first frame captured, W held until the level
# ends at its exit, Enter through the debrief and back to the command
# centre, where the ring goes on to the next. check_levels_road.py checks
# each level's first frame (a lit sky and ground, not a figure on black),
# the exit objective's notice on its ticker (the objective's words, not its
# key) and the game's memory at each hand-off to a level.
#   levels_road.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1280x1024x24").
set -uo pipefail
(($# == 3)) || { echo "usage: levels_road.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "levels_road: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "levels_road: no X server (run it under xvfb-run)" >&2; exit 1; }
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy, PIL" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "levels_road: no python3 with PIL and numpy" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/shots"
game_pid=""
wine_session=""
cleanup() {
  xdotool keyup w 2>/dev/null
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "levels_road: $*" >&2
  echo "--- the game's log (the last lines)" >&2
  tail -n 40 "$work/out.txt" >&2
  echo "--- its errors" >&2
  tail -n 20 "$work/err.txt" >&2
  exit 1
}
# shellcheck source=game_window.sh
source "$here/game_window.sh"
wait_for() { wait_for_line "$work/out.txt" "$1"; }
count_of() { count_lines "$work/out.txt" "$1"; }
wait_for_more() { wait_for_more_lines "$work/out.txt" "$1" "$2"; }
# A key tapped as a person taps a menu key, then the log waited on for what
# it did (see player_road.sh).
press() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 30 "$key"
  wait_for_more "$effect" "$seen"
  sleep 0.5
}
shot() {
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}

(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  # Under the address sanitizer freed memory waits in its quarantine, which
  # the working set counts: the hand-offs compare what the levels keep.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0:quarantine_size_mb=0"
  exec stdbuf -oL -eL bash "$root/scripts/run.sh" --unlock-all-levels
) >"$work/out.txt" 2>"$work/err.txt" </dev/null &
game_pid=$!
wait_for "focus newagent"
find_window || fail "the game's window was never shown"
press Down "focus loadagent"
press Return "state 0x2 AGENTOPN"
press Return "state 0x2 ONOFFSEL"
press Return "state 0x2 CMDCENTR"
# The ring, turned on with Q from PERSONNEL: TRAINING (the slot after it),
# then the level slots 2, 12 and 13.
levels=(TRAINING TORONTO3 TOKYO MYANMAR)
screens=0
for level in "${levels[@]}"; do
  # Q turns the ring to the next slot (from PERSONNEL to TRAINING, then on
  # past the slots the disc has no level for), Enter opens its mission group
  # on PLAY MISSION and Enter plays it.
  press q "play GS_LEVEL_SELECT"
  press Return "focus play_mission"
  tickers=$(count_of "shows slot 0 \"") retired=$(count_of "slot 0 retired")
  press Return "Front end: level load"
  grep "Front end: level load" "$work/out.txt" | tail -n 1 | grep -qF " of $level " ||
    fail "the ring's slot loaded $(grep 'Front end: level load' "$work/out.txt" | tail -n 1), not $level"
  wait_for "Host window (port-only): level $level play: window"
  # A combat level's equipment screen comes first: Shift (the square
  # button) takes the agent's loadout there, as a person passes it; a level
  # without one goes straight to its ticker.
  for _ in $(seq 1200); do
    if (($(count_of "Loadout screen: G+50 = 0x12") > screens)); then
      screens=$(count_of "Loadout screen: G+50 = 0x12")
      hold_key_until "$work/out.txt" shift "002bcb50 accept: "
      break
    fi
    (($(count_of 'shows slot 0 "') > tickers)) && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before $level's equipment screen or ticker"
    sleep 0.25
  done
  # The exit objective's notice on the ticker, read as a person stops to
  # read it: the program paused (Esc holds the picture) once the notice has
  # faded in (half a second, 15 frames, after it was posted), captured, and
  # resumed; a pause that came too early is let go and tried again.
  wait_for_more "shows slot 0 \"" "$tickers"
  posted=$(grep -F 'shows slot 0 "' "$work/out.txt" | tail -n 1 | sed -E 's/^HUD ticker at frame ([0-9]+) .*/\1/')
  for k in $(seq 8); do
    (($(count_of "slot 0 retired") > retired)) && break
    press Escape "application paused at frame"
    paused=$(grep -F "application paused at frame" "$work/out.txt" | tail -n 1 |
      sed -E 's/.*application paused at frame ([0-9]+).*/\1/')
    ((paused >= posted + 18)) && shot "ticker_${level}_$k"
    press Escape "application resumed at frame"
    ((paused >= posted + 18)) && break
  done
  shot "first_$level"
  # W held walks the player ahead to the level's exit.
  ends=$(count_of "Level end at frame")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown w
  wait_for_more "Level end at frame" "$ends"
  xdotool keyup w
  # Enter through the debrief's pages until the debrief ends, which saves
  # the agent and goes back to the command centre.
  resumed=$(count_of "Front end: resumed after the level end")
  emptied=$(count_of "Debrief (00134110): the canvas emptied")
  wait_for_more "Debrief page at debrief frame" "$(count_of "Debrief page at debrief frame")"
  for _ in $(seq 12); do
    (($(count_of "Debrief (00134110): the canvas emptied") > emptied)) && break
    press Return "Debrief page at debrief frame"
  done
  wait_for_more "Front end: resumed after the level end" "$resumed"
  sleep 2
  shot "back_from_$level"
done
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
game_pid=""
"$python" "$here/check_levels_road.py" "$work/shots" "$work/out.txt" "${levels[@]}" || exit 1
echo "levels_road: every level the command centre offers was played in one start"
