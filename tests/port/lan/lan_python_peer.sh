#!/usr/bin/env bash
# A Python peer as a CTest fixture:
#   lan_python_peer.sh start DIR [PEER.py]  starts it (default lan_python_peer.py) under
#                                           `timeout`, waits for its port
#   lan_python_peer.sh run DIR -- CMD...    runs CMD with TOVIK_LAN_PEER_PORT set
#   lan_python_peer.sh stop DIR             ends the peer started in DIR, shows its log
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
action="${1:?usage: lan_python_peer.sh start|run|stop DIR [-- CMD...]}"
dir="${2:?usage: lan_python_peer.sh start|run|stop DIR [-- CMD...]}"
shift 2

case "$action" in
  start)
    script="${1:-lan_python_peer.py}"
    rm -rf "$dir"
    mkdir -p "$dir"
    # Detached from CTest's output so this fixture test ends at once; the
    # peer ends by itself after 300 s at most.
    setsid timeout 300 python3 "$here/$script" "$dir" >"$dir/peer.log" 2>&1 </dev/null &
    for _ in $(seq 600); do
      [[ -s "$dir/port" ]] && { echo "peer on 127.0.0.1:$(cat "$dir/port")"; exit 0; }
      sleep 0.1
    done
    echo "the Python peer did not start within 60 s:" >&2
    cat "$dir/peer.log" >&2
    exit 1
    ;;
  run)
    [[ "${1:-}" == "--" ]] && shift
    [[ -s "$dir/port" ]] || { echo "no Python peer runs in $dir" >&2; exit 1; }
    TOVIK_LAN_PEER_PORT="$(cat "$dir/port")"
    export TOVIK_LAN_PEER_PORT
    exec "$@"
    ;;
  stop)
    if [[ -s "$dir/pid" ]]; then
      pid="$(cat "$dir/pid")"
      if [[ -r "/proc/$pid/cmdline" ]] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qE 'lan_(python|transport|relay|hne|hne_wire)_peer\.py'; then
        kill "$pid" 2>/dev/null || true
      fi
    fi
    [[ -f "$dir/peer.log" ]] && cat "$dir/peer.log"
    exit 0
    ;;
  *)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
