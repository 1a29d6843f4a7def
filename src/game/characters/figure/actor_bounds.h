#pragma once
// Queries over a character's skeleton node matrices: the weighted centroid of
// a human model, the box around bound spheres placed on nodes, and that box
// grown by an attachment point.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovik {

using NodeMatrix = std::array<float, 16>;

struct HumanBoundSphere {
    std::uint32_t node = 0;
    float radius = 0.0f;
};

struct ActorBounds {
    std::array<float, 4> min{};  // x, y, z, 1
    std::array<float, 4> max{};  // x, y, z, 1
};

struct ActorAttachment {
    std::uint64_t node = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The bound spheres every caller passes for a human skeleton.
inline constexpr std::array<HumanBoundSphere, 12> kStandardHumanBoundSpheres = {{
    {0, 0.75f},
    {4, 5.0f / 12.0f},
    {6, 5.0f / 12.0f},
    {12, 0.75f},
    {16, 0.75f},
    {14, 1.0f},
    {13, 1.0f / 3.0f},
    {15, 1.0f / 3.0f},
    {17, 1.0f / 3.0f},
    {18, 1.0f / 3.0f},
    {19, 2.0f / 3.0f},
    {20, 2.0f / 3.0f},
}};

// One weight per node: zero except the ten trunk, head and limb nodes.
std::vector<float> human_centroid_weights(std::size_t node_count);


// The box around the spheres' nodes (each widened by its radius); an empty
// table leaves min at +3.4028235e38 and max at -3.4028235e38.
ActorBounds actor_context_bounds(std::span<const NodeMatrix> matrices,
                                 std::span<const HumanBoundSphere> spheres);

// actor_context_bounds grown by the cube of half-size 0.3 around the
// attachment point, when there is one.
ActorBounds actor_bounds(std::span<const NodeMatrix> matrices,
                         std::span<const HumanBoundSphere> spheres,
                         const std::optional<ActorAttachment>& attachment);

// The same over the standard human bound-sphere table (the shadows and the
// loadout figure use these).
ActorBounds default_actor_context_bounds(std::span<const NodeMatrix> matrices);

// default_actor_context_bounds(matrices) and the weighted mean of the nodes'
// translation rows (w = 1; (0, 0, 0, 1) when no node has a weight), from one
// pass over the nodes.
struct ActorBoundsAndCentroid {
    ActorBounds box;
    std::array<float, 4> centroid{};
};
ActorBoundsAndCentroid human_bounds_and_centroid(std::span<const NodeMatrix> matrices,
                                                 std::span<const float> weights);
ActorBounds default_actor_bounds(std::span<const NodeMatrix> matrices,
                                 const std::optional<ActorAttachment>& attachment);

}  // namespace tovik
