#!/usr/bin/env bash
# Every level of the made-up disc played as `bash scripts/run.sh --level NAME`
# plays it (run.sh itself starts each, so it has exactly the options the
# launcher gives a player), its equipment screen accepted with Shift, with
# Select (Z) pressed as a person presses it: tapped, the map opens; tapped
# again, it closes; then held two and a half seconds, the weapon select
# (whose weapon models the launcher's game must have loaded), and let go; then the level plays on a few seconds. Each
# level must still be running after all that, its log must show the map's
# open and close and the held Select's answer, and no line of it may say
# "unhosted" or "error". Once the map has closed, the level's frame is
# captured and must show a place, a lit sky above the horizon and ground
# below (check_levels_select_places.py), not a figure on black. Alt+F4 ends
# the level at last, as a player closes the window, and the program must end
# without a failure.
#   levels_select_held.sh PROGRAM DISC_FOLDER WORK_FOLDER SHARD SHARDS
# plays the levels of the table below whose place in it is SHARD modulo
# SHARDS (SHARD counted from 1). Run it inside an X server of its own
# (tests/support/private_x_run.sh).
set -uo pipefail
(($# == 5)) || { echo "usage: levels_select_held.sh PROGRAM DISC_FOLDER WORK_FOLDER SHARD SHARDS" >&2; exit 2; }
program="$(realpath "$1")" disc="$(realpath "$2")" work="$(realpath -m "$3")" shard="$4" shards="$5"
[[ "$shard" =~ ^[0-9]+$ && "$shards" =~ ^[0-9]+$ ]] && ((shard >= 1 && shard <= shards)) ||
  { echo "levels_select_held: the shard is a number from 1 to the shards' count" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf xorriso; do
  command -v "$tool" >/dev/null || { echo "levels_select_held: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "levels_select_held: no X server" >&2; exit 1; }
# shellcheck source=game_window.sh
source "$here/game_window.sh"
python="$(python_with_pil)" || { echo "levels_select_held: no python3 with numpy and PIL" >&2; exit 1; }

# The disc's levels: every folder of GAMEDATA but COMMON and FRONTEND,
# which hold what all levels and the front end share. None is left out.
levels=(
  ACTLVL BLAZELVL BLOODLVL BOXCAM CAMLVL CARRYLVL CHOOSLVL COMBAT COOPLAIN CORONAS DARKLVL DISGLVL ENVLVL FALLLVL
  FIRELVL FLOORLVL FOGLVL FXLVL GEARLVL GENLVL GENZONE GLASSLVL GTRIGLVL HANDLVL HIDEBOX LANCOOP LANFALL
  LIFTLVL LIFTMENU LITLVL MYANMAR NETLVL NICAMLVL NIELVL PATCHBOX PATHLVL PLAINBOX PULSELVL QUIPLVL RADLVL
  RAINLVL RAMPLV20 RAMPLVL SHOCKLVL SLIDELVL STEPLV10 STEPLV15 TANKLVL TASELVL TESTLVL TEXKINDS TOKYO
  TORONTO1 TORONTO3 TOSSLVL TOSSNET TRACELVL TRAINING TURNLVL VARIETY WAKELVL WATERLVL ZONELVL
)
# The levels whose scripts leave the player nothing in hand
# (SetPlayerWeapons(0, -1)): with nothing held the weapon switch arms no
# weapon select, so there the hold must only leave the level playing.
declare -A nothing_in_hand=([TURNLVL]=1)
# The levels left out, each with its reason (none: every level of the disc
# plays as the launcher plays it).
declare -A left_out=()
# The levels whose first frame is not judged as a place, each with its
# reason. TESTLVL is judged as the lit field it is; the dark copy DARKLVL
# and the checked runs' copies draw the unlit floor over the black clear,
# which their own captures are judged against (a figure, a wall, a glow, a
# shot seen on black); the fog copy's field is meant to fade into its lilac
# haze.
declare -A on_black=([FOGLVL]="its field fades into the fog it is made to show")
for level in ACTLVL BLAZELVL BLOODLVL BOXCAM CAMLVL CARRYLVL CHOOSLVL COMBAT COOPLAIN CORONAS DARKLVL ENVLVL FIRELVL \
  FLOORLVL FXLVL GEARLVL GENLVL GENZONE GLASSLVL GTRIGLVL HANDLVL LIFTLVL LIFTMENU LITLVL NETLVL NICAMLVL NIELVL \
  PATCHBOX PATHLVL PULSELVL RADLVL RAINLVL RAMPLV20 RAMPLVL SHOCKLVL SLIDELVL STEPLV10 STEPLV15 TANKLVL TASELVL \
  TEXKINDS TORONTO1 TOSSLVL TOSSNET TRACELVL WAKELVL WATERLVL ZONELVL; do
  on_black[$level]="a checked run's copy, its captures judged against its unlit floor on the black clear"
done

rm -rf "$work"
mkdir -p "$work"
failures=()
complain() {
  echo "levels_select_held: $*" >&2
  failures+=("$*")
}

# The table must be the disc's: a level the generator adds is played too.
on_disc="$(xorriso -indev "$disc/TESTLVL.iso" -ls /GAMEDATA 2>/dev/null | tr -d "'" |
  grep -vxE 'COMMON|FRONTEND' | sort | paste -sd' ')"
in_table="$(printf '%s\n' "${levels[@]}" | sort | paste -sd' ')"
[[ -n "$on_disc" ]] || { echo "levels_select_held: no level folders in $disc/TESTLVL.iso" >&2; exit 1; }
[[ "$on_disc" == "$in_table" ]] ||
  complain "the table is not the disc's levels: the disc holds [$on_disc], the table [$in_table]"

# Each level is played in a subshell of its own: a failure ends that
# level's run (and its game), not the others'.
game_pid="" wine_session=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  wait 2>/dev/null
}
fail() {
  echo "levels_select_held: $level: $*" >&2
  echo "--- $level's log (the last lines)" >&2
  tail -n 25 "$log" >&2
  echo "--- its errors" >&2
  tail -n 10 "$level_work/err.txt" >&2
  exit 1
}
count_of() { count_lines "$log" "$1"; }
# Z tapped until the log shows LINE once more than SEEN times: a level still
# coming up reads no key before its frame loop takes input, so a tap it
# missed is tapped again (a tap it read late only adds its line).
tap_until() {
  local line="$1" seen="$2"
  for _ in $(seq 60); do
    (($(count_of "$line") > seen)) && return 0
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --delay 60 z
    for _ in $(seq 20); do
      (($(count_of "$line") > seen)) && return 0
      kill -0 "$game_pid" 2>/dev/null || fail "the game ended before \"$line\""
      sleep 0.25
    done
  done
  fail "Z tapped sixty times did not bring \"$line\""
}

play_level() {
  trap cleanup EXIT
  mkdir -p "$level_work"
  (
    export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$level_work/player"
    export PULSE_SERVER="unix:$level_work/no-sound-server" SDL_AUDIODRIVER=dummy
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
    exec stdbuf -oL -eL bash "$root/scripts/run.sh" --level "$level"
  ) >"$log" 2>"$level_work/err.txt" </dev/null &
  game_pid=$!
  wait_for_line "$log" "Host window (port-only): level $level play: window"
  find_window || fail "the level's window was never shown"
  # The equipment screen comes first, as for a level chosen in the command
  # centre; Shift (the square button) accepts it and starts the level.
  wait_for_line "$log" "Loadout screen: G+50 = 0x12"
  hold_key_until "$log" shift "002bcb50 accept: "
  # Tapped: the map opens; tapped again: it closes.
  local opened closed
  opened=$(count_of "0026dbc0: the HUD map opened")
  closed=$(count_of "0026d720: the HUD map closed")
  tap_until "0026dbc0: the HUD map opened" "$opened"
  sleep 1
  tap_until "0026d720: the HUD map closed" "$closed"
  sleep 1
  # The level as a person sees it now that it plays.
  import -window root "$level_work/first_$level.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$level_work/first_$level.geometry"
  # Held: the weapon select (or, in a level without one, the line that says
  # so); held on for two and a half seconds of the level, then let go.
  local held lines_then rc
  held=$(count_of "Weapon select")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown z
  if [[ -n "${nothing_in_hand[$level]:-}" ]]; then
    sleep 2.5
    xdotool keyup z
    (($(count_of "Weapon select") == held)) || fail "Select held with nothing in hand opened the weapon select"
    echo "nothing in hand: no weapon select" >"$level_work/select.txt"
  else
    wait_for_more_lines "$log" "Weapon select" "$held"
    sleep 2.5
    xdotool keyup z
    grep -F "Weapon select" "$log" | tail -n 1 >"$level_work/select.txt"
  fi
  # The level plays on a few seconds.
  sleep 3
  kill -0 "$game_pid" 2>/dev/null || fail "the level ended after Select"
  # The player closes the window; the program ends on its own, the frame
  # loop still running to read the close.
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 60 alt+F4
  for _ in $(seq 240); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$game_pid" 2>/dev/null && fail "Alt+F4 did not end the level"
  wait "$game_pid"
  rc=$?
  game_pid=""
  grep -qF "the game window's close (Alt+F4 / the close button) at frame" "$log" ||
    fail "the level was no longer playing when its window was closed"
  ((rc == 0)) || fail "the program ended with $rc after Alt+F4"
  exit 0
}

index=0
for level in "${levels[@]}"; do
  index=$((index + 1))
  ((((index - 1) % shards) + 1 == shard)) || continue
  if [[ -n "${left_out[$level]:-}" ]]; then
    echo "levels_select_held: $level left out: ${left_out[$level]}"
    continue
  fi
  level_work="$work/$level"
  log="$level_work/out.txt"
  if ! (play_level); then
    failures+=("$level: see above")
    continue
  fi
  # (ERROR.TDX is the name of the stand-in texture, no error of the run.)
  bad="$(grep -hiE 'unhosted|(^|[^a-z])error($|[^a-z.])' "$log" "$level_work/err.txt" | head -n 5)"
  if [[ -n "$bad" ]]; then
    complain "$level: the log says: $bad"
    continue
  fi
  echo "levels_select_held: $level: the map opened and closed; $(cat "$level_work/select.txt")"
  if [[ -n "${on_black[$level]:-}" ]]; then
    echo "levels_select_held: $level's frame not judged: ${on_black[$level]}"
  elif ! "$python" "$here/check_levels_select_places.py" "$level_work" "$level"; then
    complain "$level: its first frame shows no place"
  fi
done

if ((${#failures[@]})); then
  printf 'levels_select_held: failed: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "levels_select_held: shard $shard of $shards passed"
