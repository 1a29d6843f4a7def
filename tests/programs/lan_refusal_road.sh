#!/usr/bin/env bash
# A new agent in LAN play, whose levels are all locked, told on the screen
# why it cannot host: the game started as `bash scripts/run.sh --lan-play`
# starts it (without --unlock-all-levels), in its own X server, played with
# keys sent to its window. On the command centre's ring LEVEL2 reads
# CLASSIFIED; Enter on it is refused, and the notice at the window's foot
# says why and what opens the level (check_screens_road.py lan_refusal). In
# LAN play the game hides the panel of a locked level's needs that offline
# play shows.
#   lan_refusal_road.sh PROGRAM DISC_FOLDER WORK_FOLDER
# Run it inside an X server of its own (xvfb-run -a -s "-screen 0 1280x1024x24").
set -uo pipefail
(($# == 3)) || { echo "usage: lan_refusal_road.sh PROGRAM DISC_FOLDER WORK_FOLDER" >&2; exit 2; }
program="$1" disc="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in xdotool xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "lan_refusal_road: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "lan_refusal_road: no X server (run it under xvfb-run)" >&2; exit 1; }
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy, PIL" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "lan_refusal_road: no python3 with PIL and numpy" >&2; exit 1; }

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
  echo "lan_refusal_road: $*" >&2
  echo "--- the game's log (the last lines)" >&2
  tail -n 40 "$work/out.txt" >&2
  echo "--- its errors" >&2
  tail -n 20 "$work/err.txt" >&2
  exit 1
}

# The road's own loopback address and ports, so no other game hears it.
read -r address game_port discovery_port < <("$python" - <<'PY'
import os, socket
address = f"127.{os.getpid() >> 8 & 255}.{os.getpid() & 255}.1"
held = []
for _ in range(2):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, 0))
    held.append(s)
print(address, *[s.getsockname()[1] for s in held])
PY
)
[[ -n "$discovery_port" ]] || fail "no free ports for LAN play"

(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  export XDG_RUNTIME_DIR="$work/runtime" PULSE_SERVER="unix:$work/runtime/no-sound-server"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  exec stdbuf -oL -eL bash "$root/scripts/run.sh" --lan-play --lan-address "$address" \
    --lan-game-port "$game_port" --lan-discovery-port "$discovery_port"
) >"$work/out.txt" 2>"$work/err.txt" </dev/null &
game_pid=$!

# shellcheck source=game_window.sh
wine_session=""
source "$here/game_window.sh"
count_of() { count_lines "$work/out.txt" "$1"; }
wait_for_more() { wait_for_more_lines "$work/out.txt" "$1" "$2"; }
wait_for() { wait_for_line "$work/out.txt" "$1"; }
press() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 30 "$key"
  wait_for_more "$effect" "$seen"
  sleep 0.5
}
# A key tapped again until the log shows what it did: the ring still
# turning takes no choice.
press_until() {
  local key="$1" effect="$2" seen
  seen=$(count_of "$effect")
  for _ in $(seq 8); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --delay 30 "$key"
    for _ in $(seq 24); do
      (($(count_of "$effect") > seen)) && { sleep 0.5; return 0; }
      kill -0 "$game_pid" 2>/dev/null || fail "the game ended before \"$effect\""
      sleep 0.25
    done
  done
  fail "$key never brought \"$effect\""
}
shot() {
  sleep 1.5  # the ring's turn and the notice's frames
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}

wait_for "Front end: frame"
find_window || fail "the game's window was never shown"
wait_for "focus newagent"
press Down "focus loadagent"
press Return "state 0x2 AGENTOPN"
press Return "state 0x2 ONOFFSEL"
press Down "focus online"
press Down "focus lan"
press Return "state 0x2 CMDCENTR"
# E from PERSONNEL past MYANMAR and TOKYO to LEVEL2, then Enter on it.
for _ in 1 2 3; do press e "play GS_LEVEL_SELECT"; done
press_until Return "\"level2\" is locked for this agent"
wait_for "Front end: notice shown (port-only)"
shot lan_refusal
kill -0 "$game_pid" 2>/dev/null || fail "the game ended on the way"
kill "$game_pid" 2>/dev/null
wait "$game_pid" 2>/dev/null
game_pid=""
"$python" "$here/check_screens_road.py" "$work/shots" lan_refusal || exit 1
echo "lan_refusal_road: the refusal's notice passed"
