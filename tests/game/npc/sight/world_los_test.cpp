/*
 * Tests line-of-sight queries against collision geometry, from the plain nearest-hit query up to
 * the NPC provider, the bullet query and the immediate request. solo_los_world wraps a
 * SoloCollisionWorld as the NpcLosWorld that they all take. One test compares random segments with
 * a scan over the whole triangle list; the others use a small level with a water sheet in front of
 * a wall, where the expected hit can be worked out by hand. Materials, owners and exclusion keys
 * decide which of the two surfaces a query stops at.
 */
#include "world_los.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "col5_fixture.h"
#include "error_text.h"
#include "physics_levels.h"
#include "solo_los_world.h"

namespace tovik::world_los_test {

using test::error_of;

// The whole level's triangles, tested one by one with the same candidate
// test: what the box gathering and the exclusions must agree with.
std::vector<LosTriangle> every_triangle(const SoloCollisionWorld& collision) {
    std::vector<LosTriangle> all;
    // The box reaches a million units each way, so gather should leave nothing out by position.
    for (const ExpandedCollisionTriangle& t :
         collision.gather(Bounds{{-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}})) {
        LosTriangle c;
        c.vertices = t.vertices;
        c.normal = t.normal;
        std::copy_n(t.surface.begin(), 4, c.surface.begin());
        // The identity holds 32-bit values, so the geometry and owner keys are narrowed here;
        // comparisons with it must narrow the other side too.
        c.identity = {std::uint32_t(t.source.geometry), t.source.triangle,
                      std::uint32_t(t.source.owner), 0};
        all.push_back(c);
    }
    return all;
}

// Takes the list by value, so whatever los_nearest_hit does to its copy, the caller's list is
// unchanged for the next segment.
std::optional<LosQueryResult> brute_force(std::vector<LosTriangle> all, const LosVec4& from,
                                          const LosVec4& delta) {
    LosSegmentQuery q;
    q.start = from;
    q.vector = delta;
    LosQueryResult r = los_nearest_hit(q, all);
    if (!r.hit) return std::nullopt;
    return r;
}

TEST(WorldLosQuery, AgreesWithEveryTriangleScannedOnRandomSegments) {
    // The fixed seed repeats the same run on a given standard library. Geometry and segments draw
    // from this one generator, so changing the number or size of the geometries also changes the
    // segments.
    std::mt19937 rng(141);
    SoloCollisionWorld collision;
    for (int g = 0; g < 2; ++g) {
        const test::Col5Desc desc = test::random_col5(rng, 2000);
        collision.add_geometry(test::write_col5(desc).bytes, "random" + std::to_string(g),
                               std::nullopt);
    }
    const NpcLosWorld world = solo_los_world(collision);
    std::uniform_real_distribution<float> coord(-10.0f, 110.0f);
    std::uniform_real_distribution<float> step(-80.0f, 80.0f);
    const std::vector<LosTriangle> all = every_triangle(collision);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        WorldLosQuery q;
        q.from = {coord(rng), coord(rng), coord(rng), 1.0f};
        q.delta = {step(rng), step(rng), step(rng), 0.0f};
        const WorldLosHit got = world_los_query(world, q);
        const std::optional<LosQueryResult> want = brute_force(all, q.from, q.delta);
        ASSERT_EQ(got.hit, want ? 1 : 0) << "segment " << i;
        if (!want) continue;
        ++hits;
        // Points and normals are compared exactly, with no tolerance: gathering fewer triangles
        // must not change a single bit of the answer.
        EXPECT_EQ(got.point, want->point);
        EXPECT_EQ(got.normal, want->normal);
        EXPECT_EQ(std::uint32_t(got.source.geometry), want->identity.geometry);
        EXPECT_EQ(got.source.triangle, want->identity.triangle);
    }
    EXPECT_GT(hits, 40);   // the segments do meet the level
    EXPECT_LT(hits, 290);  // and some pass through it
}

// A floor at z = 0, a wall across y = 10 owned by object 77 when asked, and a
// water sheet across y = 5 (material 0x80).
struct WallLevel {
    SoloCollisionWorld collision;
    // The key add_geometry returned for the wall, used to tell a wall hit from a water hit.
    std::uint64_t wall = 0;
    explicit WallLevel(std::uint64_t wall_owner = 0) {
        test::LevelMesh water;
        water.quad({-5, 5, -5}, {5, 5, -5}, {5, 5, 5}, {-5, 5, 5}, 0x80);
        collision.add_geometry(test::level_col5(water), "water", std::nullopt);
        test::LevelMesh w;
        w.quad({-5, 10, -5}, {5, 10, -5}, {5, 10, 5}, {-5, 10, 5});
        wall = collision.add_geometry(test::level_col5(w), "wall", std::nullopt);
        // Only the wall can get an owner; the water stays unowned in both forms of the level.
        if (wall_owner != 0) collision.set_geometry_owner(wall, wall_owner);
    }
};

// The length picks what can be reached from y = 0: 4 stops short of the water at 5, while 20
// passes both the water and the wall at 10.
WorldLosQuery along_y(float length) {
    WorldLosQuery q;
    q.from = {2, 0, -1, 1};  // off the quads' diagonals
    q.delta = {0, length, 0, 0};
    return q;
}

TEST(WorldLosQuery, ExclusionsMaterialsAndOwners) {
    WallLevel owned(77);
    const NpcLosWorld world = solo_los_world(owned.collision);
    WorldLosQuery q = along_y(20);
    // The same segment is asked three times, with one more surface ruled out each time: it stops
    // at the water (y = 5), then at the wall (y = 10), then at nothing.
    WorldLosHit hit = world_los_query(world, q);
    ASSERT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.point[1], 5.0f);  // the water stops a plain query
    q.excluded_material = 0x80;
    hit = world_los_query(world, q);
    ASSERT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.point[1], 10.0f);
    EXPECT_EQ(hit.source.geometry, owned.wall);
    // The empty first entry does not end the list; 77 in the second place still excludes the wall.
    q.exclusions = {0, 77};
    EXPECT_EQ(world_los_query(world, q).hit, 0);

    // Geometry without an owner cannot be excluded (key 0 means none).
    WallLevel unowned;
    const NpcLosWorld plain = solo_los_world(unowned.collision);
    // q still skips material 0x80, so the hit expected here is the unowned wall, not the water.
    q.exclusions = {77, 0};
    EXPECT_EQ(world_los_query(plain, q).hit, 1);

    // The provider reports the owner, else the key the triangle carries.
    NpcLosQuery nq;
    nq.from = {2, 0, -1, 1};
    nq.delta = {0, 20, 0, 0};
    nq.material_mask = 0x80;
    const std::optional<NpcLosTraceHit> trace = exclude_npc_los_objects(world, nq);
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->object, 77u);
    EXPECT_EQ(trace->object_known, 1);
    EXPECT_EQ(trace->triangle.source.geometry, owned.wall);
    // A count that is too large is refused with an error instead of being cut down to what fits.
    nq.exclusion_count = 3;
    EXPECT_EQ(error_of([&] { exclude_npc_los_objects(world, nq); }),
              "NPC LOS exclusion count exceeds provider capacity");
}

TEST(WorldLosQuery, ZeroNonfiniteAndSubnormalSegments) {
    int gathers = 0;
    // A stub world with no triangles: it counts the gathers, so the test can see whether a query
    // got as far as looking at geometry.
    NpcLosWorld counting;
    counting.gather = [&](const std::array<float, 3>&, const std::array<float, 3>&) {
        ++gathers;
        return std::vector<ExpandedCollisionTriangle>{};
    };
    counting.nearest_hit = [](const LosSegmentQuery&, std::vector<LosTriangle>&) {
        return LosQueryResult{};
    };
    // A segment of zero length is a miss, answered before anything is gathered.
    EXPECT_EQ(world_los_query(counting, along_y(0)).hit, 0);
    EXPECT_EQ(gathers, 0);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        WorldLosQuery q = along_y(3);
        q.from[2] = bad;
        EXPECT_EQ(error_of([&] { world_los_query(counting, q); }), "World LOS: nonfinite query");
    }
    // The fourth components are set, not checked: a NaN there passes.
    WorldLosQuery w = along_y(3);
    w.from[3] = std::numeric_limits<float>::quiet_NaN();
    w.delta[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NO_THROW(world_los_query(counting, w));

    WallLevel level;
    const NpcLosWorld world = solo_los_world(level.collision);
    WorldLosQuery sub = along_y(20);
    // 1e-40 is finite but below the smallest normal float, about 1.18e-38. It therefore passes the
    // nonfinite check and is refused with a different error.
    sub.from[0] = 1e-40f;
    EXPECT_EQ(error_of([&] { world_los_query(world, sub); }),
              "LOS arithmetic outside finite normal-or-zero domain");
}

TEST(WorldBulletLos, CrossesWaterThenStopsAtTheWall) {
    WallLevel level(77);
    const NpcLosWorld world = solo_los_world(level.collision);
    std::vector<std::pair<float, std::uint64_t>> crossings;
    // Water does not stop a bullet: it is reported through the callback and the search goes on to
    // the next surface. No material has to be excluded for that, unlike in the plain query.
    const BulletLosHit hit =
        world_bullet_los(world, {2, 0, -1, 1}, {0, 20, 0, 0},
                         [&](const LosCrossing& c, const CollisionTriangleSource& s) {
                             crossings.emplace_back(c.point[1], s.geometry);
                         });
    ASSERT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.point[1], 10.0f);
    EXPECT_EQ(hit.object, 77u);
    EXPECT_EQ(hit.surface.geometry, std::uint32_t(level.wall));
    ASSERT_EQ(crossings.size(), 1u);
    // Geometry 1 is the water, which WallLevel adds first.
    EXPECT_EQ(crossings[0], (std::pair<float, std::uint64_t>{5.0f, 1u}));
    // An empty callback is accepted until water is really crossed; then the query throws instead
    // of dropping the crossing.
    EXPECT_EQ(error_of([&] {
                  world_bullet_los(world, {2, 0, -1, 1}, {0, 20, 0, 0}, {});
              }),
              "World LOS: the bullet crossed a water surface (0x80); its callback 00278160 is not "
              "hosted");
    // Short of the water nothing is crossed and nothing is asked of the callback.
    EXPECT_EQ(world_bullet_los(world, {2, 0, -1, 1}, {0, 4, 0, 0}, {}).hit, 0);
}

TEST(AnswerLosRequest, ImmediateOnly) {
    WallLevel level(77);
    const NpcLosWorld world = solo_los_world(level.collision);
    LosServiceRequest r;
    r.from = {2, 0, -1, 1};
    r.delta = {0, 20, 0, 0};
    // 0x180 keeps 0x80 in its low byte, so the water is skipped and the hit is the wall at y = 10.
    r.flags = 0x180;  // only the low byte is the material mask
    const LosServiceResult hit = answer_los_request(world, r);
    EXPECT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.point, (LosVec4{2, 10, -1, 1}));
    EXPECT_EQ(hit.object, 77u);
    EXPECT_EQ(hit.object_known, 1u);
    // With the water masked and the wall's owner excluded nothing is left to hit, and the result
    // comes back with a zero point and object.
    r.exclusions = {77, 0};
    const LosServiceResult clear = answer_los_request(world, r);
    EXPECT_EQ(clear.hit, 0);
    EXPECT_EQ(clear.point, (LosVec4{}));
    EXPECT_EQ(clear.object, 0u);
    // This call answers on the spot, so a nonzero mode is an error here; NpcLosService is what
    // takes modes 1 and 2.
    r.mode = 1;
    EXPECT_EQ(error_of([&] { answer_los_request(world, r); }),
              "World LOS: queued requests (+5c nonzero) are not hosted");
}

}  // namespace tovik::world_los_test
