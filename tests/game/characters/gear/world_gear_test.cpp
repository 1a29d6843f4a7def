/*
 * Runs draw_backpacks and draw_projectiles on a hand-built GearScene and checks what they leave
 * behind: ranges in s.gear, parts in s.frame, report lines, tested boxes and error texts. The
 * scene's model table, gun records and part meshes must agree on one model number before a draw,
 * because the draw follows that number from one to the next. Backpacks all share the gearpack
 * model, while a projectile gets its model through its flight state. The refusal tests start from
 * a scene that draws and break one thing in it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "gear_fixtures.h"
#include "gun_model_draw.h"

namespace tovik::gear_test {
namespace {

// Gearpack model 9 draws its part 0 (two chunks, texture slot 1).
void with_gearpack(GearScene& s) {
    // The 9 here is the key of the record and of the part mesh below; change all three together or
    // the draw is refused.
    s.table[0] = 9;
    s.records[9] = gun_record();
    s.part_meshes[{9, 0}] = plain_part(1);
}

// Writes the region as four raw bytes at offset 760, which is 2f8 in hex, the +2f8 named in the
// zone tracker error.
void set_region(BackpackRecord& backpack, std::uint32_t region) {
    std::memcpy(&backpack.object[760], &region, 4);
}

// Backpacks 43 and 44 each have a negative coordinate and 45 has byte 46 set, so 42 is the one
// that adds a range.
TEST(Backpacks, OnlyBackpacksInViewAndVisibleAddRanges) {
    GearScene s;
    with_gearpack(s);
    s.backpacks = {drawn_backpack(42, 5, 0, 2), drawn_backpack(43, -5, 0, 0),
                   drawn_backpack(44, 5, -1, 0), drawn_backpack(45, 5, 0, 0)};
    s.backpacks[3].object[46] = 1;  // a byte that keeps it from being drawn
    // A leftover range from an earlier frame; the exact comparison below fails if the draw appends
    // without emptying the list first.
    s.gear.ranges.push_back(GearRange{});
    draw_backpacks(s.gear, s.frame);

    // The third value follows the backpack's z of 2, just as the projectile at z 3 gets 3.0
    // further down.
    EXPECT_EQ(s.gear.ranges, (std::vector<GearRange>{{0, 1, 2.0f, 128, 128}}));
    ASSERT_EQ(s.frame.parts.size(), 1u);
    EXPECT_EQ(s.frame.parts[0].kind, "gearpack");
    EXPECT_EQ(s.frame.parts[0].texture_id, 101u);
    // The object number is printed in hex, so 42 appears as 2a.
    EXPECT_EQ(s.lines, std::vector<std::string>{"Backpacks drawn (00253fe0 -> 003836b0) at frame "
                                                "0: 2a (LOD 0, 1 parts, 2 vertices in (5, 0, "
                                                "2) .. (6, 0, 2))\n"});
}

TEST(Backpacks, ARegionNeedsTheZoneTracker) {
    GearScene s;
    with_gearpack(s);
    s.backpacks = {drawn_backpack(42, 5, 0, 2)};
    set_region(s.backpacks[0], 3);
    EXPECT_EQ(test::error_of([&] { draw_backpacks(s.gear, s.frame); }),
              "Backpack draw (00253fe0): a region +2f8 without the zone tracker");
    EXPECT_TRUE(s.gear.ranges.empty());

    // Answers true for region 3 alone, so an active zone below shows that the number reached the
    // tracker unchanged. The same scene is drawn again, so the refused draw must not have left
    // anything that blocks this one.
    s.gear.world.zone_active = [](std::uint32_t region) { return region == 3; };
    draw_backpacks(s.gear, s.frame);
    ASSERT_EQ(s.zones.size(), 1u);
    EXPECT_TRUE(s.zones[0].present);
    EXPECT_TRUE(s.zones[0].active);
    EXPECT_EQ(s.gear.ranges.size(), 1u);
}

TEST(Backpacks, RefusalsStopTheFrame) {
    struct Case {
        const char* name;
        void (*arrange)(GearScene&);
        std::string error;
    };
    const Case cases[] = {
        {"no gearpack model", [](GearScene& s) { s.table[0] = 0; },
         "Backpack draw (0013e250): no gearpack model at *004ffd30 + b8"},
        {"part not decoded", [](GearScene& s) { s.part_meshes.clear(); },
         "Backpack draw (003836b0): gearpack part 0 did not decode"},
        {"part not single-group",
         [](GearScene& s) {
             // One chunk with several groups is enough to refuse the whole part; chunk 1 stays as
             // it was.
             s.part_meshes[{9, 0}].chunks[0].groups = 3;
         },
         "Backpack draw (003836b0): gearpack part 0 is not skinnable on the CPU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GearScene s;
        with_gearpack(s);
        s.backpacks = {drawn_backpack(42, 5, 0, 2)};
        // Runs after the scene is complete, so each case differs from a drawable scene by a single
        // change.
        c.arrange(s);
        EXPECT_EQ(test::error_of([&] { draw_backpacks(s.gear, s.frame); }), c.error);
    }
    // The part that did not decode is in the failure set as well.
    GearScene s;
    with_gearpack(s);
    s.backpacks = {drawn_backpack(42, 5, 0, 2)};
    s.part_meshes.clear();
    (void)test::error_of([&] { draw_backpacks(s.gear, s.frame); });
    EXPECT_EQ(s.gear.stats.failures,
              std::set<std::string>{"gun part 0: descriptors run past the HOG"});
}

// The report line is printed when the drawn set changes, not per frame: frame 7 prints the
// backpack, frame 8 prints none, and frame 9 repeats frame 8 and stays silent, which makes two
// lines.
TEST(Backpacks, LineGoesToNoneWhenTheLastBackpackLeaves) {
    GearScene s;
    with_gearpack(s);
    s.backpacks = {drawn_backpack(42, 5, 0, 2)};
    s.gear.frame = 7;
    draw_backpacks(s.gear, s.frame);
    s.backpacks[0] = drawn_backpack(42, -5, 0, 2);
    s.gear.frame = 8;
    draw_backpacks(s.gear, s.frame);
    s.gear.frame = 9;
    draw_backpacks(s.gear, s.frame);
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[1], "Backpacks drawn (00253fe0 -> 003836b0) at frame 8: none\n");
}

TEST(Backpacks, RangeListIsEmptiedEvenWithoutALibrary) {
    GearScene s;
    with_gearpack(s);
    s.backpacks = {drawn_backpack(42, 5, 0, 2)};
    // Without a library nothing can be drawn, yet the old range must still go, or last frame's
    // range would be used again.
    s.gear.library = nullptr;
    s.gear.ranges.push_back(GearRange{});
    draw_backpacks(s.gear, s.frame);
    draw_projectiles(s.gear, s.frame);
    EXPECT_TRUE(s.gear.ranges.empty());
    EXPECT_TRUE(s.frame.parts.empty());
    EXPECT_TRUE(s.lines.empty());
}

// Weapon 4 has no entry in weapon_models here, so no bounds are read. Projectile 12 differs from
// 11 in its number and its second value, and is dropped before the view test, hence one tested
// box.
TEST(Projectiles, AWeaponWithoutAModelIsTestedAgainstAnEmptyBox) {
    GearScene s;
    s.records[7] = gun_record();
    s.part_meshes[{7, 0}] = plain_part(0);
    s.projectiles = {ThrownProjectile{11, 0, translation_matrix(1, 2, 3), 4},
                     ThrownProjectile{12, 1, translation_matrix(1, 2, 3), 4}};
    s.gear.frame = 3;
    draw_projectiles(s.gear, s.frame);

    ASSERT_EQ(s.tested_boxes.size(), 1u);
    const float big = std::numeric_limits<float>::max();
    // The box is inverted, with min above max, so it contains no point; code that tests it must
    // cope with that.
    EXPECT_EQ(s.tested_boxes[0].min, (std::array<float, 3>{big, big, big}));
    EXPECT_EQ(s.tested_boxes[0].max, (std::array<float, 3>{-big, -big, -big}));
    EXPECT_EQ(s.gear.ranges, (std::vector<GearRange>{{0, 1, 3.0f, 128, 128}}));
    EXPECT_EQ(s.frame.parts.at(0).kind, "projectile");
    EXPECT_EQ(s.lines,
              std::vector<std::string>{"Projectiles drawn (0025ac50 -> 003836b0) at frame 3: 11 "
                                       "item 4 model 7 (LOD 0, 1 parts)\n"});
}

TEST(Projectiles, TheWeaponsModelBoxIsTested) {
    GearScene s;
    s.records[7] = gun_record();
    // Only min x is changed, to -2, so the tested box shows that the bounds came from record 7,
    // reached through weapon_models[4].
    set_real(s.records[7], 992, -2.0f);
    s.part_meshes[{7, 0}] = plain_part(0);
    s.weapon_models[4] = 7;
    s.projectiles = {ThrownProjectile{11, 0, translation_matrix(1, 2, 3), 4}};
    draw_projectiles(s.gear, s.frame);
    ASSERT_EQ(s.tested_boxes.size(), 1u);
    EXPECT_EQ(s.tested_boxes[0].min, (std::array<float, 3>{-2, -1, -1}));
    EXPECT_EQ(s.tested_boxes[0].max, (std::array<float, 3>{1, 1, 1}));
}

TEST(Projectiles, RefusalsStopTheFrame) {
    struct Case {
        const char* name;
        void (*arrange)(GearScene&);
        std::string error;
    };
    // A record holds its bytes first and, 1056 further on, a mark for each byte that was written.
    // Byte 1046 is +416 in hex: setting it to 0 makes the value non-negative, while clearing 2102
    // = 1056 + 1046 makes it undefined.
    const Case cases[] = {
        {"fading model", [](GearScene& s) { set_byte(s.records[7], 1046, 0); },
         "Projectile draw (003836b0): a fading model (+416 >= 0) is not hosted"},
        {"undefined model", [](GearScene& s) { set_byte(s.records[7], 2102, 0); },
         "Projectile draw (003836b0): the model's +416 is undefined"},
        {"model without bounds",
         [](GearScene& s) {
             // Needed for this case: without a weapon model the empty box is used and the missing
             // bounds would go unnoticed.
             s.weapon_models[4] = 7;
             s.records[7].bytes[1056 + 1010] = 0;  // +3f2 never written
         },
         "0025ac20: a loaded +13c model without its bounds"},
        {"part not decoded", [](GearScene& s) { s.part_meshes.clear(); },
         "Projectile draw (003836b0): part 0 did not decode"},
        {"part not single-group",
         [](GearScene& s) {
             // Breaks the second chunk, where the backpack case breaks the first, so the check has
             // to look beyond chunk 0.
             s.part_meshes[{7, 0}].chunks[1].program = 9;
         },
         "Projectile draw (003836b0): part 0 is not skinnable on the CPU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GearScene s;
        s.records[7] = gun_record();
        s.part_meshes[{7, 0}] = plain_part(0);
        s.projectiles = {ThrownProjectile{11, 0, translation_matrix(1, 2, 3), 4}};
        c.arrange(s);
        EXPECT_EQ(test::error_of([&] { draw_projectiles(s.gear, s.frame); }), c.error);
    }
}

TEST(Projectiles, OutOfViewOrNotFlyingDrawNothing) {
    GearScene s;
    s.records[7] = gun_record();
    s.part_meshes[{7, 0}] = plain_part(0);
    s.projectiles = {ThrownProjectile{11, 0, translation_matrix(-1, 2, 3), 4}};
    // Reports the projectile as flying with a valid model, so the negative x is the only reason
    // left for drawing nothing.
    s.gear.world.projectile_flight_state = [](const ThrownProjectile&, std::uint32_t) {
        ProjectileFlight f;
        f.drawn = true;
        f.model = 7;
        return f;
    };
    draw_projectiles(s.gear, s.frame);
    // Now the position is in view and the default flight state is what stops the draw, so each
    // condition is proved on its own.
    s.projectiles[0].matrix = translation_matrix(1, 2, 3);
    s.gear.world.projectile_flight_state = [](const ThrownProjectile&, std::uint32_t) {
        return ProjectileFlight{};
    };
    draw_projectiles(s.gear, s.frame);
    EXPECT_TRUE(s.gear.ranges.empty());
    EXPECT_TRUE(s.frame.parts.empty());
    EXPECT_TRUE(s.lines.empty());
}

}  // namespace
}  // namespace tovik::gear_test
