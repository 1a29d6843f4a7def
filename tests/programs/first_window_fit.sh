#!/usr/bin/env bash
# The game's first window under a window manager stands whole in the
# screen's work area: on a small screen (1280 x 800, 1024 x 600) the first
# size is fitted again once the manager's frame is known, so its title bar
# does not push the bottom rows of the window off the screen. The game is
# started as `bash scripts/run.sh` starts it, under openbox in an X server
# of its own; its window's client area and the manager's frame extents
# (_NET_FRAME_EXTENTS) must lie inside the screen.
#   first_window_fit.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1280x800x24").
set -uo pipefail
(($# == 3)) || { echo "usage: first_window_fit.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in openbox xdotool xwininfo xprop stdbuf; do
  command -v "$tool" >/dev/null || { echo "first_window_fit: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "first_window_fit: no X server (run it under xvfb-run)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
game_pid="" manager_pid=""
wine_session=""
cleanup() {
  for pid in "$game_pid" "$manager_pid"; do [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "first_window_fit: $*" >&2
  tail -n 20 "$work/out.txt" >&2
  exit 1
}
# shellcheck source=game_window.sh
source "$here/game_window.sh"
HOME="$work" openbox >"$work/openbox.txt" 2>&1 </dev/null &
manager_pid=$!
for _ in $(seq 40); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.25; done
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  exec stdbuf -oL -eL bash "$root/scripts/run.sh"
) >"$work/out.txt" 2>"$work/err.txt" </dev/null &
game_pid=$!
wait_for_line "$work/out.txt" "focus newagent"
find_window || fail "the game's window was never shown"
sleep 1
read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
IFS=, read -r left right top bottom <<<"$extents"
[[ -n "${bottom:-}" ]] || fail "the window manager gave the window no frame extents"
echo "first_window_fit: screen ${screen_w}x${screen_h}; client ${w}x${h} at ($x, $y); frame $left $right $top $bottom"
((y - top >= 0)) || fail "the window's title bar starts $((top - y)) px above the screen"
((y + h + bottom <= screen_h)) || fail "the window's bottom is $((y + h + bottom - screen_h)) px below the screen"
((x - left >= 0 && x + w + right <= screen_w)) || fail "the window reaches past the screen's sides"
grep -qF "Host window (port-only): the first window fits the work area ${screen_w}x${screen_h} with its frame" \
  "$work/out.txt" || fail "the log does not say how the first window was fitted"
echo "first_window_fit: the first window stands whole on the ${screen_w}x${screen_h} screen"
