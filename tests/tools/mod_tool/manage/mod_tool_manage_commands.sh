#!/usr/bin/env bash
# The mod tool's management commands end to end: list, conflicts, enable,
# disable, volume, move and declare run on mods folders of folders and of
# archives that Info-ZIP zip makes, from working folders made for each case,
# comparing what they print, their exit statuses and the bytes of the
# settings files and manifests they leave.
#
#   mod_tool_manage_commands.sh WORK_FOLDER -- [RUNNER...] TOOL
#
# RUNNER is empty on Linux and the Wine runner in the cross build, so the
# Windows tool meets the same fixtures. Exit status: 0 when every check held.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# < 3)) || [[ "$2" != "--" ]]; then
  echo "usage: mod_tool_manage_commands.sh WORK_FOLDER -- [RUNNER...] TOOL" >&2
  exit 2
fi
work="$1"
shift 2
tool=("$@")
for needed in zip unzip; do
  if ! command -v "$needed" >/dev/null 2>&1; then
    echo "mod_tool_manage_commands: $needed is needed (scripts/packages/mod_tool.txt)" >&2
    exit 1
  fi
done
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

source "$here/../mod_tool_script_support.sh"

# run FOLDER ARGS...: runs the tool in FOLDER (see run_tool_in).
run() {
  run_tool_in "$@"
}

# raw PATH TEXT: writes the text's bytes as printf reads them, nothing added.
raw() {
  mkdir -p "$(dirname "$1")"
  printf "$2" >"$1"
}
# zipped ARCHIVE FOLDER: an Info-ZIP archive of FOLDER's contents (its
# entries relative to FOLDER), with its folder entries and extra fields.
zipped() {
  local archive="$1" from="$2"
  rm -f "$archive"
  (cd "$from" && zip -q -r "$archive" .) || {
    echo "FAIL: zip could not make $archive"
    failures=$((failures + 1))
  }
}
case_folder() {
  local folder="$work/cases/$1"
  rm -rf "$folder"
  mkdir -p "$folder/mods"
  echo "$folder"
}
bytes_of() { [[ -f "$1" ]] && od -An -c "$1" || echo "(no file)"; }
# expect_lines WHAT PATH LINES...: the file holds exactly the lines, each
# ended by a line feed alone.
expect_lines() {
  local what="$1" path="$2"
  shift 2
  check "$what" "$(printf '%s\n' "$@" | od -An -c)" "$(bytes_of "$path")"
}

notice="written to local/port_settings.txt (applies at the next level of a running game, else at its start)"
header="# Port-only settings (tovik_play; docs/playing.md \"Port settings\")"

# --- list and conflicts on a folder of folders and archives -------------------
gold="$(case_folder gold)"
m="$gold/mods"
file "$m/Alpha/manifest.txt" "name=Alpha Pack" "version=2.0" "author=Ann" \
  "description=Sharper level textures" "priority=10" "game_version=qrvm_518.30" "platform=PC" \
  "notes.credits=thanks to Bob" "notes.about=see the readme" \
  "overrides=GAMEDATA/L1/TEX.HOG, GAMEDATA/COMMON" "wide.title=wide/left.png,wide/right.png"
raw "$m/Alpha/textures/GAMEDATA/L1/TEX.HOG/FOO.TDX.png" "a"
raw "$m/Alpha/textures/GAMEDATA/L1/TEX.HOG/BAR.TDX.png" "b"
raw "$m/Alpha/files/GAMEDATA/COMMON/WEAPONS.WDB" "w"
raw "$m/Alpha/files/GAMEDATA/L2/DATA.POP" "undeclared"
raw "$m/Alpha/wide/left.png" "l"
raw "$m/Alpha/wide/right.png" "r"
staging="$work/staging/bravo"
file "$staging/Bravo/manifest.txt" "name=Bravo" "priority=5" "game_version=PS2-OTHER" \
  "audio_volume=80" "audio_overrides=WEPS.BNK/3=audio/shot.wav" "wide.title=wide/t.png"
raw "$staging/Bravo/textures/GAMEDATA/L1/TEX.HOG/FOO.TDX.png" "B"
raw "$staging/Bravo/audio/shot.wav" "RIFF"
raw "$staging/Bravo/wide/t.png" "t"
zipped "$m/Bravo.zip" "$staging"
staging="$work/staging/charlie"
file "$staging/manifest.txt" "name=Charlie" "enabled=0" "priority=5"
raw "$staging/models/GAMEDATA/L1/L1.WXM.gltf" "{}"
zipped "$m/Charlie.zip" "$staging"
mkdir -p "$m/Delta/files"
file "$m/Echo/manifest.txt" "version=1"
file "$m/Foxtrot/manifest.txt" "name=Foxtrot" "priority=1"
raw "$m/Foxtrot/files/README.TXT" "f"
zipped "$m/alpha.zip" "$m/Foxtrot"
file "$gold/local/port_settings.txt" "mod.charlie=1" "mod.Foxtrot=0" "mod.Ghost=1" \
  "mod_volume.bravo=150" "mod_volume.Ghost=20"

run "$gold" list
check "list: a folder of folders and archives" 'Mods folder @ROOT@/mods: 7 mod(s) (3 choice(s) from local/port_settings.txt)
  Alpha: "Alpha Pack" 2.0 by Ann, priority 10, enabled
      Sharper level textures
      game_version: qrvm_518.30
      platform: pc
      notes.about: see the readme
      notes.credits: thanks to Bob
      overrides: GAMEDATA/L1/TEX.HOG, GAMEDATA/COMMON
      used: 1 files, 2 textures
  Bravo [Bravo.zip]: "Bravo", priority 5, enabled
      game_version: PS2-OTHER (NOT this game)
      overrides: (undeclared: everything in the folder)
      audio_overrides: WEPS.BNK/3=audio/shot.wav
      audio volume: 150% (mod_volume.Bravo= in the settings; the manifest'"'"'s 80%)
      used: 1 audio
  Charlie [Charlie.zip]: "Charlie", priority 5, enabled (mod.Charlie=1 in the settings)
      overrides: (undeclared: everything in the folder)
      used: 1 models
  Foxtrot: "Foxtrot", priority 1, disabled (mod.Foxtrot=0 in the settings)
      overrides: (undeclared: everything in the folder)
  alpha: INVALID (a mod named alpha is already in the mods folder (the folder is used))
  Delta: INVALID (no manifest.txt)
  Echo: INVALID (manifest has no name)
Bravo: made for game_version=PS2-OTHER (this game is QRVM-51830); used anyway
Charlie: enabled in the settings (mod.Charlie=1) over its manifest'"'"'s enabled=0
skipped Delta: no manifest.txt
skipped Echo: manifest has no name
skipped Foxtrot: disabled in the settings (mod.Foxtrot=0)
skipped alpha.zip: a mod named alpha is already in the mods folder (the folder is used)
Alpha: ignored files/GAMEDATA/L2/DATA.POP (not in its manifest'"'"'s overrides=)
mod Alpha "Alpha Pack" 2.0 priority 10: 5 file(s)
conflict: textures/GAMEDATA/L1/TEX.HOG/FOO.TDX from Alpha (priority 10) shadows Bravo (priority 5)
conflict: wide.title from Alpha (priority 10) shadows Bravo (priority 5)
mod Bravo "Bravo" priority 5: 2 file(s)
mod Charlie "Charlie" priority 5: 1 file(s)
Resolution order (first wins, then the disc): Alpha (10) Bravo (5) Charlie (5)
files GAMEDATA/COMMON/WEAPONS.WDB <- Alpha
textures GAMEDATA/L1/TEX.HOG/BAR.TDX <- Alpha
textures GAMEDATA/L1/TEX.HOG/FOO.TDX <- Alpha (shadows Bravo)
models GAMEDATA/L1/L1.WXM <- Charlie
audio WEPS.BNK/3 <- Bravo
wide.title <- Alpha: 2 image(s) (shadows Bravo)' "$out"
check "list: exit status" "0" "$status"

gold_conflicts="ignored: Alpha: ignored files/GAMEDATA/L2/DATA.POP (not in its manifest's overrides=)
shadowed: textures/GAMEDATA/L1/TEX.HOG/FOO.TDX from Alpha (used) over Bravo
shadowed: wide.title from Alpha (used) over Bravo
3 enabled mod(s): 2 shadowed entries, 0 layered, 1 ignored"
run "$gold" conflicts
check "conflicts: the report" "$gold_conflicts" "$out"
check "conflicts without --strict: exit status" "0" "$status"
run "$gold" conflicts --strict
check "conflicts --strict: the same report" "$gold_conflicts" "$out"
check "conflicts --strict with findings: exit status" "1" "$status"
run "$gold" list --strict
check "--strict does not change list's exit status" "0" "$status"

# One finding at a time: only what is shadowed or ignored fails --strict.
strict_folder="$(case_folder strict)"
strict_cases=(
  "layered only|0|1 entry of Q applies over P's replacement|P:files/GAMEDATA/L1/TEX.HOG Q:textures/GAMEDATA/L1/TEX.HOG/FOO.TDX.png"
  "shadowed only|1|shadowed: files/README.TXT from P (used) over Q|P:files/README.TXT Q:files/README.TXT"
  "ignored only|1|ignored: P: ignored textures/BY-HASH/XYZ.PNG (by-hash names are 16 hex digits)|P:textures/by-hash/XYZ.png Q:files/README.TXT"
  "nothing at all|0|2 enabled mod(s): 0 shadowed entries, 0 layered, 0 ignored|P:files/A.BIN Q:files/B.BIN"
)
for entry in "${strict_cases[@]}"; do
  IFS='|' read -r name expected_status expected_line layout <<<"$entry"
  rm -rf "$strict_folder/mods"
  file "$strict_folder/mods/P/manifest.txt" "name=P" "priority=2"
  file "$strict_folder/mods/Q/manifest.txt" "name=Q" "priority=1"
  for item in $layout; do raw "$strict_folder/mods/${item%%:*}/${item#*:}" "x"; done
  run "$strict_folder" conflicts --strict
  check "conflicts --strict, $name: exit status" "$expected_status" "$status"
  check "conflicts --strict, $name: the finding" "1" "$(grep -c -F -- "$expected_line" <<<"$out")"
  run "$strict_folder" conflicts
  check "conflicts, $name, without --strict: exit status" "0" "$status"
done

empty="$(case_folder empty)"
file "$empty/local/port_settings.txt" "mod.A=1" "mod.b=0" "Mod.C=1" "mods=1"
run "$empty" list
check "list of an empty folder with two choices" "Mods folder @ROOT@/mods: 0 mod(s) (2 choice(s) from local/port_settings.txt)
Resolution order (first wins, then the disc):" "$out"
run "$empty" list --mods nowhere --settings none.txt
check "list of a missing folder without settings" "Mods folder @ROOT@/nowhere: 0 mod(s)
no mods folder nowhere
Resolution order (first wins, then the disc):" "$out"
check "list of a missing folder: exit status" "0" "$status"
run "$empty" conflicts --mods nowhere --strict
check "conflicts leaves out the missing folder's note" "0 enabled mod(s): 0 shadowed entries, 0 layered, 0 ignored" "$out"
check "conflicts of a missing folder: exit status" "0" "$status"
check "reading a missing settings file creates nothing" "no" "$([[ -e "$empty/none.txt" || -e "$empty/none.txt.lock" ]] && echo yes || echo no)"

# Settings files that every reading command refuses before it prints.
bad="$(case_folder bad-settings)"
file "$bad/mods/Foo/manifest.txt" "name=Foo"
# Each case: the commands that fail on it, then the lines of the file.
bad_settings=(
  "a switch that is not 0 or 1|port settings: mod.Foo takes 0 or 1, not 'yes'|list,conflicts,move Foo up|mod.Foo=yes"
  "a volume of four digits|port settings: mod_volume.Foo takes a percent 0..400, not '0400'|list|mod_volume.Foo=0400"
  "a volume above 400|port settings: mod_volume.Foo takes a percent 0..400, not '401'|list|mod_volume.Foo=401"
  "a line without =|port settings: line 2 is not key=value|list,conflicts,move Foo up,enable Foo,disable Foo,volume Foo 50|mod.Foo=1|mod.Foo"
  "a line with = first|port settings: line 1 is not key=value|list,enable Foo|=1"
)
for entry in "${bad_settings[@]}"; do
  IFS='|' read -r name message commands _ <<<"$entry"
  IFS='|' read -r -a lines <<<"${entry#*|*|*|}"
  file "$bad/local/port_settings.txt" "${lines[@]}"
  before="$(bytes_of "$bad/local/port_settings.txt")"
  IFS=',' read -r -a command_list <<<"$commands"
  for command in "${command_list[@]}"; do
    read -r -a args <<<"$command"
    run "$bad" "${args[@]}"
    check "$command with $name" "tovik_mod_tool: $message|1|" "$err|$status|$out"
  done
  check "$name: the file is left as it was" "$before" "$(bytes_of "$bad/local/port_settings.txt")"
done
# enable only writes switches and reads no mod key: it mends a bad one.
file "$bad/local/port_settings.txt" "mod.FOO=yes" "mod_volume.Foo=0400"
run "$bad" enable Foo
expect_lines "enable over a bad switch line replaces it" "$bad/local/port_settings.txt" \
  "mod_volume.Foo=0400" "coop_partner=0" "fullscreen=0" "vsync=1" "mod.Foo=1"
file "$bad/local/port_settings.txt" "mod_volume.Foo= 75 " "Mod.Foo=0"
run "$bad" list
check "a volume with blanks around it reads, Mod.Foo is no switch" "      audio volume: 75% (mod_volume.Foo= in the settings; the manifest's 100%)
      used: nothing" "$(grep -A1 'audio volume' <<<"$out")"

# --- enable, disable and volume: the settings file before and after ---------
edits="$(case_folder edits)"
file "$edits/mods/Foo/manifest.txt" "name=Foo Mod" "enabled=0" "audio_volume=90"
file "$edits/mods/A/manifest.txt" "name=Mod A"
mkdir -p "$edits/mods/Nomani/files"
file "$edits/mods/a=b/manifest.txt" "name=Equals"
file "$edits/mods/Zed/manifest.txt" "name=Zed"
zipped "$edits/mods/Zipped.zip" "$edits/mods/Zed"
rm -rf "$edits/mods/Zed"
# Each case: what ~ the command ~ the settings lines before ("-" for no
# file) ~ the expected standard output ~ standard error ("USAGE" for the usage
# text) ~ exit status ~ the lines after ("=" for unchanged, "-" for still no
# file). Lines are separated by "^".
edit_cases=(
  "mod.foo and mod.FOO become one mod.Foo line~enable foo~# mine^mod.foo=1^vsync=0^mod.FOO=0~mod.Foo=1 (\"Foo Mod\"; its manifest says enabled=0)^$notice~~0~# mine^vsync=0^coop_partner=0^fullscreen=0^mod.Foo=1"
  "a line in the folder's spelling is changed in place~disable Foo~# c^mod.Foo=1^# end^coop_partner=1~mod.Foo=0 (\"Foo Mod\"; its manifest says enabled=0)^$notice~~0~# c^mod.Foo=0^# end^coop_partner=1^fullscreen=0^vsync=1"
  "a new key goes below its commented example~enable FOO~mod.foo=1^#mod.Foo=^x=1~mod.Foo=1 (\"Foo Mod\"; its manifest says enabled=0)^$notice~~0~#mod.Foo=^mod.Foo=1^x=1^coop_partner=0^fullscreen=0^vsync=1"
  "a new file with its header~enable Foo a~-~mod.Foo=1 (\"Foo Mod\"; its manifest says enabled=0)^mod.A=1 (\"Mod A\"; its manifest says enabled=1)^$notice~~0~$header^coop_partner=0^fullscreen=0^vsync=1^mod.Foo=1^mod.A=1"
  "a zipped mod is named by its archive~disable zipped~x=1~mod.Zipped=0 (\"Zed\"; its manifest says enabled=1)^$notice~~0~x=1^coop_partner=0^fullscreen=0^vsync=1^mod.Zipped=0"
  "disable A B: the line for A, then B is not found~disable A B~mod.A=1~mod.A=0 (\"Mod A\"; its manifest says enabled=1)~tovik_mod_tool: no mod folder B in mods~1~="
  "a mod without manifest~enable Nomani~mod.A=1~~tovik_mod_tool: Nomani has no valid manifest (no manifest.txt)~1~="
  "a folder name that cannot be a key~enable a=b~-~~tovik_mod_tool: the folder name 'a=b' cannot be a settings key~1~-"
  "an unknown mod and no file~disable Nope~-~~tovik_mod_tool: no mod folder Nope in mods~1~-"
  "volume 075 stores 75~volume foo 075~mod_volume.FOO=10^mod_volume.foo=20~mod_volume.Foo=75 (\"Foo Mod\"; its manifest says audio_volume=90)^$notice~~0~coop_partner=0^fullscreen=0^vsync=1^mod_volume.Foo=75"
  "volume 0~volume Foo 0~mod_volume.Foo=75~mod_volume.Foo=0 (\"Foo Mod\"; its manifest says audio_volume=90)^$notice~~0~mod_volume.Foo=0^coop_partner=0^fullscreen=0^vsync=1"
  "volume 400 into a new file~volume Foo 400~-~mod_volume.Foo=400 (\"Foo Mod\"; its manifest says audio_volume=90)^$notice~~0~$header^coop_partner=0^fullscreen=0^vsync=1^mod_volume.Foo=400"
  "volume 401~volume Foo 401~mod.Foo=1~~tovik_mod_tool: volume's percent is 0..400^USAGE~1~="
  "volume -1~volume Foo -1~mod.Foo=1~~tovik_mod_tool: volume's percent is 0..400^USAGE~1~="
  "volume 4000~volume Foo 4000~mod.Foo=1~~tovik_mod_tool: volume's percent is 0..400^USAGE~1~="
  "volume 7x~volume Foo 7x~mod.Foo=1~~tovik_mod_tool: volume's percent is 0..400^USAGE~1~="
  "volume without a percent~volume Foo~mod.Foo=1~~tovik_mod_tool: volume needs <mod folder> <percent>^USAGE~1~="
  "volume of a folder name that cannot be a key~volume a=b 50~-~~tovik_mod_tool: the folder name 'a=b' cannot be a settings key~1~-"
  "volume of an unknown mod~volume Nope 50~mod.Foo=1~~tovik_mod_tool: no mod folder Nope in mods~1~="
)
lines_of() { tr '^' '\n' <<<"${1//USAGE/$(usage_of volume)}"; }
for entry in "${edit_cases[@]}"; do
  IFS='~' read -r name command before expected_out expected_err expected_status after <<<"$entry"
  rm -rf "$edits/local"
  if [[ "$before" != "-" ]]; then
    mkdir -p "$edits/local"
    lines_of "$before" >"$edits/local/port_settings.txt"
  fi
  old="$(bytes_of "$edits/local/port_settings.txt")"
  read -r -a args <<<"$command"
  run "$edits" "${args[@]}"
  check "$name: standard output" "$(lines_of "$expected_out")" "$out"
  check "$name: standard error" "$(lines_of "$expected_err")" "$err"
  check "$name: exit status" "$expected_status" "$status"
  case "$after" in
    "=") check "$name: the file is unchanged" "$old" "$(bytes_of "$edits/local/port_settings.txt")" ;;
    "-") check "$name: nothing is created" "no" "$([[ -e "$edits/local" ]] && echo yes || echo no)" ;;
    *) check "$name: the file after" "$(lines_of "$after" | od -An -c)" "$(bytes_of "$edits/local/port_settings.txt")" ;;
  esac
done

# --- move --------------------------------------------------------------------
moves="$(case_folder moves)"
reset_moves() {
  rm -rf "$moves/mods" "$moves/local" "$work/staging/x"
  file "$moves/mods/A/manifest.txt" "name=A" "priority=10"
  file "$moves/mods/B/manifest.txt" "name=B" "priority=5"
  # C's manifest has CRLF line ends, which its rewrite keeps.
  raw "$moves/mods/C/manifest.txt" 'name=C\r\npriority=0\r\n'
  mkdir -p "$moves/mods/Broken"
}
reset_moves
run "$moves" move C Up
check "move Foo Up is a usage error" "tovik_mod_tool: move needs <mod folder> up|down
$(usage_of move)|1" "$err|$status"
run "$moves" move C
check "move without a direction" "tovik_mod_tool: move needs <mod folder> up|down
$(usage_of move)|1" "$err|$status"
run "$moves" move a up
check "moving the first mod up changes nothing" "A is already first; nothing changed|0" "$out|$status"
run "$moves" move c down
check "moving the last mod down changes nothing" "C is already last; nothing changed|0" "$out|$status"
run "$moves" move Broken up
check "moving a mod without manifest" "tovik_mod_tool: Broken has no valid manifest (no manifest.txt)|1" "$err|$status"
run "$moves" move Nope up
check "moving an unknown mod" "tovik_mod_tool: no mod folder Nope in mods|1" "$err|$status"
file "$moves/local/port_settings.txt" "mod.b=0"
run "$moves" move c up
check "C moved up to 6: only its manifest is rewritten" "@ROOT@/mods/C/manifest.txt: priority=6 (was 0)
Mod order (the first enabled wins, then the disc): A (10) C (6) B (5, off)" "$out"
check "C moved up: exit status" "0" "$status"
check "C's manifest keeps its CRLF line ends" "$(printf 'name=C\r\npriority=6\r\n' | od -An -c)" \
  "$(bytes_of "$moves/mods/C/manifest.txt")"
expect_lines "A's manifest is untouched" "$moves/mods/A/manifest.txt" "name=A" "priority=10"
expect_lines "B's manifest is untouched" "$moves/mods/B/manifest.txt" "name=B" "priority=5"
expect_lines "move leaves the settings alone" "$moves/local/port_settings.txt" "mod.b=0"

# Two mods of one priority, X zipped and first by name: moving Y up raises Y,
# moving X down lowers X inside its archive.
reset_moves
rm -rf "$moves/mods/"*
file "$work/staging/x/manifest.txt" "name=X" "priority=5"
raw "$work/staging/x/files/README.TXT" "x"
zipped "$moves/mods/X.zip" "$work/staging/x"
file "$moves/mods/Y/manifest.txt" "name=Y" "priority=5"
cp "$moves/mods/X.zip" "$work/x-before.zip"
run "$moves" move y up
check "move Y up over X of the same priority" "@ROOT@/mods/Y/manifest.txt: priority=6 (was 5)
Mod order (the first enabled wins, then the disc): Y (6) X (5)|0" "$out|$status"
file "$moves/mods/Y/manifest.txt" "name=Y" "priority=5"
run "$moves" move X down
check "move X down inside its archive" "@ROOT@/mods/X.zip/manifest.txt: priority=4 (was 5)
Mod order (the first enabled wins, then the disc): Y (5) X (4)|0" "$out|$status"
check "the archive's manifest after the move" "name=X
priority=4" "$(unzip -p "$moves/mods/X.zip" manifest.txt)"
check "the archive's other member" "x" "$(unzip -p "$moves/mods/X.zip" files/README.TXT)"
check "the rewritten archive tests clean" "0" "$(unzip -tq "$moves/mods/X.zip" >/dev/null 2>&1; echo $?)"

# --- declare -----------------------------------------------------------------
declare_folder="$(case_folder declare)"
d="$declare_folder/work"
reset_declare() {
  rm -rf "$d"
  file "$d/full/manifest.txt" "name=Full" "overrides=OLD/THING" "enabled=0" \
    "audio_overrides=WEPS.BNK/3=audio/shot.wav"
  raw "$d/full/files/GAMEDATA/COMMON/WEAPONS.WDB" "w"
  raw "$d/full/textures/GAMEDATA/L1/TEX.HOG/FOO.TDX.png" "f"
  raw "$d/full/textures/GAMEDATA/L1/TEX.HOG/BAR.TDX.1.png" "b"
  raw "$d/full/textures/by-hash/0123456789abcdef.png" "h"
  raw "$d/full/audio/shot.wav" "RIFF"
  # A capital O with blanks around key and value, CRLF line ends.
  raw "$d/crlf/manifest.txt" 'name=Crlf\r\n  Overrides = X/Y \r\npriority=3\r\n'
  raw "$d/crlf/models/GAMEDATA/L2/L2.WXM.gltf" "{}"
  raw "$d/crlf-new/manifest.txt" 'name=CrlfNew\r\nenabled=1\r\n'
  raw "$d/crlf-new/files/README.TXT" "r"
  raw "$d/no-end/manifest.txt" 'name=NoEnd'
  raw "$d/no-end/textures/by-hash/fedcba9876543210.png" "h"
  file "$d/audio-only/manifest.txt" "name=AudioOnly" "audio_overrides=WEPS.BNK/3=shot.wav"
  raw "$d/audio-only/shot.wav" "RIFF"
  file "$d/unnamed/manifest.txt" "version=1"
  mkdir -p "$d/missing"
}
reset_declare
run "$declare_folder" declare work/full
check "declare: files, two textures of one archive and a by-hash texture" \
  "work/full/manifest.txt: overrides=BY-HASH,GAMEDATA/COMMON/WEAPONS.WDB,GAMEDATA/L1/TEX.HOG (5 entries)|0" \
  "$out|$status"
expect_lines "declare replaces the old overrides line in place" "$d/full/manifest.txt" "name=Full" \
  "overrides=BY-HASH,GAMEDATA/COMMON/WEAPONS.WDB,GAMEDATA/L1/TEX.HOG" "enabled=0" \
  "audio_overrides=WEPS.BNK/3=audio/shot.wav"
run "$declare_folder" declare work/full work/full
check "the same folder twice writes the same list again" \
  "work/full/manifest.txt: overrides=BY-HASH,GAMEDATA/COMMON/WEAPONS.WDB,GAMEDATA/L1/TEX.HOG (5 entries)
work/full/manifest.txt: overrides=BY-HASH,GAMEDATA/COMMON/WEAPONS.WDB,GAMEDATA/L1/TEX.HOG (5 entries)" "$out"

declare_cases=(
  "a capital O and blanks, CRLF|work/crlf|work/crlf/manifest.txt: overrides=GAMEDATA/L2/L2.WXM (1 entry)|name=Crlf\r\noverrides=GAMEDATA/L2/L2.WXM\r\npriority=3\r\n"
  "CRLF without an overrides line|work/crlf-new/|work/crlf-new/manifest.txt: overrides=README.TXT (1 entry)|name=CrlfNew\r\nenabled=1\r\noverrides=README.TXT\r\n"
  "no line end at the end|work/no-end|work/no-end/manifest.txt: overrides=BY-HASH (1 entry)|name=NoEnd\noverrides=BY-HASH\n"
)
for entry in "${declare_cases[@]}"; do
  IFS='|' read -r name operand expected_out expected_bytes <<<"$entry"
  run "$declare_folder" declare "$operand"
  check "declare, $name: output and status" "$expected_out|0" "$out|$status"
  check "declare, $name: the manifest's bytes" "$(printf "$expected_bytes" | od -An -c)" \
    "$(bytes_of "$d/${operand#work/}/manifest.txt")"
done

reset_declare
before="$(bytes_of "$d/crlf/manifest.txt")"
declare_errors=(
  "nothing to declare after a good folder|work/full work/audio-only|work/full/manifest.txt: overrides=BY-HASH,GAMEDATA/COMMON/WEAPONS.WDB,GAMEDATA/L1/TEX.HOG (5 entries)|tovik_mod_tool: work/audio-only: nothing to declare (no files, textures or models)"
  "a manifest the parser refuses|work/unnamed work/crlf||tovik_mod_tool: manifest has no name"
  "no manifest|work/missing work/crlf||tovik_mod_tool: Cannot open work/missing/manifest.txt"
)
for entry in "${declare_errors[@]}"; do
  IFS='|' read -r name operands expected_out expected_err <<<"$entry"
  read -r -a args <<<"$operands"
  run "$declare_folder" declare "${args[@]}"
  check "declare, $name" "$expected_out|$expected_err|1" "$out|$err|$status"
done
check "the manifests after a failing operand are not touched" "$before" "$(bytes_of "$d/crlf/manifest.txt")"

# A manifest that cannot be replaced: its temporary name is taken by a folder.
reset_declare
before="$(bytes_of "$d/full/manifest.txt")"
mkdir -p "$d/full/manifest.txt.tmp"
run "$declare_folder" declare work/full
check "declare over a manifest it cannot write" "|tovik_mod_tool: Cannot write work/full/manifest.txt|1" \
  "$out|$err|$status"
check "the old manifest stays whole" "$before" "$(bytes_of "$d/full/manifest.txt")"

# --- report ------------------------------------------------------------------
# The fingerprints are worked out again by hashlib and zipfile over the same
# folder and archive, in resolution order (Tex before Rules, then Zipped).
fingerprints="$here/../../../ground/mods/mod_fingerprints.py"
report_folder="$(case_folder report)"
r="$report_folder/mods"
file "$r/Rules/manifest.txt" "name=Rules" "version=1.1" "data_overrides=data/tuning.ini"
file "$r/Rules/data/tuning.ini" "[weapon 112]" "clip = 100" "rate = 0.1"
raw "$r/Rules/files/GAMEDATA/TOKYO/TOKYO.POP" "population"
raw "$r/Rules/files/GAMEDATA/TOKYO/WALL.TDX" "wall"
file "$r/Tex/manifest.txt" "name=Tex" "priority=5"
raw "$r/Tex/textures/GAMEDATA/TOKYO/TEX.HOG/DOOR.TDX.png" "door"
file "$r/Off/manifest.txt" "name=Off"
raw "$r/Off/files/GAMEDATA/COMMON/WEAPONS.WDB" "off"
file "$report_folder/src/Zipped/manifest.txt" "name=Zipped" "priority=-1"
raw "$report_folder/src/Zipped/files/GAMEDATA/COMMON/FONT.FNT" "font"
raw "$report_folder/src/Zipped/files/GAMEDATA/COMMON/SETUP" "setup"
zipped "$r/Zipped.zip" "$report_folder/src"
file "$report_folder/local/port_settings.txt" "mod.Off=0"
python_prints="$(python3 "$fingerprints" "$r" Tex Rules Zipped \
  --data "weapon 112 rate = 0.1" --data "weapon 112 clip = 100")"
content_fingerprint="$(sed -n 1p <<<"$python_prints")"
gameplay_fingerprint="$(sed -n 2p <<<"$python_prints")"
check "report: Python gives both fingerprints" "64|64" \
  "${#content_fingerprint}|${#gameplay_fingerprint}"
run "$report_folder" report
check "report: the gameplay entries, the report and each policy's verdict" \
  "gameplay: files/GAMEDATA/COMMON/SETUP (Zipped)
gameplay: files/GAMEDATA/TOKYO/TOKYO.POP (Rules)
gameplay: data/weapon 112 clip (Rules)
gameplay: data/weapon 112 rate (Rules)
class: gameplay
mods: 3 (Tex, Rules 1.1, Zipped)
entries: 3 cosmetic, 4 gameplay
fingerprint: $content_fingerprint
gameplay fingerprint: $gameplay_fingerprint
mod_policy=any: allowed
mod_policy=cosmetic: refused (gameplay-changing mods (4 gameplay entries); this server allows cosmetic mods only)
mod_policy=none: refused (gameplay-changing mods (4 gameplay entries); this server allows no mods)
mod_policy=gameplay / lan_mod_policy=gameplay: joins games whose host's gameplay fingerprint is ${gameplay_fingerprint:0:16}... (cosmetic mods may differ)|0|" \
  "$out|$status|$err"

# Only the texture mod: cosmetic, refused by the no-mods policy alone.
file "$report_folder/texture_only.txt" "mod.Rules=0" "mod.Zipped=0" "mod.Off=0"
run "$report_folder" report --settings texture_only.txt
python_prints="$(python3 "$fingerprints" "$r" Tex)"
check "report: textures alone" \
  "class: cosmetic
mods: 1 (Tex)
entries: 1 cosmetic, 0 gameplay
fingerprint: $(sed -n 1p <<<"$python_prints")
gameplay fingerprint: (none)
mod_policy=any: allowed
mod_policy=cosmetic: allowed
mod_policy=none: refused (cosmetic mods (1 entries); this server allows no mods)
mod_policy=gameplay / lan_mod_policy=gameplay: joins games whose host has no gameplay mods (cosmetic mods may differ)|0|" \
  "$out|$status|$err"

# A mods folder that does not exist, and settings the tool refuses.
empty_report="$(case_folder report-empty)"
run "$empty_report" report --mods nowhere
check "report: no mods" "class: none
mods: 0
entries: 0 cosmetic, 0 gameplay
fingerprint: (none)
gameplay fingerprint: (none)
mod_policy=any: allowed
mod_policy=cosmetic: allowed
mod_policy=none: allowed
mod_policy=gameplay / lan_mod_policy=gameplay: joins games whose host has no gameplay mods (cosmetic mods may differ)|0|" \
  "$out|$status|$err"
check "report writes nothing" "mods" "$(ls "$empty_report")"
file "$empty_report/local/port_settings.txt" "mod.Tex=on"
run "$empty_report" report
check "report: settings it refuses" "|1|tovik_mod_tool: port settings: mod.Tex takes 0 or 1, not 'on'" \
  "$out|$status|$err"

# --- two programs writing the settings file -----------------------------------
# The tool sets volumes over and over while a second process switches mods on,
# each run a new key; each write is a locked read, change and write of the
# file, so no run loses a key that the other wrote just before.
shared="$(case_folder shared)"
rounds=12
expected_keys=""
for ((i = 1; i <= rounds; i++)); do
  file "$shared/mods/V$i/manifest.txt" "name=V$i"
  file "$shared/mods/S$i/manifest.txt" "name=S$i"
  expected_keys+="mod.S$i=1"$'\n'"mod_volume.V$i=$i"$'\n'
done
file "$shared/local/port_settings.txt" "# shared" "other=kept"
(
  for ((i = 1; i <= rounds; i++)); do
    (cd "$shared" && "${tool[@]}" enable "S$i" >/dev/null 2>"$work/switcher.err") ||
      echo "switcher failed: $(cat "$work/switcher.err")"
  done
) >"$work/switcher.log" &
switcher=$!
volume_failures=""
for ((i = 1; i <= rounds; i++)); do
  (cd "$shared" && "${tool[@]}" volume "V$i" "$i" >/dev/null 2>"$work/volume.err") ||
    volume_failures+="$(cat "$work/volume.err")"
done
wait "$switcher"
check "every volume write succeeded" "" "$volume_failures"
check "every switch write succeeded" "" "$(cat "$work/switcher.log")"
check "no key of either program is lost" "$(LC_ALL=C sort <<<"${expected_keys%$'\n'}")" \
  "$(grep '^mod' "$shared/local/port_settings.txt" | LC_ALL=C sort)"
check "the other lines stay" "# shared
other=kept
coop_partner=0
fullscreen=0
vsync=1" "$(grep -v '^mod' "$shared/local/port_settings.txt")"

finish
