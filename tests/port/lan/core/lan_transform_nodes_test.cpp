#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"
#include "transform_nodes.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace lan_transform_nodes_test {

using tovik::test::error_of;
namespace lan = tovik::lan;
using lan::TransformMatrix;

constexpr std::uint32_t kParent = 0x00680000;
constexpr std::uint32_t kChild = 0x00681000;
constexpr std::uint32_t kGrandchild = 0x00682000;
constexpr std::uint32_t kMatrix = 0x00683000;
constexpr std::uint32_t kScratch = 0x00684000;
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr char kNonfinite[] = "Nonfinite WX transform matrix arithmetic";

constexpr TransformMatrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TransformMatrix translated(float x, float y, float z) {
    TransformMatrix m = kIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

class TransformNodes : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build_with(lan::net_object_routines()); }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    void node(std::uint32_t at, const TransformMatrix& local) {
        lan::write_matrix(core->memory, kMatrix, local);
        EXPECT_EQ(call(0x0036FCF0, {at, kMatrix}), at);
    }
    // Links the children under the parent through a vector block of the heap.
    void adopt(std::uint32_t parent, std::vector<std::uint32_t> children) {
        const auto n = static_cast<std::uint32_t>(children.size());
        const std::uint32_t block = call(0x0036B180, {0, 4 * n, 0, 0});
        for (std::uint32_t i = 0; i < n; ++i) {
            core->memory.write(block + 4 * i, 4, children[i]);
            core->memory.write(children[i] + 160, 4, parent);
        }
        core->memory.write(parent + 164, 4, n);
        core->memory.write(parent + 168, 4, n);
        core->memory.write(parent + 172, 4, block);
    }
    TransformMatrix world(std::uint32_t at) { return lan::read_matrix(core->memory, at + 16); }
    TransformMatrix local(std::uint32_t at) { return lan::read_matrix(core->memory, at + 96); }
};

TEST_F(TransformNodes, WorldMatricesFollowTheParentChain) {
    // A parent turned a quarter about z and moved by (1, 2, 3).
    TransformMatrix turned = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    node(kParent, turned);
    node(kChild, kIdentity);
    node(kGrandchild, translated(0.5f, 0, 0));
    adopt(kParent, {kChild});
    adopt(kChild, {kGrandchild});
    EXPECT_EQ(rd(kChild), lan::kTransformNodeClass);
    EXPECT_EQ(rd(kChild + 80, 1), 1u);
    EXPECT_EQ(rd(kChild + 176, 1), 1u);

    // The grandchild's update refreshes its dirty ancestors first.
    call(0x0036ECF0, {kGrandchild});
    EXPECT_EQ(world(kParent), turned);
    EXPECT_EQ(world(kChild), turned);
    EXPECT_EQ(world(kGrandchild),
              (TransformMatrix{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2.5f, 3, 1}));
    for (const std::uint32_t n : {kParent, kChild, kGrandchild}) EXPECT_EQ(rd(n + 80, 1), 0u);

    // Setting the child's world to the parent's gives an identity local.
    lan::write_matrix(core->memory, kMatrix, turned);
    core->memory.write(kChild + 96, 4, 0);
    call(0x0036F920, {kChild, kMatrix});
    EXPECT_EQ(local(kChild), kIdentity);
    EXPECT_EQ(rd(kChild + 80, 1), 1u);
    EXPECT_EQ(rd(kGrandchild + 80, 1), 1u);  // marked with its parent

    // Marking stops at a dirty child: its own subtree is not visited.
    for (const std::uint32_t n : {kParent, kChild, kGrandchild}) core->memory.write(n + 80, 1, 0);
    core->memory.write(kChild + 80, 1, 1);
    lan::transform_mark_children(core->memory, kParent);
    EXPECT_EQ(rd(kGrandchild + 80, 1), 0u);
}

TEST_F(TransformNodes, DetachingKeepsThePlacementOnlyWhenAsked) {
    node(kParent, translated(1, 2, 3));
    node(kChild, translated(10, 0, 0));
    node(kGrandchild, kIdentity);
    const std::uint32_t other = 0x00685000;
    node(other, kIdentity);
    adopt(kParent, {kChild, kGrandchild, other});
    call(0x0036ECF0, {kChild});
    ASSERT_EQ(world(kChild), translated(11, 2, 3));

    // Removing the first of three children moves the last into its slot.
    call(0x0036F210, {kChild, 1});
    EXPECT_EQ(rd(kChild + 160), 0u);
    EXPECT_EQ(rd(kParent + 168), 2u);
    EXPECT_EQ(rd(rd(kParent + 172)), other);
    EXPECT_EQ(rd(rd(kParent + 172) + 4), kGrandchild);
    call(0x0036ECF0, {kChild});
    EXPECT_EQ(world(kChild), translated(11, 2, 3));  // kept through entry 12

    // Without keeping, the world becomes the local matrix at the next update.
    call(0x0036ECF0, {kGrandchild});
    lan::write_matrix(core->memory, kGrandchild + 96, translated(4, 0, 0));
    core->memory.write(kGrandchild + 80, 1, 1);
    call(0x0036ECF0, {kGrandchild});
    EXPECT_EQ(world(kGrandchild), translated(5, 2, 3));
    call(0x0036F210, {kGrandchild, 0});
    call(0x0036ECF0, {kGrandchild});
    EXPECT_EQ(world(kGrandchild), translated(4, 0, 0));
    EXPECT_EQ(rd(kParent + 168), 1u);

    // The destructor detaches the remaining children and frees their block.
    node(kChild, kIdentity);
    adopt(kParent, {kChild, other});
    EXPECT_EQ(call(0x0036E600, {kParent, 0}), kParent);
    EXPECT_EQ(rd(kParent), lan::kTransformBaseClass);
    EXPECT_EQ(rd(kChild + 160), 0u);
    EXPECT_EQ(rd(other + 160), 0u);
}

TEST_F(TransformNodes, CheckedArithmeticFlushesSubnormalsAndRefusesNonfiniteValues) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(lan::checked_float(tiny)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(lan::checked_float(-tiny)), 0x80000000u);
    EXPECT_EQ(lan::checked_float(1.5f), 1.5f);
    EXPECT_EQ(error_of([] { lan::checked_float(std::numeric_limits<float>::infinity()); }),
              kNonfinite);
    EXPECT_EQ(error_of([] { lan::checked_float(std::numeric_limits<float>::quiet_NaN()); }),
              kNonfinite);

    // A subnormal operand counts as zero: 2^126 times it would be 2^-23
    // read exactly, 0 on the vector unit.
    TransformMatrix big = kIdentity;
    big[0] = 0x1.0p126f;
    TransformMatrix small = kIdentity;
    small[0] = 0x1.0p-140f;
    EXPECT_EQ(lan::matrix_multiply_checked(big, small)[0], 0.0f);
    // A product is rounded before it is added: (1 + 2^-12)^2 rounds to
    // 1 + 2^-11 (the 2^-24 is a tie to even), so adding -(1 + 2^-11) gives
    // 0, where a fused step would keep 2^-24.
    TransformMatrix a = kIdentity;
    a[0] = -(1.0f + 0x1.0p-11f);
    a[1] = 1.0f + 0x1.0p-12f;
    TransformMatrix b = kIdentity;
    b[4] = 1.0f + 0x1.0p-12f;
    EXPECT_EQ(lan::matrix_multiply_checked(a, b)[0], 0.0f);
    // An overflowing product raises, and through a routine the node keeps
    // its matrices.
    TransformMatrix huge = kIdentity;
    huge[0] = 3.0e38f;
    EXPECT_EQ(error_of([&] { lan::matrix_multiply_checked(huge, huge); }), kNonfinite);
    node(kParent, huge);
    node(kChild, huge);
    adopt(kParent, {kChild});
    EXPECT_EQ(error_of([&] { call(0x0036ECF0, {kChild}); }), kNonfinite);
    EXPECT_EQ(local(kChild), huge);
    EXPECT_EQ(world(kChild), huge);
}

}  // namespace lan_transform_nodes_test
