#!/usr/bin/env bash
# export-sounds end to end on an xorriso disc of QSN, VPK and SBlk bank
# fixtures (also inside nested HOG archives): every printed line and exit
# status, and the WAV files read back by soxi and Python's wave module
# against the sounds_index.csv rows that Python's csv module reads.
#
#   mod_tool_export_sounds.sh WORK_FOLDER -- [RUNNER...] TOOL
#
# Exit status: 0 when every check held.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# < 3)) || [[ "$2" != "--" ]]; then
  echo "usage: mod_tool_export_sounds.sh WORK_FOLDER -- [RUNNER...] TOOL" >&2
  exit 2
fi
work="$1"
shift 2
tool=("$@")
for needed in xorriso soxi python3; do
  if ! command -v "$needed" >/dev/null 2>&1; then
    echo "mod_tool_export_sounds: $needed is needed (scripts/packages/mod_tool.txt)" >&2
    exit 1
  fi
done
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
source "$here/../mod_tool_script_support.sh"

python3 "$here/make_sound_disc.py" "$work/root" || failures=$((failures + 1))
xorriso -as mkisofs -quiet -o "$work/disc.iso" "$work/root" 2>/dev/null || failures=$((failures + 1))

run_tool_in "$work" export-sounds --iso disc.iso --out mod gamedata/tokyo/snd.hog zmedia/music.hog \
  gamedata/outer.hog gamedata/plain.dat nothere
check "export-sounds: exit status" "0" "$status"
check "export-sounds: lines" "GAMEDATA/TOKYO/SND.HOG: 4 sound(s)
ZMEDIA/MUSIC.HOG: 1 sound(s)
GAMEDATA/OUTER.HOG: 3 sound(s)
GAMEDATA/PLAIN.DAT: 0 sound(s)
Exported 8 WAV(s) to @ROOT@/mod (2 undecodable, 1 path(s) not on the disc); index sounds_index.csv" "$out"
check "export-sounds: skipped items" "  GAMEDATA/TOKYO/SND.HOG/SHORT.QSN: not decodable (Not a QSNp file); skipped
  GAMEDATA/TOKYO/SND.HOG/RAW.QSN: named QSN but without its header (\"QSNp\"); not a sound the tool can decode; skipped
  No disc file nothere; skipped" "$err"
check "the index as Python's csv reads it" "key,format,rate,channels,frames,seconds,file,sounds
GAMEDATA/TOKYO/SND.HOG/SHOT.QSN,QSN,22050,1,280,0.0126984,sounds/GAMEDATA/TOKYO/SND.HOG/SHOT.QSN.wav,
GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/0,BNK,44100,1,84,0.00190476,sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/0.wav,FIRST #4
GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1,BNK-loop,48000,1,112,0.00233333,sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1.wav,SIXTEEN_CHARS_AB
GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/2,BNK,96000,1,56,0.000583333,sounds/GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/2.wav,THIRD
ZMEDIA/MUSIC.HOG/X.VPK,VPK,44100,2,56000,1.26984,sounds/ZMEDIA/MUSIC.HOG/X.VPK.wav,
GAMEDATA/OUTER.HOG/INNER.HOG/WEPS.BNK/0,BNK,44100,1,84,0.00190476,sounds/GAMEDATA/OUTER.HOG/INNER.HOG/WEPS.BNK/0.wav,FIRST #4
GAMEDATA/OUTER.HOG/INNER.HOG/WEPS.BNK/1,BNK-loop,48000,1,112,0.00233333,sounds/GAMEDATA/OUTER.HOG/INNER.HOG/WEPS.BNK/1.wav,SIXTEEN_CHARS_AB
GAMEDATA/OUTER.HOG/INNER.HOG/WEPS.BNK/2,BNK,96000,1,56,0.000583333,sounds/GAMEDATA/OUTER.HOG/INNER.HOG/WEPS.BNK/2.wav,THIRD" \
  "$(python3 -c 'import csv, sys
for row in csv.reader(open(sys.argv[1], newline="")): print(",".join(row))' "$work/mod/sounds_index.csv")"
check "the index has no carriage returns" "0" "$(tr -cd '\r' <"$work/mod/sounds_index.csv" | wc -c)"
# Every row's WAV holds what the row says, as Python's wave and soxi read it.
check "every WAV as its row says" "" "$(python3 -c 'import csv, sys, wave, os
for row in list(csv.DictReader(open(sys.argv[1], newline=""))):
    w = wave.open(os.path.join(sys.argv[2], row["file"]))
    got = (w.getframerate(), w.getnchannels(), w.getnframes(), w.getsampwidth())
    want = (int(row["rate"]), int(row["channels"]), int(row["frames"]), 2)
    if got != want: print(row["key"], got, want)' "$work/mod/sounds_index.csv" "$work/mod")"
vpk="$work/mod/sounds/ZMEDIA/MUSIC.HOG/X.VPK.wav"
check "soxi reads the VPK stream's WAV" "44100 2 56000 16" "$(soxi -r "$vpk") $(soxi -c "$vpk") $(soxi -s "$vpk") $(soxi -b "$vpk")"

# A second run appends its rows under the one header; --match picks samples.
run_tool_in "$work" export-sounds --iso disc.iso --out mod --match weps.bnk/1 gamedata/tokyo/snd.hog
check "--match: lines" "GAMEDATA/TOKYO/SND.HOG: 1 sound(s)
Exported 1 WAV(s) to @ROOT@/mod (0 undecodable, 0 path(s) not on the disc); index sounds_index.csv" "$out"
check "the second run's row follows the first run's, one header" "1 9 GAMEDATA/TOKYO/SND.HOG/WEPS.BNK/1" \
  "$(grep -c '^key,' "$work/mod/sounds_index.csv") $(($(wc -l <"$work/mod/sounds_index.csv") - 1)) $(tail -n 1 "$work/mod/sounds_index.csv" | cut -d, -f1)"

run_tool_in "$work" export-sounds --iso disc.iso --out mod2 nothere gamedata/none.hog
check "every path missing: exit status" "1" "$status"
check "every path missing: summary" "Exported 0 WAV(s) to @ROOT@/mod2 (0 undecodable, 2 path(s) not on the disc); index sounds_index.csv" "$out"

finish
