#!/usr/bin/env bash
# The level's view follows the window's client area: the game started as
# `bash scripts/run.sh` starts it (with the default loadout, which passes the
# equipment screen), in an X server without a window manager, played with
# keys to the command centre's training level; there the window is made
# wider and less tall with xdotool, as a person drags its corner. The game
# must say its view follows at the new size (its view is drawn at the
# game's own 448 lines and scaled to the window, so its line gives the
# window's new shape), and a capture of the window at that size
# must show the level drawn across all of its 4:3 area (the game's default
# aspect): a lit sky along its top, ground along its bottom, reaching the
# area's edges (check_level_view_size.py). A view kept at its old size
# leaves the grown part of the window undrawn.
#   level_view_follows_window.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1600x1200x24").
set -uo pipefail
(($# == 3)) || { echo "usage: level_view_follows_window.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "level_view_follows_window: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "level_view_follows_window: no X server (run it under xvfb-run)" >&2; exit 1; }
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
  echo "level_view_follows_window: $*" >&2
  tail -n 20 "$work/out.txt" >&2
  exit 1
}
# shellcheck source=game_window.sh
source "$here/game_window.sh"
python="$(python_with_pil)" || { echo "level_view_follows_window: no python3 with numpy and PIL" >&2; exit 1; }
client_size() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }
(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  exec stdbuf -oL -eL bash "$root/scripts/run.sh" --loadout default
) >"$work/out.txt" 2>"$work/err.txt" </dev/null &
game_pid=$!
wait_for_line "$work/out.txt" "focus newagent"
find_window || fail "the game's window was never shown"
play_training_by_keys "$work/out.txt"
read -r old_w old_h < <(client_size)
read -r screen_w < <(xwininfo -root | awk '/Width:/ {print $2}')
read -r left < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
new_w=$((old_w * 5 / 4)) new_h=$((old_h * 6 / 7))
((new_w > screen_w - left)) && new_w=$((screen_w - left))
follows="Host window (port-only): the level's view follows the window's client area at frame"
seen=$(count_lines "$work/out.txt" "$follows")
xdotool windowsize --sync "$window" "$new_w" "$new_h" 2>/dev/null || xdotool windowsize "$window" "$new_w" "$new_h"
read -r w h < <(client_size)
echo "level_view_follows_window: the window's client area from ${old_w}x${old_h} to ${w}x${h}"
((w == new_w && h == new_h)) || fail "the window was not resized to ${new_w}x${new_h}"
wait_for_more_lines "$work/out.txt" "$follows" "$seen"
line=$(grep -F "$follows" "$work/out.txt" | tail -n 1)
read -r view_w view_h < <(sed -E 's/.*: ([0-9]+)x([0-9]+)$/\1 \2/' <<<"$line")
echo "level_view_follows_window: $line"
# The view's shape is the window's (within a pixel of the view's width).
(( ${view_h:-0} > 0 && (view_w * h - w * view_h) * (view_w * h - w * view_h) <= h * h )) ||
  fail "the level's view did not follow the ${w}x${h} window: $line"
# A few frames drawn at the new size before the capture.
sleep 1
read -r x y < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
import -window root "$work/resized.png" || fail "the screen could not be captured"
"$python" "$here/check_level_view_size.py" "$work/resized.png" "$x" "$y" "$w" "$h" ||
  fail "the level is not drawn across the resized window"
echo "level_view_follows_window: the level's view fills the window at its new size ${w}x${h}"
