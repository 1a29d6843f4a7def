// A peer's NPC transfer record over any bytes (zeros past the input's end),
// read into a fresh AI record and perception as the console taking the NPC
// over does, with a link that knows a few objects and a route manager over a
// four-node line whose route the record may ask to rebuild. A record is
// taken or refused with an "NPC " message; what was taken keeps its route
// within the nodes the level has, and writes back as a record.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "npc_ai_component.h"
#include "npc_node_graph.h"
#include "npc_perception.h"
#include "npc_route_manager.h"
#include "npc_transfer_record.h"

namespace {

tovik::NpcNodeGraph line_graph() {
    tovik::NpcNodeGraph graph;
    for (int i = 0; i < 4; ++i) {
        tovik::NpcPathNode node;
        node.position = {static_cast<float>(i) * 2.0f, 0.0f, 0.0f};
        node.region = 0;
        if (i > 0) node.links.push_back({i - 1, 0});
        if (i < 3) node.links.push_back({i + 1, 0});
        graph.nodes.push_back(node);
    }
    return graph;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tovik::NpcNodeGraph graph = line_graph();
    tovik::NpcTransferRecord record{};
    std::memcpy(record.data(), data, std::min(size, record.size()));
    tovik::NpcTransferLink link;
    link.handle_live = [](std::uint64_t object, std::int32_t identity) {
        return object != 0 && object == static_cast<std::uint64_t>(identity) + 0x1000;
    };
    // Identities 0..15 name objects of this level; any other none.
    link.lookup = [](std::int32_t identity) -> std::uint64_t {
        return identity >= 0 && identity < 16 ? static_cast<std::uint64_t>(identity) + 0x1000 : 0;
    };
    link.target_known = [](std::uint64_t object) { return (object & 1) != 0; };
    link.target_add = [](std::uint64_t) {};
    tovik::NpcRouteManager routes(&graph, nullptr);
    tovik::NpcAiComponent component;
    tovik::NpcPerception perception;
    try {
        tovik::read_transfer(record, component, perception, link, &routes);
    } catch (const std::runtime_error& e) {
        if (!std::string_view(e.what()).starts_with("NPC ")) __builtin_trap();
        return 0;
    }
    if (perception.entries.size() > 4) __builtin_trap();
    if (component.path.route) {
        for (const std::int32_t node : component.path.route->nodes)
            if (node < 0 || node >= graph.node_count()) __builtin_trap();
    }
    try {
        tovik::NpcTransferRecord again{};
        tovik::write_transfer(component, perception, link, again);
    } catch (const std::runtime_error& e) {
        if (!std::string_view(e.what()).starts_with("NPC ")) __builtin_trap();
    }
    return 0;
}
