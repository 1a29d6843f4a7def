/*
 * Tests how replacement models reach a character's parts: which name table a part's morph shapes
 * are looked up in, and what the hooks return for a character with or without a replaced part. The
 * second test installs a mod set, builds a request from the part keys, asks the hooks for
 * overrides and then lets them apply the replacement's image to the textures. The installed set is
 * state shared by the whole process, so it is taken out again at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character_mod_hooks.h"
#include "character_replacements.h"
#include "mod_set.h"
#include "replacement_model.h"
#include "skinned_fixture.h"

namespace character_mod_hooks_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using namespace tovik::mods_test;

ShapeNameTable table_of(const std::vector<std::string>& names) {
    ShapeNameTable table;
    for (const std::string& name : names) {
        // Names sit in fixed fields of 16 bytes, filled up with zeros. A longer name is cut, and
        // one of exactly 16 characters has no zero after it.
        std::array<std::uint8_t, 16> field{};
        std::memcpy(field.data(), name.data(), std::min<std::size_t>(16, name.size()));
        table.push_back(field);
    }
    return table;
}

TEST(MorphShapes, TablesFollowThePartsKindsAndLevel) {
    const ShapeNameTable face0 = table_of({"F0"}), face1 = table_of({"F1"}), hand = table_of({"H"});
    std::array<LevelShapeTables, 2> tables{};
    // A level holds its face table first, then a pair of hand tables. Binding 1 picks the face, 2
    // the first hand and 3 the second; here each level lacks one hand, so a mix-up of levels or
    // hands would show.
    tables[0] = {&face0, {&hand, nullptr}};
    tables[1] = {&face1, {nullptr, &hand}};
    std::vector<CharacterPart> parts(4);
    auto morph = std::make_shared<MorphData>();
    parts[0].morph = morph, parts[0].binding = 1;
    parts[1].morph = morph, parts[1].binding = 2;
    parts[2].binding = 1;  // no morph resource
    parts[3].morph = morph, parts[3].binding = 3;
    EXPECT_EQ(part_shape_tables(parts, 0, tables),
              (std::vector<const ShapeNameTable*>{&face0, &hand, nullptr, nullptr}));
    EXPECT_EQ(part_shape_tables(parts, 1, tables),
              (std::vector<const ShapeNameTable*>{&face1, nullptr, nullptr, &hand}));
    // A level past the end of the tables still gives one entry per part, all null, so callers can
    // index the result by part.
    EXPECT_EQ(part_shape_tables(parts, 2, tables), (std::vector<const ShapeNameTable*>(4, nullptr)));
}

// The figure builders' hooks: a face part with a mod model is built from it,
// its shapes mapped to the sex's face table; a character without replaced
// parts gets no overrides and keeps its textures.
TEST(CharacterModHooks, ReplaceAFaceAndLeaveOtherCharactersAlone) {
    TempDir dir;
    SkinnedModel face;
    // The suffix @2 aims a target at the second shape of that name, since the face table below
    // lists MOUTH_A twice.
    face.targets = {{"MOUTH_A", {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}}},
                    {"MOUTH_A@2", {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
    Image image;
    image.width = image.height = 1;
    image.rgba = {9, 8, 7, 255};
    face.image_png_base64 = base64_text(write_png(image));
    write_file(dir.path() / "face.glb", skinned_glb(face));
    auto set = std::make_shared<ModSet>();
    set->mods.push_back(Mod{"Faces", dir.path(), {}, {}});
    // The entry is given a pointer into `mods`, so the mod has to be in the vector first; a later
    // push_back could move it.
    set->model_entries["CHR/NPC.HOG/FACE.SKM"] = FileEntry{dir.path() / "face.glb", &set->mods[0], {}};
    std::vector<std::string> lines;
    install_mod_set(set, [&](const std::string& line) { lines.push_back(line); });

    const CharacterModHooks hooks = character_mod_hooks();
    const SkeletonDefinition skeleton = test_skeleton();
    const ShapeNameTable face_table = table_of({"MOUTH_A", "BLINK", "MOUTH_A"});
    std::vector<CharacterPart> parts(2);
    parts[0].morph = std::make_shared<MorphData>();
    parts[0].binding = 1;
    const std::vector<std::string> keys = {"CHR/NPC.HOG/FACE.SKM", "CHR/NPC.HOG/BODY.SKM"};
    MorphResources morph;
    morph.shape_names[1] = face_table;
    const CharacterOverrideRequest request =
        character_override_request(&skeleton, "MALE.SKEL", keys, {}, {}, parts, &morph, 1);
    const auto model = hooks.model_overrides(request);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->lods[0][0]->shapes.size(), 2u);
    // One entry per shape of the table, holding the index of the target that drives it: target 0
    // for the first MOUTH_A, -1 for BLINK, which has none, and target 1 for the second MOUTH_A.
    EXPECT_EQ(model->shape_maps[0], (std::vector<std::int16_t>{0, -1, 1}));
    EXPECT_EQ(model->lods[0][1], nullptr);
    std::vector<Texture> textures(2);
    std::vector<bool> textured(2, false);
    std::vector<std::optional<Texture>> lod1(2);
    hooks.apply_replacements(*model, textures, textured, lod1);
    // The flag is raised for the replaced part alone; the body, which has no model in the set,
    // keeps its own texture.
    EXPECT_EQ(textured, (std::vector<bool>{true, false}));
    ASSERT_NE(textures[0].replacement, nullptr);
    EXPECT_EQ(textures[0].replacement->rgba, image.rgba);
    EXPECT_EQ(lines.at(1), "Mods (port-only): models/CHR/NPC.HOG/FACE.SKM from Faces: 2 morph targets on 3 "
                           "shapes (MALE.SKEL)");

    const std::vector<std::string> other = {"CHR/NPC.HOG/HEAD2.SKM"};
    const CharacterOverrideRequest unchanged =
        character_override_request(&skeleton, "MALE.SKEL", other, {}, {}, parts, &morph, 1);
    EXPECT_EQ(hooks.model_overrides(unchanged), nullptr);
    // Later tests in the same process have to start without this mod.
    install_mod_set(nullptr);
}

}  // namespace
}  // namespace character_mod_hooks_test
