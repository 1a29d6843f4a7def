/*
 * Steps a path follower by hand along a three-node chain and along a prepared route, checking its
 * state and the events it sends. The walker stands in for the host: a test sets its position, and
 * the host callbacks read that position and record events. Reaching a chain node is simulated by
 * moving the walker, taking the signal low and then high, and calling advance. Routes are stored
 * goal first, so route_index counts down as the follower moves on.
 */
#include "npc_path_follower.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "population.h"
#include "population_fixture.h"

namespace npc_path_follower_test {
using namespace tovik;

PopulationNode chain_node(std::uint32_t id, std::uint32_t flags, float x,
                          std::vector<PopulationReference> links) {
    PopulationNode n;
    n.id = id;
    n.value_c = flags;
    n.value_a = 1;
    // Reads back as association -1, meaning the node has no association object.
    n.value_b = 0xFFFFFFFFu;
    n.position = {x, 0, 0};
    n.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    n.references_a = std::move(links);
    return n;
}

// A -> B -> C along chain links with values 11 and 12; C ends the chain.
NpcNodeGraph chain(std::uint32_t c_flags) {
    Population p = test::minimal_population();
    // Link targets are indices into this list, so reordering the nodes would change the chain.
    p.nodes = {chain_node(0x00010001u, 0x08, 0, {{1, 11}}),
               chain_node(0x00010002u, 0x08, 10, {{2, 12}}),
               chain_node(0x00010003u, c_flags, 20, {})};
    return build_node_graph(load_population(test::pop_file_of(p)).nodes);
}

// The callbacks capture this walker by pointer, so it must outlive the host and stay in place. In
// return, a change to the position is seen by a host that was made earlier.
struct Walker {
    NpcVec4 at{0, 0, 0, 1};
    std::vector<NpcPathEvent> events;
    NpcPathHost host() {
        return {[this] { return at; }, [this](const NpcPathEvent& e) { events.push_back(e); }, {}};
    }
};

std::vector<std::uint8_t> kinds(const std::vector<NpcPathEvent>& events) {
    std::vector<std::uint8_t> out;
    for (const NpcPathEvent& e : events) out.push_back(e.kind);
    return out;
}

TEST(NpcPathFollower, WalksAChainNodeByNode) {
    // Both flag values give the same walk and events; only the node held at the end differs, as
    // the last check shows.
    for (const std::uint32_t c_flags : {0x08u, 0x88u}) {
        const NpcNodeGraph graph = chain(c_flags);
        NpcPathFollower f;
        Walker w;
        const NpcPathHost host = w.host();
        f.reset(100, 0);
        f.apply_reset(graph, host, nullptr);
        EXPECT_EQ(w.events, (std::vector<NpcPathEvent>{{7, 11, 0}, {4, -1, 0}}));
        EXPECT_EQ(f.next_node, 1);
        EXPECT_EQ(f.target, (NpcVec4{10, 0, 0, 1}));
        EXPECT_FALSE(f.finished());
        ASSERT_TRUE(f.route);
        EXPECT_EQ(f.route->active, 1);  // the resume step gave it a buffer

        w.events.clear();
        w.at = {10, 0, 0, 1};
        // A request is made on the change from low to high, so the signal must drop before each
        // new arrival can be signalled.
        f.set_signal(false);
        f.set_signal(true);
        f.advance(graph, host);
        f.set_signal(true);  // held high: no second request
        f.advance(graph, host);
        EXPECT_EQ(w.events, (std::vector<NpcPathEvent>{{5, 1, 0}, {7, 12, 0}}));
        EXPECT_EQ(f.current_node, 1);
        EXPECT_EQ(f.previous_node, 0);

        w.events.clear();
        w.at = {20, 0, 0, 1};
        f.set_signal(false);
        f.set_signal(true);
        f.advance(graph, host);
        EXPECT_EQ(w.events, (std::vector<NpcPathEvent>{{6, 2, 0}}));
        EXPECT_TRUE(f.finished());
        // With 0x80 set on C the follower keeps it as its current node; without that bit it ends
        // on no node.
        EXPECT_EQ(f.current_node, c_flags == 0x88u ? 2 : -1);
    }
}

TEST(NpcPathFollower, RefusesATargetTooCloseButStillReportsTheLink) {
    const NpcNodeGraph graph = chain(0x08);
    NpcPathFollower f;
    Walker w;
    w.at = {18.5f, 0, 0, 1};
    f.reset(100, -1);
    // A marker value: the refused call updates the next node, distances and direction but must
    // leave the target as it was.
    f.target = {7, 7, 7, 1};
    EXPECT_FALSE(f.set_next_node(graph, 2, w.host()));  // 1.5 from the NPC
    EXPECT_EQ(kinds(w.events), (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(w.events[0].value, -1);  // no current node, no link
    EXPECT_EQ(f.next_node, 2);
    EXPECT_FLOAT_EQ(f.remaining, 1.5f);
    EXPECT_FLOAT_EQ(f.segment_length, 1.5f);
    EXPECT_EQ(f.direction[0], 1.0f);
    EXPECT_EQ(f.target, (NpcVec4{7, 7, 7, 1}));
    // Exactly 2.0 is still refused; the node the NPC stands on is refused outright.
    w.at = {18, 0, 0, 1};
    f.next_node = -1;
    EXPECT_FALSE(f.set_next_node(graph, 2, w.host()));
    f.current_node = 2;
    w.events.clear();
    EXPECT_FALSE(f.set_next_node(graph, 2, w.host()));
    // Unlike the refusal for distance, which still reports the link, this one sends nothing.
    EXPECT_TRUE(w.events.empty());
}

TEST(NpcPathFollower, LosesItsNodeQuietlyAndBlendsThePathHeight) {
    const NpcNodeGraph graph = chain(0x08);
    NpcPathFollower f;
    Walker w;
    f.reset(100, 0);
    f.apply_reset(graph, w.host(), nullptr);
    w.events.clear();
    // Each axis is only 1.5 off, but the straight distance is about 2.12, and A is dropped.
    w.at = {1.5f, 1.5f, 0, 1};  // 4.5 squared from A
    f.advance(graph, w.host());
    EXPECT_EQ(f.current_node, -1);
    EXPECT_EQ(f.previous_node, 0);
    EXPECT_TRUE(w.events.empty());
    // The segment from A to B is 10 long, so 2.5 remaining is a fraction of 0.25, and the height
    // is 4 + (0 - 4) * 0.25 = 3.
    f.target[2] = 4.0f;
    f.node_point[2] = 0.0f;
    f.remaining = 2.5f;  // a quarter of the way back from the target
    EXPECT_FLOAT_EQ(f.path_height(graph, false, false), 3.0f);
    EXPECT_FLOAT_EQ(f.path_height(graph, true, false), 0.0f);  // the lower end
    f.current_node = 1;
    EXPECT_FLOAT_EQ(f.path_height(graph, true, false), 0.0f);  // node B's z
}

TEST(NpcPathFollower, WalksARouteGoalFirstAndEndsAtItsPoint) {
    const NpcNodeGraph graph = chain(0x08);
    NpcPathFollower f;
    Walker w;
    f.reset(100, 0);
    // The route is filled in by hand, so the pending reset is cleared here instead of being
    // applied.
    f.flags = static_cast<std::uint8_t>(f.flags & ~NpcPathFollower::kResetPending);
    f.resume_route(nullptr);
    f.route->nodes = {2, 1, 0};
    f.route->point_valid = 1;
    f.route->end_node = -1;
    f.route->point = {30, 0, 0, 1};
    // One past the last entry: the first step tries index 2, which is A, and moves on to index 1
    // because A is already the current node.
    f.route_index = 3;
    f.flags = static_cast<std::uint8_t>(f.flags & ~NpcPathFollower::kFinished);
    EXPECT_TRUE(f.route_step(graph, w.host()));  // A is the current node: on to B
    EXPECT_EQ(f.next_node, 1);
    EXPECT_EQ(f.route_index, 1);
    w.at = {10, 0, 0, 1};
    EXPECT_TRUE(f.route_step(graph, w.host()));
    EXPECT_EQ(f.next_node, 2);
    w.at = {20, 0, 0, 1};
    EXPECT_TRUE(f.route_step(graph, w.host()));  // then to the point
    EXPECT_EQ(f.target, (NpcVec4{30, 0, 0, 1}));
    w.events.clear();
    // Nothing is left after the point, so the step returns false and the end event carries -1
    // instead of a node.
    EXPECT_FALSE(f.route_step(graph, w.host()));
    EXPECT_EQ(w.events, (std::vector<NpcPathEvent>{{6, -1, 0}}));
    // Deactivation remembers both ends for a later rebuild, which needs the route manager.
    f.route->nodes = {2, 1, 0};
    f.deactivate_route();
    // The start is the last entry of the list and the goal the first, because the route is stored
    // goal first.
    EXPECT_EQ(f.route->rebuild_start, 0);
    EXPECT_EQ(f.route->rebuild_goal, 2);
    EXPECT_TRUE(f.route->nodes.empty());
    // The same call with no manager worked earlier, when there was no deactivated route to
    // rebuild.
    EXPECT_EQ(
        test::error_of([&] { f.resume_route(nullptr); }),
        "NPC route: 00160f60 rebuilds a deactivated route (0015f3d0) without the route manager "
        "(003caa50)");
}

}  // namespace npc_path_follower_test
