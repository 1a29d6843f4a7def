/*
 * Fires rays through small hand-built characters and compares the answer with worked values: hit
 * flags, distance, bone groups, effect records, the wound mark and the gore bytes. A HitScene
 * holds the parts, node matrices, gore and wound state; its query works on that state, so a second
 * shot at one scene sees what the first left behind. Most tests go through hit_volumes for the
 * short answer, while those that need chunk, vertex or hit point numbers call run with their own
 * HitVolumeRecord. Later tests call the scan, the read-back and the ray frame directly, and two
 * compare random scenes with a double precision scan or with a slightly tilted ray.
 */
#include "hit_volumes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "error_text.h"
#include "hit_scene.h"

namespace tovik {
namespace hit_volumes_tests {

using test::error_of;
using test::HitScene;
using test::make_chunk;
using test::moved;
using test::Point;
using test::single_group_chunk;
using test::vertex_at;
using test::vertices_at;

// Along +y from 10 below the origin: a world point (x, y, z) is at ray-space
// (x, y + 10, z).
const ConsoleVector kOrigin = {0, -10, 0, 1};
const ConsoleVector kAlongY = {0, 1, 0, 0};

// Turns the enum values into plain numbers, in record order, so a table row such as {1, 0} checks
// both which records were written and that entry comes before exit.
std::vector<std::uint32_t> kinds_of(const std::vector<HitEffectRecord>& effects) {
    std::vector<std::uint32_t> kinds;
    for (const auto& e : effects) kinds.push_back(static_cast<std::uint32_t>(e.kind));
    return kinds;
}

// Fires with the defaults the tables assume: radius 1 along +y. Records are added to the caller's
// vector and the scene's wound and gore may change, so a test that wants a fresh start needs a
// fresh scene.
BulletHitVolumes shoot(HitScene& scene, std::int32_t mode, std::vector<HitEffectRecord>& effects,
                       float radius = 1.0f, const ConsoleVector& origin = kOrigin,
                       const ConsoleVector& direction = kAlongY) {
    return hit_volumes(scene.query(), origin, direction, mode, radius, effects);
}

TEST(HitVolumes, FlagsFollowTheHitPartsClass) {
    struct Case {
        std::uint8_t klass;
        std::uint32_t flags;
    };
    // The last row repeats classes 8, 20, 12 and 28 with bit 0x80 added, and the flags come out
    // the same: 0x94 is 0x80 + 20 and gives 0x120 just as 20 does. That bit matters to stopping
    // and gore, which a later test covers.
    const Case cases[] = {{4, 0x140},    {8, 0x100},    {12, 0x180},   {16, 0x140},
                          {20, 0x120},   {0, 0},        {24, 0x100},   {28, 0},
                          {0x88, 0x100}, {0x94, 0x120}, {0x8C, 0x180}, {0x9C, 0}};
    for (const Case& c : cases) {
        HitScene scene;
        // Only the first vertex can be hit. The second lies 3 off the ray, so its squared distance
        // of 9 is outside the radius of 1.
        scene.add_part({{0, 0, 0}, {0, 0.5f, 3}}, c.klass);
        std::vector<HitEffectRecord> effects;
        const BulletHitVolumes hit = shoot(scene, 0, effects);
        EXPECT_EQ(hit.flags, c.flags) << int(c.klass);
        // Classes 0, 28 and 0x9C report no flags although a vertex lies on the ray, so there is no
        // hit whose distance or groups could be checked.
        if (c.flags == 0) continue;
        EXPECT_EQ(hit.distance, 10.0f);
        EXPECT_EQ(hit.groups, (std::vector<std::int8_t>{0}));
        // Mode 0 only answers: no records, no wound, no gore.
        EXPECT_TRUE(effects.empty());
        EXPECT_EQ(scene.wound, 0);
        EXPECT_EQ(scene.gore.arrays[0].present, 0);
        EXPECT_EQ(scene.gore.counter, 0);
    }
}

TEST(HitVolumes, EntryAndExitRecordsAndTheWoundMarkByMode) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint8_t near_class, far_class, life, wound_before;
        std::uint32_t flags;
        std::vector<std::uint32_t> kinds;
        std::uint8_t wound_after;
    };
    // The near part stands at y = 0 and the far one at y = 3. In mode 1 a near class of 16 or 12,
    // or a far class of 20, leaves out the exit record; mode 2 brings it back for 16 and 20. The
    // mark turns 1 just in the rows that have an exit record, a living actor and a mark of 0
    // beforehand, so a mark of 5 stays 5.
    const Case cases[] = {
        {"body then head", 1, 8, 4, kLifeAlive, 0, 0x100, {1, 0}, 1},
        {"dying", 1, 8, 8, kLifeDying, 0, 0x100, {1, 0}, 0},
        {"dead", 1, 8, 8, kLifeDead, 0, 0x100, {1, 0}, 0},
        {"already wounded", 1, 8, 8, kLifeAlive, 5, 0x100, {1, 0}, 5},
        {"helmet", 1, 16, 8, kLifeAlive, 0, 0x140, {3}, 0},
        {"helmet, mode 2", 2, 16, 8, kLifeAlive, 0, 0x140, {3, 0}, 1},
        {"armour", 1, 12, 8, kLifeAlive, 0, 0x180, {2}, 0},
        {"vest behind", 1, 8, 20, kLifeAlive, 0, 0x100, {1}, 0},
        {"vest behind, mode 2", 2, 8, 20, kLifeAlive, 0, 0x100, {1, 0}, 1},
        {"mode 3", 3, 8, 8, kLifeAlive, 0, 0x100, {1, 0}, 1},
        {"mode 0", 0, 8, 8, kLifeAlive, 0, 0x100, {}, 0},
        {"mode -1", -1, 8, 8, kLifeAlive, 0, 0x100, {}, 0},
    };
    for (const Case& c : cases) {
        HitScene scene;
        scene.add_part({{0, 0, 0}}, c.near_class);
        scene.add_part({{0, 3, 0}}, c.far_class);
        scene.life = c.life;
        scene.wound = c.wound_before;
        // One record is already present before the shot. The query has to keep it and add behind
        // it; it is taken off again below so that the remaining records are the shot's own.
        std::vector<HitEffectRecord> effects(1);  // records are appended
        const BulletHitVolumes hit = shoot(scene, c.mode, effects);
        EXPECT_EQ(hit.flags, c.flags) << c.what;
        effects.erase(effects.begin());
        EXPECT_EQ(kinds_of(effects), c.kinds) << c.what;
        EXPECT_EQ(scene.wound, c.wound_after) << c.what;
        if (!effects.empty()) {
            // Record positions are in world space, not ray space: the entry is at y = 0 although
            // its distance along the ray is 10. The entry direction points back towards the
            // shooter and the exit direction onwards.
            EXPECT_EQ(effects[0].position, (ConsoleVector{0, 0, 0, 1})) << c.what;
            EXPECT_EQ(effects[0].direction, (ConsoleVector{0, -1, 0, 0})) << c.what;
        }
        if (effects.size() == 2) {
            EXPECT_EQ(effects[1].position, (ConsoleVector{0, 3, 0, 1})) << c.what;
            EXPECT_EQ(effects[1].direction, (ConsoleVector{0, 1, 0, 0})) << c.what;
        }
    }
}

TEST(HitVolumes, GoreGrowsAroundTheRayAndSaturates) {
    // LOD1 has one vertex on the ray; LOD0 vertices at growing distances.
    HitScene scene;
    // LOD1 has a single vertex, so the scan for the hit and the growth over the LOD0 vertices can
    // be told apart: each expected byte below belongs to a LOD0 vertex.
    const SkmModel* lod1 = scene.model({single_group_chunk(vertices_at({{0, 0, 0}}))});
    const SkmModel* lod0 = scene.model(
        {single_group_chunk(vertices_at(
             {{0, 5, 0}, {0.09375f, 0, 0}, {0.09375f, 1, 0}, {0.1875f, 0, 0}, {0.25f, 0, 0}})),
         single_group_chunk(vertices_at({{0, -1, 0.0625f}}))});
    scene.add_part(lod0, lod1, 8);
    std::vector<HitEffectRecord> effects;
    const BulletHitVolumes hit = shoot(scene, 1, effects);
    EXPECT_EQ(hit.flags, 0x100u);
    const GoreArray& gore = scene.gore.arrays[0];
    // Stops the test here on failure, because the checks below index into the bytes.
    ASSERT_EQ(gore.present, 1);
    // Each LOD0 chunk takes 32 bytes whatever its vertex count. Two chunks give 64, and vertex 0
    // of chunk 1 is therefore at byte 32.
    ASSERT_EQ(gore.bytes.size(), 64u);
    // On the axis +200 (90); l = 3/32 squared gives 59; 3/16 squared gives 1;
    // 1/4 is outside; 1/16 squared gives 137 (90).
    const std::uint8_t expected[] = {90, 59, 59, 1, 0};
    // Vertices 1 and 2 differ only in y and both get 59: growth depends on the distance from the
    // ray's axis, not on the place along it. Vertex 0 shows the same, 5 further along yet at the
    // cap of 90.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(gore.bytes[k], expected[k]) << k;
    EXPECT_EQ(gore.bytes[32], 90);
    EXPECT_EQ(scene.gore.counter, 1);
    // The LOD0 vertices take part in the nearest hit: chunk 1's vertex lies
    // nearer the ray's start than the LOD1 vertex.
    EXPECT_EQ(hit.distance, 9.0f);
    EXPECT_EQ(hit.flags, 0x100u);

    // A second hit adds to the bytes: the pending counter first (+1), then
    // the hit (59 + 1 + 59 = 119: 90).
    scene.gore.arrays[0].bytes[3] = 20;
    shoot(scene, 1, effects);
    EXPECT_EQ(gore.bytes[1], 90);
    EXPECT_EQ(gore.bytes[3], 22);  // 20 + 1 pending + 1
}

TEST(HitVolumes, ClassesAndFlagsDecideWhereTheScanStopsAndGoreLands) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint8_t klass;
        std::uint16_t nearest_chunk;
        bool gore;
    };
    // LOD1: chunk 0 holds a vertex far along the ray, chunk 1 a nearer one.
    // A part that stops does so at chunk 0.
    const Case cases[] = {
        {"body, mode 1", 1, 8, 0, true},
        {"body, mode 2", 2, 8, 0, true},
        {"body, mode 0", 0, 8, 1, false},
        {"helmet, mode 1", 1, 16, 1, false},
        {"helmet, mode 2", 2, 16, 0, true},
        {"flagged, mode 2", 2, 0x88, 1, false},
        {"flagged vest, mode 1", 1, 0x94, 1, false},
    };
    for (const Case& c : cases) {
        HitScene scene;
        const SkmModel* lod1 = scene.model({single_group_chunk(vertices_at({{0, 5, 0}})),
                                            single_group_chunk(vertices_at({{0, 1, 0}}))});
        // The LOD0 vertices lie 3 off the ray and cannot become the nearest hit, but two chunks
        // are needed so that chunk index 1 is valid in LOD0 as well.
        const SkmModel* lod0 = scene.model({single_group_chunk(vertices_at({{3, 0, 0}})),
                                            single_group_chunk(vertices_at({{3, 0, 0}}))});
        scene.add_part(lod0, lod1, c.klass);
        std::vector<HitEffectRecord> effects;
        HitVolumeRecord record;
        // The radius is an input that the caller puts in the record before run; the nearest values
        // in the same record are results.
        record.radius = 1.0f;
        scene.query().run(kOrigin, kAlongY, c.mode, record, effects);
        EXPECT_EQ(record.nearest_chunk, c.nearest_chunk) << c.what;
        EXPECT_EQ(scene.gore.arrays[0].present, c.gore ? 1 : 0) << c.what;
        EXPECT_EQ(scene.gore.counter, c.gore ? 1 : 0) << c.what;
    }
}

TEST(HitVolumes, BoneGroupsOfTheHitVertexAndTheirClassChanges) {
    struct Case {
        const char* what;
        std::size_t vertex;
        std::uint8_t klass;
        std::int32_t bone0, bone1;
        std::uint32_t flags;
        std::vector<std::int8_t> groups;
    };
    // Group 0 covers vertices 0, 1 and group 1 vertices 2, 3; a vertex at a
    // group's start + weight count counts as inside it.
    const Case cases[] = {
        {"end of group 0", 2, 8, 1, 9, 0x140, {1, 9}},
        {"inside group 1 only", 3, 8, 1, 9, 0x140, {-1, 9}},
        {"before group 1", 1, 8, 1, 9, 0x100, {1, -9}},
        {"bone 14 on the body", 0, 8, 14, 2, 0x140, {14, -2}},
        {"bone 2 on the body", 3, 8, 1, 2, 0x180, {-1, 2}},
        {"bone 2 on a vest", 3, 20, 1, 2, 0x120, {-1, 2}},
        {"bone 10, then bone 9 sees class 12", 2, 8, 10, 9, 0x180, {10, 9}},
        {"bone 9 off the body", 2, 16, 1, 9, 0x140, {1, 9}},
    };
    for (const Case& c : cases) {
        // Every point starts 4 off the ray, outside the radius; moving one onto the axis makes
        // that vertex the sole possible hit.
        std::vector<Point> points = {{4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}};
        points[c.vertex] = {0, 0, 0};
        HitScene scene;
        const SkmModel* m = scene.model(
            {make_chunk(vertices_at(points), {{c.bone0, 0, {1, 1}}, {c.bone1, 2, {1, 1}}})});
        // The same model serves as LOD1 and LOD0, so the vertex number found in one is valid in
        // the other.
        scene.add_part(m, m, c.klass);
        std::vector<HitEffectRecord> effects;
        const BulletHitVolumes hit = shoot(scene, 0, effects);
        EXPECT_EQ(hit.flags, c.flags) << c.what;
        EXPECT_EQ(hit.groups, c.groups) << c.what;
    }
}

TEST(HitVolumes, TheHitPointIsReadBackFromTheUnitsMemory) {
    // LOD1's chunk 0 has four vertices and the hit is vertex 3 on the axis;
    // LOD0's chunk has two, so the hit point is whatever the image holds at
    // vertex 3's place after the LOD0 chunk is queried: the last LOD1 chunk
    // written there. A stopping scan has already fetched the next chunk.
    struct Case {
        const char* what;
        std::int32_t mode;
        bool second_chunk;
        ConsoleVector hit_point;  // ray space
    };
    // The second chunk's vertex 3 is at (7, 8, 9), far outside the radius, so it cannot win the
    // scan. It still overwrites vertex 3's place in the image, and ray space adds 10 to y: (7, 18,
    // 9). With one LOD1 chunk the place keeps the origin vertex, (0, 10, 0).
    const Case cases[] = {
        {"mode 2 fetches chunk 1", 2, true, {7, 18, 9, 1}},
        {"mode 0 scans chunk 1", 0, true, {7, 18, 9, 1}},
        {"one LOD1 chunk", 2, false, {0, 10, 0, 1}},
    };
    for (const Case& c : cases) {
        HitScene scene;
        std::vector<SkmChunk> chunks = {
            single_group_chunk(vertices_at({{5, 0, 0}, {5, 1, 0}, {5, 2, 0}, {0, 0, 0}}))};
        if (c.second_chunk)
            chunks.push_back(
                single_group_chunk(vertices_at({{6, 0, 0}, {6, 1, 0}, {6, 2, 0}, {7, 8, 9}})));
        const SkmModel* lod1 = scene.model(std::move(chunks));
        // Two vertices only, both off the ray: querying this chunk rewrites the places of vertices
        // 0 and 1 and leaves vertex 3's place as the scan left it.
        const SkmModel* lod0 =
            scene.model({single_group_chunk(vertices_at({{3, 0, 0}, {3, 1, 0}}))});
        scene.add_part(lod0, lod1, 8);
        HitVolumeRecord record;
        record.radius = 1.0f;
        std::vector<HitEffectRecord> effects;
        scene.query().run(kOrigin, kAlongY, c.mode, record, effects);
        EXPECT_EQ(record.nearest_vertex, 3) << c.what;
        EXPECT_EQ(record.hit_point_written, 1) << c.what;
        EXPECT_EQ(record.hit_point, c.hit_point) << c.what;
    }

    // Within the LOD0 chunk the point is the LOD0 vertex itself.
    HitScene scene;
    // The second vertex is off the axis but in range: 0.25 squared plus 0.5 squared is 0.3125,
    // under 1. The hit point keeps these offsets and is not moved onto the ray.
    scene.add_part({{4, 0, 0}, {0.25f, 1, 0.5f}}, 8);
    HitVolumeRecord record;
    record.radius = 1.0f;
    std::vector<HitEffectRecord> effects;
    scene.query().run(kOrigin, kAlongY, 1, record, effects);
    EXPECT_EQ(record.hit_point, (ConsoleVector{0.25f, 11, 0.5f, 1}));

    // A chunk whose raw words differ from its counts makes reading past the
    // LOD0 chunk an error.
    HitScene broken;
    const SkmModel* lod1 = broken.model(
        {single_group_chunk(vertices_at({{5, 0, 0}, {5, 1, 0}, {5, 2, 0}, {0, 0, 0}}))});
    SkmModel* lod0 = broken.model({single_group_chunk(vertices_at({{3, 0, 0}, {3, 1, 0}}))});
    // The extra word makes the raw words disagree with the chunk's counts. The pointer to lod0 is
    // not const for the sake of this change, made before the part is added.
    lod0->chunks[0].raw_words.push_back({0, 0, 0, 0});
    broken.add_part(lod0, lod1, 8);
    EXPECT_EQ(error_of([&] { shoot(broken, 0, effects); }),
              "Hit volumes: 0038ba80 reads past the LOD0 chunk and a chunk lacks its raw UNPACK "
              "words");
}

TEST(HitVolumes, PendingGrowthIsAppliedEvenWhenTheRayMisses) {
    HitScene scene;
    scene.add_part({{5, 0, 0}}, 8);
    // Stands in for the state an earlier shot leaves: an array that is present and a counter
    // waiting to be added. The only vertex is 5 off the ray, so the shot itself adds nothing.
    scene.gore.arrays[0] = {std::vector<std::uint8_t>(32, 0), 1};
    scene.gore.arrays[0].bytes[0] = 30;
    scene.gore.counter = 5;
    std::vector<HitEffectRecord> effects;
    const BulletHitVolumes hit = shoot(scene, 2, effects);
    EXPECT_EQ(hit.flags, 0u);
    EXPECT_TRUE(hit.groups.empty());
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(scene.wound, 0);
    // The waiting 5 is added to 30, and the counter then reads 1, the same value it has after a
    // hit with gore.
    EXPECT_EQ(scene.gore.arrays[0].bytes[0], 35);
    EXPECT_EQ(scene.gore.counter, 1);
}

TEST(HitVolumes, QueryErrors) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because no lambda below captures anything; each
        // change receives what it alters as arguments.
        void (*change)(HitScene&, ConsoleVector& direction, std::int32_t& mode);
        const char* message;
    };
    const Case cases[] = {
        {"no parts: a miss",
         [](HitScene& s, ConsoleVector&, std::int32_t&) {
             // Both lists are emptied so that their counts still agree. A null message marks the
             // one case that must succeed, as a plain miss.
             s.gore.arrays.clear();
             s.parts.clear();
         },
         nullptr},
        {"zero direction",
         [](HitScene&, ConsoleVector& d, std::int32_t&) {
             // The w of 1 does not count towards the length: only x, y and z decide whether a
             // direction is zero.
             d = {0, 0, 0, 1};
         },
         "Hit volumes: zero-length ray direction"},
        {"20 nodes",
         [](HitScene& s, ConsoleVector&, std::int32_t&) {
             // Nodes and inverse binds shrink together, so the error is about too few nodes and
             // not about two counts that differ.
             s.nodes.resize(20);
             s.binds.resize(20);
         },
         "Hit volumes: the query loads 21 node matrices; the skeleton has fewer"},
        {"22 inverse binds", [](HitScene& s, ConsoleVector&, std::int32_t&) { s.binds.resize(22); },
         "Hit volumes: inverse bind count differs from the node count"},
        {"a gore array missing",
         [](HitScene& s, ConsoleVector&, std::int32_t&) { s.gore.arrays.pop_back(); },
         "Hit volumes: gore arrays differ from the part count"},
        {"gore on a part without LOD0",
         [](HitScene& s, ConsoleVector&, std::int32_t& m) {
             s.parts[0].lod0 = nullptr;
             // Mode 2 sends a body part through the gore pass. The same missing LOD0 in mode 0
             // gets past the scan and fails later, with the message of its own case below.
             m = 2;
         },
         "Hit volumes: gore pass on a part without a LOD0 mesh"},
        {"short gore array",
         [](HitScene& s, ConsoleVector&, std::int32_t& m) {
             // One LOD0 chunk needs 32 bytes and the array has 16. It is marked present, so its
             // size is taken as given.
             s.gore.arrays[0] = {std::vector<std::uint8_t>(16, 0), 1};
             m = 2;
         },
         "Hit volumes: gore array shorter than its LOD0 chunks"},
        {"hit on a part without LOD0",
         [](HitScene& s, ConsoleVector&, std::int32_t&) { s.parts[0].lod0 = nullptr; },
         "Hit volumes: hit part without a LOD0 mesh (the original reads a null record)"},
        {"hit past the LOD0 chunks",
         [](HitScene& s, ConsoleVector&, std::int32_t&) {
             // The hit falls in LOD1 chunk 1, while the LOD0 mesh from add_part still has only
             // chunk 0.
             s.parts[0].lod1 = s.model({single_group_chunk(vertices_at({{9, 0, 0}})),
                                        single_group_chunk(vertices_at({{0, 0, 0}}))});
         },
         "Hit volumes: chunk index outside the LOD0 mesh (the original reads past its "
         "descriptors)"},
        {"nearest too far along the ray",
         [](HitScene& s, ConsoleVector&, std::int32_t&) {
             // The vertex is on the axis and so within the radius, yet at 5e7 along the ray it is
             // not taken as nearest, and the record's distance stays unwritten.
             s.parts[0].lod1 = s.parts[0].lod0 =
                 s.model({single_group_chunk(vertices_at({{0, 5e7f, 0}}))});
         },
         "Hit volumes: record +28 read before it was written"},
        {"farthest behind the ray",
         [](HitScene& s, ConsoleVector&, std::int32_t& m) {
             s.parts[0].lod1 = s.parts[0].lod0 =
                 s.model({single_group_chunk(vertices_at({{0, -5e7f, 0}}))});
             // The farthest value is needed for the exit side, which mode 0 does not produce;
             // hence mode 1.
             m = 1;
         },
         "Hit volumes: record +3c read before it was written"},
    };
    for (const Case& c : cases) {
        HitScene scene;
        scene.add_part({{0, 0, 0}}, 8);
        ConsoleVector direction = kAlongY;
        std::int32_t mode = 0;
        c.change(scene, direction, mode);
        std::vector<HitEffectRecord> effects;
        const std::string message =
            error_of([&] { shoot(scene, mode, effects, 1.0f, kOrigin, direction); });
        EXPECT_EQ(message, c.message ? c.message : "") << c.what;
        // A failed query must leave nothing half done: no effect record and no wound mark in any
        // of the cases.
        EXPECT_TRUE(effects.empty()) << c.what;
        EXPECT_EQ(scene.wound, 0) << c.what;
    }
    HitScene scene;
    scene.add_part({{0, 0, 0}}, 8);
    HitVolumeQuery query = scene.query();
    query.gore = nullptr;
    HitVolumeRecord record;
    std::vector<HitEffectRecord> effects;
    EXPECT_EQ(error_of([&] { query.run(kOrigin, kAlongY, 1, record, effects); }),
              "Hit volumes: actor gore state missing");
    // Takes a fresh query so that gore is set again and the missing wound mark alone causes the
    // second error.
    query = scene.query();
    query.wound_mark = nullptr;
    EXPECT_EQ(error_of([&] { query.run(kOrigin, kAlongY, 1, record, effects); }),
              "Hit volumes: actor gore state missing");
}

TEST(HitVolumes, ScanAndReadBackErrors) {
    HitScene scene;
    scene.add_part({{0, 0, 0}}, 8);
    Wx0Image image;
    HitVolumeRecord record;
    const std::vector<ConsoleMatrix> twenty = test::identities(20);
    EXPECT_EQ(error_of([&] { scan_hit_parts(scene.parts, scene.gore, twenty, 0, record, image); }),
              "Hit volumes: 21 query matrices are required");

    // 0x10000 parts is one more than a 16-bit part number, 0 to 65535, can name. The gore arrays
    // are given the same count so that the two lists agree.
    std::vector<HitPart> many(0x10000, scene.parts[0]);
    ActorGoreState many_gore;
    many_gore.arrays.resize(many.size());
    const std::vector<ConsoleMatrix> q = test::identities();
    EXPECT_EQ(error_of([&] { scan_hit_parts(many, many_gore, q, 0, record, image); }),
              "Hit volumes: part count above +23c0");

    struct Case {
        const char* what;
        std::uint16_t part, vertex;
        const char* message;
    };
    const Case cases[] = {
        {"part outside", 1, 0, "Hit volumes: hit part outside the model"},
        {"vertex 29 never written", 0, 29,
         "Hit volumes: 0038ba80 reads a WX0 qword this query did not write"},
        {"vertex 30 past the vertex words", 0, 30,
         "Hit volumes: 0038ba80 reads a WX0 qword this query did not write"},
        {"vertex 0", 0, 0, "Hit volumes: record +28 read before it was written"},
    };
    for (const Case& c : cases) {
        // No scan runs before the read-back here. The part and vertex numbers are set by hand, and
        // the emptied image holds just what resolve_hit_point writes itself.
        image.clear();
        HitVolumeRecord r;
        r.nearest_part = c.part;
        r.nearest_vertex = c.vertex;
        EXPECT_EQ(error_of([&] { resolve_hit_point(scene.parts, q, r, image); }), c.message)
            << c.what;
    }

    // The image ends at quadword 104.
    SkmChunk big = single_group_chunk(std::vector<SkmVertex>(30, vertex_at(0, 0, 0)));
    // With 40 raw words the last one lands on quadword 103, the final place allowed; a 41st would
    // land on 104, where the metadata begins.
    big.raw_words.resize(40);
    image.clear();
    EXPECT_EQ(error_of([&] { query_into_image(image, big, q); }), "");
    EXPECT_EQ(image.complete, 0);
    EXPECT_EQ(image.written[103], 1);
    big.raw_words.resize(41);
    EXPECT_EQ(error_of([&] { query_into_image(image, big, q); }),
              "Hit volumes: chunk UNPACK reaches the WX0 metadata qwords");
}

TEST(RayFrame, AxesForAxisRaysIncludingStraightDown) {
    struct Case {
        const char* what;
        ConsoleVector direction;
        ConsoleMatrix frame;
    };
    // The frame is stored in rows: side axis, unit direction, second side axis, origin. The second
    // side axis is the cross product of the first two rows: for straight down, (1, 0, 0) x (0, 0,
    // -1) = (0, 1, 0). Lengths 2 and 4 are scaled to 1.
    const Case cases[] = {
        {"along y", {0, 2, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"straight down", {0, 0, -1, 0}, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 2, 3, 1}},
        {"straight up", {0, 0, 4, 0}, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        const RayFrame ray = make_ray_frame({1, 2, 3, 1}, c.direction);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(ray.frame[k], c.frame[k]) << c.what << " " << k;
        // The inverse takes the origin to zero and a point along the ray
        // onto the y axis.
        const ConsoleMatrix back = multiply_matrices(ray.frame, ray.inverse);
        for (int k = 0; k < 12; ++k) EXPECT_EQ(back[k], kConsoleIdentity[k]) << c.what << " " << k;
        EXPECT_EQ((ConsoleVector{back[12], back[13], back[14]}), (ConsoleVector{0, 0, 0}));
    }
    // The direction's w rides along unscaled.
    const RayFrame weighted = make_ray_frame({0, 0, 0, 1}, {0, 3, 0, 5});
    EXPECT_EQ(weighted.frame[7], 5.0f);
    EXPECT_EQ(weighted.direction, (ConsoleVector{0, 1, 0, 5}));
    // A direction whose squared length overflows scales to zero: neither
    // side axis exists.
    EXPECT_EQ(error_of([&] {
                  // 1e30 squared is beyond the range of a float, so the length becomes infinite.
                  // That passes the check for zero length and fails at the side axis instead, with
                  // a different message.
                  make_ray_frame({0, 0, 0, 1}, {0, 0, 1e30f, 0});
              }),
              "Hit volumes: degenerate ray side axis");
    EXPECT_EQ(error_of([&] {
                  make_ray_frame({0, 0, 0, 1}, {0, 0, 0, 1});
              }),
              "Hit volumes: zero-length ray direction");
}

// A seeded scene of random rigid node placements, root and meshes.
struct RandomScene {
    HitScene scene;
    std::mt19937 random;

    explicit RandomScene(unsigned seed) : random(seed) {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (ConsoleMatrix& node : scene.nodes) node = rigid(unit(random), unit(random), 0.3f);
        scene.root = rigid(unit(random), unit(random), 2.0f);
        // Bones 0 to 20 cover the 21 node matrices the query loads, both ends included.
        std::uniform_int_distribution<int> count(3, 30), bone(0, 20);
        for (int p = 0; p < 3; ++p) {
            std::vector<SkmChunk> chunks;
            for (int f = 0; f < 2; ++f) {
                std::vector<Point> points(static_cast<std::size_t>(count(random)));
                for (Point& point : points) point = {unit(random), unit(random), unit(random)};
                chunks.push_back(single_group_chunk(vertices_at(points), bone(random)));
            }
            // Sharing one model between the LODs keeps the LOD0 pass from bringing in other
            // vertices, so LOD1 alone is enough for brute_force to look at.
            const SkmModel* m = scene.model(std::move(chunks));
            scene.add_part(m, m, 8);
        }
    }

    // A rotation about z by a, then about x by b, then a move by (t, -t, t/2).
    static ConsoleMatrix rigid(float a, float b, float t) {
        const ConsoleMatrix z = {
            std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0,
            0,           0,           0, 1};
        const ConsoleMatrix x = {
            1, 0, 0,  0,     0, std::cos(b), std::sin(b), 0, 0, -std::sin(b), std::cos(b),
            0, t, -t, t / 2, 1};
        return multiply_matrices(z, x);
    }

    struct Nearest {
        std::size_t part = 0, chunk = 0, vertex = 0;
        double distance = 0;
        bool clear = false;  // in range, and no near tie or near-radius vertex
    };

    // Every vertex placed in double precision and measured from the ray.
    Nearest brute_force(const ConsoleVector& origin, const ConsoleVector& direction,
                        double radius) const {
        const auto place = [](const std::array<double, 4>& p, const ConsoleMatrix& m) {
            std::array<double, 4> out{};
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) out[c] += p[r] * m[4 * r + c];
            return out;
        };
        const double norm =
            std::sqrt(double(direction[0]) * direction[0] + double(direction[1]) * direction[1] +
                      double(direction[2]) * direction[2]);
        double best = 1e300, second = 1e300;
        bool near_edge = false;
        Nearest nearest;
        for (std::size_t d = 0; d < scene.parts.size(); ++d) {
            const auto& chunks = scene.parts[d].lod1->chunks;
            for (std::size_t f = 0; f < chunks.size(); ++f) {
                const auto& matrix =
                    scene.nodes[static_cast<std::size_t>(chunks[f].influences[0].bone)];
                for (std::size_t i = 0; i < chunks[f].vertices.size(); ++i) {
                    const auto& v = chunks[f].vertices[i].position;
                    const auto world = place(place({v[0], v[1], v[2], 1.0}, matrix), scene.root);
                    const double rel[3] = {world[0] - origin[0], world[1] - origin[1],
                                           world[2] - origin[2]};
                    const double y =
                        (rel[0] * direction[0] + rel[1] * direction[1] + rel[2] * direction[2]) /
                        norm;
                    // Squared distance from the ray's line, by Pythagoras. With the ray along y
                    // and rel = (3, 4, 0), y is 4 and l is 25 - 16 = 9.
                    const double l = rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2] - y * y;
                    // A vertex this close to the radius could fall on either side in single
                    // precision, so it makes the whole scene unfit for comparison, even when it is
                    // not the best one.
                    if (std::fabs(l - radius * radius) < 1e-3) near_edge = true;
                    if (!(l < radius * radius)) continue;
                    // Nearest is a blend and not the plain distance. A vertex on the axis at y =
                    // 10 scores 2.5 and beats one at y = 9.6 with l = 0.16, which scores 2.56.
                    const double score = 0.25 * y + l;
                    if (score < best) {
                        // The old best becomes the runner-up; without this the gap tested at the
                        // end would be measured against the wrong vertex.
                        second = best;
                        best = score;
                        nearest = {d, f, i, y, false};
                    } else if (score < second) {
                        second = score;
                    }
                }
            }
        }
        // With no vertex in range best stays 1e300 and the result is not clear. With exactly one,
        // second stays 1e300 and the gap is huge, so it counts.
        nearest.clear = best < 1e300 && second - best > 1e-3 && !near_edge;
        return nearest;
    }
};

TEST(HitVolumes, TheNearestVertexMatchesADoublePrecisionScan) {
    int checked = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomScene random_scene(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const ConsoleVector origin = {unit(random_scene.random) * 6, unit(random_scene.random) * 6,
                                      unit(random_scene.random) * 6, 1};
        // Aimed near the root's origin, where the meshes are.
        const ConsoleVector target = {
            random_scene.scene.root[12] + unit(random_scene.random) * 0.5f,
            random_scene.scene.root[13] + unit(random_scene.random) * 0.5f,
            random_scene.scene.root[14] + unit(random_scene.random) * 0.5f, 1};
        const ConsoleVector direction = {target[0] - origin[0], target[1] - origin[1],
                                         target[2] - origin[2], 0};
        const RandomScene::Nearest expected = random_scene.brute_force(origin, direction, 0.6);
        // Misses and near ties are passed over, because rounding alone could decide them.
        if (!expected.clear) continue;
        ++checked;
        HitVolumeRecord record;
        record.radius = 0.6f;
        std::vector<HitEffectRecord> effects;
        // Mode 0 does not stop at a body part's first hit chunk, so it looks at every chunk as
        // brute_force does; another mode could rightly name a different chunk.
        const std::uint32_t flags =
            random_scene.scene.query().run(origin, direction, 0, record, effects);
        ASSERT_NE(flags, 0u) << "seed " << seed;
        EXPECT_EQ(record.nearest_part, expected.part) << "seed " << seed;
        EXPECT_EQ(record.nearest_chunk, expected.chunk) << "seed " << seed;
        EXPECT_EQ(record.nearest_vertex, expected.vertex) << "seed " << seed;
        EXPECT_NEAR(record.nearest_distance, expected.distance, 1e-3) << "seed " << seed;
    }
    // Guards against a test that passes because nearly every seed was skipped. It is a floor and
    // not an exact count, since the standard library is free in how its distributions draw.
    EXPECT_GT(checked, 100);
}

TEST(HitVolumes, ARayStraightDownHitsAsASlightlyTiltedOneDoes) {
    int hits = 0;
    for (unsigned seed = 1; seed <= 100; ++seed) {
        RandomScene random_scene(seed);
        // The root always moves by (2, -2, 1), so a start at z = 8 just beside it is above the
        // meshes and looks down on them.
        const ConsoleVector origin = {random_scene.scene.root[12] + 0.05f,
                                      random_scene.scene.root[13] - 0.05f, 8.0f, 1};
        struct Shot {
            BulletHitVolumes hit;
            HitVolumeRecord record;
            std::vector<HitEffectRecord> effects;
        };
        const auto fire = [&](const ConsoleVector& direction) {
            Shot shot;
            RandomScene fresh(seed);  // the same actor, with its own gore
            shot.record.radius = 0.6f;
            fresh.scene.query().run(origin, direction, 2, shot.record, shot.effects);
            return shot;
        };
        const Shot down = fire({0, 0, -1, 0});
        // A tilt of 1e-5 shifts the ray by about 1e-4 over ten units, below the tolerance of 1e-3,
        // yet the direction is no longer exactly along z.
        const Shot tilted = fire({1e-5f, 0, -1, 0});
        // Must stop on a mismatch: the loop below uses one count to index both lists.
        ASSERT_EQ(down.effects.size(), tilted.effects.size()) << "seed " << seed;
        if (down.effects.empty()) continue;
        ++hits;
        EXPECT_EQ(down.record.nearest_part, tilted.record.nearest_part) << "seed " << seed;
        EXPECT_EQ(down.record.nearest_chunk, tilted.record.nearest_chunk) << "seed " << seed;
        EXPECT_EQ(down.record.nearest_vertex, tilted.record.nearest_vertex) << "seed " << seed;
        EXPECT_NEAR(down.record.nearest_distance, tilted.record.nearest_distance, 1e-3);
        for (std::size_t k = 0; k < down.effects.size(); ++k) {
            EXPECT_EQ(down.effects[k].kind, tilted.effects[k].kind);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(down.effects[k].position[c], tilted.effects[k].position[c], 1e-3);
        }
    }
    EXPECT_GT(hits, 20);
}

}  // namespace hit_volumes_tests
}  // namespace tovik
