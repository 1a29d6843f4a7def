#!/usr/bin/env bash
# Fuzzes the message callbacks of a running LAN level: the made-up disc's
# LAN level played by a host and a joiner (the level disc's LAN console
# program), the joiner sending three randomly faulted copies of every frame
# of game messages (--garble fuzz:SEED), seed after seed, until the time is
# up. A seed whose host does not play its level to the end (a non-zero
# status, an error line, no network cleanup) is a finding: its outputs land
# in build/linux/lan-fuzz/findings/<scene>-<seed>, and the hostile-joiner
# test replays the seeds that once found one. Not part of the test command.
#
#   scripts/lan_message_fuzz.sh [SECONDS] [SCENE] [FIRST-SEED]
#
# SECONDS (default 60) is the whole run; SCENE is combat, aim_fire,
# guard_commands, hand_over, shock_melee or all (default), taken in turn; seeds count up
# from FIRST-SEED (default 1). TOVIK_LAN_FUZZ_JOBS pairs run side by side
# (default 2). The console program must be built (the linux preset's
# tovik_level_disc_lan_console).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
pick="${2:-all}"
seed="${3:-1}"
jobs="${TOVIK_LAN_FUZZ_JOBS:-2}"
console="$root/build/linux/tests/fixtures/level_disc/tovik_level_disc_lan_console"
work="$root/build/linux/lan-fuzz"
[[ -x "$console" ]] || { echo "lan_message_fuzz: build tovik_level_disc_lan_console first" >&2; exit 1; }
mkdir -p "$work/findings"

scene_arguments() {
  case "$1" in
    combat) echo "--mission-scripts --combat" ;;
    aim_fire) echo "--mission-scripts --combat --aim-fire" ;;
    guard_commands) echo "--mission-scripts --named-guard --combat --command-guard" ;;
    hand_over) echo "--mission-scripts --level HANDLVL --combat --follow 0" ;;
    shock_melee) echo "--mission-scripts --combat --shock-guard" ;;
    *) echo "lan_message_fuzz: no scene $1" >&2; exit 1 ;;
  esac
}
if [[ "$pick" == all ]]; then scenes=(combat aim_fire guard_commands hand_over shock_melee); else scenes=("$pick"); fi
scene_arguments "${scenes[0]}" >/dev/null

# One seed of one scene; answers 0 when the host played its level to the end.
run_one() {
  local scene="$1" s="$2" dir
  dir="$(mktemp -d "$work/run.XXXXXX")"
  local -a shared
  read -r -a shared <<<"$(scene_arguments "$scene")"
  "$console" --index 0 --consoles 2 --meet "$dir" "${shared[@]}" --joiner-garbles >"$dir/host.out" 2>"$dir/host.err" &
  local host=$!
  "$console" --index 1 --consoles 2 --meet "$dir" "${shared[@]}" --garble "fuzz:$s" >"$dir/joiner.out" 2>"$dir/joiner.err" &
  local joiner=$!
  local host_status=0
  wait "$host" || host_status=$?
  wait "$joiner" || true
  if [[ $host_status -ne 0 || -s "$dir/host.err" ]] ||
     ! grep -q "the level's network cleaned" "$dir/host.out"; then
    rm -rf "$work/findings/$scene-$s"
    mv "$dir" "$work/findings/$scene-$s"
    echo "lan_message_fuzz: $scene seed $s: host status $host_status: $(head -c 300 "$work/findings/$scene-$s/host.err")"
    return 1
  fi
  rm -rf "$dir"
}

end=$((SECONDS + seconds))
runs=0
found=0
turn=0
running=0
# A pool of pairs: a new seed starts whenever one ends.
# Waits for one run to end and counts it, a finding when it failed.
reap_one() {
  local status=0
  wait -n || status=$?
  running=$((running - 1))
  runs=$((runs + 1))
  ((status == 0)) || found=$((found + 1))
}

while ((SECONDS < end)); do
  while ((running < jobs && SECONDS < end)); do
    scene="${scenes[$((turn % ${#scenes[@]}))]}"
    run_one "$scene" "$seed" &
    running=$((running + 1))
    turn=$((turn + 1))
    seed=$((seed + 1))
  done
  reap_one
done
while ((running > 0)); do reap_one; done
echo "lan_message_fuzz: $runs runs, $found findings (next seed $seed)"
((found == 0))
