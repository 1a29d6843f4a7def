/*
 * Checks how materials of a glTF document are mapped to slots of a replacement model, starting
 * from the materials of a disc model. Each test builds an Import from a made-up disc model and a
 * JSON document, then asks for slots one at a time. The import state is kept between calls, so
 * earlier requests decide which slot a later one gets. Results are read from the replacement's
 * slot_origin, materials and images.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "gltf_document.h"
#include "gltf_fixture.h"
#include "gltf_materials.h"
#include "png_image.h"

namespace gltf_materials_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using tovik::test::error_of;

// Ten disc materials; 3 and 5 are animated (UV scroll, texture frames), and
// the draw ranges use 3 (empty), 3, 1 and 5... only when asked.
WxmModel disc_model(std::vector<WxmMesh> ranges) {
    WxmModel disc;
    for (std::uint32_t i = 0; i < 10; ++i) {
        WxmMaterial m;
        // The texture number gives away which disc material a slot was copied from: 107 means
        // material 7.
        m.texture = 100 + i;
        // Materials 3 and 5 carry two different animated flags. The others have a flag set too, so
        // a check for any flag at all would wrongly take them for animated.
        m.flags = i == 3 ? 0x02u : i == 5 ? 0x04u : 0x10u;
        disc.materials.push_back(m);
    }
    disc.meshes = std::move(ranges);
    return disc;
}

std::string png_uri(std::uint32_t width, std::uint32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    // All channels are 255, so a pixel read back shows the colour factor directly.
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    return "data:image/png;base64," + mods_test::base64_text(write_png(image));
}

// The extra text is placed after the materials array and must bring its own leading comma.
GltfDocument document_of(const std::string& materials, const std::string& extra = "") {
    const std::string text = "{\"asset\":{\"version\":\"2.0\"},\"materials\":[" + materials + "]" + extra + "}";
    return read_gltf_document(std::vector<std::uint8_t>(text.begin(), text.end()), {});
}

JsonDocument primitive(int material) {
    // A negative index makes a primitive with no material key at all, which is a different case
    // from an index out of range.
    const std::string text = material >= 0 ? "{\"material\":" + std::to_string(material) + "}" : "{}";
    JsonParser parser{text.data(), text.size(), 0, 0};
    return parse_json_value(parser);
}

// Keeps the import state together with what it points to. The state holds addresses of the other
// members, so an Import must stay where it was built; a copy's state would still point into the
// first one.
struct Import {
    WxmModel disc;
    GltfDocument document;
    gfx::StaticReplacement replacement;
    GltfMaterialImport state;
    Import(WxmModel d, GltfDocument doc) : disc(std::move(d)), document(std::move(doc)) {
        // Refers to the member and not to the parameter, which has been moved from by now.
        state.materials = &json_array(document.json.root, "materials");
        state.disc = &disc;
        // Ranges are listed in order with repeats, so ranges of materials 3, 2, 3 give 3, 3. A
        // material that no range names stays out even if it is animated.
        for (const WxmMesh& range : disc.meshes)
            if (disc_material_animated(disc, range.material)) state.animated_drawn.push_back(range.material);
        state.replacement = &replacement;
        state.document = &document;
    }
    std::int32_t slot(int material) { return import_gltf_materials(state, primitive(material).root, "mesh 0"); }
};

TEST(GltfMaterials, NamesPickDiscMaterialsAndEveryOtherMaterialTakesTheDefault) {
    // The first drawing, not animated range draws material 4 (the empty one
    // and the animated one before it do not count).
    const std::vector<WxmMesh> ranges = {{1, 0, 0, 0}, {3, 0, 6, 0}, {4, 6, 3, 0}};
    struct Case {
        const char* name;
        std::uint32_t origin;
    };
    // The number may have leading zeros and must be followed by the end, a dot or an underscore,
    // so "2x" does not count. The prefix is case-sensitive, and a number beyond the disc's ten
    // materials falls back to the default as well.
    const Case cases[] = {{"material_07", 7},  {"material_7.001", 7}, {"material_9_rock", 9},
                          {"material_1234567", 4}, {"materialX", 4},  {"material_", 4},
                          {"material_2x", 4},  {"material_200", 4},   {"MATERIAL_01", 4}};
    std::string materials;
    for (const Case& c : cases) materials += std::string(materials.empty() ? "" : ",") + "{\"name\":\"" + c.name + "\"}";
    Import in(disc_model(ranges), document_of(materials));
    // Slots are numbered in the order of first request, so this loop must run in document order
    // for slot and index to agree. The first two cases both come from disc material 7 and still
    // get separate slots.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::int32_t slot = in.slot(static_cast<int>(i));
        EXPECT_EQ(slot, static_cast<std::int32_t>(i));  // a slot of its own each
        EXPECT_EQ(in.replacement.slot_origin[slot], cases[i].origin);
        EXPECT_EQ(in.replacement.mesh.materials[slot].texture, 100 + cases[i].origin);
    }
    // Primitives without a material share one slot of the default material.
    const std::int32_t none = in.slot(-1);
    EXPECT_EQ(in.slot(-1), none);
    EXPECT_EQ(in.replacement.slot_origin[none], 4u);
    EXPECT_EQ(in.slot(0), 0);  // and a material keeps its slot
    // The document has nine materials, so 40 is out of range; the error starts with the label that
    // slot() passes in.
    EXPECT_EQ(error_of([&] { in.slot(40); }), "mesh 0's material is missing");
}

// Two names for disc material 3 end in one slot, unlike ordinary materials, which get one each.
// The image given for it is not stored, but the material number is noted in animated_with_image.
TEST(GltfMaterials, AnimatedDiscMaterialsShareOneSlotAndKeepTheirTexture) {
    const std::string textured = ",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}";
    Import in(disc_model({{3, 0, 3, 0}, {2, 3, 3, 0}, {3, 6, 3, 0}}),
              document_of("{\"name\":\"material_03\"" + textured + "},{\"name\":\"material_3_b\"},"
                          "{\"name\":\"material_05\"}",
                          ",\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" + png_uri(1, 1) + "\"}]"));
    const std::int32_t first = in.slot(0);
    EXPECT_EQ(in.slot(1), first);
    EXPECT_EQ(in.replacement.slot_origin, std::vector<std::uint32_t>{3});
    EXPECT_FALSE(in.replacement.images[0].has_value());
    EXPECT_EQ(in.state.animated_with_image, std::set<std::uint32_t>{3});
    // Material 5 is animated but no draw range of the disc uses it.
    EXPECT_EQ(error_of([&] { in.slot(2); }),
              "material_05 names an animated disc material the disc's model does not draw");
}

TEST(GltfMaterials, BaseColourImagesAreScaledByTheirFactorAndCapped) {
    struct Case {
        const char* name;
        std::string factor;
        std::uint32_t width, height;
        std::uint8_t red, green;
        std::string error;
    };
    // A factor is applied only when it has exactly four entries, each limited to 1 at the top.
    // Half of 255 is 127.5 and rounds to 128. The size limit includes 8192 itself, and the other
    // side is kept at 1 so that the images stay small.
    const Case cases[] = {
        {"no factor", "", 2, 2, 255, 255, ""},
        {"ones", ",\"baseColorFactor\":[1,1,1,1]", 2, 2, 255, 255, ""},
        {"three entries", ",\"baseColorFactor\":[0.5,1,1]", 2, 2, 255, 255, ""},
        {"half red, 2 counts as 1", ",\"baseColorFactor\":[0.5,2,1,1]", 2, 2, 128, 255, ""},
        {"no number counts as 0", ",\"baseColorFactor\":[1,\"x\",1,1]", 2, 2, 255, 0, ""},
        {"8192 a side", "", 8192, 1, 255, 255, ""},
        {"8193 wide", "", 8193, 1, 0, 0, "a texture is larger than 8192 pixels a side"},
        {"8193 tall", "", 1, 8193, 0, 0, "a texture is larger than 8192 pixels a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Import in(disc_model({{1, 0, 3, 0}}),
                  document_of("{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}" + c.factor + "}}",
                              ",\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" +
                                  png_uri(c.width, c.height) + "\"}]"));
        std::int32_t slot = -1;
        EXPECT_EQ(error_of([&] { slot = in.slot(0); }), c.error);
        // A refused image leaves slot at -1, which must not be used as an index below; the colours
        // in those rows are placeholders.
        if (!c.error.empty()) continue;
        ASSERT_TRUE(in.replacement.images[slot].has_value());
        const Image& image = *in.replacement.images[slot];
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.rgba[0], c.red);
        EXPECT_EQ(image.rgba[1], c.green);
    }
    // The document has no textures array at all, and the bad index is reported when the slot is
    // requested.
    Import missing(disc_model({{1, 0, 3, 0}}),
                   document_of("{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":2}}}"));
    EXPECT_EQ(error_of([&] { missing.slot(0); }), "texture 2 is missing");
}

}  // namespace
}  // namespace gltf_materials_test
