#!/usr/bin/env bash
# The player's road: the game started as `bash scripts/run.sh` starts it, in
# its own X server and PulseAudio, played with keys sent to its window, from
# the title through an agent, offline play and the command centre to the
# training level, where the player fires the sidearm, locks the guard with
# R1 and fires at it until a shot hits, takes the knife from the weapon
# select and stabs at the guard, then quits from the pause menu into
# the debrief, and back to the command centre. Each screen is captured;
# check_road_screens.py checks the captures and the null sink's recordings
# of the menu moves, the shots and the level, and check_shot_capture.py the
# screen recorded while the sidearm fires (a muzzle flash seen by the gun).
# Then `run.sh --demo` (a level without the
# front end) must show its window too, and a run with no sound server says so
# in one line. A second road, without a card, makes a new agent: the create
# screen with its figure, the on-screen keyboard with the name typed on it,
# and the command centre showing that name.
#   player_road.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER [--drawn-screens]
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1280x1024x24").
# With --wine-session, PROGRAM is the Windows build's TovikBrenth.exe, which
# run.sh plays under Wine in the session `scripts/wine/session.sh start
# BUILD_DIR` began: its X display, prefix and Wine. The sound still goes to
# a PulseAudio of the road's own, so that the recording holds this game's
# sound only; Wine's window is found by its name, since the process that
# owns it is not the one this script started.
set -uo pipefail
wine_session=""
if [[ "${1:-}" == "--wine-session" ]]; then
  (($# >= 2)) || { echo "player_road: --wine-session needs the cross build's folder" >&2; exit 2; }
  wine_session="$2"
  shift 2
fi
(($# >= 3)) || { echo "usage: player_road.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER [--drawn-screens]" >&2; exit 2; }
program="$1" disc="$2" work="$3"
shift 3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import parec pulseaudio stdbuf ffmpeg; do
  command -v "$tool" >/dev/null || { echo "player_road: $tool is not installed" >&2; exit 1; }
done
# The sound output each log names: SDL2's PulseAudio driver on Linux, XAudio2
# on Windows (Wine's XAudio2 plays through its PulseAudio driver).
output_name="SDL2 audio (pulseaudio)"
if [[ -n "$wine_session" ]]; then
  [[ -f "$wine_session/wine/session.env" ]] ||
    { echo "player_road: no Wine session in $wine_session (scripts/wine/session.sh start $wine_session)" >&2; exit 1; }
  # shellcheck disable=SC1090
  source "$wine_session/wine/session.env"
  output_name="XAudio2"
fi
[[ -n "${DISPLAY:-}" ]] || { echo "player_road: no X server (run it under xvfb-run)" >&2; exit 1; }
# The captures are read with PIL and numpy (scripts/packages: python3-pil, python3-numpy).
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy, PIL" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "player_road: no python3 with PIL and numpy" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/shots" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
pulse_pid="" parec_pid="" game_pid="" grab_pid=""
cleanup() {
  # No key stays held on the display after a run that failed holding one.
  xdotool keyup u j w 2>/dev/null
  for pid in "$game_pid" "$parec_pid" "${fire_pid:-}" "$grab_pid" "$pulse_pid"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
}
trap cleanup EXIT
# The log the road's presses and waits read: out, or new_out on the New
# agent road.
road_log=out
fail() {
  echo "player_road: $*" >&2
  echo "--- the game's log (the last lines)" >&2
  tail -n 40 "$work/$road_log.txt" >&2
  echo "--- its errors" >&2
  tail -n 20 "$work/${road_log%out}err.txt" >&2
  exit 1
}

HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PULSE_RUNTIME_PATH="$work/runtime" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  -L "module-null-sink sink_name=tovik_road" \
  -L "module-native-protocol-unix socket=$work/runtime/native auth-anonymous=1" \
  >"$work/pulseaudio.log" 2>&1 </dev/null &
pulse_pid=$!
for _ in $(seq 150); do [[ -S "$work/runtime/native" ]] && break; sleep 0.1; done
[[ -S "$work/runtime/native" ]] || fail "PulseAudio did not start: $(cat "$work/pulseaudio.log")"

# The game as run.sh starts it (the launcher under the shipped name), with
# the sanitizer build's program and disc.
start_game() {
  local log="$1"
  shift
  (
    export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
    # Line by line, so that the log shows each screen as it comes (the
    # buffer's preload comes before the sanitizer's runtime).
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
    exec stdbuf -oL -eL bash "$root/scripts/run.sh" "$@"
  ) >"$work/$log.txt" 2>"$work/${log%out}err.txt" </dev/null &
  game_pid=$!
}

# The game's log (out, or the one named) waited on, and its window found.
# shellcheck source=game_window.sh
source "$here/game_window.sh"
wait_for() { wait_for_line "$work/${2:-$road_log}.txt" "$1"; }
count_of() { count_lines "$work/$road_log.txt" "$1"; }
wait_for_more() { wait_for_more_lines "$work/$road_log.txt" "$1" "$2"; }

# A key tapped as a person taps a menu key, then the game's log waited on
# for what it did. The game reads a tap whose press and release both came
# between two of its frames, so a slow frame does not lose it; a key held
# until the log shows it was held as long as the log took to show it, and
# on a loaded machine the menu's repeat took it twice.
press() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  if [[ -n "$wine_session" ]]; then find_window || fail "the game's window was not shown for $key"; fi
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 30 "$key"
  wait_for_more "$effect" "$seen"
  sleep 0.5
}
# A key held until the game's log shows what it did: under Wine a tap of a
# lone modifier (Shift, the square button) comes and goes unread.
hold() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  if [[ -n "$wine_session" ]]; then find_window || fail "the game's window was not shown for $key"; fi
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown "$key"
  wait_for_more "$effect" "$seen"
  xdotool keyup "$key"
  sleep 0.5
}
shot() {
  sleep 1.5  # the screen's fade in
  # Wine makes a new X window for the game's window when the level's
  # device takes it over, so the name finds the one shown now.
  if [[ -n "$wine_session" ]]; then find_window || fail "the game's window was not shown for $1"; fi
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}

export PULSE_SERVER="unix:$work/runtime/native"
# The game as a player starts it, with every system on; the level's
# equipment-setup screen is passed by the default loadout, since the screen
# does not take its Accept yet.
start_game out --loadout default
wait_for "Front end: frame" || exit 1
find_window || fail "the game's window was never shown"
xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the game's window is not viewable"
wait_for "focus newagent"
shot title
# The menus' sounds, recorded over the moves from the title to the command
# centre.
parec --device=tovik_road.monitor --raw --format=s16le --rate=48000 --channels=2 >"$work/shots/menu_sound.raw" &
parec_pid=$!
press Down "focus loadagent"
press Return "state 0x2 AGENTOPN"
shot agent_load
press Return "state 0x2 ONOFFSEL"
shot online_select
press Return "state 0x2 CMDCENTR"
kill "$parec_pid" 2>/dev/null
wait "$parec_pid" 2>/dev/null
parec_pid=""
shot command_centre
# The ring turns to the training slot, Enter opens its mission group and
# Enter on "play_mission" plays it.
press q "play GS_LEVEL_SELECT"
press Return "focus play_mission"
centres=$(count_of "state 0x2 CMDCENTR")
press Return "Front end: level load"
wait_for "Front end: hand-off to the TRAINING play setup"
wait_for "Host window (port-only): level TRAINING play: window"
# The level's sound, recorded from its start to its end, and the shots'
# on their own.
parec --device=tovik_road.monitor --raw --format=s16le --rate=48000 --channels=2 >"$work/shots/level_sound.raw" &
parec_pid=$!
fire_pid=""
fire_sound_start() {
  parec --device=tovik_road.monitor --raw --format=s16le --rate=48000 --channels=2 >"$work/shots/fire_sound.raw" &
  fire_pid=$!
}
fire_sound_end() {
  sleep 0.5
  kill "$fire_pid" 2>/dev/null
  wait "$fire_pid" 2>/dev/null
  fire_pid=""
}
sleep 3
shot level
# Square (J) fires the sidearm the default loadout puts in hand: each shot
# is heard, and seen in the screen recorded meanwhile (ffmpeg's X11 grab),
# whose frames show its muzzle flash by the gun.
mkdir -p "$work/fire_frames"
ffmpeg -loglevel error -f x11grab -framerate 30 \
  -video_size "$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')" \
  -i "$DISPLAY" -c:v png "$work/fire_frames/frame_%05d.png" </dev/null >"$work/ffmpeg.log" 2>&1 &
grab_pid=$!
sleep 1
fire_sound_start
# Five shots: a flash lasts three logic frames, and a program slowed by a
# loaded machine (a sanitizer build among a dozen tests) steps the logic
# several times a drawn frame, so one shot's flash may fall between draws.
for _ in 1 2 3 4 5; do hold j ": fired"; done
fire_sound_end
kill -INT "$grab_pid" 2>/dev/null
wait "$grab_pid" 2>/dev/null
grab_pid=""
# R1 (U) held locks the guard standing in the sun ahead: the HUD's reticle
# frames it. The player turns to face it, the gun's flash now behind the
# figure, and Square fires at the locked guard until a shot hits it.
[[ -n "$wine_session" ]] && { find_window || fail "the level's window was not shown"; }
xdotool windowfocus --sync "$window" 2>/dev/null
locks=$(count_of "HUD lock-on at frame")
settled=$(count_of "HUD lock settled at frame")
xdotool keydown u
wait_for_more "HUD lock-on at frame" "$locks"
# The reticle closes in on the guard before it frames it (seconds at a
# loaded machine's pace).
wait_for_more "HUD lock settled at frame" "$settled"
shot lock
for _ in 1 2 3 4 5 6; do
  grep -q "^Hit at frame [0-9]*: 458754 " "$work/out.txt" && break
  hold j ": fired"
done
sleep 1
xdotool keyup u
# Z held opens the weapon select; Q steps it on to the knife the training
# level hands out, and letting Z go takes it. Square (J) then stabs the
# guard the lock turned the player toward.
selects=$(count_of "Weapon select opened at frame")
xdotool keydown z
wait_for_more "Weapon select opened at frame" "$selects"
steps=$(count_of "play GS_SELECT")
xdotool key --delay 30 q
wait_for_more "play GS_SELECT" "$steps"
xdotool keyup z
sleep 1
hold j "Melee start at frame"
sleep 1
# The pause menu (P), down to its last entry, QUIT, whose question's Yes
# ends the level into its debrief as the level's own end does.
press p "stream open 'INGAMENU.GUI'"
shot pause_menu
for _ in 1 2 3 4 5 6; do press Down "play GS_SELECT"; done
press Return "play GS_POPUP"
shot quit_question
press Up "play GS_SELECT"
press Return "Start menu: 0012fa60(G, 2)"
kill "$parec_pid" 2>/dev/null
wait "$parec_pid" 2>/dev/null
parec_pid=""
wait_for "Debrief page at debrief frame"
shot debrief
# Enter through the debrief's pages until the debrief ends, which saves the
# agent and goes back to the command centre.
for _ in $(seq 12); do
  grep -qF "Debrief (00134110): the canvas emptied" "$work/out.txt" && break
  press Return "Debrief page at debrief frame"
done
wait_for "Front end: resumed after the level end"
wait_for_more "state 0x2 CMDCENTR" "$centres"
shot command_centre_again
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
game_pid=""

failed=0
complain() { echo "player_road: FAILED: $*" >&2; failed=1; }
# Offline play meets no online lobby and no lobby notice.
grep -q "Front end: online lobby" "$work/out.txt" && complain "offline play built the online lobby"
grep -q "online: the lobby channel was not joined" "$work/out.txt" && complain "offline play tried the lobby channel"
# The sound output: named, never falsely lost, no ALSA noise.
grep -qF "Front end: audio output on the default device ($output_name)" "$work/out.txt" ||
  complain "the log does not name the sound output in use"
grep -qF "Sound: real-time output on the default device ($output_name)" "$work/out.txt" ||
  complain "the level's log does not name the sound output in use"
grep -q "Audio device: output lost" "$work/out.txt" && complain "the sound output was reported lost: $(grep -m1 'output lost' "$work/out.txt")"
grep -q "^ALSA lib" "$work/err.txt" && complain "ALSA printed to standard error"
# The knife's stab went at the guard.
grep -q "^Melee start at frame [0-9]* by 458753: target 458754" "$work/out.txt" ||
  complain "the knife's stab found no guard: $(grep -m1 '^Melee start' "$work/out.txt")"
# Its blade reached the guard and took health from it: the damage line the
# stab's contact writes shows less health than the guard had before it.
stab_health=$(awk '
  { sub(/\r$/, "") }  # the Windows build writes its log with CRLF
  /^Damage at frame [0-9]+: 458754 health / { if (stabbed) { print before " " $7; exit } before = $7 }
  /^Melee hit at frame [0-9]+ by 458753 on 458754 .*: damaged$/ { stabbed = 1; if (before == "") before = 100 }
' "$work/out.txt")
read -r health_before health_after <<<"$stab_health"
[[ -n "$health_after" ]] && awk -v a="$health_after" -v b="$health_before" 'BEGIN { exit !(a < b) }' ||
  complain "the knife's stab did not wound the guard: $(grep -m1 -A1 '^Melee hit at' "$work/out.txt")"
# The lock took the guard, and the shots at it hit it.
grep -q "^HUD lock-on at frame [0-9]* (00244380): object 458754 " "$work/out.txt" ||
  complain "R1 did not lock the guard: $(grep -m1 'HUD lock-on' "$work/out.txt")"
grep -q "^Hit at frame [0-9]*: 458754 " "$work/out.txt" ||
  complain "no shot at the locked guard hit it: $(grep -m1 '^Shot at frame' "$work/out.txt")"

# The New agent road: without a card, a new agent named on the on-screen
# keyboard (the arrows move over its keys; the letters are typed on the
# real keyboard, Caps Lock first, and Enter takes the name) and played
# offline from the command centre, which shows the new agent's name.
road_log=new_out
start_game new_out --frontend-card-sim nocard
wait_for "state 0x2 POPUP"
find_window || fail "the game's window was never shown on the New agent road"
press Return "state 0x2 TITLESCR"
wait_for "focus newagent"
press Return "state 0x2 AGENTNEW"
wait_for "agent model:"
shot agent_new
hold shift "state 0x2 KEYBOARD"
press Down "focus key14"
press Right "focus key15"
press Left "focus key14"
# Caps Lock, then A, D and A typed on the keyboard.
for key in Caps_Lock a d a; do
  press "$key" "the on-screen keyboard takes 1 typed key"
done
shot keyboard
press Return "agent name 'ADA'"
# No card: the popup asks whether to go on without saving.
wait_for_more "state 0x2 POPUP" 1
press Return "state 0x2 ONOFFSEL"
press Return "state 0x2 CMDCENTR"
shot command_centre_new
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
game_pid=""
road_log=out
grep -qF "agent create slot 0 nosave 1" "$work/new_out.txt" || complain "New agent did not create the agent without a card"
# run.sh's game is the launcher under the shipped name in its install folder.
for log in out new_out; do
  grep -qF "Launcher (port-only, checkpoint 132win8): install folder " "$work/$log.txt" &&
    grep -qF "Launcher (port-only): starting the front end and play session" "$work/$log.txt" ||
    complain "run.sh did not start the game through the launcher ($log.txt)"
done

cp "$work/shots/command_centre.png" "$work/shots/level.png" "$work/shots/agent_new.png" "$work/" 2>/dev/null
"$python" "$here/check_road_screens.py" "$work/shots" "$@" || failed=1
"$python" "$here/check_gui_pages.py" "$work/shots" pause_menu quit_question || failed=1
"$python" "$root/tests/fixtures/level_disc/check_shot_capture.py" --frames "$work/fire_frames" ||
  complain "the shots' recording shows no muzzle flash ($work/fire_frames)"

# A level played without the front end shows its window too.
start_game demo_out --demo
wait_for "Host window (port-only): level TESTLVL play: window" demo_out
find_window || complain "the level's window (run.sh --demo) was never shown"
# (Windows prints the window's handle as 16 hex digits without 0x.)
grep -qE "Host window \(port-only\): level TESTLVL play: window (0x)?[0-9a-f]+ \(visible" "$work/demo_out.txt" ||
  complain "the level's window (run.sh --demo) is not visible: $(grep -m1 'level TESTLVL play' "$work/demo_out.txt")"
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
game_pid=""

# Without a sound server the game says so in one line.
(
  export PULSE_SERVER="unix:$work/runtime/no-such-server"
  start_game quiet_out
  wait_for "focus newagent" quiet_out
  sleep 3
  kill "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
)
lines=$(grep -c "Audio device:" "$work/quiet_out.txt")
((lines == 1)) || complain "without a sound server the log has $lines audio device lines, not one"
# (Under Wine the ALSA lines are Wine's own: its sound drivers try ALSA
# when PulseAudio is not there, before the game asks for a device.)
alsa=$(grep -c "^ALSA lib" "$work/quiet_err.txt")
[[ -z "$wine_session" ]] && ((alsa != 0)) && complain "without a sound server ALSA printed $alsa lines"
grep -q "Crash reporter (port-only): wrote" "$work/quiet_err.txt" &&
  complain "without a sound server the game crashed: $(grep -m1 'Crash reporter' "$work/quiet_err.txt")"

((failed == 0)) && echo "player_road: the player's road passed"
exit "$failed"
