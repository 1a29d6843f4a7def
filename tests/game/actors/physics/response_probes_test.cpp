/*
 * Tests collision probes from the bottom up: one segment against a list of faces, the step that
 * advances a point, then the floor and water probes on a small level. Those two take their faces
 * from a host, which supplies a candidate batch and resolvers for the geometry bytes and matrices.
 * Level builds all three from a collision world, and the last test then removes or spoils them one
 * at a time to reach each refusal.
 */
#include "response_probes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "col5_fixture.h"
#include "error_text.h"
#include "solo_collision_world.h"

namespace tovik::response_probes_test {

using test::error_of;

// The corners run counterclockwise seen from above, which agrees with the upward normal at any
// height z.
FaceCandidate candidate(float z, std::uint8_t flags = 0, std::uint32_t index = 0) {
    return {{-10, -10, z}, {10, -10, z}, {0, 10, z}, {0, 0, 1}, flags, index, 0};
}

TEST(ResponseProbes, FaceSegment) {
    // This is a displacement, not an end point: from z = 5 the segment runs to -10.5.
    const ProbeVector down{0, 0, -15.5f, 0};
    struct Case {
        const char* what;
        std::vector<FaceCandidate> run;
        ProbeVector start;
        std::uint8_t hit;
        std::uint64_t candidate;
        float z;
    };
    FaceCandidate wall = candidate(0);
    wall.normal = {1, 0, 0};  // a plane the downward segment runs along
    FaceCandidate two_sided_wall = wall;
    two_sided_wall.flags = FaceCandidate::kTwoSided;
    FaceCandidate underside = candidate(0, FaceCandidate::kTwoSided);
    underside.normal = {0, 0, -1};
    // The expected candidate is the position in the run, since every face has index 0. A start at
    // 15.5 ends exactly on the plane and does not count as a hit, whereas a point exactly on the
    // triangle's edge does.
    const std::vector<Case> cases = {
        {"floor", {candidate(0)}, {0, 0, 5, 1}, 1, 0, 0.0f},
        {"nearer first", {candidate(2), candidate(0)}, {0, 0, 5, 1}, 1, 0, 2.0f},
        {"nearer last", {candidate(0), candidate(2)}, {0, 0, 5, 1}, 1, 1, 2.0f},
        {"parallel", {wall}, {0, 0, 5, 1}, 0, 0, 0.0f},
        {"parallel two-sided", {two_sided_wall}, {0, 0, 5, 1}, 0, 0, 0.0f},
        {"two-sided from behind", {underside}, {0, 0, 5, 1}, 1, 0, 0.0f},
        {"on the edge", {candidate(0)}, {0, -10, 5, 1}, 1, 0, 0.0f},
        {"out of reach", {candidate(0)}, {0, 0, 15.5f, 1}, 0, 0, 0.0f},
        {"outside", {candidate(0)}, {0, 11, 5, 1}, 0, 0, 0.0f},
        {"water skipped", {candidate(1, FaceCandidate::kWater), candidate(0)}, {0, 0, 5, 1}, 1, 1,
         0.0f},
    };
    // Copied on purpose: the probe can turn a normal round inside the run it is given.
    for (Case c : cases) {
        const FaceSegmentHit r = probe_face_segment(c.start, down, c.run, 0, 0x80);
        EXPECT_EQ(r.hit, c.hit) << c.what;
        if (!c.hit) {
            // A miss hands back the whole displacement, so a caller can go on with it unchanged.
            EXPECT_EQ(r.remaining, down) << c.what;
            continue;
        }
        EXPECT_EQ(r.candidate, c.candidate) << c.what;
        EXPECT_NEAR(r.point[2], c.z, 1e-5f) << c.what;
        EXPECT_EQ(r.point[3], 1.0f) << c.what;
        // After a hit, what remains is the way from the start to the face: from 5 to a face at 2
        // it is -3.
        EXPECT_NEAR(r.remaining[2], c.z - c.start[2], 1e-5f) << c.what;
        EXPECT_EQ(r.normal, (std::array<float, 3>{0, 0, 1})) << c.what;
    }
    std::vector<FaceCandidate> run{underside};
    probe_face_segment({0, 0, 5, 1}, down, run, 0, 0);
    EXPECT_EQ(run[0].normal[2], 1.0f);  // turned round in the run
    EXPECT_EQ(error_of([&] { probe_face_segment({1e-40f, 0, 5, 1}, down, run, 0, 0); }),
              "Response probe: unsupported nonfinite/subnormal arithmetic");
}

TEST(ResponseProbes, AdvancePoint) {
    // A zero last argument leaves the point alone, even for a step as large as 1e30.
    EXPECT_EQ(advance_probe_point({1, 2, 3, 1}, {1e30f, 0, 0, 0}, 2.0f, 0.0f),
              (ProbeVector{1, 2, 3, 1}));
    // The step is direction times 2: 1 + 2 = 3, 2 + 2 = 4, 3 - 2 = 1. The 0.5 only permits the
    // move and does not scale it.
    EXPECT_EQ(advance_probe_point({1, 2, 3, 1}, {1, 1, -1, 0}, 2.0f, 0.5f),
              (ProbeVector{3, 4, 1, 1}));
    // A subnormal is refused rather than taken as zero.
    EXPECT_EQ(error_of([] { advance_probe_point({0, 0, 0, 1}, {0, 0, 0, 0}, 1.0f, 1e-40f); }),
              "Response probe: unsupported nonfinite/subnormal arithmetic");
}

// Ground at z = 0 and a pool surface at z = 2, both big triangles around the
// origin, in one batch as the actor's collision world gives it.
struct Level {
    // The host's batch callback captures this object, so a Level must not be copied or moved once
    // built.
    SoloCollisionWorld world;
    CollisionCandidateBatch batch;
    ProbeCollectionHost host;

    Level() {
        for (const std::uint8_t flags : {std::uint8_t(0x00), std::uint8_t(0x80)}) {
            test::Col5Desc desc;
            desc.vertices = {{-10, -10, 0, 1}, {10, -10, 0, 1}, {0, 10, 0, 1}};
            desc.triangles = {{1.0f / 400.0f, {0, 1, 2}, 0, false, false}};
            desc.surfaces = {{flags, 0, 'F', '_', 'X'}};
            desc.leaves = {{{}, {}, {0}, std::nullopt}};
            desc.nodes = {{{}, {}, {test::Col5ChildDesc{true, 0, std::nullopt}}}};
            test::fit_col5_bounds(desc);
            // Both triangles are stored at z = 0, and the matrix alone lifts the pool to 2. The
            // ground is added first and so becomes geometry 1, the pool geometry 2, as the tests
            // expect.
            const float z = flags ? 2.0f : 0.0f;
            world.add_geometry(test::write_col5(desc).bytes, flags ? "pool" : "ground",
                               ColumnMatrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1});
        }
        SoloCollisionWorld::ExpandScratch scratch;
        CollisionCandidateBatch::xyz_query(world.expand({{-20, -20, -20}, {20, 20, 20}}, scratch, 0),
                                           batch);
        host.candidate_batch = [this] { return &batch; };
        host.geometry_bytes = world.bytes_resolver();
        host.geometry_matrix = world.owner_resolver();
    }
};

TEST(ResponseProbes, FloorAndWater) {
    Level level;
    ASSERT_EQ(level.batch.candidates.size(), 2u);
    // Modes 0 and 3 agree while a batch is present. They are not all alike without one: below,
    // mode 3 reports no floor but mode 2 throws.
    for (const std::uint8_t mode : {std::uint8_t(0), std::uint8_t(3)}) {
        const FloorProbeResult floor = floor_probe({1, 1, 5, 1}, mode, level.host);
        EXPECT_EQ(floor.found, 1) << int(mode);
        EXPECT_NEAR(floor.point[2], 0.0f, 1e-5f) << int(mode);  // the pool is ignored
        EXPECT_EQ(floor.point[3], 1.0f) << int(mode);
        EXPECT_EQ(floor.source.geometry, 1u) << int(mode);
        EXPECT_EQ(floor.surface_normal, (std::array<float, 3>{0, 0, 1})) << int(mode);
    }
    EXPECT_EQ(floor_reprobe({1, 1, 5, 1}, level.host).found, 1);
    EXPECT_EQ(floor_probe({1, 1, 15.7f, 1}, 0, level.host).found, 0);  // out of reach

    // The surface at 2 is 3 and 5 above these two points and is found. In the later call it is 7
    // and 8 above them and is missed.
    const WaterProbeResult water = water_probe({0, 0, -1, 1}, {0, 0, -3, 1}, level.host);
    EXPECT_EQ(water.found, 1);
    EXPECT_NEAR(water.surface_z, 2.0f, 1e-5f);
    EXPECT_EQ(water.surface.source.geometry, 2u);
    // The stored vertex has z = 0, so a 2 here shows that the result is in world space.
    EXPECT_EQ(water.surface.vertices[0][2], 2.0f);
    EXPECT_EQ(water_probe({0, 0, -5, 1}, {0, 0, -6, 1}, level.host).found, 0);  // below it

    ProbeCollectionHost none = level.host;
    none.candidate_batch = [] { return static_cast<CollisionCandidateBatch*>(nullptr); };
    EXPECT_EQ(floor_probe({0, 0, 5, 1}, 3, none).found, 0);
    EXPECT_EQ(water_probe({0, 0, 0, 1}, {0, 0, -1, 1}, none).found, 0);
    EXPECT_EQ(error_of([&] { floor_probe({0, 0, 5, 1}, 2, none); }),
              "Floor ray probe requires a present collection");

    // One missing resolver is enough for a refusal, even though the batch is there, and each probe
    // names itself in the message.
    ProbeCollectionHost partial = level.host;
    partial.geometry_matrix = nullptr;
    EXPECT_EQ(error_of([&] { floor_probe({0, 0, 5, 1}, 0, partial); }),
              "Floor probe: complete collection and source refresh host required");
    EXPECT_EQ(error_of([&] { floor_reprobe({0, 0, 5, 1}, partial); }),
              "Floor re-probe: complete collection and source refresh host required");
    EXPECT_EQ(error_of([&] { water_probe({0, 0, 5, 1}, {0, 0, 4, 1}, partial); }),
              "Water probe: complete collection and source refresh host required");

    // The face query's own refusals come back under the probe's name.
    level.batch.candidates[0].normal = {1, 0, 0};
    // rfind from position 0 tests only how the message begins, so its remaining text may vary.
    EXPECT_EQ(error_of([&] { floor_reprobe({0, 0, 5, 1}, level.host); })
                  .rfind("Floor probe: Face-query normal does not match triangle plane", 0),
              0u);
    // The normal is put back so that the missing source is the only thing wrong; a contact must be
    // traceable to a source in its batch.
    level.batch.candidates[0].normal = {0, 0, 1};
    level.batch.sources.pop_back();
    EXPECT_EQ(error_of([&] { water_probe({0, 0, -1, 1}, {0, 0, -3, 1}, level.host); }),
              "Collision contact does not belong to this candidate batch");
}

}  // namespace tovik::response_probes_test
