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
step "cross build" cmake --build --preset mingw -j "$jobs"

trap 'bash scripts/wine/session.sh stop "$build_dir"' EXIT
trap 'exit 130' INT TERM
step "wine start" bash scripts/wine/session.sh start "$build_dir"
# A sanitizer or debugger setting of the Linux phases means nothing to Wine.
unset ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
step "tests under wine" ctest --preset mingw -j "$jobs"
