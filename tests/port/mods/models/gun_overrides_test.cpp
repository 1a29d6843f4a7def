/*
 * Tests how a gun's parts are matched to replacement models and how those models are posed and
 * cached, working on gun records written byte by byte in memory, with no disc. A part's record
 * points into the gun's HOG; the member it falls in gives a key, the key finds a file in the
 * installed mod set, and the loaded models are held by LOD and part together with the bind
 * positions of the bones. Later tests pass these overrides on to the palette, the gear drawing,
 * the texture services and the preview cache. The mod set is shared by the whole process, so the
 * fixture's TearDown clears it after a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "error_text.h"
#include "gun_model_records.h"
#include "gun_overrides.h"
#include "hog_fixture.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "mods_test_support.h"
#include "skinned_fixture.h"

namespace gun_overrides_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using namespace tovik::mods_test;

// A gun HOG of three members; parts 0..2 have their descriptors in members
// BARREL.SKM, GRIP.SKM and (for part 2) at an offset past every member.
struct GunFixture {
    // The first name is in lower case on purpose: member names are expected back in upper case.
    std::vector<std::uint8_t> hog = make_hog({{"barrel.skm", std::vector<std::uint8_t>(64, 1)},
                                              {"GRIP.SKM", std::vector<std::uint8_t>(64, 2)},
                                              {"SIGHT.SKM", std::vector<std::uint8_t>(32, 3)}},
                                             16);
    GunModel model;

    GunFixture() {
        const auto members = read_hog_index(hog);
        init_gun_model(model, "smg.hog", 1, 0, 0, 0, 0, std::nullopt);
        gun_store_byte(model, 0x40C, 3);
        for (std::uint32_t lod = 0; lod < 2; ++lod) {
            for (std::uint32_t p = 0; p < 3; ++p) {
                // A LOD has 8 records of 0x10 bytes, which makes the step of 0x80 between LODs.
                // Part 1 at LOD 1 is thus at 0x2C0 + 0x80 + 0x10 = 0x350, the address written as
                // 0x340 + 0x10 in the tests below.
                const std::size_t r = 0x2C0 + 0x80 * lod + 0x10 * p;
                const auto descriptors = static_cast<std::uint32_t>(
                    p == 2 ? hog.size() + 100 : members[p].offset + 4);
                // Parts 0 and 1 point a few bytes into their members, not at the start, so a
                // lookup has to test the member's whole range. Part 2 points 100 bytes past the
                // end of the HOG and belongs to none.
                gun_store_u32(model, r, descriptors + 16);
                gun_store_u32(model, r + 4, 0x01000002);  // count bytes, chunk count 1
                gun_store_u32(model, r + 8, descriptors);
            }
            // Texture ids are 16-bit values, two bytes per part with 16 bytes per LOD. Only part 0
            // gets one here: 7 at LOD 0 and 8 at LOD 1.
            gun_store_u16(model, 0x3C0 + 16 * lod, static_cast<std::uint16_t>(7 + lod));
        }
        // A bone takes 0x20 bytes: three floats of offset from its parent, then the parent's index
        // at 0x15C. Bones 1 and 4 hang on bone 0 and the others on bone 1, so parents come before
        // their bones. Bone 0 is the root and is given no parent.
        for (std::size_t i = 0; i <= 10; ++i) {
            gun_store_float(model, 0x150 + 0x20 * i, 0.0f);
            gun_store_float(model, 0x154 + 0x20 * i, i == 0 ? 0.0f : 0.25f);
            gun_store_float(model, 0x158 + 0x20 * i, 0.0f);
            if (i > 0) gun_store_u32(model, 0x15C + 0x20 * i, i == 1 || i == 4 ? 0u : 1u);
        }
    }
};

class GunOverrides : public ::testing::Test {
protected:
    void install(const std::vector<std::pair<std::string, Bytes>>& models) {
        auto set = std::make_shared<ModSet>();
        set->mods.push_back(Mod{"Guns", dir.path(), {}, {}});
        for (const auto& [key, bytes] : models) {
            // Files are named by the number of entries so far: 0.glb, 1.glb and so on. Keys in one
            // call have to differ, since a repeated key would not raise the count and the next
            // file would overwrite an earlier one.
            const auto path = dir.path() / (std::to_string(set->model_entries.size()) + ".glb");
            write_file(path, bytes);
            set->model_entries[key] = FileEntry{path, &set->mods[0], {}};
        }
        // The common prefix is cut off before a line is kept. The callback refers to this fixture,
        // so the set has to be taken out before the fixture is gone, which TearDown does.
        install_mod_set(set, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line.substr(std::string("Mods (port-only): ").size()));
        });
    }
    void TearDown() override { install_mod_set(nullptr); }

    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(GunOverrides, MembersKeysAndTextureIds) {
    GunFixture f;
    EXPECT_EQ(gun_part_member(f.model, f.hog, 0, 0), "BARREL.SKM");
    EXPECT_EQ(gun_part_member(f.model, f.hog, 1, 1), "GRIP.SKM");
    EXPECT_EQ(gun_part_member(f.model, f.hog, 2, 0), "");  // in no member
    EXPECT_EQ(gun_part_member(f.model, f.hog, 3, 0), "");  // record never written
    // Parts run from 0 to 7. Part 8 is past the table and gives an empty name, as does the HOG of
    // two bytes below, which is too short to have an index.
    EXPECT_EQ(gun_part_member(f.model, f.hog, 8, 0), "");
    EXPECT_EQ(gun_part_member(f.model, std::vector<std::uint8_t>{1, 2}, 0, 0), "");
    EXPECT_EQ(gun_part_model_key("GAMEDATA/COMMON/WPNHOG.HOG", "SMG", "BARREL.SKM"),
              "GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/BARREL.SKM");
    EXPECT_EQ(gun_part_texture_id(f.model, 0, 0), 7);
    EXPECT_EQ(gun_part_texture_id(f.model, 0, 1), 8);
    EXPECT_EQ(gun_part_texture_id(f.model, 1, 0), -1);
    EXPECT_EQ(gun_part_texture_id(f.model, 8, 0), -1);
    // 0x3C2 is part 1 at LOD 0. The field is read as signed, so 0xFFFE gives -2; a part whose id
    // was never stored gives -1.
    gun_store_u16(f.model, 0x3C2, 0xFFFE);
    EXPECT_EQ(gun_part_texture_id(f.model, 1, 0), -2);

    const SkeletonDefinition skeleton = gun_skeleton(f.model);
    ASSERT_EQ(skeleton.nodes.size(), 11u);
    EXPECT_EQ(skeleton.nodes[4].parent, 0);
    EXPECT_EQ(skeleton.nodes[5].parent, 1);
    EXPECT_EQ(skeleton.nodes[5].offset[1], 0.25f);
    // Bone 5 becomes its own parent. Indices have to fall on the way up to the root, so this is
    // refused with the bone and the parent named.
    gun_store_u32(f.model, 0x15C + 0x20 * 5, 5);
    EXPECT_EQ(test::error_of([&] { gun_skeleton(f.model); }), "gun bone 5 parent 5 not below it");
}

TEST_F(GunOverrides, LevelArchiveWinsAndLod1FallsBackToLod0) {
    GunFixture f;
    EXPECT_EQ(load_gun_model_overrides(f.model, f.hog, "m01"), nullptr);  // no set
    const SkeletonDefinition skeleton = gun_skeleton(f.model);
    // BARREL is present for the level and for the common archive, GRIP only for the common one.
    // The choice is therefore made part by part: with m01 the barrel comes from the level and the
    // grip falls back to the common file.
    install({{"GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/BARREL.SKM", rigged_glb(skeleton, {})},
             {"GAMEDATA/M01/WPN.HOG/SMG.HOG/BARREL.SKM", rigged_glb(skeleton, {})},
             {"GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/GRIP.SKM", rigged_glb(skeleton, {})}});
    const auto level = load_gun_model_overrides(f.model, f.hog, "m01");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->gun, "SMG");
    EXPECT_EQ(level->keys[0][0], "GAMEDATA/M01/WPN.HOG/SMG.HOG/BARREL.SKM");
    EXPECT_EQ(level->keys[1][1], "GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/GRIP.SKM");
    // A part in no member has no key, so nothing in the set can match it.
    EXPECT_EQ(level->keys[0][2], "");
    EXPECT_NE(level->models[0][0], nullptr);
    EXPECT_NE(level->models[0][1], nullptr);
    EXPECT_EQ(level->models[0][2], nullptr);
    // Bone 5 rests below bone 1 below bone 0: two steps of 0.25 along y.
    EXPECT_EQ(level->bone_positions[5], (std::array<float, 3>{0, 0.5f, 0}));

    // An empty level name leaves only the common archive to look in.
    const auto common = load_gun_model_overrides(f.model, f.hog, "");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->keys[0][0], "GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/BARREL.SKM");
    // The same model again comes from the cache.
    const auto again = load_gun_model_overrides(f.model, f.hog, "");
    // Comparing pointers, not contents, shows that the file was not loaded a second time.
    EXPECT_EQ(again->models[0][0], common->models[0][0]);

    // Only the LOD 0 record of part 1 names a member: LOD 1 shares its model.
    gun_store_u32(f.model, 0x340 + 0x10, 0);
    const auto shared = load_gun_model_overrides(f.model, f.hog, "");
    EXPECT_EQ(shared->keys[1][1], "");
    EXPECT_EQ(shared->models[1][1], shared->models[0][1]);
}

TEST_F(GunOverrides, UnreadableBonesRejectEveryKey) {
    GunFixture f;
    // Taken while the bones are still readable; after the store below, gun_skeleton would throw
    // for this gun.
    const SkeletonDefinition skeleton = gun_skeleton(f.model);
    install({{"GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/BARREL.SKM", rigged_glb(skeleton, {})}});
    gun_store_u32(f.model, 0x15C + 0x20 * 3, 3);
    EXPECT_EQ(load_gun_model_overrides(f.model, f.hog, ""), nullptr);
    const std::string line =
        "models/GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/BARREL.SKM rejected for SMG.HOG (the gun's "
        "bones are not readable: gun bone 3 parent 3 not below it); the disc's model is drawn";
    EXPECT_EQ(lines, (std::vector<std::string>{line}));  // both LODs, logged once

    // A gun without a name has nothing to build keys from and gets no overrides.
    GunModel unnamed;
    EXPECT_EQ(load_gun_model_overrides(unnamed, f.hog, ""), nullptr);
}

TEST_F(GunOverrides, PaletteUndoesTheBindTranslation) {
    GunModelOverrides overrides;
    overrides.bone_positions[2] = {1, 2, 3};
    std::array<ConsoleMatrix, 11> bones;
    // Row by row, the first three rows are the images of x, y and z, and the last is the
    // translation.
    bones.fill(kConsoleIdentity);
    // Bone 2 turned a quarter about z (x to y) and moved to (10, 0, 0).
    bones[2] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const auto palette = gun_bone_palette(overrides, bones);
    ASSERT_EQ(palette.size(), 11u);
    // The bind point (1, 2, 3) lands on the bone's own translation.
    const auto& m = palette[2];
    // The palette matrix first subtracts the bind point, then applies the bone. Here -(1, 2, 3)
    // turns into (2, -1, -3), and adding (10, 0, 0) gives the translation (12, -1, -3). The point
    // (1, 2, 3) itself turns into (-2, 1, 3), and the sum is (10, 0, 0).
    const float x = 1 * m[0] + 2 * m[4] + 3 * m[8] + m[12];
    const float y = 1 * m[1] + 2 * m[5] + 3 * m[9] + m[13];
    const float z = 1 * m[2] + 2 * m[6] + 3 * m[10] + m[14];
    EXPECT_EQ((std::array<float, 3>{x, y, z}), (std::array<float, 3>{10, 0, 0}));
    // A palette entry has 32 floats: the 16 of the matrix and the same 16 again.
    EXPECT_TRUE(std::equal(m.begin(), m.begin() + 16, m.begin() + 16));
    // Bone 0 has neither a bind offset nor a pose, so its entry stays the identity.
    EXPECT_TRUE(std::equal(kConsoleIdentity.begin(), kConsoleIdentity.end(), palette[0].begin()));
}

// A replaced part posed by the gun's own bone matrices: at rest it keeps its
// bind positions, and a moved attach matrix moves it along.
TEST_F(GunOverrides, ReplacedPartSkinnedByTheGunsBones) {
    GunFixture f;
    const SkeletonDefinition skeleton = gun_skeleton(f.model);
    install({{"GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/GRIP.SKM", rigged_glb(skeleton, {})}});
    const auto overrides = load_gun_model_overrides(f.model, f.hog, "");
    ASSERT_NE(overrides, nullptr);
    // The grip at LOD 1, which has the same key as at LOD 0.
    const auto& model = *overrides->models[1][1];
    SkmMesh rest;
    set_replacement_bone_palette(*overrides, compute_gun_bone_matrices(f.model, 0), model, rest);
    ASSERT_EQ(rest.vertices.size(), model.vertices.size());
    ASSERT_FALSE(rest.vertices.empty());
    for (std::size_t v = 0; v < model.vertices.size(); ++v) {
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(rest.vertices[v][c], model.vertices[v].position[c], 1e-6) << v;
    }
    ConsoleMatrix moved = kConsoleIdentity;
    moved[12] = 1;
    moved[13] = 2;
    moved[14] = 3;
    SkmMesh shifted;
    // The attach matrix is applied on top of the gun's bones, so a shift of the whole gun by 1 in
    // x and 3 in z reaches the vertices unchanged.
    set_replacement_bone_palette(
        *overrides, gun_attach_point_matrix(f.model, moved, 2, {0, 0}, 0), model, shifted);
    for (std::size_t v = 0; v < model.vertices.size(); ++v) {
        EXPECT_NEAR(shifted.vertices[v][0], rest.vertices[v][0] + 1, 1e-5);
        EXPECT_NEAR(shifted.vertices[v][2], rest.vertices[v][2] + 3, 1e-5);
    }
    const gfx::ReplacementDraw draw =
        gun_replacement_draw(*overrides, model, compute_gun_bone_matrices(f.model, 0));
    EXPECT_EQ(draw.model, &model);
    EXPECT_EQ(draw.palette.size(), 11u);
    EXPECT_EQ(draw.morph, nullptr);
}

// The gear drawing's form of the overrides: one part per distinct model
// (a LOD 1 sharing its LOD 0 model shares the part), each carrying the
// gun's bind pose, so posing the part alone gives the overrides' palette.
TEST_F(GunOverrides, GearDrawingPartsCarryTheBindPose) {
    GunFixture f;
    const SkeletonDefinition skeleton = gun_skeleton(f.model);
    install({{"GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/BARREL.SKM", rigged_glb(skeleton, {})},
             {"GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/GRIP.SKM", rigged_glb(skeleton, {})}});
    gun_store_u32(f.model, 0x340 + 0x10, 0);  // part 1 at LOD 1 shares LOD 0
    const auto overrides = load_gun_model_overrides(f.model, f.hog, "");
    ASSERT_NE(overrides, nullptr);
    const auto parts = gun_part_replacements(*overrides);
    ASSERT_NE(parts, nullptr);
    for (std::size_t lod = 0; lod < 2; ++lod) {
        for (std::size_t p = 0; p < 8; ++p) {
            const auto& part = parts->parts[lod][p];
            // A part must exist just where the overrides have a model. The ASSERT stops on a
            // mismatch before either pointer is followed.
            ASSERT_EQ(part != nullptr, overrides->models[lod][p] != nullptr) << lod << p;
            if (!part) continue;
            EXPECT_EQ(part->model, overrides->models[lod][p]);
            EXPECT_EQ(part->bone_positions, overrides->bone_positions);
            EXPECT_EQ(part->image != nullptr, part->model->image.has_value());
        }
    }
    ASSERT_NE(parts->parts[0][1], nullptr);
    // LOD 1 must share the part object itself, not hold an equal copy; the barrel and the grip,
    // being different models, must not share one.
    EXPECT_EQ(parts->parts[1][1], parts->parts[0][1]);
    EXPECT_NE(parts->parts[0][0], parts->parts[0][1]);
    const auto bones = gun_attach_point_matrix(f.model, kConsoleIdentity, 0, {1, 0}, 2);
    // The part alone, without the overrides, has to give the same matrices, because the drawing
    // side is handed only the part.
    EXPECT_EQ(gun_replacement_palette(*parts->parts[0][1], bones),
              gun_bone_palette(*overrides, bones));
}

// The draw texture list's services load a library gun's replaced parts for
// the level and make a part's image over the texture it replaces.
TEST_F(GunOverrides, DrawTextureListServicesLoadTheLibrarysGuns) {
    GunFixture f;
    WeaponDatabase db;
    WeaponModelLibrary library(&db, {}, {});
    // The library gets the HOG bytes along with the model: the records hold only positions in it,
    // and the member names are looked up there.
    const std::uint32_t handle =
        library.add_model(f.model, std::make_shared<const std::vector<std::uint8_t>>(f.hog));
    WeaponModelTextures services = weapon_model_textures(library);
    // Adds the replacement services to the set already made for the library, so it comes second.
    fill_gun_override_services(services, library);
    EXPECT_EQ(services.load_overrides(handle, ""), nullptr);  // no mods
    const SkeletonDefinition skeleton = gun_skeleton(f.model);
    install({{"GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/GRIP.SKM", rigged_glb(skeleton, {})}});
    const auto parts = services.load_overrides(handle, "");
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->parts[0][0], nullptr);
    ASSERT_NE(parts->parts[0][1], nullptr);
    // The service and a direct load meet in the same cached model, so the pointers are equal.
    EXPECT_EQ(parts->parts[0][1]->model, load_gun_model_overrides(f.model, f.hog, "")->models[0][1]);
    EXPECT_EQ(parts->parts[0][1]->bone_positions[5], (std::array<float, 3>{0, 0.5f, 0}));

    GunReplacementPart painted;
    // 2 x 2 pixels of four bytes make the 16 bytes of the image.
    painted.image = std::make_shared<const Image>(Image{2, 2, std::vector<std::uint8_t>(16, 255)});
    const Texture made = services.load_replacement_image(painted, Texture{});
    EXPECT_EQ(made.width, 2u);
    EXPECT_EQ(made.height, 2u);
    // Asking for the image of a part that has none is an error and not an empty texture, so
    // callers have to check the part's image first.
    EXPECT_EQ(test::error_of([&] { services.load_replacement_image(GunReplacementPart{}, Texture{}); }),
              "Mods: a replacement gun part without an image.");
}

TEST_F(GunOverrides, FigureVertexListAndPreviewCache) {
    SkmMesh mesh;
    mesh.vertices = {{0, 0, 0, 1, 0, 0, 1, 0, 0.5f, 0.25f}, {1, 0, 0, 1, 0, 0, 1, 0, 1, 0}};
    // The corners are written out one by one, so one triangle gives three vertices even where it
    // names vertex 1 twice. The order is kept: entry 0 is mesh vertex 1 and entry 1 is mesh vertex
    // 0.
    mesh.triangles = {{1, 0, 1}};
    LightRig rig;
    for (auto& c : rig.colours) c = {100, 100, 100, 0};
    for (auto& d : rig.directions) d = {0, 0, -1};
    const auto lit = gun_part_vertex_list(mesh, rig, false, 0, 64);
    ASSERT_EQ(lit.size(), 3u);
    // Texture coordinates are moved up by 2048, 0.5 to 2048.5 and 0.25 to 2048.25, and the alpha
    // of 64 is passed through.
    EXPECT_EQ(lit[1], (FigureVertex{0, 0, 0, 1, 8, 8, 8, 64, 2048.5f, 2048.25f, 1, 0}));
    EXPECT_EQ(lit[0].x, 1.0f);
    // With the flag set, the given value 127 is used as the colour in place of the lighting.
    const auto flat = gun_part_vertex_list(mesh, rig, true, 127, 128);
    EXPECT_EQ(flat[0].red, 127);
    EXPECT_EQ(flat[0].alpha, 128);
    // The mesh has vertices 0 and 1 only, so corner 2 has to throw instead of reading past the
    // end.
    mesh.triangles = {{0, 1, 2}};
    EXPECT_THROW(gun_part_vertex_list(mesh, rig, false, 0, 64), std::out_of_range);

    GunPreviewCache cache;
    gfx::ReplacementModel model;
    std::array<ConsoleMatrix, 11> bones;
    bones.fill(kConsoleIdentity);
    EXPECT_EQ(find_cached_gun_model(cache, &model, bones, false, 64), nullptr);
    GunPreviewEntry entry{bones, 0, 64, 5, std::make_shared<std::vector<FigureVertex>>(lit)};
    cache_gun_model(cache, &model, entry);
    // A hit needs the same model address, bone matrices, flag and alpha; the lookups below change
    // one of them at a time.
    const GunPreviewEntry* hit = find_cached_gun_model(cache, &model, bones, false, 64);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->texture, 5);
    EXPECT_EQ(find_cached_gun_model(cache, &model, bones, false, 65), nullptr);  // alpha
    EXPECT_EQ(find_cached_gun_model(cache, &model, bones, true, 64), nullptr);   // flare
    // A shift of a single bone, here 0.5 along y, is enough to make the stored vertices stale.
    bones[3][13] = 0.5f;
    EXPECT_EQ(find_cached_gun_model(cache, &model, bones, false, 64), nullptr);  // pose
    entry.bones = bones;
    entry.texture = 9;  // the handle is not compared, only replaced
    cache_gun_model(cache, &model, entry);
    EXPECT_EQ(find_cached_gun_model(cache, &model, bones, false, 64)->texture, 9);
    // The cache keeps one entry per model, so storing the new pose replaced the old one and the
    // size stays 1.
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace gun_overrides_test
