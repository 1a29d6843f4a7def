#!/usr/bin/env bash
# The two-player road: two games started as `bash scripts/run.sh` starts
# them (the launcher under the shipped name, every system on), each in an X
# server of its own and its own install folder and card, played with keys
# sent to their windows only. Both load the card's agent and choose LAN
# play; in the command centre both turn the ring to level 2 and open its
# mission group. The joiner opens the join-mission screen; the host hosts
# from the mission setup: Shift (the square button) with no agents chosen
# is refused with a notice, which Enter closes; Right sets the agents and
# Shift hosts; the joiner joins the game its list shows. On the level's
# start screen the joiner is READY and the host STARTs; each console then
# shows its own figure and the other player's (captured and counted). Each
# holds R1 (U), which frames the guard standing beside the start in the lock's
# reticle, and fires at it with Square (J), the other console's screen
# recorded: its figure of the shooter holds the sidearm and flashes at the
# muzzle. Each
# opens its pause menu's objectives page (P, Enter), which lists no open
# objective; the host walks into the second zone's box ahead, whose script
# (the host's) puts in play the objective every console added at its start,
# and both pages list it. The
# host walks with W, turning with A and D, around the lift that stands
# across the track and into the exit box, whose script ends the level: the
# shared ending runs on both consoles into their debriefs, which count the
# exit's objective done of the two on both; both pass their debriefs with Enter and come
# back to their front ends. Every screen of both consoles is captured and
# checked as a person looks at them (check_lan_road_screens.py).
# With --ending, the road ends otherwise once both levels play:
# "joiner-killed" kills the joiner's program (as a crash or a pulled plug
# would end it): the host names the player who left on its ticker, in red,
# and plays on, its view moving with its walk; "host-quits" has the host
# end its game with Alt+F4: the joiner shows the quit notice's popup over
# its level, and Enter ends its level into the debrief and back to its
# front end. The default, "exit", is the road above.
#   lan_road.sh [--wine-session BUILD_DIR] [--ending exit|joiner-killed|host-quits]
#               PROGRAM DISC_FOLDER WORK_FOLDER
# The X servers are the road's own (Xvfb picks free display numbers, or
# LAN_ROAD_DISPLAYS names two); the LAN game takes ports free when the road
# starts (or the two LAN_ROAD_PORTS names), a loopback address and a
# session id of its own, so no other program's game meets this one.
# With --wine-session, PROGRAM is the Windows build's TovikBrenth.exe, which
# run.sh plays under Wine: the host in the session `scripts/wine/session.sh
# start BUILD_DIR` began, the joiner in a second session the road starts in
# its work folder (its own display, prefix, wineserver and null sink) and
# stops at its end. Two games in one Wine session share its one display and
# its one keyboard focus, and the host's window never saw its first key
# there. Their sound goes to each session's null sink (XAudio2 without a
# device ends Wine).
set -uo pipefail
wine_session=""
if [[ "${1:-}" == "--wine-session" ]]; then
  (($# >= 2)) || { echo "lan_road: --wine-session needs the cross build's folder" >&2; exit 2; }
  wine_session="$2"
  shift 2
fi
ending=exit
if [[ "${1:-}" == "--ending" ]]; then
  ending="${2:-}"
  shift 2 || true
fi
case "$ending" in
  exit | joiner-killed | host-quits) ;;
  *) echo "lan_road: --ending is exit, joiner-killed or host-quits, not \"$ending\"" >&2; exit 2 ;;
esac
(($# == 3)) || { echo "usage: lan_road.sh [--wine-session BUILD_DIR] [--ending exit|joiner-killed|host-quits] PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in Xvfb xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "lan_road: $tool is not installed" >&2; exit 1; }
done
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy, PIL" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "lan_road: no python3 with PIL and numpy" >&2; exit 1; }
declare -A display pids xvfb_pid windows wine_env
if [[ -n "$wine_session" ]]; then
  [[ -f "$wine_session/wine/session.env" ]] ||
    { echo "lan_road: no Wine session in $wine_session (scripts/wine/session.sh start $wine_session)" >&2; exit 1; }
  wine_env[host]="$wine_session/wine/session.env"
fi

rm -rf "$work"
mkdir -p "$work/shots"
cleanup() {
  [[ -n "${grab_pid:-}" ]] && kill -INT "$grab_pid" 2>/dev/null
  for who in host joiner; do
    [[ -n "${display[$who]:-}" ]] && DISPLAY="${display[$who]}" xdotool keyup w u j e f 2>/dev/null
    [[ -n "${pids[$who]:-}" ]] && kill "${pids[$who]}" 2>/dev/null
  done
  wait "${pids[host]:-}" "${pids[joiner]:-}" 2>/dev/null
  for who in host joiner; do
    [[ -n "${xvfb_pid[$who]:-}" ]] && kill "${xvfb_pid[$who]}" 2>/dev/null
    [[ -n "${xvfb_pid[$who]:-}" ]] && wait "${xvfb_pid[$who]}" 2>/dev/null
  done
  # The joiner's Wine session is the road's own; the host's is the caller's.
  [[ -n "${wine_env[joiner]:-}" ]] && bash "$root/scripts/wine/session.sh" stop "$work/joiner_wine" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
# The side the road's presses and waits are for now.
side=host
fail() {
  echo "lan_road: $*" >&2
  for who in host joiner; do
    echo "--- the $who's log (the last lines)" >&2
    tail -n 30 "$work/$who.txt" >&2
    echo "--- its errors" >&2
    tail -n 10 "$work/${who}_err.txt" >&2
  done
  exit 1
}

# The two games, their X servers and network, and the presses on a side.
# shellcheck source=lan_pair.sh
source "$here/lan_pair.sh"

# The road captures the command centre on its way to the mission group.
at_command_centre() { menu_shot command_centre 0 3; }

# The side's screen, and the window's place on it.
shot() {
  sleep "${2:-1.5}"  # the screen's fade in
  focus_window
  import -window root "$work/shots/${side}_$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/${side}_$1.geometry"
}
# A menu screen's shot, taken again until the screen is drawn (LIT ROWS;
# the first after SLEEP seconds).
menu_shot() {
  shot "$1" "${4:-1.5}"
  retake_until_drawn "$work/shots/${side}_$1" "$2" "$3" shot "$1" 0.5
}


start_game host
start_game joiner
to_mission_group host
to_mission_group joiner
# The joiner's join-mission screen browses the LAN.
on joiner
press Down "focus join_mission"
press Return "state 0x2 JOINMIS"
# The host's mission setup; Shift (square) hosts the game. A game of no
# agents is refused with the refusal's notice, which Enter closes; Right
# on the number of agents chooses some, and Shift hosts.
on host
press Return "state 0x2 MSNSETUP"
hold shift "state 0x2 POPUP"
shot refused 1
press Return "focus num_agents"
focus_window
xdotool key --delay 30 Right
sleep 1
shot mission_setup
hold shift "Front end: LAN game hosted"
# The joiner: Enter on the join tab, Right into the list of games and
# Enter on its row, again until the list shows the host's game (its browse
# hears the host a moment after the game is hosted).
on joiner
wait_for "Front end: LAN browse"
focus_window
xdotool key --delay 30 Return
sleep 1
for _ in $(seq 20); do
  grep -qF "focus mission_list" "$(log_of)" || { focus_window; xdotool key --delay 30 Right; sleep 1; }
  shot join_list 0.5
  focus_window
  xdotool key --delay 30 Return
  sleep 1.5
  grep -qF "JOIN_REQ sent" "$(log_of)" && break
done
grep -qF "JOIN_REQ sent" "$(log_of)" || fail "the joiner's list never showed the host's game"

# Both levels play; each console's figure of the other comes once that
# player's human is in its level.
for who in host joiner; do
  on "$who"
  wait_for "Front end: hand-off to the TORONTO3 play setup"
  wait_for "Host window (port-only): level TORONTO3 play: window"
done
# The level's start screen: the joiner's Enter on READY, then the host's
# on START once the roster shows the joiner ready; the start's countdown
# runs out and the level plays.
# The start screen may not take a key in the first moments it shows (seen
# on a loaded machine): the key is pressed again until it did.
on joiner
press_until Return "SetStatus(2) on the local player"
shot ready
on host
wait_for "roster: 1:01000001/1L 2:02000001/2"
press_until Return "SetStatus(3) on the local player"
for who in host joiner; do
  on "$who"
  wait_for ") active from frame"
done
for who in host joiner; do
  on "$who"
  shot level 2
done

# The joiner's program killed while both levels play, as a crash or a
# pulled plug ends it: its window's process, found on its display, ends at
# once and says nothing. The host's transport hears no more of it and drops
# it after its silence limit: the ticker names the player who left, in red,
# and the host's level plays on (W walks it ahead, and its view moves).
joiner_killed() {
  on joiner
  focus_window
  local program_pid
  program_pid="$(xdotool getwindowpid "$window" 2>/dev/null)"
  [[ "$program_pid" =~ ^[0-9]+$ ]] || fail "the joiner's window names no process"
  kill -KILL "$program_pid" || fail "the joiner's program ($program_pid) could not be killed"
  echo "lan_road: the joiner's program ($program_pid) killed"
  on host
  wait_for " left the game at frame "
  local named
  # (The Windows build's log ends its lines with a carriage return.)
  named="$(tr -d '\r' <"$(log_of)" | sed -n 's/^LAN: client 1 left the game at frame [0-9]*: ticker "\(.*\)"$/\1/p' | head -n 1)"
  [[ -n "$named" ]] || fail "the host did not name the player who left on its ticker: $(grep -m1 ' left the game at frame ' "$(log_of)")"
  printf '%s\n' "$named" >"$work/shots/host_joiner_left.text"
  # The line waits its turn behind a line the ticker shows already.
  wait_for "): shows slot 0 \"$named\""
  shot joiner_left 1
  focus_window
  xdotool keydown w
  sleep 1.5
  xdotool keyup w
  shot went_on 0.5
  kill -0 "$game_pid" 2>/dev/null || fail "the host's game ended after the joiner left"
  grep -qF "Level end at frame" "$(log_of)" && fail "the host's level ended with the joiner's leaving"
  echo "lan_road: the host plays on after the joiner left"
}
# The host ends its game with Alt+F4 while both levels play. The joiner's
# network tells it the host has gone: the quit notice's popup over its
# level, which Space (the cross button in a level) answers; its level ends
# into the debrief, whose pages Enter passes, and it comes back to its
# front end.
host_quits() {
  on host
  focus_window
  xdotool key --delay 30 alt+F4
  for _ in $(seq 120); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$game_pid" 2>/dev/null && fail "Alt+F4 did not end the host's game"
  echo "lan_road: the host's game ended with Alt+F4"
  on joiner
  wait_for "LAN network quit popup at frame "
  shot host_left 1.5
  for _ in $(seq 20); do
    grep -qF "Level end at frame" "$(log_of)" && break
    focus_window
    xdotool key --delay 30 space
    sleep 1.5
  done
  wait_for "Level end at frame"
  wait_for "Debrief page at debrief frame"
  menu_shot debrief -1 5 1
  for _ in $(seq 20); do
    grep -qF "Front end: resumed after the level end" "$(log_of)" && break
    focus_window
    xdotool key --delay 30 Return
    sleep 1.5
  done
  wait_for "Front end: resumed after the level end"
  shot back 2
}
finish() {
  local failed=0
  complain() { echo "lan_road: FAILED: $*" >&2; failed=1; }
  for who in host joiner; do
    grep -qF "Launcher (port-only): starting the front end and play session" "$work/$who.txt" ||
      complain "run.sh did not start the $who's game through the launcher"
    grep -q "Crash reporter (port-only): wrote" "$work/${who}_err.txt" &&
      complain "the $who's game crashed: $(grep -m1 'Crash reporter' "$work/${who}_err.txt")"
  done
  grep -q "^Front end: LAN joiner .*, accepted " "$work/host.txt" || complain "the host never admitted the joiner"
  if [[ "$ending" == exit ]]; then
    grep -q "^LAN ENDLEVEL received: origin 0, kind [0-9]*, quit 0, frame [0-9]*, applied" "$work/joiner.txt" ||
      complain "the joiner's level did not end with the host's reaching the exit"
  fi
  if [[ "$ending" == host-quits ]]; then
    grep -q "^LAN network quit popup at frame [0-9]*: key HOST_LEFTGAME" "$work/joiner.txt" ||
      complain "the joiner's notice was not the host's leaving"
  fi
  "$python" "$here/check_lan_road_screens.py" "$work/shots" --ending "$ending" || failed=1
  ((failed == 0)) && echo "lan_road: the two-player road ($ending) passed"
  exit "$failed"
}
case "$ending" in
  joiner-killed) joiner_killed && finish ;;
  host-quits) host_quits && finish ;;
esac
# Combat: each player in turn holds R1 (U), which locks the guard standing
# beside the start (the HUD's reticle frames it), and fires at it with
# Square (J) until a shot hits it and the other console showed the shot. The
# other console's screen is recorded
# meanwhile (ffmpeg's X11 grab): its figure of the shooter holds the gun and
# the shot is drawn there, its muzzle's flash by that figure.
command -v ffmpeg >/dev/null || fail "ffmpeg is not installed"
grab_pid=""
record_name="" record_log="" record_from=0
record_screen() {
  mkdir -p "$work/shots/$1"
  # Where the watcher's log stood when the recording began: the lines it
  # writes from there on say where its figure of the shooter stands.
  record_name="$1" record_log="$work/$2.txt"
  record_from=$(wc -c <"$record_log")
  # Only frames that differ from the one before are kept (mpdecimate): a
  # loaded machine redraws the level seldom, and the checks read every frame.
  ffmpeg -loglevel error -f x11grab -framerate 30 -video_size 1280x720 -i "${display[$2]}" \
    -vf mpdecimate -fps_mode vfr -c:v png "$work/shots/$1/frame_%05d.png" </dev/null >"$work/$1.ffmpeg.log" 2>&1 &
  grab_pid=$!
}
record_end() {
  [[ -n "$grab_pid" ]] && kill -INT "$grab_pid" 2>/dev/null
  wait "$grab_pid" 2>/dev/null
  grab_pid=""
  recording_lines
}
# The watcher's log lines of the recording's time beside its frames: the
# name callouts (the last one before the recording began, which stands
# until the next, and every one after) and the fire lines of its figure of
# the shooter, by which the flash check finds that figure on the screen.
recording_lines() {
  {
    head -c "$record_from" "$record_log" | tr -d '\r' | grep -E "^HUD callouts at frame " | tail -n 1
    tail -c +"$((record_from + 1))" "$record_log" | tr -d '\r' | grep -E "^HUD callouts at frame |^Fire at frame " |
      grep -vE "^Fire at frame [0-9]+ by 45875[34]:"
  } >"$work/shots/$record_name.lines"
}
# The flash check of the recording so far: a burst of warm pixels at the
# gun of the watcher's figure of the shooter.
flash_recorded() {
  recording_lines
  "$python" "$root/tests/fixtures/level_disc/check_shot_capture.py" --frames "$work/shots/$record_name" \
    --shooter "$work/shots/$record_name.lines" "$work/shots/$1_level.geometry" >/dev/null 2>&1
}
# The shots a console replayed for the other player's figure: its fire
# lines by any figure but its own player's (458753) and the guard's (458754).
replayed_fires() {
  tr -d '\r' <"$work/$1.txt" | grep -E "^Fire at frame [0-9]+ by [0-9]+: fired" | grep -cvE " by 45875[34]:"
}
# The recording of the watcher's screen ends once it holds what the watcher
# drew of the shots, never after a fixed time: first the watcher's log names
# every shot fired as replayed by its figure of the shooter (a started flash
# stays until a drawn frame shows it), then the recording holds a frame with
# the flash at that figure's gun. A loaded console under Wine draws a frame a second or slower,
# and its flash comes that late. The bound only keeps a broken run finite.
watch_replays() {
  local watcher="$1" replayed="$2" shots="$3" shooter="$4"
  for _ in $(seq 240); do
    (($(replayed_fires "$watcher") >= replayed + shots)) && break
    kill -0 "${pids[$watcher]}" 2>/dev/null || fail "the $watcher's game ended while the other player fired"
    sleep 0.25
  done
  for _ in $(seq 240); do
    flash_recorded "$watcher" && return 0
    kill -0 "${pids[$watcher]}" 2>/dev/null || fail "the $watcher's game ended while the other player fired"
    sleep 0.25
  done
  echo "lan_road: the $watcher's recording shows no flash at the gun of the $shooter's figure in its $shots shots"
}
# R1 let go: the lock's reticle opens out and its tracker is deleted a few
# frames later (seconds at a loaded machine's pace), after which the screen
# shows no reticle.
let_go_of_lock() {
  local tracker deleted
  tracker=$(tr -d '\r' <"$(log_of)" | grep "^HUD lock-on at frame" | tail -n 1 | sed -n 's/.*, tracker \([0-9]*\)$/\1/p')
  [[ -n "$tracker" ]] || fail "the $side's lock-on line names no tracker"
  deleted=$(count_of "HUD tracker $tracker deleted at frame")
  xdotool keyup u
  wait_for_more "HUD tracker $tracker deleted at frame" "$deleted"
}
fire_at_guard() {
  local shooter="$1" watcher="$2" locks settled
  on "$shooter"
  focus_window
  locks=$(count_of "HUD lock-on at frame")
  settled=$(count_of "HUD lock settled at frame")
  xdotool keydown u
  wait_for_more "HUD lock-on at frame" "$locks"
  # The reticle closes in on the target, thick and green, before it frames
  # it: at a loaded machine's pace that takes seconds.
  wait_for_more "HUD lock settled at frame" "$settled"
  shot lock 0.5
  record_screen "${watcher}_sees_${shooter}_fire" "$watcher"
  sleep 1
  # The shooter fires until a shot hit the guard and the watcher's screen
  # showed a muzzle flash; the second hit ends the firing either way, and
  # the recording then goes on until the watcher drew what it replayed
  # (watch_replays). The
  # other player's figure may stand in the line of fire (its figure takes
  # the rounds): after three shots that missed the guard the shooter steps
  # aside (E, locked, about the guard). Once a shot hit, the shooter lets go
  # of R1 (facing the guard, with no reticle: captured) and turns away
  # (F) to fire on at the empty field, so the guard, which a few more hits
  # kill (40 a hit), stands for the other player's lock.
  # (The guard's object ID is 0x00070002.)
  local hits before shots=0 locked=1 replayed
  before=$(grep -c "^Hit at frame [0-9]*: 458754 " "$(log_of)")
  replayed=$(replayed_fires "$watcher")
  for _ in $(seq 14); do
    hits=$(($(grep -c "^Hit at frame [0-9]*: 458754 " "$(log_of)") - before))
    # Under Wine a turn at a few frames a second may leave the guard in the
    # line: four hits kill it, so each shooter stops at its second.
    ((hits >= 2)) && break
    ((hits >= 1)) && flash_recorded "$watcher" && break
    if ((hits >= 1 && locked)); then
      let_go_of_lock
      shot unlocked 1
      locked=0
      focus_window
      xdotool keydown f
      sleep 1
      xdotool keyup f
    elif ((hits == 0 && shots > 0 && shots % 3 == 0)); then
      xdotool keydown e
      sleep 0.7
      xdotool keyup e
    fi
    hold j ": fired"
    shots=$((shots + 1))
    sleep 0.5
  done
  watch_replays "$watcher" "$replayed" "$shots" "$shooter"
  record_end
  if ((locked)); then
    # Let go, R1 leaves the player facing the guard, with no reticle.
    let_go_of_lock
    shot unlocked 1
  fi
  (($(grep -c "^Hit at frame [0-9]*: 458754 " "$(log_of)") > before)) || fail "the $shooter's shots never hit the guard"
  echo "lan_road: the $shooter locked the guard and hit it"
}
fire_at_guard host joiner
fire_at_guard joiner host
# The map (Z tapped) on each console, captured, and Z again back to the level.
# It is taken once the host has walked away from the joiner, so that each
# map shows the two players' arrows and names apart.
map_page() {
  on "$1"
  press z "0026dbc0: the HUD map opened"
  shot map 1
  press z "0026d720: the HUD map closed"
}
# The pause menu's objectives page (P, then Enter on its first entry),
# captured, and P again back to the level.
objectives_page() {
  press p "00131470(1)"
  press Return "00465c50 play GS_POPUP"
  shot "$1" 1
  focus_window
  xdotool key --delay 30 p
  sleep 1
}
# Every console added the second zone's objective at the level's start,
# out of play: neither page lists it yet.
for who in joiner host; do
  on "$who"
  objectives_page objectives_before
done
# The host walks to the exit with the movement keys, as a person does:
# W ahead and A or D to turn, left of its start (clear of the
# section's box ahead), past the lift that stands across the track, and
# into the exit box (x 0 to 2, y 9 to 11).
# Where it stands is read from the joiner's console, which follows its walk.
on host
focus_window
steer() {
  "$python" "$here/steer_walk.py" "$work/joiner.txt" 01000001 "$work/host.txt" "LAN ENDLEVEL sent" "$@" ||
    { shot lost 0; fail "the host's walk never reached the exit box"; }
}
# First into the second zone's box ahead, whose script runs on the host
# and puts that objective in play; the joiner's console hears it.
on joiner
seen_activation=$(count_of " activated at frame ")
on host
focus_window
steer 1.2,3.7
on joiner
wait_for_more " activated at frame " "$seen_activation"
grep -q "^LAN objective 2 key 0x[0-9a-f]* activated at frame [0-9]* (received, no echo)" "$(log_of)" ||
  fail "the joiner's console never heard the section's objective put in play"
# Both pages list it now, on the joiner's console as on the host's.
for who in joiner host; do
  on "$who"
  objectives_page objectives_after
done
on host
focus_window
steer -2,2.4 -2.5,7.5
echo "lan_road: the joiner's console saw the host walk past the lift"
shot walked 0.5
map_page host
map_page joiner
on host
focus_window
steer -1,10 1,10
# The shared ending's first line, a moment after the box's script ran.
wait_for "LAN ENDLEVEL sent: "
grep -q "^LAN ENDLEVEL sent: kind [0-9]*, quit 0" "$work/host.txt" || fail "the host's level ended, but not by the exit"
# The exit box's script ends the level for both consoles: the shared
# ending runs into each debrief.
on joiner
wait_for "LAN ENDLEVEL received: origin 0, kind "
for who in host joiner; do
  on "$who"
  wait_for "Level end at frame"
  wait_for "Debrief page at debrief frame"
  menu_shot debrief -1 5 1
done
# Enter through each debrief's pages (a page also goes on by itself)
# until it ends and the front end resumes.
for who in host joiner; do
  on "$who"
  for _ in $(seq 20); do
    grep -qF "Front end: resumed after the level end" "$(log_of)" && break
    focus_window
    xdotool key --delay 30 Return
    sleep 1.5
  done
  wait_for "Front end: resumed after the level end"
  shot back 2
done

finish
