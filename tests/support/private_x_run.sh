#!/usr/bin/env bash
# Runs a command under an X server of its own:
#   private_x_run.sh [-s "server arguments"] command [arguments...]
# Xvfb picks a free display itself and says which (-displayfd), so runs side
# by side never pick one number between them as xvfb-run -a can; the server
# is stopped when the command ends and the command's exit code is kept.
set -u
server_args="-screen 0 640x480x8"
if [[ ${1-} == -s ]]; then
    server_args=$2
    shift 2
fi
if (( $# == 0 )); then
    echo "private_x_run.sh: no command to run" >&2
    exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/private_x.XXXXXX") || exit 2
# shellcheck disable=SC2086 # the server arguments are words
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$work/display" 2>"$work/server.log" &
server=$!
stop_server() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap stop_server EXIT
# The server writes its display number once it listens.
while [[ ! -s $work/display ]] || ! grep -q $'\n' "$work/display"; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "private_x_run.sh: the X server did not start: $(tail -n 3 "$work/server.log")" >&2
        exit 2
    fi
    sleep 0.05
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
"$@"
status=$?
exit "$status"
