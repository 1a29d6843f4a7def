/*
 * Exercises how mod files stand in for the parts of a character: which parts are replaced, refused
 * or hidden, how morph targets meet a part's shape names, when an imported model is shared and
 * when a large one gets levels of detail. Each test writes glTF files to a temporary folder,
 * installs them as one mod set and hands the loader parallel lists with one entry per part.
 * Results are checked in the returned overrides and mostly in the gathered log lines too, so the
 * log's wording and order matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "levels_of_detail.h"
#include "model_overrides.h"
#include "png_image.h"
#include "skinned_fixture.h"

namespace model_overrides_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using namespace tovik::mods_test;

// Builds a table in which MOUTH_A stands twice, at 0 and 2, so that a test can tell repeated names
// apart.
ShapeNameTable face_table() {
    ShapeNameTable table;
    for (const char* name : {"MOUTH_A", "BLINK", "MOUTH_A"}) {
        // The field starts zeroed and the name is copied without its terminator, so MOUTH_A fills
        // 7 bytes and leaves 9 zero. A name longer than 16 characters would overrun it.
        std::array<std::uint8_t, 16> field{};
        std::memcpy(field.data(), name, std::strlen(name));
        table.push_back(field);
    }
    return table;
}

// A mod "Faces" whose models/ entries are the given files, installed with
// its log lines gathered.
class ModelOverrides : public ::testing::Test {
protected:
    void install(const std::vector<std::pair<std::string, Bytes>>& models) {
        auto set = std::make_shared<ModSet>();
        set->mods.push_back(Mod{"Faces", dir.path(), {}, {}});
        for (const auto& [key, bytes] : models) {
            // The entry count so far names the file: 0.glb, then 1.glb. Keys within one call have
            // to be distinct, or the count would not grow and a later file could overwrite an
            // earlier one.
            const auto path = dir.path() / (std::to_string(set->model_entries.size()) + ".glb");
            write_file(path, bytes);
            set->model_entries[key] = FileEntry{path, &set->mods[0], {}};
        }
        install_mod_set(set, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            // Cuts the prefix by length without comparing it, so expected lines are written
            // without it; a line shorter than the prefix would make substr throw.
            lines.push_back(line.substr(std::string("Mods (port-only): ").size()));
        });
    }
    void TearDown() override { install_mod_set(nullptr); }

    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> lines;
    // Imports are held against this skeleton's rest pose, so a model whose bones rest elsewhere is
    // refused.
    SkeletonDefinition skeleton = test_skeleton();
};

TEST_F(ModelOverrides, ReplacesPartsCachesByLabelAndMapsShapes) {
    EXPECT_EQ(load_character_model_overrides(skeleton, "MALE", {}, {}, {}), nullptr);  // no set
    SkinnedModel face;
    // The first target moves vertex 1 and the second vertex 0. They belong to table entries 0 and
    // 2, while BLINK gets no target.
    face.targets = {{"MOUTH_A", {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}}},
                    {"MOUTH_A@2", {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
    SkinnedModel off;
    // Moves the second bone's rest place by 1, far beyond the tolerance of 0.0103 named in the
    // log, so this model is refused.
    off.bone2_shift = {1, 0, 0};
    install({{"CHR/HEAD.HOG/FACE.SKM", skinned_glb(face)},
             {"CHR/HEAD.HOG/HAIR.SKM", skinned_glb(off)},
             {"CHR/HEAD.HOG/HAT.SKM", bytes_of("{\"asset\":{\"version\":\"2.0\"}}")},
             {"CHR/HEAD.HOG/BODY.SKM", skinned_glb({})}});
    const ShapeNameTable table = face_table();
    const std::vector<std::string> keys = {"CHR/HEAD.HOG/FACE.SKM", "CHR/HEAD.HOG/HAIR.SKM",
                                           "CHR/HEAD.HOG/HAT.SKM", "CHR/HEAD.HOG/ARM.SKM",
                                           "CHR/HEAD.HOG/BODY.SKM"};
    // Level 1 keys, part by part. The last part names the refused HAIR file on purpose, to show
    // that level 1 then falls back to the part's own level 0 model; an empty key names no level 1
    // file.
    const std::vector<std::string> lod1 = {"CHR/HEAD.HOG/FACE.SKM", "CHR/HEAD.HOG/HAIR.SKM", "", "",
                                           "CHR/HEAD.HOG/HAIR.SKM"};
    const std::vector<const ShapeNameTable*> tables = {&table, nullptr, nullptr, nullptr, &table};
    const auto first = load_character_model_overrides(skeleton, "MALE", keys, lod1, tables);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->lods[0].size(), 5u);
    EXPECT_NE(first->lods[0][0], nullptr);
    EXPECT_EQ(first->lods[1][0], first->lods[0][0]);  // same key at both levels
    // One entry per shape, holding the index of its morph target or -1: MOUTH_A takes target 0,
    // BLINK none, and the second MOUTH_A target 1.
    EXPECT_EQ(first->shape_maps[0], (std::vector<std::int16_t>{0, -1, 1}));
    EXPECT_EQ(first->lods[0][1], nullptr);  // refused
    EXPECT_EQ(first->lods[1][1], nullptr);
    EXPECT_NE(first->lods[0][2], nullptr);  // hidden: no vertices
    EXPECT_TRUE(first->lods[0][2]->vertices.empty());
    EXPECT_EQ(first->lods[0][3], nullptr);  // no mod replaces it
    EXPECT_EQ(first->lods[1][4], first->lods[0][4]);  // its level 1 file is refused
    EXPECT_EQ(first->part_keys[3], "CHR/HEAD.HOG/ARM.SKM");
    ASSERT_EQ(first->shapes_logged->size(), 5u);
    const std::vector<std::string> expected = {
        "models/CHR/HEAD.HOG/FACE.SKM <- Faces (MALE, 4 vertices, 2 triangles)",
        "models/CHR/HEAD.HOG/FACE.SKM from Faces: 2 morph targets on 3 shapes (MALE)",
        "models/CHR/HEAD.HOG/HAIR.SKM from Faces rejected for MALE (bind pose: bone_02 rests 1 from the "
        "skeleton's (tolerance 0.0103)); the disc's model is drawn",
        "models/CHR/HEAD.HOG/HAT.SKM <- Faces (MALE, 0 vertices, 0 triangles, hidden)",
        "models/CHR/HEAD.HOG/BODY.SKM <- Faces (MALE, 4 vertices, 2 triangles)",
        "models/CHR/HEAD.HOG/BODY.SKM: no morph targets; the part's 3 shapes (speech, expressions, hand "
        "poses) do not move it (MALE)",
    };
    // HAIR is asked for three times, once at level 0 and twice at level 1, yet its refusal appears
    // once; FACE, used at both levels, is likewise logged as loaded once.
    EXPECT_EQ(lines, expected);

    // The same label shares the imported models; another label imports again.
    const auto second = load_character_model_overrides(skeleton, "MALE", keys, lod1, tables);
    EXPECT_EQ(second->lods[0][0], first->lods[0][0]);
    EXPECT_EQ(lines.size(), expected.size());
    // Passes only the first key, with no level 1 keys and no tables. Without a table the morph
    // targets have nothing to attach to, so the model still loads but they are reported as not
    // drawn.
    const auto other = load_character_model_overrides(skeleton, "FEMALE", {keys.data(), 1}, {}, {});
    EXPECT_NE(other->lods[0][0], first->lods[0][0]);
    EXPECT_EQ(lines.back(), "models/CHR/HEAD.HOG/FACE.SKM from Faces: 2 morph targets not drawn (FEMALE's part "
                            "has no face / hand shapes)");
    EXPECT_EQ(other->lods[1].size(), 1u);
    EXPECT_EQ(other->lods[1][0], nullptr);  // no level 1 key

    // Only refused parts: no overrides.
    EXPECT_EQ(load_character_model_overrides(skeleton, "MALE", {keys.data() + 1, 1}, {}, {}), nullptr);
}

TEST_F(ModelOverrides, AShapeMismatchKeepsTheDiscPartButCachesTheModel) {
    SkinnedModel face;
    face.targets = {{"FROWN", {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
    install({{"F", skinned_glb(face)}});
    const ShapeNameTable table = face_table();
    const std::vector<std::string> keys = {"F"};
    const std::vector<const ShapeNameTable*> tables = {&table};
    EXPECT_EQ(load_character_model_overrides(skeleton, "MALE", keys, {}, tables), nullptr);
    EXPECT_EQ(lines.back(), "models/F from Faces rejected for MALE (morph target \"FROWN\" is no shape of the "
                            "part's table (3 shapes)); the disc's model is drawn");
    // The key and label just refused now load, because no table is given: the refusal belongs to
    // the pairing of model and table, not to the file.
    const auto without_table = load_character_model_overrides(skeleton, "MALE", keys, {}, {});
    ASSERT_NE(without_table, nullptr);
    EXPECT_EQ(without_table->lods[0][0]->shapes.size(), 1u);
}

TEST_F(ModelOverrides, HangsTheModelsImageOnThePartsTextures) {
    Image image;
    image.width = image.height = 2;
    image.rgba.assign(16, 200);
    SkinnedModel textured;
    textured.image_png_base64 = base64_text(write_png(image));
    install({{"T", skinned_glb(textured)}, {"U", skinned_glb({})}});
    const std::vector<std::string> keys = {"T", "U"};
    const std::vector<std::string> lod1 = {"T", "U"};
    const auto overrides = load_character_model_overrides(skeleton, "MALE", keys, lod1, {});
    ASSERT_NE(overrides, nullptr);
    EXPECT_EQ(lines[0], "models/T <- Faces (MALE, 4 vertices, 2 triangles, image 2x2)");
    Texture disc;
    disc.width = disc.height = 2;
    disc.rgba.assign(16, 1);
    std::vector<Texture> textures = {disc, disc};
    std::vector<bool> replaced = {false, false};
    std::vector<std::optional<Texture>> lod1_textures = {disc, std::nullopt};
    apply_character_replacements(*overrides, textures, replaced, lod1_textures);
    ASSERT_NE(textures[0].replacement, nullptr);
    EXPECT_EQ(textures[0].replacement->rgba, image.rgba);
    EXPECT_EQ(textures[1].replacement, nullptr);  // its model has no image
    EXPECT_EQ(replaced, (std::vector<bool>{true, false}));
    // Compares pointers, not pixels: both levels have to share one replacement texture.
    EXPECT_EQ(lod1_textures[0]->replacement, textures[0].replacement);  // one cached texture

    const Texture single = load_replacement_image(image, disc);
    EXPECT_EQ(single.frame_count, 1u);
    ASSERT_NE(single.replacement, nullptr);
    EXPECT_EQ(single.replacement->width, 2u);
}

// A flat strip of cells x 32 cells (two triangles each) on bone 0.
SkinnedModel dense_model(std::uint16_t cells) {
    // The default model's own vertices and triangles are cleared first, as the indices below count
    // from 0. Vertices number (cells + 1) * 33, and 16-bit indices reach them all up to 1984
    // cells; cells has to be at least 1 because x is divided by it.
    SkinnedModel model;
    model.positions.clear();
    model.joints.clear();
    model.weights.clear();
    model.indices.clear();
    for (std::uint16_t y = 0; y <= 32; ++y)
        for (std::uint16_t x = 0; x <= cells; ++x) {
            model.positions.push_back({static_cast<float>(x) / cells, 1.0f, static_cast<float>(y) / 32});
            model.joints.push_back({0, 0, 0, 0});
            model.weights.push_back({1, 0, 0, 0});
        }
    const auto at = [cells](std::uint16_t x, std::uint16_t y) {
        // Vertices were added row by row, cells + 1 to a row. With 64 cells, the first square uses
        // 0, 1, 66 and 0, 66, 65.
        return static_cast<std::uint16_t>(y * (cells + 1) + x);
    };
    for (std::uint16_t y = 0; y < 32; ++y)
        for (std::uint16_t x = 0; x < cells; ++x)
            for (const std::uint16_t i : {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1),
                                          at(x, y + 1)})
                model.indices.push_back(i);
    return model;
}

// Brackets the size limit from both sides: 64 x 32 x 2 = 4096 triangles get levels, 63 x 32 x 2 =
// 4032 do not.
TEST_F(ModelOverrides, LargeModelsGetLevelsOfDetailBeforeTheyAreHandedOut) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        set_lod_generation(on);
        // Installed anew in each pass, after the switch is set, so the second pass does not reuse
        // models loaded without levels.
        install({{"BIG", skinned_glb(dense_model(64))}, {"SMALL", skinned_glb(dense_model(63))}});
        const std::vector<std::string> keys = {"BIG", "SMALL"};
        const auto overrides = load_character_model_overrides(skeleton, "MALE", keys, {}, {});
        ASSERT_NE(overrides, nullptr);
        ASSERT_EQ(overrides->lods[0][0]->triangles.size(), 4096u);
        EXPECT_EQ(overrides->lods[0][0]->lods.empty(), !on);
        EXPECT_TRUE(overrides->lods[0][1]->lods.empty());  // 4032 triangles
        // Taken only after the load, since the log callback needs the same mutex.
        std::lock_guard lock(mutex);
        EXPECT_EQ(lines.size(), on ? 3u : 2u);
        if (on) {
            EXPECT_EQ(lines[2].rfind("models/BIG: 2 levels of detail (", 0), 0u) << lines[2];
        }
        // Emptied so that the next pass counts its own lines: two for the loads, plus one for
        // BIG's levels when generation is on.
        lines.clear();
    }
}

}  // namespace
}  // namespace model_overrides_test
