// A peer's NPC transfer record over any bytes (zeros past the input's end),
// read into a fresh AI record and perception as the console taking the NPC
// over does, with a link that knows a few objects and a route manager over a
// four-node line whose route the record may ask to rebuild. A record is
// taken or refused with an "NPC " message; what was taken keeps its route
// within the nodes the level has, and writes back as a record.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there
// records the owner's own writer makes (modes, a target known or not,
// perception entries of known and unknown identities, routes along the line
// both ways and ending at a point), so the fuzzer starts from records as a
// peer sends them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "npc_ai_component.h"
#include "npc_node_graph.h"
#include "npc_path_follower.h"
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

// Identities 0..15 name objects of this level (0x1000 + identity); any
// other none. Odd objects are known to the targets.
tovik::NpcTransferLink level_link() {
    tovik::NpcTransferLink link;
    link.handle_live = [](std::uint64_t object, std::int32_t identity) {
        return object != 0 && object == static_cast<std::uint64_t>(identity) + 0x1000;
    };
    link.lookup = [](std::int32_t identity) -> std::uint64_t {
        return identity >= 0 && identity < 16 ? static_cast<std::uint64_t>(identity) + 0x1000 : 0;
    };
    link.target_known = [](std::uint64_t object) { return (object & 1) != 0; };
    link.target_add = [](std::uint64_t) {};
    return link;
}

tovik::NpcAwarenessEntry entry(std::int32_t identity, float age) {
    tovik::NpcAwarenessEntry e;
    e.object = identity >= 0 && identity < 16 ? 0x1000u + static_cast<std::uint64_t>(identity) : 0;
    e.id = identity;
    e.id_copy = identity;
    e.position = {1.0f, 2.0f, 3.0f, 1.0f};
    e.reason = 4;
    e.age = age;
    e.seen = 1;
    return e;
}

// One owner's NPC as the writer hands it over: its mode, target, entries and
// route (nodes stored from the goal back; none: no route buffer yet).
struct Owner {
    const char* name;
    std::int32_t mode;
    std::int32_t target;  // -1: none
    std::vector<std::int32_t> entries;
    std::vector<std::int32_t> route;
    bool ends_at_point;
};

void write_seeds(const std::filesystem::path& folder) {
    const Owner owners[] = {
        {"writer_idle", 0, -1, {}, {}, false},
        {"writer_target_known", 1, 3, {3, 5}, {3, 2, 1, 0}, false},
        {"writer_target_unknown", 2, 40, {1, 40, 7, 9}, {0, 1, 2}, false},
        {"writer_route_back", 3, 2, {2}, {0, 1, 2, 3}, false},
        {"writer_route_to_point", 1, -1, {6, 8}, {2, 3}, true},
    };
    std::filesystem::create_directories(folder);
    const tovik::NpcTransferLink link = level_link();
    for (const Owner& o : owners) {
        tovik::NpcAiComponent c;
        tovik::NpcPerception perception;
        c.mode = o.mode;
        c.pending_mode = o.mode == 0 ? -1 : 3;
        c.team = 2;
        c.travel_speed = 0.75f;
        perception.target = o.target >= 0 && o.target < 16 ? 0x1000u + static_cast<std::uint64_t>(o.target) : 0;
        perception.target_id = o.target;
        perception.sight_range = 25.0f;
        for (std::size_t i = 0; i < o.entries.size(); ++i)
            perception.entries.push_back(entry(o.entries[i], 0.5f + static_cast<float>(i)));
        if (!o.route.empty()) {
            auto route = std::make_shared<tovik::NpcRouteBuffer>();
            route->active = 1;
            route->nodes = o.route;
            route->end_node = o.ends_at_point ? -1 : o.route.front();
            route->point = {2.0f * static_cast<float>(o.route.front()), 0.0f, 0.0f, 1.0f};
            route->point_valid = 1;
            route->capacity = 8;
            c.path.current_node = o.route.back();
            c.path.route = route;
        }
        tovik::NpcTransferRecord record{};
        tovik::write_transfer(c, perception, link, record);
        std::ofstream(folder / (std::string(o.name) + ".rec"), std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tovik::NpcNodeGraph graph = line_graph();
    tovik::NpcTransferRecord record{};
    // An empty input may come with no bytes at all (a null pointer).
    if (size != 0) std::memcpy(record.data(), data, std::min(size, record.size()));
    const tovik::NpcTransferLink link = level_link();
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
