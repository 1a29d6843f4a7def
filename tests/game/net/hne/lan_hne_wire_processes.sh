#!/usr/bin/env bash
# Two processes of the engine tests on the console game's wire over UDP on
# 127.0.0.1: the host role, then the joiner role once the host's port is
# known. Each starts the game, sends the other a 2000-byte game message
# (PacketFragments) and checks that the other's arrived once; the script
# then lets both leave. The roles' outputs are shown on any failure.
#   lan_hne_wire_processes.sh DIR -- TEST_BINARY...
set -euo pipefail
dir="${1:?usage: lan_hne_wire_processes.sh DIR -- TEST_BINARY...}"
shift
[[ "${1:-}" == "--" ]] && shift
rm -rf "$dir"
mkdir -p "$dir"
export TOVIK_LAN_WIRE_DIR="$dir"
pids=()
finish() {
  local status=$?
  [[ -d "$dir" ]] && touch "$dir/quit"
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ $status -ne 0 ]]; then
    for name in host joiner; do
      echo "---- $name output"
      cat "$dir/$name.log" 2>/dev/null || true
    done
  fi
}
trap finish EXIT
timeout 150 "$@" --gtest_filter=LanHneWireProcesses.Host --gtest_color=no >"$dir/host.log" 2>&1 &
pids+=($!)
timeout 150 "$@" --gtest_filter=LanHneWireProcesses.Joiner --gtest_color=no >"$dir/joiner.log" 2>&1 &
pids+=($!)
for _ in $(seq 1200); do
  [[ -e "$dir/host.done" && -e "$dir/joiner.done" ]] && break
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || { [[ -e "$dir/host.done" && -e "$dir/joiner.done" ]] || break 2; }
  done
  sleep 0.1
done
touch "$dir/quit"
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
pids=()
for name in host joiner; do
  if ! grep -q "^\[  PASSED  \] 1 test" "$dir/$name.log"; then
    echo "the $name role did not pass" >&2
    status=1
  fi
  [[ -e "$dir/$name.done" ]] || { echo "no $name.done" >&2; status=1; }
done
[[ $status -eq 0 ]] || exit 1
echo "host and joiner each received the other's 2000-byte message once"
rm -rf "$dir"
