#!/usr/bin/env bash
# The in-level GUI pages as a person meets them: the game started as
# `bash scripts/run.sh --combat --npc-perception` starts it, in its own X
# server, played with keys sent to its window. The front end's F7 port menu
# first; then the training level's equipment screen (Down moves its focus,
# Shift takes the loadout and the world starts), the pause menu (P opens it,
# Down moves, Enter opens the equipment page, Backspace goes back, P closes
# it) and the port menu in play (F7, Down, Enter opens Port Settings, whose
# HUD margin row steps forward and back,
# Backspace, F7 closes it), then the pause menu's quit question, whose Yes
# ends the level into its debrief. Each page is captured and check_gui_pages.py
# checks the captures as a person looking at them would (the equipment
# screen's turning figure with check_loadout_figure_capture.py).
#   gui_pages_road.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1280x1024x24").
set -uo pipefail
(($# == 3)) || { echo "usage: gui_pages_road.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "gui_pages_road: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "gui_pages_road: no X server (run it under xvfb-run)" >&2; exit 1; }
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy, PIL" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "gui_pages_road: no python3 with PIL and numpy" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/shots" "$work/runtime"
chmod 700 "$work/runtime"
game_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "gui_pages_road: $*" >&2
  echo "--- the game's log (the last lines)" >&2
  tail -n 40 "$work/out.txt" >&2
  echo "--- its errors" >&2
  tail -n 20 "$work/err.txt" >&2
  exit 1
}

(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  export XDG_RUNTIME_DIR="$work/runtime" PULSE_SERVER="unix:$work/runtime/no-sound-server"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  exec stdbuf -oL -eL bash "$root/scripts/run.sh" --combat --npc-perception
) >"$work/out.txt" 2>"$work/err.txt" </dev/null &
game_pid=$!

# shellcheck source=game_window.sh
wine_session=""
source "$here/game_window.sh"
count_of() { count_lines "$work/out.txt" "$1"; }
wait_for_more() { wait_for_more_lines "$work/out.txt" "$1" "$2"; }
wait_for() { wait_for_line "$work/out.txt" "$1"; }
# A key tapped, then the log waited on for what it did.
press() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 30 "$key"
  wait_for_more "$effect" "$seen"
  sleep 0.5
}
# A key held until the log shows what it did (a lone modifier's tap may
# come and go between two frames).
hold() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown "$key"
  wait_for_more "$effect" "$seen"
  xdotool keyup "$key"
  sleep 0.5
}
shot() {
  sleep 1.5  # the page's fade in
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}

wait_for "Front end: frame"
find_window || fail "the game's window was never shown"
wait_for "focus newagent"
# The front end's port menu over the title, and closed again.
press F7 "Front end: port menu (port-only) opened"
press Down "focus 09"
shot frontend_port_menu
press F7 "Front end: port menu (port-only) closed"
press Down "focus loadagent"
press Return "state 0x2 AGENTOPN"
press Return "state 0x2 ONOFFSEL"
press Return "state 0x2 CMDCENTR"
press q "play GS_LEVEL_SELECT"
press Return "focus play_mission"
press Return "Front end: level load"
wait_for "Host window (port-only): level TRAINING play: window"
wait_for "GuiEquipmentModify \"eqmodify\" pushed"
find_window || fail "the level's window was not shown"
shot equipment_setup
press Down "play GS_SELECT"
shot equipment_setup_down
hold shift "Scene frame drawn again"
sleep 2
# The pause menu: the first P opens it.
press p "stream open 'INGAMENU.GUI'"
shot pause_menu
press Down "play GS_SELECT"
press Down "play GS_SELECT"
press Down "play GS_SELECT"
shot pause_menu_down
press Return "stream open 'EQUIPNT.GUI'"
shot equipment_page
press BackSpace "play GS_POPUP"
shot pause_menu_back
press p "00131470(0)"
shot level_again
# The port menu in play.
press F7 "Port menu (port-only): opened"
shot port_menu
press Down "play GS_SELECT"
press Return "stream open 'PORTSETTINGS.GUI'"
shot port_settings
# The HUD margin row (the display page's eighth) steps along its ladder and
# back, each step written to the settings file.
for _ in 1 2 3 4 5 6 7 8; do press Down "play GS_SELECT"; done
margin_is() {
  grep -qx "hud_margin=$1" "$work/player/local/port_settings.txt" ||
    fail "the HUD margin row did not write hud_margin=$1"
}
press Right "Port Settings page (port-only): the change applies in play"
margin_is 2
press Left "Port Settings page (port-only): the change applies in play"
margin_is 0
press BackSpace "play GS_POPUP"
press F7 "Port menu (port-only): closed"
# The pause menu's last entry asks whether to quit (the focus on No); Up
# goes to Yes, whose Enter ends the level as its end does: the debrief.
press p "00131470(1)"
for _ in 1 2 3 4 5 6; do press Down "play GS_SELECT"; done
press Return "play GS_POPUP"
shot quit_question
press Up "play GS_SELECT"
press Return "Start menu: 0012fa60(G, 2)"
wait_for "Debrief page at debrief frame"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended on the way"
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
game_pid=""
"$python" "$here/check_gui_pages.py" "$work/shots" || exit 1
# The equipment screen's agent figure stands below the slot list and turns
# when Down moves the focus to the back slot.
"$python" "$root/tests/fixtures/level_disc/check_loadout_figure_capture.py" "$work/shots/equipment_setup.png" \
  "$work/shots/equipment_setup_down.png" 400 640 1000 900 || fail "the equipment screen's figure did not stand and turn"
echo "gui_pages_road: the in-level GUI pages passed"
