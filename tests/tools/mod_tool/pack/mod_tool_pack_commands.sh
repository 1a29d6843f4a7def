#!/usr/bin/env bash
# The mod tool's audio and pack commands end to end: decode-audio on WAV files
# that sox writes and Ogg Vorbis files that oggenc encodes, its output read
# back by soxi and Python's wave module; every line and exit status compared.
#
#   mod_tool_pack_commands.sh WORK_FOLDER -- [RUNNER...] TOOL
#
# Exit status: 0 when every check held.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# < 3)) || [[ "$2" != "--" ]]; then
  echo "usage: mod_tool_pack_commands.sh WORK_FOLDER -- [RUNNER...] TOOL" >&2
  exit 2
fi
work="$1"
shift 2
tool=("$@")
for needed in sox soxi oggenc python3 zip unzip; do
  if ! command -v "$needed" >/dev/null 2>&1; then
    echo "mod_tool_pack_commands: $needed is needed (scripts/packages/mod_tool.txt)" >&2
    exit 1
  fi
done
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

source "$here/../mod_tool_script_support.sh"

# wav_facts FILE: "rate channels frames sampwidth" as Python's wave reads it.
wav_facts() {
  python3 -c 'import sys, wave
w = wave.open(sys.argv[1], "rb")
print(w.getframerate(), w.getnchannels(), w.getnframes(), w.getsampwidth())' "$1"
}

# --- decode-audio ---------------------------------------------------------
d="$work/decode"
mkdir -p "$d/in/one" "$d/in/two"
sox -n -r 44100 -c 2 -b 24 "$d/in/one/tone.wav" synth 0.5 sine 440 sine 660
sox -n -r 22050 -c 1 -b 16 "$d/in/two/tone.wav" synth 0.25 sine 300
sox -n -r 32000 -c 1 -b 32 -e floating-point "$d/in/a.b.wav" synth 0.1 sine 1000 gain -1
sox -n -r 48000 -c 2 -b 16 "$d/in/music.wav" synth 1 sine 220 sine 330
oggenc -Q -o "$d/in/music.ogg" "$d/in/music.wav"
printf 'RIFF1234' >"$d/in/short.wav"
printf 'hello world' >"$d/in/text.ogg"
ogg_frames="$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=d.rfind(b"OggS"); print(int.from_bytes(d[i+6:i+14],"little"))' "$d/in/music.ogg")"

run_tool_in "$d" decode-audio --out out in/one/tone.wav in/a.b.wav in/music.ogg in/short.wav \
  in/missing.wav in/text.ogg in/two/tone.wav
check "decode-audio exit status (failures cost only their files)" "1" "$status"
check "decode-audio lines" "in/one/tone.wav: 44100 Hz x2, 22050 frames -> out/tone.wav
in/a.b.wav: 32000 Hz x1, 3200 frames -> out/a.b.wav
in/music.ogg: 48000 Hz x2, $ogg_frames frames -> out/music.wav
in/short.wav: not a WAV or Ogg Vorbis file
in/missing.wav: Cannot open in/missing.wav
in/text.ogg: not a WAV or Ogg Vorbis file
in/two/tone.wav: 22050 Hz x1, 5512 frames -> out/tone.wav" "$out"
check "decode-audio writes nothing on standard error" "" "$err"
check "the second tone.wav replaces the first" "22050 1 5512 2" "$(wav_facts "$d/out/tone.wav")"
check "a float WAV becomes 16-bit" "32000 1 3200 2" "$(wav_facts "$d/out/a.b.wav")"
check "the Ogg file decodes at its rate" "48000 2 $ogg_frames 2" "$(wav_facts "$d/out/music.wav")"
check "soxi reads the decoded Ogg" "48000 2 $ogg_frames 16" \
  "$(soxi -r "$d/out/music.wav") $(soxi -c "$d/out/music.wav") $(soxi -s "$d/out/music.wav") $(soxi -b "$d/out/music.wav")"
# sox's own reading of the 24-bit tone, at 16 bits, equals the tool's samples
# within one step of rounding.
sox -D "$d/in/one/tone.wav" -b 16 "$d/sox16.wav"
run_tool_in "$d" decode-audio --out out2 in/one/tone.wav
check "one good file: exit status 0" "0" "$status"
check "decoded samples match sox's" "ok" "$(python3 -c 'import sys, wave, struct
a = wave.open(sys.argv[1]).readframes(10**9); b = wave.open(sys.argv[2]).readframes(10**9)
x = struct.unpack("<%dh" % (len(a)//2), a); y = struct.unpack("<%dh" % (len(b)//2), b)
print("ok" if len(x) == len(y) and max(abs(p-q) for p, q in zip(x, y)) <= 1 else "differ")' "$d/out2/tone.wav" "$d/sox16.wav")"

finish
