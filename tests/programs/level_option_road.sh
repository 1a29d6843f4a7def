#!/usr/bin/env bash
# `bash scripts/run.sh --level NAME` as a player uses it: the launcher under
# the shipped name, gone straight into the made-up disc's TRAINING as if it
# had been chosen. Its equipment screen comes first and Shift (the square
# button) accepts it; the level plays; the pause menu's QUIT and Yes end it
# into its debrief, whose pages Enter goes through; then the front end comes
# back at its title, in the same process, where Load agent, offline play
# and the command centre follow as after any start. Each screen is captured and checked (check_level_option_screens.py):
# the equipment screen and the level drawn, the level's sky and grass, the
# title's picture, words and focus. The log must show the launcher's
# hand-off, the level's end, the front end's resume and no error, and the
# card must keep its agents as they were (the level's agent is no agent of
# the card). A level the disc lacks is refused in one sentence naming it
# and the disc's levels, before any window or level load.
#   level_option_road.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (tests/support/private_x_run.sh).
set -uo pipefail
(($# == 3)) || { echo "usage: level_option_road.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$(realpath "$1")" disc="$(realpath "$2")" work="$(realpath -m "$3")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "level_option_road: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "level_option_road: no X server" >&2; exit 1; }
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy, PIL" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "level_option_road: no python3 with PIL and numpy" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/shots"
game_pid="" wine_session=""
cleanup() {
  xdotool keyup shift 2>/dev/null
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
log="$work/out.txt"
fail() {
  echo "level_option_road: FAILED: $*" >&2
  echo "--- the log (the last lines)" >&2
  tail -n 25 "$log" >&2
  echo "--- its errors" >&2
  tail -n 10 "$work/err.txt" >&2
  exit 1
}
# shellcheck source=game_window.sh
source "$here/game_window.sh"
count_of() { count_lines "$log" "$1"; }
# A key tapped until the log shows EFFECT once more than before it.
press() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --delay 60 "$key"
    for _ in $(seq 12); do
      (($(count_of "$effect") > seen)) && { sleep 0.3; return 0; }
      kill -0 "$game_pid" 2>/dev/null || fail "the game ended before \"$effect\""
      sleep 0.25
    done
  done
  fail "$key pressed twenty times did not bring \"$effect\""
}
shot() {
  sleep 1.5  # the screen's fade in
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}
start_game() {
  (
    export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
    export PULSE_SERVER="unix:$work/no-sound-server" SDL_AUDIODRIVER=dummy
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
    exec stdbuf -oL -eL bash "$root/scripts/run.sh" --level "$@"
  ) >"$log" 2>"$work/err.txt" </dev/null &
  game_pid=$!
}

# A level the disc lacks: one sentence, no window, no level, not a success.
start_game NOSUCHLVL
wait "$game_pid"
rc=$?
game_pid=""
((rc != 0)) || fail "run.sh --level NOSUCHLVL ended with 0"
refusal="$(grep -F "error: " "$work/err.txt")"
[[ "$refusal" == *"The disc has no level NOSUCHLVL; its levels are "*"TRAINING"*"."* ]] ||
  fail "the refusal does not name the level and the disc's levels: $(cat "$work/err.txt")"
(($(grep -c "error: " "$work/err.txt") == 1)) || fail "the refusal is not one line: $(cat "$work/err.txt")"
grep -qF "Host window (port-only)" "$log" && fail "the refused level opened a window"
grep -qE "play setup|Level pass" "$log" && fail "the refused level was loaded"
echo "level_option_road: refused: ${refusal#*error: }" | cut -c 1-160
# The card's agents as they stand before the level.
card_before="$(cd "$work/player/local/frontend_card" 2>/dev/null && find . -type f -not -path './backups/*' -exec sha256sum {} + | sort)"

mv "$log" "$work/refused_out.txt"
mv "$work/err.txt" "$work/refused_err.txt"
start_game TRAINING
wait_for_line "$log" "Launcher (port-only): --level TRAINING: the game goes straight into it"
wait_for_line "$log" "Front end: hand-off to the TRAINING play setup"
wait_for_line "$log" "Host window (port-only): level TRAINING play: window"
find_window || fail "the game's window was never shown"
# The equipment screen, as from the command centre; Shift accepts it.
wait_for_line "$log" "Loadout screen: G+50 = 0x12"
shot equipment
hold_key_until "$log" shift "002bcb50 accept: "
sleep 3
shot level
# The pause menu's QUIT, its focus on No; Up goes to Yes, whose Enter ends
# the level into its debrief.
press p "00131470(1)"
for _ in 1 2 3 4 5 6; do press Down "play GS_SELECT"; done
press Return "play GS_POPUP"
press Up "play GS_SELECT"
press Return "Start menu: 0012fa60(G, 2)"
wait_for_line "$log" "Debrief page at debrief frame"
shot debrief
# Enter through its pages; the debrief ends into the front end.
for _ in $(seq 16); do
  grep -qF "Debrief (00134110): the canvas emptied" "$log" && break
  press Return "Debrief page at debrief frame"
done
wait_for_line "$log" "Front end: resumed after the level end"
wait_for_line "$log" "focus newagent"
shot title
# From there the player goes on as after any start: Load agent finds the
# card's agent, offline play, the command centre.
press Down "focus loadagent"
press Return "state 0x2 AGENTOPN"
press Return "state 0x2 ONOFFSEL"
press Return "state 0x2 CMDCENTR"
shot command_centre
kill -0 "$game_pid" 2>/dev/null || fail "the game ended after the level"
# The player closes the window; the game ends on its own, with 0.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --delay 60 alt+F4
for _ in $(seq 240); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$game_pid" 2>/dev/null && fail "Alt+F4 did not end the game"
wait "$game_pid"
rc=$?
game_pid=""
((rc == 0)) || fail "the game ended with $rc after Alt+F4"

failed=0
complain() { echo "level_option_road: FAILED: $*" >&2; failed=1; }
grep -qF "Launcher (port-only): starting the front end and play session" "$log" ||
  complain "the level was not started by the launcher"
grep -qF "Front end: TRAINING chosen at the start (--level)" "$log" ||
  complain "the front end did not hand the level off"
grep -qF "Launcher (port-only): session ended (exit 0)" "$log" || complain "the session did not end with 0"
grep -qF "00334110 agent save: none, the agent of a level chosen at the start" "$log" ||
  complain "the debrief's save of the level's agent was not answered as no agent of the card"
bad="$(grep -hiE 'unhosted|(^|[^a-z])error($|[^a-z.])|Memory card error' "$log" "$work/err.txt" | head -n 5)"
[[ -z "$bad" ]] || complain "the log says: $bad"
card_after="$(cd "$work/player/local/frontend_card" && find . -type f -not -path './backups/*' -exec sha256sum {} + | sort)"
[[ "$card_before" == "$card_after" ]] || complain "the level changed the card's files"
"$python" "$here/check_level_option_screens.py" "$work/shots" || failed=1
((failed == 0)) || exit 1
echo "level_option_road: passed"
