/*
 * Builds node graphs from population records that have been through a file and back, then checks
 * the converted fields, the refusal of bad link targets and the lookups on a finished graph. The
 * tests describe records with nod, pass them through loaded and give the result to
 * build_node_graph, so the values checked are those that survive the file format. The last test
 * also edits a built graph by hand to reach cases the records do not give.
 */
#include "npc_node_graph.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "population.h"
#include "population_fixture.h"

namespace npc_node_graph_test {
using namespace tovik;

PopulationNode nod(std::uint32_t id, std::uint32_t flags, std::int32_t region,
                   std::int32_t association, PopulationVec3 at,
                   std::vector<PopulationReference> links) {
    PopulationNode n;
    n.id = id;
    n.value_c = flags;
    // The record fields are unsigned, so a region or association of -1 is stored as 0xFFFFFFFF and
    // has to read back as -1 in the graph.
    n.value_a = static_cast<std::uint32_t>(region);
    n.value_b = static_cast<std::uint32_t>(association);
    n.position = at;
    n.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    n.references_a = std::move(links);
    return n;
}

// The records as the population loader reads them back from a written file.
std::vector<PopulationNode> loaded(std::vector<PopulationNode> nodes) {
    // Only the nodes matter here; the minimal population supplies whatever else a file needs to
    // load.
    Population p = test::minimal_population();
    p.nodes = std::move(nodes);
    const std::vector<std::uint8_t> bytes = test::pop_file_of(p);
    return load_population(bytes).nodes;
}

TEST(NpcNodeGraph, BuildsEveryNodeFromItsRecord) {
    // The link value 0xFFFFFFF9 must come out as the signed -7. The second link targets index 0,
    // the node itself, so self links are accepted.
    const NpcNodeGraph graph = build_node_graph(loaded({
        nod(0x00070001u, 0x88, 3, -1, {1, 2, 3}, {{1, 0xFFFFFFF9u}, {0, 4}}),
        nod(0x00090002u, 0x04, -1, 5, {4, 5, 6}, {}),
    }));
    ASSERT_EQ(graph.node_count(), 2);
    EXPECT_TRUE(graph.extra_links.empty());
    const NpcPathNode& a = graph.node(0);
    EXPECT_EQ(a.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(a.flags, 0x88u);
    EXPECT_EQ(a.region, 3);
    EXPECT_EQ(a.id_word, 0x00070001u);
    EXPECT_EQ(a.association_kind, 0);  // association -1
    EXPECT_EQ(a.association_object, 0);
    EXPECT_EQ(a.links, (std::vector<NpcNodeLink>{{1, -7}, {0, 4}}));  // unchanged, in order
    const NpcPathNode& b = graph.node(1);
    EXPECT_EQ(b.association_kind, 3);  // association 5: the id word's high half only
    // The id 0x00090002 keeps 0x00090000 and its low half gives way to the association 5, hence
    // 0x00090005.
    EXPECT_EQ(b.association_object, 0x00090005);
    EXPECT_EQ(b.region, -1);
    EXPECT_EQ(graph.node_position(1), (NpcVec4{4, 5, 6, 1}));
    EXPECT_TRUE(build_node_graph({}).nodes.empty());
}

TEST(NpcNodeGraph, RefusesLinksOutsideTheRecords) {
    struct Case {
        std::uint32_t target;
        bool accepted;
    };
    // Two records make 0 and 1 the valid targets, so 2 is the first one past the end. 0xFFFFFFFF
    // is -1 when read as signed, which a check against the upper bound alone would let through.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{0xFFFFFFFFu, false}}) {
        const auto records = loaded(
            {nod(0x00010001u, 0, 0, -1, {}, {{c.target, 0}}), nod(0x00010002u, 0, 0, -1, {}, {})});
        if (c.accepted) {
            EXPECT_EQ(build_node_graph(records).node(0).links[0].target, 1);
        } else {
            EXPECT_EQ(test::error_of([&] { build_node_graph(records); }),
                      "NPC nodes: a link target outside the node collection");
        }
    }
}

TEST(NpcNodeGraph, AnswersBoundedQueries) {
    NpcNodeGraph graph = build_node_graph(loaded({
        nod(0x00010001u, 0, 0, -1, {}, {{1, 7}, {2, 7}}),
        nod(0x00010002u, 0, 0, -1, {}, {{0, 3}, {2, 1}}),
        nod(0x00010003u, 0x08, 0, 2, {}, {}),
    }));
    // A node handle is 0xE0000000 plus the node index. With three nodes the last valid one is
    // 0xE0000002, and handles just below and just above the range give no node.
    EXPECT_EQ(graph.node_of_handle(0xDFFFFFFFu), std::nullopt);
    EXPECT_EQ(graph.node_of_handle(0xE0000000u), 0);
    EXPECT_EQ(graph.node_of_handle(0xE0000002u), 2);
    EXPECT_EQ(graph.node_of_handle(0xE0000003u), std::nullopt);
    EXPECT_EQ(test::error_of([&] { graph.node(3); }), "NPC path: node index 3 out of range");
    EXPECT_EQ(test::error_of([&] { graph.node(-1); }), "NPC path: node index -1 out of range");
    // Both links of node 0 carry the value 7; the answer 1 is the target of the first of them.
    EXPECT_EQ(graph.link_with_value(0, 7), 1);
    EXPECT_EQ(graph.link_with_value(0, 8), -1);
    // Node 1 has no flags and is passed over; node 2 carries 0x08 and is taken. Node 2 itself has
    // no links, hence -1 below.
    EXPECT_EQ(graph.first_chain_link(0), 2);
    EXPECT_EQ(graph.first_chain_link(2), -1);

    // Kind 1 always, 0 and 2 never, 3 and above ask the host with (object, kind - 1, node).
    graph.nodes[0].association_kind = 1;
    graph.nodes[1].association_kind = 2;
    EXPECT_TRUE(graph.node_association_eligible(0, {}));
    EXPECT_FALSE(graph.node_association_eligible(1, {}));
    std::vector<std::int32_t> asked;
    EXPECT_TRUE(
        graph.node_association_eligible(2, [&](std::int32_t o, std::int32_t k, std::int32_t n) {
            asked = {o, k, n};
            return true;
        }));
    // Node 2 has id 0x00010003 and association 2, so its object is 0x00010002; its kind 3 is
    // passed on as 2.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{0x00010002, 2, 2}));
    EXPECT_EQ(
        test::error_of([&] { graph.node_association_eligible(2, {}); }),
        "NPC AI: the eligibility of a node's association object (+60) is not known to the host");
    // This link is added after the build, whose target check never saw it, so the lookup has to
    // catch the bad index itself.
    graph.nodes[0].links.push_back({9, 5});
    EXPECT_EQ(test::error_of([&] { graph.link_with_value(0, 5); }),
              "NPC path: node index 9 out of range");
}

}  // namespace npc_node_graph_test
