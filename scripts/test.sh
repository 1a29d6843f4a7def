#!/usr/bin/env bash
# Builds everything and runs the whole test suite on a Debian 12 machine:
# installs what is missing, then the Linux build with its tests, the Linux
# build under AddressSanitizer and UndefinedBehaviorSanitizer, the runtime core
# under ThreadSanitizer, and the Windows cross build with its tests under Wine.
# Each phase prints how long it took.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${TOVIK_JOBS:-$(nproc)}"

phase() {
  local name="$1"; shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  echo "== $name took $((SECONDS - start)) s"
}

linux_preset() {
  local preset="$1"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

phase "dependencies" bash scripts/setup-deps.sh
phase "linux build and tests" linux_preset linux
if [[ "${TOVIK_SKIP_ASAN:-0}" != 1 ]]; then
  phase "linux sanitizer build and tests" linux_preset linux-asan
fi
# The threading code of the runtime core under ThreadSanitizer (only that
# area: the rest of the tree has no threads of its own yet).
tsan_core() {
  cmake --preset linux-tsan >/dev/null
  cmake --build --preset linux-tsan -j "$jobs" --target tovik_core_tests tovik_gfx_queued_tests tovik_gfx_window_tests
  ctest --preset linux-tsan -R 'tovik_core_tests|tovik_gfx_queued_tests|tovik_gfx_window_tests'
}
if [[ "${TOVIK_SKIP_TSAN:-0}" != 1 ]]; then
  phase "linux thread sanitizer, runtime core, render thread and game window" tsan_core
fi
if [[ -x scripts/test-windows.sh && "${TOVIK_SKIP_WINDOWS:-0}" != 1 ]]; then
  phase "windows cross build and tests under wine" bash scripts/test-windows.sh
fi
