#!/usr/bin/env bash
# The Windows phase of the test command: cross-builds the `mingw` preset with
# MinGW-w64 and runs every test executable under Wine in a private session
# (Xvfb, PulseAudio with a null sink, a fresh WINEPREFIX under the build folder,
# one persistent wineserver), which is taken down at exit even on failure.
# Installs nothing itself: scripts/setup-deps.sh installs scripts/packages/windows.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${TOVIK_JOBS:-$(nproc)}"
build_dir="build/mingw"

step() {
  local name="$1"; shift
  local start=$SECONDS
  echo "-- windows: $name"
  "$@"
  echo "-- windows: $name took $((SECONDS - start)) s"
}

configure() { cmake --preset mingw >/dev/null; }

step "configure" configure
step "cross build" cmake --build --preset mingw -j "${TOVIK_BUILD_JOBS:-$jobs}"

# The tests run in the background and are waited for, so that an interrupt is
# handled at once (bash runs traps only between commands): the stop then ends
# every Windows process of the session through its wineserver.
#
# The window runs each hold the display their keys go to, so one session's
# runs go one after another. The network and online button sweeps (label
# wine_long, over half an hour between them) play in a second session of their
# own (its own display, sound server, prefix and wineserver), beside the first
# session's runs rather than after them. TOVIK_WINE_LONG=0 leaves them out.
long_dir="$build_dir/wine_long"
long_log="$build_dir/wine_long_tests.log"
children=()
stop_wine() {
  local pid
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash scripts/wine/session.sh stop "$build_dir"
  bash scripts/wine/session.sh stop "$long_dir"
}
trap stop_wine EXIT
trap 'exit 130' INT TERM
run_tests() {
  local long=0
  [[ "${TOVIK_WINE_LONG:-1}" != "0" ]] && long=1
  local long_pid=""
  if ((long)); then
    ctest --preset mingw -j 1 -L wine_long >"$long_log" 2>&1 &
    long_pid=$!
    children+=("$long_pid")
  fi
  ctest --preset mingw -j "$jobs" -LE wine_long &
  local main_pid=$!
  children+=("$main_pid")
  local status=0 long_status=0
  wait "$main_pid" || status=$?
  if [[ -n "$long_pid" ]]; then
    wait "$long_pid" || long_status=$?
    echo "-- windows: the network and online sweeps' tests (second session; $long_log):"
    cat "$long_log"
  fi
  children=()
  ((status == 0)) || return "$status"
  return "$long_status"
}
step "wine start" bash scripts/wine/session.sh start "$build_dir"
if [[ "${TOVIK_WINE_LONG:-1}" != "0" ]]; then
  # Its runs read only the games' logs: a small screen, whose windows draw
  # the console's own 640 x 448 picture, a quarter of the pixels.
  step "second wine session start" env TOVIK_WINE_SCREEN=640x480x24 bash scripts/wine/session.sh start "$long_dir"
fi
step "tests under wine" run_tests
