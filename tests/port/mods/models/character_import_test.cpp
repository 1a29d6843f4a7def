/*
 * Tests the glTF character importer by feeding it small skinned models and checking the bones,
 * vertices, triangles, shapes and image that come out, or the exact text of a refusal. Except
 * where a test writes its own glTF, it starts from a default SkinnedModel, changes a few fields
 * and calls a shared helper that packs, parses and imports the model against the four-bone test
 * skeleton. File coordinates become game coordinates as (-x, z, y), so expected values look
 * permuted beside the inputs. The last test comes in by the other way, a file on disk made by a
 * Python script, to check the reader against bytes the fixture did not produce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "character_import.h"
#include "error_text.h"
#include "gltf_accessors.h"
#include "png_image.h"
#include "skeleton_match.h"
#include "skinned_fixture.h"

namespace character_import_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using namespace tovik::mods_test;
using tovik::test::error_of;

// The fixture packs the model as GLB bytes, the reader parses them and the importer checks them
// against the test skeleton. Nothing is caught here, so an error from any stage reaches the
// caller, which lets the refusal tests wrap this one call in error_of.
gfx::ReplacementModel import(const SkinnedModel& m) {
    return import_character_gltf(read_gltf_document(skinned_glb(m), {}), test_skeleton());
}

void expect_near3(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    // The index is streamed so that a failure tells which axis is off.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-6) << i;
}

TEST(SkeletonMatch, NamesBonesAndFindsEachBonesNode) {
    EXPECT_EQ(bone_name(0), "bone_00");
    EXPECT_EQ(bone_name(9), "bone_09");
    EXPECT_EQ(bone_name(57), "bone_57");
    const SkeletonDefinition skeleton = test_skeleton();
    EXPECT_EQ(match_skeleton(read_gltf_document(skinned_glb({}), {}), skeleton),
              (std::vector<std::int64_t>{0, 1, 2, 3}));
    SkinnedModel reversed;
    // Listing the joints backwards tells joint positions apart from node numbers. The result holds
    // the node of each bone, so it stays 0, 1, 2, 3 whatever the order of the joint list.
    reversed.joint_order = {3, 2, 1, 0};
    // Numbers are read by value, with or without padding, and text after a second underscore is
    // ignored: bone_0001 is bone 1 and bone_02_Spine is bone 2.
    reversed.names = {"bone_0", "bone_0001", "bone_02_Spine", "bone_3"};
    EXPECT_EQ(match_skeleton(read_gltf_document(skinned_glb(reversed), {}), skeleton),
              (std::vector<std::int64_t>{0, 1, 2, 3}));
    // Within the tolerance (0.5 % of 2.06) the joint still rests on its bone.
    SkinnedModel near;
    // A shift of 0.01 stays under the limit of 0.0103; the 0.02 of the "bind pose" case below goes
    // over it. The 2.06 matches the length of bone 2's rest position (0.5, 0, 2).
    near.bone2_shift = {0.01f, 0, 0};
    EXPECT_EQ(error_of([&] { import(near); }), "");
}

// One change to a valid model at a time, each refused with its message.
TEST(CharacterImport, RefusesEachOneChangeMutant) {
    // Captureless lambdas convert to the plain function pointer, so a change can use only the
    // model it is given. An empty `error` means that the model has to be accepted.
    struct Case {
        std::string name;
        void (*change)(SkinnedModel&);
        std::string error;
    };
    // Several cases sit at the edge of a rule. The name bone_7 is well formed but lies past bone
    // 3, five digits are refused where four pass above, and bone_1 clashes with bone_01 because
    // both read as 1. Joint 9 is refused with a weight of 0.5, while joint 99 in the last case is
    // let through because its weight is 0 and it moves nothing.
    const std::vector<Case> cases = {
        {"second skin", [](SkinnedModel& m) { m.extra_skins = ",{\"joints\":[0]}"; }, "2 skins (one is expected)"},
        {"bone_7", [](SkinnedModel& m) { m.names[2] = "bone_7"; },
         "joint 2 is named \"bone_7\" (bone_00 .. bone_03 expected)"},
        {"no name prefix", [](SkinnedModel& m) { m.names[1] = "Bone_01"; },
         "joint 1 is named \"Bone_01\" (bone_00 .. bone_03 expected)"},
        {"five digits", [](SkinnedModel& m) { m.names[1] = "bone_00001"; },
         "joint 1 is named \"bone_00001\" (bone_00 .. bone_03 expected)"},
        {"two joints", [](SkinnedModel& m) { m.names[3] = "bone_1"; }, "two joints are bone_01"},
        {"parent", [](SkinnedModel& m) { m.parents[3] = 1; },
         "hierarchy: bone_03's parent is bone_01, the skeleton's is bone_00"},
        {"not a bone", [](SkinnedModel& m) { m.parents[1] = -1; },
         "hierarchy: bone_01's parent is not a bone, the skeleton's is bone_00"},
        {"bind pose", [](SkinnedModel& m) { m.bone2_shift = {0.02f, 0, 0}; },
         "bind pose: bone_02 rests 0.02 from the skeleton's (tolerance 0.0103)"},
        // Exported with its up axis left as z: every bone a quarter turn about x.
        {"+Y Up off", [](SkinnedModel& m) { m.armature_extra = ",\"rotation\":[0.70710678,0,0,0.70710678]"; },
         "bind pose: bone_00 rests 1.414 from the skeleton's (tolerance 0.0103); the bones stand turned a quarter "
         "turn about x, as a file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: "
         "Transform > +Y Up)"},
        {"+Y Up off, the other way", [](SkinnedModel& m) {
             // The turn is recognised with either sign. Bone 0 rests at (0, 1, 0) in file axes,
             // and a quarter turn about x takes it to (0, 0, 1) or (0, 0, -1). Both lie 1.414, the
             // square root of 2, from where it should be, so the two messages are the same.
             m.armature_extra = ",\"rotation\":[-0.70710678,0,0,0.70710678]"; },
         "bind pose: bone_00 rests 1.414 from the skeleton's (tolerance 0.0103); the bones stand turned a quarter "
         "turn about x, as a file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: "
         "Transform > +Y Up)"},
        {"line", [](SkinnedModel& m) { m.mode = 1; }, "mesh 0 has primitive mode 1 (triangles expected)"},
        {"joint outside", [](SkinnedModel& m) { m.joints[0] = {0, 9, 0, 0}, m.weights[0] = {0.5f, 0.5f, 0, 0}; },
         "mesh 0 vertex 0 uses joint 9"},
        {"no weight", [](SkinnedModel& m) { m.weights[2] = {0, 0, 0, 0}; }, "mesh 0 vertex 2 has no skin weight"},
        {"index outside", [](SkinnedModel& m) { m.indices = {0, 1, 7}; }, "mesh 0 index 7 outside its 4 vertices"},
        {"index count", [](SkinnedModel& m) { m.indices = {0, 1, 2, 3}; },
         "mesh 0 index count is not a multiple of 3"},
        {"target twice", [](SkinnedModel& m) { m.targets = {{"A", std::vector<std::array<float, 3>>(4)},
                                                            {"A", std::vector<std::array<float, 3>>(4)}}; },
         "mesh 0 has two morph targets named \"A\""},
        {"target size", [](SkinnedModel& m) { m.targets = {{"A", std::vector<std::array<float, 3>>(3)}}; },
         "mesh 0 morph target \"A\" POSITION does not match POSITION"},
        {"weight 0 on a stray joint", [](SkinnedModel& m) { m.joints[0] = {0, 99, 0, 0}; }, ""},
    };
    for (const Case& c : cases) {
        // A fresh default model for each case keeps one change from leaking into the next.
        SkinnedModel m;
        c.change(m);
        EXPECT_EQ(error_of([&] { import(m); }), c.error) << c.name;
    }
}

TEST(CharacterImport, BakesVerticesIntoTheBindPoseInTheGamesAxes) {
    SkinnedModel m;
    m.targets = {{"MOUTH_OPEN", {{0, 0, 0}, {0, 0, 0.5f}, {0, 0, 0}, {0, 0, 0}}}};
    const gfx::ReplacementModel model = import(m);
    // The count comes from the skeleton, not from the bones in use, so it is larger than the
    // number of boxes checked further down.
    EXPECT_EQ(model.bone_count, 4u);
    // ASSERT rather than EXPECT, since the lines below index into the vector and would read past
    // its end if the import came out short.
    ASSERT_EQ(model.vertices.size(), 4u);
    expect_near3(model.vertices[0].position, {0, 0, 1});
    expect_near3(model.vertices[2].position, {0.5f, 0, 2});
    expect_near3(model.vertices[0].normal, {0, 1, 0});  // file z is game y
    // Largest weight first, bones of the skeleton.
    EXPECT_EQ(model.vertices[3].influences, 2);
    EXPECT_EQ(model.vertices[3].bones[0], 2);
    EXPECT_FLOAT_EQ(model.vertices[3].weights[0], 0.75f);
    EXPECT_EQ(model.vertices[3].bones[1], 1);
    // The change of axes has determinant +1, a rotation and not a mirror, so triangles keep the
    // order of their corners.
    EXPECT_EQ(model.triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {1, 3, 2}}));
    ASSERT_EQ(model.shapes.size(), 1u);
    EXPECT_EQ(model.shapes[0].name, "MOUTH_OPEN");
    // Vertices with a zero delta are left out, and position_deltas runs parallel to this list. Its
    // entry 0 thus belongs to vertex 1, whose delta (0, 0, 0.5) in the file becomes (0, 0.5, 0).
    EXPECT_EQ(model.shapes[0].vertices, (std::vector<std::uint32_t>{1}));
    expect_near3(model.shapes[0].position_deltas[0], {0, 0.5f, 0});
    // Boxes for bones 0..2; bone 3 is used by no vertex and is not counted.
    ASSERT_EQ(model.bone_boxes.size(), 3u);
    expect_near3(model.bone_boxes[1].min, {-0.5f, 0, 1});
    expect_near3(model.bone_boxes[1].max, {0, 0, 2});
    EXPECT_FALSE(model.image.has_value());
}

TEST(CharacterImport, MakesStripsFansAndMissingNormals) {
    SkinnedModel strip;
    strip.mode = 5;
    strip.indices = {0, 1, 2, 3};
    // A strip step reuses the last two vertices, which turns every second triangle over. Swapping
    // its first two corners, (1, 2, 3) to (2, 1, 3), keeps all faces to the same side.
    EXPECT_EQ(import(strip).triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {2, 1, 3}}));
    SkinnedModel fan = strip;
    fan.mode = 6;
    // The same four indices read as a fan share corner 0 and need no swap.
    EXPECT_EQ(import(fan).triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}}));
    SkinnedModel degenerate;
    // The first triangle repeats a corner and has no area; it is dropped and the rest of the mesh
    // is still imported.
    degenerate.indices = {0, 0, 1, 0, 1, 2};
    EXPECT_EQ(import(degenerate).triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}}));
    // Without NORMAL every vertex takes the area-weighted normal of its triangles.
    SkinnedModel flat;
    flat.with_normals = false;
    flat.indices = {0, 1, 2};
    const gfx::ReplacementModel model = import(flat);
    // Triangle (0,0,1) (0,0,2) (0.5,0,2): normal along -y or +y in game axes.
    EXPECT_NEAR(std::abs(model.vertices[0].normal[1]), 1.0f, 1e-6);
    // With no triangle to sum over, this vertex takes a fixed unit normal instead of a zero
    // vector, which could not be normalised.
    expect_near3(model.vertices[3].normal, {0, 0, 1});  // in no triangle
}

TEST(CharacterImport, TakesTheBaseColourImageWithItsFactor) {
    Image image;
    image.width = 2;
    image.height = 1;
    image.rgba = {255, 255, 255, 255, 10, 20, 30, 40};
    SkinnedModel m;
    m.image_png_base64 = base64_text(write_png(image));
    EXPECT_EQ(import(m).image->rgba, image.rgba);
    m.base_color_factor = "[0.5,1,2,1]";
    const gfx::ReplacementModel tinted = import(m);
    ASSERT_TRUE(tinted.image.has_value());
    // Channels are scaled and rounded: 255 * 0.5 = 127.5 gives 128, and 10 gives 5. The factor 2
    // acts as 1, since the blue of the second pixel stays 30 and does not become 60.
    EXPECT_EQ(tinted.image->rgba, (std::vector<std::uint8_t>{128, 255, 255, 255, 5, 20, 30, 40}));
    Image wide;
    // One pixel over the limit, and on one side only: a single side is enough for the refusal.
    wide.width = 8193;
    wide.height = 1;
    wide.rgba.assign(8193 * 4, 0);
    m.image_png_base64 = base64_text(write_png(wide));
    EXPECT_EQ(error_of([&] { import(m); }), "the texture is larger than 8192 pixels a side");
    // A JPEG (as Blender writes a texture it read from one) is named, with
    // how to have it written as PNG, not left to the PNG decoder's refusal.
    m.image_png_base64 = base64_text(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
    // The bytes end after the header and hold no picture, so the message has to come from the
    // leading signature and not from an attempt to decode.
    EXPECT_EQ(error_of([&] { import(m); }),
              "image 0 is a JPEG, and JPEG images are not read: export it as PNG (Blender: save the texture as a "
              "PNG image, then choose Automatic under Material > Images in the glTF exporter)");
}

TEST(CharacterImport, AModelWithoutMeshesIsEmptyEvenWithoutASkin) {
    const std::string text = "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"name\":\"x\"}]}";
    // With no mesh there is nothing to bind, so the missing skin is no error and the bone count is
    // still taken from the skeleton.
    const gfx::ReplacementModel model =
        import_character_gltf(read_gltf_document(bytes_of(text), {}), test_skeleton());
    EXPECT_TRUE(model.vertices.empty());
    EXPECT_TRUE(model.triangles.empty());
    EXPECT_EQ(model.bone_count, 4u);
}

// The same skeleton's model written by Python's struct and json modules, read
// from a file: an outside writer of the container and its accessors.
TEST(CharacterImport, ReadsAModelWrittenByPython) {
    if (!tool_on_path("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    TempDir dir;
    // In the script, `f` turns a rest position into file axes, and a node's translation is taken
    // relative to its parent's. The inverse bind matrices are stored column by column, so undoing
    // a pure translation means its negated offset in the last four floats. `add` pads to four
    // bytes before a view, which keeps the accessors aligned. No indices, normals or primitive
    // mode are written: the importer has to take the vertices three by three as triangles and
    // compute the normals itself.
    const std::string script = R"PY(
import json, struct
rest = [(0, 0, 1), (0, 0, 2), (0.5, 0, 2), (-0.5, 0, 1)]
parents = [-1, 0, 1, 0]
f = lambda p: (-p[0], p[2], p[1])
world = [f(p) for p in rest]
nodes = []
for b in range(4):
    t = world[b] if parents[b] < 0 else tuple(world[b][a] - world[parents[b]][a] for a in range(3))
    kids = [c for c in range(4) if parents[c] == b]
    node = {"name": "bone_%02d_part" % b, "translation": list(t)}
    if kids: node["children"] = kids
    nodes.append(node)
nodes.append({"name": "skin", "mesh": 0, "skin": 0})
bin = b""
views, accessors = [], []
def add(data, ctype, count, kind):
    global bin
    while len(bin) % 4: bin += b"\0"
    views.append({"buffer": 0, "byteOffset": len(bin), "byteLength": len(data)})
    bin += data
    accessors.append({"bufferView": len(views) - 1, "componentType": ctype, "count": count, "type": kind})
ibm = b"".join(struct.pack("<16f", 1,0,0,0, 0,1,0,0, 0,0,1,0, -w[0],-w[1],-w[2],1) for w in world)
add(ibm, 5126, 4, "MAT4")
pos = [(0, 1, 0), (0.25, 2, 0), (-0.5, 2, 0.125)]
add(b"".join(struct.pack("<3f", *p) for p in pos), 5126, 3, "VEC3")
add(struct.pack("<12H", 0,1,0,0, 1,2,0,0, 2,3,1,0), 5123, 3, "VEC4")
add(struct.pack("<12f", 1,0,0,0, 0.5,0.5,0,0, 0.2,0.3,0.5,0), 5126, 3, "VEC4")
doc = {"asset": {"version": "2.0", "generator": "python struct/json"},
       "scene": 0, "scenes": [{"nodes": [0, 4]}], "nodes": nodes,
       "meshes": [{"primitives": [{"attributes": {"POSITION": 1, "JOINTS_0": 2, "WEIGHTS_0": 3}}]}],
       "skins": [{"joints": [0, 1, 2, 3], "inverseBindMatrices": 0}],
       "buffers": [{"byteLength": len(bin)}], "bufferViews": views, "accessors": accessors}
text = json.dumps(doc).encode()
text += b" " * (-len(text) % 4)
bin += b"\0" * (-len(bin) % 4)
out = struct.pack("<III", 0x46546C67, 2, 12 + 8 + len(text) + 8 + len(bin))
out += struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(bin), 0x004E4942) + bin
open("model.glb", "wb").write(out)
)PY";
    write_file(dir.path() / "make.py", bytes_of(script));
    std::string output;
    // The script writes model.glb to its working directory, so it has to run inside `dir`. Its
    // output is shown if it fails.
    ASSERT_EQ(run_in(dir.path(), "/usr/bin/python3 make.py", &output), 0) << output;
    const gfx::ReplacementModel model = load_character_gltf(dir.path() / "model.glb", test_skeleton());
    ASSERT_EQ(model.vertices.size(), 3u);
    // The file's (0.25, 2, 0) turns into (-0.25, 0, 2).
    expect_near3(model.vertices[1].position, {-0.25f, 0, 2});
    expect_near3(model.vertices[2].position, {0.5f, 0.125f, 2});
    EXPECT_EQ(model.vertices[2].influences, 3);
    // The file lists joints 2, 3, 1 with weights 0.2, 0.3, 0.5. Sorted by weight they become 1, 3,
    // 2, and the fourth slot, with weight 0, is not counted as an influence.
    EXPECT_EQ(model.vertices[2].bones[0], 1);
    EXPECT_EQ(model.vertices[2].bones[1], 3);
    EXPECT_NEAR(model.vertices[2].weights[0], 0.5f, 1e-6);
    EXPECT_EQ(model.vertices[2].bones[2], 2);
    EXPECT_EQ(model.triangles, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}}));
    expect_near3(model.vertices[0].normal, model.vertices[1].normal);  // computed, one triangle
}

}  // namespace
}  // namespace character_import_test
