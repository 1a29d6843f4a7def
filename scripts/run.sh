#!/usr/bin/env bash
# Builds TovikBrenth and runs it with the arguments given.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "${TOVIK_JOBS:-$(nproc)}"
exe="build/linux/src/port/play/TovikBrenth"
if [[ ! -x "$exe" ]]; then
  echo "TovikBrenth: the libraries are built, but the program's entry (the launcher and play_main) does not exist yet, so there is nothing to run." >&2
  exit 1
fi
exec "$exe" "$@"
