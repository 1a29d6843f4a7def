/*
 * Checks how a bullet impact picks its sound, effect and decal from a material row, and how the
 * decal's frame is built. The item kind selects one of the row's entries, whose values are then
 * used, replaced by entry 0's, or reported as default or none; each test row is filled so that a
 * result reveals its source entry. The frame tests call the geometry directly and cover the flip
 * of the normal, the lift off the surface and the refusal of values that are not finite.
 */
#include "impact_decal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "error_text.h"

namespace impact_decal_test {

using namespace tovik;
using tovik::test::error_of;

// Entry i carries effect 10 + i, sound 20 + i named "S<i>", texture 30 + i,
// size i and blend i % 3, so a result tells which entry it came from.
MaterialRow distinct_row() {
    MaterialRow row;
    for (int i = 0; i < 5; ++i) {
        MaterialProperty& p = row.properties[i];
        p.effect = 10 + i;
        p.sound_value = 20 + i;
        p.sound_name = "S" + std::to_string(i);
        p.decal_texture = 30 + i;
        p.decal_scale = static_cast<float>(i);
        p.decal_blend_mode = static_cast<std::uint8_t>(i % 3);
    }
    return row;
}

const CombatPoint kNormal{0, 0, 1, 0};
// Opposite to kNormal, so the decals built from this pair keep the normal as it is.
const CombatPoint kDown{0, 0, -1, 0};
const CombatPoint kPoint{1, 2, 3, 1};

TEST(ImpactDecal, TheItemKindChoosesTheEntry) {
    const MaterialRow row = distinct_row();
    struct Case {
        std::uint8_t kind;
        std::uint8_t entry;
    };
    // Only kinds 2, 4 and 6 leave entry 0: 2 takes entry 2, while 4 and 6 share entry 3. Any other
    // kind, up to 255, falls back to entry 0.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{3, 0}, Case{4, 3}, Case{5, 0},
                         Case{6, 3}, Case{7, 0}, Case{255, 0}}) {
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int{c.kind});
        const ImpactDecal d = make_impact_decal(row, c.kind, kNormal, kDown, kPoint);
        EXPECT_EQ(d.property, c.entry);
        // The states are 0 for none, 1 for the default and 2 for a value taken from the row.
        EXPECT_EQ(d.sound_state, 2);
        EXPECT_EQ(d.sound_kind, 20 + c.entry);
        EXPECT_EQ(d.sound_name, "S" + std::to_string(c.entry));
        EXPECT_EQ(d.effect_state, 2);
        EXPECT_EQ(d.effect, 10 + c.entry);
        EXPECT_EQ(d.decal_state, 2);
        EXPECT_EQ(d.texture, 30 + c.entry);
        EXPECT_EQ(d.size, static_cast<float>(c.entry));
        // Indexed by the entry's blend mode: entry 2 has mode 2 and gives 4, entry 3 has mode 0
        // and gives 8.
        constexpr std::uint8_t kBlends[3] = {8, 16, 4};
        EXPECT_EQ(d.blend, kBlends[c.entry % 3]);
    }
}

TEST(ImpactDecal, DefaultsNoneAndFallbacksToEntryZero) {
    struct Case {
        const char* name;
        std::function<void(MaterialRow&)> change;
        std::function<void(const ImpactDecal&)> check;
    };
    // In the rows -2 stands for none and -1 for the default. Only -1 falls back to entry 0; -2
    // ends the search.
    const std::vector<Case> cases = {
        {"none in the entry stays none although entry 0 has one",
         [](MaterialRow& r) { r.properties[3].effect = r.properties[3].sound_value = -2; },
         [](const ImpactDecal& d) {
             EXPECT_EQ(d.effect_state, 0);
             EXPECT_EQ(d.effect, 0);
             EXPECT_EQ(d.sound_state, 0);
             EXPECT_EQ(d.sound_name, "");
         }},
        {"default in the entry takes entry 0's",
         [](MaterialRow& r) { r.properties[3].effect = r.properties[3].sound_value = -1; },
         [](const ImpactDecal& d) {
             EXPECT_EQ(d.effect_state, 2);
             EXPECT_EQ(d.effect, 10);
             EXPECT_EQ(d.sound_state, 2);
             EXPECT_EQ(d.sound_kind, 20);
             EXPECT_EQ(d.sound_name, "S0");
         }},
        {"default in both is the default",
         [](MaterialRow& r) {
             r.properties[3].effect = r.properties[0].effect = -1;
             r.properties[3].sound_value = r.properties[0].sound_value = -1;
         },
         [](const ImpactDecal& d) {
             EXPECT_EQ(d.effect_state, 1);
             EXPECT_EQ(d.sound_state, 1);
         }},
        {"a default texture reports entry 0 even when that has none",
         [](MaterialRow& r) {
             r.properties[3].decal_texture = -1;
             r.properties[0].decal_texture = -2;
         },
         [](const ImpactDecal& d) {
             // The fallback moves the reported entry to 0 as well, although the sound and the
             // effect still come from entry 3.
             EXPECT_EQ(d.property, 0);
             EXPECT_EQ(d.decal_state, 0);
             EXPECT_EQ(d.size, 0.0f);
             // Mode 0 would give 8, so a 0 shows that no blend was taken. The size cannot show
             // this, since entry 0's scale is 0 anyway.
             EXPECT_EQ(d.blend, 0);
         }},
        {"a default decal is 0.2 with blend 8 whatever the entry carries",
         [](MaterialRow& r) {
             r.properties[3].decal_texture = r.properties[0].decal_texture = -1;
             r.properties[0].decal_scale = 7.0f;
             r.properties[0].decal_blend_mode = 1;
         },
         [](const ImpactDecal& d) {
             // Scale 7 and mode 1, which would give 16, are both ignored.
             EXPECT_EQ(d.decal_state, 1);
             EXPECT_EQ(d.size, 0.2f);
             EXPECT_EQ(d.blend, 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialRow row = distinct_row();
        c.change(row);
        // Kind 4 selects entry 3, the one the changes above edit, and each case starts from a
        // fresh row.
        c.check(make_impact_decal(row, 4, kNormal, kDown, kPoint));
    }

    MaterialRow bad = distinct_row();
    // Modes run from 0 to 2, so 3 is the first one refused.
    bad.properties[3].decal_blend_mode = 3;
    EXPECT_EQ(error_of([&] { make_impact_decal(bad, 4, kNormal, kDown, kPoint); }),
              "Bullet impact: a decal blend outside 0048b350 reads the stack");
}

TEST(ImpactDecalFrame, TheNormalFacesAgainstTheTravel) {
    // Travel runs against the normal, so the normal is kept and only brought to unit length. Row 2
    // is row 0 x row 1: (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    const CombatMatrix against = impact_decal_frame({0, 0, 2, 0}, {0, 0, -1, 0}, kPoint);
    EXPECT_EQ(against[1], (CombatPoint{0, 0, 1, 0}));
    EXPECT_EQ(against[0], (CombatPoint{0, 1, 0, 0}));  // n x (1, 0, 0) for a steep normal
    EXPECT_EQ(against[2], (CombatPoint{1, 0, 0, 0}));
    EXPECT_EQ(against[3], (CombatPoint{1, 2, 3.0f + 0.08f * 2.0f, 1}));  // the raw normal lifts

    // Normal and travel point the same way, so the normal is flipped. The lift follows the flipped
    // normal at its raw length of 2: 2 - 0.16 = 1.84.
    const CombatMatrix along = impact_decal_frame({0, 2, 0, 0}, {0, 1, 0, 0}, kPoint);
    EXPECT_EQ(along[1], (CombatPoint{0, -1, 0, 0}));
    EXPECT_EQ(along[0], (CombatPoint{-1, 0, 0, 0}));  // n x (0, 0, 1)
    EXPECT_EQ(along[2], (CombatPoint{0, 0, 1, 0}));
    EXPECT_EQ(along[3], (CombatPoint{1, 2.0f - 0.08f * 2.0f, 3, 1}));

    const float inf = std::numeric_limits<float>::infinity();
    // A zero normal cannot be brought to unit length.
    EXPECT_EQ(error_of([&] {
                  impact_decal_frame({0, 0, 0, 0}, kDown, kPoint);
              }),
              "Bullet impact: a decal frame value outside the finite domain");
    EXPECT_EQ(error_of([&] {
                  subtract_flushed({inf, 0, 0, 0}, {0, 0, 0, 0});
              }),
              "Bullet impact: a direction difference outside the finite domain");
    // The differences are about 5e-39 and -5e-39, below the smallest normal float of about
    // 1.18e-38, so both become zero although the inputs are normal floats.
    const CombatPoint tiny = subtract_flushed({2e-38f, -2e-38f, 1, 0}, {1.5e-38f, -1.5e-38f, 0, 0});
    EXPECT_EQ(tiny, (CombatPoint{0, 0, 1, 0}));
    // -0 compares equal to 0, so the kept sign needs a check of its own.
    EXPECT_TRUE(std::signbit(tiny[1]));
}

}  // namespace impact_decal_test
