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
# runs go one after another. Two groups play in sessions of their own (each
# its own display, sound server, prefix and wineserver), beside the first
# session's runs rather than after them: the network button sweeps (label
# wine_long, about twenty-five minutes between them) and the other key sweeps
# that read only the games' logs (wine_sweeps). Their screens are small:
# their windows draw the console's own 640 x 448 picture, a quarter of the
# pixels. The first session keeps the runs whose captures are read.
# TOVIK_WINE_LONG=0 leaves the network sweeps out.
side_groups=(wine_sweeps)
[[ "${TOVIK_WINE_LONG:-1}" != "0" ]] && side_groups+=(wine_long)
children=()
stop_wine() {
  local pid group
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash scripts/wine/session.sh stop "$build_dir"
  for group in "${side_groups[@]}"; do bash scripts/wine/session.sh stop "$build_dir/$group"; done
}
trap stop_wine EXIT
trap 'exit 130' INT TERM
run_tests() {
  local group
  local -A side_pids=()
  for group in "${side_groups[@]}"; do
    ctest --preset mingw -j 1 -L "^$group\$" >"$build_dir/${group}_tests.log" 2>&1 &
    side_pids[$group]=$!
    children+=("$!")
  done
  ctest --preset mingw -j "$jobs" -LE "^(wine_long|wine_sweeps)\$" &
  local main_pid=$!
  children+=("$main_pid")
  local status=0 side_status=0
  wait "$main_pid" || status=$?
  for group in "${side_groups[@]}"; do
    wait "${side_pids[$group]}" || side_status=$?
    echo "-- windows: the $group tests (a session of their own; $build_dir/${group}_tests.log):"
    cat "$build_dir/${group}_tests.log"
  done
  children=()
  ((status == 0)) || return "$status"
  return "$side_status"
}
step "wine start" bash scripts/wine/session.sh start "$build_dir"
for group in "${side_groups[@]}"; do
  step "$group wine session start" env TOVIK_WINE_SCREEN=640x480x24 bash scripts/wine/session.sh start "$build_dir/$group"
done
step "tests under wine" run_tests
