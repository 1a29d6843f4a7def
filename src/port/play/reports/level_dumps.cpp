/*
 * Writes text dumps of chosen path nodes and population records to a stream, for looking up level
 * data by ID. Each print function first turns the requested set into a list of IDs, where a 0 in
 * the set asks for a whole listing, and then searches the level data for each ID in turn. An ID
 * without a match gets a line saying so, and an empty set prints nothing. The level data is only
 * read.
 */
#include "level_dumps.h"

#include <ostream>
#include <vector>

namespace tovik::play {

namespace {

// A 0 anywhere in the set overrides the other IDs: {0, 7} lists the whole graph in graph order,
// while {9, 7} gives 7, 9 because the set is sorted.
std::vector<std::uint32_t> node_ids(const NpcNodeGraph& graph, const std::set<std::uint32_t>& ids) {
    if (ids.count(0) == 0) return {ids.begin(), ids.end()};
    std::vector<std::uint32_t> all;
    for (const NpcPathNode& node : graph.nodes) all.push_back(node.id_word);
    return all;
}

// With 0 the IDs come out grouped by list, in the order of the appends below, and not sorted by
// number.
std::vector<std::uint32_t> object_ids(const Population& p, const std::set<std::uint32_t>& ids) {
    if (ids.count(0) == 0) return {ids.begin(), ids.end()};
    std::vector<std::uint32_t> all;
    for (const PopulationObject& o : p.objects) all.push_back(o.id);
    for (const PopulationHotbox& b : p.hotboxes) all.push_back(b.id);
    for (const PopulationNpc& n : p.npcs) all.push_back(n.id);
    for (const PopulationEventObject& e : p.event_objects) all.push_back(e.id);
    return all;
}

}  // namespace

void print_node_dump(const NpcNodeGraph& graph, const std::set<std::uint32_t>& ids, std::ostream& out) {
    for (const std::uint32_t id : node_ids(graph, ids)) {
        std::int32_t index = -1;
        // Links refer to nodes by index, so the search keeps the index for printing; the first
        // node with the ID wins.
        for (std::int32_t i = 0; i < graph.node_count(); ++i) {
            if (graph.node(i).id_word == id) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            out << "Node dump: no node " << id << "\n";
            continue;
        }
        const NpcPathNode& node = graph.node(index);
        // The stream keeps std::hex until it is reset, so std::dec must follow the flags or the
        // link count and later IDs would print in hex.
        out << "Node dump: " << id << " index " << index << " at " << node.position[0] << " "
            << node.position[1] << " " << node.position[2] << " bits 0x" << std::hex << node.flags
            << std::dec << " +7c " << node.links.size() << " links";
        // link.target is an index into the graph, not an ID. A link to index 3, whose node has ID
        // 120, with value 5 prints as " 120/5".
        for (const NpcNodeLink& link : node.links) {
            out << " " << graph.node(link.target).id_word << "/" << link.value;
        }
        out << "\n";
    }
}

void print_object_dump(const Population& p, const std::set<std::uint32_t>& ids, std::ostream& out) {
    for (const std::uint32_t id : object_ids(p, ids)) {
        // The loops below don't stop at a match, so an ID present in several lists prints a line
        // from each.
        bool found = false;
        for (const PopulationObject& o : p.objects) {
            if (o.id != id) continue;
            found = true;
            out << "Object dump: " << id << " kind " << o.kind << " asset '" << o.model
                << "' script '" << o.label << "' at " << o.position.x << " " << o.position.y << " "
                << o.position.z << "\n";
        }
        for (const PopulationHotbox& b : p.hotboxes) {
            if (b.id != id) continue;
            found = true;
            out << "Object dump: box " << id << " type " << b.type << " parameter " << b.value_a
                << (b.oriented ? " local " : " world ") << b.bounds_a.x << " " << b.bounds_a.y << " "
                << b.bounds_a.z << " .. " << b.bounds_b.x << " " << b.bounds_b.y << " "
                << b.bounds_b.z << " translation " << b.transform[9] << " " << b.transform[10]
                << " " << b.transform[11] << "\n";
        }
        for (const PopulationNpc& n : p.npcs) {
            if (n.id != id) continue;
            found = true;
            out << "Object dump: npc " << id << " model '" << n.model << "' at " << n.position.x
                << " " << n.position.y << " " << n.position.z << "\n";
        }
        for (const PopulationGenerator& g : p.generators) {
            if (g.id != id) continue;
            found = true;
            // The cast makes the enabled value print as a number; a character-sized type would be
            // streamed as a character.
            out << "Object dump: generator " << id << " '" << g.label << "' health " << g.value_a
                << " alive cap " << g.value_d << " total " << g.value_e << " interval "
                << g.scalar_a << " enabled " << static_cast<unsigned>(g.byte_a) << " spawn nodes";
            for (const std::uint32_t node : g.spawn_nodes) out << " " << node;
            out << "\n";
        }
        for (const PopulationEventObject& e : p.event_objects) {
            if (e.id != id) continue;
            found = true;
            out << "Object dump: nie " << id << " kind " << e.kind << " asset '" << e.label_b
                << "' group '" << e.name << "' children";
            for (const PopulationReference& child : e.references_a) {
                out << " " << child.first << ":" << child.second;
            }
            out << "\n";
        }
        if (!found) out << "Object dump: no object " << id << "\n";
    }
}

}  // namespace tovik::play
