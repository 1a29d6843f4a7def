/*
 * Builds node graphs and hotboxes from short specs for the partner tests; a node's graph index is
 * its place in the list, so links must name those places.
 */
#include "coop_fixture.h"

namespace tovik::test {

NpcNodeGraph coop_graph(const std::vector<CoopNodeSpec>& nodes) {
    NpcNodeGraph graph;
    for (const CoopNodeSpec& spec : nodes) {
        NpcPathNode node;
        node.position = {spec.x, spec.y, spec.z};
        node.flags = spec.flags;
        node.links = spec.links;
        node.region = spec.region;
        node.id_word = spec.id;
        graph.nodes.push_back(node);
    }
    return graph;
}

CoopNodeSpec coop_nav(float x, float y, float z, std::int32_t to) {
    CoopNodeSpec spec;
    spec.x = x;
    spec.y = y;
    spec.z = z;
    // This link, together with the spec's default flag 0x80, makes it a Nav node.
    spec.links = {{to, 2}};
    return spec;
}

Hotbox coop_box(std::int32_t type, std::int32_t id, std::array<float, 3> min,
                std::array<float, 3> max, bool linked) {
    Hotbox box;
    box.type = type;
    box.id = id;
    box.bounds_min = min;
    box.bounds_max = max;
    box.enabled = 1;
    box.armed = 1;
    if (linked) box.linked_boxes = {0};
    return box;
}

}  // namespace tovik::test
