#!/usr/bin/env bash
# The player's road: the game started as `bash scripts/run.sh` starts it, in
# its own X server and PulseAudio, played with keys sent to its window, from
# the title through an agent, offline play and the command centre to the
# training level, whose equipment screen Shift accepts. There the player
# fires its gun, walks ahead, back and aside (steer_walk.py, reading where
# the player stands from the game's trace.json) to where the guard stands 9
# units off, 14 degrees to its right, locks it with R1 and fires until a
# shot hits the guard, which flinches, turns and fires back; walked up to
# three units off, it locks and fires on until the guard falls and lies; it
# swings the knife the level's start hands it three times, visits the pause
# menu's quit question, and walks into the exit box: the level ends into its
# debrief, whose score page shows the counts, and back to the command
# centre. Each screen is captured; check_road_screens.py checks the
# captures and the null sink's recordings of the menu moves, the shots and
# the level, check_road_fight.py the guard standing and lying, the steps,
# the level's end, the debrief's sound and its score page, and
# check_shot_capture.py the screen recorded while the gun fires (a muzzle
# flash seen by the gun).
# Then `run.sh --demo` (a level without the
# front end) must show its window too, and a run with no sound server says so
# in one line. A second road, without a card, makes a new agent: the create
# screen with its figure, the on-screen keyboard with the name typed on it,
# and the command centre showing that name and what opens the locked LEVEL2.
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
  xdotool keyup u j w s a d q e z 2>/dev/null
  for pid in "$game_pid" "$parec_pid" "${record_pid:-}" "$grab_pid" "$pulse_pid" "${deadline_pid:-}"; do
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
road_name=player_road
# TOVIK_ROAD_DEADLINE (seconds), which the test sets short of its limit.
[[ -n "${TOVIK_ROAD_DEADLINE:-}" ]] && start_deadline "$TOVIK_ROAD_DEADLINE"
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
# A key held as `hold` holds it, let go and held again every few seconds
# until the log shows what it did: a screen still coming up reads a press
# only once it takes input, and a key already down then is no press of it.
hold_again() { hold_key_until "$work/$road_log.txt" "$1" "$2"; }
shot() {
  sleep 1.5  # the screen's fade in
  # Wine makes a new X window for the game's window when the level's
  # device takes it over, so the name finds the one shown now.
  if [[ -n "$wine_session" ]]; then find_window || fail "the game's window was not shown for $1"; fi
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}
# A menu screen's shot, taken again until the screen is drawn with its
# focus on row LIT of its ROWS.
menu_shot() {
  shot "$1"
  retake_until_drawn "$work/shots/$1" "$2" "$3" shot "$1"
}

# A recording of the null sink, from record_start NAME to record_end, in
# shots/NAME.raw.
record_pid=""
record_start() {
  parec --device=tovik_road.monitor --raw --format=s16le --rate=48000 --channels=2 >"$work/shots/$1.raw" &
  record_pid=$!
}
record_end() {
  sleep 0.5
  kill "$record_pid" 2>/dev/null
  wait "$record_pid" 2>/dev/null
  record_pid=""
}
# Where the made-up disc's training guard stands, and the player's object.
guard_x=4 guard_y=2
player=458753

export PULSE_SERVER="unix:$work/runtime/native"
# The game as a player starts it, with every system on. Its --output folder
# (under the player folder's local/) takes trace.json, the record of where
# the player stands and faces at each world step, which the walks read as a
# person reads the screen.
start_game out --output local/road_trace
trace="$work/player/local/road_trace/trace.json"
progress "the title"
wait_for "Front end: frame" || exit 1
find_window || fail "the game's window was never shown"
xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the game's window is not viewable"
wait_for "focus newagent"
menu_shot title 0 3
# The menus' sounds, recorded over the moves from the title to the command
# centre.
record_start menu_sound
press Down "focus loadagent"
press Return "state 0x2 AGENTOPN"
menu_shot agent_load 0 1
press Return "state 0x2 ONOFFSEL"
menu_shot online_select 0 2
press Return "state 0x2 CMDCENTR"
record_end
menu_shot command_centre 0 3
# The ring turns to the training slot, Enter opens its mission group and
# Enter on "play_mission" plays it.
press q "play GS_LEVEL_SELECT"
press Return "focus play_mission"
centres=$(count_of "state 0x2 CMDCENTR")
press Return "Front end: level load"
wait_for "Front end: hand-off to the TRAINING play setup"
wait_for "Host window (port-only): level TRAINING play: window"
# The equipment screen comes first; Shift (the square button) takes the
# agent's loadout and starts the level; its line shows what the agent
# carries.
wait_for "Loadout screen: G+50 = 0x12"
progress "the training level's equipment screen"
shot equipment
hold_again shift "002bcb50 accept: "
# The level's sound, recorded from its start to its end.
parec --device=tovik_road.monitor --raw --format=s16le --rate=48000 --channels=2 >"$work/shots/level_sound.raw" &
parec_pid=$!
sleep 3
shot level
# Square (J) fires the sidearm the level's start put in hand: each shot is
# heard, and seen in the screen recorded meanwhile (ffmpeg's X11 grab),
# whose frames show its muzzle flash at the gun in the player's hand. A
# flash lasts three logic frames, and a program slowed by a loaded machine
# steps the logic up to four times a drawn frame, so one shot's flash may
# never be drawn: the shots come in rounds of three until the recording so
# far shows the flash at the player's own gun (the guard's answering fire
# by its gun is no flash of the player's), four rounds at most.
# The grab takes the window's middle half across, from two fifths down to
# near its foot, where the camera behind the player shows its figure and
# the gun in its hand: a whole screen's frames, encoded on a loaded machine,
# fall so far behind that the grab repeats one frame for many. Each grab is
# written once (no copies to fill a steady rate, which cost the encoding
# the next grab needs), lightly compressed.
mkdir -p "$work/fire_frames"
[[ -n "$wine_session" ]] && { find_window || fail "the level's window was not shown"; }
grab_area=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2}
  END {cw = int(w / 4) * 2; ch = int(h * 0.55 / 2) * 2; printf "%dx%d %d,%d\n", cw, ch, x + int(w / 4), y + int(h * 0.4)}')
ffmpeg -loglevel error -f x11grab -framerate 30 -video_size "${grab_area% *}" \
  -i "$DISPLAY+${grab_area#* }" -fps_mode vfr -c:v png -compression_level 1 "$work/fire_frames/frame_%05d.png" </dev/null >"$work/ffmpeg.log" 2>&1 &
grab_pid=$!
recorded() { find "$work/fire_frames" -name 'frame_*.png' | wc -l; }
# A few frames grabbed after a moment the road has seen in the log.
grabbed_beyond() {
  local want=$(($(recorded) + $1))
  for _ in $(seq 1200); do
    (($(recorded) >= want)) && return 0
    kill -0 "$grab_pid" 2>/dev/null || fail "the screen recording ended: $(cat "$work/ffmpeg.log")"
    sleep 0.25
  done
  fail "the screen recording stopped growing"
}
# The recording so far checked, but for its last frame, which the grab may
# still be writing.
flash_so_far() {
  local names
  rm -rf "$work/fire_check"
  mkdir "$work/fire_check"
  mapfile -t names < <(find "$work/fire_frames" -name 'frame_*.png' -printf '%f\n' | sort)
  ((${#names[@]} > 1)) || return 1
  for name in "${names[@]:0:${#names[@]}-1}"; do ln "$work/fire_frames/$name" "$work/fire_check/$name"; done
  "$python" "$root/tests/fixtures/level_disc/check_shot_capture.py" --frames "$work/fire_check" --own \
    >"$work/fire_check.txt"
}
# The guard's fire can kill the player at any point of the fight (on a slow
# build, often): the screen fades out and the player comes back at the
# checkpoint, for a while beyond harm. Every step below meets such a
# revival as a person does: the keys let go, the lock taken again, and the
# walk made again where the step needs its place. Each wait is on the log.
revivals=$(count_of "Revived at the checkpoint")
# Whether the player is dead now (its fade-out not yet followed by its
# revival) or was revived since the last revival met.
fallen() {
  local fades revived_now
  fades=$(count_of "Fade-out requested at frame")
  revived_now=$(count_of "Revived at the checkpoint")
  ((fades > revived_now || revived_now > revivals)) || dead_now
}
# Whether the player's health came to 0 after its last revival (its
# fade-out follows a second later).
dead_now() {
  awk -v who="$player" '/^Revived at the checkpoint/ { dead = 0 }
    $1 == "Damage" && $5 == who && $6 == "health" && $7 == "0" { dead = 1 }
    END { exit !dead }' "$work/out.txt"
}
# A revival met: the keys let go, the revival waited for if the player is
# dead, and its fade in, when control returns. Returns 1 when there was
# none since the last one met.
revived() {
  fallen || return 1
  xdotool keyup u j
  if dead_now || (($(count_of "Fade-out requested at frame") > $(count_of "Revived at the checkpoint"))); then
    wait_for_more "Revived at the checkpoint" "$(count_of "Revived at the checkpoint")"
  fi
  revivals=$(count_of "Revived at the checkpoint")
  for _ in $(seq 1200); do
    (($(count_of "Respawn fade-in at frame") >= revivals)) && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before the revived player's control returned"
    sleep 0.25
  done
  sleep 0.5
  return 0
}
# One shot of the gun in hand: Square held until the log shows it fired,
# let go and held again as hold_again does (a press held down while the
# player lay dead, or while the gun was not ready, fires nothing once it
# can). Returns 1, the key let go, once the player falls (or has fallen
# since the last revival met) instead.
fire() {
  local fired
  for _ in $(seq 40); do
    fallen && return 1
    fired=$(count_of "by $player: fired")
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool keydown j
    for _ in $(seq 12); do
      if (($(count_of "by $player: fired") > fired)); then
        xdotool keyup j
        sleep 0.5
        return 0
      fi
      fallen && { xdotool keyup j; return 1; }
      kill -0 "$game_pid" 2>/dev/null || fail "the game ended before the player's shot"
      sleep 0.25
    done
    xdotool keyup j
    sleep 0.5
  done
  fail "Square held forty times did not fire the gun"
}
# R1 held, pressed afresh, until the reticle has closed in on the guard
# and framed it (seconds at a loaded machine's pace). Returns 1, the key let
# go, when the player falls first.
lock_guard() {
  local settled
  xdotool keyup u
  sleep 0.5
  settled=$(count_of "HUD lock settled at frame")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown u
  for _ in $(seq 1200); do
    (($(count_of "HUD lock settled at frame") > settled)) && return 0
    fallen && { xdotool keyup u; return 1; }
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before the lock settled"
    sleep 0.25
  done
  fail "R1 held did not lock the guard"
}
# The lock taken where the player stands, again after each revival there.
lock_here() {
  for _ in $(seq 8); do
    lock_guard && return 0
    revived
  done
  fail "eight lives did not lock the guard"
}
# The player's shots that hit the guard from a distance between the two
# given, told by the shot's origin in the log (the hit comes in the shot's
# frame).
hits_from() {
  awk -v gx="$guard_x" -v gy="$guard_y" -v near="$1" -v far="$2" -v who="$player" '
    $1 == "Shot" && $5 == "by" && $6 == who ":" && match($0, /origin \([-0-9.e]+, [-0-9.e]+/) {
      split(substr($0, RSTART + 8, RLENGTH - 8), o, ", ")
      shot = $4; d = sqrt((o[1] - gx) ^ 2 + (o[2] - gy) ^ 2) }
    $1 == "Hit" && $4 == shot ":" && $5 == "458754" && d >= near && d <= far { n++ }
    END { print n + 0 }' "$work/out.txt"
}
# The lock taken from 9 units off, walked to again after each revival, and
# Square fired there until a shot from there hits the guard.
# A walk of the fight: as walk does, but it stops, its keys let go, at the
# player's next fade-out; after the revival the walk's last move is made
# again from the checkpoint, eight lives at most. Its lines go to the file
# named first.
# (A move not done while the player stands, say a step aside that a shot's
# stagger or a slow machine's late trace kept from settling, is made again
# from where the player stands, twice at most, as a person tries again;
# its line says what stopped it.)
fight_walk() {
  local into="$1" said moves tries=0
  shift
  moves=("$@")
  for _ in $(seq 10); do
    # (A walk that fails as the player falls, before its fade-out, is
    # made again too.)
    if ! said="$(STEER_WALK_WINDOW="$window" "$python" "$here/steer_walk.py" --trace "$trace" "$work/out.txt" "+Fade-out requested at frame" "${moves[@]}")" &&
      ! fallen; then
      printf '%s\n' "$said" >>"$into"
      ((++tries <= 2)) || fail "the walk (${moves[*]}) failed: $(cat "$into")"
      printf 'player_road: the move is made again from where the player stands\n' >>"$into"
      moves=("${moves[@]:$(grep -c '^steer_walk: .* done at ' <<<"$said")}")
      continue
    fi
    printf '%s\n' "$said" >>"$into"
    fallen && said+=$'\nsteer_walk: the walk ended at the fall'
    # (A player killed as the walk ended walks it again once back.)
    [[ "$said" == *"steer_walk: the walk ended at"* ]] || revived || return 0
    revived
    moves=("${moves[-1]}")
  done
  fail "eight lives did not make the walk ($*): $(cat "$into")"
}
to_far_place() { fight_walk "$work/walk_to_guard.txt" "stand:$guard_x,$guard_y,9,-14"; }
progress "the level: the gun fired where the player starts"
grabbed_beyond 10
record_start fire_sound
for _ in 1 2 3 4; do
  for _ in 1 2 3; do fire || revived; done
  grabbed_beyond 5
  flash_so_far && break
done
record_end
kill -INT "$grab_pid" 2>/dev/null
wait "$grab_pid" 2>/dev/null
grab_pid=""
# The walk, heard: W ahead past the guard's side, then S back, facing
# ahead, and Q or E aside to where the guard stands 9 units off, 14 degrees
# to the right of the way the player faces.
[[ -n "$wine_session" ]] && { find_window || fail "the level's window was not shown"; }
xdotool windowfocus --sync "$window" 2>/dev/null
record_start step_sound
walk() { STEER_WALK_WINDOW="$window" "$python" "$here/steer_walk.py" --trace "$trace" "$work/out.txt" "game::RequestLevelEnd()" "$@"; }
# A walk whose lines go to the file named first, a move not done made again
# from where the player stands, twice at most, as a person tries again: on a
# loaded machine a hold of W or Q can overshoot its mark back and forth.
walk_again() {
  local into="$1" said moves
  shift
  moves=("$@")
  for try in 1 2 3; do
    said="$(walk "${moves[@]}")" && { printf '%s\n' "$said" >>"$into"; return 0; }
    printf '%s\n' "$said" >>"$into"
    # A move that gave up against something meets it again from there.
    [[ "$said" == *"stands against something"* ]] && return 1
    ((try < 3)) && printf 'player_road: the move is made again from where the player stands\n' >>"$into"
    moves=("${moves[@]:$(grep -c '^steer_walk: .* done at ' <<<"$said")}")
  done
  return 1
}
: >"$work/walk_to_guard.txt"
progress "the walk to 9 units from the guard"
revived
fight_walk "$work/walk_to_guard.txt" 1,6 face:0 "stand:$guard_x,$guard_y,9,-14"
record_end
# R1 (U) held locks the guard from there; Square fires at it until a shot
# hits it, and the guard turns to the player and fires back.
progress "the lock and the shots from 9 units off"
revived && to_far_place
locked=""
for _ in $(seq 30); do
  (($(hits_from 8 10) > 0)) && break
  if ! fallen; then
    [[ -n "$locked" ]] || { lock_guard && locked=1; }
    [[ -n "$locked" ]] && fire && continue
  fi
  revived
  locked=""
  to_far_place
done
far_hits=$(hits_from 8 10)
xdotool keyup u
progress "the walk up to the guard and the shots that kill it"
# A body lies where it fell while the camera stays near it (the game takes
# away a dead body twenty units or more from the camera): the player walks up
# to three units from the guard, locks it there (the reticle frames the
# standing guard, captured) and fires on until a shot kills it; it falls and
# lies on the grass before the player's eyes. A player the guard kills on
# the way comes back at the checkpoint, four units from the guard, and
# locks and fires from there.
# (A walk the guard's fire stops is not made again: the checkpoint is as
# near.)
STEER_WALK_WINDOW="$window" "$python" "$here/steer_walk.py" --trace "$trace" "$work/out.txt" "+Fade-out requested at frame" \
  "stand:$guard_x,$guard_y,3,-14" >"$work/walk_close.txt" || fallen ||
  fail "the walk up to the guard failed: $(cat "$work/walk_close.txt")"
revived
lock_here
shot lock
for kind in png geometry; do cp "$work/shots/lock.$kind" "$work/shots/guard_standing.$kind"; done
for _ in $(seq 60); do
  grep -q "^Kill at frame [0-9]*: 458754 " "$work/out.txt" && break
  fire && continue
  revived
  lock_here
done
xdotool keyup u
grep -q "^Kill at frame [0-9]*: 458754 " "$work/out.txt" || fail "sixty shots did not kill the guard"
# The body comes to rest on the grass at the fall's end, where what it
# carried drops beside it.
wait_for "from 458754 (001a3520)"
# Locked, the player faced the guard, whose body lies on the line from the
# camera behind the player: a step aside, until the guard lies two units
# to the right, shows it past the player's figure, as a person steps to see.
# A body that fell along that line is seen end on from there: the player
# goes round to where it lies four units ahead, a little to one side, and
# looks again: from its +y side first (the walker that paces its -y side
# at x 3 can stand in the way there), then from its -y, +x and -x sides,
# and last from six units off on its +y side. A walk that something
# in the field stops (its moves give up against it) goes back the way it
# came, to where the last look stood, as a person backs off, and the next
# look is from there (the capture check says whether any look saw the body).
# Where the last move of the looks that was done left the player, "X,Y":
# the way from there to where the player stands now is clear.
last_clear_place() {
  grep -E '^steer_walk: (beside|stand):.* done at \(' "$work/walk_beside.txt" | tail -n 1 |
    sed -E 's/.* done at \(([-0-9.]+), ([-0-9.]+)\).*/\1,\2/'
}
back_off() {
  local into="$1" place
  place=$(last_clear_place)
  [[ -n "$place" ]] || return 0
  echo "player_road: the walk was stopped; back to $place, where the last look stood" >>"$into"
  walk_again "$into" "$place" || echo "player_road: the way back was stopped too" >>"$into"
}
: >"$work/walk_beside.txt"
progress "the step beside the guard's body"
walk_again "$work/walk_beside.txt" "beside:$guard_x,$guard_y,2" ||
  echo "player_road: the step aside of the body was stopped; the looks go on from there" >>"$work/walk_beside.txt"
looks=("face:180 stand:$guard_x,$guard_y,4,20" "face:0 stand:$guard_x,$guard_y,4,-20"
       "face:90 stand:$guard_x,$guard_y,4,-20" "face:-90 stand:$guard_x,$guard_y,4,20"
       "face:180 stand:$guard_x,$guard_y,6,0")
seen_lying=""
for look in 0 1 2 3 4 5; do
  shot guard_lying
  "$python" "$here/check_road_fight.py" --lying "$work/shots" >>"$work/walk_beside.txt" && { seen_lying=1; break; }
  ((look < ${#looks[@]})) || break
  read -ra moves <<<"${looks[look]}"
  walk_again "$work/walk_beside.txt" "${moves[@]}" || back_off "$work/walk_beside.txt"
done
# A body no look saw: what each look's walk did, and the window's focus, for
# the check's failure to be read.
[[ -n "$seen_lying" ]] || sed 's/^/player_road: looks: /' "$work/walk_beside.txt" \
  <(grep -h "^Host window (port-only): focus" "$work/out.txt") >&2
# The pause menu (P), down to its last entry, QUIT, whose question's No
# goes back to the menu; P closes it.
progress "the pause menu and the walk to the exit"
press p "stream open 'INGAMENU.GUI'"
shot pause_menu
for _ in 1 2 3 4 5 6; do press Down "play GS_SELECT"; done
press Return "play GS_POPUP"
shot quit_question
press Return "play GS_"
press p "app +67 = 0"
# Into the exit box, by keys: turned ahead, aside to the track and along
# it (a long walk turned off its course on the way stops for its turns);
# the level ends into its debrief, heard.
xdotool windowfocus --sync "$window" 2>/dev/null
record_start step_sound_exit
: >"$work/walk_to_exit.txt"
to_exit() { walk_again "$work/walk_to_exit.txt" face:0 aside:1,10 1,10; }
to_exit || { back_off "$work/walk_to_exit.txt" && to_exit; } || fail "the walk to the exit failed: $(cat "$work/walk_to_exit.txt")"
wait_for "game::RequestLevelEnd()"
# The game takes a dead body away once the camera stands twenty units or
# more from it, as a hold that a loaded machine's late key-up carried far
# off can take it (the camera 13 units behind the player). Read now, while
# the trace is this play's: a body taken away with the camera well within
# those twenty units of where it came to rest (the drop of what it carried,
# a unit or so from its eye) was taken wrongly.
body_taken=$("$python" - "$work/out.txt" "$trace" <<'EOF_BODY'
import math
import re
import sys

log = open(sys.argv[1], errors="replace").read()
gone = re.search(r"\(458754\) deactivated at frame (\d+)", log)
if gone:
    frame = int(gone.group(1))
    rest = re.search(r"from 458754 \(001a3520\):.*? at \(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\)", log)
    with open(sys.argv[2], errors="replace") as trace:
        camera = re.search(r'\{"frame":%d,[^{}]*?"camera":\[([-0-9.e]+),([-0-9.e]+),([-0-9.e]+)\]' % frame, trace.read())
    if rest is None or camera is None:
        print(f"{gone.group(0)}, and where the body lay or the camera stood then is not known")
    else:
        off = math.dist([float(v) for v in rest.groups()], [float(v) for v in camera.groups()])
        if off < 19.0:
            print(f"{gone.group(0)} with the camera {off:.1f} units from the body")
        else:
            print(f"player_road: the guard's body was taken away as the camera stood {off:.1f} units off",
                  file=sys.stderr)
EOF_BODY
)
progress "the debrief"
record_end
record_start end_sound
wait_for "Debrief page at debrief frame"
record_end
kill "$parec_pid" 2>/dev/null
wait "$parec_pid" 2>/dev/null
parec_pid=""
menu_shot debrief -1 5
record_start debrief_sound
# Enter through the debrief's pages until the debrief ends, which saves the
# agent and goes back to the command centre.
# The score page (SCOREONE) is captured as it shows.
for _ in $(seq 12); do
  grep -qF "Debrief (00134110): the canvas emptied" "$work/out.txt" && break
  press Return "Debrief page at debrief frame"
  if [[ ! -f "$work/shots/debrief_scores.png" ]] &&
     grep "Debrief page at debrief frame" "$work/out.txt" | tail -n 1 | grep -q ": SCOREONE, "; then
    shot debrief_scores
  fi
done
record_end
wait_for "Front end: resumed after the level end"
wait_for_more "state 0x2 CMDCENTR" "$centres"
menu_shot command_centre_again 1 3
# The training level played again from the command centre, whose focus
# stays on its PLAY MISSION: the knife the level's start hands the player beside the
# sidearm, swung three times. (With the knife in hand the player walks
# nowhere, W, S, Q and E alike, so the knife comes after the walk to the
# exit, in a play of its own ended by the pause menu's QUIT and Yes.)
progress "the second play: the knife"
equipment=$(count_of "Loadout screen: G+50 = 0x12")
press Return "Front end: level load"
wait_for_more "Loadout screen: G+50 = 0x12" "$equipment"
steps_begun=$(count_of "(the first world step)")
hold_again shift "002bcb50 accept: "
# Keys count once the level's world steps (a key already down then is no
# press of it).
wait_for_more "(the first world step)" "$steps_begun"
sleep 1
[[ -n "$wine_session" ]] && { find_window || fail "the second play's window was not shown"; }
xdotool windowfocus --sync "$window" 2>/dev/null
# The level's start hands the player the knife beside the sidearm (its
# SetPlayerWeapons line, after the equipment screen's Accept). Z held opens
# the weapon select; Q steps it on to the knife, and letting Z go takes it.
# Square (J) swings it, three times, a swing a press, each swing ending
# with its clip before the next press.
selects=$(count_of "Weapon select opened at frame")
xdotool keydown z
wait_for_more "Weapon select opened at frame" "$selects"
steps=$(count_of "play GS_SELECT")
xdotool key --delay 30 q
wait_for_more "play GS_SELECT" "$steps"
xdotool keyup z
sleep 1
for _ in 1 2 3; do
  ends=$(count_of "Melee end at frame")
  hold j "Melee start at frame"
  wait_for_more "Melee end at frame" "$ends"
done
# The pause menu's QUIT, its focus on No; Up goes to Yes, whose Enter ends
# the level into its debrief; Enter through its pages back to the command
# centre.
press p "00131470(1)"
for _ in 1 2 3 4 5 6; do press Down "play GS_SELECT"; done
press Return "play GS_POPUP"
press Up "play GS_SELECT"
pages=$(count_of "Debrief page at debrief frame")
press Return "Start menu: 0012fa60(G, 2)"
wait_for_more "Debrief page at debrief frame" "$pages"
emptied=$(count_of "Debrief (00134110): the canvas emptied")
centres=$(count_of "state 0x2 CMDCENTR")
for _ in $(seq 12); do
  (($(count_of "Debrief (00134110): the canvas emptied") > emptied)) && break
  press Return "Debrief page at debrief frame"
done
wait_for_more "state 0x2 CMDCENTR" "$centres"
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
# The equipment screen took its Accept (not a loadout given on the command
# line).
grep -q "^GUI host at frame [0-9]*: 002bcb50 accept: " "$work/out.txt" ||
  complain "the equipment screen's Accept was not taken: $(grep -m1 'Loadout accept' "$work/out.txt")"
# The walks ahead and back reached their marks, and the guard stood 9 units
# off, 14 degrees to the right of the way the player faced.
grep -q "^steer_walk: 1,6 done at " "$work/walk_to_guard.txt" || complain "the walk ahead was not done: $(cat "$work/walk_to_guard.txt")"
place=$(sed -n 's/^steer_walk: stand:.* done at (\(.*\), \(.*\)) heading \(.*\)$/\1 \2 \3/p' "$work/walk_to_guard.txt" | head -n 1)
[[ -n "$place" ]] && awk -v gx="$guard_x" -v gy="$guard_y" -v p="$place" 'BEGIN {
    split(p, v, " "); dx = gx - v[1]; dy = gy - v[2]; d = sqrt(dx * dx + dy * dy)
    off = atan2(-dx, dy) * 45 / atan2(1, 1) - v[3]
    printf "player_road: the guard stood %.2f units off, %.1f degrees from the way the player faced\n", d, off
    exit !(d > 8.5 && d < 9.5 && off < -11 && off > -17) }' ||
  complain "the player did not stand 9 units from the guard, 14 degrees off: $(cat "$work/walk_to_guard.txt")"
# Hit, the guard fired back and the player's health and armour fell; the
# shots killed it.
# (awk reads the whole log: a grep -q that stops reading at its find
# fails the pipe it ends under pipefail.)
awk '/^Hit at frame [0-9]+: 458754 / { hit = 1 }
     hit && /^Shot at frame [0-9]+ by 458754: .*target designated/ { answered = 1 }
     END { exit !answered }' "$work/out.txt" ||
  complain "the guard did not fire back once hit"
# Hit, it flinched first: its level has it perform the disc's flinch motion
# (an object action of that motion, shown as its motion number) for a second.
awk '/^Hit at frame [0-9]+: 458754 / { hit = 1 }
     hit && /^Object action -> 458754 at frame [0-9]+: #[0-9]+/ { flinched = 1 }
     END { exit !flinched }' "$work/out.txt" ||
  complain "the guard did not flinch once hit"
awk '/^Damage at frame [0-9]+: 458753 health / { if ($7 + $9 < 350) found = 1 } END { exit !found }' "$work/out.txt" ||
  complain "the guard's fire took nothing from the player's health"
grep -q "^Kill at frame [0-9]*: 458754 " "$work/out.txt" || complain "the shots did not kill the guard"
# Its body stayed where it fell while the player's camera stood near it.
[[ -n "$body_taken" ]] && complain "the guard's body was taken away: $body_taken"
# The knife swung three times, a swing a press, each ending with its clip.
(($(count_of "Melee start at frame") == 3 && $(count_of "Melee end at frame") == 3)) ||
  complain "the knife did not swing three times: $(grep '^Melee' "$work/out.txt")"
# The walk into the exit box ended the level: the level's end stopped the
# walk on its way, or the walk reached its mark, which lies inside the box
# (x 0 to 2, y 9 to 11), a step before the box's message came (which of the
# two comes first is the machine's pace), and the box's message ended it.
{ grep -q "^steer_walk: the walk ended at 1,10" "$work/walk_to_exit.txt" ||
  { grep -q "^steer_walk: 1,10 done at " "$work/walk_to_exit.txt" &&
    grep -q "\[HotboxMsg 0 -> 131105\] game::RequestLevelEnd()" "$work/out.txt"; }; } ||
  complain "the walk to the exit did not end the level: $(cat "$work/walk_to_exit.txt")"
# The lock took the guard, and the shots at it hit it.
grep -q "^HUD lock-on at frame [0-9]* (00244380): object 458754 " "$work/out.txt" ||
  complain "R1 did not lock the guard: $(grep -m1 'HUD lock-on' "$work/out.txt")"
grep -q "^Hit at frame [0-9]*: 458754 " "$work/out.txt" ||
  complain "no shot at the locked guard hit it: $(grep -m1 '^Shot at frame' "$work/out.txt")"
((far_hits > 0)) || complain "no shot from 9 units off hit the guard"

# The New agent road: without a card, a new agent named on the on-screen
# keyboard (the arrows move over its keys; the letters are typed on the
# real keyboard, Caps Lock first, and Enter takes the name) and played
# offline from the command centre, which shows the new agent's name and,
# on LEVEL2, what opens that level.
progress "the New agent road"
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
# No card: the popup asks whether to go on without saving. (The keys that
# typed the name reach the pad a few frames after the keyboard closed, so
# that its Enter is not the popup's: a press before then is not read.)
wait_for_more "state 0x2 POPUP" 1
wait_for "keyboard's keys (port-only) reach the pad again"
press Return "state 0x2 ONOFFSEL"
press Return "state 0x2 CMDCENTR"
menu_shot command_centre_new 0 3
# The new agent has not opened LEVEL2: Q twice turns the ring past TRAINING
# to it, lit red with CLASSIFIED below the ring, and the panel under the
# agent's lines says what opens it; Enter on it plays the refusal's sound.
press q "play GS_LEVEL_SELECT"
press q "play GS_LEVEL_SELECT"
shot command_centre_new_level2
press Return "play GS_INVALID"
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
progress "the checks"
"$python" "$here/check_road_screens.py" "$work/shots" "$@" || failed=1
"$python" "$here/check_gui_pages.py" "$work/shots" pause_menu quit_question || failed=1
"$python" "$here/check_road_fight.py" "$work/shots" || failed=1
# What the new agent reads on LEVEL2, drawn whole on rows of their own.
"$python" "$root/tests/fixtures/level_disc/check_command_centre_capture.py" \
  --window "$work/shots/command_centre_new_level2.geometry" "$work/shots/command_centre_new_level2.png" \
  locked=2 6=CLASSIFIED 7=ADA "needs=TO PLAY IT, START WITH|--UNLOCK-ALL-LEVELS" ||
  complain "the new agent's LEVEL2 does not say what opens it (command_centre_new_level2.png)"
"$python" "$root/tests/fixtures/level_disc/check_shot_capture.py" --frames "$work/fire_frames" --own ||
  complain "the shots' recording shows no muzzle flash at the player's gun ($work/fire_frames)"

# A level played without the front end shows its window too.
progress "the level without the front end, and the game without a sound server"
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
