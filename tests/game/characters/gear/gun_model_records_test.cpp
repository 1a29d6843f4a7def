/*
 * Tests the functions that read a gun model's raw record and turn it into part lists, bone
 * matrices, draw records and skinned vertices. gun() writes a complete small record, and the tests
 * then change or unwrite single bytes to reach one rule at a time. The part list picks what is
 * drawn at an attach point, the bone matrices place it, and the decoder and skinning turn a chosen
 * part into vertices by those matrices. Byte errors name the routine and the decimal offset, so a
 * hexadecimal offset in a test has to be converted to match its message. The later tests reach the
 * same functions through GunModelRoutines and the weapon model library.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "gun_flash_hands.h"
#include "gun_model_draw.h"
#include "gun_model_records.h"
#include "gun_part_fixture.h"
#include "weapon_model_library.h"
#include "zh_math.h"

namespace tovik::gun_model_records_test {
namespace {

using mods::FlashCounters;
using mods::GunPartList;

// Four parts, each with a non-empty record at both LODs; part 1 the flash
// part, part 2 the light part, part 3 the holster, no hidden parts, no spin;
// every bone a child of the one before, offset by (1, 0, 0).
GunModel gun(std::uint8_t count = 4) {
    GunModel m;
    gun_store_byte(m, 0x40C, count);
    gun_store_byte(m, 0x410, 3);
    gun_store_byte(m, 0x411, 1);
    gun_store_byte(m, 0x412, 2);
    // No part has the number 0xFF, so these two bytes hide nothing until a test stores a part
    // number in them.
    gun_store_byte(m, 0x413, 0xFF);
    gun_store_byte(m, 0x414, 0xFF);
    gun_store_byte(m, 0x415, 0);
    gun_store_byte(m, 0x417, 0);
    // All eight records are written whatever the count is, so gun(8) has usable parts and gun(3)
    // still has a record for its holster part 3. That keeps those tests on the count check and not
    // on an undefined byte.
    for (std::size_t p = 0; p < 8; ++p) {
        for (std::size_t base : {0x2C0u, 0x340u}) {
            // A record starts with an address word, followed by its QWC. Part 3 at the first LOD
            // lies at 0x2F0, so its QWC byte is at 0x2F4, or 756 in the error text.
            gun_store_u32(m, base + 0x10 * p, 0x100 + 0x40 * static_cast<std::uint32_t>(p));
            gun_store_byte(m, base + 0x10 * p + 4, 2);
            gun_store_byte(m, base + 0x10 * p + 5, 0);
        }
    }
    for (std::size_t i = 0; i <= 10; ++i) {
        // Bone 0 gets its own offset of (0.5, 0, 2). The bone chain does not include it, so the
        // tests can tell a matrix that went through offset_gun_part_matrix from one that did not.
        gun_store_float(m, 0x150 + 0x20 * i, i == 0 ? 0.5f : 1.0f);
        gun_store_float(m, 0x154 + 0x20 * i, 0.0f);
        gun_store_float(m, 0x158 + 0x20 * i, i == 0 ? 2.0f : 0.0f);
        // Bone 0 has no parent, and its parent word stays unwritten, so any code that read it
        // would fail on an undefined byte.
        if (i > 0) gun_store_u32(m, 0x15C + 0x20 * i, static_cast<std::uint32_t>(i - 1));
    }
    return m;
}

TEST(GunModelRecords, UndefinedBytesNameTheirRoutineAndOffset) {
    GunModel blank;
    const GunModel full = gun();
    GunModel no_count = gun();
    // Unwriting differs from storing zero: the byte then counts as undefined, and the first
    // routine that needs it must stop with an error instead of using whatever value is there.
    gun_clear_written(no_count, 0x40C, 1);
    GunModel no_holster_qwc = gun();
    gun_clear_written(no_holster_qwc, 0x2C0 + 0x30 + 4, 1);
    GunModel no_spin = gun();
    gun_clear_written(no_spin, 0x415, 1);

    // Each call is kept in a function object so that it runs inside error_of, where the thrown
    // message can be compared.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const FlashCounters idle{0, 0};
    const std::vector<Case> cases = {
        {"attach list", [&] { mods::gun_parts_at_attach_point(no_count, 0, idle, 0, false, false); },
         "003855d0: gun model byte +1036 undefined"},
        {"gear byte", [&] { mods::gear_model_byte(blank, 0x417); },
         "003836b0: gear model byte +1047 undefined"},
        {"holster", [&] { mods::gun_holster_part(no_holster_qwc, 0); },
         "0038598c: gun model byte +756 undefined"},
        {"draw kind", [&] { mods::gun_part_draw_kind(no_count, 0); },
         "0038a918: gun model byte +1036 undefined"},
        {"spin", [&] { mods::compute_gun_bone_matrices(no_spin, 0); },
         "003836b0: gun model byte +1045 undefined"},
        {"attach default", [&] { mods::gun_model_attach_default(blank, false); },
         "003870c0: gun model byte +1047 undefined"},
        {"LOD", [&] { mods::gun_parts_at_attach_point(full, 0, idle, 2, false, false); },
         "003855d0: LOD 2 outside 0..1 (the records +2c0 / +340)"},
        {"point", [&] { mods::gun_parts_at_attach_point(full, 8, idle, 0, false, false); },
         "003855d0: attach point outside 0..7"},
        {"matrix point",
         [&] { mods::gun_attach_point_matrix(full, kConsoleIdentity, 8, idle, 0); },
         "003870c0: attach point outside 0..7"},
        {"draw kind past count", [&] { mods::gun_part_draw_kind(full, 4); },
         "0038a918: part outside +40c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::error_of(c.call), c.message) << c.what;
    }
    EXPECT_THROW(mods::gun_model_byte(full, 0x420, "003855d0"), std::out_of_range);
}

TEST(GunModelRecords, PartCountOfEightAcceptedNineRefused) {
    const FlashCounters idle{0, 0};
    // Parts 1, 2 and 3 are missing from the list because they are the flash, light and holster
    // parts. The rest come in ascending order.
    EXPECT_EQ(mods::collect_gun_part_records(gun(8)), (GunPartList{0, 4, 5, 6, 7}));
    // A ninth record would start at 0x2C0 + 0x80 = 0x340, inside the second LOD's records, and
    // there at 0x340 + 0x80 = 0x3C0, inside the texture ids. The count is therefore refused before
    // any record is read past the eighth.
    EXPECT_EQ(test::error_of([&] { mods::collect_gun_part_records(gun(9)); }),
              "003836b0: more than 8 parts (the records +2c0 and the texture ids +3c0 overlap)");
    EXPECT_EQ(test::error_of(
                  [&] { mods::gun_parts_at_attach_point(gun(9), 0, idle, 0, false, false); }),
              "003855d0: more than 8 parts (the texture ids +3c0 / +3d0 overlap)");
}

// Runs the part choice for one attach point over a table. The flash part is listed while the
// counter of the matching hand is 1 or 2, with hand 0 at point 0 and hand 1 at point 1. The
// holster part joins at points 3 and 4, the light part when the light is on, and a part whose
// record is empty at the asked LOD is dropped.
TEST(GunModelRecords, PartsAtAttachPoints) {
    GunModel spinning = gun();
    // With the spin byte set, the flash part is listed twice even though no hand has fired, and
    // the skip flag removes both entries.
    gun_store_byte(spinning, 0x415, 1);
    GunModel hidden = gun();
    // Byte 0x413 does not act at point 0, and point 6 with the light on uses 0x414 in its place.
    // So part 0 is missing at points 2 and 3 but present at 0, and at 6 when lit.
    gun_store_byte(hidden, 0x413, 0);  // hidden at points 1..7
    gun_store_byte(hidden, 0x414, 3);  // hidden at point 0
    GunModel empty_part = gun();
    // An address word of zero marks part 0 as empty at the second LOD only, so the same model
    // still lists it at LOD 0.
    gun_store_u32(empty_part, 0x340, 0);

    struct Case {
        const char* what;
        const GunModel* model;
        std::uint32_t point;
        FlashCounters flash;
        std::int64_t lod;
        bool skip;
        bool light;
        GunPartList parts;
    };
    const GunModel plain = gun();
    const std::vector<Case> cases = {
        {"idle at 0", &plain, 0, {0, 0}, 0, false, false, {0}},
        {"first hand fired", &plain, 0, {1, 0}, 0, false, false, {0, 1}},
        {"first hand frame 2", &plain, 0, {2, 0}, 0, false, false, {0, 1}},
        {"first hand frame 3", &plain, 0, {3, 0}, 0, false, false, {0}},
        {"second hand at 0", &plain, 0, {0, 2}, 0, false, false, {0}},
        {"second hand at 1", &plain, 1, {0, 2}, 0, false, false, {0, 1}},
        {"never at 2", &plain, 2, {1, 1}, 0, false, false, {0}},
        {"never at 7", &plain, 7, {1, 1}, 0, false, false, {0}},
        {"skip flag", &plain, 0, {1, 0}, 0, true, false, {0}},
        {"spin lists twice", &spinning, 5, {0, 0}, 0, false, false, {0, 1, 1}},
        {"spin but skipped", &spinning, 5, {0, 0}, 0, true, false, {0}},
        {"holster at 3", &plain, 3, {0, 0}, 0, false, false, {0, 3}},
        {"holster at 4", &plain, 4, {0, 0}, 1, false, false, {0, 3}},
        {"light shown", &plain, 2, {0, 0}, 0, false, true, {0, 2}},
        {"hidden at 2", &hidden, 2, {0, 0}, 0, false, false, {}},
        {"hidden at 0", &hidden, 0, {0, 0}, 0, false, false, {0}},
        {"hidden at 3", &hidden, 3, {0, 0}, 0, false, false, {3}},
        {"6 with light hides 0x414", &hidden, 6, {0, 0}, 0, false, true, {0, 2}},
        {"empty record skipped", &empty_part, 2, {0, 0}, 1, false, false, {}},
        {"empty record only at its LOD", &empty_part, 2, {0, 0}, 0, false, false, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mods::gun_parts_at_attach_point(*c.model, c.point, c.flash, c.lod, c.skip,
                                                  c.light),
                  c.parts)
            << c.what;
    }
}

TEST(GunModelRecords, HolsterPart) {
    GunModel none = gun();
    gun_store_byte(none, 0x410, 0xFF);
    // A holster byte of 0xFF ends the search at once. Unwriting the part count proves it, since
    // reading it would raise an error.
    gun_clear_written(none, 0x40C, 1);  // nothing else is read
    GunModel empty = gun();
    gun_store_u32(empty, 0x2C0 + 0x30, 0);
    // Address and QWC are both zero, which means there is no holster part. The next model has a
    // zero address but keeps its QWC, and that mix is an error, not an empty record.
    gun_store_byte(empty, 0x2C0 + 0x30 + 4, 0);
    GunModel ref_zero = gun();
    gun_store_u32(ref_zero, 0x340 + 0x30, 0);
    GunModel past = gun();
    gun_store_byte(past, 0x410, 8);
    // Part 3 passes the 0..7 check but is not below the count of 3, so this model reaches the
    // second range check, while the value 8 stops at the first.
    GunModel beyond = gun(3);

    EXPECT_EQ(mods::gun_holster_part(gun(), 0), std::optional<std::uint64_t>(3));
    EXPECT_EQ(mods::gun_holster_part(none, 0), std::nullopt);
    EXPECT_EQ(mods::gun_holster_part(empty, 0), std::nullopt);
    EXPECT_EQ(test::error_of([&] { mods::gun_holster_part(ref_zero, 1); }),
              "0038598c: holster record word 0 with a QWC (a REF from address 0)");
    EXPECT_EQ(test::error_of([&] { mods::gun_holster_part(past, 0); }),
              "0038598c: holster part 8 outside 0..7 (the record and texture areas)");
    EXPECT_EQ(test::error_of([&] { mods::gun_holster_part(beyond, 0); }),
              "0038598c: holster part 3 not below +40c (the original sends whatever record is "
              "there)");
    // The flash part has draw kind 4 and an ordinary part kind 1.
    EXPECT_EQ(mods::gun_part_draw_kind(gun(), 1), 4u);
    EXPECT_EQ(mods::gun_part_draw_kind(gun(), 0), 1u);
}

// Converts degrees to radians in single precision, because the bone test compares exactly with
// zh_math's sine and cosine of this same float.
float deg(std::uint32_t d) {
    return static_cast<float>(d) * 0.017453292f;
}

TEST(GunModelRecords, BoneChainAndSpins) {
    GunModel m = gun();
    // The counter is 2, but the spin byte is still 0, so nothing turns.
    auto bones = mods::compute_gun_bone_matrices(m, 2);
    // Every bone carries bone 0's axes and steps one along x from its parent.
    EXPECT_EQ(bones[0], kConsoleIdentity);
    // Ten steps of one along x from bone 0 to bone 10. Bone 0's own 0.5 is not added.
    EXPECT_EQ(bones[10][12], 10.0f);
    EXPECT_EQ(bones[3][0], 1.0f);

    gun_store_byte(m, 0x415, 1);
    struct Case {
        std::uint32_t counter;
        std::uint32_t degrees;
    };
    // The angle is 81 degrees times half the counter, rounded down and kept to five bits. Counters
    // 2 and 3 both give 81, 4 gives 162, and 64 halves to 32, which wraps to 0.
    for (const Case c : std::vector<Case>{{0, 0}, {1, 0}, {2, 81}, {3, 81}, {4, 162}, {64, 0}}) {
        bones = mods::compute_gun_bone_matrices(m, c.counter);
        const float b = deg(81 * (c.counter >> 1 & 31));
        EXPECT_EQ(bones[3][0], zh_math::cosf(b)) << c.counter;
        EXPECT_EQ(bones[3][2], -zh_math::sinf(b)) << c.counter;
        EXPECT_EQ(bones[3][8], zh_math::sinf(b)) << c.counter;
        // The spin changes the axes only, so bone 3 keeps its place three steps along x.
        EXPECT_EQ(bones[3][12], 3.0f);
        EXPECT_EQ(bones[4][0], 1.0f);  // only bone 3 turns
        if (c.degrees == 0) {
            EXPECT_EQ(bones[3][0], 1.0f);
        } else {
            EXPECT_NEAR(bones[3][0], std::cos(c.degrees * 3.14159265 / 180), 1e-6);
        }
    }

    // While the first hand's counter is 1 or 2 bone 3 turns 72 degrees about
    // X at counter 2 as well, before the Y spin.
    const ConsoleMatrix shifted = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    // Point 0 reads the first hand's counter of 2 and point 1 the second hand's 0, so only the
    // first matrix set has the 72 degree turn. Element 5 shows that turn alone, since a spin about
    // Y leaves it unchanged.
    const auto fired = mods::gun_attach_point_matrix(m, shifted, 0, {2, 0}, 2);
    const auto idle = mods::gun_attach_point_matrix(m, shifted, 1, {2, 0}, 2);
    // The incoming matrix supplies 5 and the bone chain 3.
    EXPECT_EQ(fired[3][12], 8.0f);
    EXPECT_NEAR(fired[3][5], std::cos(72 * 3.14159265 / 180), 1e-6);
    EXPECT_EQ(idle[3][5], 1.0f);

    GunModel looped = gun();
    // Matrices are built in ascending bone order, so a parent must have a lower number than its
    // child. Bone 5 naming itself breaks that, and both routines that walk the chain must refuse
    // it.
    gun_store_u32(looped, 0x15C + 0x20 * 5, 5);
    EXPECT_EQ(test::error_of([&] { mods::compute_gun_bone_matrices(looped, 0); }),
              "003836b0: GUN bone 5 parent 5 not below it (the original reads a stale matrix)");
    EXPECT_EQ(test::error_of([&] {
                  mods::gun_attach_point_matrix(looped, kConsoleIdentity, 0, {0, 0}, 0);
              }),
              "003870c0: GUN bone 5 parent 5 not below it (the original reads a stale matrix)");

    const ConsoleMatrix moved = mods::offset_gun_part_matrix(gun(), shifted);
    // Bone 0's offset is added to the matrix: 5 + 0.5 along x and 0 + 2 along z.
    EXPECT_EQ(moved[12], 5.5f);
    EXPECT_EQ(moved[14], 2.0f);
}

TEST(GunModelRecords, FlashCountersRunEightFrames) {
    FlashCounters flash{0, 0xFF};
    mods::mark_flash_hand(flash, 0);
    EXPECT_EQ(flash[0], 1);
    // A running counter goes up by one a step, from 1 to 8, then returns to 0 and stays there
    // until the hand is marked again. The other hand starts at 0xFF, which steps to 0.
    mods::step_flash_counters(flash);
    EXPECT_EQ(flash, (FlashCounters{2, 0}));  // -1 becomes 0
    // Six steps take the first hand from 2 to 8, the last value before the reset.
    for (int i = 0; i < 6; ++i) mods::step_flash_counters(flash);
    EXPECT_EQ(flash[0], 8);
    mods::step_flash_counters(flash);
    EXPECT_EQ(flash[0], 0);
    mods::step_flash_counters(flash);
    EXPECT_EQ(flash[0], 0);
    EXPECT_EQ(test::error_of([&] { mods::mark_flash_hand(flash, 2); }),
              "0013ff40: flash hand outside 0..1 (model +2d90 / +2d91)");
}

TEST(GunModelRecords, VertexLighting) {
    mods::LightRig rig;
    for (auto& c : rig.colours) c = {100, 100, 100, 0};
    for (auto& d : rig.directions) d = {0, 0, -1};
    // The normal points away from every light, yet each channel still comes out at 8 and not 0.
    EXPECT_EQ(mods::light_vertex_colour(rig, {0, 0, 1}, 255), (std::array<std::int32_t, 3>{8, 8, 8}));
    // Facing the light: 1 + 1 (the 16th power of 1) per light, capped.
    rig.directions[0] = {0, 0, 1};
    // Light 0 now counts twice: 50 gives 100 of the 106, with 6 from the rest of the rig. In the
    // second channel 200 doubles past the cap and stops at 255, and the negative third ends at 0.
    rig.colours[0] = {50, 200, -400, 0};
    EXPECT_EQ(mods::light_vertex_colour(rig, {0, 0, 1}, 255),
              (std::array<std::int32_t, 3>{106, 255, 0}));
}

TEST(GunModelRecords, GearDrawRecord) {
    GunModel m = gun();
    gun_store_u32(m, 0x340, 0);  // part 0 has no LOD 1 record
    std::vector<std::int32_t> composed;
    // Keeps the three arguments for checking and hands the input back as the flags, so a test sets
    // the composed flags directly through its input.
    mods::ComposeDrawFlags compose = [&](std::int32_t base, std::int32_t input, std::int32_t mode) {
        composed = {base, input, mode};
        return input;
    };
    ConsoleMatrix world = kConsoleIdentity;
    world[13] = 4;

    // A distance of 21.9 still uses LOD 0, while 22 in the far case below uses LOD 1. The fade of
    // 10 gives alpha 11 and passes unchanged into the third parameter.
    auto near = mods::gear_model_draw(m, 10, 0x40, world, {21.9f, 0, 0}, 0, compose);
    ASSERT_TRUE(near.valid);
    EXPECT_EQ(composed, (std::vector<std::int32_t>{0, 0x40, 0x480000}));
    EXPECT_EQ(near.alpha, 11);
    EXPECT_EQ(near.parameters, (std::array<std::uint32_t, 4>{1, 5, 10, 3}));
    EXPECT_EQ(near.flags, 0x40);
    EXPECT_EQ(near.lod, 0);
    EXPECT_EQ(near.parts, (GunPartList{0}));
    EXPECT_EQ(near.bones[10][12], 10.0f);
    EXPECT_EQ(near.bones[10][13], 4.0f);

    // Part 0 has no record at LOD 1, so the draw is made with an empty part list. The fade of
    // 0x180 yields alpha 128, not 0x181, and the third parameter is 128 too.
    const auto far = mods::gear_model_draw(m, 0x180, 0, world, {0, 22, 0}, 0, compose);
    EXPECT_EQ(far.lod, 1);
    EXPECT_EQ(far.parts, GunPartList{});
    EXPECT_EQ(far.alpha, 128);
    EXPECT_EQ(far.parameters[2], 128u);

    // Negative composed flags refuse the draw quietly. The input -1 also contains bit 0x80, yet it
    // does not raise the 0x80 error tested below, so the sign has to be judged first.
    EXPECT_FALSE(mods::gear_model_draw(m, 0, -1, world, {0, 0, 0}, 0, compose).valid);
    GunModel unattached = gun();
    // A nonzero byte 0x417 makes the gear draw refuse the model. This is a normal result with
    // valid false, not an error.
    gun_store_byte(unattached, 0x417, 1);
    EXPECT_FALSE(mods::gear_model_draw(unattached, 0, 0, world, {0, 0, 0}, 0, compose).valid);

    GunModel looped = gun();
    gun_store_u32(looped, 0x15C + 0x20 * 5, 7);
    GunModel nine = gun(9);
    struct Case {
        const GunModel* model;
        std::int32_t input;
        float x;
        std::string message;
    };
    // An infinite position has no usable distance to compare with the LOD limit, so it is reported
    // and not treated as far away.
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : std::vector<Case>{
             {&m, 0, inf, "003836b0: a non-finite view distance"},
             {&m, 0x80, 1,
              "003836b0: flags with 0x80 (the depth-faded alpha 00383984..) are not ported"},
             {&looped, 0, 1,
              "003836b0: gear bone 5 parent 7 not below it (the original reads a stale slot)"},
             {&nine, 0, 1, "003836b0: more than 8 parts (the texture ids +3c0 / +3d0 overlap)"},
         }) {
        EXPECT_EQ(test::error_of([&] {
                      mods::gear_model_draw(*c.model, 0, c.input, world, {c.x, 0, 0}, 0, compose);
                  }),
                  c.message);
    }
    // An empty compose function is reported by name instead of being called.
    EXPECT_NE(test::error_of([&] { mods::gear_model_draw(m, 0, 0, world, {0, 0, 0}, 0, {}); })
                  .find("compose_draw_flags"),
              std::string::npos);
}

// The world gear's view tables: a fading object's alpha is its fade + 1 and
// keeps its fade, one that does not fade (a negative fade) draws at 128; the
// value's bits are the draw flag input, the palette's first matrix places
// the bones and the camera-relative position chooses the LOD. A record the
// gear draw refuses draws nothing.
TEST(GunModelRecords, GearViewTablesOfTheWorldGear) {
    GunModel m = gun();
    gun_store_u32(m, 0x340, 0);  // part 0 has no LOD 1 record
    std::int32_t input = 0;
    const mods::ComposeDrawFlags compose = [&](std::int32_t, std::int32_t in, std::int32_t mode) {
        input = in;
        // The smallest integer is negative, so an input with bit 0x80 makes the gear draw refuse
        // the record. Other inputs pass the mode through as the flags.
        return (in & 0x80) != 0 ? std::numeric_limits<std::int32_t>::min() : mode;
    };
    mods::GunBoneMatrices palette{};
    palette[0] = kConsoleIdentity;
    palette[0][13] = 4;
    palette[1][13] = 99;  // only the first matrix places the model
    GunModel unattached = gun();
    gun_store_byte(unattached, 0x417, 1);
    // For the rows that are not drawn, the columns after drawn are never compared, because the
    // loop moves on once it has checked drawn.
    struct Case {
        const char* name;
        const GunModel* model;
        std::int8_t fade;
        float value;
        std::array<float, 4> position;
        bool drawn;
        std::int32_t lod;
        std::uint8_t alpha;
        std::uint8_t fade_byte;
        std::vector<std::uint32_t> parts;
    };
    const Case cases[] = {
        {"near, not fading", &m, -1, 0.0f, {21.9f, 0, 0, 1}, true, 0, 128, 128, {0}},
        {"near, fading", &m, 5, 0.0f, {0, 3, 0, 1}, true, 0, 6, 5, {0}},
        {"far, its LOD 1 parts", &m, -1, 0.0f, {0, 22, 0, 1}, true, 1, 128, 128, {}},
        {"outside by its flags", &m, -1, std::bit_cast<float>(0x80), {1, 0, 0, 1}, false, 0, 128, 128, {}},
        {"unattached", &unattached, -1, 0.0f, {1, 0, 0, 1}, false, 0, 128, 128, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GearView view = mods::gear_view(*c.model, c.fade, c.value, palette, c.position, 0, compose);
        EXPECT_EQ(view.drawn, c.drawn);
        // A refused view promises nothing but drawn being false, so its other fields are left
        // alone.
        if (!c.drawn) continue;
        // The draw flag input is the float's bit pattern and not its numeric value. The row built
        // from 0x80 holds a tiny float whose bits are exactly 0x80.
        EXPECT_EQ(input, std::bit_cast<std::int32_t>(c.value));
        EXPECT_EQ(view.lod, c.lod);
        EXPECT_EQ(view.alpha, c.alpha);
        EXPECT_EQ(view.fade, c.fade_byte);
        EXPECT_EQ(view.parts, c.parts);
        EXPECT_EQ(view.palette[10][12], 10.0f);
        EXPECT_EQ(view.palette[10][13], 4.0f);
    }
}

// A gun HOG holding part 0's SKM data at offset 32: `chunks` single-bone
// chunks on bone 0, its record pointing at them.
// The decoder tests' gun part over the whole gun above.
struct PartFixture : test::GunPartFixture {
    explicit PartFixture(std::size_t chunks, std::uint16_t program = 8)
        : GunPartFixture(chunks, program, gun()) {}
    explicit PartFixture(const std::vector<test::SkmChunkSpec>& specs)
        : GunPartFixture(specs, gun()) {}
};

TEST(GunModelRecords, SkinsADecodedPartByTheGunsBones) {
    PartFixture f(3);
    const auto part = mods::decode_gun_part(f.model, f.hog, 0, 0);
    const auto rest = mods::skin_gun_part(part, mods::compute_gun_bone_matrices(f.model, 0));
    ConsoleMatrix moved = kConsoleIdentity;
    moved[14] = 2;
    // The same part is skinned by two sets of bones that differ only by a shift of 2 along z, so
    // each vertex has to differ by exactly that and by nothing along x.
    const auto placed = mods::skin_gun_part(part, mods::gun_attach_bone_matrices(
                                                      f.model, moved, false, 0, "003870c0"));
    ASSERT_FALSE(rest.vertices.empty());
    ASSERT_EQ(placed.vertices.size(), rest.vertices.size());
    for (std::size_t v = 0; v < rest.vertices.size(); ++v) {
        EXPECT_EQ(placed.vertices[v][2], rest.vertices[v][2] + 2) << v;
        EXPECT_EQ(placed.vertices[v][0], rest.vertices[v][0]) << v;
    }
}

// Only flares and single-group entries of one group are skinned; the
// decoder's chunk tests say which.
TEST(GunModelRecords, SkinningRefusesChunksOutsideTheSingleGroupEntries) {
    using Spec = test::SkmChunkSpec;
    struct Case {
        const char* what;
        std::vector<Spec> chunks;
        bool skinned;
    };
    const std::vector<Case> cases = {
        {"one group", {PartFixture::spec(10)}, true},
        {"a flare of two groups", {PartFixture::two_groups(12)}, true},
        {"a blended program", {PartFixture::spec(24)}, false},
        {"program 8 of two groups", {PartFixture::two_groups(8)}, false},
        {"program 10 of two groups after a plain chunk",
         {PartFixture::spec(8), PartFixture::two_groups(10)},
         false},
    };
    for (const Case& c : cases) {
        PartFixture f(c.chunks);
        const GunPartMesh part = mods::decode_gun_part(f.model, f.hog, 0, 0);
        SkmMesh mesh;
        const std::string error = test::error_of([&] {
            // The check also does the skinning: on success it fills the mesh, which is why the
            // accepted cases look for vertices in it.
            mods::check_gun_part_chunks(part, mods::compute_gun_bone_matrices(f.model, 0), mesh);
        });
        if (c.skinned) {
            EXPECT_EQ(error, "") << c.what;
            EXPECT_FALSE(mesh.vertices.empty()) << c.what;
        } else {
            EXPECT_EQ(error,
                      "gun part: chunks outside the single-group entries 8 / 10 and the flare "
                      "entries 12 / 14 (render programs not ported)")
                << c.what;
        }
    }
}

// A replacement part bound to bone 1 at its bind position: the palette
// undoes the bind translation before the bone's pose.
std::shared_ptr<GunReplacementPart> replacement_on_bone_1() {
    auto model = std::make_shared<gfx::ReplacementModel>();
    model->vertices.resize(1);
    gfx::ReplacementVertex& v = model->vertices[0];
    v.position = {1, 0, 0};
    v.normal = {0, 1, 0};
    v.uv = {0.25f, 0.5f};
    v.bones[0] = 1;
    v.weights[0] = 1.0f;
    v.influences = 1;
    model->triangles = {{0, 0, 0}};
    // The model claims all eleven gun bones, although its one vertex uses only bone 1. The
    // gpu_skinnable checks below depend on this: a palette of 11 matrices is enough and a palette
    // of 1 is not.
    model->bone_count = 11;
    auto part = std::make_shared<GunReplacementPart>();
    part->model = model;
    // This has to equal bone 1's place in gun(), one step along x. The bind translation then
    // cancels the bone's own, and the vertex stays at x 1 when the gun is at rest.
    part->bone_positions[1] = {1, 0, 0};  // bone 1 rests one along x
    return part;
}

TEST(GunModelRecords, FilledSlotsServeTheGearDrawing) {
    WeaponDatabase db;
    WeaponModelLibrary library(&db, {}, {});
    PartFixture f(3);
    // The model and its HOG bytes go in together, and the returned handle is what the routines
    // later use to find those bytes for decoding.
    const std::uint32_t handle =
        library.add_model(f.model, std::make_shared<const std::vector<std::uint8_t>>(f.hog));
    GunModelRoutines routines;
    mods::fill_gun_model_routines(routines, library);
    const GunModel& m = library.model(handle);

    std::array<std::uint8_t, 2> flash{1, 0};
    // Hand 0 has just fired, so the flash part joins part 0 at point 0, as in the direct test of
    // the part lists.
    EXPECT_EQ(routines.assign_gun_attach_points(handle, m, 0, flash, 0, 0),
              (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(routines.collect_gun_holster_parts(m, 1), std::optional<std::uint32_t>(3));
    EXPECT_EQ(routines.gun_attach_point_matrix(handle, m, kConsoleIdentity, 2, flash, 0)[10][12],
              10.0f);

    // The decoder reads the library's HOG bytes of the handle.
    const GunPartMesh part = routines.decode_gun_part(handle, m, 0, 0);
    EXPECT_EQ(part.chunks.size(), 3u);
    EXPECT_EQ(part.texture_slot, -7);
    // gun() writes only the first six bytes of a record. The chunk count is byte 7, and for part 1
    // that is 0x2C0 + 0x10 + 7 = 0x2D7, or 727.
    EXPECT_EQ(test::error_of([&] { routines.decode_gun_part(handle, m, 1, 0); }),
              "003855d0: gun model byte +727 undefined");  // part 1 has no chunk count

    ConsoleMatrix raised = kConsoleIdentity;
    raised[14] = 2;
    const GunPalette posed = mods::gun_attach_bone_matrices(m, raised, false, 0, "003870c0");
    SkinnedPart geometry;
    routines.check_gun_part_chunks(part, posed, geometry);
    EXPECT_EQ(geometry.mesh.vertices, mods::skin_gun_part(part, posed).vertices);
    ASSERT_FALSE(geometry.mesh.vertices.empty());

    const auto replacement = replacement_on_bone_1();
    // The geometry still holds the part skinned above. The replacement takes its place and is not
    // added to it, which the count of one vertex shows.
    routines.set_replacement_bone_palette(*replacement, posed, geometry);
    ASSERT_EQ(geometry.mesh.vertices.size(), 1u);
    // Bone 1 is posed at (1, 0, 2): the vertex at its bind position follows it.
    EXPECT_EQ(geometry.mesh.vertices[0],
              (std::array<float, 10>{1, 0, 2, 1, 0, 1, 0, 0, 0.25f, 0.5f}));
    EXPECT_EQ(geometry.mesh.triangles.size(), 1u);
    EXPECT_TRUE(routines.gpu_skinnable(*replacement, 11));
    EXPECT_FALSE(routines.gpu_skinnable(*replacement, 1));
    GunReplacementPart empty;
    // A part without a model merely counts as not skinnable on the GPU, but asking for its
    // geometry is an error.
    EXPECT_FALSE(routines.gpu_skinnable(empty, 11));
    EXPECT_EQ(test::error_of([&] { routines.set_replacement_bone_palette(empty, posed, geometry); }),
              "Weapon model drawing: a replacement gun part without a model.");
}

TEST(GunModelRecords, ReplacementPaletteUndoesTheBindPose) {
    const auto part = replacement_on_bone_1();
    const auto bones = mods::compute_gun_bone_matrices(gun(), 2);
    const auto palette = mods::gun_replacement_palette(*part, bones);
    // One entry for each gun bone, each holding two matrices of 16 floats, the second starting at
    // index 16.
    ASSERT_EQ(palette.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        // Both matrices carry the bone's axes; bone 1's translation loses its
        // bind position, the others keep theirs.
        for (std::size_t k = 0; k < 12; ++k) {
            EXPECT_EQ(palette[i][k], bones[i][k]) << i;
            EXPECT_EQ(palette[i][16 + k], bones[i][k]) << i;
        }
        // Bone 1 stands at x 1 and loses its bind position of 1, leaving 0. Bone 2 has no bind
        // position set and keeps its 2. Both matrices of an entry must agree on this.
        EXPECT_EQ(palette[i][12], i == 1 ? 0.0f : bones[i][12]) << i;
        EXPECT_EQ(palette[i][28], palette[i][12]) << i;
    }
}

}  // namespace
}  // namespace tovik::gun_model_records_test
