/*
 * Follows a replaced gun part from a disc image to its drawn vertices. The fixture packs a small
 * rifle into a HOG inside the weapon archive, writes that to an ISO image, reads it back and lets
 * the weapon model library load it. A test first calls load_disc, which sets the library and the
 * gun's handle, then install, which puts a replacement model in a mod set, and then asks for the
 * gun's overrides. One test takes readable bones through to posed vertices; the other breaks the
 * bone tree and expects the disc's part to be kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "gun_hog_fixture.h"
#include "gun_model_records.h"
#include "gun_overrides.h"
#include "iso_fixture.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "mods_test_support.h"
#include "skinned_fixture.h"
#include "weapon_model_library.h"

namespace gun_archive_scenario_test {
namespace {

using namespace tovik;
using namespace tovik::mods;

// A rifle gun HOG of four parts on bones 0..3; bone 3 hangs below bone 1,
// and `bad_bone` (when set) is made its own parent.
std::vector<std::uint8_t> rifle_hog(bool bad_bone) {
    // A bone is an offset from its parent and the parent's index. Bone 3 therefore rests at (0,
    // 0.25, 0) + (1, 0, 0) = (1, 0.25, 0).
    std::array<test::GunBone, 12> bones{};
    bones[1] = {{0, 0.25f, 0}, 0};
    bones[2] = {{0, 0, 0.5f}, 0};
    bones[3] = {{1, 0, 0}, 1};
    // A parent has to come before its bone. With 3 as its own parent, following the chain up would
    // never reach bone 0.
    if (bad_bone) bones[3].parent = 3;
    const std::vector<std::string> parts = {"BODY", "STOCK", "SIGHT", "MAG"};
    std::string text = "HDR\r\nHDR\r\nHDR\r\nHDR\r\n";
    // The text lists each part with the texture it uses. All four share TEX, which the second test
    // relies on when it compares the texture ids of parts 3 and 0.
    for (const auto& part : parts) text += part + "\r\nTEX\r\n";
    text += "\r\n";
    test::HogMembers members{{"GUN.SKL", test::text_bytes(text)},
                             {"GUN.GUN", test::gun_member(bones)}};
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const auto bone = static_cast<std::int32_t>(p);
        // The two points differ by 1 along x and nowhere else, so a part's largest side is 1. The
        // size note expected in the first test is measured against this.
        members.push_back({parts[p] + ".SKM", test::one_bone_skm(bone, {{1, 2, 3}, {2, 2, 3}})});
    }
    members.push_back({"TEX.TDX", std::vector<std::uint8_t>(64, 0)});
    return test::make_gun_hog(members);
}

tovik::WeaponDatabase rifle_database() {
    tovik::WeaponDatabase db;
    tovik::WeaponRecord record;
    const std::string name = "RIFLE.SKL";
    std::memcpy(record.bytes.data(), name.data(), name.size());
    tovik::set_weapon_record_u32(record, 268, 0xFFFFFFFFu);
    db.records.push_back(record);
    return db;
}

// The common weapon archive (a HOG of gun HOGs) on an xorriso image, read
// back through the disc image and loaded by the weapon model library.
class GunArchiveScenario : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test gets as far as load_disc
        // without the tools.
        if (!disc_test::iso_tools_available())
            GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image fixtures";
    }
    void TearDown() override { install_mod_set(nullptr); }

    void load_disc(bool bad_bone) {
        const auto wpnhog = disc_test::make_hog({{"rifle", rifle_hog(bad_bone)}});
        const auto iso = disc_test::make_iso(
            disc_dir.path(), bad_bone ? "bad" : "good",
            {{"GAMEDATA/COMMON/WPNHOG.HOG", wpnhog},
             {"GAMEDATA/COMMON/ERROR.TDX", std::vector<std::uint8_t>(64, 0xE7)}});
        open = std::make_unique<disc_test::OpenImage>(iso);
        const DiscPath archive_path{"GAMEDATA", "COMMON", "WPNHOG.HOG"};
        WeaponModelArchive archive;
        archive.member_names = open->image.hog_index(archive_path);
        // The library asks for members by index while the disc image reads them by name, so the
        // callback carries its own copy of the name list to translate. It also uses `open` through
        // `this`, which has to stay alive while the library may call it.
        archive.member_bytes = [this, archive_path, names = archive.member_names](std::uint64_t i) {
            return open->image.read_hog_member(archive_path, names.at(i));
        };
        library = std::make_unique<WeaponModelLibrary>(
            &db, GunHogSource{},
            open->image.read(open->image.file({"GAMEDATA", "COMMON", "ERROR.TDX"})));
        library->load_mission_archive_146040(archive);
        // Loading writes the gun's handle into the database record, so it can be read only after
        // the load. The ASSERT needs a function returning void, which is why load_disc leaves its
        // results in members.
        handle = weapon_record_u32(db.records[0], 316);
        ASSERT_NE(handle, 0u);
    }

    void install(const std::string& key, const mods_test::Bytes& glb) {
        auto set = std::make_shared<ModSet>();
        set->mods.push_back(Mod{"Guns", mod_dir.path(), {}, {}});
        const auto path = mod_dir.path() / "mag.glb";
        mods_test::write_file(path, glb);
        set->model_entries[key] = FileEntry{path, &set->mods[0], {}};
        // The fixed prefix is cut off to keep the expected lines short; substr throws if a line is
        // shorter than the prefix. The lock keeps the list intact should lines arrive from more
        // than one thread.
        install_mod_set(set, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line.substr(std::string("Mods (port-only): ").size()));
        });
    }

    // The two accessors go through the library and the handle, so load_disc must have run first.
    const GunModel& gun() const { return library->model(handle); }
    std::span<const std::uint8_t> gun_hog() const { return library->model_parts(handle); }

    static constexpr const char* kKey = "GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/MAG.SKM";
    disc_test::TempDir disc_dir;
    mods_test::TempDir mod_dir;
    // Members are destroyed in reverse order: the library goes before the open image it reads from
    // and before the database it points to, and the image before the directory it lies in.
    tovik::WeaponDatabase db = rifle_database();
    std::unique_ptr<disc_test::OpenImage> open;
    std::unique_ptr<WeaponModelLibrary> library;
    std::uint32_t handle = 0;
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(GunArchiveScenario, PartThreeReplacedAtBothLodsIsDrawnWithTheGunsPalette) {
    load_disc(false);
    ASSERT_EQ(gun_part_member(gun(), gun_hog(), 3, 0), "MAG.SKM");
    ASSERT_EQ(gun_part_member(gun(), gun_hog(), 3, 1), "MAG.SKM");
    EXPECT_EQ(gun_part_member(gun(), gun_hog(), 1, 0), "STOCK.SKM");
    // The replacement is rigged on the gun's own skeleton, so its bind pose agrees with the bones
    // it is checked against.
    install(kKey, mods_test::rigged_glb(gun_skeleton(gun()), {}));

    const auto overrides = load_gun_model_overrides(gun(), gun_hog(), "");
    ASSERT_NE(overrides, nullptr);
    EXPECT_EQ(overrides->gun, "RIFLE");
    EXPECT_EQ(overrides->keys[0][3], kKey);
    EXPECT_EQ(overrides->keys[1][3], kKey);
    ASSERT_NE(overrides->models[0][3], nullptr);
    EXPECT_EQ(overrides->models[1][3], overrides->models[0][3]);  // one file, one model
    // Parts without an entry in the mod set stay null, which leaves the disc's model to be drawn.
    for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(overrides->models[0][p], nullptr) << p;
    // Bone 3 rests at (1, 0.25, 0): its own offset below bone 1's.
    EXPECT_EQ(overrides->bone_positions[3], (std::array<float, 3>{1, 0.25f, 0}));
    // One load line for the part's two LODs, and the note that its one
    // triangle is half the disc part's size against the part it stands for.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::string("models/") + kKey + " <- Guns (RIFLE.HOG, 3 vertices, 1 triangles)",
                         std::string("models/") + kKey +
                             ": it is 0.5 times the disc model's size (0.5 against 1 at its largest side): check "
                             "the exporter's scale and units"}));

    const gfx::ReplacementModel& model = *overrides->models[0][3];
    const auto rest_bones = compute_gun_bone_matrices(gun(), 0);
    const gfx::ReplacementDraw draw = gun_replacement_draw(*overrides, model, rest_bones);
    EXPECT_EQ(draw.model, &model);
    // One palette matrix for each of the gun's bones 0 to 10, whichever of them the model uses.
    ASSERT_EQ(draw.palette.size(), 11u);
    const auto palette = gun_bone_palette(*overrides, rest_bones);
    for (std::size_t b = 0; b < 11; ++b) EXPECT_EQ(draw.palette[b], palette[b]) << b;
    EXPECT_EQ(draw.morph, nullptr);

    // At rest the part keeps its bind positions; the gun held at (1, 2, 3)
    // carries it along.
    SkmMesh rest;
    // A palette matrix takes off the bone's bind position and then applies the bone's current
    // matrix. With the bones at rest the two cancel, and vertices come out where the model has
    // them.
    set_replacement_bone_palette(*overrides, rest_bones, model, rest);
    ASSERT_EQ(rest.vertices.size(), model.vertices.size());
    ASSERT_FALSE(rest.vertices.empty());
    for (std::size_t v = 0; v < model.vertices.size(); ++v) {
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(rest.vertices[v][c], model.vertices[v].position[c], 1e-5) << v;
    }
    ConsoleMatrix held = kConsoleIdentity;
    // Elements 12 to 14 hold the translation.
    held[12] = 1;
    held[13] = 2;
    held[14] = 3;
    SkmMesh moved;
    set_replacement_bone_palette(*overrides, gun_attach_point_matrix(gun(), held, 2, {0, 0}, 0),
                                 model, moved);
    ASSERT_EQ(moved.vertices.size(), rest.vertices.size());
    for (std::size_t v = 0; v < model.vertices.size(); ++v) {
        EXPECT_NEAR(moved.vertices[v][0], rest.vertices[v][0] + 1, 1e-5) << v;
        EXPECT_NEAR(moved.vertices[v][2], rest.vertices[v][2] + 3, 1e-5) << v;
    }
}

TEST_F(GunArchiveScenario, UnreadableBonesKeepTheDiscsPart) {
    load_disc(true);
    // The disc's part stays where the loader put it.
    ASSERT_EQ(gun_part_member(gun(), gun_hog(), 3, 0), "MAG.SKM");
    EXPECT_EQ(gun_part_texture_id(gun(), 3, 0), gun_part_texture_id(gun(), 0, 0));
    EXPECT_GE(gun_part_texture_id(gun(), 3, 0), 0);
    // The gun's own skeleton cannot be read here, so the replacement is rigged on a made-up one
    // with every bone directly under bone 0. The file itself is well formed, and the refusal is
    // about the gun.
    SkeletonDefinition good;
    good.nodes.resize(11);
    for (std::int32_t i = 1; i < 11; ++i) good.nodes[static_cast<std::size_t>(i)].parent = 0;
    install(kKey, mods_test::rigged_glb(good, {}));
    EXPECT_EQ(load_gun_model_overrides(gun(), gun_hog(), ""), nullptr);
    // The part has the key at both LODs, yet a single line is expected.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::string("models/") + kKey +
                         " rejected for RIFLE.HOG (the gun's bones are not readable: gun bone 3 "
                         "parent 3 not below it); the disc's model is drawn"}));
}

}  // namespace
}  // namespace gun_archive_scenario_test
