/*
 * Loads one gun from a mission archive into a weapon model library and reads it back through the
 * texture services. The services are taken before the load, so they must show the library's
 * present state and not a snapshot.
 */
#include "draw_texture_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gun_hog_fixture.h"

namespace weapon_model_textures_test {

TEST(WeaponModelTexturesTest, TheLibraryServesTheList) {
    tovik::WeaponDatabase db;
    db.records.resize(1);
    std::memcpy(db.records[0].bytes.data(), "GUN.SKL", 7);
    tovik::WeaponModelLibrary library(&db, {}, std::vector<std::uint8_t>(64, 0xE7));
    tovik::WeaponModelArchive archive;
    archive.member_names = {"GUN"};
    const auto hog = tovik::test::simple_gun_hog({{"BODY", "SKIN"}, {"TIP", "NONE"}}, {"SKIN"});
    // The callback refers to hog, which must outlive the load.
    archive.member_bytes = [&](std::uint64_t) { return hog; };
    const tovik::WeaponModelTextures services = tovik::weapon_model_textures(library);
    const std::uint32_t before = services.generation();
    library.load_mission_archive_146040(archive);
    EXPECT_NE(services.generation(), before);
    EXPECT_EQ(services.model_count(), 1u);
    EXPECT_TRUE(services.is_loaded(1));
    EXPECT_FALSE(services.is_loaded(2));
    // Part BODY finds SKIN among the archive's textures; NONE is not among them, so part TIP gets
    // ERROR.TDX as the second entry, index 1.
    ASSERT_EQ(services.gun_textures().size(), 2u);
    EXPECT_EQ(services.gun_textures()[0].name, "SKIN.TDX");
    EXPECT_EQ(services.gun_textures()[1].name, "ERROR.TDX");
    EXPECT_EQ(services.gun_part_texture_id(1, 0, 0), 0);
    EXPECT_EQ(services.gun_part_texture_id(1, 1, 1), 1);
    EXPECT_EQ(services.gun_part_texture_id(1, 2, 0), -1);  // no third part
    EXPECT_FALSE(services.load_overrides);
}

}  // namespace weapon_model_textures_test
