/*
 * Drops a body of radius 1 onto hand-made triangles and checks how far it travels and what contact
 * it reports. A test takes an input from falling, changes the fields it is about, has a builder
 * turn it into a setup and runs that setup over a candidate list. The setup is not tied to one
 * list, so a test may run it several times. Expected distances are exact for the plain sphere and
 * approximate for the ellipsoid, whose motion is scaled and scaled back. The last test feeds bad
 * values to both stages and compares the error text.
 */
#include "body_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::body_query_test {

using test::error_of;

// The corners run counter-clockwise seen from above, so their cross product points up and agrees
// with the stored normal. Moving a corner means keeping the two in step, because the query refuses
// a normal that is off the triangle's plane.
FaceCandidate floor_at(float z, std::uint32_t index = 3) {
    return {{-10, -10, z}, {10, -10, z}, {0, 10, z}, {0, 0, 1}, 0, index, 0};
}

// The drop is given as a positive distance and becomes motion along -z.
ActorBodyQueryInput falling(const std::array<float, 3>& position, float drop) {
    ActorBodyQueryInput in;
    in.position = position;
    in.motion = {0, 0, -drop};
    in.radius = 1.0f;
    in.height_scale = 1.0f;
    in.floor_deviation = 0.5f;
    return in;
}

// Allows for the rounding of a trip into ellipsoid space and back, and names the component that
// differs.
void expect_near3(const std::array<float, 3>& got, const std::array<float, 3>& want,
                  const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " " << i;
}

TEST(BodyQuery, SphereRestsOnTheFloor) {
    ActorBodyQuerySetup setup;
    // response_level stays at its default here, which gives a plain sphere and one pass; levels 2
    // and 3 in the next test give an ellipsoid.
    build_body_query(setup, falling({0, 0, 2}, 3));
    EXPECT_FALSE(setup.ellipsoid);
    EXPECT_EQ(setup.passes, 1);
    EXPECT_EQ(setup.slide.mode, 4u);
    std::vector<FaceCandidate> faces{floor_at(0)};
    faces[0].flags = 0x02;
    faces[0].normal = {0, 0, -1};  // two-sided, seen from behind: turned in the caller's list
    ActorBodyQueryResult r;
    run_body_query(r, setup, faces, nullptr);
    // The centre starts at 2 with radius 1, so the gap to the floor is 1 and the drop of 3 is cut
    // to 1.
    EXPECT_EQ(r.final_motion, (std::array<float, 3>{0, 0, -1}));
    EXPECT_EQ(r.contact_kind, 1);
    // The contact's geometry is the source_index of the face that was hit, 3 by default in
    // floor_at.
    EXPECT_EQ(r.contact_geometry, 3u);
    EXPECT_EQ(r.contact_flags & 0xFFu, 1u);
    EXPECT_EQ(r.surface_vector, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(r.surface_known, 1);
    EXPECT_EQ(faces[0].normal[2], 1.0f);

    // Without candidates the passes still run and report the motion.
    ActorBodyQueryResult empty;
    run_body_query(empty, setup, {}, nullptr);
    EXPECT_EQ(empty.final_motion, (std::array<float, 3>{0, 0, -3}));
    EXPECT_EQ(empty.contact_flags, 0u);
    EXPECT_EQ(empty.contact_kind, 0);
}

TEST(BodyQuery, EllipsoidBuilderAndRun) {
    struct Case {
        const char* what;
        float height_scale, floor_height;
        float centre_z, scale_z;
    };
    // Top at z = 2; h = top - floor.
    const std::vector<Case> cases = {
        {"stretched by the floor", 1.0f, -4.0f, -1.0f, 3.0f},
        {"half-axis from the scale", 2.0f, 1.0f, 0.0f, 2.0f},
        {"exactly the radius", 1.0f, 1.5f, 1.0f, 1.0f},
    };
    // The half-axis is the larger of h / 2 and height_scale (the radius is 1), and the centre
    // hangs that far below the top. Floor -4 gives h = 6, half-axis 3 and centre -1; floor 1 gives
    // h / 2 = 0.5, so the scale 2 wins and the centre is 0.
    for (const Case& c : cases) {
        ActorBodyQueryInput in = falling({0, 0, 1}, 3);
        in.response_level = 2;
        in.height_scale = c.height_scale;
        in.floor_height = c.floor_height;
        ActorBodyQuerySetup setup;
        build_body_query(setup, in);
        EXPECT_TRUE(setup.ellipsoid) << c.what;
        EXPECT_NEAR(setup.centre[2], c.centre_z, 1e-6f) << c.what;
        EXPECT_EQ(setup.scale[2], c.scale_z) << c.what;
    }
    // Half-axis 2 around z = 0, dropping 3 onto a floor at -3: it stops after 1.
    ActorBodyQueryInput in = falling({0, 0, 1}, 3);
    in.response_level = 3;
    in.height_scale = 2.0f;
    in.floor_height = 1.0f;
    in.standing = 1;
    ActorBodyQuerySetup setup;
    build_body_query(setup, in);
    EXPECT_EQ(setup.passes, 2);
    EXPECT_EQ(setup.slide.mode, 5u);
    EXPECT_TRUE(setup.slide.history_check);
    // Motion is stored in the space where the ellipsoid is a unit sphere: -3 / 2 = -1.5. There the
    // floor lies at -1.5 and the sphere stops after 0.5, which is 1 again in world units.
    EXPECT_EQ(setup.slide.requested_motion, (std::array<float, 3>{0, 0, -1.5f}));
    std::vector<FaceCandidate> faces{floor_at(-3)};
    const std::vector<FaceCandidate> before = faces;
    ActorBodyQueryResult r;
    run_body_query(r, setup, faces, nullptr);
    expect_near3(r.final_motion, {0, 0, -1}, "motion");
    expect_near3(r.contact_point, {0, 0, -3}, "point");
    expect_near3(r.contact_normal, {0, 0, 1}, "normal");
    EXPECT_EQ(faces, before);  // an ellipsoid leaves the caller's candidates alone
}

TEST(BodyQuery, EdgeContactsAskTheGeometry) {
    const FaceCandidate corner{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, 0, 8, 0};
    ActorBodyQuerySetup setup;
    // The centre falls 0.5 outside the edge x = 0, less than the radius, so the sphere meets that
    // edge and not the face's interior.
    build_body_query(setup, falling({-0.5f, 0.5f, 2}, 3));
    for (const bool hosted : {false, true}) {
        std::vector<FaceCandidate> faces{corner};
        std::vector<std::uint32_t> asked;
        const BodyQueryGeometryPoint host = [&](std::uint32_t g) {
            asked.push_back(g);
            return std::array<float, 3>{7, 8, 9};
        };
        ActorBodyQueryResult r;
        // An empty function stands for having no geometry host; the contact is still found, but
        // its surface vector stays unknown.
        run_body_query(r, setup, faces, hosted ? host : BodyQueryGeometryPoint{});
        EXPECT_EQ(r.contact_kind, 2) << hosted;
        EXPECT_EQ(r.surface_known, hosted ? 1 : 0);
        if (hosted) {
            EXPECT_EQ(asked, (std::vector<std::uint32_t>{8}));
            EXPECT_EQ(r.surface_vector, (std::array<float, 3>{7, 8, 9}));
        }
    }
}

TEST(BodyQuery, Refusals) {
    struct Case {
        const char* what;
        std::function<void(ActorBodyQueryInput&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"edge weight", [](ActorBodyQueryInput& in) { in.edge_weight = 0.5f; },
         "Ordinary body query requires zero secondary/tertiary weights; use the specialized "
         "builder"},
        {"negative zero", [](ActorBodyQueryInput& in) { in.ladder_weight = -0.0f; }, ""},
        {"zero radius", [](ActorBodyQueryInput& in) { in.radius = 0.0f; },
         "Actor body query requires positive radius"},
        {"nan motion", [](ActorBodyQueryInput& in) { in.motion[0] = NAN; },
         "Nonfinite actor body-query arithmetic"},
    };
    // Each case spoils one field of a fresh valid input, so the message can come from that field
    // alone.
    for (const Case& c : cases) {
        ActorBodyQueryInput in = falling({0, 0, 2}, 3);
        c.change(in);
        ActorBodyQuerySetup setup;
        EXPECT_EQ(error_of([&] { build_body_query(setup, in); }), c.error) << c.what;
    }
    ActorBodyQuerySetup setup;
    EXPECT_EQ(error_of([&] {
                  build_specialized_body_query(setup, falling({0, 0, 2}, 3), {0, 0, 1}, {1, 0, 1},
                                               1.0f);
              }),
              "Actor body-query scale must be positive");
    // This build must succeed, since the runs below use the setup it leaves.
    build_specialized_body_query(setup, falling({0, 0, 2}, 3), {0, 0, 1}, {1, 1, 1}, 0.5f);
    EXPECT_EQ(setup.extra, 0.5f);
    ActorBodyQueryResult r;
    ActorBodyQuerySetup bad = setup;
    bad.passes = 3;
    EXPECT_EQ(error_of([&] { run_body_query(r, bad, {}, nullptr); }),
              "Actor body-query pass count must be one or two");
    // The copies are one valid face repeated, so their number is what gets refused.
    std::vector<FaceCandidate> many(500001, floor_at(0));
    EXPECT_EQ(error_of([&] { run_body_query(r, setup, many, nullptr); }),
              "Actor body-query candidate limit exceeded");
    std::vector<FaceCandidate> tilted{floor_at(-5)};
    tilted[0].normal = {0.1f, 0, 1};
    // rfind from position 0 tests for a prefix, which leaves the rest of the message free to vary.
    EXPECT_EQ(error_of([&] { run_body_query(r, setup, tilted, nullptr); })
                  .rfind("Face-query normal does not match triangle plane", 0),
              0u);
}

}  // namespace tovik::body_query_test
