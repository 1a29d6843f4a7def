#pragma once
// The level's path nodes, built once from the population's node records and
// shared read-only by every NPC of the level. Other objects name a node by
// its handle, 0xE0000000 + node index. Every index that comes from outside
// (links, route buffers, messages) is tested here, so a bad one stops with
// "NPC path: node index N out of range" instead of reading past the table.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

struct PopulationNode;

using NpcVec4 = std::array<float, 4>;

inline constexpr std::uint64_t kNpcNodeHandleBase = 0xE0000000u;

// Node flag bits the follower and the route search read.
inline constexpr std::uint32_t kNpcNodeChain = 0x08;      // walked one after the other by links
inline constexpr std::uint32_t kNpcNodeChainHold = 0x80;  // a chain end stays the current node

struct NpcNodeLink {
    std::int32_t target = -1;
    std::int32_t value = 0;  // handed to the NPC when it starts along the link
    bool operator==(const NpcNodeLink&) const = default;
};

struct NpcPathNode {
    std::array<float, 3> position{};
    std::uint32_t flags = 0;
    std::vector<NpcNodeLink> links;
    std::int32_t region = -1;
    // 0 none, 1 always eligible, 3 and above: a world object decides.
    std::uint8_t association_kind = 0;
    std::int32_t association_object = 0;
    std::uint32_t id_word = 0;
    float yaw = 0.0f;
    float spare = 0.0f;  // kept with the record; no NPC routine reads it
};

// The host's test of a node's associated object: (object, kind - 1, node).
using NpcNodeEligibility =
    std::function<bool(std::int32_t object, std::int32_t kind, std::int32_t node)>;

class NpcNodeGraph {
public:
    std::vector<NpcPathNode> nodes;
    // Per node, links added after building (may be shorter than `nodes`).
    std::vector<std::vector<NpcNodeLink>> extra_links;

    std::int32_t node_count() const { return static_cast<std::int32_t>(nodes.size()); }
    const NpcPathNode& node(std::int32_t index) const;
    std::optional<std::int32_t> node_of_handle(std::uint64_t handle) const;
    // x, y, z with w = 1.0.
    NpcVec4 node_position(std::int32_t index) const;
    // The target of the first link of `index` with that value; -1 when none.
    std::int32_t link_with_value(std::int32_t index, std::int32_t value) const;
    // The target of the first link of `index` that leads to a chain node; -1 when none.
    std::int32_t first_chain_link(std::int32_t index) const;
    // Missing eligibility for an object-associated node: "NPC AI: the eligibility
    // of a node's association object (+60) is not known to the host".
    bool node_association_eligible(std::int32_t index, const NpcNodeEligibility& eligibility) const;
};

// One node per record, in file order: word 1 holds the flags, word 2 the
// region, word 3 the association number; references are links {target
// record, link value}. A link target outside the records: "NPC nodes: a link
// target outside the node collection".
NpcNodeGraph build_node_graph(const std::vector<PopulationNode>& records);

}  // namespace tovik
