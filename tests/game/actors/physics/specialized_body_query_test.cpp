/*
 * Checks how a body's position is pushed clear of the ladder and edge roots before a body query is
 * built around it. A fake host supplies weights and placements: a root with zero weight has no
 * effect, and a partial weight applies part of the push. The tests cover the corrected point, the
 * query made from it and the refused inputs.
 */
#include "specialized_body_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::specialized_body_query_test {

using test::error_of;

// Fake host whose callbacks capture this, so an object must stay where it was built: a copy's
// callbacks would still read the first object. Index 0 is the ladder root and index 1 the edge
// root.
struct Roots {
    std::array<float, 2> weight{};
    std::array<RootParentTransform, 2> placement{};
    int placements_asked = 0;
    SpecializedRootHost host;

    Roots() {
        host.root_weight = [this](ActorSpecializedRoot r) { return weight[std::size_t(r)]; };
        host.root_placement = [this](ActorSpecializedRoot r) {
            ++placements_asked;
            return placement[std::size_t(r)];
        };
    }
};

void expect_near4(const Float4& got, const Float4& want, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " " << i;
}

TEST(SpecializedBodyQuery, Corrections) {
    {
        Roots r;  // no weight: untouched, no placement asked
        EXPECT_EQ(correct_specialized_position({1, 2, 3, 1}, {0.5f, 0, 0, 0}, 1.0f, r.host),
                  (Float4{1, 2, 3, 1}));
        EXPECT_EQ(r.placements_asked, 0);
    }
    struct Case {
        const char* what;
        float radius;
        Float4 point;
        Float4 want;
    };
    const float h = std::sqrt(0.5f);
    // The edge runs along x through the origin. In the first case the point is 0.7071 from it, so
    // y and z are scaled by 1 / 0.7071 to reach radius 1; with radius 0.5 it is already far
    // enough. Below the edge only y moves, to -1, and on the positive y side only z moves, to 1.
    const std::vector<Case> edge_cases = {
        {"pushed to the radius", 1.0f, {0, -0.5f, 0.5f, 1}, {0, -h, h, 1}},
        {"already clear", 0.5f, {0, -0.5f, 0.5f, 1}, {0, -0.5f, 0.5f, 1}},
        {"below, pushed sideways", 1.0f, {0, -0.5f, -0.6f, 1}, {0, -1.0f, -0.6f, 1}},
        {"beside, pushed up", 1.0f, {0, 0.5f, 0.2f, 1}, {0, 0.5f, 1.0f, 1}},
    };
    for (const Case& c : edge_cases) {
        Roots r;
        r.weight[1] = 1.0f;
        expect_near4(correct_specialized_position(c.point, {0, 0, 0, 0}, c.radius, r.host), c.want,
                     c.what);
        // Pins the number of placement requests: one active root asks twice per correction.
        EXPECT_EQ(r.placements_asked, 2) << c.what;
    }
    // The ladder root turned a quarter about z and moved to x = 5: the local
    // y is kept at least a radius below; a half weight goes half way.
    for (const float w : {1.0f, 0.5f}) {
        Roots r;
        r.weight[0] = w;
        r.placement[0] = {{0, 0, h, h}, {5, 0, 0, 1}};
        // The offset counts in the test but is not added to the result. The point plus offset is
        // at x = 5.2, which is local y = -0.2; reaching -1 takes 0.8 more, along world +x. Full
        // weight gives 5.8 and half weight 5.4.
        const Float4 got = correct_specialized_position({5.0f, 0, -1, 1}, {0.2f, 0, 0, 0}, 1.0f,
                                                        r.host);
        expect_near4(got, {5.0f + 0.8f * w, 0, -1, 1}, "ladder");
    }
    const RootParentTransform t{{0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f)}, {1, 2, 3, 1}};
    const RootParentTransform inverse = inverse_placement(t);
    // Taking the placement's own position through its inverse must give the origin.
    const Float4 back = rotate_placement_vector(inverse.rotation, {1, 2, 3, 0});
    expect_near4({back[0] + inverse.position[0], back[1] + inverse.position[1],
                  back[2] + inverse.position[2], 1},
                 {0, 0, 0, 1}, "inverse");
}

TEST(SpecializedBodyQuery, BuildsAroundTheCorrectedPoint) {
    Roots r;
    r.weight[1] = 1.0f;
    ActorBodyQueryInput in;
    in.position = {0, -0.5f, 0.5f};
    in.radius = 1.0f;
    // These are the numbers of the first edge case, so the centre must be the corrected point and
    // not the input position.
    const ActorBodyQuerySetup setup = specialized_body_query(in, r.host);
    EXPECT_TRUE(setup.ellipsoid);
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(setup.centre[1], -h, 1e-5f);
    EXPECT_NEAR(setup.centre[2], h, 1e-5f);
    EXPECT_EQ(setup.scale, (std::array<float, 3>{1, 1, 1}));
    EXPECT_NEAR(setup.extra, 1.0f, 1e-6f);
}

TEST(SpecializedBodyQuery, Refusals) {
    struct Case {
        const char* what;
        std::function<void(Roots&)> change;
        float radius;
        Float4 point;
        std::string error;
    };
    // The radius and nan cases leave both weights at zero, so those checks hold even when no root
    // is active. The point on the axis is refused because its distance from the edge is 0 and
    // scaling it out to the radius would divide by that.
    const std::vector<Case> cases = {
        {"no weights", [](Roots& r) { r.host.root_weight = nullptr; }, 1.0f, {0, 0, 0, 1},
         "Specialized body weight getter required"},
        {"no placement",
         [](Roots& r) {
             // The weight is needed here, since a root without weight is not asked for its
             // placement.
             r.weight[0] = 1.0f;
             r.host.root_placement = nullptr;
         },
         1.0f, {0, 0, 0, 1}, "Active specialized body placement getter required"},
        {"radius", [](Roots&) {}, 0.0f, {0, 0, 0, 1}, "Specialized body radius must be positive"},
        {"on the axis", [](Roots& r) { r.weight[1] = 1.0f; }, 1.0f, {0, 0, 0, 1},
         "Undefined specialized body division"},
        {"subnormal weight", [](Roots& r) { r.weight[1] = 1e-40f; }, 1.0f, {0, 0, 1, 1},
         "Specialized body query requires finite normal-or-zero arithmetic"},
        {"nan point", [](Roots&) {}, 1.0f, {NAN, 0, 0, 1},
         "Specialized body query requires finite normal-or-zero arithmetic"},
    };
    for (const Case& c : cases) {
        Roots r;
        c.change(r);
        EXPECT_EQ(error_of([&] { correct_specialized_position(c.point, {0, 0, 0, 0}, c.radius, r.host); }),
                  c.error)
            << c.what;
    }
}

}  // namespace tovik::specialized_body_query_test
