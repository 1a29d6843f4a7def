#pragma once
// The actor context update: in one pass over a skeleton's node collection, the
// box enclosing its bound points and the weighted centroid of its nodes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tovik {

struct ActorModelContextNode {
    std::array<float, 16> matrix{};  // row-major, translation in elements 12..15
    std::uint8_t reserved = 0;
    std::uint8_t in_bounds = 0;   // 1: the node's point takes part in the box
    std::uint8_t use_origin = 0;  // 1: the point is the translation row
    std::array<float, 4> local_point{};
    float radius = 0.0f;  // 0 or less: a bare point
    float weight = 0.0f;  // 0 leaves the node out of the centroid
};

// Box min (0..3), box max (4..7), centroid (8..11).
using ActorContextResult = std::array<float, 12>;

inline constexpr std::size_t kActorContextMaxNodes = 65536;
inline constexpr float kActorContextFloatMax = 3.4028235e38f;

// Fills `result` when `update` is nonzero (0 leaves it as it is). Every
// product, sum and quotient must be finite and normal or zero.
void update_actor_context(ActorContextResult& result, int update,
                          const std::function<std::size_t()>& node_count,
                          const std::function<ActorModelContextNode(std::size_t)>& node_at);

}  // namespace tovik
