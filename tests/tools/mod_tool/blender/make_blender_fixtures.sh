#!/usr/bin/env bash
# Remakes the Blender fixtures in fixtures/: the made-up disc's crate (a
# static object) and agent body (a skinned part) exported by tovik_mod_tool,
# imported into Blender 3.4 and exported again by its glTF exporter (GLB,
# .gltf with .bin, embedded .gltf; and GLB with +Y Up off); and the training
# guard's tunic with its texture, repainted a sea green in Blender before it
# is saved, which a level run shows the guard wearing; and the plain crate
# copy's crate (a material that does not animate), repainted a blue, which a
# level run shows standing in front of the player. The fixtures are kept
# in the repository, so the tests need no Blender.
#
#   make_blender_fixtures.sh TOOL LEVEL_DISC_FOLDER
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tool="$1"
iso="$(cd "$2" && pwd)/TESTLVL.iso"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" export-model --iso "$iso" --out "$work/ex" GAMEDATA/TESTLVL/OBJECTS.HOG/CRATE.HOG/CRATE.WXM 1BODY_AGT_AAAA0.SKM \
  GAMEDATA/TRAINING/NPCSKM.HOG/1TORS_GRD_BRNA0.SKM=GAMEDATA/TRAINING/NPCTEX.HOG/1TORS_GRD_BRNA0.TDX \
  GAMEDATA/PLAINBOX/OBJECTS.HOG/CRATE.HOG/CRATE.WXM
out="$here/fixtures"
rm -rf "$out"
mkdir -p "$out/crate" "$out/body" "$out/tunic" "$out/plain_crate"
blender -b --python "$here/blender_reexport.py" -- \
  "$work/ex/models/GAMEDATA/TESTLVL/OBJECTS.HOG/CRATE.HOG/CRATE.WXM.gltf" "$out/crate/crate"
blender -b --python "$here/blender_reexport.py" -- \
  "$work/ex/models/GAMEDATA/COMMON/MANSKM.HOG/1BODY_AGT_AAAA0.SKM.gltf" "$out/body/body"
blender -b --python "$here/blender_reexport.py" -- \
  "$work/ex/models/GAMEDATA/TRAINING/NPCSKM.HOG/1TORS_GRD_BRNA0.SKM.gltf" "$out/tunic/tunic" "40 200 170"
blender -b --python "$here/blender_reexport.py" -- \
  "$work/ex/models/GAMEDATA/PLAINBOX/OBJECTS.HOG/CRATE.HOG/CRATE.WXM.gltf" "$out/plain_crate/plain_crate" "60 90 240"

# Export mistakes check-models and the game name: the training pistol's grip
# (a gun part, whose bones all rest at one place) saved with +Y Up off, five
# times larger, and both; the lift five times larger with +Y Up off; the
# plain crate with its object scaled 1.5 and +Y Up off.
mkdir -p "$out/gun" "$out/lift"
"$tool" export-model --iso "$iso" --out "$work/mistakes" GAMEDATA/TRAINING/WPN.HOG/PISTOL.HOG \
  GAMEDATA/TESTLVL/OBJECTS.HOG/LIFT.HOG/LIFT.WXM
grip="$work/mistakes/models/GAMEDATA/TRAINING/WPN.HOG/PISTOL.HOG/GRIP.SKM.gltf"
blender -b --python "$here/blender_reshape.py" -- "$grip" "$out/gun/grip_zup.glb" none=0 zup
blender -b --python "$here/blender_reshape.py" -- "$grip" "$out/gun/grip_scale.glb" scale=5
blender -b --python "$here/blender_reshape.py" -- "$grip" "$out/gun/grip_scale_zup.glb" scale=5 zup
blender -b --python "$here/blender_reshape.py" -- \
  "$work/mistakes/models/GAMEDATA/TESTLVL/OBJECTS.HOG/LIFT.HOG/LIFT.WXM.gltf" "$out/lift/lift_scale_zup.glb" scale=5 zup
blender -b --python "$here/blender_reshape.py" -- \
  "$work/ex/models/GAMEDATA/PLAINBOX/OBJECTS.HOG/CRATE.HOG/CRATE.WXM.gltf" "$out/plain_crate/plain_crate_object_zup.glb" \
  object=1.5 zup

# The tunic with its image written as a JPEG (the exporter's Material >
# Images set to JPEG), which the game refuses by name.
blender -b --python "$here/blender_reshape.py" -- \
  "$work/ex/models/GAMEDATA/TRAINING/NPCSKM.HOG/1TORS_GRD_BRNA0.SKM.gltf" "$out/tunic/tunic_jpeg.glb" images=jpeg

# The player's body, head and glove reshaped in Blender as a mod maker
# reshapes them (scaled, moved, scaled by the object, subdivided): the level
# draws the player in the new shape.
shapes="$out/player_shapes"
mkdir -p "$shapes"
"$tool" export-model --iso "$iso" --out "$work/player" 1BODY_AGT_AAAA0.SKM 1HEAD_FAC_AAAA0.SKM 1HAND2GLOVE_000.SKM
skm="$work/player/models/GAMEDATA/COMMON"
for how in scale=1.4 upper=0.4 object=1.5 subdivide=1; do
  blender -b --python "$here/blender_reshape.py" -- "$skm/MANSKM.HOG/1BODY_AGT_AAAA0.SKM.gltf" \
    "$shapes/body_${how%%=*}.glb" "$how"
done
blender -b --python "$here/blender_reshape.py" -- "$skm/MANSKM.HOG/1HEAD_FAC_AAAA0.SKM.gltf" "$shapes/head_scale.glb" scale=1.4
blender -b --python "$here/blender_reshape.py" -- "$skm/MORPH.HOG/1HAND2GLOVE_000.SKM.gltf" "$shapes/glove_scale.glb" scale=1.4
ls -l "$shapes"
