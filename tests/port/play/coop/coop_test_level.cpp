/*
 * Builds small node graphs by hand and answers the breadcrumb host's questions from plain test
 * data. Nodes come first, links then use the returned indexes, and reserve takes the node count at
 * that moment as its base. The host callbacks read walls and region at call time, so a test may
 * change them after host().
 */
#include "coop_test_level.h"

#include <sstream>

namespace tovik::test {

namespace {

float coop_test_cross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

bool coop_test_segments_cross(float px, float py, float qx, float qy,
                              const CoopTestLevel::Wall& w) {
    const float rx = qx - px, ry = qy - py;
    const float sx = w.x1 - w.x0, sy = w.y1 - w.y0;
    const float denominator = coop_test_cross(rx, ry, sx, sy);
    // Parallel or zero-length segments count as not crossing, even when they overlap.
    if (denominator == 0.0f) return false;
    // From (0,0) to (10,0) with a wall (5,-1)-(5,1), the denominator is 20 and t = u = 0.5.
    // Touching an end also blocks.
    const float t = coop_test_cross(w.x0 - px, w.y0 - py, sx, sy) / denominator;
    const float u = coop_test_cross(w.x0 - px, w.y0 - py, rx, ry) / denominator;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

}  // namespace

std::int32_t CoopTestLevel::add_node(float x, float y, float z, std::uint32_t id) {
    NpcPathNode n;
    n.position = {x, y, z};
    n.flags = kCoopNavFlag;
    n.region = 0;
    // Id 0 asks for 1000 plus the new node's index.
    n.id_word = id != 0 ? id : static_cast<std::uint32_t>(1000 + graph.nodes.size());
    graph.nodes.push_back(n);
    return graph.node_count() - 1;
}

void CoopTestLevel::link(std::int32_t a, std::int32_t b, std::int32_t type) {
    one_way(a, b, type);
    one_way(b, a, type);
}

void CoopTestLevel::one_way(std::int32_t a, std::int32_t b, std::int32_t type) {
    graph.nodes[static_cast<std::size_t>(a)].links.push_back({b, type});
}

void CoopTestLevel::reserve(const CoopPartnerTuning& tuning) {
    base_ = graph.node_count();
    coop_reserve_breadcrumb_room(graph, base_, tuning);
}

CoopBreadcrumbHost CoopTestLevel::host() {
    CoopBreadcrumbHost h;
    // Captures this, so the level must outlive the host and stay in place. Height is ignored.
    h.clear_line = [this](const NpcVec4& a, const NpcVec4& b) {
        ++clear_line_calls;
        for (const Wall& w : walls) {
            if (coop_test_segments_cross(a[0], a[1], b[0], b[1], w)) return false;
        }
        return true;
    };
    h.region = [this](const NpcVec4&) { return region; };
    return h;
}

NpcVec4 coop_point(float x, float y, float z) {
    return {x, y, z, 1.0f};
}

std::string coop_links_text(const NpcNodeGraph& graph, std::int32_t node) {
    std::ostringstream text;
    const char* gap = "";
    auto write = [&](const std::vector<NpcNodeLink>& links) {
        for (const NpcNodeLink& l : links) {
            text << gap << l.target << ":" << l.value;
            gap = " ";
        }
    };
    write(graph.nodes[static_cast<std::size_t>(node)].links);
    // extra_links may be shorter than nodes.
    if (static_cast<std::size_t>(node) < graph.extra_links.size()) {
        write(graph.extra_links[static_cast<std::size_t>(node)]);
    }
    return text.str();
}

}  // namespace tovik::test
