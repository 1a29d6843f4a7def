/*
 * Turns the level's node records into a table addressed by index and answers lookups on it.
 * build_node_graph copies the records in order and rejects a link that points outside them. The
 * queries then go through node(), which throws on a bad index, while a search that merely finds no
 * matching link answers -1. Whether a node tied to a world object may be used is left to a
 * callback from the caller.
 */
#include "npc_node_graph.h"

#include <stdexcept>
#include <string>

#include "population.h"

namespace tovik {

const NpcPathNode& NpcNodeGraph::node(std::int32_t index) const {
    if (index < 0 || index >= node_count()) {
        throw std::runtime_error("NPC path: node index " + std::to_string(index) + " out of range");
    }
    return nodes[static_cast<std::size_t>(index)];
}

std::optional<std::int32_t> NpcNodeGraph::node_of_handle(std::uint64_t handle) const {
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // handle. 0xE0000003 gives node 3 when at least four nodes exist.
    if (handle < kNpcNodeHandleBase || handle - kNpcNodeHandleBase >= nodes.size())
        return std::nullopt;
    return static_cast<std::int32_t>(handle - kNpcNodeHandleBase);
}

NpcVec4 NpcNodeGraph::node_position(std::int32_t index) const {
    const NpcPathNode& n = node(index);
    return {n.position[0], n.position[1], n.position[2], 1.0f};
}

std::int32_t NpcNodeGraph::link_with_value(std::int32_t index, std::int32_t value) const {
    for (const NpcNodeLink& link : node(index).links) {
        if (link.value == value) {
            node(link.target);
            return link.target;
        }
    }
    return -1;
}

std::int32_t NpcNodeGraph::first_chain_link(std::int32_t index) const {
    for (const NpcNodeLink& link : node(index).links) {
        if ((node(link.target).flags & kNpcNodeChain) != 0) return link.target;
    }
    return -1;
}

bool NpcNodeGraph::node_association_eligible(std::int32_t index,
                                             const NpcNodeEligibility& eligibility) const {
    const NpcPathNode& n = node(index);
    // Kind 1 needs no callback, and kinds 0 and 2 are refused without one. A node built with an
    // association has kind 3, so the callback receives 2.
    if (n.association_kind == 1) return true;
    if (n.association_kind < 3) return false;
    if (!eligibility) {
        throw std::runtime_error(
            "NPC AI: the eligibility of a node's association object (+60) is not known to the "
            "host");
    }
    return eligibility(n.association_object, n.association_kind - 1, index);
}

NpcNodeGraph build_node_graph(const std::vector<PopulationNode>& records) {
    NpcNodeGraph graph;
    graph.nodes.reserve(records.size());
    for (const PopulationNode& record : records) {
        NpcPathNode n;
        n.position = {record.position.x, record.position.y, record.position.z};
        n.flags = record.value_c;
        n.region = static_cast<std::int32_t>(record.value_a);
        n.id_word = record.id;
        n.yaw = node_yaw(record);
        const auto association = static_cast<std::int32_t>(record.value_b);
        if (association >= 0) {
            n.association_kind = 3;
            // The upper 16 bits come from the record's own id: association 5 in a record with id
            // 0x00120034 becomes 0x00120005.
            n.association_object = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(association) | (record.id & 0xFFFF0000u));
        }
        n.links.reserve(record.references_a.size());
        for (const PopulationReference& link : record.references_a) {
            if (link.first >= records.size()) {
                throw std::runtime_error("NPC nodes: a link target outside the node collection");
            }
            n.links.push_back(
                {static_cast<std::int32_t>(link.first), static_cast<std::int32_t>(link.second)});
        }
        graph.nodes.push_back(std::move(n));
    }
    return graph;
}

}  // namespace tovik
