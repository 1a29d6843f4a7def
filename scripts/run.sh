#!/usr/bin/env bash
# Builds and runs the first program a user can run: tovik_mod_tool, with the
# arguments given, on the user's own disc image, for example
#   bash scripts/run.sh members --iso game.iso GAMEDATA/COMMON/SKL.HOG
# Relative paths are taken from the folder the command was started in. The
# game's own entry (the launcher and play_main) does not exist yet; once it
# does, this runs TovikBrenth instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(
  cd "$root"
  bash scripts/setup-deps.sh >&2
  cmake --preset linux >/dev/null
  cmake --build --preset linux -j "${TOVIK_JOBS:-$(nproc)}" --target tovik_mod_tool >&2
)
exec "$root/build/linux/tools/mod_tool/tovik_mod_tool" "$@"
