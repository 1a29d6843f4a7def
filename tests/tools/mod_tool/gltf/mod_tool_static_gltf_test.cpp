// Level models to glTF: one primitive and material per drawn disc material,
// degenerate and left-over indices dropped, colours halved and clamped,
// shared texture images, the writer's refusals, and the game's static model
// import binding every material back to its disc material.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gltf_accessors.h"
#include "gltf_document.h"
#include "mod_tool_static_gltf.h"
#include "static_import.h"
#include "temp_dir.h"

namespace mod_tool_static_gltf_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using tovik::test::error_of;

// The normal's length of 3 shows whether it is made unit length. The default colour 2 is the value
// that comes out as 1 once halved.
WxmVertex vertex(float x, float y, float z, std::array<float, 3> colour = {2, 2, 2}) {
    WxmVertex v;
    v.x = x, v.y = y, v.z = z;
    v.nz = 3;
    v.u = x, v.v = y;
    v.red = colour[0], v.green = colour[1], v.blue = colour[2], v.alpha = 1;
    return v;
}

// Three materials: 0 and 2 on texture 4, 1 on texture 1 and drawing
// nothing. Material 0's surface has 7 indices (two triangles and one left
// over), material 2's a degenerate triangle and a good one.
WxmModel level_model() {
    WxmModel m;
    m.textures = {"T0", "T1", "T2", "T3", "STONE"};
    for (std::uint32_t texture : {4u, 1u, 4u}) {
        WxmMaterial material;
        material.texture = texture;
        material.shader = 13;
        // The flag 0x10 is read back below as the decimal 16, since JSON has no hexadecimal form.
        material.flags = 0x10;
        m.materials.push_back(material);
    }
    m.vertices = {vertex(0, 0, 0, {2.4f, 1.0f, -0.2f}), vertex(1, 0, 0), vertex(0, 1, 0), vertex(1, 1, 0),
                  vertex(5, 5, 5)};
    // The first seven entries hold 0 1 2, 1 3 2 and a lone 0. The other six hold 3 3 2, which
    // repeats a vertex, and 2 1 3. Vertex 4 is not used.
    m.indices = {0, 1, 2, 1, 3, 2, 0, 3, 3, 2, 2, 1, 3};
    // Each surface gives its material, first index and index count. The last one names material 9
    // of a model that has three, and it must add nothing to the output.
    m.meshes = {{0, 0, 7, 0}, {2, 7, 6, 0}, {9, 0, 3, 0}};
    return m;
}

Image texture(std::uint8_t alpha) { return Image{1, 1, {1, 2, 3, alpha}}; }

TEST(ModToolStaticGltf, WritesOnePrimitiveAndMaterialPerDrawnMaterial) {
    const WxmModel model = level_model();
    const Image stone = texture(200);
    // The list is indexed by texture number, and a null entry means that no picture is at hand.
    std::vector<const Image*> images(5, nullptr);
    images[4] = &stone;
    const GltfFiles files = write_static_gltf(model, images, "L.WXM");
    ASSERT_EQ(files.images.size(), 1u);
    // The image is named after its texture number, 4. Both drawn materials use that texture, so it
    // is written once.
    EXPECT_EQ(files.images[0].name, "L.WXM.4.png");
    test::TempDir dir;
    write_gltf_files(dir.path(), "L.WXM", files);
    const GltfDocument d = load_gltf_file(dir.path() / "L.WXM.gltf");
    std::vector<std::string> order;
    for (const auto& member : d.json.root.members()) order.emplace_back(member.key);
    EXPECT_EQ(order, (std::vector<std::string>{"asset", "bufferViews", "accessors", "meshes", "materials",
                                               "samplers", "textures", "images", "nodes", "scenes", "scene",
                                               "buffers"}));
    const JsonNode& materials = *json_member(d.json.root, "materials");
    ASSERT_EQ(materials.items().size(), 2u);
    EXPECT_EQ(json_member(materials.items()[0], "name")->text(), "material_00");
    // Names keep the disc's material number even though material 1 is left out. The import relies
    // on this to find the right one.
    EXPECT_EQ(json_member(materials.items()[1], "name")->text(), "material_02");
    for (const JsonNode& material : materials.items()) {
        // The picture's alpha of 200 is below 255, which is what brings in "MASK".
        EXPECT_EQ(json_member(material, "alphaMode")->text(), "MASK");
        EXPECT_EQ(json_member(*json_member(*json_member(material, "pbrMetallicRoughness"), "baseColorTexture"),
                              "index")->number(), 0);
        const JsonNode& extras = *json_member(material, "extras");
        EXPECT_EQ(json_member(extras, "texture")->text(), "STONE");
        EXPECT_EQ(json_member(extras, "shader")->number(), 13);
        EXPECT_EQ(json_member(extras, "flags")->number(), 16);
    }
    const JsonNode& primitives = *json_member(json_member(d.json.root, "meshes")->items()[0], "primitives");
    ASSERT_EQ(primitives.items().size(), 2u);
    // The primitive refers to the written list, where disc material 2 is entry 1.
    EXPECT_EQ(json_member(primitives.items()[1], "material")->number(), 1);
    // Accessors 5k .. 5k + 4 for primitive k.
    EXPECT_EQ(read_accessor_uints(d, 4).values, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    // Only 2 1 3 is left of the second surface. Its vertices are numbered by first use, so it
    // reads 0 1 2.
    EXPECT_EQ(read_accessor_uints(d, 9).values, (std::vector<std::uint32_t>{0, 1, 2}));
    const std::vector<float> colours = read_accessor_floats(d, 3).values;
    // Halved and held between 0 and 1, (2.4, 1.0, -0.2) gives (1, 0.5, 0), followed by alpha 1.
    // The next two values begin the second vertex, 2 / 2 = 1.
    EXPECT_EQ(std::vector<float>(colours.begin(), colours.begin() + 6), (std::vector<float>{1, 0.5f, 0, 1, 1, 1}));
    const std::vector<float> normals = read_accessor_floats(d, 1).values;
    EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 3), (std::vector<float>{-0, 1, 0}));
    EXPECT_EQ(read_accessor_floats(d, 0).values[3], -1.0f);  // game x is glTF -x

    // The game's import binds each material back to the disc's by its name.
    const gfx::StaticReplacement back = import_static_gltf(d, model);
    // Six indices from the first material and three from the second.
    EXPECT_EQ(back.mesh.indices.size(), 9u);
    // slot_origin leads from an imported slot to its disc material: slot 1 goes to material 2,
    // past the one that draws nothing.
    ASSERT_EQ(back.slot_origin.size(), 2u);
    EXPECT_EQ(back.slot_origin[0], 0u);
    EXPECT_EQ(back.slot_origin[1], 2u);
    ASSERT_TRUE(back.images[0].has_value());
    EXPECT_EQ(back.images[0]->rgba, stone.rgba);
}

TEST(ModToolStaticGltf, OpaqueTexturesAndMissingImages) {
    WxmModel model = level_model();
    model.materials[0].texture = 3;  // beyond the images, within the names
    const Image opaque = texture(255);
    // Three entries cover textures 0 to 2, so texture 3 lies past the end of the list and has to
    // be treated like a missing picture.
    std::vector<const Image*> images(3, nullptr);
    images[1] = &opaque;
    model.materials[2].texture = 1;
    const GltfFiles files = write_static_gltf(model, images, "S");
    EXPECT_EQ(files.images.size(), 1u);
    // One material has a fully opaque picture and the other has none, so neither asks for an alpha
    // mode.
    EXPECT_EQ(files.gltf_text.find("alphaMode"), std::string::npos);
    // With no picture, "metallicFactor" directly follows the opening brace, which shows that no
    // "baseColorTexture" was written before it.
    EXPECT_NE(files.gltf_text.find("\"name\": \"material_00\",\n      \"pbrMetallicRoughness\": {\n"
                                   "        \"metallicFactor\": 0,"),
              std::string::npos);
    // The texture's name is still recorded without its picture, so the material can be traced to
    // its source.
    EXPECT_NE(files.gltf_text.find("\"texture\": \"T3\""), std::string::npos);
}

TEST(ModToolStaticGltf, AModelWithoutTrianglesIsOnlyANode) {
    WxmModel model = level_model();
    // The first surface has two indices, too few for a triangle. The second takes the three from
    // position 3 on, 4 4 9, where a vertex repeats.
    model.meshes = {{0, 0, 2, 0}, {1, 3, 3, 0}};
    model.indices = {4, 4, 9, 4, 4, 9};  // degenerate before any bound check
    const GltfFiles files = write_static_gltf(model, {}, "E");
    EXPECT_TRUE(files.bin.empty());
    // The one node is named after the stem, and the document has no buffer, mesh or material
    // entries.
    EXPECT_EQ(files.gltf_text,
              "{\n  \"asset\": {\n    \"version\": \"2.0\",\n    \"generator\": \"tovik_mod_tool export-model "
              "(Zolvan Kreesh: The Tovik Brenth port, checkpoint 132md2)\"\n  },\n  \"nodes\": [\n    {\n"
              "      \"name\": \"E\"\n    }\n  ],\n  \"scenes\": [\n    {\n      \"nodes\": [0]\n    }\n  ],\n"
              "  \"scene\": 0\n}\n");
}

TEST(ModToolStaticGltf, RefusesSurfacesAndIndicesOutsideTheModel) {
    WxmModel past = level_model();
    // The surface starts at 10 and takes 4, reaching 14, while the model has 13 indices.
    past.meshes = {{0, 10, 4, 0}};
    WxmModel outside = level_model();
    // The changed triangle 0 1 900 has three different corners, so it is not dropped as degenerate
    // and does reach the bound check.
    outside.indices[2] = 900;
    EXPECT_EQ(error_of([&] { write_static_gltf(past, {}, "S"); }), "a surface reaches past the indices");
    EXPECT_EQ(error_of([&] { write_static_gltf(outside, {}, "S"); }), "an index is outside the vertices");
}

TEST(ModToolStaticGltf, RefusalAndMaterialNames) {
    WxmModel none;
    EXPECT_EQ(static_replacement_refusal(none), "the disc's model has no material");
    EXPECT_EQ(static_replacement_refusal(level_model()), "");
    // Numbers are padded to two digits and longer ones are kept whole.
    EXPECT_EQ(material_name(7), "material_07");
    EXPECT_EQ(material_name(123), "material_123");
    EXPECT_EQ(bone_name(254), "bone_254");
    // Game (x, y, z) becomes (-x, z, y). The three components differ, so a wrong swap or sign
    // would show.
    EXPECT_EQ(to_gltf_axes({1, 2, 3}), (std::array<float, 3>{-1, 3, 2}));
}

}  // namespace
}  // namespace mod_tool_static_gltf_test
