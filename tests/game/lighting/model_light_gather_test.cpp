/*
 * Checks the light gather against hand-built lights and, when TOVIK_HAVE_GATHER_CASES is defined,
 * against a table of precomputed picks. Each test fills the light pools of a Scene, lists those
 * lights in its LightTable, then sets a reference point and gathers. Results stay in the
 * ModelLightGather from call to call, so the steps within a test depend on their order. Further
 * checks cover the cached result, the ambient-only mode, the error texts and the per-actor light
 * levels.
 */
#include "model_light_gather.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "error_text.h"
#include "gather_cases.h"

namespace tovik {
namespace model_light_gather_test {

using test::error_of;

float from(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

struct Scene {
    LevelLights lights;
    LightTable table;
};

// Appends one row and one entry together, so both arrays stay the same length and the entry's
// second field is its own index (0 for the first light listed). The pool must already hold the
// slot. Range, inverse intensity and position are copied here, but the colour is not, so a later
// colour change shows only in the pool.
void list(Scene& s, std::uint8_t pool, std::uint64_t slot) {
    const LevelLight& l = light_pool(s.lights, pool)[slot];
    s.table.rows.push_back({pool, slot, 3});
    s.table.entries.push_back(
        {l.type, s.table.entries.size(), l.range, l.inverse_intensity, l.position});
}

LevelLight point_light(std::array<float, 3> at, float range, std::array<float, 3> colour) {
    LevelLight l;
    l.id = 1;
    l.enabled = 1;
    l.type = kPointLightTypeBit;
    l.class_code = kPointLightClass;
    l.position = {at[0], at[1], at[2], 1.0f};
    l.range = range;
    l.colour = {colour[0], colour[1], colour[2], 0.0f};
    l.inverse_intensity = inverse_intensity(colour[0], colour[1], colour[2]);
    return l;
}

#ifdef TOVIK_HAVE_GATHER_CASES

TEST(ModelLightGather, RandomPointsGatherWhatABruteForceRankingFinds) {
    Scene s;
    for (std::size_t i = 0; i < test::kGatherLightCount; ++i) {
        const test::GatherCaseLight& c = test::kGatherLights[i];
        std::vector<LevelLight>& pool = light_pool(s.lights, c.pool);
        // Slots may come in any order, so the pool grows to fit the highest seen so far. The
        // reference below is taken after the resize, which can move the elements.
        if (pool.size() <= c.slot) pool.resize(c.slot + 1);
        LevelLight& l = pool[c.slot];
        l = point_light({from(c.position[0]), from(c.position[1]), from(c.position[2])},
                        from(c.range), {from(c.colour[0]), from(c.colour[1]), from(c.colour[2])});
        l.type = c.type;
        // The table's own bits replace the value point_light derived from the colour.
        l.inverse_intensity = from(c.inverse_intensity);
        l.direction = {from(c.direction[0]), from(c.direction[1]), from(c.direction[2]), 0.0f};
        l.cosine_inner = from(c.cosine_inner);
        l.cosine_outer = from(c.cosine_outer);
        l.class_code = c.type == kSpotLightType ? kSpotLightClass : kPointLightClass;
    }
    // A second loop is needed because list copies fields out of the pools, which must be filled by
    // then. It also keeps the table in the order of kGatherLights.
    for (std::size_t i = 0; i < test::kGatherLightCount; ++i)
        list(s, test::kGatherLights[i].pool, test::kGatherLights[i].slot);
    ModelLightGather gather = make_model_light_gather(0, 65, 90);
    for (std::size_t k = 0; k < test::kGatherPointCount; ++k) {
        SCOPED_TRACE(k);
        const test::GatherCasePoint& p = test::kGatherPoints[k];
        set_gather_reference(gather, {from(p.point[0]), from(p.point[1]), from(p.point[2]), 1.0f});
        gather_lights_cached(gather, s.lights, s.table, 20, kGatherLightSum | kGatherLightSlots,
                             std::nullopt);
        ASSERT_EQ(gather.gathered.size(), p.count);
        for (std::size_t i = 0; i < p.count; ++i) {
            // Two lookups: p.first + i selects a pick, and the pick is an index into
            // kGatherLights. The comparison goes by position, so the order of the gathered lights
            // counts as well as the set.
            const test::GatherCaseLight& want =
                test::kGatherLights[test::kGatherPicks[p.first + i]];
            EXPECT_EQ(gather.gathered[i].pool, want.pool);
            EXPECT_EQ(gather.gathered[i].slot, want.slot);
        }
        // Directions stop at four however many lights are gathered: two lights give 2, six give 4.
        EXPECT_EQ(gather.direction_count,
                  static_cast<std::int32_t>(std::min<std::size_t>(p.count, 4)));
        EXPECT_EQ(gather.light_sum[3], 128.0f);
    }
}

#endif  // TOVIK_HAVE_GATHER_CASES

TEST(ModelLightGather, SumSlotsAndTheCache) {
    Scene s;
    // Distance 3 against range 10 is gathered. The second light is at distance 10, equal to its
    // range.
    s.lights.point_pool = {point_light({3, 0, 0}, 10.0f, {1.0f, 0.5f, 0.0f}),
                           point_light({0, 10, 0}, 10.0f, {1.0f, 1.0f, 1.0f})};  // exactly at range
    s.lights.ambient_pool = {point_light({0, 0, 0}, 0.0f, {0.25f, 0.25f, 0.25f})};
    list(s, kPointPool, 0);
    list(s, kPointPool, 1);
    ModelLightGather g = make_model_light_gather(2, 65, 90);
    set_gather_reference(g, {0, 0, 0, 1});
    gather_lights_cached(g, s.lights, s.table, 22, kGatherLightSum | kGatherLightSlots,
                         std::nullopt);
    ASSERT_EQ(g.gathered.size(), 1u);  // the range test is strict
    // Intensity 1 - 3 / 10 (attenuation start 0).
    const float f = 1.0f - 3.0f / 10.0f;
    // With f = 0.7 the colour becomes about (0.7, 0.35, 0). The comparison is exact, so f is
    // computed in float with the same steps instead of being written as 0.7.
    EXPECT_EQ(g.colours[0], (ConsoleVector{1.0f * f, 0.5f * f, 0.0f, 0.0f}));
    // The unit vector runs from the reference to the light: (3, 0, 0) seen from the origin gives
    // +x.
    EXPECT_EQ(g.directions[0], (ConsoleVector{1.0f, 0.0f, 0.0f, 0.0f}));
    // The sum takes a sixth of the colour and scales it by 128, about 14.93 here, while the colour
    // matrix below is scaled by 128 alone, about 89.6.
    EXPECT_EQ(g.light_sum[0], 1.0f * f * 0.16666667f * 128.0f);
    EXPECT_EQ(g.direction_matrix[0], 1.0f);  // row 0 holds the x components
    EXPECT_EQ(g.colour_matrix[0][0], 1.0f * f * 128.0f);

    // Same reference and mask: no recompute, even after a light changed...
    s.lights.point_pool[0].colour = {0.0f, 0.0f, 0.0f, 0.0f};
    // The sum must still be the old 14.93 although the light is now black. Leaving out
    // kGatherLightSlots does not force a recompute either.
    gather_lights_cached(g, s.lights, s.table, 22, kGatherLightSum, std::nullopt);
    EXPECT_EQ(g.light_sum[0], 1.0f * f * 0.16666667f * 128.0f);
    // ... unless the verify flag catches it.
    g.verify_next = true;
    // Only the first 48 characters are compared, which is exactly the length of the expected text;
    // the rest of the message is left open.
    EXPECT_EQ(error_of([&] {
                  gather_lights_cached(g, s.lights, s.table, 22, kGatherLightSum, std::nullopt);
              }).substr(0, 48),
              "model light gather: 00373320's cached path: the ");

    // Sum mode off: the enabled ambient lights, whatever was gathered.
    g.sum_mode = false;
    // The single ambient light of 0.25 gives 0.25 * 128 = 32 in each colour lane, and the fourth
    // lane is 128.
    set_gather_reference(g, {1, 0, 0, 1});
    EXPECT_EQ(light_colour_at(g, s.lights, s.table, {0, 0, 0, 1}),
              (ConsoleVector{32.0f, 32.0f, 32.0f, 128.0f}));

    EXPECT_EQ(error_of([&] { gather_lights_cached(g, s.lights, s.table, 22, 4, std::nullopt); }),
              "model light gather: flags bit 4 (00371cf0, the +0x2130 light list) is not hosted");
    // The previous reference had z = 0, so the z difference is 1e-40, below the smallest normal
    // float of about 1.2e-38.
    EXPECT_EQ(error_of([&] {
                  set_gather_reference(g, {0, 0, 1e-40f, 1});
              }),
              "model light gather: denormal reference difference (WX zero flag not established)");
    // The gather was made with 2 slots, so index 2 is out of range until a slot is added; the new
    // slot's level reads 0.
    EXPECT_EQ(error_of([&] { actor_light_level(g, 2); }),
              "model light gather: actor outside the stealth host");
    add_light_gather_slot(g);
    EXPECT_EQ(actor_light_level(g, 2), 0u);
    // Rows and entries grow together to 257, one more than the limit of 256.
    s.table.entries.resize(257);
    s.table.rows.resize(257);
    g.reference_changed = true;
    EXPECT_EQ(error_of([&] { gather_lights_cached(g, s.lights, s.table, 1, 1, std::nullopt); }),
              "model light gather: light table larger than the scratchpad copy (256 entries)");
}

TEST(ModelLightGather, ActorLevelsComeFromTheLightAtEachActor) {
    Scene s;
    s.lights.point_pool = {point_light({0, 0, 0}, 10.0f, {1.0f, 1.0f, 1.0f})};
    list(s, kPointPool, 0);
    ModelLightGather g = make_model_light_gather(3, 65, 90);
    // Distinct starting levels show which slots were written: the 8 must survive.
    g.levels = {7, 8, 9};
    std::vector<StealthActorLight> actors(3);
    actors[0].active = actors[0].present = 1;
    actors[0].position = {5, 0, 0, 1};
    actors[1].active = actors[1].present = 1;
    actors[1].excluded = 1;  // keeps its stored level
    actors[2].active = actors[2].present = 1;
    actors[2].position = {20, 0, 0, 1};
    std::vector<float> seen;
    // Only the first colour lane decides the answer. The stub also checks that the 65 and 90 given
    // to make_model_light_gather arrive in that order.
    const DarknessLevelFn darkness = [&](float x, float, float, std::uint8_t, std::uint8_t,
                                         std::uint32_t lit, std::uint32_t dark) {
        EXPECT_EQ(lit, 65u);
        EXPECT_EQ(dark, 90u);
        seen.push_back(x);
        return x > 0.0f ? 10u : 100u;
    };
    update_actor_light_levels(g, s.lights, s.table, actors, darkness);
    EXPECT_EQ(g.levels, (std::vector<std::uint32_t>{10, 8, 100}));
    // Actor 0 at distance 5 of 10 has intensity 0.5, so 0.5 / 6 * 128 is about 10.67 and the stub
    // answers 10. Actor 2 at distance 20 gets no light, hence 0 and the answer 100. The excluded
    // actor never reaches the callback.
    EXPECT_EQ(seen, (std::vector<float>{0.5f * 0.16666667f * 128.0f, 0.0f}));
    // Two actors against three stored levels: the counts must match exactly.
    EXPECT_EQ(error_of([&] {
                  update_actor_light_levels(g, s.lights, s.table, std::span(actors).first(2),
                                            darkness);
              }),
              "model light gather: actor count differs from the stealth host's");
    EXPECT_EQ(error_of([&] { update_actor_light_levels(g, s.lights, s.table, actors, nullptr); }),
              "model light gather: darkness_level (00133d70, combat) is not hosted");
}

}  // namespace model_light_gather_test
}  // namespace tovik
