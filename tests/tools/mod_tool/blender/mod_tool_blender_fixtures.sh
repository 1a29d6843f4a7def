#!/usr/bin/env bash
# Models a mod maker saves from Blender 3.4 (fixtures/, remade by
# make_blender_fixtures.sh) checked by check-models against the made-up level
# disc they came from: static objects (one whose material animates, one
# plain, whose image the mod maker repainted) and skinned parts (one with the image
# the mod maker repainted in Blender) in each glTF form Blender writes are
# accepted, and the same files exported with +Y Up off are named as turned,
# pointing at the setting.
#
#   mod_tool_blender_fixtures.sh WORK_FOLDER LEVEL_DISC_FOLDER -- [RUNNER...] TOOL
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# < 4)) || [[ "$3" != "--" ]]; then
  echo "usage: mod_tool_blender_fixtures.sh WORK_FOLDER LEVEL_DISC_FOLDER -- [RUNNER...] TOOL" >&2
  exit 2
fi
work="$1"
disc="$2"
shift 3
tool=("$@")
if [[ ! -f "$disc/TESTLVL.iso" ]]; then
  echo "FAIL: the made-up level disc is not made at $disc"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
iso="$(cd "$disc" && pwd)/TESTLVL.iso"
source "$here/../mod_tool_script_support.sh"
fixtures="$here/fixtures"
crate=models/GAMEDATA/TESTLVL/OBJECTS.HOG/CRATE.HOG
body=models/GAMEDATA/COMMON/MANSKM.HOG
tunic=models/GAMEDATA/TRAINING/NPCSKM.HOG
plain=models/GAMEDATA/PLAINBOX/OBJECTS.HOG/CRATE.HOG

# mod FORM: a mods folder of one mod holding the two models in that form.
mod() {
  local root="$work/$1" m="$work/$1/blender"
  mkdir -p "$m/$crate" "$m/$body" "$m/$tunic" "$m/$plain"
  printf 'name=blender\nenabled=1\n' >"$m/manifest.txt"
  case "$1" in
    glb) cp "$fixtures/crate/crate.glb" "$m/$crate/CRATE.WXM.glb"
         cp "$fixtures/body/body.glb" "$m/$body/1BODY_AGT_AAAA0.SKM.glb"
         cp "$fixtures/tunic/tunic.glb" "$m/$tunic/1TORS_GRD_BRNA0.SKM.glb"
         cp "$fixtures/plain_crate/plain_crate.glb" "$m/$plain/CRATE.WXM.glb" ;;
    zup) cp "$fixtures/crate/crate_zup.glb" "$m/$crate/CRATE.WXM.glb"
         cp "$fixtures/body/body_zup.glb" "$m/$body/1BODY_AGT_AAAA0.SKM.glb"
         cp "$fixtures/tunic/tunic_zup.glb" "$m/$tunic/1TORS_GRD_BRNA0.SKM.glb"
         cp "$fixtures/plain_crate/plain_crate_zup.glb" "$m/$plain/CRATE.WXM.glb" ;;
    embedded) cp "$fixtures/crate/crate_embedded.gltf" "$m/$crate/CRATE.WXM.gltf"
              cp "$fixtures/body/body_embedded.gltf" "$m/$body/1BODY_AGT_AAAA0.SKM.gltf"
              cp "$fixtures/tunic/tunic_embedded.gltf" "$m/$tunic/1TORS_GRD_BRNA0.SKM.gltf"
              cp "$fixtures/plain_crate/plain_crate_embedded.gltf" "$m/$plain/CRATE.WXM.gltf" ;;
    jpeg) cp "$fixtures/tunic/tunic_jpeg.glb" "$m/$tunic/1TORS_GRD_BRNA0.SKM.glb" ;;
    separate) cp "$fixtures/crate/crate_separate.gltf" "$m/$crate/CRATE.WXM.gltf"
              cp "$fixtures/crate/crate_separate.bin" "$fixtures/crate/CRATE_WXM_0.png" "$m/$crate/"
              cp "$fixtures/body/body_separate.gltf" "$m/$body/1BODY_AGT_AAAA0.SKM.gltf"
              cp "$fixtures/body/body_separate.bin" "$m/$body/"
              cp "$fixtures/tunic/tunic_separate.gltf" "$m/$tunic/1TORS_GRD_BRNA0.SKM.gltf"
              cp "$fixtures/tunic/tunic_separate.bin" "$fixtures/tunic/1TORS_GRD_BRNA0_SKM.png" "$m/$tunic/"
              cp "$fixtures/plain_crate/plain_crate_separate.gltf" "$m/$plain/CRATE.WXM.gltf"
              cp "$fixtures/plain_crate/plain_crate_separate.bin" "$fixtures/plain_crate/CRATE_WXM_0.png" "$m/$plain/" ;;
  esac
  echo "$root"
}

accepted="models/GAMEDATA/COMMON/MANSKM.HOG/1BODY_AGT_AAAA0.SKM <- blender (MALE.SKEL, 108 vertices, 96 triangles)
models/GAMEDATA/PLAINBOX/OBJECTS.HOG/CRATE.HOG/CRATE.WXM <- blender (static, 8 vertices, 4 triangles, 1 materials, 1 images)
models/GAMEDATA/TESTLVL/OBJECTS.HOG/CRATE.HOG/CRATE.WXM <- blender (static, 8 vertices, 4 triangles, 1 materials, 1 animated surfaces kept)
models/GAMEDATA/TRAINING/NPCSKM.HOG/1TORS_GRD_BRNA0.SKM <- blender (MALE.SKEL, 10 vertices, 8 triangles, image 16x16)"
for form in glb separate embedded; do
  root="$(mod "$form")"
  out="$(cd "$work" && "${tool[@]}" check-models --iso "$iso" --mods "$root" --settings none.txt 2>&1)"
  status=$?
  check "Blender's $form: every model accepted" "0|$accepted" "$status|$(grep -E '<- blender|REFUSED' <<<"$out")"
done

root="$(mod zup)"
out="$(cd "$work" && "${tool[@]}" check-models --iso "$iso" --mods "$root" --settings none.txt 2>&1)"
status=$?
check "+Y Up off: the part is refused" "1" "$status"
check "+Y Up off: each part's refusal names the setting" "2" \
  "$(grep -c 'SKM from blender REFUSED (bind pose: bone_01 rests .*; the bones stand turned a quarter turn about x, as a file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: Transform > +Y Up)' <<<"$out")"
check "+Y Up off: each object is noted as turned" "2" \
  "$(grep -c '^  note: it stands turned a quarter turn about x against the disc.s model .*turn +Y Up on in the glTF exporter' <<<"$out")"

# Export mistakes that leave the model drawn but wrong, one note each: the
# pistol's grip (a gun part whose bones all rest at one place, so only its
# mesh shows the turn) with +Y Up off, five times larger, and both; the lift
# five times larger with +Y Up off; the plain crate scaled 1.5 by its object
# with +Y Up off.
grip=models/GAMEDATA/TRAINING/WPN.HOG/PISTOL.HOG/GRIP.SKM
lift=models/GAMEDATA/TESTLVL/OBJECTS.HOG/LIFT.HOG/LIFT.WXM
turned="it stands turned a quarter turn about x against the disc's model"
setting="as a file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: Transform > +Y Up)"
while IFS='|' read -r fixture key note; do
  m="$work/mistake/m"
  rm -rf "$work/mistake"
  mkdir -p "$m/$(dirname "$key")"
  printf 'name=m\nenabled=1\n' >"$m/manifest.txt"
  cp "$fixtures/$fixture" "$m/$key.glb"
  out="$(cd "$work" && "${tool[@]}" check-models --iso "$iso" --mods "$work/mistake" --settings none.txt 2>&1)"
  status=$?
  check "$fixture: accepted" "0|1" "$status|$(grep -c "^$key <- m " <<<"$out")"
  check "$fixture: its one note" "  note: $note" "$(grep '^  note: ' <<<"$out")"
done <<MISTAKES
gun/grip_zup.glb|$grip|$turned (0.277 x 0.199 x 0.441 against 0.277 x 0.441 x 0.199), $setting
gun/grip_scale.glb|$grip|it is 5 times the disc model's size (2.21 against 0.441 at its largest side): check the exporter's scale and units
gun/grip_scale_zup.glb|$grip|$turned (1.39 x 0.996 x 2.21 against 0.277 x 0.441 x 0.199), $setting; turned back it is 5 times the disc model's size: check the exporter's scale and units too
lift/lift_scale_zup.glb|$lift|$turned (20 x 0 x 5 against 4 x 1 x 0), $setting; turned back it is 5 times the disc model's size: check the exporter's scale and units too
plain_crate/plain_crate_object_zup.glb|$plain/CRATE.WXM|$turned (6 x 0 x 1.5 against 4 x 1 x 0), $setting; turned back it is 1.5 times the disc model's size: check the exporter's scale and units too
MISTAKES

# The player's body reshaped in Blender (scaled in edit mode, by its object,
# its upper half moved, subdivided) and the scaled head and glove: each
# accepted as it is, with no note (1.4 and 1.5 times are deliberate sizes).
for fixture in body_scale body_object body_upper body_subdivide head_scale glove_scale; do
  case "$fixture" in
    head_scale) key=models/GAMEDATA/COMMON/MANSKM.HOG/1HEAD_FAC_AAAA0.SKM ;;
    glove_scale) key=models/GAMEDATA/COMMON/MORPH.HOG/1HAND2GLOVE_000.SKM ;;
    *) key=$body/1BODY_AGT_AAAA0.SKM ;;
  esac
  rm -rf "$work/shape"
  mkdir -p "$work/shape/m/$(dirname "$key")"
  printf 'name=m\nenabled=1\n' >"$work/shape/m/manifest.txt"
  cp "$fixtures/player_shapes/$fixture.glb" "$work/shape/m/$key.glb"
  out="$(cd "$work" && "${tool[@]}" check-models --iso "$iso" --mods "$work/shape" --settings none.txt 2>&1)"
  status=$?
  check "$fixture: accepted without a note" "0|1|0" \
    "$status|$(grep -c "^$key <- m (MALE.SKEL, " <<<"$out")|$(grep -c '^  note: ' <<<"$out")"
done

# A tunic whose image Blender wrote as a JPEG: refused naming the image and
# how to have it written as PNG.
root="$(mod jpeg)"
out="$(cd "$work" && "${tool[@]}" check-models --iso "$iso" --mods "$root" --settings none.txt 2>&1)"
status=$?
check "JPEG image: the part is refused" "1" "$status"
check "JPEG image: the refusal names the image and the export setting" \
  'models/GAMEDATA/TRAINING/NPCSKM.HOG/1TORS_GRD_BRNA0.SKM from blender REFUSED (image "1TORS_GRD_BRNA0.SKM" is a JPEG, and JPEG images are not read: export it as PNG (Blender: save the texture as a PNG image, then choose Automatic under Material > Images in the glTF exporter) (MALE.SKEL)); the disc'"'"'s model would be drawn' \
  "$(grep 'REFUSED' <<<"$out")"
finish
