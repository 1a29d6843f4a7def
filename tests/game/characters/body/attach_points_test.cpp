/*
 * Checks how marker triangles in skinned chunks become attachment frames, and how the position
 * query places a chunk's vertices. Hand-built chunks, bind matrices and optional bone scales go
 * through compute_attach_points into a slot set, whose present marks, node words and frames are
 * then compared. Refusals are compared as message text, with an empty string standing for success.
 * Inputs are chosen so that the expected numbers are exact, except for the random triangles, which
 * get a tolerance. The tests share helpers but no state.
 */
#include "attach_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "body_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace attach_points_tests {

using test::error_of;
using test::GroupSpec;
using test::identities;
using test::make_chunk;
using test::moved;
using test::single_group_chunk;
using test::vertex_at;

// Every ordered comparison with NaN is false, so this value shows which slot results when a
// coordinate passes no threshold.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Starts from a value-initialized set, so a slot that nothing writes reads as absent. When the
// computation fails, the partly filled local set is lost, which is why a test that looks at slots
// after a failure calls compute_attach_points with a set of its own.
AttachSet attach(const std::vector<SkmChunk>& chunks, const BoneScales& scales = {},
                 std::vector<ConsoleMatrix> binds = identities()) {
    AttachSet slots{};
    compute_attach_points(chunks, binds, scales, slots);
    return slots;
}

void expect_frame(const ConsoleMatrix& frame, const ConsoleMatrix& expected,
                  const std::string& what) {
    // Equality is exact, but 0 and -0 compare equal, so the sign of a zero element is not pinned
    // down here.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(frame[k], expected[k]) << what << " element " << k;
}

TEST(AttachPoints, TheFirstVertexTextureCoordinatesNameTheSlot) {
    struct Case {
        float s, t;
        int slot;  // -1: no slot written
    };
    // The rows fit a grid of quarter steps numbered column + 4 * row, with s choosing the column.
    // For 0.25, 0.5 that is 1 + 4 * 2 = 9, and for 0.5, 0.26 it is 2 + 4 * 1 = 6. The pair 0.5,
    // 0.5 gives 10, past the last slot, so nothing is written. A NaN behaves like a fifth column
    // or row: 4 + 0 = 4 for s, and 4 * 4 = 16, no slot, for t.
    const Case cases[] = {
        {0.25f, 0.5f, 9}, {1.0f, 1.0f, -1}, {0.1f, 0.3f, 4},  {0.0f, 0.0f, 0},  {-3.0f, 0.0f, 0},
        {0.75f, 0.0f, 3}, {kNaN, 0.0f, 4},  {0.5f, 0.26f, 6}, {0.5f, 0.5f, -1}, {0.0f, kNaN, -1},
    };
    for (const Case& c : cases) {
        // The other two vertices keep the default coordinates 1, 1, which name no slot, so a
        // result can only come from the first vertex.
        const SkmChunk chunk = single_group_chunk(
            {vertex_at(0, 0, 0, c.s, c.t), vertex_at(2, 0, 0), vertex_at(0, 1, 0)});
        const AttachSet slots = attach({chunk});
        // All ten slots are checked for each row, so a marker that also wrote to a wrong slot
        // would fail.
        for (int k = 0; k < 10; ++k) {
            // Slot 7 always holds a copy of slot 0.
            const bool expected = k == c.slot || (k == 7 && c.slot == 0);
            EXPECT_EQ(slots[k].present, expected ? 1 : 0) << c.s << ", " << c.t << " slot " << k;
        }
    }
}

TEST(AttachPoints, ATriangleGivesItsFrameFromTheLongestAndShortestEdges) {
    // A = (0,0,0), B = (2,0,0), C = (0,1,0): BC is longest, CA shortest, so
    // the apex is A and the frame's Y runs from C to A.
    const SkmChunk chunk = single_group_chunk(
        {vertex_at(0, 0, 0, 0.0f, 0.0f), vertex_at(2, 0, 0), vertex_at(0, 1, 0)}, 3);
    const AttachSet plain = attach({chunk});
    // The low byte of the node word holds the bone of the group the triangle starts in.
    EXPECT_EQ(plain[0].node_word & 0xFF, 3u);
    // Y is (0,0,0) - (0,1,0) = (0,-1,0), and Z is X cross Y: (1,0,0) x (0,-1,0) = (0,0,-1). Row W
    // is the apex, here the origin.
    expect_frame(plain[0].frame, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, "plain");

    // The node's inverse bind moves the vertices; its bone scale scales the
    // apex that becomes row W.
    std::vector<ConsoleMatrix> binds = identities();
    binds[3] = moved(10, 0, 0);
    std::vector<ConsoleMatrix> scale_set = identities();
    scale_set[3][0] = 2.0f;
    // The apex goes 0 + 10 = 10 by the bind and then 10 * 2 = 20 by the scale, which is element
    // 12. In the other order it would be 0 * 2 + 10 = 10. The direction rows match the plain case
    // because a move shared by all three vertices cancels out of the edges.
    const AttachSet scaled = attach({chunk}, {scale_set, true}, binds);
    expect_frame(scaled[0].frame, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 20, 0, 0, 1}, "scaled");
}

// Edges on one line have a zero cross product, which cannot be normalized into a plane normal. The
// frame is then built from a single direction.
TEST(AttachPoints, DegenerateTrianglesTakeTheAxisFrame) {
    struct Case {
        const char* what;
        std::vector<SkmVertex> vertices;
        ConsoleMatrix frame;
    };
    // The apex is the corner opposite the longest edge, and row W holds it. Z is still X cross Y,
    // as in the first row: (0,0,-1) x (1,0,0) = (0,-1,0). Three equal vertices offer no edge
    // direction at all, and the expected Y is then (0,1,0).
    const std::vector<Case> cases = {
        // AB 1, BC 2, CA 3: the apex is B, Y runs from A to B.
        {"collinear",
         {vertex_at(0, 0, 0, 0, 0), vertex_at(1, 0, 0), vertex_at(3, 0, 0)},
         {0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1}},
        // Along z the helper axis is x instead.
        {"collinear along z",
         {vertex_at(0, 0, 0, 0, 0), vertex_at(0, 0, 1), vertex_at(0, 0, 3)},
         {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1}},
        {"three equal vertices",
         {vertex_at(4, 5, 6, 0, 0), vertex_at(4, 5, 6), vertex_at(4, 5, 6)},
         {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1}},
    };
    for (const Case& c : cases) {
        const AttachSet slots = attach({single_group_chunk(c.vertices)});
        ASSERT_EQ(slots[0].present, 1) << c.what;
        expect_frame(slots[0].frame, c.frame, c.what);
    }
}

TEST(AttachPoints, AxisFrameRefusesZeroVectors) {
    // The w of 1 does not count towards the length, so a vector with zero x, y and z is refused
    // whatever its w.
    EXPECT_EQ(error_of([] {
                  attach_frame_from_axis({0, 0, 0, 1});
              }),
              "Attach points: normalizing a zero vector");
    // Only x, y and z are normalized: the 2 becomes 1, while the w of 7 is carried unscaled into
    // the fourth element of row Y.
    const ConsoleMatrix f = attach_frame_from_axis({0, 2, 0, 7});
    expect_frame(f, {1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1}, "axis y");
}

TEST(AttachPoints, AFourVertexGroupReadsIntoTheNextGroup) {
    // Group 0 (bone 1) holds vertices 0..3, group 1 (bone 2) vertices 4, 5.
    // The second triangle of group 0 starts at vertex 3 and takes 4 and 5,
    // placed by bone 2's matrix.
    std::vector<SkmVertex> v = {vertex_at(0, 0, 0, 1, 1), vertex_at(1, 0, 0),
                                vertex_at(0, 1, 0),       vertex_at(0, 0, 0, 0.5f, 0.0f),
                                vertex_at(0, 0, 0, 1, 1), vertex_at(0, 0, 0)};
    v[4].position = {2, 0, 0};
    v[5].position = {0, 1, 0};
    std::vector<ConsoleMatrix> binds = identities();
    binds[2] = moved(0, 0, 5);
    // Vertices 0 and 4 carry the coordinates 1, 1 and name no slot, so the triple that starts at
    // vertex 3 is the only one to write a marker.
    const SkmChunk chunk = make_chunk(v, {{1, 0, {1, 1, 1, 1}}, {2, 4, {1, 1}}});
    AttachSet slots{};
    compute_attach_points(std::vector<SkmChunk>{chunk}, binds, {}, slots);
    // Vertex 3 has the coordinates 0.5, 0, which is slot 2 + 4 * 0 = 2.
    ASSERT_EQ(slots[2].present, 1);
    // The node is the bone of the group where the triple starts, even though two of the three
    // vertices are placed by bone 2.
    EXPECT_EQ(slots[2].node_word & 0xFF, 1u);
    // Vertices (0,0,0), (2,0,5), (0,1,5): the first edge is the longest, so
    // the apex, row W, is vertex 5 as bone 2 places it.
    EXPECT_EQ((ConsoleVector{slots[2].frame[12], slots[2].frame[13], slots[2].frame[14],
                             slots[2].frame[15]}),
              (ConsoleVector{0, 1, 5, 1}));

    // Group 1's own triangle would reach past the chunk, but its first
    // vertex names no slot, so it is never read.
    EXPECT_EQ(slots[9].present, 0);

    // A four-vertex group at the end of the chunk does reach past it.
    std::vector<SkmVertex> four = {vertex_at(0, 0, 0, 1, 1), vertex_at(1, 0, 0), vertex_at(0, 1, 0),
                                   vertex_at(0, 0, 0, 0, 0)};
    // The second triple starts at vertex 3, which names slot 0, so it needs vertices 4 and 5 of a
    // chunk that ends at 3. Coordinates that name no slot would have let the same layout pass.
    EXPECT_EQ(error_of([&] { attach({single_group_chunk(four)}); }),
              "Attach points: a triple reaches past its chunk (the original reads stale "
              "scratchpad)");
}

TEST(AttachPoints, SlotZeroIsCopiedIntoSlotSevenWhateverItHolds) {
    const SkmChunk names_zero =
        single_group_chunk({vertex_at(0, 0, 0, 0, 0), vertex_at(2, 0, 0), vertex_at(0, 1, 0)}, 4);
    // The coordinates 0.75, 0.25 give 3 + 4 * 1 = 7.
    const SkmChunk names_seven = single_group_chunk(
        {vertex_at(7, 0, 0, 0.75f, 0.25f), vertex_at(9, 0, 0), vertex_at(7, 1, 0)}, 5);
    const AttachSet from_zero = attach({names_zero});
    EXPECT_EQ(from_zero[7].present, 1);
    EXPECT_EQ(from_zero[7].node_word, 4u);
    EXPECT_EQ(from_zero[7].frame, from_zero[0].frame);

    // Slot 7 named by its own marker is overwritten by an empty slot 0.
    const AttachSet overwritten = attach({names_seven});
    // The copy comes after the markers and carries absence along with everything else, so the
    // marker of bone 5 is gone, node word included.
    EXPECT_EQ(overwritten[7].present, 0);
    EXPECT_EQ(overwritten[7].node_word, 0u);

    // A failure stops before the copy: slot 7 keeps its own marker.
    AttachSet slots{};
    // A single vertex that names slot 0 still asks for a whole triple, so this chunk fails. It has
    // to come second in the list, after names_seven has written slot 7.
    const SkmChunk too_short = single_group_chunk({vertex_at(0, 0, 0, 0, 0)});
    std::vector<ConsoleMatrix> binds = identities();
    EXPECT_NE(
        error_of([&] {
            compute_attach_points(std::vector<SkmChunk>{names_seven, too_short}, binds, {}, slots);
        }),
        "");
    EXPECT_EQ(slots[7].present, 1);
    EXPECT_EQ(slots[7].node_word, 5u);
}

TEST(AttachPoints, ChunkAndSetupErrors) {
    const SkmChunk fine =
        single_group_chunk({vertex_at(0, 0, 0), vertex_at(2, 0, 0), vertex_at(0, 1, 0)});
    // Six vertices make two triples, but the only group covers vertices 0 to 2, so no group is
    // left for the triple at 3. Its coordinates name no slot and the call fails all the same.
    SkmChunk short_groups = make_chunk({vertex_at(0, 0, 0), vertex_at(2, 0, 0), vertex_at(0, 1, 0),
                                        vertex_at(0, 0, 0), vertex_at(0, 0, 0), vertex_at(0, 0, 0)},
                                       {{0, 0, {1, 1, 1}}});
    std::vector<ConsoleMatrix> few_scales = identities(20);
    struct Case {
        const char* what;
        std::vector<SkmChunk> chunks;
        std::size_t binds;
        BoneScales scales;
        std::string message;
    };
    // Both matrix sets need at least 21 entries. The count of the bone scales matters only when
    // they are marked present: the same 20 matrices fail with true and pass with false.
    const std::vector<Case> cases = {
        {"20 inverse binds",
         {fine},
         20,
         {},
         "Attach points: the setup loads 21 inverse-bind matrices; the skeleton has fewer"},
        {"20 bone scales",
         {fine},
         21,
         {few_scales, true},
         "Attach points: bone scales for fewer than 21 nodes"},
        {"20 bone scales, absent", {fine}, 21, {few_scales, false}, ""},
        {"groups end early",
         {short_groups},
         21,
         {},
         "Attach points: groups end before the triples cover the chunk (the original reads past "
         "them)"},
    };
    for (const Case& c : cases) {
        const std::vector<ConsoleMatrix> binds = identities(c.binds);
        AttachSet slots{};
        EXPECT_EQ(error_of([&] { compute_attach_points(c.chunks, binds, c.scales, slots); }),
                  c.message)
            << c.what;
    }
    const std::vector<ConsoleVector> positions(3);
    AttachSet slots{};
    // The direct call gives a start that the group walk does not produce here. Start 3 equals the
    // vertex count, so not even the first vertex exists, and the message differs from that of a
    // triple which starts inside the chunk and runs out of it.
    EXPECT_EQ(
        error_of([&] { attach_point_from_triple(fine, positions, 3, 0, {}, slots); }),
        "Attach points: a triple starts past its chunk (the original reads stale WX0 memory)");
}

TEST(ChunkQuery, BlendsGroupsAndLeavesUploadValuesPastASingleGroup) {
    std::vector<ConsoleMatrix> m = identities();
    m[1] = moved(4, 0, 0);
    m[2] = moved(0, 8, 0);
    // Single group of 2 weights over 3 vertices: vertex 2 keeps its second
    // upload word, offset by 32896.
    const SkmChunk single =
        make_chunk({vertex_at(1, 2, 3), vertex_at(0, 0, 0), vertex_at(0, 0, 0, 0.5f, -1.0f)},
                   {{1, 0, {0.5f, 0.5f}}});
    const auto one = query_chunk_positions(single, m);
    EXPECT_EQ(one[0], (ConsoleVector{5, 2, 3, 1}));  // weights are not applied
    // No group covers vertex 2, so its s, t and first two normal components show through, each
    // with 32896 added: 0.5, -1, 0.5 and 0.25 become 32896.5, 32895, 32896.5 and 32896.25.
    EXPECT_EQ(one[2], (ConsoleVector{32896.5f, 32895.0f, 32896.5f, 32896.25f}));

    // Two groups: vertex 1 lies in both; vertex 2 in neither.
    const SkmChunk two = make_chunk({vertex_at(1, 1, 1), vertex_at(0, 0, 0), vertex_at(5, 5, 5)},
                                    {{1, 0, {0.5f, 0.25f}}, {2, 1, {0.75f}}});
    // With two groups the weights do apply, to w as well, and nothing is normalized. Vertex 0 is
    // 0.5 * (5,1,1,1), which leaves w at 0.5. Vertex 1 is 0.25 * (4,0,0,1) + 0.75 * (0,8,0,1) =
    // (1,6,0,1).
    const auto blended = query_chunk_positions(two, m);
    EXPECT_EQ(blended[0], (ConsoleVector{2.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(blended[1], (ConsoleVector{1.0f, 6.0f, 0.0f, 1.0f}));
    EXPECT_EQ(blended[2], (ConsoleVector{0, 0, 0, 0}));

    // Past group 0 the unit multiplies its translation row by zero.
    m[1][12] = std::numeric_limits<float>::infinity();
    // Infinity times zero is NaN, so the NaN shows that the multiplication does take place.
    // Skipping vertices outside group 0 would have left a plain 0.
    EXPECT_TRUE(std::isnan(query_chunk_positions(two, m)[2][0]));
}

TEST(ChunkQuery, RefusesChunksTheProgramCannotRun) {
    const auto v = [](int n) { return std::vector<SkmVertex>(n, vertex_at(0, 0, 0)); };
    struct Case {
        const char* what;
        SkmChunk chunk;
        std::size_t matrices;
        const char* message;
    };
    // The rows stand on either side of the limits: 30 vertices pass and 31 do not. A bone must lie
    // below 21 even when 30 matrices are given, and below the number given when that is smaller.
    // The group from 2 with two weights would end at 4 in a chunk of 3. The group from 1 with one
    // weight fits the chunk, so only the rule about the first group refuses it.
    const std::vector<Case> cases = {
        {"no vertex", make_chunk({}, {{0, 0, {1}}}), 21,
         "Hit volumes: unsupported chunk vertex count"},
        {"31 vertices", single_group_chunk(v(31)), 21,
         "Hit volumes: unsupported chunk vertex count"},
        {"no group", make_chunk(v(3), {}), 21, "Hit volumes: unsupported chunk group count"},
        {"9 groups", make_chunk(v(9), std::vector<GroupSpec>(9, {0, 0, {1}})), 21,
         "Hit volumes: unsupported chunk group count"},
        {"bone 21", single_group_chunk(v(3), 21), 30,
         "Hit volumes: group bone outside the 21 query matrices"},
        {"bone past the set", single_group_chunk(v(3), 5), 5,
         "Hit volumes: group bone outside the 21 query matrices"},
        {"negative bone", single_group_chunk(v(3), -1), 21,
         "Hit volumes: group bone outside the 21 query matrices"},
        {"no weights", make_chunk(v(3), {{0, 0, {}}}), 21,
         "Hit volumes: group range outside the chunk"},
        {"first past the chunk", make_chunk(v(3), {{0, 0, {1}}, {0, 4, {1}}}), 21,
         "Hit volumes: group range outside the chunk"},
        {"weights past the chunk", make_chunk(v(3), {{0, 0, {1}}, {0, 2, {1, 1}}}), 21,
         "Hit volumes: group range outside the chunk"},
        {"first group not at 0", make_chunk(v(3), {{0, 1, {1}}}), 21,
         "Hit volumes: the query program starts the first group at vertex 0"},
        {"30 vertices", single_group_chunk(v(30)), 21, ""},
    };
    for (const Case& c : cases) {
        const std::vector<ConsoleMatrix> m = identities(c.matrices);
        EXPECT_EQ(error_of([&] { query_chunk_positions(c.chunk, m); }), c.message) << c.what;
    }
}

// Random triangles under random rigid node placements: every written frame
// has unit, mutually orthogonal rows X, Y, Z.
TEST(AttachPoints, FramesOfRandomTrianglesAreOrthonormal) {
    // The seed is fixed, but the standard leaves both the distribution's algorithm and the order
    // in which call arguments are evaluated to the implementation. Another toolchain may therefore
    // draw other triangles, so only properties that hold for any of them are checked.
    std::mt19937 random(56);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int round = 0; round < 200; ++round) {
        std::vector<ConsoleMatrix> binds = identities();
        const float a = angle(random);
        // A turn about z by the angle a with a move in the last row. It keeps lengths and angles,
        // so it cannot flatten a triangle.
        binds[6] = {std::cos(a),
                    std::sin(a),
                    0,
                    0,
                    -std::sin(a),
                    std::cos(a),
                    0,
                    0,
                    0,
                    0,
                    1,
                    0,
                    coordinate(random),
                    coordinate(random),
                    coordinate(random),
                    1};
        const SkmChunk chunk = single_group_chunk(
            {vertex_at(coordinate(random), coordinate(random), coordinate(random), 0.5f, 0.26f),
             vertex_at(coordinate(random), coordinate(random), coordinate(random)),
             vertex_at(coordinate(random), coordinate(random), coordinate(random))},
            6);
        const AttachSet slots = attach({chunk}, {}, binds);
        ASSERT_EQ(slots[6].present, 1);
        const ConsoleMatrix& f = slots[6].frame;
        for (int r = 0; r < 3; ++r) {
            // Starting at r visits each pair of rows once. A row with itself must give 1, its
            // squared length, and two different rows must give 0.
            for (int s = r; s < 3; ++s) {
                // The product of two floats is exact in double, so the tolerance is left almost
                // entirely to rounding in the frame itself.
                const double dot = double(f[4 * r]) * f[4 * s] +
                                   double(f[4 * r + 1]) * f[4 * s + 1] +
                                   double(f[4 * r + 2]) * f[4 * s + 2];
                EXPECT_NEAR(dot, r == s ? 1.0 : 0.0, 1e-5)
                    << "round " << round << " rows " << r << s;
            }
        }
    }
}

}  // namespace attach_points_tests
}  // namespace tovik
