# The two games of a LAN game's runs (sourced by lan_road.sh and
# button_sweep_lan.sh): an X server for each side (under Wine each side's
# Wine session: the host's is the caller's, the joiner's one this starts in
# the work folder), the LAN game's address, ports and session, each game
# started as run.sh starts it, and the presses and waits on one side at a
# time. The caller sets program, disc, work, root, here, python and
# wine_session (empty on Linux), declares the arrays display, pids,
# xvfb_pid, windows and wine_env (wine_env[host] under Wine), and defines
# fail; it may define at_command_centre, which to_mission_group runs there.
# The joiner's Wine session, with the display the road's second X server
# would be.
# LAN_PAIR_SCREEN (WxHxD, 1280x720x24 unless set) sizes each side's X
# server, and under Wine the joiner's session's (TOVIK_WINE_SCREEN).
# LAN_ROAD_DISPLAYS's second number is its display there too; without it
# Xvfb picks a free one (never the host session's TOVIK_WINE_DISPLAY).
pair_screen="${LAN_PAIR_SCREEN:-1280x720x24}"
if [[ -n "$wine_session" ]]; then
  joiner_display=""
  if [[ -n "${LAN_ROAD_DISPLAYS:-}" ]]; then
    read -r -a numbers <<<"$LAN_ROAD_DISPLAYS"
    [[ -n "${numbers[1]:-}" ]] && joiner_display=":${numbers[1]}"
  fi
  TOVIK_WINE_DISPLAY="$joiner_display" TOVIK_WINE_SCREEN="$pair_screen" bash "$root/scripts/wine/session.sh" start "$work/joiner_wine" >"$work/joiner_wine.log" 2>&1 ||
    fail "the joiner's Wine session did not start: $(tail -n 3 "$work/joiner_wine.log")"
  wine_env[joiner]="$work/joiner_wine/wine/session.env"
fi
# An X server of the road's own for each side; under Wine each session's.
for who in host joiner; do
  if [[ -n "$wine_session" ]]; then
    display[$who]="$(bash -c 'source "$1" && echo "$DISPLAY"' _ "${wine_env[$who]}")"
    continue
  fi
  if [[ -n "${LAN_ROAD_DISPLAYS:-}" ]]; then
    # The caller's own display numbers, the host's first.
    read -r -a numbers <<<"$LAN_ROAD_DISPLAYS"
    number="${numbers[0]}"
    [[ "$who" == joiner ]] && number="${numbers[1]:-}"
    [[ -n "$number" ]] || fail "LAN_ROAD_DISPLAYS names no display for the $who"
    Xvfb ":$number" -screen 0 "$pair_screen" -nolisten tcp >"$work/$who.xvfb.log" 2>&1 &
    xvfb_pid[$who]=$!
    for _ in $(seq 100); do [[ -e "/tmp/.X11-unix/X$number" ]] && break; sleep 0.1; done
    echo "$number" >"$work/$who.display"
  else
    Xvfb -displayfd 3 -screen 0 "$pair_screen" -nolisten tcp 3>"$work/$who.display" >"$work/$who.xvfb.log" 2>&1 &
    xvfb_pid[$who]=$!
  fi
  for _ in $(seq 100); do [[ -s "$work/$who.display" ]] && break; sleep 0.1; done
  [[ -s "$work/$who.display" ]] || fail "the $who's X server did not start: $(cat "$work/$who.xvfb.log")"
  display[$who]=":$(tr -d '[:space:]' <"$work/$who.display")"
done

# The LAN game's address, ports and session: the road's own.
read -r address game_port discovery_port session < <("$python" - <<'PY'
import os, random, socket
address = f"127.{os.getpid() >> 8 & 255}.{os.getpid() & 255}.1"
held = []
# The caller's own ports, when it names them; else any two free.
wanted = [int(p) for p in os.environ.get("LAN_ROAD_PORTS", "").split()] or [0, 0]
for port in wanted[:2]:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, port))
    held.append(s)
ports = [s.getsockname()[1] for s in held]
for s in held:
    s.close()
session = (os.getpid() & 0xFFFFFFFF) << 32 | random.SystemRandom().getrandbits(32)
print(address, ports[0], ports[1], f"{session or 1:016x}")
PY
)
[[ -n "$session" ]] || fail "no free ports for the LAN game"

# The game as run.sh starts it, in the side's own install folder and card,
# on the side's display; LAN play on the road's ports. The card's agent has
# played no level, so the levels are unlocked to host the co-op level.
start_game() {
  local who="$1"
  (
    # shellcheck disable=SC1090
    [[ -n "$wine_session" ]] && source "${wine_env[$who]}"
    export DISPLAY="${display[$who]}" TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc"
    export TOVIK_PLAYER_FOLDER="$work/player_$who" XDG_RUNTIME_DIR="$work/runtime_$who"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    # No sound server: the road is about what each console shows. Under
    # Wine the session's null sink, without which XAudio2 ends Wine.
    [[ -n "$wine_session" ]] || export PULSE_SERVER="unix:$work/runtime_$who/no-sound-server"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
    exec stdbuf -oL -eL bash "$root/scripts/run.sh" --unlock-all-levels --lan-play --lan-address "$address" \
      --lan-game-port "$game_port" --lan-discovery-port "$discovery_port" --lan-session "$session"
  ) >"$work/$who.txt" 2>"$work/${who}_err.txt" </dev/null &
  pids[$who]=$!
}

# The helpers the window runs share read game_pid and wine_session.
# shellcheck source=game_window.sh
source "$here/game_window.sh"
# The side's log, waited on; its window, found on its display.
on() {
  side="$1"
  game_pid="${pids[$side]}"
  export DISPLAY="${display[$side]}"
}
log_of() { echo "$work/$side.txt"; }
wait_for() { wait_for_line "$(log_of)" "$1"; }
count_of() { count_lines "$(log_of)" "$1"; }
wait_for_more() { wait_for_more_lines "$(log_of)" "$1" "$2"; }
focus_window() {
  # Under Wine the shown window is found again each time: the front end's
  # and the level's are windows of different processes than the one
  # started, and each side's display shows only its own game.
  if [[ -n "$wine_session" ]] || [[ -z "${windows[$side]:-}" ]] || ! xwininfo -id "${windows[$side]}" >/dev/null 2>&1; then
    find_window || fail "the $side's window was not shown"
    windows[$side]="$window"
  fi
  window="${windows[$side]}"
  xdotool windowfocus --sync "$window" 2>/dev/null
}
# A key tapped as a person taps it, then the side's log waited on for what
# it did.
press() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  focus_window
  xdotool key --delay 30 "$key"
  wait_for_more "$effect" "$seen"
  sleep 0.5
}
# A key tapped again until the side's log shows what it did: a menu that
# is still moving (the command centre's ring turning) takes no choice.
press_until() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  for _ in $(seq 8); do
    focus_window
    xdotool key --delay 30 "$key"
    for _ in $(seq 24); do
      (($(count_of "$effect") > seen)) && { sleep 0.5; return 0; }
      kill -0 "$game_pid" 2>/dev/null || fail "the $side's game ended before \"$effect\""
      sleep 0.25
    done
  done
  fail "$key never brought \"$effect\" on the $side"
}
# A key held until the side's log shows what it did (a lone modifier's tap
# may come and go between two of the game's keyboard samples).
hold() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  focus_window
  xdotool keydown "$key"
  wait_for_more "$effect" "$seen"
  xdotool keyup "$key"
  sleep 0.5
}

# Title, Load agent, the card's agent, LAN on the online choice, the
# command centre; E turns the ring to level 2 and Enter opens its mission
# group.
to_mission_group() {
  on "$1"
  wait_for "Front end: frame"
  wait_for "focus newagent"
  press Down "focus loadagent"
  press Return "state 0x2 AGENTOPN"
  press Return "state 0x2 ONOFFSEL"
  press Down "focus online"
  press Down "focus lan"
  press Return "state 0x2 CMDCENTR"
  # What the caller does there (the road's capture).
  [[ "$(type -t at_command_centre)" == function ]] && at_command_centre
  # E from PERSONNEL past MYANMAR and TOKYO to the co-op level.
  for _ in 1 2 3; do press e "play GS_LEVEL_SELECT"; done
  press_until Return "focus play_mission"
}
