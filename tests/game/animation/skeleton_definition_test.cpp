/*
 * Checks reading a skeleton from bytes and turning it into poses. Most reader tests build a file
 * with test::write_skeleton, pass it to read_skeleton_definition and inspect the nodes or the
 * error text. skeleton_bind_pose then sums the offsets up the parent chain, and
 * skeleton_world_pose multiplies caller-supplied local matrices along the same chain. Definitions
 * built by hand bypass the reader, which shows that the pose functions check parents, cycles and
 * finite results themselves. Matrices are row-vector style, with the translation in elements 12 to
 * 14.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "animation_fixture.h"
#include "error_text.h"
#include "skeleton_definition.h"

namespace tovik {
namespace {

using test::Bytes;
using test::error_of;
using test::SkeletonNodeSpec;

TEST(SkeletonReader, OneNodeFileGivesIdentityBindWithOffset) {
    const Bytes file = test::write_skeleton({{-1, 0, {1.5f, -2.0f, 3.0f}}});
    // A 16-byte head and one 32-byte record. The byte checks below reach index 31, the last of the
    // record, so a reader that kept only the fields it understands would fail.
    ASSERT_EQ(file.size(), 48u);
    const auto skeleton = read_skeleton_definition(file);
    ASSERT_EQ(skeleton->nodes.size(), 1u);
    EXPECT_EQ(skeleton->header[0], 0x11111111u);
    EXPECT_EQ(skeleton->header[2], 0x33333333u);
    EXPECT_EQ(skeleton->nodes[0].parent, -1);
    EXPECT_EQ(skeleton->nodes[0].record[2], 0xA2);  // whole record kept byte for byte
    EXPECT_EQ(skeleton->nodes[0].record[31], 0xB0 + 31);
    const auto bind = skeleton_bind_pose(*skeleton);
    const Matrix16 expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2.0f, 3.0f, 1};
    EXPECT_EQ(bind[0].bind, expected);
    // A bind matrix without rotation is inverted by negating its translation.
    const Matrix16 inverse = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.5f, 2.0f, -3.0f, 1};
    EXPECT_EQ(bind[0].inverse_bind, inverse);
}

TEST(SkeletonReader, RejectsMalformedFilesWithTheirMessages) {
    const float inf = std::numeric_limits<float>::infinity();
    // Parents may come after their children, so both links here are in range and only the cycle
    // check can refuse them.
    Bytes two_cycle = test::write_skeleton({{1, 0, {}}, {0, 1, {}}});
    // A node naming itself is refused as a bad parent index, before it counts as a cycle.
    Bytes self_parent = test::write_skeleton({{-1, 0, {}}, {1, 1, {}}});
    // Two nodes allow parents 0 and 1; 2 is the first index outside.
    Bytes parent_outside = test::write_skeleton({{-1, 0, {}}, {2, 1, {}}});
    Bytes count_257(16, 0);
    test::put_u32(count_257, 0, 257);  // short, but the count is looked at first
    // Sixteen bytes is the right length for zero records, so only the count's range can be at
    // fault.
    Bytes count_0(16, 0);
    Bytes long_by_one = test::write_skeleton({{-1, 0, {}}});
    long_by_one.push_back(0);
    // Node 0 is a proper root, while 1, 3 and 2 name each other in a ring. Finding some root is
    // therefore not enough: each node's chain has to reach one.
    Bytes three_cycle = test::write_skeleton({{-1, 0, {}}, {3, 1, {}}, {1, 2, {}}, {2, 3, {}}});
    const struct {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"three bytes", Bytes{1, 0, 0}, "Binary field outside input"},
        {"count 0", count_0, "Skeleton count outside supported range 1..256"},
        {"count 257", count_257, "Skeleton count outside supported range 1..256"},
        {"one byte too long", long_by_one, "Skeleton record extent does not match count"},
        {"own parent", self_parent, "Invalid skeleton parent index"},
        {"parent outside", parent_outside, "Invalid skeleton parent index"},
        {"two nodes naming each other", two_cycle, "Skeleton parent cycle"},
        {"three-node loop under a root", three_cycle, "Skeleton parent cycle"},
        {"infinite offset", test::write_skeleton({{-1, 0, {0, inf, 0}}}),
         "Nonfinite skeleton local offset"},
        {"NaN offset", test::write_skeleton({{-1, 0, {0, 0, std::nanf("")}}}),
         "Nonfinite skeleton local offset"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { read_skeleton_definition(c.file); }), c.message) << c.name;
    }
}

TEST(SkeletonReader, ParentAfterChildAndSubnormalOffsetsAreAccepted) {
    const float tiny = 1e-40f;  // subnormal
    // The chain is 3 to 1 to 0 to 2, with the root third in the file. Node 1 sums (0, 2, 0), (1,
    // 0, 0) and (0, 0, 4) to (1, 2, 4), which needs parents resolved by link and not by file
    // order.
    const Bytes file = test::write_skeleton(
        {{2, 0, {1, 0, 0}}, {0, 1, {0, 2, 0}}, {-1, 2, {0, 0, 4}}, {1, 3, {tiny, 0, 0}}});
    const auto skeleton = read_skeleton_definition(file);
    const auto bind = skeleton_bind_pose(*skeleton);
    // Bind matrices are pure translations: the offsets summed to the root.
    EXPECT_EQ(bind[0].bind[12], 1.0f);
    EXPECT_EQ(bind[0].bind[14], 4.0f);
    EXPECT_EQ(bind[1].bind[12], 1.0f);
    EXPECT_EQ(bind[1].bind[13], 2.0f);
    EXPECT_EQ(bind[1].bind[14], 4.0f);
    EXPECT_EQ(bind[3].parent, 1);
    // The tiny offset is far below the precision of 1.0f, so the sum rounds to 1. What counts is
    // that a subnormal passes the finite check.
    EXPECT_EQ(bind[3].bind[12], 1.0f + tiny);
    EXPECT_EQ(bind[1].inverse_bind[12], -1.0f);
    EXPECT_EQ(bind[1].inverse_bind[13], -2.0f);
    EXPECT_EQ(bind[1].inverse_bind[14], -4.0f);
    EXPECT_EQ(bind[2].parent, -1);
}

// These definitions never went through the reader, so the pose function has to find the faults
// itself, and it reports them in its own words.
TEST(SkeletonPoses, BindPoseChecksTheDefinitionItIsGiven) {
    SkeletonDefinition bad_parent;
    bad_parent.nodes.resize(2);
    bad_parent.nodes[1].parent = 2;
    SkeletonDefinition cycle;
    cycle.nodes.resize(2);
    cycle.nodes[0].parent = 1;
    cycle.nodes[1].parent = 0;
    SkeletonDefinition nonfinite;
    nonfinite.nodes.resize(1);
    nonfinite.nodes[0].offset[1] = std::numeric_limits<float>::infinity();
    SkeletonDefinition overflow;
    overflow.nodes.resize(2);
    // Each offset is finite, but their sum, 6e38, exceeds the largest float, about 3.4e38. The
    // check must therefore look at computed translations as well as at the stored offsets.
    overflow.nodes[0].offset[0] = 3e38f;
    overflow.nodes[1].parent = 0;
    overflow.nodes[1].offset[0] = 3e38f;
    EXPECT_EQ(error_of([] { skeleton_bind_pose(SkeletonDefinition{}); }),
              "Skeleton pose count outside supported range");
    EXPECT_EQ(error_of([&] { skeleton_bind_pose(bad_parent); }), "Invalid skeleton pose parent");
    EXPECT_EQ(error_of([&] { skeleton_bind_pose(cycle); }), "Skeleton pose parent cycle");
    EXPECT_EQ(error_of([&] { skeleton_bind_pose(nonfinite); }),
              "Nonfinite skeleton pose calculation");
    EXPECT_EQ(error_of([&] { skeleton_bind_pose(overflow); }),
              "Nonfinite skeleton pose calculation");
}

TEST(SkeletonPoses, WorldPoseComposesLocalsChildTimesParent) {
    // Node 1's parent (node 2) comes later; node 2 turns 90 degrees about z.
    const auto skeleton =
        read_skeleton_definition(test::write_skeleton({{-1, 0, {}}, {2, 1, {}}, {0, 2, {}}}));
    const Matrix16 root = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const Matrix16 turn = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    const Matrix16 child = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    // Locals are indexed by node, not by depth: node 1 is the child and node 2, its parent, the
    // turn.
    const std::vector<Matrix16> locals = {root, child, turn};
    const auto world = skeleton_world_pose(*skeleton, locals);
    // Node 2: its local translated by the root.
    const Matrix16 node2 = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 11, 20, 30, 1};
    EXPECT_EQ(world[2], node2);
    // Node 1: (2, 0, 0) turned onto +y, then node 2's translation.
    const Matrix16 node1 = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 11, 22, 30, 1};
    EXPECT_EQ(world[1], node1);
    EXPECT_EQ(world[0], root);
}

TEST(SkeletonPoses, WorldPoseRejectsBadInput) {
    const auto skeleton = read_skeleton_definition(test::write_skeleton({{-1, 0, {}}, {0, 1, {}}}));
    // The same locals serve the whole test, so each fault is put right before the next one is
    // introduced; otherwise an earlier check could answer for a later case.
    std::vector<Matrix16> locals(2, kIdentityMatrix16);
    EXPECT_EQ(error_of([&] { skeleton_world_pose(*skeleton, std::span(locals).first(1)); }),
              "Animated hierarchy extent mismatch");
    // Element 15 must be exactly 1; there is no tolerance, even for a value this close.
    locals[1][15] = 0.999f;
    EXPECT_EQ(error_of([&] { skeleton_world_pose(*skeleton, locals); }),
              "Animated hierarchy requires affine transforms");
    locals[1][15] = 1.0f;
    // The negative zero stays in place for the later cases, which is harmless because it compares
    // equal to 0.
    locals[1][7] = -0.0f;  // a negative zero is exactly 0
    EXPECT_NO_THROW(skeleton_world_pose(*skeleton, locals));
    locals[1][5] = std::nanf("");
    EXPECT_EQ(error_of([&] { skeleton_world_pose(*skeleton, locals); }),
              "Nonfinite skeleton pose calculation");
    locals[1][5] = 1.0f;
    // Both inputs are finite; only the composed x of node 1, 3e38 + 3e38, overflows.
    locals[0][12] = 3e38f;
    locals[1][12] = 3e38f;
    EXPECT_EQ(error_of([&] { skeleton_world_pose(*skeleton, locals); }),
              "Nonfinite skeleton pose calculation");
    SkeletonDefinition cycle;
    cycle.nodes.resize(2);
    cycle.nodes[0].parent = 1;
    cycle.nodes[1].parent = 0;
    // Clears the overflow so that the cycle is the only thing left to refuse.
    locals[0][12] = 0.0f;
    locals[1][12] = 0.0f;
    EXPECT_EQ(error_of([&] { skeleton_world_pose(cycle, locals); }),
              "Animated hierarchy parent cycle");
    cycle.nodes[0].parent = 5;
    EXPECT_EQ(error_of([&] { skeleton_world_pose(cycle, locals); }),
              "Invalid animated hierarchy parent");
}

// Random affine locals on a branching tree, one whose parents follow some of
// their children and one whose parents all come first (the usual file, which
// the pose settles in index order): every world element is the row-vector
// sum taken from k = 0 in single precision, bit for bit.
class SkeletonWorldPoseOrder : public ::testing::TestWithParam<bool> {};

TEST_P(SkeletonWorldPoseOrder, SumsEachElementInRowOrder) {
    const bool parents_first = GetParam();
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(1217);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::vector<SkeletonNodeSpec> nodes(24);
    std::vector<int> parents(24, -1);
    for (int i = 1; i < 24; ++i) {
        // Unless parents come first, node 1's parent is 23 (after it); the
        // rest hang from an earlier node.
        parents[i] = i == 1 && !parents_first ? 23
                                              : static_cast<int>(random() % static_cast<unsigned>(i));
        // Ties node 23 straight to the root. A random parent could lead back to node 1, whose
        // parent is 23, and the reader would refuse the cycle.
        if (i == 23 && !parents_first) parents[i] = 0;
        nodes[static_cast<std::size_t>(i)].parent = parents[i];
        nodes[static_cast<std::size_t>(i)].mirror = static_cast<std::uint8_t>(i);
    }
    const auto skeleton = read_skeleton_definition(test::write_skeleton(nodes));
    std::vector<Matrix16> locals(24);
    for (Matrix16& m : locals) {
        for (float& v : m) v = value(random);
        // Overwrites the random values in the fourth column, since skeleton_world_pose refuses
        // matrices that are not affine.
        m[3] = m[7] = m[11] = 0.0f;
        m[15] = 1.0f;
    }
    const auto world = skeleton_world_pose(*skeleton, locals);
    std::vector<Matrix16> expected(24);
    std::vector<bool> done(24, false);
    // Works out the expected pose independently: a node settles its parent first, then multiplies
    // by the finished result. The done flags prevent repeated work, and the recursion ends because
    // the tree has no cycle. The lambda receives itself as an argument because it cannot name
    // itself.
    const auto settle = [&](auto& self, int node) -> void {
        if (done[static_cast<std::size_t>(node)]) return;
        const Matrix16& l = locals[static_cast<std::size_t>(node)];
        Matrix16& out = expected[static_cast<std::size_t>(node)];
        if (parents[node] == -1) {
            out = l;
        } else {
            self(self, parents[node]);
            const Matrix16& p = expected[static_cast<std::size_t>(parents[node])];
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    // Float addition is not associative, so the order of the terms decides the
                    // last bits. Starting from the k = 0 product, not from 0.0f, also keeps a sum
                    // made only of negative zeros negative.
                    float sum = l[4 * i] * p[j];
                    for (int k = 1; k < 4; ++k) sum = sum + l[4 * i + k] * p[4 * k + j];
                    out[4 * i + j] = sum;
                }
            }
        }
        done[static_cast<std::size_t>(node)] = true;
    };
    for (int n = 0; n < 24; ++n) settle(settle, n);
    for (std::size_t n = 0; n < 24; ++n) {
        for (int e = 0; e < 16; ++e) {
            // Compares bit patterns because == would accept 0.0 for -0.0.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(world[n][e]),
                      std::bit_cast<std::uint32_t>(expected[n][e]))
                << "node " << n << " element " << e;
        }
    }
}

// Runs the test for both tree shapes. The names become part of the test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(SkeletonPoses, SkeletonWorldPoseOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& case_info) {
                             return case_info.param ? "ParentsFirst" : "ParentsAfterChildren";
                         });

}  // namespace
}  // namespace tovik
