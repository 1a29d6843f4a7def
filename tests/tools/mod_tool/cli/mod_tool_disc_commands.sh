#!/usr/bin/env bash
# The mod tool's disc commands end to end: makes a disc image with xorriso from
# the files make_disc_fixture.py writes (nested folders, a HOG inside a HOG,
# TDX-named members, a file above 8 MiB, members named ".." and "C:EVIL.BIN")
# and runs the built tool on it, as a user would, from working folders made
# for each case (the image search looks there and in TOVIK_ISO).
#
#   mod_tool_disc_commands.sh WORK_FOLDER -- [RUNNER...] TOOL
#
# RUNNER is empty on Linux and the Wine runner in the cross build, so the
# Windows tool meets the same fixtures. Exit status: 0 when every check held.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# < 3)) || [[ "$2" != "--" ]]; then
  echo "usage: mod_tool_disc_commands.sh WORK_FOLDER -- [RUNNER...] TOOL" >&2
  exit 2
fi
work="$1"
shift 2
tool=("$@")
for needed in xorriso python3 sha256sum; do
  if ! command -v "$needed" >/dev/null 2>&1; then
    echo "mod_tool_disc_commands: $needed is needed (scripts/packages/mod_tool.txt)" >&2
    exit 1
  fi
done
unset TOVIK_ISO

rm -rf "$work"
mkdir -p "$work/cases"
python3 "$here/make_disc_fixture.py" "$work/fixture" || exit 1
xorriso -as mkisofs -quiet -V TOVIKMOD -o "$work/fixture/game.iso" "$work/fixture/root" 2>/dev/null || {
  echo "mod_tool_disc_commands: xorriso could not make the image" >&2
  exit 1
}

source "$here/../mod_tool_script_support.sh"

# run FOLDER ARGS...: runs the tool in FOLDER; sets out, err and status
# (carriage returns of the Windows console dropped).
run() {
  local folder="$1"
  shift
  status=0
  (cd "$folder" && "${tool[@]}" "$@" >"$work/stdout" 2>"$work/stderr") || status=$?
  out="$(tr -d '\r' <"$work/stdout")"
  err="$(tr -d '\r' <"$work/stderr")"
}

# A working folder for one case; the image is linked in where the case wants it.
case_folder() {
  local folder="$work/cases/$1"
  mkdir -p "$folder"
  echo "$folder"
}
place_image() {  # destination
  mkdir -p "$(dirname "$1")"
  ln "$work/fixture/game.iso" "$1" 2>/dev/null || cp "$work/fixture/game.iso" "$1"
}
settings() {  # folder lines...
  local folder="$1"
  shift
  mkdir -p "$folder/local"
  printf '%s\n' "$@" >"$folder/local/port_settings.txt"
}


# --- The command line ------------------------------------------------------
plain="$(case_folder command-line)"
commands="; the commands are export-textures, export-files, export-model, members, list, conflicts, enable, disable, volume, move, declare, check-models, export-sounds, check-sounds, decode-audio, report, validate and pack, and tovik_mod_tool --help shows their usage"
command_line_cases=(
  "no arguments|tovik_mod_tool: no command
$usage|"
  "an option where the command goes|tovik_mod_tool: unknown command \"--iso\"$commands|--iso x.iso members X"
  "list --HELP|tovik_mod_tool: unknown option --HELP
$(usage_of list)|list --HELP"
  "the argument -- alone|tovik_mod_tool: unknown option --
$(usage_of members)|members -- X"
  "--max-size 64px is accepted|tovik_mod_tool: no disc path
$(usage_of members)|members --max-size 64px"
  "--max-size 4097|tovik_mod_tool: --max-size is 4..4096 (YXR's texture side)
$(usage_of pack)|pack A --max-size 4097"
  "--max-size -5|tovik_mod_tool: --max-size is 4..4096 (YXR's texture side)
$(usage_of pack)|pack --max-size -5 A"
  "--max-size px|tovik_mod_tool: --max-size needs a number of pixels
$(usage_of pack)|pack --max-size px A"
  "--max-size last|tovik_mod_tool: --max-size needs a value
$(usage_of pack)|pack A --max-size"
  "enable without a folder|tovik_mod_tool: no mod folder
$(usage_of enable)|enable"
  "a stray word after list|tovik_mod_tool: list takes no argument like -x
$(usage_of list)|list -x"
  "a mod named to check-models|tovik_mod_tool: check-models takes no argument like m4
$(usage_of check-models)|check-models m4"
  "export-files without --out|tovik_mod_tool: --out <mod folder> is required
$(usage_of export-files)|export-files README.TXT"
  "a mistyped command is named first|tovik_mod_tool: unknown command \"memebrs\" (did you mean members?)$commands|memebrs FOO"
  "an unknown command|tovik_mod_tool: unknown command \"frobnicate\"$commands|frobnicate X --out o"
)
for entry in "${command_line_cases[@]}"; do
  name="${entry%%|*}"
  rest="${entry#*|}"
  expected="${rest%|*}"
  read -r -a args <<<"${rest##*|}"
  run "$plain" "${args[@]}"
  check "$name: standard error" "$expected" "$err"
  check "$name: exit status" "1" "$status"
done

for asked in --help -h help; do
  run "$plain" "$asked"
  check "$asked prints the usage" "0|$usage|" "$status|$out|$err"
done
run "$plain" help members
check "help members prints its usage line" "0|$(usage_of members)|" "$status|$out|$err"
run "$plain" export-model --help
check "export-model --help prints its usage line" "0|$(usage_of export-model)|" "$status|$out|$err"

run "$plain" list
check "list reaches the list command" "0|" "$status|$err"
check "list lists the missing mods folder" "no mods folder mods" "$(sed -n 2p <<<"$out")"

# --- Where the image comes from -----------------------------------------------
listing_of_readme="README.TXT (15 bytes)"

folder="$(case_folder iso-missing)"
settings "$folder" "iso=../../fixture/game.iso"
place_image "$folder/sub/game.iso"
run "$folder" members --iso missing.iso README.TXT
check "--iso naming a missing file" "tovik_mod_tool: Cannot open missing.iso" "$err"
check "--iso naming a missing file: exit status" "1" "$status"
run "$folder" members --iso ../../fixture/game.iso README.TXT --iso missing.iso
check "--iso given twice uses the second" "tovik_mod_tool: Cannot open missing.iso" "$err"

folder="$(case_folder settings-lines)"
settings "$folder" "# the game's settings" "iso=nothere.iso" "iso=../../fixture/game.iso" "iso=" "vsync=1"
run "$folder" members README.TXT
check "the last non-empty iso= line is used" "$listing_of_readme" "$out"
check "the last non-empty iso= line: exit status" "0" "$status"

folder="$(case_folder settings-missing-image)"
settings "$folder" "iso=nothere.iso"
place_image "$folder/images/game.iso"
run "$folder" members README.TXT
check "an iso= line naming a missing file falls through to the search" "$listing_of_readme" "$out"

folder="$(case_folder settings-folder)"
settings "$folder" "iso=local"
place_image "$folder/images/game.iso"
run "$folder" members README.TXT
check "an iso= line naming a folder is used" "tovik_mod_tool: Cannot open local: it is a folder, not a disc image file" "$err"
check "an iso= line naming a folder: exit status" "1" "$status"

folder="$(case_folder settings-malformed)"
settings "$folder" "iso=../../fixture/game.iso" "not a setting"
run "$folder" members README.TXT
check "a malformed settings file counts as having no iso=" "tovik_mod_tool: No disc image found; give --iso <file>" "$err"

folder="$(case_folder image-beside)"
place_image "$folder/game.iso"
run "$folder" members README.TXT
check "an image directly in the working folder is not found" \
  "tovik_mod_tool: No disc image found; give --iso <file>" "$err"
check "no image found: exit status" "1" "$status"

folder="$(case_folder image-below)"
place_image "$folder/Discs/GAME.ISO"
run "$folder" members README.TXT
check "an image in a subfolder, its extension in capitals" "$listing_of_readme" "$out"
TOVIK_ISO="" run "$folder" members README.TXT
check "TOVIK_ISO empty is as if unset" "$listing_of_readme" "$out"
TOVIK_ISO="Discs" run "$folder" members README.TXT
check "TOVIK_ISO naming a folder stops the search" "tovik_mod_tool: No disc image found; give --iso <file>" "$err"
TOVIK_ISO="nothing.iso" run "$folder" members README.TXT
check "TOVIK_ISO naming nothing stops the search" "tovik_mod_tool: No disc image found; give --iso <file>" "$err"

folder="$(case_folder tovik-iso)"
place_image "$folder/elsewhere.img"
TOVIK_ISO="elsewhere.img" run "$folder" members README.TXT
check "TOVIK_ISO naming a file" "$listing_of_readme" "$out"

# --- members -----------------------------------------------------------------
disc="$(case_folder disc)"
place_image "$disc/images/game.iso"
run "$disc" members GAMEDATA/COMMON/SKL.HOG
check "members prints the archive's tree" "$(cat "$work/fixture/expected/members-skl.txt")" "$out"
check "members: exit status" "0" "$status"
run "$disc" members 'gamedata\common//skl.hog\' README.TXT
check "a lower-case path with backslashes, then a plain file" \
  "$(cat "$work/fixture/expected/members-skl.txt")
$listing_of_readme" "$out"

member_errors=(
  "GAMEDATA/NOPE.BIN|tovik_mod_tool: No disc file GAMEDATA/NOPE.BIN"
  "gamedata/common/README.TXT|tovik_mod_tool: No disc file gamedata/common/README.TXT"
  "GAMEDATA/COMMON/SKL.HOG/nope|tovik_mod_tool: GAMEDATA/COMMON/SKL.HOG has no member NOPE"
  "README.TXT/X|tovik_mod_tool: Truncated HOG header"
)
for entry in "${member_errors[@]}"; do
  run "$disc" members "${entry%%|*}"
  check "members ${entry%%|*}" "${entry#*|}" "$err"
  check "members ${entry%%|*}: exit status" "1" "$status"
done
run "$disc" members gamedata
check "members of a folder lists its entries" "0|GAMEDATA/ (folder, 2 entries)
  COMMON/
  LEVEL1/" "$status|$out"
run "$disc" members //
check "members / lists the disc's root folder" "0|/ (folder, " "$status|$(head -c 11 <<<"$out")"
check "members / names GAMEDATA" "  GAMEDATA/" "$(grep -x '  GAMEDATA/' <<<"$out")"
# An image cut short (a copy that stopped early) is named as such, not as a
# disc without the file.
head -c $((2048 * 24)) "$disc/images/game.iso" >"$disc/cut.iso"
run "$disc" members --iso cut.iso GAMEDATA/COMMON/SKL.HOG
check "a cut-short image is named as cut short" \
  "1|tovik_mod_tool: The disc image ends before GAMEDATA/COMMON/SKL.HOG can be found: it is cut short" \
  "$status|${err%% (*}"
printf 'just some notes, no disc\n' >"$disc/notes.txt"
run "$disc" members --iso notes.txt GAMEDATA
check "a text file given as --iso says it is no disc image" "1|tovik_mod_tool: notes.txt is not an ISO 9660 disc image with 2048-byte sectors (ISO primary volume descriptor not found); give --iso the .iso file made from your disc" "$status|$err"

run "$disc" members README.TXT GAMEDATA/NOPE.BIN GAMEDATA/COMMON/SKL.HOG
check "members listed before a failing path stay printed" "$listing_of_readme" "$out"

# --- export-files ------------------------------------------------------------
# Every file below FOLDER except those below the output folder OUT.
outside() { (cd "$1" && find . -path "./$2" -prune -o -print | LC_ALL=C sort); }
before="$(outside "$disc" mod)"

keys=(
  GAMEDATA/COMMON/SKL.HOG/MALE.SKL
  GAMEDATA/COMMON/SKL.HOG/LOWER.BIN
  GAMEDATA/COMMON/SKL.HOG/NEST1.HOG/NEST2.HOG
  GAMEDATA/COMMON/SKL.HOG/INNER.HOG/TEX.HOG/ICON.TDX
  GAMEDATA/COMMON/SKL.HOG/INNER.HOG/EMPTY.BIN
  GAMEDATA/COMMON/BIG.DAT
  GAMEDATA/LEVEL1/DATA.POP
  README.TXT
)
# The paths as typed: the first two in other cases and separators.
exported=("${keys[@]}")
exported[0]='gamedata\common//skl.hog/male.skl/'
exported[1]=GAMEDATA/COMMON/SKL.HOG/lower.bin
run "$disc" export-files --out mod "${exported[@]}"
check "export-files: exit status" "0" "$status"
expected_lines=""
for key in "${keys[@]}"; do
  read -r digest size _ < <(grep " $key\$" "$work/fixture/expected/sha256.txt")
  expected_lines+="$key: $size bytes -> mod/files/$key"$'\n'
  if [[ -f "$disc/mod/files/$key" ]]; then
    got="$(sha256sum "$disc/mod/files/$key" | cut -d' ' -f1)"
  else
    got="missing"
  fi
  check "files/$key holds the bytes put in" "$digest" "$got"
done
# The printed target follows the platform's path form.
check "export-files prints each file" "${expected_lines%$'\n'}" "$(tr '\\' '/' <<<"$out")"
manifest="# Mod manifest (research/MODDING.md). Exported by tovik_mod_tool from your own disc image: everything in this
# folder is the original game's data. Edit the files you want to change, delete the others (anything a mod
# does not supply comes from the disc), then set enabled=1. Do not redistribute the game's own data.
name=mod
version=0.1
author=
description=
priority=0
enabled=0"
check "the manifest template" "$manifest" "$(cat "$disc/mod/manifest.txt")"
check "the manifest template ends its lines with line feeds only" "" "$(tr -d -c '\r' <"$disc/mod/manifest.txt")"
written="$(cd "$disc/mod" && find . -type f | LC_ALL=C sort)"
expected_written="$(printf './files/%s\n' "${keys[@]}" ./manifest.txt | sed 's|^./files/./|./|' | LC_ALL=C sort)"
check "export-files writes nothing else" "$expected_written" "$written"

printf 'name=Edited\nenabled=1\n' >"$disc/mod/manifest.txt"
run "$disc" export-files GAMEDATA/LEVEL1/DATA.POP --out mod
check "a second export keeps the edited manifest" "name=Edited
enabled=1" "$(cat "$disc/mod/manifest.txt")"

run "$disc" export-files --out mod GAMEDATA/COMMON/SKL.HOG
check "an archive whose members were exported is refused" \
  "tovik_mod_tool: mod/files/GAMEDATA/COMMON/SKL.HOG is a folder (its members are replaced)" "$(tr '\\' '/' <<<"$err")"
check "an archive whose members were exported: exit status" "1" "$status"

unsafe_members=(
  "GAMEDATA/COMMON/SKL.HOG/..|tovik_mod_tool: GAMEDATA/COMMON/SKL.HOG/..: .. cannot be a file name"
  "GAMEDATA/COMMON/SKL.HOG/../../../../../ESCAPE.BIN|tovik_mod_tool: GAMEDATA/COMMON/SKL.HOG/../../../../../ESCAPE.BIN: .. cannot be a file name"
  "GAMEDATA/COMMON/SKL.HOG/c:evil.bin|tovik_mod_tool: GAMEDATA/COMMON/SKL.HOG/C:EVIL.BIN: C:EVIL.BIN cannot be a file name"
)
for entry in "${unsafe_members[@]}"; do
  run "$disc" export-files --out mod "${entry%%|*}"
  check "export-files ${entry%%|*} is refused" "${entry#*|}" "$err"
  check "export-files ${entry%%|*}: exit status" "1" "$status"
done
check "nothing appears outside --out" "$before" "$(outside "$disc" mod)"
check "the refused members wrote nothing below --out either" "$expected_written" \
  "$(cd "$disc/mod" && find . -type f | LC_ALL=C sort)"

run "$disc" export-files --out --iso GAMEDATA/LEVEL1/DATA.POP
check "--out followed by --iso: the text --iso is the folder" "0" "$status"
check "--out followed by --iso: its manifest is named --iso" "name=--iso" \
  "$(grep '^name=' "$disc/--iso/manifest.txt" 2>/dev/null)"
check "--out followed by --iso: the file" "$(sha256sum <"$work/fixture/root/GAMEDATA/LEVEL1/DATA.POP")" \
  "$(sha256sum <"$disc/--iso/files/GAMEDATA/LEVEL1/DATA.POP" 2>/dev/null)"

finish
