/*
 * Places root 0 of a two-root table and reads back its world transform, the floor height and the
 * lift. Root 1 only lends its placement when flag 8 is set. The state starts at 7 and 3, which no
 * case computes, so an untouched field is easy to tell.
 */
#include "response_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::response_placement_test {

using test::error_of;

// The floor root (0) and the edge root (1), the edge root placed turned.
ActorRootAttachments roots() {
    // Roots are numbered in the order they are added, so the floor root must come first.
    ActorRootAttachments t;
    t.add({});
    RootPlacement edge;
    edge.rotation = {0, 0, 0.70710677f, 0.70710677f};
    edge.position = {4, 5, 6, 1};
    t.add(edge);
    return t;
}

TEST(ResponsePlacement, PlacesAndRaisesTheFloorRoot) {
    struct Case {
        const char* what;
        bool raise, blocked;
        float floor, z;
        std::uint32_t flags;
        Float4 placed;
        float height, lift;
    };
    // Raising from 1.5 to a floor at 2 gives a lift of 0.5. A floor at 1 is recorded but moves
    // nothing, and a blocked raise keeps the old height of 7. At the edge root the lift still
    // comes from the input position, though the root lands elsewhere.
    const std::vector<Case> cases = {
        {"no raise", false, false, 2.0f, 1.5f, 0, {1, 1, 1.5f, 1}, 7.0f, 0.0f},
        {"raised onto the floor", true, false, 2.0f, 1.5f, 0, {1, 1, 2.0f, 1}, 2.0f, 0.5f},
        {"floor below", true, false, 1.0f, 1.5f, 0, {1, 1, 1.5f, 1}, 1.0f, 0.0f},
        {"raise blocked", true, true, 2.0f, 1.5f, 0, {1, 1, 1.5f, 1}, 7.0f, 0.0f},
        {"at the edge root", true, false, 2.0f, 1.5f, 8, {4, 5, 6, 1}, 2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        ActorRootAttachments table = roots();
        ActorResponsePlacementState state{7.0f, 3.0f};
        ActorResponsePlacementInput in;
        in.root = 0;
        in.secondary_root = 1;
        in.has_secondary_root = true;
        in.position = {1, 1, c.z, 1};
        in.raise = c.raise;
        in.raise_blocked = c.blocked;
        in.floor_height = c.floor;
        in.flags = c.flags;
        place_actor_response(state, table, in);
        const RootParentTransform w = table.world_transform(0);
        EXPECT_EQ(w.position, c.placed) << c.what;
        if (c.flags & 8) {
            EXPECT_EQ(w.rotation, table.world_transform(1).rotation) << c.what;
        }
        EXPECT_EQ(state.floor_height, c.height) << c.what;
        EXPECT_EQ(state.lift, c.lift) << c.what;
    }
}

TEST(ResponsePlacement, FailuresLeaveEverything) {
    ActorRootAttachments table = roots();
    ActorResponsePlacementState state{7.0f, 3.0f};
    ActorResponsePlacementInput in;
    in.position = {1, 1, 1, 1};
    in.raise = true;
    in.floor_height = 1e-40f;
    EXPECT_EQ(error_of([&] { place_actor_response(state, table, in); }),
              "Actor response placement requires finite normal-or-zero arithmetic");
    // The height is now valid, so only flag 8 without a secondary root can fail.
    in.floor_height = 2.0f;
    in.flags = 8;
    EXPECT_EQ(error_of([&] { place_actor_response(state, table, in); }),
              "Actor response placement needs its secondary root");
    // The checks precede any write: neither failed call moved the root to (1, 1, 1).
    EXPECT_EQ(table.world_transform(0).position, (Float4{0, 0, 0, 1}));
    EXPECT_EQ(state.floor_height, 7.0f);
    EXPECT_EQ(state.lift, 3.0f);
}

}  // namespace tovik::response_placement_test
