/*
 * Holds fixed path nodes and links for two levels and splices them into a loaded node graph.
 * coop_overlay_for_level picks the table; coop_build_overlay appends its nodes behind the level's,
 * then turns each link's two IDs into indices and checks the link before storing it. Nodes must go
 * in before links, because a link may name a node of either set. The level node count taken at
 * entry separates the two sets from then on. A broken table ends in an exception from
 * overlay_fail.
 */
#include "coop_overlay.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

// k starts at 1: the base itself is not accepted as an overlay ID.
constexpr std::uint32_t overlay_id(std::uint32_t k) { return kCoopOverlayIdBase + k; }

[[noreturn]] void overlay_fail(const std::string& what) {
    throw std::runtime_error("Coop overlay: " + what);
}

CoopOverlay toronto1_overlay() {
    CoopOverlay overlay;
    // Row order gives the IDs: the first row becomes overlay_id(1), the 24th overlay_id(24), and
    // the links below rely on those numbers. A row inserted in the middle would shift every later
    // node under its links.
    const struct {
        float x, y, z;
        std::int32_t region;
    } nodes[] = {
        {-32.2f, 117.7f, 0.85f, 15},  {-56.9f, 117.9f, 0.88f, 15},  {-57.2f, 110.5f, 0.9f, 15},
        {-50.6f, 110.2f, 0.88f, 15},  {-47.5f, 110.9f, 5.98f, 15},  {-44.9f, 109.6f, 6.5f, 15},
        {-40.3f, 109.9f, 18.01f, 6},  {-39.5f, 118.8f, 18.01f, 6},  {-54.9f, 120.0f, 18.03f, 6},
        {-57.0f, 104.3f, 18.03f, 6},  {-401.5f, -61.5f, 2.21f, 33}, {-401.0f, -79.5f, 2.21f, 33},
        {-400.3f, -83.4f, 2.21f, 33}, {-398.0f, -83.6f, 2.21f, 33}, {-393.1f, -83.5f, 2.59f, 33},
        {-391.0f, -84.6f, 2.3f, 33},  {-390.8f, -88.7f, 1.91f, 33}, {-390.9f, -93.3f, 1.52f, 33},
        {-392.3f, -96.8f, 1.45f, 33}, {-394.6f, -97.0f, 1.41f, 33}, {-397.0f, -98.0f, 1.0f, 33},
        {-398.0f, -101.3f, 0.92f, 33}, {-398.2f, -107.5f, 0.82f, 33},
        {-410.7f, -99.6f, 0.83f, 33},
    };
    std::uint32_t k = 0;
    for (const auto& node : nodes) {
        overlay.nodes.push_back({overlay_id(++k), node.x, node.y, node.z, node.region});
    }
    // One call makes one direction only; a connection usable both ways takes two calls.
    const auto link = [&overlay](std::uint32_t from, std::uint32_t to, std::int32_t code = 2) {
        overlay.links.push_back({from, to, code});
    };
    const auto o = overlay_id;
    link(135974, o(1));
    link(135975, o(1));
    link(o(1), 135974);
    link(o(1), 135975);
    link(o(1), o(2));
    link(o(2), o(1));
    link(o(2), o(3));
    link(o(3), o(2));
    link(o(3), o(4));
    link(o(4), o(3));
    // From node 4 to node 7 the links run upward only: z goes 0.88, 5.98, 6.5, 18.01 with codes 4,
    // 2 and 3, and no link leads back down.
    link(o(4), o(5), 4);
    link(o(5), o(6));
    link(o(6), o(7), 3);
    link(o(7), o(8));
    link(o(8), o(7));
    link(o(8), o(9));
    link(o(9), o(8));
    link(o(9), o(10));
    link(o(10), o(9));
    link(o(10), 135889);
    link(135889, o(10));
    link(o(11), o(12));
    link(o(12), o(11));
    link(o(12), o(13));
    link(o(13), o(12));
    // Ten pairs, 13-14 to 22-23; the loop stops at 22 because the body reaches k2 + 1.
    for (std::uint32_t k2 = 13; k2 < 23; ++k2) {  // the crawl, both ways
        link(o(k2), o(k2 + 1), 8);
        link(o(k2 + 1), o(k2), 8);
    }
    link(o(23), o(24));
    link(o(24), o(23));
    link(o(24), 136131);
    link(136131, o(24));
    link(o(24), 136134);
    link(136134, o(24));
    return overlay;
}

CoopOverlay toronto2_overlay() {
    const std::uint32_t one = overlay_id(1);
    // A hub: the single overlay node is linked both ways with three level nodes, so a route
    // between two of them can pass through it.
    return {{{one, -136.1f, -249.1f, 5.42f, 158}},
            {{202171, one, 2},
             {one, 202171, 2},
             {one, 202170, 2},
             {202170, one, 2},
             {one, 202169, 2},
             {202169, one, 2}}};
}

// Linear search; if an ID occurs twice, the lowest index wins.
std::optional<std::int32_t> first_node_with_id(const NpcNodeGraph& graph, std::uint32_t id) {
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        if (graph.nodes[static_cast<std::size_t>(i)].id_word == id) return i;
    }
    return std::nullopt;
}

}  // namespace

const CoopOverlay* coop_overlay_for_level(std::string_view level) {
    // Both tables are built on the first call, whichever level is asked for, and live until the
    // program ends, so the returned pointers stay valid.
    static const CoopOverlay toronto1 = toronto1_overlay();
    static const CoopOverlay toronto2 = toronto2_overlay();
    if (level == "TORONTO1") return &toronto1;
    if (level == "TORONTO2") return &toronto2;
    return nullptr;
}

std::int32_t coop_build_overlay(NpcNodeGraph& graph, const CoopOverlay& overlay) {
    const std::int32_t count = graph.node_count();
    // This also stops a second overlay on the same graph, since nodes appended by the first
    // already have IDs above the base.
    for (const NpcPathNode& node : graph.nodes) {
        if (node.id_word > kCoopOverlayIdBase) {
            overlay_fail("NOD node " + std::to_string(node.id_word) + " uses an overlay ID");
        }
    }
    for (const CoopOverlayNode& record : overlay.nodes) {
        if (record.id <= kCoopOverlayIdBase) {
            overlay_fail("node ID " + std::to_string(record.id) + " is not an overlay ID");
        }
        // Searching the appended nodes is enough: level IDs were just shown to be no higher than
        // the base, and record.id is above it.
        for (std::size_t i = static_cast<std::size_t>(count); i < graph.nodes.size(); ++i) {
            if (graph.nodes[i].id_word == record.id) {
                overlay_fail("node " + std::to_string(record.id) + " twice");
            }
        }
        NpcPathNode node;
        node.position = {record.x, record.y, record.z};
        node.flags = 0x80;
        node.region = record.region;
        node.id_word = record.id;
        graph.nodes.push_back(std::move(node));
    }
    // One list per level node, indexed like graph.nodes; overlay nodes keep their links in
    // themselves.
    graph.extra_links.resize(static_cast<std::size_t>(count));
    for (const CoopOverlayLink& link : overlay.links) {
        if (link.code != 2 && link.code != 3 && link.code != 4 && link.code != 8) {
            overlay_fail("link type " + std::to_string(link.code));
        }
        const std::optional<std::int32_t> from = first_node_with_id(graph, link.from);
        if (!from) overlay_fail("no node " + std::to_string(link.from));
        const std::optional<std::int32_t> to = first_node_with_id(graph, link.to);
        if (!to) overlay_fail("no node " + std::to_string(link.to));
        if (*from < count && *to < count) overlay_fail("a link between two NOD nodes");
        const auto& a = graph.nodes[static_cast<std::size_t>(*from)].position;
        const auto& b = graph.nodes[static_cast<std::size_t>(*to)].position;
        const float dx = a[0] - b[0];
        const float dy = a[1] - b[1];
        const float dz = a[2] - b[2];
        // Written as a negation so that a NaN distance fails as well; exactly 2.0 is also refused.
        // Nodes 13 and 14 of the first table differ by 2.3, 0.2 and 0, about 2.31, and pass.
        if (!(std::sqrt(dx * dx + dy * dy + dz * dz) > 2.0f)) {
            overlay_fail("link " + std::to_string(link.from) + " -> " + std::to_string(link.to) +
                         " is not longer than 2.0");
        }
        // Only the target needs a region; the node a link starts from is not tested.
        if (graph.nodes[static_cast<std::size_t>(*to)].region < 0) {
            overlay_fail("link to node " + std::to_string(link.to) + " of no region");
        }
        const NpcNodeLink added{*to, link.code};
        if (*from < count) {
            graph.extra_links[static_cast<std::size_t>(*from)].push_back(added);
        } else {
            graph.nodes[static_cast<std::size_t>(*from)].links.push_back(added);
        }
    }
    return count;
}

}  // namespace tovik
