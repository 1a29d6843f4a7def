#!/usr/bin/env bash
# The mod tool's check commands end to end: validate, check-models and
# check-sounds on a mods folder of folders and an Info-ZIP archive against
# an xorriso disc image, comparing every printed line and the exit statuses.
# Images come from PIL and ImageMagick, sounds from sox and oggenc, MPEG-2
# and MP4 pictures from ffmpeg.
#
#   mod_tool_check_commands.sh WORK_FOLDER -- [RUNNER...] TOOL
#
# RUNNER is empty on Linux and the Wine runner in the cross build, so the
# Windows tool meets the same fixtures. Exit status: 0 when every check held.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# < 3)) || [[ "$2" != "--" ]]; then
  echo "usage: mod_tool_check_commands.sh WORK_FOLDER -- [RUNNER...] TOOL" >&2
  exit 2
fi
work="$1"
shift 2
tool=("$@")
python=/usr/bin/python3
for needed in zip xorriso convert sox oggenc ffmpeg; do
  if ! command -v "$needed" >/dev/null 2>&1; then
    echo "mod_tool_check_commands: $needed is needed (scripts/packages/mod_tool.txt)" >&2
    exit 1
  fi
done
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
source "$here/../mod_tool_script_support.sh"

run() {
  run_tool_in "$work" "$@"
}
png() {  # PATH WIDTH HEIGHT
  mkdir -p "$(dirname "$1")"
  "$python" -c "import sys; from PIL import Image; Image.new('RGBA', ($2, $3), (9, 80, 200, 255)).save(sys.argv[1])" "$1"
}
wav() {  # PATH RATE CHANNELS SECONDS
  mkdir -p "$(dirname "$1")"
  sox -n -r "$2" -c "$3" -b 16 "$1" synth "$4" sine 440
}
mpeg2() {  # PATH PICTURES RATE ASPECT
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=64x48:rate=$3" -frames:v "$2" \
    -c:v mpeg2video -aspect "$4" -f mpeg2video "$1"
}

# --- the disc ------------------------------------------------------------------
mpeg2 "$work/intro.m2v" 60 30000/1001 4:3
"$python" "$here/make_check_fixture.py" "$work/disc" "$work/intro.m2v" || failures=$((failures + 1))
xorriso -as mkisofs -quiet -o "$work/disc.iso" "$work/disc/root" 2>/dev/null || failures=$((failures + 1))
iso=(--iso disc.iso --settings settings.txt)

# --- the mods --------------------------------------------------------------------
mods="$work/mods"
file "$mods/art/manifest.txt" "name=art" "priority=5" "wide.menu=w/wide.png, w/square.png"
png "$mods/art/w/wide.png" 1280 720
png "$mods/art/w/square.png" 1024 768
png "$mods/art/textures/by-hash/00000000000000aa.png" 64 64
convert -size 16x16 gradient:red-blue -define dds:compression=dxt1 -define dds:mipmaps=0 \
  "$mods/art/textures/by-hash/00000000000000bb.dds"
png "$mods/art/textures/GAMEDATA/COMMON/NOPE.HOG/X.TDX.png" 8 8
file "$mods/art/files/GAMEDATA/COMMON/PLAIN.DAT" "x"
file "$mods/art/files/GAMEDATA/COMMON/NONE.DAT" "x"

snd="$work/zipped/snd"
file "$snd/manifest.txt" "name=snd" "audio_volume=150" "audio_overrides=THIRD=a.ogg, SHOT.QSN=a.ogg" \
  "data_overrides=o.ini" "movie_overrides=INTRO=long.m2v+s.wav, CLIP=c.mp4"
wav "$work/a.wav" 44100 2 0.5
oggenc -Q -o "$snd/a.ogg" "$work/a.wav"
wav "$snd/sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN.wav" 8000 1 1
wav "$snd/sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1.wav" 22050 1 0.25
file "$snd/o.ini" "[weapon 1]" "clip = 31" "[weapon 3]" "clip = 1" "[weapon socomsilenced]" "clips = 9"
mpeg2 "$snd/long.m2v" 90 25 16:9
wav "$snd/s.wav" 22050 1 1
# VP9 in MP4: what Wine's Media Foundation reads through its GStreamer
# plugins.
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 30 \
  -c:v libvpx-vp9 -pix_fmt yuv420p "$snd/c.mp4"
(cd "$snd" && zip -q -r "$mods/snd.zip" .) || failures=$((failures + 1))

file "$mods/mdl/manifest.txt" "name=mdl" "overrides=models/*, sounds/X"
file "$mods/mdl/files/GAMEDATA/COMMON/PLAIN.DAT" "not in its overrides="
file "$mods/mdl/models/GAMEDATA/COMMON/WPNHOG.HOG.gltf" "{}"
file "$mods/mdl/models/GAMEDATA/M01/X.WXM.gltf" "{}"

# --- validate -------------------------------------------------------------------
run validate "${iso[@]}" --mods mods
expected="$(cat <<'END'
Mods folder @ROOT@/mods: 3 enabled mod(s)
  mod art "art" priority 5: 7 file(s)
  warning: unused (shadowed): files/GAMEDATA/COMMON/PLAIN.DAT from art (priority 5) shadows mdl (priority 0)
  mod mdl "mdl" priority 0: 3 file(s)
  mod snd "snd" priority 0: 6 file(s), 3 data field(s)
  warning: mdl: overrides= SOUNDS/X matches nothing the folder holds
  snd: audio volume 150% (audio_volume=)
Checking 16 entries against the disc
  warning: files/GAMEDATA/COMMON/NONE.DAT <- art: unused, replaces nothing (No disc file GAMEDATA/COMMON/NONE.DAT)
  warning: textures/GAMEDATA/COMMON/NOPE.HOG/X.TDX <- art: unused, replaces nothing (No disc file GAMEDATA/COMMON/NOPE.HOG/X.TDX)
  ERROR: models/GAMEDATA/COMMON/WPNHOG.HOG <- mdl: refused (not a gun part key (<gun archive>/<X>.HOG/<member>)); the disc's model is drawn
  ERROR: models/GAMEDATA/M01/X.WXM <- mdl: refused (No disc file GAMEDATA/M01/X.WXM); the disc's model is drawn
  audio_overrides THIRD <- snd: 44100 Hz x2, 0.50 s, volume 150% -> 1 disc sound(s) named, 1 supplied: GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/2 (96000 Hz mono bank sample, 0.00 s) (fitted to 96000 Hz x1)
  audio_overrides SHOT.QSN <- snd: 44100 Hz x2, 0.50 s, volume 150% -> 1 disc sound(s) named, 0 supplied (fitted to 22050 Hz x1)
  warning: audio_overrides SHOT.QSN <- snd: unused, every sound it names comes from another entry
  note: audio_overrides SHOT.QSN <- snd: 1 named sound(s) come from snd's sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN instead: GAMEDATA/TOKYO/SND.HOG/SHOT.QSN
@CLIP@
  movie_overrides INTRO.MVX <- snd: picture long.m2v 64x48 25.000 fps, display 1.78:1, 90 pictures, 3.60 s (original 2.00 s), sound s.wav 22050 Hz x1, 1.00 s (played at 48000 Hz stereo, volume 150%)
  warning: movie_overrides INTRO.MVX <- snd: s.wav: 1.00 s of sound under 3.60 s of picture (silence after it)
  note: movie_overrides INTRO.MVX <- snd: long.m2v: wider than 4:3: letterboxed in the 4:3 frame, drawn at its aspect in the wide one
  note: movie_overrides INTRO.MVX <- snd: long.m2v: shown at the player's 29.97 pictures a second (25.000 fps: pictures repeated)
  note: movie_overrides INTRO.MVX <- snd: the movie lasts 3.60 s against the original's 2.00 s: it ends (and the game goes on) when its picture ends; the disc's subtitles keep the original's timing (give a .sub to retime them)
  wide.menu w/wide.png <- art: 1280x720
  wide.menu w/square.png <- art: 1024x768
  warning: wide.menu w/square.png <- art: 1024x768 is not wider than 4:3; it is never drawn
Checked 2 wide background image(s) (MODDING.md "Wide backgrounds")
Data overrides (gameplay: the LAN / online gameplay policies need the host's set):
  warning: data weapon 3 clip <- snd (o.ini line 4): unused, record 3 is past the 3 records
  note: data weapon SOCOMSILENCED clips <- snd (o.ini line 6): 2 records have the key SOCOMSILENCED; every one is changed
  WEAPONS.WDB record 1 SocomSilenced clip: 30 -> 31 (snd)
  WEAPONS.WDB record 1 SocomSilenced clips: 0 -> 9 (snd)
  WEAPONS.WDB record 2 socomsilenced clips: 0 -> 9 (snd)
Checked 1 texture image(s), 2 by-hash image(s) (matched by content at run time; not checked against the disc), 2 model(s) (0 skinned on the GPU, 0 on the CPU), 4 sound(s), 2 movie(s), 2 file(s), 3 data field(s)
Texture memory per level (RGBA8 with mips as uploaded; COMMON and by-hash images count in every level):
  level         images PC (no cap)  Tesk (64 MB cap)                  CDRAM      RAM
                                                                     128 MB   512 MB
  (any level)        2      0.0 MB  full size: 0.0 MB                    1%       1%
Largest images:
  textures/by-hash/00000000000000aa <- art: 64x64, 0.0 MB
  textures/by-hash/00000000000000bb <- art: 16x16, 0.0 MB
@COUNTS@
END
)"
# .mp4 pictures decode only where the platform has a movie decoder: Media
# Foundation on Windows (here Wine); elsewhere the player's refusal.
if ((${#tool[@]} > 1)); then
  clip="  movie_overrides CLIP.MVX <- snd: picture c.mp4 64x48 codec 30323449 30.000 fps (Media Foundation), display 1.33:1, 30 pictures, 1.00 s (original 2.00 s), sound the disc movie's (c.mp4 has none)
  note: movie_overrides CLIP.MVX <- snd: c.mp4: shown at the player's 29.97 pictures a second (30.000 fps: pictures dropped, by their times)
  note: movie_overrides CLIP.MVX <- snd: the movie lasts 1.00 s against the original's 2.00 s: it ends (and the game goes on) when its picture ends; the disc's subtitles keep the original's timing (give a .sub to retime them)"
  counts="validate: 2 error(s), 8 warning(s), 7 note(s)"
else
  clip="  ERROR: movie_overrides CLIP.MVX <- snd: refused (c.mp4: this platform has no .mp4 movie decoder (research/MODDING.md \"Platform movie decoders\")); the disc's movie plays"
  counts="validate: 3 error(s), 8 warning(s), 5 note(s)"
fi
expected="${expected/@CLIP@/$clip}"
expected="${expected/@COUNTS@/$counts}"
check "validate" "$expected" "$out"
check "validate: exit status" "1" "$status"
check "validate: standard error" "" "$err"

run validate "${iso[@]}" --mods mods --match plain art
check "validate art --match plain" "Mods folder @ROOT@/mods: 1 enabled mod(s)
  skipped mdl: disabled in the settings (mod.mdl=0)
  skipped snd: disabled in the settings (mod.snd=0)
  mod art \"art\" priority 5: 7 file(s)
Checking 5 entries against the disc
  wide.menu w/wide.png <- art: 1280x720
  wide.menu w/square.png <- art: 1024x768
  warning: wide.menu w/square.png <- art: 1024x768 is not wider than 4:3; it is never drawn
Checked 2 wide background image(s) (MODDING.md \"Wide backgrounds\")
Checked 0 texture image(s), 0 by-hash image(s) (matched by content at run time; not checked against the disc), 0 model(s) (0 skinned on the GPU, 0 on the CPU), 0 sound(s), 0 movie(s), 1 file(s), 0 data field(s)
validate: 0 error(s), 1 warning(s), 0 note(s)" "$out"
check "validate art: warnings pass" "0" "$status"
run validate "${iso[@]}" --mods mods --match plain --strict art
check "validate art --strict: warnings fail" "1" "$status"

run validate "${iso[@]}" --mods mods art nobody
check "validate: an unknown folder" "" "$out"
check "validate: its error" "tovik_mod_tool: no mod folder NOBODY in @ROOT@/mods" "$err"

# --- check-sounds and check-models -----------------------------------------------
run check-sounds "${iso[@]}" --mods mods
expected="$(cat <<'END'
accepted: GAMEDATA/TOKYO/SND.HOG/SHOT.QSN <- snd (SHOT.QSN.wav): 8000 Hz x1, 1.00 s -> the original's 22050 Hz x1; 1.00 s against the original's 0.01 s (a stream the game does not loop is cut / padded to the original's length); volume 150%
accepted: GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1 <- snd (1.wav): 22050 Hz x1, 0.25 s -> bank sample 1 at 48000 Hz mono; 0.25 s against the original's 0.00 s (a looping sample: its own length, looped whole); sounds: SIXTEEN_CHARS_AB; volume 150%
accepted: audio_overrides THIRD <- snd (a.ogg): 44100 Hz x2, 0.50 s, volume 150% -> 1 disc sound(s) named, 1 supplied: GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/2 (96000 Hz mono bank sample, 0.00 s) (fitted to 96000 Hz x1)
accepted: audio_overrides SHOT.QSN <- snd (a.ogg): 44100 Hz x2, 0.50 s, volume 150% -> 1 disc sound(s) named, 0 supplied (fitted to 22050 Hz x1)
  note: 1 named sound(s) come from snd's sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN instead: GAMEDATA/TOKYO/SND.HOG/SHOT.QSN
4 sound(s): 4 accepted, 0 refused
END
)"
check "check-sounds" "$expected" "$out"
check "check-sounds: exit status" "0" "$status"

run check-models "${iso[@]}" --mods mods
check "check-models" "mod art \"art\" priority 5: 7 file(s)
conflict: files/GAMEDATA/COMMON/PLAIN.DAT from art (priority 5) shadows mdl (priority 0)
mod mdl \"mdl\" priority 0: 3 file(s)
mod snd \"snd\" priority 0: 6 file(s), 3 data field(s)
models/GAMEDATA/COMMON/WPNHOG.HOG from mdl REFUSED (not a gun part key (<gun archive>/<X>.HOG/<member>)); the disc's model would be drawn
models/GAMEDATA/M01/X.WXM from mdl REFUSED (No disc file GAMEDATA/M01/X.WXM); the disc's model would be drawn
2 model(s): 0 accepted, 2 refused" "$out"
check "check-models: exit status" "1" "$status"

finish
