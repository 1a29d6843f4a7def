#!/usr/bin/env bash
# Runs the session-value case in two processes (COMMAND... is the test
# executable, behind an emulator when cross-compiled) and fails unless both
# drew a value and the two differ: a random source seeded the same way in
# every process would hand two hosts the same session id.
set -euo pipefail
draw() {
    "$@" --gtest_filter=LanSession.RandomSessionValuesAreNonZeroAndDiffer --gtest_color=no |
        tr -d '\r' | sed -n 's/^session value: \([0-9a-f]\{16\}\)$/\1/p'
}
first=$(draw "$@")
second=$(draw "$@")
echo "first process: ${first:-none}; second process: ${second:-none}"
if [[ -z "$first" || -z "$second" ]]; then
    echo "a process printed no session value" >&2
    exit 1
fi
if [[ "$first" == "$second" ]]; then
    echo "both processes drew the same session value" >&2
    exit 1
fi
