#!/usr/bin/env bash
# The button sweep's online states: the game started as `bash scripts/run.sh`
# starts it, on the suite's own lobby server
# (tests/port/online/client/lobby_server.py, on 127.0.0.1 in the work
# folder, as docs/playing.md tells a player to run it), taken by keys to
# each online screen a player meets before the lobby, and every key and
# mouse button of docs/playing.md's menu table pressed and released there:
#   the online choice (OFFLINE, ONLINE, LAN),
#   the online connection screen (its server list, once connected),
#   the sign-in page (NAME, PASSWORD, SIGN IN), once the server's policies
#     are accepted and its announcements read,
#   the lobby's list of games (JOIN MISSION of the co-op level once signed
#     in by keys: the name and password typed on the on-screen keyboard),
#   the start screen of the game the player creates in the lobby (CREATE
#     GAME, then Square on the mission setup), Enter, Space and Shift aside
#     (they ready and start the game).
# The shard screens presses no table: it captures what a person reads on
# the way (the connection screen once connected, the sign-in page, the
# refused sign-in's message, the lobby and the message of a tab whose list
# is empty) and checks each capture (check_screens_road.py).
# After each key the sweep finds the way back to the state by keys, as a
# person would (a key that left it, Backspace or Enter, is undone by the
# screens' own keys). The program must never end (only Alt+F4, pressed
# last, ends it); each press's reaction is written to the report.
#   button_sweep_online.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER choice|connection|sign_in|lobby|start_screen|screens
# The shard names the state swept (each run takes the game there by keys);
# sign_in also holds Down and Backspace for 15 s on its page.
# Run it inside an X server of its own (tests/support/private_x_run.sh).
# With --wine-session, PROGRAM is the Windows build's TovikBrenth.exe, which
# run.sh plays under Wine in the session `scripts/wine/session.sh start
# BUILD_DIR` began; the window is found by its name.
set -uo pipefail
wine_session=""
if [[ "${1:-}" == "--wine-session" ]]; then
  (($# >= 2)) || { echo "button_sweep_online: --wine-session needs the cross build's folder" >&2; exit 2; }
  wine_session="$2"
  shift 2
  [[ -f "$wine_session/wine/session.env" ]] ||
    { echo "button_sweep_online: no Wine session in $wine_session (scripts/wine/session.sh start $wine_session)" >&2; exit 1; }
  # shellcheck disable=SC1090
  source "$wine_session/wine/session.env"
fi
(($# == 4)) || { echo "usage: button_sweep_online.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER choice|connection|sign_in|lobby|start_screen|screens" >&2; exit 2; }
program="$(realpath "$1")" disc="$(realpath "$2")" work="$(realpath -m "$3")" shard="$4"
case "$shard" in
  choice | connection | sign_in | lobby | start_screen | screens) ;;
  *) echo "button_sweep_online: the shard is choice, connection, sign_in, lobby, start_screen or screens" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
page="$root/docs/playing.md"
for tool in xdotool xwininfo stdbuf python3; do
  command -v "$tool" >/dev/null || { echo "button_sweep_online: $tool is not installed" >&2; exit 1; }
done
# The screens' captures: ImageMagick's import takes them, a python3 with
# numpy and PIL reads them.
check_python=""
if [[ "$shard" == screens ]]; then
  command -v import >/dev/null || { echo "button_sweep_online: import (ImageMagick) is not installed" >&2; exit 1; }
  for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c "import numpy, PIL" 2>/dev/null; then check_python="$candidate"; break; fi
  done
  [[ -n "$check_python" ]] || { echo "button_sweep_online: no python3 with PIL and numpy" >&2; exit 1; }
fi
[[ -n "${DISPLAY:-}" ]] || { echo "button_sweep_online: no X server" >&2; exit 1; }
[[ -f "$page" ]] || { echo "button_sweep_online: no $page" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/lobby"
game_pid="" server_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
log="$work/out.txt"
fail() {
  echo "button_sweep_online: $*" >&2
  echo "--- the game's log (the last lines)" >&2
  tail -n 30 "$log" >&2
  echo "--- its errors" >&2
  tail -n 15 "$work/err.txt" >&2
  echo "--- the lobby server's log" >&2
  tail -n 10 "$work/lobby/server.log" >&2
  exit 1
}

# The lobby server, on a port it picks and writes down.
python3 "$root/tests/port/online/client/lobby_server.py" "$work/lobby" >"$work/lobby/server.log" 2>&1 </dev/null &
server_pid=$!
for _ in $(seq 240); do
  [[ -s "$work/lobby/port" ]] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the lobby server did not start"
  sleep 0.25
done
[[ -s "$work/lobby/port" ]] || fail "the lobby server wrote no port"
server="127.0.0.1:$(tr -d '[:space:]' <"$work/lobby/port")"

# The game as run.sh starts it, on that server, with no sound server on
# Linux (the sweep listens to nothing); under Wine the session's null sink.
(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  [[ -z "$wine_session" ]] && export PULSE_SERVER="unix:$work/no-sound-server" SDL_AUDIODRIVER=dummy
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  # The card's agent has played no level: the levels are unlocked to
  # host the co-op level, as the LAN sweep hosts it.
  exec stdbuf -oL -eL bash "$root/scripts/run.sh" --unlock-all-levels --online-server "$server" --online-upnp 0 \
    --online-relay off --online-game-port 0
) >"$log" 2>"$work/err.txt" </dev/null &
game_pid=$!

alive() { kill -0 "$game_pid" 2>/dev/null; }
lines() { wc -l <"$log"; }
# shellcheck source=game_window.sh
source "$here/game_window.sh"
wait_for() { wait_for_line "$log" "$1"; }
# shellcheck source=key_tables.sh
source "$here/key_tables.sh"
focus() {
  find_window || fail "the game's window was not shown"
  xdotool windowfocus --sync "$window" 2>/dev/null
}
tap() {
  focus
  xdotool key --delay 60 "$1"
  sleep "${2:-1.2}"
}
# The whole X screen and the game window's place on it, for the checks.
shot() {
  sleep 1.5  # the page's fade in
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}
# The screen and the entry in focus the log names last.
screen_now() { grep -oE 'Front end: frame [0-9]+ state 0x2 [A-Z0-9_]+' "$log" | tail -n 1 | awk '{print $NF}'; }
focus_now() { grep -oE 'Front end: frame [0-9]+ focus [A-Za-z0-9_]+' "$log" | tail -n 1 | awk '{print $NF}'; }

reaction='state 0x2 |focus |play GS_|application paused|application resumed|[Ff]rame overlay|[Pp]ort menu|full ?screen|online:|opened \(|closed \('
report="$work/sweep.txt"
: >"$report"
failed=0
complain() { echo "button_sweep_online: FAILED: $*" >&2; echo "FAILED: $*" >>"$report"; failed=1; }

# The suite's lobby account the sweep signs in with.
account=player1 password=pw1
# Signs in from the sign-in page by keys, as docs/playing.md tells it: NAME
# (its notice's OK the first time), the name typed on the on-screen
# keyboard, PASSWORD and the password typed, SIGN IN, then the notices'
# OK up to the command centre.
sign_in_by_keys() {
  local signed
  signed=$(count_lines "$log" "Front end: online: logged in as '$account'")
  for _ in 1 2 3 4 5; do [[ "$(focus_now)" == start_button ]] && break; tap Up; done
  tap Down
  tap Return 2
  [[ "$(screen_now)" == POPUP ]] && tap Return 2
  [[ "$(screen_now)" == KEYBOARD ]] || { complain "NAME opened no keyboard (on $(screen_now))"; return 1; }
  focus
  for _ in $(seq 8); do xdotool key --delay 80 BackSpace; done
  xdotool type --delay 120 "$account"
  sleep 0.5
  tap Return 2
  tap Down
  tap Return 2
  [[ "$(screen_now)" == KEYBOARD ]] || { complain "PASSWORD opened no keyboard (on $(screen_now))"; return 1; }
  focus
  xdotool type --delay 120 "$password"
  sleep 0.5
  tap Return 2
  tap Down
  tap Return 3
  wait_for_more_lines "$log" "Front end: online: logged in as '$account'" "$signed"
  for _ in $(seq 6); do
    [[ "$(screen_now)" == CMDCENTR ]] && return 0
    tap Return 3
  done
  [[ "$(screen_now)" == CMDCENTR ]]
}
# The command centre's visits whose ring the sweep has turned to the co-op
# level (a visit from another screen starts at PERSONNEL; one back from a
# notice's popup keeps the ring where it was).
ring_turned=0
visit_count() {
  grep -oE 'state 0x2 [A-Z0-9_]+' "$log" | awk '$3 == "CMDCENTR" && last != "POPUP" {n++} {last = $3} END {print n + 0}'
}
# Takes the game by keys from wherever it stands to the screen TARGET
# (ONOFFSEL, ONLINECN, ACNTLOGN, JOINMIS or the level's start screen,
# START), as a person finds the way: a step at a time, each chosen by the
# screen and the entry in focus now.
reach() {
  local target="$1" now entry steps visits
  for steps in $(seq 40); do
    alive || { complain "the game ended on the way to $target"; return 1; }
    now="$(screen_now)" entry="$(focus_now)"
    if [[ "$now" == "$target" ]]; then
      # The connection screen is reached once it is connected and lists
      # its servers (the entry in focus is then its own).
      [[ "$target" != ONLINECN ]] && return 0
      grep -q "Front end: online: connected to" "$log" && return 0
    fi
    if [[ "$target" == START ]] && grep -qF "Host window (port-only): level TORONTO3 play: window" "$log"; then
      return 0
    fi
    case "$now" in
      SCREEN)
        # The online options' universe list, met on the first connection:
        # its row, then Square stores it in the agent.
        if [[ "$entry" == config_list ]]; then
          tap Return
          focus
          xdotool keydown Shift_L
          sleep 0.5
          xdotool keyup Shift_L
          sleep 2
        else
          tap Down
        fi ;;
      TITLESCR) if [[ "$entry" == loadagent ]]; then tap Return; else tap Down; fi ;;
      AGENTOPN) tap Return ;;
      ONOFFSEL)
        case "$entry" in
          online) if [[ "$target" == ONOFFSEL ]]; then return 0; fi; tap Return 3 ;;
          lan) tap Up ;;
          *) tap Down ;;
        esac ;;
      ONLINECN)
        if [[ "$target" == ONOFFSEL ]]; then
          tap BackSpace 2
        elif [[ "$entry" == policy_decline ]]; then
          tap Left
        elif [[ "$entry" == start_button ]]; then
          # Down to the server's row, a policy's ACCEPT or an
          # announcement's OK, and Enter on it.
          tap Down
        else
          tap Return 2
        fi ;;
      ACNTLOGN)
        if [[ "$target" == JOINMIS || "$target" == START ]]; then
          sign_in_by_keys || return 1
        else
          tap BackSpace 2
        fi ;;
      # A notice's OK; the keyboard's Enter takes what it holds.
      POPUP | KEYBOARD) tap Return 2 ;;
      CMDCENTR)
        visits=$(visit_count)
        if [[ "$target" != JOINMIS && "$target" != START ]]; then
          tap BackSpace 2
        elif [[ "$entry" == join_mission && "$target" == JOINMIS ]]; then
          tap Return 3
        elif [[ "$entry" == join_mission ]]; then
          tap Up
        elif [[ "$entry" == play_mission && "$target" == START ]]; then
          tap Return 3
        elif [[ "$entry" == play_mission ]]; then
          tap Down
        elif ((visits > ring_turned)); then
          # E from PERSONNEL past MYANMAR and TOKYO to the co-op level,
          # and Enter opens its mission group.
          for _ in 1 2 3; do tap e 1.5; done
          tap Return 2
          ring_turned=$visits
        else
          tap BackSpace 2
        fi ;;
      MSNSETUP)
        if [[ "$target" == START ]]; then
          # Square creates the game in the lobby and starts its level.
          tap Right
          focus
          xdotool keydown Shift_L
          sleep 0.6
          xdotool keyup Shift_L
          for _ in $(seq 120); do
            grep -qF "Host window (port-only): level TORONTO3 play: window" "$log" && break
            alive || break
            sleep 0.5
          done
        else
          tap BackSpace 2
        fi ;;
      *) tap BackSpace 2 ;;
    esac
  done
  complain "the keys never took the game back to $target (on $(screen_now), focus $(focus_now))"
  return 1
}

# The window's switches the first press turns on, turned off again by the
# same key.
switches='Esc Pause F11 Alt+Enter F3 F7'
# Presses every key of the menus' table in STATE, the screen SCREEN,
# finding the way back after each.
sweep() {
  local state="$1" screen="$2" heading="In the menus" keys button does key xdo before after new
  [[ -n "$(table_rows "$heading")" ]] || fail "docs/playing.md has no table \"$heading\""
  while IFS=$'\t' read -r keys button does; do
    IFS=',' read -ra list <<<"$keys"
    for key in "${list[@]}"; do
      key="${key# }"
      [[ "$key" == Alt+F4 ]] && continue
      reach "$screen" || return 1
      xdo="$(xdo_of "$key")"
      before=$(lines)
      focus
      case "$xdo" in
        key\ Shift_L) xdotool keydown Shift_L; sleep 0.5; xdotool keyup Shift_L ;;
        key\ *) xdotool key --delay 60 "${xdo#key }" ;;
        click\ *) xdotool click "${xdo#click }" ;;
        wheel) xdotool click 4 click 5 ;;
      esac
      sleep 1.5
      alive || { complain "$state: $key ($button) ended the program"; return 1; }
      find_window || { complain "$state: $key ($button) lost the window"; return 1; }
      after=$(lines)
      new="$(sed -n "$((before + 1)),${after}p" "$log" | grep -E -- "$reaction" | head -n 3 | tr '\n' '|')"
      printf '%s\t%s\t%s\t%s\t%s\n' "$state" "$key" "$button" "$does" "${new:-(no reaction)}" >>"$report"
      if [[ " $switches " == *" $key "* ]]; then
        focus; xdotool key --delay 60 "${xdo#key }"; sleep 1.5
      fi
    done
  done < <(table_rows "$heading")
}

# The level's start screen takes the menus' keys with its own meaning; the
# keys that leave it are undone as the LAN sweep undoes them, and the ones
# that ready or start the game are left out. The game may not end.
declare -A undo=([Backspace]="BackSpace" [Right]="Left" [Left]="Right")
sweep_start_screen() {
  local keys button does key xdo before after new
  while IFS=$'\t' read -r keys button does; do
    IFS=',' read -ra list <<<"$keys"
    for key in "${list[@]}"; do
      key="${key# }"
      case "$key" in Alt+F4 | Enter | Space | Shift) continue ;; esac
      xdo="$(xdo_of "$key")"
      before=$(lines)
      focus
      case "$xdo" in
        key\ *) xdotool key --delay 60 "${xdo#key }" ;;
        click\ *) xdotool click "${xdo#click }" ;;
        wheel) xdotool click 4 click 5 ;;
      esac
      sleep 1.5
      alive || { complain "start_screen: $key ($button) ended the program"; return 1; }
      find_window || { complain "start_screen: $key ($button) lost the window"; return 1; }
      after=$(lines)
      new="$(sed -n "$((before + 1)),${after}p" "$log" | grep -E -- "$reaction" | head -n 3 | tr '\n' '|')"
      printf '%s\t%s\t%s\t%s\t%s\n' start_screen "$key" "$button" "$does" "${new:-(no reaction)}" >>"$report"
      if [[ " $switches " == *" $key "* ]]; then
        focus; xdotool key --delay 60 "${xdo#key }"; sleep 1.5
      fi
      if [[ -n "${undo[$key]:-}" ]]; then tap "${undo[$key]}" 1.5; fi
    done
  done < <(table_rows "In the menus")
}

wait_for "focus newagent"
case "$shard" in
  choice)
    reach ONOFFSEL || fail "the online choice was never reached"
    sweep online_choice ONOFFSEL ;;
  connection)
    reach ONLINECN || fail "the online connection was never made"
    sweep connection ONLINECN ;;
  sign_in)
    reach ACNTLOGN || fail "the sign-in page was never reached"
    grep -q "Front end: online: usage policy" "$log" || complain "the sign-in page came without the server's usage policy"
    sweep sign_in ACNTLOGN ;;
  lobby)
    reach JOINMIS || fail "the lobby's list of games was never reached"
    grep -q "Front end: online: game room entered" "$log" || complain "the join-mission screen entered no game room"
    sweep lobby JOINMIS ;;
  start_screen)
    reach START || fail "the lobby game's start screen was never reached"
    sleep 3
    sweep_start_screen ;;
  screens)
    mkdir -p "$work/shots"
    reach ONLINECN || fail "the online connection was never made"
    shot online_connected
    reach ACNTLOGN || fail "the sign-in page was never reached"
    shot sign_in
    # SIGN IN with the agent's own name and no password: the lobby refuses
    # it, and the message box says why.
    for _ in 1 2 3 4 5 6; do [[ "$(focus_now)" == login ]] && break; tap Down; done
    [[ "$(focus_now)" == login ]] || complain "the sign-in page's SIGN IN never took the focus"
    tap Return 3
    [[ "$(screen_now)" == POPUP ]] || complain "SIGN IN without a password opened no message (on $(screen_now))"
    shot sign_in_refused
    tap Return 2
    reach JOINMIS || fail "the lobby's list of games was never reached"
    shot lobby
    # Right to the next tab: its list is empty (nobody else in the lobby),
    # and the message box says so.
    tap Right 2
    [[ "$(screen_now)" == POPUP ]] || complain "Right on the lobby's empty list opened no message (on $(screen_now))"
    shot lobby_empty_tab
    tap Return 2
    "$check_python" "$here/check_screens_road.py" "$work/shots" online_connected sign_in sign_in_refused lobby_empty_tab ||
      complain "the online screens' captures are not as a person reads them" ;;
esac
# A key held 15 s on the sign-in page: Down (the highlight running over its
# rows) and Backspace (back, repeated).
[[ "$shard" == sign_in ]] && for key in Down BackSpace; do
  reach ACNTLOGN || break
  focus
  xdotool keydown "$key"
  for _ in $(seq 30); do
    sleep 0.5
    alive || { complain "sign_in: $key held ended the program"; break; }
  done
  xdotool keyup "$key"
  sleep 1
  printf 'sign_in\t%s held 15 s\t\t\t%s\n' "$key" "$(alive && echo "plays on")" >>"$report"
done
grep -q "Crash reporter (port-only): wrote" "$work/err.txt" &&
  complain "the game crashed: $(grep -m1 'Crash reporter' "$work/err.txt")"
# Alt+F4, last, ends the game as its row says.
focus
xdotool key --delay 60 alt+F4
for _ in $(seq 120); do alive || break; sleep 0.25; done
alive && complain "Alt+F4 did not end the game"
game_pid=""
cat "$report"
((failed == 0)) && echo "button_sweep_online: the online screens' sweep passed"
exit "$failed"
