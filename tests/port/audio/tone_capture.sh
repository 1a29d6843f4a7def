#!/usr/bin/env bash
# Plays the audio tests' tone through the real output while parec records the
# PulseAudio null sink's monitor, then checks that the recording holds a
# 440 Hz tone and not silence.
#   tone_capture.sh [RUNNER ...] TEST_EXECUTABLE
# RUNNER is how the executable is started (scripts/wine/run-test.sh BUILD_DIR
# for the Windows build). The tone plays into a PulseAudio of its own, started
# here, also under Wine: the Wine session's server mixes the sound of every
# program the session runs at the same time (ctest -j), and another program's
# sound in the recording is no tone.
set -euo pipefail
(($# >= 1)) || { echo "usage: tone_capture.sh [RUNNER ...] TEST_EXECUTABLE" >&2; exit 2; }

for tool in parec pacat pulseaudio python3; do
  command -v "$tool" >/dev/null || { echo "tone_capture: $tool is not installed (scripts/packages/audio.txt)" >&2; exit 1; }
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/tsan-pulse.supp"
work="$(mktemp -d "${TMPDIR:-/tmp}/tovik_tone.XXXXXX")"
pulse_pid=""
parec_pid=""
keep_pid=""
watch_pid=""
cleanup() {
  [[ -n "$watch_pid" ]] && kill "$watch_pid" 2>/dev/null || true
  [[ -n "$keep_pid" ]] && kill "$keep_pid" 2>/dev/null || true
  [[ -n "$parec_pid" ]] && kill "$parec_pid" 2>/dev/null || true
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null || true
  [[ -n "$pulse_pid" ]] && wait "$pulse_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sink=tovik_null
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
  -L "module-null-sink sink_name=$sink" \
  -L "module-native-protocol-unix socket=$work/runtime/native auth-anonymous=1" \
  >"$work/pulseaudio.log" 2>&1 </dev/null &
pulse_pid=$!
for _ in $(seq 150); do [[ -S "$work/runtime/native" ]] && break; sleep 0.1; done
if [[ ! -S "$work/runtime/native" ]]; then
  echo "tone_capture: PulseAudio did not start:" >&2
  cat "$work/pulseaudio.log" >&2
  exit 1
fi
export PULSE_SERVER="unix:$work/runtime/native"
# The Wine runner takes the session's environment, but keeps this server.
export TOVIK_WINE_PULSE_SERVER="$PULSE_SERVER"
export HOME="$work/home"
export SDL_AUDIODRIVER=pulseaudio

# The test holds its output open until this file is there: the watcher below
# writes it once the recording holds the tone's end, so the tone is never cut
# short by a program that ended while its last frames were still on their way
# to the sink. A Windows program names the file through Wine's Z: drive.
heard="$work/heard"
heard_for_test="$heard"
[[ "$(basename "$1")" == run-test.sh ]] && heard_for_test="Z:$heard"

# An idle null sink renders blocks of up to 2 s and answers a new stream's
# first request only when its block ends; a low-latency stream of silence
# keeps it waking every 10 ms, as a sound card's sink would.
pacat --latency-msec=10 --raw --format=s16le --rate=48000 --channels=2 </dev/zero &
keep_pid=$!
sleep 2.2

parec --device="$sink.monitor" --raw --format=s16le --rate=48000 --channels=2 >"$work/capture.raw" &
parec_pid=$!
# The recording runs once the monitor's silence arrives; a busy machine
# starts parec late, so this waits for it rather than for a fixed time.
recorded() { stat -c %s "$work/capture.raw" 2>/dev/null || echo 0; }
for _ in $(seq 600); do (($(recorded) > 0)) && break; sleep 0.1; done

# The tone's end is in the recording once at least a second of 10 ms blocks
# with sound came and then 0.3 s of silence (an underrun gap of a busy
# machine inside the tone is shorter, and only delays the end).
python3 - "$work/capture.raw" "$heard" <<'PY' &
import os, struct, sys, time
capture, heard = sys.argv[1], sys.argv[2]
block = 480 * 4
sounding = quiet = 0
offset = 0
with open(capture, "rb") as f:
    while True:
        data = f.read(block)
        if len(data) < block:
            f.seek(offset)
            time.sleep(0.02)
            continue
        offset += block
        left = struct.unpack("<960h", data)[0::2]
        if max(abs(v) for v in left) > 1000:
            sounding += 1
            quiet = 0
        elif sounding:
            quiet += 1
        if sounding >= 100 and quiet >= 30:
            open(heard + ".part", "w").close()
            os.replace(heard + ".part", heard)
            break
PY
watch_pid=$!

TOVIK_AUDIO_REAL_OUTPUT="$heard_for_test" "$@" --gtest_filter='AudioRealOutput.*' | tee "$work/test.log"
status=${PIPESTATUS[0]}
kill "$watch_pid" 2>/dev/null || true
wait "$watch_pid" 2>/dev/null || true
watch_pid=""
kill "$parec_pid" 2>/dev/null || true
wait "$parec_pid" 2>/dev/null || true
parec_pid=""
((status == 0)) || { echo "tone_capture: the test executable failed" >&2; exit 1; }
if grep -q '\[  SKIPPED \]' "$work/test.log"; then
  echo "tone_capture: the real-output test was skipped" >&2
  exit 1
fi

python3 - "$work/capture.raw" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
left = samples[0::2]
# Whole periods between upward zero crossings, loud enough to be the tone; a
# busy machine may leave underrun gaps, which only drop the periods they cut.
ups = [i for i in range(1, len(left)) if left[i - 1] < 0 <= left[i]]
periods = [(a, b) for a, b in zip(ups, ups[1:])
           if b - a < 200 and max(abs(v) for v in left[a:b]) > 1000]
print("tone_capture: %d frames recorded, %d periods of sound" % (len(left), len(periods)))
if len(periods) < 100:
    sys.exit("tone_capture: the null sink heard silence, not the tone")
lengths = sorted(b - a for a, b in periods)
hz = 48000 / (sum(lengths) / len(lengths))
seconds = sum(lengths) / 48000
rms = math.sqrt(sum(v * v for a, b in periods for v in left[a:b]) / sum(lengths))
print("tone_capture: %.2f s of sound, rms %.0f, about %.1f Hz" % (seconds, rms, hz))
if not (1.0 <= seconds <= 1.3 and rms > 3000 and abs(hz - 440) < 5):
    sys.exit("tone_capture: the recording is not the one-second 440 Hz tone")
PY
