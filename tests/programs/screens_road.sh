#!/usr/bin/env bash
# The screens a person reads on the way through the game, each captured and
# checked as a person looking at it would (check_screens_road.py): the game
# started as `bash scripts/run.sh` starts it, in its own X server, played
# with keys sent to its window.
#
# The title's options with the video tab's two questions about the display
# mode; Load agent, ONLINE's connection screen and back, then OFFLINE into
# the command centre (no empty notice box); Esc's pause over the front end;
# PERSONNEL's statistics with its cursor on a classified row; the training
# level's equipment screen with the hip slot's weapon list and stat columns;
# Esc's pause over the level; the pause menu over the HUD and its pages:
# objectives, radio log, briefing, scores, options (its output row stepped
# from STEREO to MONO and back, its effects slider moved down and back up);
# the port menu's Cheats
# and Port Settings (the frame overlay shown by F3); the map and its zoom out.
#   screens_road.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1280x1024x24").
set -uo pipefail
(($# == 3)) || { echo "usage: screens_road.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "screens_road: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "screens_road: no X server (run it under xvfb-run)" >&2; exit 1; }
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy, PIL" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "screens_road: no python3 with PIL and numpy" >&2; exit 1; }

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
  echo "screens_road: $*" >&2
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
  exec stdbuf -oL -eL bash "$root/scripts/run.sh"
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
# A key tapped whose effect the log does not name: time for its frames.
tap() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 30 "$1"
  sleep 0.8
}
# A key held for a while (a stick or a modifier).
hold_for() {
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
  sleep 0.5
}
# What the game last applied of a setting (its log line), kept beside the
# capture for the checker.
applied() {
  grep -F -- "$2" "$work/out.txt" | tail -n 1 >"$work/shots/$1.applied"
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
# The title's options, the video tab: its display mode asks before it
# switches, and asks again whether to keep it.
press Down "focus loadagent"
press Down "focus options"
press Return "state 0x2 GAMEOPT"
press Down "focus 1volume"
press Down "focus 2video"
press Return "focus value_videomode"
press Return "state 0x2 POPUP"
shot video_question
press Up "focus button11"
press Return "focus button21"
shot video_keep
# Unanswered, the test of the mode ends by itself and the mode goes back.
wait_for "state 0x2 GAMEOPT"
# (After the test of the mode the page takes a second Backspace on its tabs
# before it leaves.)
tap BackSpace
tap BackSpace
press BackSpace "state 0x2 TITLESCR"
# Load agent, ONLINE and back, then OFFLINE: the command centre, no box.
press Down "focus loadagent"
press Return "state 0x2 AGENTOPN"
press Return "state 0x2 ONOFFSEL"
press Down "focus online"
press Return "state 0x2 ONLINECN"
shot online_connect
press BackSpace "state 0x2 ONOFFSEL"
press Return "state 0x2 CMDCENTR"
shot offline_centre
# Esc holds the whole program under its notice.
press Escape "Front end: application paused"
shot paused_front
press Escape "Front end: application resumed"
# PERSONNEL's statistics, the cursor on the third row, which is classified.
press Return "focus statistics"
press Return "state 0x2 STATS"
tap Down
tap Down
press Return "is classified: the agent has not played it yet"
shot statistics
press BackSpace "state 0x2 CMDCENTR"
# The training level's equipment screen, the hip slot's list entered.
press q "play GS_LEVEL_SELECT"
press Return "focus play_mission"
press Return "Front end: level load"
wait_for "Host window (port-only): level TRAINING play: window"
wait_for "GuiEquipmentModify \"eqmodify\" pushed"
find_window || fail "the level's window was not shown"
sleep 2
press Down "loadout list: 0 rows"
press Down "loadout list: 1 rows of class 3"
press Right "play GS_SELECT"
shot equipment_list
hold_for shift 1
wait_for "Scene frame drawn again"
wait_for "shows slot 0 \"Reach the exit\""
sleep 2
press Escape "Host window (port-only): application paused at frame"
shot paused_level
press Escape "Host window (port-only): application resumed at frame"
# The pause menu over the HUD, and its pages.
press p "stream open 'INGAMENU.GUI'"
shot pause_menu
press Return "stream open 'OBJECTIV.GUI'"
shot objectives
press BackSpace "play GS_POPUP"
press Down "play GS_SELECT"
press Return "stream open 'RADIOLOG.GUI'"
shot radio_log
press BackSpace "play GS_POPUP"
press Down "play GS_SELECT"
press Return "stream open 'BRIEFING.GUI'"
shot briefing
press BackSpace "play GS_POPUP"
press Down "play GS_SELECT"
press Down "play GS_SELECT"
press Return "stream open 'SCOREONE.GUI'"
shot scores
press BackSpace "play GS_POPUP"
press Down "play GS_SELECT"
press Return "stream open 'GAMEOPT2.GUI'"
press Return "play GS_SELECT"
shot options
press BackSpace "play GS_SELECT"
# The sound tab: Enter on its output row steps STEREO to MONO, drawn at once.
press Down "play GS_SELECT"
press Return "play GS_SELECT"
shot options_sound
press Return "play GS_CONFIRM"
shot options_sound_stepped
applied options_sound_stepped "001c9670("
# Enter again steps it back to STEREO; Left and Right on a value button
# leave it as it is (a value button steps on Enter alone), the cursor on it.
press Return "001c9670(0)"
shot options_sound_back
applied options_sound_back "001c9670("
tap Left
shot options_sound_left
tap Right
shot options_sound_right
# The effects slider under it: Left lowers the effects volume a step, Right
# raises it back, each applied on the sound at once.
press Down "play GS_SELECT"
press Left "001c9540(0, "
shot options_effects_lower
applied options_effects_lower "001c9540(0, "
press Right "001c9540(0, "
shot options_effects_back
applied options_effects_back "001c9540(0, "
press BackSpace "play GS_SELECT"
press BackSpace "play GS_POPUP"
press p "00131470(0)"
# The port menu: Cheats, and Port Settings with the frame overlay F3 shows.
press F3 "Frame overlay (port-only): on (F3)"
press F7 "Port menu (port-only): opened"
press Return "stream open 'PORTCHEATS.GUI'"
shot cheats
press BackSpace "play GS_POPUP"
press Down "play GS_SELECT"
press Return "stream open 'PORTSETTINGS.GUI'"
shot port_settings
press BackSpace "play GS_POPUP"
press F7 "Port menu (port-only): closed"
press F3 "Frame overlay (port-only): off (F3)"
# The map and its zoom (the right stick's down, G, held: the made-up
# level's field is smaller than the map's closest view, which it opens at,
# so the zoom goes out from there).
press z "the HUD map opened"
shot map
hold_for g 2
shot map_zoomed
press z "the HUD map closed"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended on the way"
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
game_pid=""
"$python" "$here/check_screens_road.py" "$work/shots" || exit 1
echo "screens_road: the screens passed"
