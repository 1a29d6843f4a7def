// The character caster's options from its floor query: the two flag bytes of
// the triangle it stands on, refreshed in its collision world.

#include <gtest/gtest.h>

#include "col5_fixture.h"
#include "shadow_scene.h"
#include "solo_collision_world.h"

namespace caster_ground_options_test {
namespace {

using namespace tovik;

// Two floor triangles: the first flagged second only, the other both.
SoloCollisionWorld flagged_floor() {
    test::Col5Desc desc;
    desc.vertices = {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}, {2, 2, 0, 1}};
    desc.triangles = {{0.5f, {0, 1, 2}, 0, false, true}, {0.5f, {1, 3, 2}, 0, true, true}};
    desc.surfaces = {{0x03, 0, 'F', '_', 'X'}};
    desc.leaves = {{{}, {}, {0, 1}, std::nullopt}};
    desc.nodes = {{{}, {}, {test::Col5ChildDesc{true, 0, std::nullopt}}}};
    test::fit_col5_bounds(desc);
    SoloCollisionWorld world;
    world.add_geometry(test::write_col5(desc).bytes, "floor", std::nullopt);
    return world;
}

TEST(CasterGroundOptions, AnActiveQueryWithATargetTakesItsTrianglesFlags) {
    const SoloCollisionWorld world = flagged_floor();
    SoloCollisionWorld::ExpandScratch scratch;
    const std::vector<ExpandedCollisionTriangle> floor =
        world.expand({{-1, -1, -1}, {3, 3, 1}}, scratch, 0);
    ASSERT_EQ(floor.size(), 2u);
    struct Case {
        const char* name;
        std::uint8_t active;
        bool target;
        std::size_t triangle;
        std::uint8_t a, b;
    };
    const Case cases[] = {
        {"the second flag only", 1, true, 0, 0, 1},
        {"both flags", 1, true, 1, 1, 1},
        // An idle query, or one without a target, leaves the options.
        {"inactive", 0, true, 0, 7, 9},
        {"without a target", 1, false, 0, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterCasterOptions options;
        options.option_a = 7;
        options.option_b = 9;
        CasterGroundQuery query;
        query.active = c.active;
        if (c.target) query.target = floor[c.triangle].source;
        caster_ground_options(options, world, query);
        EXPECT_EQ(options.option_a, c.a);
        EXPECT_EQ(options.option_b, c.b);
    }
}

}  // namespace
}  // namespace caster_ground_options_test
