/*
 * Measures boxes and weighted centres from node matrices and compares them with independent models
 * or with exact numbers worked out by hand. The skeleton functions take a table of spheres, one
 * radius per node, and may add a small cube for an attachment. The context extent instead pulls
 * its nodes through host callbacks, once for the box and once for the centre, and refuses
 * arithmetic that is not finite and normal or zero. Its result holds the low corner at 0 to 3, the
 * high corner at 4 to 7 and the centre at 8 to 11.
 */
#include "actor_bounds.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_context.h"
#include "error_text.h"

namespace tovik {
namespace {

// The largest finite float. A box with no spheres keeps its starting corners, +kMax as the low one
// and -kMax as the high one.
constexpr float kMax = 3.4028235e38f;

using test::error_of;

// A random rigid-looking skeleton: rotation-ish blocks and translations in
// a few metres.
std::vector<NodeMatrix> random_skeleton(std::size_t count, unsigned seed) {
    // The engine is seeded by the caller, so a failing seed can be run again.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> metres(-5.0f, 5.0f);
    std::vector<NodeMatrix> out(count);
    for (NodeMatrix& m : out) {
        for (int i = 0; i < 12; ++i) m[i] = unit(rng);
        // The loop above also filled elements 3, 7 and 11. They are the fourth column of the three
        // rotation rows and must be 0, as element 15 must be 1, for a matrix whose translation
        // sits in 12 to 14.
        m[3] = m[7] = m[11] = 0.0f;
        m[12] = metres(rng);
        m[13] = metres(rng);
        m[14] = metres(rng);
        m[15] = 1.0f;
    }
    return out;
}

void expect_near_rel(float got, double want) {
    // Relative above 1 and absolute below it: a wanted 40 allows 4e-4, a wanted 0.001 still allows
    // 1e-5, so values near zero do not need an impossible precision.
    EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want)));
}

TEST(HumanCentroidWeights, TableFitsFromTwentyOneNodes) {
    const std::vector<float> weights = human_centroid_weights(24);
    // These weights add up to 3.45, not 1, so a centroid has to divide by their sum. Nodes past 20
    // keep weight 0.
    std::vector<float> want(24, 0.0f);
    want[2] = want[5] = 1.25f;
    want[4] = want[6] = 0.25f;
    want[7] = want[11] = 0.05f;
    want[17] = want[18] = 0.15f;
    want[19] = want[20] = 0.025f;
    EXPECT_EQ(weights, want);
    // Node 20 is the last one in the table, so 21 nodes are the fewest that can hold it and 20 are
    // refused.
    EXPECT_EQ(human_centroid_weights(21).size(), 21u);
    EXPECT_EQ(error_of([] { human_centroid_weights(20); }),
              "Human centroid weights: table node outside the node collection (001af330 has no "
              "range check)");
}

TEST(HumanModelCentroid, MatchesDoubleModelOnRandomSkeletons) {
    for (unsigned seed : {1u, 7u, 99u, 1234u}) {
        // The four seeds give 22, 28, 21 and 22 nodes, which covers the smallest skeleton the
        // weight table accepts and larger ones.
        const std::vector<NodeMatrix> skeleton = random_skeleton(21 + seed % 9, seed);
        std::vector<float> weights = human_centroid_weights(skeleton.size());
        // Seeds 1 and 7 put this on a node past the table, 21 and 27. Seed 99 has exactly 21
        // nodes, so there it raises node 20 from 0.025 to 0.5.
        if (seed % 2) weights.back() = 0.5f;  // a weight outside the human table also counts
        double sum[3] = {0, 0, 0};
        double total = 0;
        for (std::size_t i = 0; i < skeleton.size(); ++i) {
            // The model sums the translations, elements 12 to 14, in double and divides once at
            // the end, so its own rounding is far below the tolerance.
            for (int a = 0; a < 3; ++a) sum[a] += double(weights[i]) * skeleton[i][12 + a];
            total += weights[i];
        }
        const ActorBoundsAndCentroid measured = human_bounds_and_centroid(skeleton, weights);
        const std::array<float, 4> c = measured.centroid;
        for (int a = 0; a < 3; ++a) expect_near_rel(c[a], sum[a] / total);
        EXPECT_EQ(c[3], 1.0f);
        // The one pass's box is the bounds measure's own, bit for bit.
        const ActorBounds box = default_actor_context_bounds(skeleton);
        EXPECT_EQ(measured.box.min, box.min);
        EXPECT_EQ(measured.box.max, box.max);
    }
}

TEST(HumanModelCentroid, ZeroWeightsAndLengthMismatch) {
    const std::vector<NodeMatrix> skeleton = random_skeleton(21, 3);
    const std::vector<float> zeros(21, 0.0f);
    // A total weight of zero gives the origin with w = 1 and not the NaN that 0 / 0 would leave.
    EXPECT_EQ(human_bounds_and_centroid(skeleton, zeros).centroid,
              (std::array<float, 4>{0, 0, 0, 1}));
    const std::vector<float> twenty(20, 1.0f);
    EXPECT_EQ(error_of([&] { human_bounds_and_centroid(skeleton, twenty); }),
              "Human centroid: one weight per node is required");
}

TEST(ActorContextBounds, MatchesDoubleModelOnRandomSkeletons) {
    for (unsigned seed : {2u, 5u, 77u}) {
        const std::vector<NodeMatrix> skeleton = random_skeleton(21 + seed % 5, seed);
        double lo[3], hi[3];
        // NaN marks an axis that has no value yet, so the first sphere node sets it without being
        // compared with an invented start value.
        for (int a = 0; a < 3; ++a) lo[a] = hi[a] = std::nan("");
        // Last sphere on a node wins; only sphere nodes count.
        std::vector<double> radius(skeleton.size(), -1.0);
        // Writing by node index makes a later sphere replace an earlier one. The -1 left on other
        // nodes means no sphere, which differs from a sphere of radius 0.
        for (const HumanBoundSphere& s : kStandardHumanBoundSpheres) radius[s.node] = s.radius;
        for (std::size_t i = 0; i < skeleton.size(); ++i) {
            if (radius[i] < 0) continue;
            for (int a = 0; a < 3; ++a) {
                const double p = skeleton[i][12 + a];
                lo[a] = std::isnan(lo[a]) ? p - radius[i] : std::min(lo[a], p - radius[i]);
                hi[a] = std::isnan(hi[a]) ? p + radius[i] : std::max(hi[a], p + radius[i]);
            }
        }
        const ActorBounds box = actor_context_bounds(skeleton, kStandardHumanBoundSpheres);
        for (int a = 0; a < 3; ++a) {
            expect_near_rel(box.min[a], lo[a]);
            expect_near_rel(box.max[a], hi[a]);
        }
        EXPECT_EQ(box.min[3], 1.0f);
        EXPECT_EQ(box.max[3], 1.0f);
    }
}

TEST(ActorContextBounds, SphereTableEdges) {
    std::vector<NodeMatrix> skeleton(3, NodeMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Node 1 stands at (2, -3, 4) and node 2 at (-1, 0, 0); node 0 stays at the origin and has no
    // sphere in the tables below, so it must not affect a box.
    skeleton[1][12] = 2.0f;
    skeleton[1][13] = -3.0f;
    skeleton[1][14] = 4.0f;
    skeleton[2][12] = -1.0f;

    const ActorBounds empty = actor_context_bounds(skeleton, {});
    EXPECT_EQ(empty.min, (std::array<float, 4>{kMax, kMax, kMax, 1}));
    EXPECT_EQ(empty.max, (std::array<float, 4>{-kMax, -kMax, -kMax, 1}));

    // A sphere of radius 0 still counts: the box shrinks to the node's own position.
    const std::array<HumanBoundSphere, 1> bare = {{{1, 0.0f}}};
    const ActorBounds point = actor_context_bounds(skeleton, bare);
    EXPECT_EQ(point.min, (std::array<float, 4>{2, -3, 4, 1}));
    EXPECT_EQ(point.max, (std::array<float, 4>{2, -3, 4, 1}));

    // The later sphere on node 2 replaces the earlier one.
    const std::array<HumanBoundSphere, 3> spheres = {{{1, 0.0f}, {2, 5.0f}, {2, 0.5f}}};
    const ActorBounds box = actor_context_bounds(skeleton, spheres);
    // Node 2 with radius 0.5 spans -1.5 to -0.5 in x and -0.5 to 0.5 in y and z; node 1 adds the
    // point (2, -3, 4). Had the radius 5 been kept as well, the low x would be -6.
    EXPECT_EQ(box.min, (std::array<float, 4>{-1.5f, -3, -0.5f, 1}));
    EXPECT_EQ(box.max, (std::array<float, 4>{2, 0.5f, 4, 1}));

    // Node 3 is one past the end of the three nodes, the nearest index that must be refused.
    const std::array<HumanBoundSphere, 1> outside = {{{3, 1.0f}}};
    EXPECT_EQ(error_of([&] { actor_context_bounds(skeleton, outside); }),
              "Human bound-sphere node outside the skeleton node collection (001af330)");
}

TEST(ActorBounds, AttachmentGrowsTheBoxByItsCube) {
    // Node 1 turned a quarter about z and moved to (10, 0, 0).
    std::vector<NodeMatrix> skeleton = {
        NodeMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        NodeMatrix{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1},
    };
    // Only node 0 has a sphere, so the base box is -1 to 1 on each axis and node 1 can change it
    // only through an attachment.
    const std::array<HumanBoundSphere, 1> spheres = {{{0, 1.0f}}};
    const ActorBounds base = actor_context_bounds(skeleton, spheres);

    // Without an attachment the result must equal the sphere box exactly.
    const ActorBounds none = actor_bounds(skeleton, spheres, std::nullopt);
    EXPECT_EQ(none.min, base.min);
    EXPECT_EQ(none.max, base.max);

    // Offset (0, 0, 0): the translation row itself.
    const ActorBounds origin = actor_bounds(skeleton, spheres, ActorAttachment{1, 0, 0, 0});
    EXPECT_EQ(origin.min, (std::array<float, 4>{-1, -1, -1, 1}));
    // The cube reaches 0.3 from its centre on each side: 10 + 0.3 moves the high x, while its 0.3
    // in y and z stays within the sphere's 1.
    EXPECT_EQ(origin.max, (std::array<float, 4>{10.3f, 1, 1, 1}));

    // Offset (0, 2, 0) turns to (-2, 0, 0) and lands at (8, 0, 0).
    const ActorBounds turned = actor_bounds(skeleton, spheres, ActorAttachment{1, 0, 2, 0});
    EXPECT_EQ(turned.min, (std::array<float, 4>{-1, -1, -1, 1}));
    EXPECT_EQ(turned.max, (std::array<float, 4>{8.3f, 1, 1, 1}));

    // A cube inside the box leaves it as it is.
    const ActorBounds inside = actor_bounds(skeleton, spheres, ActorAttachment{0, 0.1f, 0, 0});
    // The cube is centred at x = 0.1 and reaches 0.4 at most, well inside the box.
    EXPECT_EQ(inside.min, base.min);
    EXPECT_EQ(inside.max, base.max);
}

TEST(ActorBounds, AttachmentErrors) {
    std::vector<NodeMatrix> skeleton(2, NodeMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] {
                  actor_bounds(skeleton, {}, ActorAttachment{2, 0, 0, 0});
              }),
              "Attachment node outside the skeleton node collection (0019f430)");
    EXPECT_EQ(error_of([&] {
                  actor_bounds(skeleton, {}, ActorAttachment{0, inf, 0, 0});
              }),
              "Actor bounds need finite node matrices and points");
    // The offset is zero, but the NaN sits in the row that y multiplies, and 0 * NaN is still NaN.
    // A zero offset therefore does not excuse a bad matrix.
    skeleton[1][5] = std::nanf("");
    EXPECT_EQ(error_of([&] {
                  actor_bounds(skeleton, {}, ActorAttachment{1, 0, 0, 0});
              }),
              "Actor bounds need finite node matrices and points");
    // Node 1 still holds the NaN, yet attaching to node 0 succeeds: with no spheres node 1 is not
    // measured. The large x is accepted because 3.4e38 + 0.3 is still finite.
    skeleton[0][12] = 3.4e38f;
    EXPECT_EQ(error_of([&] { actor_bounds(skeleton, {}, ActorAttachment{0, 0, 0, 0}); }), "");
}

ActorContextHost context_host(const std::vector<ActorModelContextNode>& nodes) {
    // The callbacks refer to the caller's vector and do not copy it, so the vector must outlive
    // the host. The empty third member is the refresh callback, which is needed only for dirty
    // nodes.
    return {[&] { return std::uint64_t(nodes.size()); },
            [&](std::uint64_t i) { return nodes.at(i); },
            {}};
}

TEST(ActorContextExtent, HostFlagExtentAndArithmetic) {
    ActorContextResult result{};
    // The value 7 is a marker: where result[0] still reads 7 below, the call has not written the
    // result.
    result.fill(7.0f);
    const std::vector<ActorModelContextNode> one(1);
    const ActorContextHost host = context_host(one);
    // Each of the two required callbacks is left out in turn; the refresh callback may be absent
    // at this stage.
    EXPECT_EQ(error_of([&] {
                  actor_context_extent(result, true, {host.node_count, {}, {}});
              }),
              "Actor context host is incomplete");
    EXPECT_EQ(error_of([&] {
                  actor_context_extent(result, true, {{}, host.node, {}});
              }),
              "Actor context host is incomplete");
    // With the flag off even an empty host is accepted, because the call returns before it looks
    // at the host.
    actor_context_extent(result, false, {});
    EXPECT_EQ(result[0], 7.0f);

    // The count is refused before any node is read; 65,536 is accepted.
    int reads = 0;
    const auto counting = [&](std::uint64_t) {
        ++reads;
        return ActorModelContextNode{};
    };
    EXPECT_EQ(error_of([&] {
                  actor_context_extent(
                      result, true,
                      {[] { return std::uint64_t(kActorContextMaxNodes + 1); }, counting, {}});
              }),
              "Actor context node count exceeds bounded extent");
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(result[0], 7.0f);
    actor_context_extent(result, true,
                         {[] { return std::uint64_t(kActorContextMaxNodes); }, counting, {}});
    EXPECT_EQ(reads, 2 * int(kActorContextMaxNodes));  // the bounds pass and the centre pass
    // The default nodes are neither in the bounds nor weighted, so the box keeps its inverted
    // start and the centre is the origin with w = 1.
    EXPECT_EQ(result,
              (ActorContextResult{kActorContextFloatMax, kActorContextFloatMax,
                                  kActorContextFloatMax, 1, -kActorContextFloatMax,
                                  -kActorContextFloatMax, -kActorContextFloatMax, 1, 0, 0, 0, 1}));

    // Each of the four cases below holds a single node and has to end in this same message,
    // whichever pass meets the bad value.
    const std::string arithmetic = "Actor context requires finite normal-or-zero arithmetic";
    struct Case {
        const char* name;
        ActorModelContextNode node;
    };
    ActorModelContextNode big;
    big.in_bounds = 1;
    big.use_origin = 1;
    big.matrix[12] = 3.4e38f;
    // 3.4e38 + 1e38 is 4.4e38, above the largest float of about 3.4e38, although both operands are
    // finite.
    big.radius = 1e38f;  // the high corner overflows
    ActorModelContextNode denormal_radius;
    denormal_radius.in_bounds = 1;
    denormal_radius.use_origin = 1;
    // Normal floats begin at about 1.18e-38, so 1e-40 is refused as an operand before it is added
    // to a position.
    denormal_radius.radius = 1e-40f;
    ActorModelContextNode tiny;
    tiny.weight = 1e-20f;
    // 1e-20 * 1e-20 = 1e-40. The node is not marked for the bounds, so this failure comes from the
    // weighted sum of the centre.
    tiny.matrix[12] = 1e-20f;  // the product is subnormal
    ActorModelContextNode denormal_weight;
    denormal_weight.weight = -1e-40f;
    for (const Case& c :
         {Case{"overflow", big}, Case{"denormal radius", denormal_radius},
          Case{"subnormal product", tiny}, Case{"denormal weight", denormal_weight}}) {
        const std::vector<ActorModelContextNode> nodes{c.node};
        EXPECT_EQ(error_of([&] { actor_context_extent(result, true, context_host(nodes)); }),
                  arithmetic)
            << c.name;
    }
}

TEST(ActorContextExtent, BoundsAndCentre) {
    ActorModelContextNode sphere;
    sphere.in_bounds = 1;
    sphere.use_origin = 1;
    sphere.matrix[12] = 1;
    sphere.matrix[13] = 2;
    sphere.matrix[14] = 3;
    sphere.matrix[15] = 1;
    sphere.radius = 0.5f;
    sphere.weight = 1;
    ActorModelContextNode heavy;
    heavy.matrix[12] = 4;
    heavy.matrix[15] = 1;
    // This node has weight but is not in the bounds: it pulls the centre towards x = 4 while the
    // box must end at the sphere's 1.5.
    heavy.weight = 3;
    std::vector<ActorModelContextNode> nodes{sphere, heavy};
    ActorContextResult result{};
    actor_context_extent(result, true, context_host(nodes));
    // Weights 1 and 3 at x = 1 and x = 4 centre at 3.25.
    EXPECT_EQ(result, (ActorContextResult{0.5f, 1.5f, 2.5f, 1, 1.5f, 2.5f, 3.5f, 1, 3.25f, 0.5f,
                                          0.75f, 1}));

    ActorModelContextNode local;
    // The diagonal scales the point (1, 1, 1) to (2, 3, 4) and the last row adds 1 to each, which
    // gives (3, 4, 5). The node does not set use_origin, so its local point is used.
    local.matrix = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1};
    local.in_bounds = 1;
    local.local_point = {1, 1, 1, 1};
    local.weight = 2.0f;
    EXPECT_EQ(actor_context_node_point(local), (std::array<float, 4>{3, 4, 5, 1}));
    // Each element of the point weighs a row: the rows taken as columns
    // would give {30, 70, 110, 150}.
    ActorModelContextNode general = local;
    // The first element is 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13 = 90.
    general.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    general.local_point = {1, 2, 3, 4};
    EXPECT_EQ(actor_context_node_point(general), (std::array<float, 4>{90, 100, 110, 120}));
    // Operands past the quick range are checked step by step: a tiny factor
    // whose products stay normal passes, one whose product underflows fails.
    general.matrix[0] = 1e-30f;
    EXPECT_EQ(actor_context_node_point(general)[0], 1e-30f + 10.0f + 27.0f + 52.0f);
    general.local_point[0] = 1e-9f;  // 1e-39, below the normal range
    EXPECT_EQ(error_of([&] { actor_context_node_point(general); }),
              "Actor context requires finite normal-or-zero arithmetic");
    nodes = {local};
    actor_context_extent(result, true, context_host(nodes));
    // With no radius both corners are the transformed point (3, 4, 5). The centre is (1, 1, 1),
    // since it weighs the matrix's translation and not the local point.
    EXPECT_EQ(result, (ActorContextResult{3, 4, 5, 1, 3, 4, 5, 1, 1, 1, 1, 1}));
}

// The box corner by corner with every step checked (an infinite, NaN or
// subnormal value refused): what the extent's box gives, or fails on.
std::optional<std::array<float, 6>> box_checked_step_by_step(
    std::span<const ActorModelContextNode> nodes) {
    // Zero of either sign passes; std::isnormal alone would refuse it.
    const auto ok = [](float v) {
        return std::isfinite(v) && (v == 0.0f || std::isnormal(v));
    };
    std::array<float, 6> box{};
    for (int a = 0; a < 3; ++a) {
        box[a] = kActorContextFloatMax;
        box[3 + a] = -kActorContextFloatMax;
    }
    for (const ActorModelContextNode& node : nodes) {
        if (!node.in_bounds) continue;
        std::array<float, 4> p{};
        try {
            p = actor_context_node_point(node);
        } catch (const std::runtime_error&) {
            // An empty optional means that the extent must fail as well, so the caller can compare
            // failures as well as boxes.
            return std::nullopt;
        }
        const float r = node.radius;
        // The radius is checked before its sign is looked at. A NaN would otherwise fail the r > 0
        // test and pass as a point without a radius.
        if (!ok(r)) return std::nullopt;
        std::array<float, 4> lo = p, hi = p;
        if (r > 0.0f) {
            // The loop includes w, which gets no radius but is checked like the others, although
            // the box stores just three axes.
            for (int a = 0; a < 4; ++a) {
                lo[a] = p[a] - (a < 3 ? r : 0.0f);
                hi[a] = p[a] + (a < 3 ? r : 0.0f);
                if (!ok(lo[a]) || !ok(hi[a])) return std::nullopt;
            }
        }
        for (int a = 0; a < 3; ++a) {
            // The strict comparison keeps the earlier value on a tie. Since -0 < +0 is false, the
            // first zero's sign survives, and the test compares the bits.
            if (lo[a] < box[a]) box[a] = lo[a];
            if (hi[a] > box[3 + a]) box[3 + a] = hi[a];
        }
    }
    return box;
}

// The extent's box has the bits of the box checked step by step over 20,000
// node lists whose points and radii are of every kind (a figure's, zeros of
// both signs, the bounds of the range the lanes take and just past them,
// huge, subnormal and non-finite), or fails where that one does.
TEST(ActorContextExtent, BoxesOfEveryKindMatchTheBoxCheckedStepByStep) {
    std::mt19937 random(252);
    // The limits 2^-51 and 2^62 come with a neighbour on the other side. Two factors of 2^62 make
    // 2^124, and four such products 2^126, still finite; two factors of 2^-51 make 2^-102, still
    // normal.
    const float kinds[] = {0.0f,
                           -0.0f,
                           0.25f,
                           std::ldexp(1.0f, -51),
                           std::nextafter(std::ldexp(1.0f, -51), 0.0f),
                           std::nextafter(std::ldexp(1.0f, 62), 0.0f),
                           std::ldexp(1.0f, 62),
                           3e38f,
                           1e-40f,
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    const auto figure = [&random] {
        return std::uniform_real_distribution<float>(-40.0f, 40.0f)(random);
    };
    const auto any = [&] {
        // About one value in three is taken from the table above and the rest are ordinary; the
        // next line flips the sign of half of them, so infinities and zeros come with both signs.
        const float v = random() % 3 == 0 ? kinds[random() % std::size(kinds)] : figure();
        return random() % 2 ? -v : v;
    };
    // Comparing bit patterns tells -0 from +0, which operator== on floats would treat as equal.
    const auto bits = [](std::span<const float> v) {
        std::vector<std::uint32_t> out;
        for (float f : v) out.push_back(std::bit_cast<std::uint32_t>(f));
        return out;
    };
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        // One round in four, 5,000 in total, may receive unusual values; the other rounds stay
        // within a figure's ordinary size.
        const bool unusual = round % 4 == 0;
        std::vector<ActorModelContextNode> nodes(1 + random() % 12);
        for (ActorModelContextNode& node : nodes) {
            for (float& v : node.matrix) v = figure() / 40.0f;
            node.matrix[12] = figure();
            node.matrix[13] = figure();
            node.matrix[14] = figure();
            node.matrix[15] = 1.0f;
            node.local_point = {figure() / 8.0f, figure() / 8.0f, figure() / 8.0f, 1.0f};
            node.in_bounds = random() % 5 != 0;
            node.use_origin = random() % 3 == 0;
            node.radius = random() % 4 == 0 ? 0.0f : std::fabs(figure()) / 40.0f;
            if (unusual) {
                if (random() % 2) node.radius = any();
                // Index 12 to 14 picks one axis of the translation. Element 15 keeps its 1, so the
                // unusual values enter through x, y or z.
                if (random() % 2) node.matrix[12 + random() % 3] = any();
                if (random() % 3 == 0) node.local_point[random() % 3] = any();
            }
        }
        const auto want = box_checked_step_by_step(nodes);
        ActorContextResult result{};
        const std::string error = error_of([&] { actor_context_extent(result, nodes); });
        if (!want) {
            // Only the fact of an error is required here; which value was refused first is left
            // open.
            ASSERT_FALSE(error.empty()) << "round " << round;
            continue;
        }
        // No node has a weight, so the centre reads nothing that could fail.
        ASSERT_EQ(error, "") << "round " << round;
        // Elements 3 and 7 are the corners' w and have no counterpart in the six-value box, so
        // they are skipped.
        const std::array<float, 6> got = {result[0], result[1], result[2],
                                          result[4], result[5], result[6]};
        ASSERT_EQ(bits(got), bits(*want)) << "round " << round;
        ++compared;
    }
    // Ordinary rounds can supply 15,000 comparisons at most, so this also demands that some rounds
    // with unusual values were compared and did not merely fail on both sides.
    EXPECT_GT(compared, 15000);
}

TEST(ActorContextExtent, DirtyNodesAreRefreshedOnce) {
    ActorModelContextNode stale;
    stale.dirty = 1;
    stale.in_bounds = 1;
    stale.use_origin = 1;
    stale.matrix[12] = 100;
    std::vector<int> refreshed;
    std::vector<float> building_min_x;
    int asked = 0;
    ActorContextHost host;
    host.node_count = [] { return std::uint64_t(1); };
    host.node = [&](std::uint64_t) {
        ActorModelContextNode node = stale;
        // The x position counts the answers, so a box or centre shows which answer it was made
        // from.
        node.matrix[12] = float(++asked);
        return node;  // still dirty on the second answer
    };
    ActorContextResult result{};
    EXPECT_EQ(error_of([&] { actor_context_extent(result, true, host); }),
              "Actor context dirty node has no refresh host");
    // The failed call above has already asked for the node, so the count starts again before the
    // measured run.
    asked = 0;
    host.refresh = [&](std::uint64_t index, ActorContextResult& building) {
        refreshed.push_back(int(index));
        building_min_x.push_back(building[0]);  // the record being built
    };
    actor_context_extent(result, true, host);
    EXPECT_EQ(refreshed, (std::vector<int>{0, 0}));  // once in each pass
    // Each pass asks, finds the node dirty, refreshes it and asks again. The second answer is used
    // even though it is still dirty, which keeps a node that stays dirty from looping for ever.
    EXPECT_EQ(asked, 4);
    // At the first refresh the box is still at its start value; at the second the bounds pass has
    // finished and its low x is 2.
    EXPECT_EQ(building_min_x, (std::vector<float>{kActorContextFloatMax, 2.0f}));
    EXPECT_EQ(result[0], 2.0f);  // the second answer of the bounds pass
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

TEST(DefaultActorBounds, StandardSphereTable) {
    // Node i at (i, -i, 2i); node 1 (not in the table) far away.
    std::vector<NodeMatrix> skeleton(21,
                                     NodeMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (std::size_t i = 0; i < skeleton.size(); ++i) {
        const float f = static_cast<float>(i);
        skeleton[i][12] = f;
        skeleton[i][13] = -f;
        skeleton[i][14] = 2.0f * f;
    }
    // Node 1 has no sphere, so this x of 100 must not appear in the box; it appears below once the
    // attachment is put on the node.
    skeleton[1][12] = 100.0f;
    const float r20 = 2.0f / 3.0f;
    const ActorBounds box = default_actor_context_bounds(skeleton);
    // Node 20 at (20, -20, 40) with radius 2/3 gives the outer ends; the ends at 0.75 lie around
    // node 0 at the origin.
    EXPECT_EQ(box.min, (std::array<float, 4>{-0.75f, -20.0f - r20, -0.75f, 1}));
    EXPECT_EQ(box.max, (std::array<float, 4>{20.0f + r20, 0.75f, 40.0f + r20, 1}));

    const ActorAttachment hand{1, 0, 0, 0};
    const ActorBounds grown = default_actor_bounds(skeleton, hand);
    const ActorBounds explicit_table = actor_bounds(skeleton, kStandardHumanBoundSpheres, hand);
    EXPECT_EQ(grown.max, explicit_table.max);
    // The attachment's centre is node 1's x of 100, and its cube adds 0.3.
    EXPECT_EQ(grown.max[0], 100.3f);

    // Twenty nodes end at index 19, so the table's node 20 has nothing to refer to.
    skeleton.pop_back();
    EXPECT_EQ(test::error_of([&] { (void)default_actor_context_bounds(skeleton); }),
              "Human bound-sphere node outside the skeleton node collection (001af330)");
}

}  // namespace
}  // namespace tovik
