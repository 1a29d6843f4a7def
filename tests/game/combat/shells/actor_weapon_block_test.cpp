/*
 * Drives a weapon block through the life of an ejected shell: the hand is tracked, the shell
 * ejected, updated and listed for drawing. The block is the state these calls share, and tests
 * also write its fields by hand to reach ages, speeds and counts directly. A shell record with age
 * 0 is free and an eject sets age 1, but drawing goes by a count that the next update refreshes.
 * Refusals are checked by their full error text.
 */
#include "actor_weapon_block.h"

#include <gtest/gtest.h>

#include <cmath>

#include "error_text.h"

namespace actor_weapon_block_test {

using tovik::ActorWeaponBlock;
using tovik::test::error_of;

// A gun that ejects shells: ejection point (1, 0, 0) + (0, 2, 0), identity
// ejection orientation, shell data 0x120 x 3 blocks.
tovik::GunModel shell_gun(std::uint32_t data = 0x120) {
    tovik::GunModel model;
    tovik::init_gun_model(model, "GUN", 0, 0, 0, 0, 0, tovik::GunShellData{data, 3});
    // 0x170 is the x of the point and 0x234 the y of the offset added to it. 0x22C is the last
    // float of a group that starts at 0x220, and a 1 there makes the quaternion (0, 0, 0, 1).
    tovik::gun_store_float(model, 0x170, 1.0f);
    tovik::gun_store_float(model, 0x234, 2.0f);
    tovik::gun_store_float(model, 0x22C, 1.0f);
    return model;
}

tovik::Matrix16 translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

std::function<std::uint32_t()> fixed_random(std::uint32_t value) {
    return [value] { return value; };
}

TEST(ActorWeaponBlockTest, AnEjectedShellStartsAtTheEjectionPointWithTheHandsMotion) {
    ActorWeaponBlock block;
    // Two calls are needed to give the hand a motion: it goes from x 0 to x 2, and the shell gets
    // an x velocity of 1.
    tovik::track_hand(block, 1, translation(0, 0, 0));
    tovik::track_hand(block, 1, translation(2, 0, 0));
    tovik::eject_shell(block, shell_gun(), 1, translation(10, 20, 30), translation(0, 0, 5),
                       fixed_random(0x15));
    const tovik::ShellRecord& shell = block.shells[0];
    EXPECT_EQ(shell.position, (tovik::Float4{11, 22, 30, 1}));
    EXPECT_EQ(shell.orientation, (tovik::Float4{0, 0, 0, 1}));
    // The fixed draw 0x15 adds five steps of 0.002 to the base of 0.1, so k is about 0.11. It
    // stays a float sum because the comparison below is exact.
    const float k = 0.1f + 0.002f * 5.0f;
    EXPECT_EQ(shell.velocity, (tovik::Float4{1.0f, -k, k, 0.0f}));
    EXPECT_EQ(shell.floor_height, 1.0f);
    EXPECT_EQ(shell.mesh_data_offset, 0x120u);
    EXPECT_EQ(shell.mesh_block_count, 3);
    EXPECT_EQ(shell.age, 1);
    // Not counted until the next update.
    EXPECT_TRUE(tovik::shells_to_draw(block).empty());
    tovik::update_shells(block, 1.0f / 30.0f);
    EXPECT_EQ(tovik::shells_to_draw(block), std::vector<std::uint64_t>{0});
}

TEST(ActorWeaponBlockTest, TheSeventeenthEjectReusesTheOldestLowestIndexFirst) {
    ActorWeaponBlock block;
    for (int i = 0; i < 16; ++i) {
        tovik::eject_shell(block, shell_gun(), 0, translation(0, 0, 10), translation(0, 0, 0),
                           fixed_random(0));
    }
    // Ages are set by hand so that slots 3 and 7 tie as the oldest at 40 while the rest stay at 9.
    for (auto& shell : block.shells) shell.age = 9;
    block.shells[3].age = 40;
    block.shells[7].age = 40;
    tovik::eject_shell(block, shell_gun(0x200), 0, translation(0, 0, 10), translation(0, 0, 0),
                       fixed_random(0));
    EXPECT_EQ(block.shells[3].mesh_data_offset, 0x200u);
    EXPECT_EQ(block.shells[3].age, 1);
    EXPECT_EQ(block.shells[7].mesh_data_offset, 0x120u);
}

TEST(ActorWeaponBlockTest, GunsWithoutShellsEjectNothing) {
    ActorWeaponBlock block;
    tovik::GunModel model;
    tovik::init_gun_model(model, "GUN", 0, 0, 0, 0, 0, std::nullopt);  // +0x408 never written
    tovik::eject_shell(block, model, 0, translation(0, 0, 0), translation(0, 0, 0),
                       fixed_random(0));
    EXPECT_EQ(block.shells[0].age, 0);
}

TEST(ActorWeaponBlockTest, UpdatesSlowFallAndFreeShells) {
    ActorWeaponBlock block;
    tovik::eject_shell(block, shell_gun(), 0, translation(0, 0, 10), translation(0, 0, 0),
                       fixed_random(0));
    block.shells[0].velocity = {1.0f, 0.0f, 0.0f, 0.0f};
    block.shells[0].fall_speed = 0.5f;
    tovik::update_shells(block, 0.033333335f);
    // Damping comes before the move: 1.0 becomes 0.95, and x goes from 1 to 1.95 rather than 2.
    // The fall runs the other way round, with z dropping by the old 0.5 before the speed grows to
    // 0.52.
    EXPECT_EQ(block.shells[0].velocity[0], 0.95f * 1.0f + 0.0f * 0.0f);
    EXPECT_FLOAT_EQ(block.shells[0].position[0], 1.95f);
    EXPECT_EQ(block.shells[0].position[2], 10.0f - 0.5f);
    EXPECT_FLOAT_EQ(block.shells[0].fall_speed, 0.52f);
    EXPECT_EQ(block.shells[0].age, 2);
    EXPECT_EQ(block.live_count, 1);
    // Too old and below its floor at once: one less than it counted.
    block.shells[0].age = 60000;
    block.shells[0].floor_height = 100.0f;
    tovik::update_shells(block, 0.033333335f);
    EXPECT_EQ(block.shells[0].age, 0);
    // The count may go below zero here, and shells_to_draw must then return an empty list instead
    // of failing.
    EXPECT_EQ(block.live_count, -1);
    EXPECT_TRUE(tovik::shells_to_draw(block).empty());
}

TEST(ActorWeaponBlockTest, RefusalsLeaveTheBlockAsItWas) {
    ActorWeaponBlock block;
    tovik::GunModel no_point = shell_gun();
    tovik::gun_clear_written(no_point, 0x22C, 1);
    EXPECT_EQ(error_of([&] {
                  tovik::eject_shell(block, no_point, 0, translation(0, 0, 0), translation(0, 0, 0),
                                     fixed_random(0));
              }),
              "Shell eject: gun model +544 is undefined");
    tovik::GunModel no_count = shell_gun();
    // 0x409 lies inside the field that starts at 0x408, which is +1032. A field never written
    // means no shells and passes quietly, but one with a byte missing is an error.
    tovik::gun_clear_written(no_count, 0x409, 1);
    EXPECT_EQ(error_of([&] {
                  tovik::eject_shell(block, no_count, 0, translation(0, 0, 0), translation(0, 0, 0),
                                     fixed_random(0));
              }),
              "Shell eject: gun model +1032 is undefined");
    EXPECT_EQ(error_of([&] {
                  tovik::eject_shell(block, shell_gun(), 2, translation(0, 0, 0),
                                     translation(0, 0, 0), fixed_random(0));
              }),
              "Shell eject: 00384a70 for a hand other than 0 or 1");
    EXPECT_EQ(error_of([&] { tovik::track_hand(block, 2, translation(0, 0, 0)); }),
              "Shell eject: 0038a278 for a hand other than 0 or 1");
    EXPECT_EQ(block.shells[0].age, 0);
    tovik::eject_shell(block, shell_gun(), 0, translation(0, 0, 0), translation(0, 0, 0),
                       fixed_random(0));
    // The shell ejected above gives the update something to work on. The NaN must be noticed
    // before a new position is stored, or the shell would be left half updated.
    block.shells[0].orientation = {std::nanf(""), 0, 0, 1};
    const auto before = block.shells[0].position;
    EXPECT_EQ(error_of([&] { tovik::update_shells(block, 0.1f); }),
              "Shell eject: Camera rig requires finite arithmetic");
    EXPECT_EQ(block.shells[0].position, before);
    block.live_count = 2;
    EXPECT_EQ(
        error_of([&] { (void)tovik::shells_to_draw(block); }),
        "Shell eject: 00385c00 sends more shells (+2c12) than are live (stale scratchpad entries)");
}

TEST(ActorWeaponBlockTest, ShellMatricesPlaceTheShell) {
    tovik::ShellRecord shell;
    // This quaternion is a half turn about z, so the x and y rows of the matrix are negated.
    shell.orientation = {0, 0, 1, 0};
    shell.position = {1, 2, 3, 1};
    EXPECT_EQ(tovik::shell_matrix(shell),
              (tovik::Matrix16{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
}

}  // namespace actor_weapon_block_test
