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
sox -D -n -r 44100 -c 2 -b 24 "$d/in/one/tone.wav" synth 0.5 sine 440 sine 660
sox -D -n -r 22050 -c 1 -b 16 "$d/in/two/tone.wav" synth 0.25 sine 300
sox -D -n -r 32000 -c 1 -b 32 -e floating-point "$d/in/a.b.wav" synth 0.1 sine 1000 gain -1
sox -D -n -r 48000 -c 2 -b 16 "$d/in/music.wav" synth 1 sine 220 sine 330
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

# --- pack -------------------------------------------------------------------
# zip_facts ARCHIVE: "name method size" per member as Python's zipfile reads
# them (method 0 stored, 8 deflated), after its own CRC test of every member.
zip_facts() {
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
print("bad member " + bad if bad else "crc ok")
for i in z.infolist(): print(i.filename, i.compress_type, i.file_size, i.date_time[0], i.flag_bits & 0x800)' "$1"
}
p="$work/pack"
mkdir -p "$p/mods/Alpha/files/GAMEDATA/COMMON" "$p/mods/Alpha/textures/GAMEDATA/T.HOG" "$p/mods/Alpha/sounds/ZMEDIA" \
  "$p/mods/Alpha/movies" "$p/mods/Alpha/empty/folder" "$p/mods/Beta/files" "$p/out"
file "$p/mods/Alpha/manifest.txt" "name=Alpha Mod" "version=2.0" "game_version=qrvm51830" "priority=5"
python3 -c 'import sys
open(sys.argv[1], "w").write("".join("weapon %d damage=%d\n" % (i, i * 3) for i in range(300)))' \
  "$p/mods/Alpha/files/GAMEDATA/COMMON/WEAPONS.TXT"
/usr/bin/python3 -c 'import sys
from PIL import Image
im = Image.new("RGBA", (16, 8))
im.putdata([(x * 16, y * 32, 100, 255) for y in range(8) for x in range(16)])
im.save(sys.argv[1])' "$p/mods/Alpha/textures/GAMEDATA/T.HOG/WALL.TDX.png"
sox -D -n -r 22050 -c 1 -b 16 "$p/mods/Alpha/sounds/ZMEDIA/X.VPK.wav" synth 0.2 sine 500
printf 'text that shrinks text that shrinks text that shrinks text that shrinks\n' >"$p/mods/Alpha/movies/intro.mp4"
: >"$p/mods/Alpha/files/EMPTY.TXT"
printf 'ünïcode\n' >"$p/mods/Alpha/files/ÄBC.TXT"
file "$p/mods/Beta/manifest.txt" "name=Beta" "game_version=OTHER-1"
file "$p/mods/Beta/files/B.TXT" "beta"

run_tool_in "$p" pack mods/Alpha/
check "pack beside the folder: exit status" "0" "$status"
size="$(stat -c %s "$p/mods/Alpha.zip")"
check "pack beside the folder: lines" "@ROOT@/mods/Alpha.zip: \"Alpha Mod\" 2.0, 7 file(s), $(find "$p/mods/Alpha" -type f -printf '%s\n' | awk '{s+=$1} END {print s}') bytes -> $size bytes (4 deflated, 3 stored); read back, 4 entries as in the folder, 1 image(s) and 1 sound(s) read as the game reads them
  note: the folder Alpha beside it is used instead while both are in the mods folder" "$out"
check "unzip -t accepts the archive" "0" "$(unzip -tq "$p/mods/Alpha.zip" >/dev/null 2>&1; echo $?)"
check "Python's zipfile reads every member, stored or deflated" "crc ok
files/EMPTY.TXT 0 0 1980 0
files/GAMEDATA/COMMON/WEAPONS.TXT 8 $(stat -c %s "$p/mods/Alpha/files/GAMEDATA/COMMON/WEAPONS.TXT") 1980 0
files/ÄBC.TXT 0 10 1980 2048
manifest.txt 8 $(stat -c %s "$p/mods/Alpha/manifest.txt") 1980 0
movies/intro.mp4 0 72 1980 0
sounds/ZMEDIA/X.VPK.wav 8 $(stat -c %s "$p/mods/Alpha/sounds/ZMEDIA/X.VPK.wav") 1980 0
textures/GAMEDATA/T.HOG/WALL.TDX.png 8 $(stat -c %s "$p/mods/Alpha/textures/GAMEDATA/T.HOG/WALL.TDX.png") 1980 0" "$(zip_facts "$p/mods/Alpha.zip")"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$p/mods/Alpha.zip" "$p/unpacked"
check "the archive gives back the folder's files (empty folders aside)" "Only in @ROOT@/mods/Alpha: empty" \
  "$(diff -r "$p/mods/Alpha" "$p/unpacked" 2>&1 | sed "s|$p|@ROOT@|g")"

run_tool_in "$p" pack --out out/X.ZIP mods/Beta --platform pc
check "--out X.ZIP and --platform pc: exit status" "0" "$status"
check "--out X.ZIP: lines" "@ROOT@/out/X.ZIP: \"Beta\", 2 file(s), 36 bytes -> $(stat -c %s "$p/out/X.ZIP") bytes (0 deflated, 2 stored); read back, 1 entry as in the folder
  warning: game_version=OTHER-1 is not this game (QRVM-51830)" "$out"

run_tool_in "$p" pack --out mods/Beta/inside.zip mods/Beta
run_tool_in "$p" pack --out mods/Beta/inside.zip mods/Beta
check "an archive inside the folder is left out of the new one" "crc ok
files/B.TXT 0 5 1980 0
manifest.txt 0 31 1980 0" "$(zip_facts "$p/mods/Beta/inside.zip")"

cases=(
  "--out two folders|pack --out out/a.zip mods/Alpha mods/Beta|pack --out takes one mod folder+USAGE"
  "PC in upper case|pack --platform PC mods/Beta|pack --platform is pc or tesk+USAGE"
  "a .7z output|pack --out out/a.7z mods/Beta|@ROOT@/out/a.7z: the archive's name must end in .zip"
  "a missing folder|pack mods/Nope|mods/Nope is not a folder"
  "no manifest|pack out|Cannot open @ROOT@/out/manifest.txt"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what args message <<<"$c"
  [[ "$message" == *+USAGE ]] && message="${message%+USAGE}"$'\n'"$(usage_of pack)"
  # shellcheck disable=SC2086
  run_tool_in "$p" $args
  check "$what: exit status" "1" "$status"
  check "$what: message" "tovik_mod_tool: $message" "$err"
done

# The read-back decodes the archive's images and sounds through the game's
# own readers from the mounted archive: a member the game cannot use fails
# the pack, named, and leaves an older archive as it was.
g="$work/game_reads"
mkdir -p "$g/textures/GAMEDATA/T.HOG" "$g/sounds/ZMEDIA" "$g/w"
file "$g/manifest.txt" "name=Reads" "game_version=qrvm51830"
/usr/bin/python3 -c 'import sys
from PIL import Image
Image.new("RGBA", (16, 16), (200, 40, 200, 255)).save(sys.argv[1] + "/textures/GAMEDATA/T.HOG/WALL.TDX.png")
Image.new("RGBA", (32, 16), (200, 40, 200, 255)).save(sys.argv[1] + "/good.png")' "$g"
sox -D -n -r 22050 -c 1 -b 16 "$g/sounds/ZMEDIA/X.VPK.wav" synth 0.1 sine 500
run_tool_in "$g" pack --out ../reads.zip .
check "images and sounds the game reads: exit status" "0" "$status"
check "images and sounds the game reads: the read-back counts them" "1" \
  "$(grep -c 'read back, 2 entries as in the folder, 1 image(s) and 1 sound(s) read as the game reads them$' <<<"$out")"
cp "$work/reads.zip" "$work/reads.before"
# A PNG cut short in a copy, a text file saved as a WAV, a wide background
# that is not a PNG: each fails the read-back by its member's name.
head -c 60 "$g/good.png" >"$g/textures/GAMEDATA/T.HOG/WALL.TDX.png"
run_tool_in "$g" pack --out ../reads.zip .
check "a PNG cut short: exit status" "1" "$status"
check "a PNG cut short: the member named" "1" \
  "$(grep -c '^tovik_mod_tool: .*reads.zip: member textures/GAMEDATA/T.HOG/WALL.TDX.png is an image the game cannot read (.*)$' <<<"$err")"
check "a PNG cut short: the older archive stays" "same" \
  "$(cmp -s "$work/reads.zip" "$work/reads.before" && echo same || echo changed)"
check "a PNG cut short: no temporary file left" "" "$(ls "$work" | grep -F '.tmp')"
cp "$g/good.png" "$g/textures/GAMEDATA/T.HOG/WALL.TDX.png"
printf 'not a sound at all\n' >"$g/sounds/ZMEDIA/X.VPK.wav"
run_tool_in "$g" pack --out ../reads.zip .
check "a text file saved as a WAV: the member named" "1|1" \
  "$status|$(grep -c '^tovik_mod_tool: .*reads.zip: member sounds/ZMEDIA/X.VPK.wav is a sound the game cannot read (not a WAV or Ogg Vorbis file)$' <<<"$err")"
rm "$g/sounds/ZMEDIA/X.VPK.wav"
printf 'wide.menu=w/menu.png\n' >>"$g/manifest.txt"
printf 'GIF89a' >"$g/w/menu.png"
run_tool_in "$g" pack --out ../reads.zip .
check "a wide background that is no PNG: the member named" "1|1" \
  "$status|$(grep -c '^tovik_mod_tool: .*reads.zip: member w/menu.png is a wide background image the game cannot read (.*)$' <<<"$err")"

# Two folders: the second is packed only when the first succeeded.
rm -f "$p/mods/Beta.zip"
run_tool_in "$p" pack mods/Nope mods/Beta
check "a failed first folder stops the run" "no" "$([[ -e "$p/mods/Beta.zip" ]] && echo yes || echo no)"

# --- pack --platform tesk ----------------------------------------------------
t="$work/tesk"
python3 "$here/../export/make_sound_disc.py" "$t/root" || failures=$((failures + 1))
xorriso -as mkisofs -quiet -o "$t/disc.iso" "$t/root" 2>/dev/null || failures=$((failures + 1))
m="$t/mods/Hand"
mkdir -p "$m/textures/a" "$m/sounds/GAMEDATA/TOKYO/SND.HOG" "$m/w" "$t/out"
printf 'name=Hand\naudio_overrides=SHOT.QSN = sounds\\GAMEDATA\\TOKYO\\SND.HOG\\SHOT.QSN.ogg, X=sounds/loud.wav\r\nwide.menu=w/wide.png\n' >"$m/manifest.txt"
/usr/bin/python3 -c 'import sys
from PIL import Image
Image.new("RGBA", (100, 50), (10, 200, 30, 255)).save(sys.argv[1] + "/textures/a/x.TDX.png")
Image.new("RGBA", (3, 3), (10, 200, 30, 254)).save(sys.argv[1] + "/textures/a/y.TDX.png")
Image.new("RGBA", (1920, 1080), (1, 2, 3, 255)).save(sys.argv[1] + "/w/wide.png")' "$m"
sox -D -n -r 44100 -c 2 -b 16 "$t/stereo.wav" synth 0.3 sine 400 sine 500
oggenc -Q -o "$m/sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN.ogg" "$t/stereo.wav"
sox -D -n -r 96000 -c 2 -b 16 "$m/sounds/loud.wav" synth 0.1 sine 300
# A sounds/ file replaces the bank sound of its key with no audio_overrides
# line, as the game and check-sounds read it: it takes that sound's rate.
mkdir -p "$m/sounds/GAMEDATA/MADEUP/SND.HOG/WEPS.BNK"
sox -D -n -r 96000 -c 2 -b 16 "$m/sounds/GAMEDATA/MADEUP/SND.HOG/WEPS.BNK/0.wav" synth 0.1 sine 350
run_tool_in "$t" pack --platform tesk --iso disc.iso --out out/Hand.zip mods/Hand
check "tesk: exit status" "0" "$status"
check "tesk: lines" "  tesk: warning: sounds/loud.wav replaces no disc sound; kept at its own rate (at most 48000 Hz)
  tesk: 3 sound(s) as 16-bit WAV at the game's rates (1 OGG decoded; 0.1 MB -> 0.0 MB); 1 at their own rate
  tesk: 1 wide background image(s) kept as PNGs at their aspect (1 scaled to 960 px wide)
  tesk: 2 texture(s) converted (1 BC1, 1 BC3; 2 resized; largest side 64 px): 0.0 MB as RGBA8 with mips -> 0.0 MB of blocks
@ROOT@/out/Hand.zip: \"Hand\", 7 file(s), $(find "$m" -type f -printf '%s\n' | awk '{s+=$1} END {print s}') bytes -> $(stat -c %s "$t/out/Hand.zip") bytes (6 deflated, 1 stored); read back, 6 entries as in the folder, 3 image(s) and 3 sound(s) read as the game reads them
  note: no game_version= in the manifest (this game is QRVM-51830)" "$out"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$t/out/Hand.zip" "$t/un"
check "tesk: unzip -t accepts the archive" "0" "$(unzip -tq "$t/out/Hand.zip" >/dev/null 2>&1; echo $?)"
check "tesk: the Ogg replacing a 22050 Hz mono sound" "22050 1" \
  "$(soxi -r "$t/un/sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN.wav") $(soxi -c "$t/un/sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN.wav")"
check "tesk: a 96 kHz file replacing nothing, capped" "48000 2 2" "$(wav_facts "$t/un/sounds/loud.wav" | cut -d' ' -f1,2,4)"
check "tesk: a sounds/ file takes its bank sound's rate and channels" "44100 1" \
  "$(soxi -r "$t/un/sounds/GAMEDATA/MADEUP/SND.HOG/WEPS.BNK/0.wav") $(soxi -c "$t/un/sounds/GAMEDATA/MADEUP/SND.HOG/WEPS.BNK/0.wav")"
check "tesk: the DDS files and the wide PNG as PIL opens them" "textures/a/x.TDX.dds DDS 64 32 RGBA
textures/a/y.TDX.dds DDS 4 4 RGBA
w/wide.png PNG 960 540 RGBA" "$(cd "$t/un" && /usr/bin/python3 -c 'import sys
from PIL import Image
for f in sys.argv[1:]:
    im = Image.open(f); print(f, im.format, im.size[0], im.size[1], im.mode)' textures/a/x.TDX.dds textures/a/y.TDX.dds w/wide.png)"
check "tesk: the manifest" "name=Hand
audio_overrides=SHOT.QSN = sounds\\GAMEDATA\\TOKYO\\SND.HOG\\SHOT.QSN.wav, X=sounds/loud.wav
wide.menu=w/wide.png
platform=tesk
notes.tesk=packed by tovik_mod_tool pack --platform tesk: 2 textures as BC1/BC3 (DXT1/DXT5) with mips, power-of-two, at most 1024 px a side (0.0 MB); 3 sound(s) as 16-bit WAV at the game's rates (1 OGG decoded; 0.1 MB -> 0.0 MB)" "$(tr -d '\r' <"$t/un/manifest.txt")"
check "tesk: the carriage return of the audio_overrides line stays, the added keys take it too" "3" "$(grep -c $'\r$' "$t/un/manifest.txt")"

# With a disc, the read-back fits each sounds/ file to the disc sound it
# replaces as the game does: a file longer than the half hour a looping
# sample's replacement may last fails the pack, named; without the disc to
# fit it to, the file is only decoded.
l="$t/mods/Loop"
mkdir -p "$l/sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK"
printf 'name=Loop\n' >"$l/manifest.txt"
sox -D -n -r 1000 -c 1 -b 16 "$l/sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1.wav" trim 0 1801
run_tool_in "$t" pack --iso disc.iso --out out/Loop.zip mods/Loop
check "a looping sample's replacement past half an hour: named" "1|tovik_mod_tool: @ROOT@/out/Loop.zip: member sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1.wav is a sound the game cannot play as GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1 (the file lasts 1801.00 s, longer than the 1800 s a looping sound may last)" "$status|$err"
run_tool_in "$t" pack --iso nodisc.iso --out out/Loop.zip mods/Loop
check "the same without a disc: packed" "0" "$status"

run_tool_in "$t" pack --platform tesk --iso nodisc.iso --out out/Hand2.zip mods/Hand
check "tesk without a disc: exit status" "0" "$status"
check "tesk without a disc: the warning" "  tesk: warning: no disc image (Cannot open nodisc.iso); each sound is kept at its own rate and channels (at most 48000 Hz stereo); the game resamples at load" "$(head -n 1 <<<"$out")"

finish
