/*
 * Checks the search for ledges and ladder edges near an actor, from single edges up to a gathered
 * level mesh. Edges that meet are first grouped into runs. Detection then scores candidates for
 * the slots that want an edge, and publishing copies the winner into its slot with flags for the
 * room on either side, taken from the groups. A slot that already has an edge may keep it, so
 * results depend on the state passed in as well as on the input. Ladder mode skips the slots and
 * fills a summary instead.
 */
#include "edge_detection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "physics_levels.h"

namespace tovik::edge_detection_test {

using test::error_of;
using test::LevelMesh;
using test::PhysicsLevel;

// Length and direction use x and y alone, so the ends must differ in one of them; a vertical edge
// would divide by zero.
ActorEdge edge(const EdgeVector& start, const EdgeVector& end, std::uint8_t kind = 0x02,
               std::uint32_t triangle = 0) {
    ActorEdge e;
    e.start = start;
    e.end = end;
    e.edge_kind = kind;
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    e.length = std::sqrt(dx * dx + dy * dy);
    e.direction = {dx / e.length, dy / e.length, 0, 0};
    // The point opposite the edge decides which side is outward: for an edge along x, outward is
    // -y.
    e.opposite = {start[0], start[1] + 4, start[2], 1};  // the ledge lies towards +y
    e.triangle = triangle;
    e.geometry = e.owner = 1;
    return e;
}

TEST(EdgeDetection, Grouping) {
    struct Case {
        const char* what;
        std::vector<ActorEdge> edges;
        std::vector<std::vector<std::uint64_t>> groups;
    };
    const std::vector<Case> cases = {
        {"end to end",
         {edge({0, 0, 3, 1}, {4, 0, 3, 1}), edge({4, 0, 3, 1}, {8, 0, 3, 1})},
         {{0, 1}}},
        {"0.6 apart sideways",
         {edge({0, 0, 3, 1}, {4, 0, 3, 1}), edge({4, 0.6f, 3, 1}, {8, 0.6f, 3, 1})},
         {{0}, {1}}},
        {"0.5 apart sideways",
         {edge({0, 0, 3, 1}, {4, 0, 3, 1}), edge({4, 0.5f, 3, 1}, {8, 0.5f, 3, 1})},
         {{0, 1}}},
        {"a gap of 0.6 along",
         {edge({0, 0, 3, 1}, {4, 0, 3, 1}), edge({4.6f, 0, 3, 1}, {8, 0, 3, 1})},
         {{0}, {1}}},
        {"other kind",
         {edge({0, 0, 3, 1}, {4, 0, 3, 1}), edge({4, 0, 3, 1}, {8, 0, 3, 1}, 0x03)},
         {{0}, {1}}},
        {"a bridge merges two groups",
         {edge({0, 0, 3, 1}, {4, 0, 3, 1}), edge({10, 0, 3, 1}, {14, 0, 3, 1}),
          edge({9, 0, 0, 1}, {9, 1, 0, 1}), edge({4, 0, 3, 1}, {10, 0, 3, 1})},
         {{0, 3, 1}, {2}}},
    };
    // Sideways 0.5 still joins and 0.6 does not. Order within a group counts too: in the bridge
    // case edge 3 joins edge 0 and then pulls in the group of edge 1, giving {0, 3, 1} and not a
    // sorted list.
    for (const Case& c : cases) EXPECT_EQ(group_actor_edges(c.edges), c.groups) << c.what;
}

// A slot takes part when it is both enabled and held; nothing is published yet, so an edge found
// later must come from the search.
ActorEdgePresetState wanting(std::initializer_list<std::size_t> slots) {
    ActorEdgePresetState s;
    for (const std::size_t i : slots) s.slots[i].enabled = s.slots[i].held = 1;
    return s;
}

TEST(EdgeDetection, PublishesTheLedgeBeforeTheActor) {
    struct Case {
        const char* what;
        int quarter_turns;
        EdgeVector position, facing, start, orientation;
    };
    // The second case is the first turned a quarter counter-clockwise, (x, y) to (-y, x): position
    // (0, -1) becomes (1, 0) and the edge start (-4, 0) becomes (0, -4). The orientation turns by
    // the same 90 degrees, hence sin 45 = cos 45 = 0.7071.
    const std::vector<Case> cases = {
        {"as built", 0, {0, -1, 0, 1}, {0, 1, 0, 0}, {-4, 0, 3, 1}, {0, 0, 0, 1}},
        {"a quarter turned",
         1,
         {1, 0, 0, 1},
         {-1, 0, 0, 0},
         {0, -4, 3, 1},
         {0, 0, 0.70710677f, 0.70710677f}},
    };
    for (const Case& c : cases) {
        PhysicsLevel level;
        level.add(test::ledge_level(), "ledge",
                  test::level_placement(float(c.quarter_turns), {0, 0, 0}));
        CollisionCandidateBatch& batch = level.gather({{-30, -30, -30}, {30, 30, 30}});
        ActorEdgeDetectionInput input;
        input.position = c.position;
        input.facing = c.facing;
        const ActorEdgeDetection d = detect_actor_edges(
            wanting({2}), input, batch, level.world.bytes_resolver(), level.world.owner_resolver());
        ASSERT_EQ(d.edges.size(), 1u) << c.what;
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_EQ(d.slots[i].published, i == 2 ? 1 : 0) << c.what << " slot " << i;
        const ActorEdgePresetSlot& s = d.slots[2];
        EXPECT_EQ(s.edge.start, c.start) << c.what;
        EXPECT_EQ(s.edge.triangle, 4u) << c.what;
        // Marked edge, no floor within 2.5 below the drop, slot 2's kind bit.
        EXPECT_EQ(s.flags, 0x10u | 0x4u | 0x8u) << c.what;
        // 1 means the actor faces straight at the ledge, against its outward normal.
        EXPECT_EQ(s.facing, 1.0f) << c.what;
        // The anchor is the actor's position projected onto the edge, at the edge's height.
        EXPECT_NEAR(s.anchor[0], 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(s.anchor[1], 0.0f, 1e-6f) << c.what;
        EXPECT_EQ(s.anchor[2], 3.0f) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(s.orientation[k], c.orientation[k], 1e-6f) << c.what;
        EXPECT_EQ(d.work[2].best_height, 3.0f) << c.what;
    }
}

TEST(EdgeDetection, SlotsKeepOrLoseTheirEdge) {
    PhysicsLevel level;
    level.add(test::ledge_level(), "ledge");
    CollisionCandidateBatch& batch = level.gather({{-30, -30, -30}, {30, 30, 30}});
    ActorEdgeDetectionInput input;
    input.position = {0, -1, 0, 1};
    input.facing = {0, 1, 0, 0};

    // Triangle 77 is a marker that the level would not give for this ledge, where the search finds
    // triangle 4. If it survives, the published edge was kept and not searched for again.
    ActorEdgePresetState earlier = wanting({2, 3});
    earlier.slots[2].published = 1;
    earlier.slots[2].edge.triangle = 77;
    earlier.slots[3].published = 1;  // slot 3 finds nothing 7 up: cleared
    ActorEdgeDetection d = detect_actor_edges(earlier, input, batch, level.world.bytes_resolver(),
                                              level.world.owner_resolver());
    EXPECT_EQ(d.slots[2].published, 1);
    EXPECT_EQ(d.slots[2].edge.triangle, 77u);
    EXPECT_EQ(d.slots[3].published, 0);

    struct Case {
        const char* what;
        ActorEdgeDetectionInput input;
    };
    ActorEdgeDetectionInput turned = input;
    turned.facing = {0, -1, 0, 0};  // back to the wall
    ActorEdgeDetectionInput busy = input;
    busy.action_state = 3;
    ActorEdgeDetectionInput far = input;
    far.position = {0, -4.1f, 0, 1};  // 16.81 away, beyond slot 2's 16
    ActorEdgeDetectionInput beside = input;
    beside.position = {4.5f, -1, 0, 1};  // projects beyond the edge's end
    for (const Case& c : std::vector<Case>{{"back to the wall", turned},
                                           {"busy", busy},
                                           {"too far", far},
                                           {"beside the ledge", beside}}) {
        // A fresh state is passed for each case; one with slot 2 already published could keep its
        // old edge and hide a failed search.
        d = detect_actor_edges(wanting({2}), c.input, batch, level.world.bytes_resolver(),
                               level.world.owner_resolver());
        EXPECT_EQ(d.slots[2].published, 0) << c.what;
    }
    // The loop worked on copies, so setting the flag here leaves the busy case above as it was:
    // the same action state that blocked the slot now lets it through.
    busy.control_flags = 0x2;  // scored in any action state
    d = detect_actor_edges(wanting({2}), busy, batch, level.world.bytes_resolver(),
                           level.world.owner_resolver());
    EXPECT_EQ(d.slots[2].published, 1);
}

TEST(EdgeDetection, SideRoomAndVerticalNormal) {
    // A group of three edges along x from -4 to 4; the winner is the middle
    // one with its anchor at the origin.
    const std::vector<ActorEdge> edges = {edge({-4, 0, 0, 1}, {-1, 0, 0, 1}, 0x02, 0),
                                          edge({-1, 0, 0, 1}, {1, 0, 0, 1}, 0x02, 1),
                                          edge({1, 0, 0, 1}, {4, 0, 0, 1}, 0x02, 2)};
    const auto groups = group_actor_edges(edges);
    ASSERT_EQ(groups.size(), 1u);
    struct Case {
        const char* what;
        EdgeVector anchor;
        std::uint32_t flags;
    };
    // Room is measured along the whole group. From the origin there are 4 units to either end,
    // though the middle edge alone offers 1. From x = 3 there is 1 unit left towards +x, which is
    // too little, so 0x800 is missing while 0x400 for the -x side stays. 0x100 comes in with the
    // work slot and is passed on.
    for (const Case& c : std::vector<Case>{{"room both sides", {0, 0, 0, 1}, 0x100 | 0x400 | 0x800},
                                           {"near the end", {3, 0, 0, 1}, 0x100 | 0x400}}) {
        EdgeWorkSlot w;
        w.found = 1;
        w.edge = edges[1];
        w.flags = 0x100;
        w.outward = edge_outward_normal(edges[1]);
        w.anchor = w.closest = c.anchor;
        ActorEdgePresetSlot slot;
        slot.enabled = 1;
        publish_edge_slot(slot, w, groups, edges);
        EXPECT_EQ(slot.flags, c.flags) << c.what;
    }
    // The opposite point lies towards +y, so the normal points the other way.
    EXPECT_EQ(edge_outward_normal(edges[0]), (EdgeVector{0, -1, 0, 0}));

    EdgeWorkSlot w;
    w.found = 1;
    w.flags = 0x8000;
    w.outward = {0, 0, 1, 0};
    ActorEdgePresetSlot slot;
    slot.enabled = 1;
    // The error is raised before the slot is marked as published, so the same slot can be used
    // again below.
    EXPECT_EQ(error_of([&] { publish_edge_slot(slot, w, {}, {}); }),
              "Actor edge publish: vertical outward normal (00131c70 frame) is not native");
    EXPECT_EQ(slot.published, 0);
    // A ladder side edge whose closest point is its anchor gets 0x10000.
    w.outward = {0, -1, 0, 0};
    // With no groups there is no run to measure, so neither side-room bit is added.
    publish_edge_slot(slot, w, {}, {});
    EXPECT_EQ(slot.flags, 0x8000u | 0x10000u);
}

TEST(EdgeDetection, LadderSummary) {
    // A ladder's top edge (type 6 with hand code 1) 7 below the ladder frame's
    // point and the bottom edge (type 8) further down, both in its plane.
    LevelMesh m;
    // The top edge is added first, and that order matters: the bottom edge is met after it and is
    // then not reported as found.
    m.quad({-1, 0, -6}, {1, 0, -6}, {1, 1, -6}, {-1, 1, -6}, 0, {0x20 | 0x06 | 1, 0, 0});
    m.quad({-1, 0, -6.5f}, {1, 0, -6.5f}, {1, 1, -6.5f}, {-1, 1, -6.5f}, 0,
           {0x10 | 0x08 | 1, 0, 0});
    PhysicsLevel level;
    level.add(m, "ladder");
    CollisionCandidateBatch& batch = level.gather({{-30, -30, -30}, {30, 30, 30}});
    ActorEdgeDetectionInput input;
    // This bit selects ladder mode.
    input.control_flags = 0x200;
    input.action_state = 9;
    input.edge_pose = {0, 0, 0, 1, 0, 0, 0, 1};
    input.ladder_pose = {0, 0, 0, 1, 0, 0, 2, 1};
    // A value unlike any height in the mesh, so reading -6 afterwards proves that it was replaced
    // by the edge found.
    input.ladder_top_z = 5;
    // Slot 7 is wanted on purpose, to show that ladder mode leaves even a wanted slot unpublished.
    ActorEdgePresetState state = wanting({7});
    const ActorEdgeDetection d = detect_actor_edges(
        state, input, batch, level.world.bytes_resolver(), level.world.owner_resolver());
    // Equal weights of 0: the frame is the midpoint, z 1; the axis is +y.
    EXPECT_EQ(d.ladder.ladder_top_found, 1);
    EXPECT_EQ(d.ladder.ladder_top_z, -6.0f);
    EXPECT_EQ(d.ladder.ladder_bottom_found, 0);  // met after the top
    EXPECT_EQ(d.ladder.ladder_hand_a, 1);
    EXPECT_EQ(d.ladder.ladder_hand_none, 0);  // the bottom edge made no hit
    EXPECT_EQ(d.ladder.ladder_marked, 1);
    // The high and low heights take in both edges, although the bottom one is not reported as
    // found.
    EXPECT_EQ(d.ladder.ladder_high_z, -6.0f);
    EXPECT_EQ(d.ladder.ladder_low_z, -6.5f);
    EXPECT_EQ(d.ladder.ladder_at_top, 1);    // -6 - 2 < 0.5
    EXPECT_EQ(d.ladder.ladder_near_top, 0);  // (7 - 6.5) - 2 > -0.5 fails
    EXPECT_EQ(d.slots[7].published, 0);      // no slot is scored in ladder mode
}

}  // namespace tovik::edge_detection_test
