#!/usr/bin/env bash
# Builds and runs the game.
#   bash scripts/run.sh                      the made-up level disc TESTLVL in a
#                                            window (no game disc needed); it
#                                            ends when its play script does or
#                                            when the window is closed
#   bash scripts/run.sh --iso game.iso ...   the launcher on your own disc image
#                                            (it verifies it and starts the game),
#                                            with the further options given
#   bash scripts/run.sh mod-tool ARGS...     tovik_mod_tool, for example
#     bash scripts/run.sh mod-tool members --iso game.iso GAMEDATA/COMMON/SKL.HOG
# Relative paths are taken from the folder the command was started in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TOVIK_JOBS:-$(nproc)}"

build() {
  (
    cd "$root"
    bash scripts/setup-deps.sh >&2
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j "$jobs" --target "$@" >&2
  )
}

if [[ "${1:-}" == "mod-tool" ]]; then
  shift
  build tovik_mod_tool
  exec "$root/build/linux/tools/mod_tool/tovik_mod_tool" "$@"
fi

program="$root/build/linux/src/port/play/TovikBrenth"
if [[ "${1:-}" == "--iso" ]]; then
  [[ $# -ge 2 ]] || { echo "run.sh: --iso needs the path of your disc image" >&2; exit 1; }
  iso="$(realpath "$2")"
  shift 2
  build TovikBrenth
  # The player's road: the launcher, under the shipped name, in an install
  # folder (config/disc_us.json marks it; local/ holds the settings and the
  # derived data), verifies the image and starts the play session on it.
  install="$root/build/linux/install"
  mkdir -p "$install/config"
  [[ -f "$install/config/disc_us.json" ]] || echo '{ "disc": "the player'"'"'s own disc image" }' > "$install/config/disc_us.json"
  ln -f "$program" "$install/TovikBrenth" 2>/dev/null || cp -f "$program" "$install/TovikBrenth"
  cd "$install"
  exec ./TovikBrenth --iso "$iso" "$@"
fi

build TovikBrenth tovik_level_disc
disc="$root/build/linux/tests/fixtures/level_disc/disc"
if [[ ! -f "$disc/disc_identity.txt" ]]; then
  echo "run.sh: the made-up level disc was not made (it needs xorriso and the mipsel binutils;" \
       "bash scripts/setup-deps.sh installs them)" >&2
  exit 1
fi
work="$root/build/linux/level_disc_play"
rm -rf "$work"
mkdir -p "$work/config" "$work/local"
cp "$disc/work/config/disc_us.json" "$work/config/"
cp "$disc/TESTLVL.iso" "$disc/graph.manifest" "$disc/actor.tuning" "$work/local/"
ln -f "$program" "$work/tovik_play" 2>/dev/null || cp -f "$program" "$work/tovik_play"
cat > "$work/local/run.script" <<'SCRIPT'
# Stand, walk ahead, turn and walk, stand; then the run ends.
teleport 1 2 0 0
60 0 0 0 0
120 0 1 0 0
60 0.5 1 0 0
120 0 0 0 0
quit
SCRIPT
cd "$work"
TOVIK_TEST_DISC_IDENTITY="$(cat "$disc/disc_identity.txt")" exec ./tovik_play \
  --iso local/TESTLVL.iso --mission TESTLVL --graph local/graph.manifest --tuning local/actor.tuning \
  --part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX --morph-part 1HAND2GLOVE_000.SKM \
  --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle --script local/run.script --script-live-clock \
  --frames 100000 "$@"
