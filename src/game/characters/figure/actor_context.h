#pragma once
// The extent of an actor's body from its posed skeleton: the box enclosing its
// bound points and the weighted centre of its nodes, both worked out with the
// console's single-precision rules (every operand and intermediate result
// finite and normal or zero, anything else an error, never a silent result).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace tovik {

struct ActorModelContextNode {
    std::array<float, 16> matrix{};  // row-major, translation in elements 12..15
    std::uint8_t dirty = 0;          // 1: refresh the node before use
    std::uint8_t in_bounds = 0;      // 1: the node's point takes part in the box
    std::uint8_t use_origin = 0;     // 1: the point is the translation row
    std::array<float, 4> local_point{};
    float radius = 0.0f;  // 0 or less: a bare point
    float weight = 0.0f;  // 0 leaves the node out of the centroid
};

// Box min (0..3), box max (4..7), centroid (8..11).
using ActorContextResult = std::array<float, 12>;

// How the extent reaches the model's nodes. Refresh brings a dirty node up to
// date and is needed only when a node comes back dirty; it is handed the
// record being built.
struct ActorContextHost {
    std::function<std::uint64_t()> node_count;
    std::function<ActorModelContextNode(std::uint64_t index)> node;
    std::function<void(std::uint64_t index, ActorContextResult& building)> refresh;
};

inline constexpr std::size_t kActorContextMaxNodes = 65536;
inline constexpr float kActorContextFloatMax = 3.4028235e38f;

// The node's world point: its translation row, or its local point carried
// through its matrix, every factor, product and partial sum checked.
std::array<float, 4> actor_context_node_point(const ActorModelContextNode& node);

// Node `index`, refreshed once and asked for again when it comes back dirty.
ActorModelContextNode actor_context_node(const ActorContextHost& host, std::uint64_t index,
                                         ActorContextResult& building);

// Fills `result` when `enabled` (otherwise leaves it as it is). The record is
// written only at the end, so a failure leaves the caller's values.
void actor_context_extent(ActorContextResult& result, bool enabled, const ActorContextHost& host);
// The same over a list of nodes that are all up to date (a dirty one fails,
// as with a host without its refresh), without a call per node.
void actor_context_extent(ActorContextResult& result, std::span<const ActorModelContextNode> nodes);

}  // namespace tovik
