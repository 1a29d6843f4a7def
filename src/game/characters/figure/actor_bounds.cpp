/*
 * Measures a skeleton by turning its node matrices and bound spheres into a list of context nodes,
 * running actor_context_extent over it and cutting the flat result into a box and, where asked, a
 * centroid. The list is one buffer per thread, refilled by each measure, so a measure must be
 * finished before the next starts on that thread. An attachment is no part of that pass:
 * actor_bounds widens the finished box by it afterwards. Node indices are checked against the
 * skeleton before use, and a bad one throws.
 */
#include "actor_bounds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "actor_context.h"
#include "console_matrix.h"

namespace tovik {
namespace {

struct WeightEntry {
    std::size_t node;
    float weight;
};

// The weights need not add up to 1, because the extent pass divides by their sum. Here that is
// 3.45, so node 2 counts for 1.25 / 3.45, about 36 percent of the centroid.
constexpr std::array<WeightEntry, 10> kHumanCentroidWeights = {{
    {2, 1.25f},
    {5, 1.25f},
    {4, 0.25f},
    {6, 0.25f},
    {7, 0.05f},
    {11, 0.05f},
    {17, 0.15f},
    {18, 0.15f},
    {19, 0.025f},
    {20, 0.025f},
}};

ActorContextResult run_context(const std::vector<ActorModelContextNode>& nodes) {
    ActorContextResult result{};
    actor_context_extent(result, nodes);
    return result;
}

}  // namespace

// The highest node in the table is 20, so a skeleton needs at least 21 nodes; any smaller count
// throws, zero included.
std::vector<float> human_centroid_weights(std::size_t node_count) {
    std::vector<float> weights(node_count, 0.0f);
    for (const WeightEntry& entry : kHumanCentroidWeights) {
        // The console writes the table without a range check; a skeleton too
        // small for it is refused instead of written past.
        if (entry.node >= node_count)
            throw std::runtime_error(
                "Human centroid weights: table node outside the node collection (001af330 has no "
                "range "
                "check)");
        weights[entry.node] = entry.weight;
    }
    return weights;
}

namespace {

// The nodes of a bounds measure: every node by its origin, the spheres' nodes
// in the box. Every actor's bounds are measured a few times a frame: the
// list keeps its storage from one measure to the next on each thread.
std::vector<ActorModelContextNode>& sphere_nodes(std::span<const NodeMatrix> matrices,
                                                 std::span<const HumanBoundSphere> spheres) {
    thread_local std::vector<ActorModelContextNode> nodes;
    // Overwrites every slot with a default node, so no flag, radius or weight of the previous
    // measure carries over into this one.
    nodes.assign(matrices.size(), ActorModelContextNode{});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].matrix = matrices[i];
        nodes[i].use_origin = 1;
    }
    for (const HumanBoundSphere& sphere : spheres) {
        if (sphere.node >= nodes.size())
            throw std::runtime_error(
                "Human bound-sphere node outside the skeleton node collection (001af330)");
        // When two spheres name the same node the later radius replaces the earlier one, even if
        // it is smaller.
        ActorModelContextNode& node = nodes[sphere.node];
        node.in_bounds = 1;
        node.use_origin = 1;
        node.local_point = {0.0f, 0.0f, 0.0f, 1.0f};
        node.radius = sphere.radius;
    }
    return nodes;
}

// The result is laid out as min in 0 to 3, max in 4 to 7 and the centre in 8 to 11.
ActorBounds box_of(const ActorContextResult& result) {
    ActorBounds box;
    std::copy_n(result.begin(), 4, box.min.begin());
    std::copy_n(result.begin() + 4, 4, box.max.begin());
    return box;
}

}  // namespace

ActorBounds actor_context_bounds(std::span<const NodeMatrix> matrices,
                                 std::span<const HumanBoundSphere> spheres) {
    return box_of(run_context(sphere_nodes(matrices, spheres)));
}

ActorBoundsAndCentroid human_bounds_and_centroid(std::span<const NodeMatrix> matrices,
                                                 std::span<const float> weights) {
    // A reference to the thread's buffer, not a copy: the weights are written straight into it,
    // and the next measure on this thread resets them. The standard spheres reach node 20, so
    // fewer than 21 matrices throw here, before the weight count is compared.
    std::vector<ActorModelContextNode>& nodes = sphere_nodes(matrices, kStandardHumanBoundSpheres);
    if (matrices.size() != weights.size())
        throw std::runtime_error("Human centroid: one weight per node is required");
    // The box reads only the spheres' nodes and the mean only the weights: a
    // node carries both, and the one measure gives what two would.
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].weight = weights[i];
    const ActorContextResult result = run_context(nodes);
    return {box_of(result), {result[8], result[9], result[10], result[11]}};
}

ActorBounds actor_bounds(std::span<const NodeMatrix> matrices,
                         std::span<const HumanBoundSphere> spheres,
                         const std::optional<ActorAttachment>& attachment) {
    ActorBounds box = actor_context_bounds(matrices, spheres);
    // Without an attachment the box is returned as measured, and the checks below do not run.
    if (!attachment) return box;
    if (attachment->node >= matrices.size())
        throw std::runtime_error("Attachment node outside the skeleton node collection (0019f430)");
    const NodeMatrix& m = matrices[attachment->node];
    // Only the attachment's own matrix and offset are tested here, and only for being finite. The
    // sphere nodes' points and radii have already passed the extent pass, which refuses denormals
    // as well.
    const bool finite = std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); }) &&
                        std::isfinite(attachment->x) && std::isfinite(attachment->y) &&
                        std::isfinite(attachment->z);
    if (!finite) throw std::runtime_error("Actor bounds need finite node matrices and points");
    // With a zero offset the point is the node's translation row as it stands, and the transform
    // is skipped. Any non-zero component sends the offset through the whole matrix with w = 1.
    ConsoleVector point{m[12], m[13], m[14], m[15]};
    if (attachment->x != 0.0f || attachment->y != 0.0f || attachment->z != 0.0f)
        point = transform_vector_flushed(m, {attachment->x, attachment->y, attachment->z, 1.0f});
    for (int a = 0; a < 3; ++a) {
        const float lo = point[a] - 0.3f;
        const float hi = point[a] + 0.3f;
        // Finite inputs can still overflow inside the transform, so the results are tested again
        // before they reach the box.
        if (!std::isfinite(lo) || !std::isfinite(hi))
            throw std::runtime_error("Actor bounds need finite node matrices and points");
        // The box can only grow. If x runs from -0.5 to 0.5 and the point is at 0.9, lo is 0.6 and
        // hi 1.2, so x ends as -0.5 to 1.2. With no spheres the inverted starting box collapses
        // onto the cube itself. The w components are left alone.
        box.min[a] = std::min({box.min[a], lo, hi});
        box.max[a] = std::max({box.max[a], lo, hi});
    }
    return box;
}

ActorBounds default_actor_context_bounds(std::span<const NodeMatrix> matrices) {
    return actor_context_bounds(matrices, kStandardHumanBoundSpheres);
}

ActorBounds default_actor_bounds(std::span<const NodeMatrix> matrices,
                                 const std::optional<ActorAttachment>& attachment) {
    return actor_bounds(matrices, kStandardHumanBoundSpheres, attachment);
}

}  // namespace tovik
