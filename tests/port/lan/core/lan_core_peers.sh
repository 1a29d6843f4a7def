#!/usr/bin/env bash
# Starts one LAN game on 127.0.0.1 with four processes of the core peer
# program: a host and two joiners start it together, a fourth joins after the
# start. Passes when every process started, every start callback reported
# status 0, all four transcripts hold the same join orders 1 2 3 4 and every
# process ended cleanly. Progress goes to stdout as it happens and the peers'
# logs are shown on any failure, so a run that fails or is cut short by
# ctest's time-out shows how far it came.
#   lan_core_peers.sh DIR [IMPAIRMENT] -- PEER_COMMAND...
# PEER_COMMAND runs the peer program (behind an emulator when cross-compiled).
set -euo pipefail
dir="${1:?usage: lan_core_peers.sh DIR [IMPAIRMENT] -- PEER_COMMAND...}"
shift
impairment=()
if [[ "${1:-}" != "--" ]]; then
  impairment=(--impair "$1")
  shift
fi
[[ "${1:-}" == "--" ]] && shift
rm -rf "$dir"
mkdir -p "$dir"

pids=()
names=()
logs_shown=0
show_logs() {
  [[ $logs_shown -eq 1 ]] && return 0
  logs_shown=1
  for name in "${names[@]}"; do
    echo "---- $name log"
    cat "$dir/$name.log" 2>/dev/null || true
  done
}
# Every way out ends the peers; any failure, including one of this script's
# own commands, shows their logs.
finish() {
  local status=$?
  if [[ -d "$dir" ]]; then
    touch "$dir/stop" "$dir/quit"
  fi
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ $status -ne 0 ]]; then
    echo "lan_core_peers.sh failed (status $status)" >&2
    show_logs >&2
  fi
}
trap finish EXIT

start() {
  local name="$1"
  shift
  names+=("$name")
  timeout 150 "$@" >"$dir/$name.log" 2>&1 &
  pids+=($!)
  echo "started $name"
}

# Waits for a file; fails at once when a started process ended: none ends
# before quit.
wait_for() {
  local file="$1"
  for _ in $(seq 1500); do
    [[ -e "$dir/$file" ]] && return 0
    for i in "${!pids[@]}"; do
      if ! kill -0 "${pids[$i]}" 2>/dev/null; then
        echo "${names[$i]} ended before $file appeared" >&2
        exit 1
      fi
    done
    sleep 0.1
  done
  echo "$file did not appear within 150 s" >&2
  exit 1
}

start host "$@" host "$dir" host 3 4 "${impairment[@]}"
wait_for port
port="$(tr -d '\r\n' <"$dir/port")"
echo "host port $port"
start joiner1 "$@" join "$dir" joiner1 3 4 "$port" "${impairment[@]}"
start joiner2 "$@" join "$dir" joiner2 3 4 "$port" "${impairment[@]}"
for name in host joiner1 joiner2; do wait_for "$name.started"; done
echo "host, joiner1 and joiner2 started their sessions"
start late "$@" join "$dir" late 4 4 "$port" "${impairment[@]}"
for name in host joiner1 joiner2 late; do wait_for "$name.txt"; done
echo "all four transcripts written"
# Every console stops running its session before any leaves.
touch "$dir/stop"
for name in host joiner1 joiner2 late; do wait_for "$name.stopped"; done
touch "$dir/quit"
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${names[$i]} failed" >&2
    status=1
  fi
done
pids=()
for name in host joiner1 joiner2 late; do
  echo "---- $name"
  transcript="$(tr -d '\r' <"$dir/$name.txt")"
  echo "$transcript"
  if ! grep -qx 'join orders 1 2 3 4' <<<"$transcript"; then
    echo "$name does not hold the join orders 1 2 3 4" >&2
    status=1
  fi
  if grep '^start callback status' <<<"$transcript" | grep -vqx 'start callback status 0'; then
    echo "$name reported a start callback status other than 0" >&2
    status=1
  fi
  if ! grep -qx 'start callback status 0' <<<"$transcript"; then
    echo "$name reported no start callback" >&2
    status=1
  fi
done
[[ $status -eq 0 ]] || exit 1
rm -rf "$dir"
