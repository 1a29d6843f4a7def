/*
 * Checks how walkable ledge edges are collected from gathered collision triangles, and how the
 * space around such an edge is probed. PhysicsLevel turns a small mesh into a level, gather()
 * returns the candidate triangles within some bounds, and gather_actor_edges reads the geometry
 * bytes again through a resolver to find the flagged edges. Candidates and bytes therefore have to
 * describe the same geometry, and several tests break that agreement on purpose. The clearance
 * probe needs no level: it takes a list of faces and answers with a set of bits.
 */
#include "actor_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "physics_levels.h"

namespace tovik::actor_edges_test {

using test::error_of;
using test::LevelMesh;
using test::PhysicsLevel;

constexpr Bounds kAround{{-30, -30, -30}, {30, 30, 30}};

TEST(ActorEdges, GathersFlaggedEdgesOfUpwardTriangles) {
    PhysicsLevel level;
    level.add(test::ledge_level(), "ledge");
    const CollisionCandidateBatch& batch = level.gather(kAround);
    ASSERT_EQ(batch.candidates.size(), 6u);
    const std::vector<ActorEdge> edges =
        gather_actor_edges(batch, level.world.bytes_resolver(), level.world.owner_resolver());
    // Six triangles were gathered but one edge qualifies: edge 0 of triangle 4, between vertices 8
    // and 9. It runs from x -4 to x 4, which gives the length 8 and the unit direction (1, 0, 0);
    // opposite is the third corner of that triangle.
    ASSERT_EQ(edges.size(), 1u);
    const ActorEdge& e = edges[0];
    EXPECT_EQ(e.start, (EdgeVector{-4, 0, 3, 1}));
    EXPECT_EQ(e.end, (EdgeVector{4, 0, 3, 1}));
    EXPECT_EQ(e.opposite, (EdgeVector{4, 8, 3, 1}));
    EXPECT_EQ(e.edge_kind, 0x06);
    EXPECT_EQ(e.length, 8.0f);
    EXPECT_EQ(e.direction, (EdgeVector{1, 0, 0, 0}));
    EXPECT_EQ(e.triangle, 4u);
    EXPECT_EQ(e.edge_number, 0u);
    EXPECT_EQ(e.geometry, 1u);
    EXPECT_EQ(e.owner, 1u);
    EXPECT_EQ(e.vertex_pair, (std::array<std::uint16_t, 2>{8, 9}));

    // The same block placed a second time, turned a quarter: its owner
    // differs, so its ledge counts again, in world space.
    level.add(test::ledge_level(), "ledge again", test::level_placement(1, {0, 0, 10}));
    // The quarter turn takes (-4, 0, 3) to (0, -4, 3) and the offset lifts it to z 13. The vertex
    // numbers are the same in both placements, so the owner has to be part of what makes an edge a
    // duplicate.
    const std::vector<ActorEdge> both = gather_actor_edges(
        level.gather(kAround), level.world.bytes_resolver(), level.world.owner_resolver());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].owner, 2u);
    EXPECT_EQ(both[1].start, (EdgeVector{0, -4, 13, 1}));
    EXPECT_EQ(both[1].direction[1], 1.0f);
}

TEST(ActorEdges, SharedAndUnflaggedEdges) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 3> first, second;
        std::size_t edges;
    };
    // The quad is split into triangles a-b-c and a-c-d. When both flag the diagonal, the first
    // triangle's copy is kept, as vertices 2 and 0. Within a triangle the edges come out from 2
    // down to 0, so five flagged edges give the numbers 2, 1, 0 and then 2, 1. Bits 0x02 and 0x08
    // make an edge, 0x80 alone does not.
    const std::vector<Case> cases = {
        // The diagonal a-c is edge 2 of the first triangle, edge 0 of the second.
        {"shared diagonal kept once", {0, 0, 0x02}, {0x02, 0, 0}, 1},
        {"bit 7 alone is no edge", {0x80, 0x80, 0x80}, {0x80, 0, 0}, 0},
        {"edges 2, 1, 0 of the first, 1 and 2 of the second",
         {0x02, 0x02, 0x02},
         {0, 0x08, 0x08},
         5},
    };
    for (const Case& c : cases) {
        LevelMesh m;
        m.quad({0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, 0, c.first, c.second);
        PhysicsLevel level;
        level.add(m, "quad");
        const auto edges = gather_actor_edges(level.gather(kAround), level.world.bytes_resolver(),
                                              level.world.owner_resolver());
        EXPECT_EQ(edges.size(), c.edges) << c.what;
        if (c.edges == 1) {
            EXPECT_EQ(edges[0].triangle, 0u) << c.what;
            EXPECT_EQ(edges[0].edge_number, 2u) << c.what;
            EXPECT_EQ(edges[0].vertex_pair, (std::array<std::uint16_t, 2>{2, 0})) << c.what;
        }
        if (c.edges == 5) {
            EXPECT_EQ(edges[0].edge_number, 2u);
            EXPECT_EQ(edges[2].edge_number, 0u);
            EXPECT_EQ(edges[3].edge_number, 2u);  // its edge 0 is the shared diagonal
        }
    }
}

TEST(ActorEdges, RefusesBadBatchesAndBlocks) {
    PhysicsLevel level;
    level.add(test::ledge_level(), "ledge");
    const CollisionCandidateBatch good = level.gather(kAround);
    const std::vector<std::uint8_t> bytes = test::level_col5(test::ledge_level());
    struct Case {
        const char* what;
        void (*change)(CollisionCandidateBatch&, std::vector<std::uint8_t>&);
        std::string error;  // empty: succeeds
        std::size_t edges;
    };
    // Candidate 4 owns the only flagged edge, so changing its normal decides between one edge and
    // none; 0.5 itself still counts as upward. The nan case uses candidate 0 to show that a normal
    // is checked even if its triangle has no flagged edge. Triangle indices run from 0 to 5, so 6
    // is the first one outside.
    const std::vector<Case> cases = {
        {"normal z 0.5 is upward",
         [](CollisionCandidateBatch& b, std::vector<std::uint8_t>&) {
             b.candidates[4].normal[2] = 0.5f;
         },
         "", 1},
        {"normal z 0.49 is not",
         [](CollisionCandidateBatch& b, std::vector<std::uint8_t>&) {
             b.candidates[4].normal[2] = 0.49f;
         },
         "", 0},
        {"nan normal on an unflagged triangle",
         [](CollisionCandidateBatch& b, std::vector<std::uint8_t>&) {
             b.candidates[0].normal[2] = std::numeric_limits<float>::quiet_NaN();
         },
         "Actor edge detection: nonfinite arithmetic", 0},
        {"triangle index at the count",
         [](CollisionCandidateBatch& b, std::vector<std::uint8_t>&) { b.sources[0].triangle = 6; },
         "Actor edges: triangle outside the COL table", 0},
        {"47 bytes", [](CollisionCandidateBatch&, std::vector<std::uint8_t>& f) { f.resize(47); },
         "Binary field outside input", 0},
        {"version 4", [](CollisionCandidateBatch&, std::vector<std::uint8_t>& f) { f[3] = 4; },
         "Actor edges: only COL version 5 triangles are supported", 0},
        {"not COL", [](CollisionCandidateBatch&, std::vector<std::uint8_t>& f) { f[0] = 'X'; },
         "Actor edges: geometry is not COL", 0},
        {"source index moved",
         [](CollisionCandidateBatch& b, std::vector<std::uint8_t>&) {
             b.candidates[2].source_index = 3;
         },
         "Actor edges: candidate source mapping lost", 0},
        {"lists of two lengths",
         [](CollisionCandidateBatch& b, std::vector<std::uint8_t>&) { b.sources.pop_back(); },
         "Actor edges: malformed gathered batch", 0},
    };
    for (const Case& c : cases) {
        // Changes go into copies, so one case cannot spoil the batch or the bytes for the next.
        CollisionCandidateBatch batch = good;
        std::vector<std::uint8_t> file = bytes;
        c.change(batch, file);
        // The span points into file, which has to stay alive and keep its size until the gathering
        // is done.
        const CollisionBytesResolver resolver = [&](std::uint64_t) { return ByteSpan(file); };
        // Stays 0 when the call throws, since the assignment is then never reached. That is why
        // the refusing cases expect 0 edges.
        std::size_t count = 0;
        const std::string error = error_of([&] {
            count = gather_actor_edges(batch, resolver, level.world.owner_resolver()).size();
        });
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(count, c.edges) << c.what;
    }
    EXPECT_EQ(error_of([&] { gather_actor_edges(good, nullptr, level.world.owner_resolver()); }),
              "Actor edges: geometry and owner resolvers are required");
    // An empty batch succeeds without asking for any geometry.
    std::size_t calls = 0;
    EXPECT_TRUE(gather_actor_edges(
                    {},
                    [&](std::uint64_t) {
                        ++calls;
                        return ByteSpan();
                    },
                    level.world.owner_resolver())
                    .empty());
    EXPECT_EQ(calls, 0u);
}

TEST(ActorEdges, DegenerateFlaggedEdgeIsADivisionByZero) {
    LevelMesh m;
    m.quad({0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, 0, {0x02, 0, 0});
    PhysicsLevel level;
    level.add(m, "quad");
    const CollisionCandidateBatch& batch = level.gather(kAround);
    // The batch is gathered first, from the sound mesh, so the candidate still has its upward
    // normal. Only the bytes read afterwards have the flagged edge from vertex 0 to vertex 1
    // collapsed to length 0, and dividing by that length to get the direction is refused.
    m.vertices[1] = m.vertices[0];  // the flagged edge's two ends meet when read again
    const std::vector<std::uint8_t> moved = test::level_col5(m);
    EXPECT_EQ(error_of([&] {
                  gather_actor_edges(
                      batch, [&](std::uint64_t) { return ByteSpan(moved); },
                      level.world.owner_resolver());
              }),
              "Actor edge detection: division by zero");
}

// A wide triangle facing up, with x 0, y 0 well inside it, so that a probe going straight down
// near the anchor meets it at height z.
FaceCandidate floor_at(float z, std::uint8_t flags = 0) {
    return {{-10, -10, z}, {10, -10, z}, {0, 10, z}, {0, 0, 1}, flags, 0, 0};
}

TEST(ActorEdges, ClearanceProbe) {
    const EdgeVector anchor{0, 0, 3, 1}, outward{0, -1, 0, 0}, along{1, 0, 0, 0};
    // The wall under the ledge, facing -y, and a beam above the ledge line
    // facing it from the ledge side.
    const FaceCandidate wall{{-4, 0, 0}, {4, 0, 0}, {0, 0, 3}, {0, -1, 0}, 0, 0, 0};
    const FaceCandidate beam{{-4, -1, 4}, {4, -1, 4}, {0, -1, 6}, {0, -1, 0}, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<FaceCandidate> run;
        std::uint32_t flags;
    };
    // The anchor is at z 3, so a floor at 0.5 is 2.5 below. Bit 0x04 means a floor was met less
    // than 7.5 down, 0x02 is added from 2.5 upward (2.6 lacks it), and 0x01 is present at 1.5. The
    // nearest floor decides: a second one at -3 adds nothing. A face flagged 0x80 gives no floor
    // bits even at 1.5. The wall and the beam have a bit each.
    const std::vector<Case> cases = {
        {"nothing", {}, 0x00},
        {"floor 2.6 below", {floor_at(0.4f)}, 0x04},
        {"floor 2.5 below", {floor_at(0.5f)}, 0x06},
        {"floor 7.4 below", {floor_at(-4.4f)}, 0x04},
        {"floor at the end of the sweep", {floor_at(-4.5f)}, 0x00},
        {"floor 7.6 below", {floor_at(-4.6f)}, 0x00},
        {"floor 1.5 below", {floor_at(1.5f)}, 0x07},
        {"then a deeper floor", {floor_at(1.5f), floor_at(-3.0f)}, 0x07},
        {"water right under", {floor_at(1.5f, 0x80)}, 0x00},
        {"wall below the edge", {wall}, 0x10},
        {"obstacle above", {beam}, 0x08},
    };
    for (const Case& c : cases) {
        std::vector<FaceCandidate> run = c.run;
        EXPECT_EQ(edge_clearance_probe(anchor, outward, along, run), c.flags) << c.what;
        // Each call gets its own copy of the faces, so nothing the first one does to the list can
        // affect the second.
        std::vector<FaceCandidate> again = c.run;
        EXPECT_EQ(edge_clearance_probe(anchor, outward, {-1, 0, 0, 0}, again), c.flags)
            << c.what << " (side reversed)";
    }
    // An empty list shows that the anchor is checked even when there is no face to test it
    // against.
    std::vector<FaceCandidate> none;
    EXPECT_EQ(error_of([&] {
                  edge_clearance_probe({0, 0, std::numeric_limits<float>::infinity(), 1}, outward,
                                       along, none);
              }),
              "Actor edge detection: nonfinite arithmetic");
}

}  // namespace tovik::actor_edges_test
