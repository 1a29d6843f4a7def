#!/usr/bin/env bash
# Every kind of model export-model writes from the made-up level disc (level
# terrain, placed objects, the map, guns and their parts, characters, single
# parts and morph parts) checked by the Khronos glTF validator: a file the
# validator reports any error in fails, as it would fail in a mod maker's
# tools.
#
#   mod_tool_gltf_validator.sh WORK_FOLDER LEVEL_DISC_FOLDER -- [RUNNER...] TOOL
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# < 4)) || [[ "$3" != "--" ]]; then
  echo "usage: mod_tool_gltf_validator.sh WORK_FOLDER LEVEL_DISC_FOLDER -- [RUNNER...] TOOL" >&2
  exit 2
fi
work="$1"
disc="$2"
shift 3
tool=("$@")
validator="${TOVIK_NPM_TOOLS:-$HOME/.cache/tovik/npm-tools}/node_modules/gltf-validator"
if [[ ! -f "$validator/package.json" ]] || ! command -v node >/dev/null 2>&1; then
  echo "FAIL: the Khronos glTF validator is not installed at $validator (bash scripts/setup-deps.sh installs it)"
  exit 1
fi
if [[ ! -f "$disc/TESTLVL.iso" ]]; then
  echo "FAIL: the made-up level disc is not made at $disc"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
iso="$(cd "$disc" && pwd)/TESTLVL.iso"
status=0
export_kind() {  # DISC PATH... (one kind of model)
  local out
  if ! out="$(cd "$work" && "${tool[@]}" export-model --iso "$iso" --out mod "$@" 2>&1)"; then
    echo "FAIL: export-model $* ended with an error:"
    echo "$out"
    status=1
  fi
  echo "$out" | tail -n 3
}
export_kind GAMEDATA/TESTLVL/DATA.HOG                  # terrain and sky
export_kind GAMEDATA/TESTLVL/OBJECTS.HOG               # placed objects
export_kind GAMEDATA/TESTLVL/MAPWXM.HOG                # the map's model
export_kind GAMEDATA/TESTLVL/SKL.HOG/AGENT.SKL         # characters, whole
export_kind GAMEDATA/TESTLVL/SKL.HOG/MEDIC.SKL
export_kind 1BODY_AGT_AAAA0.SKM 1HEAD_FAC_AAAA0.SKM    # single parts
export_kind GAMEDATA/COMMON/MORPH.HOG/1HAND2GLOVE_000.SKM  # a part with shapes
# The guns' parts are points only on this disc: no part is written for them,
# and the command says so; each gun's skeleton is written under reference/
# with the key a part rigged to it takes, and the command ends well.
if ! (cd "$work" && "${tool[@]}" export-model --iso "$iso" --out guns GAMEDATA/TESTLVL/WPN.HOG > guns.txt 2>&1); then
  echo "FAIL: export-model of the weapon archive of guns of points ended with an error:"
  cat "$work/guns.txt"
  status=1
fi
if ! grep -q 'no triangles, only points; not exported' "$work/guns.txt" ||
   ! grep -q '^GAMEDATA/TESTLVL/WPN.HOG/PISTOL.HOG: no part holds a triangle; the gun.s 11 bones -> guns/reference/PISTOL.gltf (rig a part to them and save it as models/GAMEDATA/TESTLVL/WPN.HOG/PISTOL.HOG/GRIP.SKM.glb)$' "$work/guns.txt" ||
   [[ ! -f "$work/guns/reference/PISTOL.gltf" ]]; then
  echo "FAIL: the gun parts of points only are not named as left out, or the gun's skeleton is not written:"
  cat "$work/guns.txt"
  status=1
fi
mapfile -t files < <(find "$work/mod" "$work/guns" -name '*.gltf' 2>/dev/null | sort)
echo "${#files[@]} glTF file(s) to validate"
if ((${#files[@]} < 10)); then
  echo "FAIL: only ${#files[@]} glTF files were written"
  status=1
fi
if ! TOVIK_GLTF_VALIDATOR="$validator" node "$here/gltf_validate.js" "${files[@]}"; then
  echo "FAIL: the glTF validator reports errors"
  status=1
fi
exit "$status"
