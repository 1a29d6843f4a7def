#include "slide_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::slide_query_test {

using test::error_of;

// The body query's thresholds.
SlideQuerySetup body(const SlideVector& position, const SlideVector& motion, float radius = 1.0f) {
    SlideQuerySetup s;
    s.position = position;
    s.requested_motion = motion;
    s.radius = radius;
    s.min_distance = 0.0f;
    s.min_approach = -0.1f;
    s.slide_approach = 2.0f;
    s.max_end_distance = radius;
    s.excluded_flags = 0x80;
    return s;
}

FaceCandidate big_floor(const SlideVector& normal = {0, 0, 1}, std::uint8_t flags = 0) {
    return {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, normal, flags, 4, 0};
}

FaceCandidate corner_floor() {
    return {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, 0, 6, 0};
}

void expect_near3(const SlideVector& got, const SlideVector& want, float tolerance,
                  const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " " << i;
}

TEST(SlideQuery, RestsOnTheFloor) {
    SlideQuery q = start_slide_query(body({0, 0, 2}, {0, 0, -3}), 0.0f, false, 4);
    std::vector<FaceCandidate> run{big_floor(), big_floor({0, 0, 1}, 0x80)};
    run_slide_query(q, run);
    EXPECT_EQ(q.motion, (SlideVector{0, 0, -1}));
    EXPECT_TRUE(q.has_hit);
    EXPECT_EQ(q.hit_kind, 1u);
    EXPECT_EQ(q.hit_source, 4u);
    EXPECT_EQ(q.hit_normal, (SlideVector{0, 0, 1}));
    EXPECT_EQ(q.hit_point, (SlideVector{0, 0, 0}));
    EXPECT_EQ(q.faces_examined, 2u);
    EXPECT_EQ(q.faces_flag_rejected, 1u);
    EXPECT_EQ(q.faces_in_bounds, 1u);
    EXPECT_EQ(q.history, (std::vector<SlideVector>{{0, 0, 1}}));
    // A second run continues: the counters keep growing.
    run_slide_query(q, run);
    EXPECT_EQ(q.faces_examined, 4u);
}

TEST(SlideQuery, TwoSidedAndZeroMotion) {
    {
        SlideQuery q = start_slide_query(body({0, 0, 2}, {0, 0, -3}), 0.0f, false, 4);
        std::vector<FaceCandidate> run{big_floor({0, 0, -1}, 0x02)};
        run_slide_query(q, run);
        EXPECT_EQ(run[0].normal, (SlideVector{-0.0f, -0.0f, 1}));
        EXPECT_EQ(q.motion, (SlideVector{0, 0, -1}));
    }
    {
        SlideQuery q = start_slide_query(body({0, 0, 2}, {0, 0, -3}), 0.0f, false, 4);
        std::vector<FaceCandidate> run{big_floor({0, 0, -1})};
        run_slide_query(q, run);  // seen from behind, one-sided: ignored
        EXPECT_EQ(run[0].normal, (SlideVector{0, 0, -1}));
        EXPECT_FALSE(q.has_hit);
        EXPECT_EQ(q.motion, (SlideVector{0, 0, -3}));
    }
    const SlideQuery still = start_slide_query(body({1, 2, 3}, {0, 0, 0}, 0.5f), 0.0f, false, 5);
    EXPECT_EQ(still.direction, (SlideVector{0, 0, 0}));
    EXPECT_EQ(still.bounds, (std::array<float, 6>{0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f}));
}

TEST(SlideQuery, EdgeSlidesAndClimbScale) {
    {
        // Falling past the floor's edge: the edge stops the sphere and the rest
        // of the motion slides off along the contact normal.
        SlideQuery q = start_slide_query(body({-0.5f, 0.5f, 2}, {0, 0, -3}), 0.0f, false, 4);
        std::vector<FaceCandidate> run{corner_floor()};
        run_slide_query(q, run);
        EXPECT_EQ(q.hit_kind, 2u);
        EXPECT_EQ(q.hit_source, 6u);
        const double z = std::sqrt(0.75);
        expect_near3(q.hit_normal, {-0.5f, 0, float(z)}, 1e-5f, "edge normal");
        expect_near3(q.hit_point, {0, 0.5f, 0}, 1e-5f, "edge point");
        // R = E - (P + motion at the touch) = (0, 0, -(1 + z)); M = R.N;
        // motion = (E - N M) - P.
        const double m = -(1.0 + z) * z;
        expect_near3(q.motion, {float(-0.5 + 0.5 * m + 0.5), 0.0f, float(-1.0 - z * m - 2.0)},
                     1e-4f, "slid");
    }
    // Moving sideways into the edge from just above the floor's plane: the
    // slide rises; mode 5 rises along the normal with its vertical part scaled.
    for (const std::uint32_t mode : {4u, 5u}) {
        SlideQuery q = start_slide_query(body({-1.5f, 0.5f, 0.3f}, {1, 0, 0}), 2.0f, false, mode);
        std::vector<FaceCandidate> run{corner_floor()};
        run_slide_query(q, run);
        ASSERT_EQ(q.hit_kind, 2u) << mode;
        const double nx = -std::sqrt(1.0 - 0.09), nz = 0.3;
        expect_near3(q.hit_normal, {float(nx), 0, float(nz)}, 1e-5f, "normal");
        // The part cut off, R = E - (P + t m), along x only.
        const double stop = -1.5 + (1.5 + nx);
        const double r = -0.5 - stop;
        double mx, mz;
        if (mode == 4) {
            const double m = r * nx;
            mx = (-0.5 - nx * m) + 1.5;
            mz = (0.3 - nz * m) - 0.3;
        } else {
            const double sz = nz * 2.0, len = std::sqrt(nx * nx + sz * sz);
            const double sx = nx / len, szn = sz / len, u = r * sx;
            mx = (-0.5 - sx * u) + 1.5;
            mz = (0.3 - szn * u) - 0.3;
        }
        EXPECT_GT(mz, 0.0) << mode;
        expect_near3(q.motion, {float(mx), 0, float(mz)}, 1e-4f, "mode " + std::to_string(mode));
    }
}

// A standing body (mode 5, climb scale 0) sunk into its floor's plane moves
// across the floor's border edge. Resting on the plane (sunk 0.005, as a
// body pressed into a slope sinks), the edge is a seam of the plane it stands
// on and the slide goes on along the plane; sunk by a step's height (0.15)
// the edge is a step's, and the climb's flattened normal stops the slide.
TEST(SlideQuery, AnEdgeInTheRestingPlaneIsNoStep) {
    struct Case {
        float sunk;
        bool goes_on;
    };
    for (const Case c : {Case{0.005f, true}, Case{0.15f, false}}) {
        SCOPED_TRACE(c.sunk);
        const float z = 1.0f - c.sunk;
        // The edge (x 0) within reach; the motion ends 0.05 beyond it.
        const float x = 0.5f * std::sqrt(1.0f - z * z);
        const float motion = -(x + 0.05f);
        SlideQuery q = start_slide_query(body({x, 0.5f, z}, {motion, 0, 0}), 0.0f, false, 5);
        std::vector<FaceCandidate> run{corner_floor()};
        run_slide_query(q, run);
        ASSERT_EQ(q.hit_kind, 2u);
        if (c.goes_on) {
            EXPECT_NEAR(q.motion[0], motion, 0.002f) << "slides on along the plane";
            EXPECT_NEAR(q.motion[2], 0.0f, 0.01f);
        } else {
            EXPECT_NEAR(q.motion[0], 0.0f, 1e-4f) << "held at the step's edge";
        }
    }
}

TEST(SlideQuery, Refusals) {
    EXPECT_EQ(error_of([] { start_slide_query(body({0, 0, 2}, {0, 0, -3}), 0.0f, false, 3); }),
              "Slide query supports only recovered modes4/5");
    SlideQuery q = start_slide_query(body({0, 0, 2}, {0, 0, -3}), 0.0f, false, 4);
    std::vector<FaceCandidate> run{big_floor()};
    SlideQuery moded = q;
    moded.mode = 3;
    EXPECT_EQ(error_of([&] { run_slide_query(moded, run); }),
              "Slide query supports only recovered modes4/5");
    EXPECT_EQ(error_of([] { start_slide_query(body({0, 0, 2}, {0, 0, -3}, -1.0f), 0.0f, false, 4); }),
              "Negative slide-query radius");
    EXPECT_EQ(error_of([] { start_slide_query(body({0, NAN, 2}, {0, 0, -3}), 0.0f, false, 4); }),
              "Nonfinite slide-query arithmetic");

    const float r = 3.14159265f / 180.0f;
    struct Case {
        const char* what;
        FaceCandidate face;
        std::string error;
    };
    FaceCandidate tilted = big_floor({std::sin(r), 0, std::cos(r)});
    FaceCandidate transformed = tilted;
    transformed.transformed = 1;
    FaceCandidate flat = big_floor({0, 0, 0});
    FaceCandidate line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, 0, 0, 0};
    FaceCandidate point = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 0, 0, 0};
    const std::vector<Case> cases = {
        {"tilted", tilted, "Slide-query normal differs from triangle plane"},
        {"transformed", transformed, ""},
        {"zero normal", flat, "Degenerate slide-query candidate"},
        {"degenerate", line, "Degenerate slide-query candidate"},
        {"both zero", point, ""},
    };
    for (const Case& c : cases) {
        SlideQuery copy = q;
        std::vector<FaceCandidate> faces{big_floor(), c.face};
        EXPECT_EQ(error_of([&] { run_slide_query(copy, faces); }), c.error) << c.what;
        if (!c.error.empty()) {
            EXPECT_FALSE(copy.has_hit) << c.what;  // nothing changed
            EXPECT_EQ(copy.faces_examined, 0u) << c.what;
        }
    }
    SlideQuery full = q;
    full.faces_examined = 1000000;
    EXPECT_EQ(error_of([&] { run_slide_query(full, run); }),
              "Slide-query diagnostic limit exceeded");
}

}  // namespace tovik::slide_query_test
