#!/usr/bin/env bash
# The training level of the made-up disc played in a window with its real
# sound output while parec records a PulseAudio null sink of its own, as a
# person listens: Select opens the map (its GS_POPUP, 600 Hz on the disc),
# then a stick turns it (the turning sound GS_3D_MAP_TURN, 500 Hz). The sink
# hears the map open and then turn; a run whose map is left alone hears it
# open and no turning sound.
#   level_sounds_heard.sh PROGRAM DISC WORK
# Run under an X server (tests/support/private_x_run.sh).
set -u
(($# == 3)) || { echo "usage: level_sounds_heard.sh PROGRAM DISC WORK" >&2; exit 2; }
program=$(realpath "$1") disc=$(realpath "$2") work=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in parec pacat pulseaudio; do
  command -v "$tool" >/dev/null || { echo "level_sounds_heard: $tool is not installed (scripts/packages/audio.txt)" >&2; exit 1; }
done
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import numpy" 2>/dev/null; then python="$candidate"; break; fi
done
[[ -n "$python" ]] || { echo "level_sounds_heard: no python3 with numpy" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
pulse_pid="" keep_pid="" parec_pid=""
cleanup() {
  for pid in "$parec_pid" "$keep_pid" "$pulse_pid"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "level_sounds_heard: $*" >&2
  exit 1
}

HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PULSE_RUNTIME_PATH="$work/runtime" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  -L "module-null-sink sink_name=tovik_level" \
  -L "module-native-protocol-unix socket=$work/runtime/native auth-anonymous=1" \
  >"$work/pulseaudio.log" 2>&1 </dev/null &
pulse_pid=$!
for _ in $(seq 150); do [[ -S "$work/runtime/native" ]] && break; sleep 0.1; done
[[ -S "$work/runtime/native" ]] || fail "PulseAudio did not start: $(cat "$work/pulseaudio.log")"
export PULSE_SERVER="unix:$work/runtime/native" HOME="$work/home" SDL_AUDIODRIVER=pulseaudio
# An idle null sink renders blocks of up to 2 s and answers a new stream's
# first request only when its block ends; a low-latency stream of silence
# keeps it waking every 10 ms, as a sound card's sink would.
pacat --latency-msec=10 --raw --format=s16le --rate=48000 --channels=2 </dev/zero &
keep_pid=$!

# One run of the level with `script` (the play script's lines), its sound
# recorded into $work/<name>.raw.
play() {
  local name=$1 script=$2 run="$work/$1"
  mkdir -p "$run/config" "$run/local"
  cp "$disc/work/config/disc_us.json" "$run/config/"
  # The disc image is only read: a hard link spares the copy.
  ln -f "$disc/TESTLVL.iso" "$run/local/" 2>/dev/null || cp "$disc/TESTLVL.iso" "$run/local/"
  cp "$disc/graph.manifest" "$disc/actor.tuning" "$disc/navigation.tuning" "$run/local/"
  cp -r "$disc/work/local/." "$run/local/"
  printf '%s' "$script" >"$run/local/script.txt"
  # Under the name tovik_play the program plays the level it is given
  # (under its own name it is the launcher, which starts the front end).
  ln -f "$program" "$run/tovik_play" 2>/dev/null || cp "$program" "$run/tovik_play"
  parec --device=tovik_level.monitor --raw --format=s16le --rate=48000 --channels=2 >"$work/$name.raw" &
  parec_pid=$!
  # The recording runs once the monitor's silence arrives; a busy machine
  # starts parec late, so this waits for it rather than for a fixed time.
  for _ in $(seq 600); do (($(stat -c %s "$work/$name.raw") > 0)) && break; sleep 0.1; done
  (($(stat -c %s "$work/$name.raw") > 0)) || fail "parec recorded nothing for the $name run"
  (
    cd "$run" || exit 1
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    TOVIK_TEST_DISC_IDENTITY="$(cat "$disc/disc_identity.txt")" ./tovik_play --iso local/TESTLVL.iso \
      --graph local/graph.manifest --tuning local/actor.tuning --part 1HEAD_FAC_AAAA0.SKM \
      --tex 1HEAD_FAC_AAAA0.TDX --morph-part 1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM \
      --motion idle --mission TRAINING --script local/script.txt --frames 112 --mission-scripts \
      --objects --combat --gui-overlay --navigation-tuning local/navigation.tuning --audio-out
  ) >"$run/out.txt" 2>"$run/err.txt" </dev/null || fail "the $name run failed: $(tail -n 5 "$run/err.txt")"
  grep -q "^Sound: real-time output on the default device (SDL2 audio (pulseaudio))" "$run/out.txt" ||
    fail "the $name run played to no PulseAudio output: $(grep '^Sound' "$run/out.txt")"
  # What the program queued last reaches the sink within its 200 ms latency
  # after it ends, and the sounds listened for end seconds before.
  sleep 1
  kill "$parec_pid" 2>/dev/null
  wait "$parec_pid" 2>/dev/null
  parec_pid=""
}

# N LX LY R2 L2 RX RY ... MASK: Select (0x100) at frame 10 opens the map.
open_map=$'10 0 0 0 0\n2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0x100\n10 0 0 0 0\n'
play turn "${open_map}"$'30 0 0 0 0 -1 0\n60 0 0 0 0\n'
grep -q "^Sound at frame [0-9]*: 003a8070 play GS_3D_MAP_TURN (SHELL.BNK) .* -> handle 0x8" "$work/turn/out.txt" ||
  fail "the turning sound was not played: $(grep '^Sound at\|GS_' "$work/turn/out.txt")"
play alone "${open_map}"$'90 0 0 0 0\n'
! grep -q "GS_3D_MAP_TURN" "$work/alone/out.txt" || fail "the map left alone played its turning sound"

failures=0
"$python" "$here/check_heard_sounds.py" "$work/turn.raw" 600 500 || failures=1
"$python" "$here/check_heard_sounds.py" "$work/alone.raw" 600 || failures=1
if "$python" "$here/check_heard_sounds.py" "$work/alone.raw" 600 500 >/dev/null 2>&1; then
  echo "level_sounds_heard: the map left alone was heard turning" >&2
  failures=1
fi
((failures == 0)) || exit 1
echo "level_sounds_heard: the map heard opening and turning, and opening alone"
