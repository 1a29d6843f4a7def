#!/usr/bin/env bash
# The button sweep's network states: two games started as `bash scripts/run.sh`
# starts them, each in an X server of its own, its own install folder and
# card, meet in a LAN game of the made-up disc's co-op level, as
# tests/programs/lan_road.sh plays it. On one side (the shard: host or
# joiner) every key and mouse button of the key tables of docs/playing.md
# that stand for the state is pressed and released in its window:
#   the join list (the join-mission screen's list of games, before the join;
#     the host opens it from its mission group and goes back to host),
#   the level's start screen (READY and EQUIP), Enter and Space aside (they
#     ready and start the game),
#   the level on foot, with I, U, J and Z then each held for 15 seconds,
#   the quick chat (opened by a tap of Y before each key), I held 15 s
#     under it,
#   the pause menu's scores page (P, Down to SCORES, Enter), Enter held
#     15 s on it,
#   the debrief, once the host quits from its pause menu.
# Neither program may end (only Alt+F4 at the end ends the swept one); each
# press's reaction is written to the report. Where the table says a row
# "does nothing here", a reaction in the log fails the row as in
# button_sweep.sh for the states a table describes whole: the debrief and
# the level on foot; the other states take keys of the menus' and the
# play's tables that a network screen gives its own meaning.
#   button_sweep_lan.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER host|joiner
# With --wine-session, PROGRAM is the Windows build's TovikBrenth.exe, which
# run.sh plays under Wine as tests/programs/lan_road.sh plays it: the host in
# the session `scripts/wine/session.sh start BUILD_DIR` began, the joiner in
# a second session of the sweep's own (its own display, prefix, wineserver
# and null sink), which the sweep starts and stops.
set -uo pipefail
wine_session=""
if [[ "${1:-}" == "--wine-session" ]]; then
  (($# >= 2)) || { echo "button_sweep_lan: --wine-session needs the cross build's folder" >&2; exit 2; }
  wine_session="$2"
  shift 2
  [[ -f "$wine_session/wine/session.env" ]] ||
    { echo "button_sweep_lan: no Wine session in $wine_session (scripts/wine/session.sh start $wine_session)" >&2; exit 1; }
fi
(($# == 4)) || { echo "usage: button_sweep_lan.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER host|joiner" >&2; exit 2; }
program="$(realpath "$1")" disc="$(realpath "$2")" work="$(realpath -m "$3")" swept="$4"
case "$swept" in
  host) other=joiner ;;
  joiner) other=host ;;
  *) echo "button_sweep_lan: the shard is host or joiner" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
page="$root/docs/playing.md"
for tool in Xvfb xdotool xwininfo stdbuf python3; do
  command -v "$tool" >/dev/null || { echo "button_sweep_lan: $tool is not installed" >&2; exit 1; }
done
[[ -f "$page" ]] || { echo "button_sweep_lan: no $page" >&2; exit 1; }

python=python3
rm -rf "$work"
mkdir -p "$work"
declare -A display pids xvfb_pid windows wine_env
[[ -n "$wine_session" ]] && wine_env[host]="$wine_session/wine/session.env"
cleanup() {
  for who in host joiner; do
    [[ -n "${display[$who]:-}" ]] && DISPLAY="${display[$who]}" xdotool keyup i u j z y w Return 2>/dev/null
    [[ -n "${pids[$who]:-}" ]] && kill "${pids[$who]}" 2>/dev/null
  done
  wait "${pids[host]:-}" "${pids[joiner]:-}" 2>/dev/null
  for who in host joiner; do
    [[ -n "${xvfb_pid[$who]:-}" ]] && kill "${xvfb_pid[$who]}" 2>/dev/null
    [[ -n "${xvfb_pid[$who]:-}" ]] && wait "${xvfb_pid[$who]}" 2>/dev/null
  done
  # The joiner's Wine session is the sweep's own; the host's is the caller's.
  [[ -n "${wine_env[joiner]:-}" ]] && bash "$root/scripts/wine/session.sh" stop "$work/joiner_wine" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
side=host
fail() {
  echo "button_sweep_lan: $*" >&2
  for who in host joiner; do
    echo "--- the $who's log (the last lines)" >&2
    tail -n 30 "$work/$who.txt" >&2
    echo "--- its errors" >&2
    tail -n 10 "$work/${who}_err.txt" >&2
  done
  exit 1
}
# The two games, their X servers and network, and the presses on a side.
# The sweep reads only the games' logs, so each draws the console's own
# 640 x 448 picture: a quarter of the pixels the software renderer fills at
# 1280 x 896, the same keys and the same log lines.
LAN_PAIR_SCREEN="${LAN_PAIR_SCREEN:-640x480x24}"
# shellcheck source=lan_pair.sh
source "$here/lan_pair.sh"
focus() { focus_window; }
alive() { kill -0 "${pids[$1]}" 2>/dev/null; }
both_alive() {
  local who
  for who in host joiner; do
    alive "$who" || fail "the $who's game ended ($1)"
  done
}

# shellcheck source=key_tables.sh
source "$here/key_tables.sh"
reaction='state 0x2 |focus |play GS_|: fired|Roll at frame|HUD map|the HUD map|View key|application paused|application resumed|[Ff]rame overlay|reload|[Pp]ort menu|full ?screen|Debrief page|weapon select|pause menu|start menu|opened \(|closed \(|Quick chat|SetStatus|stream open'
report="$work/sweep.txt"
: >"$report"
failed=0
complain() { echo "button_sweep_lan: FAILED: $*" >&2; echo "FAILED: $*" >>"$report"; failed=1; }

# The keys that leave a state, pressed afterwards to come back: STATE:KEY -> keys.
declare -A back=(
  # Back from the list to the join tab: Right enters the list again.
  [join_list:Backspace]="Right"
  [start_screen:Backspace]="BackSpace"
  [start_screen:Right]="Left"
  [start_screen:Left]="Right"
  [start_screen:N]="v"
  [start_screen:V]="n"
  [on_foot:Z]="z"
  [on_foot:P]="r"
  [on_foot:Y]="r"
  [scores:P]="p Down Down Down Down Return"
  [scores:Backspace]="Return"
  [scores:R]="Return"
)
# The window's switches the first press turns on, turned off again by the
# same key.
switches='Esc Pause F11 Alt+Enter F3 F7 C L O'
# Keys a state's sweep leaves out: the one that ends the program and those
# that end the state.
skip_key() {
  case "$1:$2" in
    *:Alt+F4) return 0 ;;
    join_list:Enter | join_list:Space) return 0 ;;
    start_screen:Enter | start_screen:Space | start_screen:Shift) return 0 ;;
    # The level's exit is ahead: no walk that way.
    on_foot:W | on_foot:Up | quick_chat:W | quick_chat:Up) return 0 ;;
    debrief:Enter | debrief:Space) return 0 ;;
    # The scores page's Enter switches it to the equipment page and back.
    scores:Enter | scores:Space) return 0 ;;
  esac
  return 1
}

# Presses every key of one table on the swept side in state STATE; with
# `strict` a row that does nothing by the table must leave no reaction.
sweep() {
  local state="$1" heading="$2" strict="${3:-}" keys button does key xdo before after new
  local -A acting=()
  while IFS=$'\t' read -r keys button does; do
    [[ "$does" == "does nothing here"* ]] && continue
    IFS=',' read -ra list <<<"$keys"
    for key in "${list[@]}"; do acting[${key# }]=1; done
  done < <(table_rows "$heading")
  [[ -n "$(table_rows "$heading")" ]] || fail "docs/playing.md has no table \"$heading\""
  while IFS=$'\t' read -r keys button does; do
    IFS=',' read -ra list <<<"$keys"
    for key in "${list[@]}"; do
      key="${key# }"
      skip_key "$state" "$key" && continue
      xdo="$(xdo_of "$key")"
      [[ "$state" == quick_chat ]] && { focus; xdotool key --delay 60 y; sleep 0.6; }
      before=$(wc -l <"$(log_of)")
      focus
      case "$xdo" in
        key\ *) xdotool key --delay 60 "${xdo#key }" ;;
        click\ *) xdotool click "${xdo#click }" ;;
        wheel) xdotool key c; sleep 0.5; xdotool click 4 click 5; sleep 0.5; xdotool key c ;;
      esac
      sleep 1.5
      both_alive "$state: $key ($button) on the $side"
      find_window || { complain "$state: $key ($button) lost the $side's window"; return 1; }
      after=$(wc -l <"$(log_of)")
      new="$(sed -n "$((before + 1)),${after}p" "$(log_of)" | grep -E -- "$reaction" | grep -v "not opened" |
        head -n 3 | tr '\n' '|')"
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$side" "$state" "$key" "$button" "$does" "${new:-(no reaction)}" >>"$report"
      if [[ -n "$strict" && "$does" == "does nothing here"* && -n "$new" && -z "${acting[$key]:-}" ]]; then
        complain "$state: $key ($button) does nothing here by the table, but the $side's log says: $new"
      fi
      if [[ " $switches " == *" $key "* ]]; then
        focus; xdotool key --delay 60 "${xdo#key }"; sleep 1.5
      fi
      local undo="${back[$state:$key]:-}"
      # Under the quick chat: what the key opened goes as on foot, then
      # Triangle closes the chat if the key left it open.
      [[ "$state" == quick_chat ]] && undo="${back[on_foot:$key]:-} r"
      if [[ -n "$undo" ]]; then
        focus
        for k in $undo; do
          xdotool key --delay 60 "$k"
          sleep 0.6
        done
        sleep 0.8
      fi
    done
  done < <(table_rows "$heading")
}

# A key held for 15 seconds in the state, the other program playing on.
held() {
  local state="$1" key="$2"
  focus
  xdotool keydown "$key"
  for _ in $(seq 30); do
    sleep 0.5
    both_alive "$state: $key held on the $side"
  done
  xdotool keyup "$key"
  sleep 1
  both_alive "$state: $key let go on the $side"
  printf '%s\t%s\t%s held 15 s\t\t\t%s\n' "$side" "$state" "$key" "both play on" >>"$report"
}

start_game host
start_game joiner
to_mission_group host
to_mission_group joiner
# The swept host looks at the join list first, then goes back to host.
if [[ "$swept" == host ]]; then
  on host
  press Down "focus join_mission"
  press Return "state 0x2 JOINMIS"
  wait_for "Front end: LAN browse"
  press Right "focus "
  sweep join_list "In the menus"
  both_alive "the host's join list"
  press_until BackSpace "state 0x2 CMDCENTR"
  press e "play GS_LEVEL_SELECT"
  press q "play GS_LEVEL_SELECT"
  press_until Return "focus play_mission"
fi
on joiner
press Down "focus join_mission"
press Return "state 0x2 JOINMIS"
on host
press Return "state 0x2 MSNSETUP"
focus
xdotool key --delay 30 Right
sleep 1
hold shift "Front end: LAN game hosted"
on joiner
wait_for "Front end: LAN browse"
focus
xdotool key --delay 30 Return
sleep 1
for _ in $(seq 20); do
  grep -qF "focus mission_list" "$(log_of)" || { focus; xdotool key --delay 30 Right; sleep 1; }
  if grep -qF "focus mission_list" "$(log_of)" && [[ "$swept" == joiner ]] && [[ ! -f "$work/joiner_list_swept" ]]; then
    sweep join_list "In the menus"
    : >"$work/joiner_list_swept"
    grep -qF "focus mission_list" "$(log_of)" || continue
  fi
  focus
  xdotool key --delay 30 Return
  sleep 1.5
  grep -qF "JOIN_REQ sent" "$(log_of)" && break
done
grep -qF "JOIN_REQ sent" "$(log_of)" || fail "the joiner's list never showed the host's game"
for who in host joiner; do
  on "$who"
  wait_for "Host window (port-only): level TORONTO3 play: window"
done
sleep 3

# The start screen, on the swept side.
on "$swept"
sweep start_screen "In the menus"
both_alive "the start screens"
# READY, then START.
on joiner
press_until Return "SetStatus(2) on the local player"
on host
wait_for "roster: 1:01000001/1L 2:02000001/2"
press_until Return "SetStatus(3) on the local player"
for who in host joiner; do
  on "$who"
  wait_for ") active from frame"
done
sleep 2

# The level on foot, then the keys held.
on "$swept"
sweep on_foot "On foot in a level" strict
for key in i u j z; do held on_foot "$key"; done
# Z held opened the weapon select, whose release took the item; a second
# tap of Z closes a map a short hold may have opened.
grep -F "HUD map" "$(log_of)" | tail -n 1 | grep -q "opened" && { focus; xdotool key --delay 60 z; sleep 1; }

# The quick chat: each key under a chat Y opened, and I held under it.
sweep quick_chat "On foot in a level"
focus
xdotool key --delay 60 y
sleep 0.6
held quick_chat i
focus
xdotool key --delay 60 r
sleep 1

# The pause menu's scores page.
scores_seen=$(count_of "stream open 'SCORES.GUI'")
press p "play GS_POPUP"
for _ in 1 2 3 4; do press Down "play GS_SELECT"; done
focus
xdotool key --delay 60 Return
sleep 1.5
(($(count_of "stream open 'SCORES.GUI'") > scores_seen)) || grep -qF "SCORES" "$(log_of)" ||
  fail "the $side's pause menu opened no scores page"
sweep scores "On the pause menu's equipment page"
held scores Return
focus
xdotool key --delay 60 p
sleep 1

# The debrief: the host quits the game from its pause menu.
on host
press p "play GS_POPUP"
for _ in 1 2 3 4 5 6; do press Down "play GS_SELECT"; done
press Return "play GS_POPUP"
focus
xdotool key --delay 60 Up
sleep 0.5
xdotool key --delay 60 Return
for who in host joiner; do
  on "$who"
  wait_for "Debrief page at debrief frame"
done
sleep 1
on "$swept"
sweep debrief "On the debrief" strict
both_alive "the debriefs"
for who in host joiner; do
  on "$who"
  for _ in $(seq 12); do
    grep -qF "Front end: resumed after the level end" "$(log_of)" && break
    focus
    xdotool key --delay 60 Return
    sleep 1.5
  done
  wait_for "Front end: resumed after the level end"
done
both_alive "the way back to the front ends"
for who in host joiner; do
  grep -q "Crash reporter (port-only): wrote" "$work/${who}_err.txt" &&
    complain "the $who's game crashed: $(grep -m1 'Crash reporter' "$work/${who}_err.txt")"
done
# Alt+F4, last, ends the swept game as its row says.
on "$swept"
focus
xdotool key --delay 60 alt+F4
for _ in $(seq 120); do alive "$swept" || break; sleep 0.25; done
alive "$swept" && complain "Alt+F4 did not end the $swept's game"
pids[$swept]=""
cat "$report"
((failed == 0)) && echo "button_sweep_lan: the $swept's network sweep passed"
exit "$failed"
