// Skinned models to glTF: the skeleton's nodes and skin, joints and weights
// merged and ordered, vertices kept in order of first use, morph targets
// with their names, image names, the writer's refusals, and the game's own
// character import (and tinygltf, where installed) reading the files back.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "character_import.h"
#include "error_text.h"
#include "gltf_accessors.h"
#include "gltf_document.h"
#include "mod_tool_skinned_gltf.h"
#include "morph_shapes.h"
#include "temp_dir.h"

#if defined(TOVIK_HAVE_TINYGLTF)
#include <tiny_gltf.h>
#endif

namespace mod_tool_skinned_gltf_test {
namespace {

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::mods;
using tovik::test::error_of;
using Vec3 = std::array<float, 3>;

// Bones (game axes): 0 root at (0, 0, 1); 1 below 0 at (0, 0, 2); 2 below 1
// at (0.5, 0, 2); 3 below 0 at (-0.5, 0, 1); with five bones, 4 below 2 at
// (0.5, 1, 2).
SkeletonDefinition skeleton(std::size_t count = 4) {
    SkeletonDefinition s;
    // Offsets are relative to the parent. Bone 2 adds up as (0, 0, 1) + (0, 0, 1) + (0.5, 0, 0) =
    // (0.5, 0, 2).
    const std::array<std::pair<int, Vec3>, 5> bones = {std::pair{-1, Vec3{0, 0, 1}}, {0, Vec3{0, 0, 1}},
                                                       {1, Vec3{0.5f, 0, 0}}, {0, Vec3{-0.5f, 0, 0}},
                                                       {2, Vec3{0, 1, 0}}};
    // Each parent stands before its children in the table, so any prefix of it is a complete
    // skeleton. The count must not exceed the table's five bones.
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [parent, offset] = bones[i];
        SkeletonNode node;
        node.parent = parent;
        node.offset = offset;
        // The record's first byte repeats the parent, with 255 for a bone that has none.
        node.record[0] = parent < 0 ? 255 : static_cast<std::uint8_t>(parent);
        s.nodes.push_back(node);
    }
    return s;
}

// weights[i] belongs to vertex first + i, so a group covers one unbroken run of vertices. A vertex
// may appear in several groups, even of the same bone.
SkmInfluence group(std::int32_t bone, std::uint32_t first, std::vector<float> weights) {
    SkmInfluence g;
    g.bone = bone;
    g.first_vertex = first;
    g.weights = std::move(weights);
    return g;
}

// A chunk whose vertices lie at `positions`, drawn as the strip of slots.
SkmChunk chunk(std::uint16_t program, const std::vector<Vec3>& positions,
               std::vector<SkmInfluence> groups, const std::vector<std::uint32_t>& strip) {
    SkmChunk c;
    c.program = program;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        SkmVertex v;
        v.position = positions[i];
        // The length of 2 is deliberate: a writer that copied normals unchanged would be caught by
        // the unit-length check.
        v.normal = {0, 2, 0};
        v.uv = {0.25f * static_cast<float>(i), 0.5f};
        c.vertices.push_back(v);
    }
    c.influences = std::move(groups);
    // Slots are taken in strip order, so n of them describe n - 2 triangles and fewer than three
    // describe none.
    for (const std::uint32_t slot : strip) c.primitives.push_back(SkmPrimitive{slot, false, 0});
    return c;
}

// A single group starts at vertex 0 and gives each position a weight of 1, so the whole chunk
// follows one bone.
SkmChunk one_bone_chunk(std::int32_t bone, const std::vector<Vec3>& positions,
                        const std::vector<std::uint32_t>& strip, std::uint16_t program = 8) {
    return chunk(program, positions, {group(bone, 0, std::vector<float>(positions.size(), 1.0f))}, strip);
}

// Two RGBA pixels in one row. Only the first takes the given alpha; the second is opaque whatever
// the argument.
Image picture(std::uint8_t alpha = 255) { return Image{2, 1, {255, 0, 0, alpha, 0, 255, 0, 255}}; }

// Keeps the folder together with the document read from it. Members are destroyed in reverse
// order, so the document goes before the directory does.
struct Loaded {
    test::TempDir dir;
    GltfDocument document;
};

// Writes the files and loads them with the game's reader.
std::unique_ptr<Loaded> load(const GltfFiles& files, const std::string& stem) {
    auto loaded = std::make_unique<Loaded>();
    write_gltf_files(loaded->dir.path(), stem, files);
    // The extension is appended as text, so a stem with a dot in it stays whole.
    loaded->document = load_gltf_file(loaded->dir.path() / (stem + ".gltf"));
    return loaded;
}

// Checks the index first, so a list that is too short ends the test with a message instead of a
// read past its end.
const JsonNode& at(const JsonNode& array, std::size_t i) {
    const auto items = array.items();
    if (i >= items.size()) throw std::out_of_range("no item " + std::to_string(i));
    return items[i];
}

// The values come back flat: component c of element i in a VEC3 accessor is at 3 * i + c, in a
// VEC4 at 4 * i + c.
std::vector<float> floats(const GltfDocument& d, std::uint64_t accessor) {
    return read_accessor_floats(d, accessor).values;
}
std::vector<std::uint32_t> uints(const GltfDocument& d, std::uint64_t accessor) {
    return read_accessor_uints(d, accessor).values;
}
// Yields the accessor's index, ready for floats or uints. The attribute has to be present, because
// json_member returns nullptr for a missing key and the result is dereferenced at once.
std::uint64_t attribute(const JsonNode& primitive, const char* name) {
    return static_cast<std::uint64_t>(json_member(*json_member(primitive, "attributes"), name)->number());
}

TEST(ModToolSkinnedGltf, WritesTheSkeletonAsNodesAndOneSkin) {
    // With no parts there is no "meshes" member, but the buffer is still needed: the skin's
    // inverse matrices are stored in it.
    const GltfFiles files = write_skinned_gltf(skeleton(), {}, "EMPTY");
    EXPECT_TRUE(files.images.empty());
    const auto loaded = load(files, "EMPTY");
    const JsonNode& root = loaded->document.json.root;
    std::vector<std::string> order;
    for (const auto& member : root.members()) order.emplace_back(member.key);
    EXPECT_EQ(order, (std::vector<std::string>{"asset", "bufferViews", "accessors", "skins", "nodes", "scenes",
                                               "scene", "buffers"}));
    const JsonNode& nodes = *json_member(root, "nodes");
    // Node 0 is the added "Armature" and bone i is node i + 1, hence five nodes for four bones.
    ASSERT_EQ(nodes.items().size(), 5u);
    EXPECT_EQ(json_member(at(nodes, 0), "name")->text(), "Armature");
    EXPECT_EQ(json_member(at(nodes, 0), "children")->items().size(), 1u);
    EXPECT_EQ(json_member(at(nodes, 3), "name")->text(), "bone_02");
    // A bone without children has no "children" member at all, rather than an empty array.
    EXPECT_EQ(json_member(at(nodes, 3), "children"), nullptr);
    EXPECT_EQ(json_member(at(nodes, 1), "children")->items().size(), 2u);  // bones 1 and 3
    // Bone 2 sits 0.5 along game x from bone 1: (-0.5, 0, 0) in glTF axes.
    EXPECT_EQ(read_node_numbers(at(nodes, 3), "translation", 3, std::vector<float>{0, 0, 0}),
              (std::vector<float>{-0.5f, 0, 0}));
    // The root's offset (0, 0, 1) turns into (0, 1, 0), as game z is up along glTF y. The x
    // component may be negative zero, which compares equal to 0.
    EXPECT_EQ(read_node_numbers(at(nodes, 1), "translation", 3, std::vector<float>{0, 0, 0}),
              (std::vector<float>{0, 1, 0}));
    // Accessor 0 holds one 4x4 matrix for each bone, 4 * 16 = 64 floats.
    const std::vector<float> inverse = floats(loaded->document, 0);
    ASSERT_EQ(inverse.size(), 64u);
    // Bone 2's world place (0.5, 0, 2) is (-0.5, 2, 0) in glTF axes.
    EXPECT_EQ(std::vector<float>(inverse.begin() + 32 + 12, inverse.begin() + 48),
              (std::vector<float>{0.5f, -2, 0, 1}));
    const JsonNode& skin = at(*json_member(root, "skins"), 0);
    EXPECT_EQ(json_member(skin, "joints")->items().size(), 4u);
    // Joints are node numbers, so bone 3 is listed as 4, one higher because of the armature node.
    EXPECT_EQ(json_member(skin, "joints")->items()[3].number(), 4);
}

TEST(ModToolSkinnedGltf, MergesInfluencesAndKeepsUsedVerticesInFirstUse) {
    // Vertex 0: bone 3 twice at 0.25 and bone 1 at 0.5; vertex 1: five
    // bones at 0.2 (and a weight of 0, dropped); vertex 2: no positive
    // weight; vertex 3 is drawn by no triangle.
    SkmChunk merged = chunk(24, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}},
                            {group(3, 0, {0.25f, 0.2f, 0}), group(3, 0, {0.25f, 0}),
                             group(1, 0, {0.5f, 0.2f}), group(2, 1, {0.2f}), group(0, 1, {0.2f}),
                             group(4, 1, {0.2f})},
                            {2, 0, 1});
    SkmModel model;
    model.chunks.push_back(merged);
    // The three null pointers stand for the picture, the morph data and the shape names. The last
    // flag, false, says the positions are already in model space.
    SkinnedPart part{"P", &model, nullptr, nullptr, nullptr, false};
    const GltfFiles files = write_skinned_gltf(skeleton(5), std::span(&part, 1), "P");
    const auto loaded = load(files, "P");
    const GltfDocument& d = loaded->document;
    const JsonNode& primitive = at(*json_member(at(*json_member(d.json.root, "meshes"), 0), "primitives"), 0);
    // Indices count the written vertices, not the stored ones. The strip 2, 0, 1 meets each vertex
    // for the first time, so it becomes 0, 1, 2.
    EXPECT_EQ(uints(d, static_cast<std::uint64_t>(json_member(primitive, "indices")->number())),
              (std::vector<std::uint32_t>{0, 1, 2}));
    // Stored vertex 2 comes first; the unused vertex is gone.
    const std::vector<float> positions = floats(d, attribute(primitive, "POSITION"));
    // Stored vertex 2 at (0, 1, 0) lands at (-0, 0, 1), then come stored vertices 0 and 1. The far
    // point (5, 5, 5) must not appear.
    EXPECT_EQ(positions, (std::vector<float>{-0, 0, 1, -0, 0, 0, -1, 0, 0}));
    // Equal weights go by ascending bone; the fifth entry opens a second set.
    EXPECT_EQ(uints(d, attribute(primitive, "JOINTS_0")),
              (std::vector<std::uint32_t>{0, 0, 0, 0, 1, 3, 0, 0, 0, 1, 2, 3}));
    // Both joint sets cover all vertices, so the first two are filled with zeros here and only the
    // last uses the second set, for bone 4.
    EXPECT_EQ(uints(d, attribute(primitive, "JOINTS_1")),
              (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}));
    const std::vector<float> w0 = floats(d, attribute(primitive, "WEIGHTS_0"));
    // The vertex with no positive weight is bound fully to joint 0, since a skinned vertex needs
    // weights that sum to 1. On the next, bone 3's two entries of 0.25 merge into 0.5.
    EXPECT_EQ(std::vector<float>(w0.begin(), w0.begin() + 8), (std::vector<float>{1, 0, 0, 0, 0.5f, 0.5f, 0, 0}));
    // Float 8 opens the third written vertex. Its five shares of 0.2 have to survive the split
    // over two sets, four here and one in the second.
    EXPECT_FLOAT_EQ(w0[8], 0.2f);
    EXPECT_FLOAT_EQ(floats(d, attribute(primitive, "WEIGHTS_1"))[8], 0.2f);
    // Normals are made unit length.
    EXPECT_EQ(floats(d, attribute(primitive, "NORMAL"))[2], 1.0f);
}

TEST(ModToolSkinnedGltf, NamesImagesAndTargetsAndIsImportedBack) {
    SkmModel face;
    face.chunks.push_back(one_bone_chunk(1, {{0, 0, 2}, {0.2f, 0, 2}, {0, 0.2f, 2}}, {0, 1, 2}));
    face.chunks.push_back(one_bone_chunk(2, {{0.5f, 0, 2}, {0.6f, 0, 2}, {0.5f, 0.1f, 2}}, {0, 1, 2}, 12));
    MorphData morphs;
    morphs.kind = 0;
    morphs.chunk_count = 2;
    // Three vertices take four bytes each, the position in the first three and the normal in the
    // fourth. A byte of 128 means no change.
    std::vector<std::uint8_t> block(12, 128);
    // 192 lies 64 above the resting 128, which is expected to come out as a move of 0.25.
    block[0] = 192;   // vertex 0 moves +0.25 along game x
    block[3] = 160;   // and its normal's z grows
    // Each shape has one optional block per chunk, in chunk order. The first shape touches only
    // the first chunk and the second only the second; nullopt leaves a chunk as it is.
    morphs.shapes.push_back({block, std::nullopt});
    morphs.shapes.push_back({std::nullopt, std::vector<std::uint8_t>(12, 128)});
    ShapeNameTable names(2);
    // The two names are equal on purpose, since target names must stay distinct for the import to
    // tell the shapes apart.
    std::memcpy(names[0].data(), "BLINK", 5);
    std::memcpy(names[1].data(), "BLINK", 5);
    const Image texture = picture();
    std::vector<SkinnedPart> parts(3);
    // Parts with a name but no model write nothing, yet they still count in the numbering.
    parts[0].name = "NOTHING";
    parts[1].name = "NOTHING";
    parts[2] = SkinnedPart{"FACE.SKM", &face, &texture, &morphs, &names, false};
    const GltfFiles files = write_skinned_gltf(skeleton(), parts, "BODY");
    ASSERT_EQ(files.images.size(), 1u);
    // The number in the image name is the part's place in the list, 2, not the count of images
    // written so far.
    EXPECT_EQ(files.images[0].name, "BODY.2.png");
    EXPECT_EQ(files.images[0].bytes, write_png(texture));
    const auto loaded = load(files, "BODY");
    // The two empty parts leave no mesh, so the third part's mesh is the first one.
    const JsonNode& mesh = at(*json_member(loaded->document.json.root, "meshes"), 0);
    const JsonNode& target_names = *json_member(*json_member(mesh, "extras"), "targetNames");
    EXPECT_EQ(at(target_names, 0).text(), "BLINK");
    // The repeated name gets a suffix, while the first keeps the table's text unchanged.
    EXPECT_EQ(at(target_names, 1).text(), "BLINK@1");
    const JsonNode& primitive = at(*json_member(mesh, "primitives"), 0);
    const JsonNode& target = at(*json_member(primitive, "targets"), 0);
    const std::vector<float> moves = floats(loaded->document, static_cast<std::uint64_t>(json_member(target, "POSITION")->number()));
    // Positions in a target are moves from the base shape, not places. They change axes as places
    // do, so +0.25 along game x is written as -0.25.
    EXPECT_EQ(std::vector<float>(moves.begin(), moves.begin() + 3), (std::vector<float>{-0.25f, 0, 0}));
    const std::vector<float> turns = floats(loaded->document, static_cast<std::uint64_t>(json_member(target, "NORMAL")->number()));
    EXPECT_GT(turns[1], 0.0f);  // game z is glTF y

    const gfx::ReplacementModel back = import_character_gltf(loaded->document, skeleton());
    // The two chunks arrive joined in one model: 3 + 3 vertices and one triangle from each.
    EXPECT_EQ(back.vertices.size(), 6u);
    EXPECT_EQ(back.triangles.size(), 2u);
    ASSERT_TRUE(back.image.has_value());
    EXPECT_EQ(back.image->rgba, texture.rgba);
    // The import reports bones by their number in the skeleton, with the armature's offset of one
    // removed again.
    EXPECT_EQ(back.vertices[0].bones[0], 1);
    EXPECT_EQ(back.vertices[3].bones[0], 2);
    // Positions are back in game axes. The tolerance leaves room for rounding on the way through
    // the bone transforms.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.vertices[1].position[k], (Vec3{0.2f, 0, 2})[k], 1e-5f);
    // Both shapes find their own table entry again although the table's names are equal, which
    // works only because the suffix is understood on the way back.
    EXPECT_EQ(map_morph_shapes(back, names), (std::vector<std::int16_t>{0, 1}));
}

TEST(ModToolSkinnedGltf, BoneLocalPartsStandOnTheirBones) {
    SkmModel gun;
    // These positions are relative to bone 2, which stands at (0.5, 0, 2).
    gun.chunks.push_back(one_bone_chunk(2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    SkinnedPart part{"GUN", &gun, nullptr, nullptr, nullptr, true};
    const GltfFiles files = write_skinned_gltf(skeleton(), std::span(&part, 1), "GUN");
    const auto loaded = load(files, "GUN");
    const gfx::ReplacementModel back = import_character_gltf(loaded->document, skeleton());
    ASSERT_EQ(back.vertices.size(), 3u);
    // Vertex 1 at (1, 0, 0) is moved by the bone's place: 0.5 + 1 = 1.5 along x, and 0 + 2 = 2
    // along z.
    EXPECT_NEAR(back.vertices[1].position[0], 1.5f, 1e-5f);
    EXPECT_NEAR(back.vertices[1].position[2], 2.0f, 1e-5f);
}

TEST(ModToolSkinnedGltf, RefusesWhatTheImportCouldNotTakeBack) {
    SkeletonDefinition big;
    big.nodes.resize(256);
    // The loop starts at 1 so that node 0 keeps its default parent and does not become its own.
    for (std::size_t i = 1; i < big.nodes.size(); ++i) big.nodes[i].parent = 0;
    SkmModel two_groups;
    // Well formed for an ordinary part, as the weights of vertex 0 sum to 1. It is refused only
    // with the bone-local flag, where a chunk must hang on a single bone.
    two_groups.chunks.push_back(
        chunk(24, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {group(0, 0, {0.5f, 1, 1}), group(1, 0, {0.5f})}, {0, 1, 2}));
    SkmModel one;
    one.chunks.push_back(one_bone_chunk(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    ShapeNameTable table(1);
    MorphData two_shapes{0, 1, {{std::nullopt}, {std::nullopt}}};
    // This data announces two chunks for a mesh of one. The next one announces one chunk, but its
    // shape carries two blocks, so the check on the single shape has to find it.
    MorphData two_chunks{0, 2, {{std::nullopt, std::nullopt}}};
    MorphData bad_blocks{0, 1, {{std::nullopt, std::nullopt}}};
    // Three vertices at four bytes each need 12 bytes; this block has 8.
    MorphData short_block{0, 1, {{std::vector<std::uint8_t>(8, 128)}}};
    struct Case {
        const SkeletonDefinition* skeleton;
        SkinnedPart part;
        std::string message;
    };
    const SkeletonDefinition small = skeleton();
    const Case cases[] = {
        {&big, {"P", &one}, "the skeleton has more than 255 bones"},
        {&small, {"P", &two_groups, nullptr, nullptr, nullptr, true}, "P: a bone-local part's chunk has 2 bone groups"},
        {&small, {"P", &one, nullptr, &two_shapes, &table}, "P: 2 shapes, its table names 1"},
        {&small, {"P", &one, nullptr, &two_chunks, &table}, "P: the shapes' chunk count differs from the mesh's"},
        {&small, {"P", &one, nullptr, &bad_blocks, &table}, "P: shape 0's chunk count"},
        {&small, {"P", &one, nullptr, &short_block, &table}, "P: shape 0's block is short"},
    };
    // Messages are compared whole. Those about a part start with its name, so a user can tell
    // which of many parts was refused.
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { write_skinned_gltf(*c.skeleton, std::span(&c.part, 1), "S"); }), c.message);
    }
    // The table has one entry, so index 1 is the first one outside it.
    EXPECT_EQ(error_of([&] { shape_target_name(table, 1); }), "shape 1 outside its table of 1");
    // A skeleton of 255 bones still writes.
    big.nodes.pop_back();
    EXPECT_NO_THROW(write_skinned_gltf(big, std::span(&cases[0].part, 1), "S"));
}

// A part no triangle draws would be a mesh of empty accessors with inverted
// bounds, which glTF forbids: it is left out and named for the exporter.
TEST(ModToolSkinnedGltf, APartWithoutTrianglesIsLeftOutAndNamed) {
    SkmModel flat;
    // A strip of two slots is one short of a triangle.
    flat.chunks.push_back(one_bone_chunk(0, {{0, 0, 0}, {1, 0, 0}}, {0, 1}));
    SkinnedPart part{"FLAT", &flat};
    const GltfFiles files = write_skinned_gltf(skeleton(), std::span(&part, 1), "FLAT");
    // Leaving the part out is not an error: the write succeeds, and left_out tells the caller
    // which part is absent.
    EXPECT_EQ(files.left_out, (std::vector<std::string>{"FLAT"}));
    EXPECT_EQ(files.gltf_text.find("\"meshes\""), std::string::npos);
    // This and the next search look for the traces of an accessor over no vertices: a count of 0,
    // or a bound still at 1e+30.
    EXPECT_EQ(files.gltf_text.find("\"count\": 0,"), std::string::npos);
    EXPECT_EQ(files.gltf_text.find("1e+30"), std::string::npos);
}

#if defined(TOVIK_HAVE_TINYGLTF)
TEST(ModToolSkinnedGltf, TinygltfReadsTheValuesWritten) {
    SkmModel model;
    // Vertex 0 is shared between bone 1 at 0.75 and bone 3 at 0.25; the other two follow bone 1
    // alone.
    model.chunks.push_back(chunk(24, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
                                 {group(1, 0, {0.75f, 1, 1}), group(3, 0, {0.25f})}, {0, 1, 2}));
    const Image texture = picture(100);
    SkinnedPart part{"T.SKM", &model, &texture};
    const GltfFiles files = write_skinned_gltf(skeleton(), std::span(&part, 1), "T.SKM");
    test::TempDir dir;
    write_gltf_files(dir.path(), "T.SKM", files);
    tinygltf::TinyGLTF loader;
    tinygltf::Model tiny;
    std::string error, warning;
    // Loading from the path lets tinygltf find the .bin and .png beside the .gltf, so the relative
    // names written into the document are tested as well.
    ASSERT_TRUE(loader.LoadASCIIFromFile(&tiny, &error, &warning, (dir.path() / "T.SKM.gltf").string())) << error;
    ASSERT_EQ(tiny.skins.size(), 1u);
    EXPECT_EQ(tiny.skins[0].joints.size(), 4u);
    ASSERT_EQ(tiny.images.size(), 1u);
    EXPECT_EQ(tiny.images[0].width, 2);
    // Byte 3 is the alpha of the first pixel, the one that picture() was given as 100.
    EXPECT_EQ(tiny.images[0].image[3], 100);
    const tinygltf::Primitive& p = tiny.meshes.at(0).primitives.at(0);
    const tinygltf::Accessor& joints = tiny.accessors.at(p.attributes.at("JOINTS_0"));
    const tinygltf::BufferView& view = tiny.bufferViews.at(joints.bufferView);
    // The view's offset alone locates the data, because the writer gives accessors no "byteOffset"
    // of their own.
    const std::uint8_t* j = tiny.buffers.at(0).data.data() + view.byteOffset;
    // Joints are stored as single bytes, four per vertex. The heavier bone 1 comes before bone 3,
    // and unused places are 0.
    EXPECT_EQ(std::vector<std::uint8_t>(j, j + 8), (std::vector<std::uint8_t>{1, 3, 0, 0, 1, 0, 0, 0}));
    const tinygltf::Accessor& weights = tiny.accessors.at(p.attributes.at("WEIGHTS_0"));
    const tinygltf::BufferView& wview = tiny.bufferViews.at(weights.bufferView);
    float w[4];
    // Copying the 16 bytes reads one vertex's four floats without treating the byte buffer as a
    // float array.
    std::memcpy(w, tiny.buffers.at(0).data.data() + wview.byteOffset, 16);
    EXPECT_EQ(w[0], 0.75f);
    EXPECT_EQ(w[1], 0.25f);
    const tinygltf::Accessor& positions = tiny.accessors.at(p.attributes.at("POSITION"));
    // The points become (0, 1, 0), (-1, 1, 0) and (0, 1, 1) in glTF axes, so the least of each
    // component is -1, 1 and 0.
    EXPECT_EQ(positions.minValues, (std::vector<double>{-1, 1, 0}));
}
#endif

}  // namespace
}  // namespace mod_tool_skinned_gltf_test
