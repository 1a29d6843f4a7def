#!/usr/bin/env bash
# The Python lobby server as a CTest fixture:
#   lobby_server.sh start DIR            starts it under `timeout`, waits for its port
#   lobby_server.sh run DIR -- CMD...    runs CMD with TOVIK_LOBBY_SERVER_PORT and
#                                        TOVIK_PORT_MAP_RESPONDER set
#   lobby_server.sh stop DIR             ends the server started in DIR, shows its log
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
action="${1:?usage: lobby_server.sh start|run|stop DIR [-- CMD...]}"
dir="${2:?usage: lobby_server.sh start|run|stop DIR [-- CMD...]}"
shift 2
case "$action" in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    setsid timeout 300 python3 "$here/lobby_server.py" "$dir" >"$dir/server.log" 2>&1 </dev/null &
    for _ in $(seq 600); do
      [[ -s "$dir/port" ]] && { echo "lobby server on port $(cat "$dir/port")"; exit 0; }
      sleep 0.1
    done
    echo "the lobby server did not start within 60 s:" >&2
    cat "$dir/server.log" >&2
    exit 1
    ;;
  run)
    [[ "${1:-}" == "--" ]] && shift
    [[ -s "$dir/port" ]] || { echo "no lobby server runs in $dir" >&2; exit 1; }
    TOVIK_LOBBY_SERVER_PORT="$(cat "$dir/port")"
    export TOVIK_LOBBY_SERVER_PORT
    TOVIK_PORT_MAP_RESPONDER="$(cat "$dir/responder")"
    export TOVIK_PORT_MAP_RESPONDER
    exec "$@"
    ;;
  stop)
    if [[ -s "$dir/pid" ]]; then
      pid="$(cat "$dir/pid")"
      if [[ -r "/proc/$pid/cmdline" ]] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q 'lobby_server\.py'; then
        kill "$pid" 2>/dev/null || true
      fi
    fi
    [[ -f "$dir/server.log" ]] && cat "$dir/server.log"
    exit 0
    ;;
  *)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
