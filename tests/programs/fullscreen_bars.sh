#!/usr/bin/env bash
# The game fullscreen with "aspect 4:3" in an X server without a window
# manager: nothing there acts on the fullscreen state, so the game moves its
# window over the whole screen itself, and the front end's picture is 4:3 on
# the screen's height with black bars beside it (check_fullscreen_bars.py on
# a capture of the whole screen). Then, played with keys as a person plays,
# the training level from the command centre: its view too is 4:3 between
# the black bars, a lit sky and ground drawn between them (the level's view
# once reached the screen's edges). The game is started as
# `bash scripts/run.sh` starts it, with --fullscreen --aspect 4:3 (and the
# default loadout, which passes the equipment screen).
#   fullscreen_bars.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1280x720x24").
set -uo pipefail
(($# == 3)) || { echo "usage: fullscreen_bars.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "fullscreen_bars: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "fullscreen_bars: no X server (run it under xvfb-run)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
game_pid=""
wine_session=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "fullscreen_bars: $*" >&2
  tail -n 20 "$work/out.txt" >&2
  exit 1
}
# shellcheck source=game_window.sh
source "$here/game_window.sh"
python="$(python_with_pil)" || { echo "fullscreen_bars: no python3 with numpy and PIL" >&2; exit 1; }
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  exec stdbuf -oL -eL bash "$root/scripts/run.sh" --fullscreen --aspect 4:3 --loadout default
) >"$work/out.txt" 2>"$work/err.txt" </dev/null &
game_pid=$!
wait_for_line "$work/out.txt" "focus newagent"
find_window || fail "the game's window was never shown"
sleep 1
read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
echo "fullscreen_bars: screen ${screen_w}x${screen_h}; window ${w}x${h} at ($x, $y)"
((x == 0 && y == 0 && w == screen_w && h == screen_h)) || fail "the fullscreen window does not cover the screen"
import -window root "$work/screen.png" || fail "the screen could not be captured"
"$python" "$here/check_fullscreen_bars.py" "$work/screen.png" || fail "the fullscreen picture is not 4:3 between black bars"
echo "fullscreen_bars: the front end's 4:3 picture stands between black bars on the ${screen_w}x${screen_h} screen"
# The training level, reached by keys from the title; a moment after its
# first notice its view is captured.
play_training_by_keys "$work/out.txt"
sleep 1
import -window root "$work/level.png" || fail "the screen could not be captured in the level"
"$python" "$here/check_fullscreen_bars.py" --level "$work/level.png" ||
  fail "the level's picture is not 4:3 between black bars"
echo "fullscreen_bars: the level's 4:3 view stands between black bars on the ${screen_w}x${screen_h} screen"
