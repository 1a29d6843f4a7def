#!/usr/bin/env bash
# Builds and runs the game.
#   bash scripts/run.sh                      the game on the made-up level disc
#                                            TESTLVL (no game disc needed), in a
#                                            window, played with the keyboard:
#                                            the title, an agent (Load agent
#                                            finds KERR on the made-up card;
#                                            New agent makes one, named on the
#                                            on-screen keyboard, and with
#                                            --frontend-card-sim nocard plays
#                                            it without a card),
#                                            offline play, the command centre,
#                                            the training level (textured and
#                                            lit, with its placed objects and
#                                            sky), its debrief and back; it
#                                            ends when the window is closed
#                                            (the launcher under the shipped
#                                            name TovikBrenth in the install
#                                            folder, with the options it gives
#                                            every player)
#   bash scripts/run.sh --demo               the made-up level on its own, walked
#                                            by a play script that ends the run
#   bash scripts/run.sh --level NAME ...     the game as above, gone straight
#                                            into one level of the made-up disc
#                                            as if it had been chosen (FALLLVL,
#                                            whose guard falls to its death;
#                                            TRAINING; the others of
#                                            docs/areas/play/level_disc.md): its
#                                            equipment screen, the level, and
#                                            after its end the front end's title;
#                                            it ends when the window is closed
#   bash scripts/run.sh --iso game.iso ...   the launcher on your own disc image
#                                            (it verifies it and starts the game),
#                                            with the further options given
#   bash scripts/run.sh mod-tool ARGS...     tovik_mod_tool, for example
#     bash scripts/run.sh mod-tool members --iso game.iso GAMEDATA/COMMON/SKL.HOG
# Relative paths are taken from the folder the command was started in.
# Keys in the menus: the arrows move, Enter chooses, Backspace goes back, Q and E
# turn the command centre's ring; in a level W A S D walk, the arrows too.
# Every key of every screen: the key tables of docs/playing.md.
# The game's settings and the card's saves stay in build/linux/player/local.
#
# TOVIK_PROGRAM and TOVIK_LEVEL_DISC name a program and a made-up disc folder
# already built (the player's road test runs the sanitizer build's this way,
# and the Windows build's TovikBrenth.exe under Wine);
# TOVIK_PLAYER_FOLDER the folder the game is installed in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${TOVIK_JOBS:-$(nproc)}"

build() {
  if [[ -n "${TOVIK_PROGRAM:-}" ]]; then return; fi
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

program="${TOVIK_PROGRAM:-$root/build/linux/src/port/play/TovikBrenth}"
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

mode=game
if [[ "${1:-}" == "--demo" ]]; then
  mode=demo
  shift
fi

build TovikBrenth tovik_level_disc
disc="${TOVIK_LEVEL_DISC:-$root/build/linux/tests/fixtures/level_disc/disc}"
if [[ ! -f "$disc/disc_identity.txt" ]]; then
  echo "run.sh: the made-up level disc was not made (it needs xorriso and the mipsel binutils;" \
       "bash scripts/setup-deps.sh installs them)" >&2
  exit 1
fi
# The install folder: config/disc_us.json marks it, local/ holds the disc,
# the derived data that came with it, the settings, and the memory card,
# whose saves are kept between runs.
work="${TOVIK_PLAYER_FOLDER:-$root/build/linux/player}"
mkdir -p "$work/config" "$work/local"
cp -f "$disc/work/config/disc_us.json" "$work/config/"
cp -pf "$disc/TESTLVL.iso" "$disc/graph.manifest" "$disc/actor.tuning" "$disc/navigation.tuning" "$work/local/"
rm -rf "$work/local/derived"
cp -r "$disc/work/local/derived" "$work/local/"
[[ -d "$work/local/frontend_card" ]] || cp -r "$disc/work/local/frontend_card" "$work/local/"
# The made-up disc is known to the program by the identity the disc check
# honours for tests.
export TOVIK_TEST_DISC_IDENTITY="$(cat "$disc/disc_identity.txt")"
# The made-up disc's agent, which takes the place of the default agent the
# made-up disc does not have, and its one motion.
agent=(--part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX --part 1BODY_AGT_AAAA0.SKM --tex 1BODY_AGT_AAAA0.TDX
       --morph-part 1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle)
# A Windows build (a TOVIK_PROGRAM ending in .exe) plays under Wine, the one
# TOVIK_WINE names (scripts/wine/session.sh's session sets it).
exe=""
[[ "$program" == *.exe ]] && exe=".exe"
cd "$work"
if [[ "$mode" != game ]]; then
  # The diagnostic run: the play session on its own, under a name that is
  # not the shipped one, on the made-up disc's graph and tunings.
  ln -f "$program" "$work/tovik_play$exe" 2>/dev/null || cp -f "$program" "$work/tovik_play$exe"
  play=(./tovik_play)
  if [[ -n "$exe" ]]; then
    # Wine's run-time HLSL compiler (Wine 8) rejects the scene's model
    # programs, which every level frame draws with, so under Wine the game
    # draws on Vulkan (Wine's Vulkan runs on the host's driver); the front end
    # draws the same on either.
    play=("${TOVIK_WINE:-wine}" ./tovik_play.exe --renderer vulkan)
  fi
  level=(--iso local/TESTLVL.iso --mission TESTLVL --graph local/graph.manifest --tuning local/actor.tuning
         "${agent[@]}" --navigation-tuning local/navigation.tuning)
  # The made-up level on its own, walked by a play script.
  cat > local/run.script <<'SCRIPT'
# Stand, walk ahead, turn and walk, stand; then the run ends.
teleport 1 2 0 0
60 0 0 0 0
120 0 1 0 0
60 0.5 1 0 0
120 0 0 0 0
quit
SCRIPT
  exec "${play[@]}" "${level[@]}" --script local/run.script --script-live-clock --frames 100000 "$@"
fi
# The game as a player starts it: the launcher, under the shipped name, in
# the install folder; it verifies the disc and starts the front end and the
# play session with the options it gives every player. `--level NAME` is
# the launcher's own option (it refuses a level the disc lacks).
ln -f "$program" "$work/TovikBrenth$exe" 2>/dev/null || cp -f "$program" "$work/TovikBrenth$exe"
launcher=(./TovikBrenth)
if [[ -n "$exe" ]]; then
  # Under Wine the launcher's boxes would wait for a click nobody gives, and
  # the game draws on Vulkan (see above).
  launcher=("${TOVIK_WINE:-wine}" ./TovikBrenth.exe --no-dialogs --renderer vulkan)
fi
exec "${launcher[@]}" --no-search --iso local/TESTLVL.iso "${agent[@]}" "$@"
