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
child=""
stop_wine() {
  if [[ -n "$child" ]]; then kill "$child" 2>/dev/null || true; fi
  bash scripts/wine/session.sh stop "$build_dir"
}
trap stop_wine EXIT
trap 'exit 130' INT TERM
run_tests() {
  # The network and online button sweeps under Wine (label wine_long) run
  # one after another for over half an hour: asked for by TOVIK_WINE_LONG=1.
  local only_long=(-LE wine_long)
  if [[ "${TOVIK_WINE_LONG:-0}" == "1" ]]; then only_long=(); fi
  ctest --preset mingw -j "$jobs" "${only_long[@]}" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=""
  return "$status"
}
step "wine start" bash scripts/wine/session.sh start "$build_dir"
step "tests under wine" run_tests
