/*
 * Checks keep_above_plane(), which lifts a remote actor whose floor root has sunk below its
 * network ground plane. SunkenBody builds a body that qualifies for the lift, and the cases then
 * change one condition or add death, ground or a holder. The result is read from the floor root's
 * height, the second held-item word and the applied plane. A living body is lifted at once, a dead
 * one looks for ground first, and a bound one stays in place.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace solo_actor_remote_plane_test {

using tovik::Float4;
using tovik::SoloActorSimulation;

// A remote human of a network game whose floor root stands at z = -20, below
// its network ground plane z = 0; with `ground`, a slab at z = -50 lies
// under it.
struct SunkenBody {
    std::unique_ptr<SoloActorSimulation> actor;
    explicit SunkenBody(bool ground) {
        tovik::test::PhysicsLevel level;
        // The slab has to be added before level.world is moved into the collision world below.
        if (ground) {
            tovik::test::LevelMesh slab;
            slab.quad({-40, -40, -50}, {40, -40, -50}, {40, 40, -50}, {-40, 40, -50});
            level.add(slab, "slab");
        }
        tovik::SoloActorWorldLink link;
        link.collision_world = std::make_shared<tovik::SoloCollisionWorld>(std::move(level.world));
        tovik::SoloActorConfig config = tovik::test::npc_config();  // alive: 100 hit points
        config.position = {3.0f, 4.0f, -20.0f, 1.0f};
        actor = SoloActorSimulation::make_alone(link, config, nullptr, std::nullopt, {}, {}, true);
        actor->set_network_binding(true, false, {});
        actor->set_remote_plane({0.0f, 0.0f, 1.0f, 0.0f});
        // The plain starting point: a controlled body is left alone, and top action 31 would
        // select the dead body's path.
        impl().receiver_state.controlled = 0;
        impl().receiver_state.top_action = 0;
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
    Float4 floor() { return impl().roots.world_transform(impl().root_indexes[0]).position; }
};

TEST(RemoteGroundPlane, ASunkenBodyIsLiftedToJustBelowThePlane) {
    SunkenBody body(false);
    body.impl().keep_above_plane();
    const Float4 floor = body.floor();
    // The lift changes z only; x and y keep the configured 3 and 4.
    EXPECT_EQ(floor[0], 3.0f);
    EXPECT_EQ(floor[1], 4.0f);
    // k = 1 - |c| = 0: plane height - 1 - 0.1.
    EXPECT_FLOAT_EQ(floor[2], -1.1f);
    // Bit 0x1 in word 1 records the lift, and applied_plane remembers the plane it was made for.
    EXPECT_EQ(body.impl().held_item_words[1], 0x1u);
    EXPECT_EQ(body.impl().applied_plane, (Float4{0.0f, 0.0f, 1.0f, 0.0f}));
}

TEST(RemoteGroundPlane, OnlyASunkenRemoteBodyOutsideJumpsIsTouched) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas below capture nothing and work only through the
        // body they are given.
        void (*setup)(SunkenBody&);
    };
    const Case cases[] = {
        {"single player", [](SunkenBody& b) { b.actor->set_network_binding(false, false, {}); }},
        {"controlled", [](SunkenBody& b) { b.impl().receiver_state.controlled = 1; }},
        {"local body", [](SunkenBody& b) { b.impl().controller_suppressed = 0; }},
        {"jumping", [](SunkenBody& b) { b.impl().receiver_state.set_action_priority(4, true); }},
        {"moving mode", [](SunkenBody& b) { b.impl().movement_state.mode = 5; }},
        {"no plane", [](SunkenBody& b) { b.impl().remote_plane = {}; }},
        // A vertical plane has no height: 0, and the root is far below it.
        {"vertical plane", [](SunkenBody& b) { b.impl().remote_plane = {1.0f, 0.0f, 0.0f, 50.0f}; }},
        // Exactly 1 below is not more than 1 below.
        {"one below", [](SunkenBody& b) { b.impl().remote_plane = {0.0f, 0.0f, 1.0f, 21.0f}; }},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so one setup cannot leak into the next.
        SunkenBody body(false);
        c.setup(body);
        body.impl().keep_above_plane();
        // The one row that is lifted. With c = 0, k = 1 - 0 = 1 and the extra drop is 4.5 * 1 +
        // 0.1 = 4.6, so the root ends at 0 - 1 - 4.6 = -5.6.
        if (std::string(c.name) == "vertical plane") {
            // Height 0 over a root at -20: lifted, from the zero height.
            EXPECT_FLOAT_EQ(body.floor()[2], -1.0f - (4.5f * 1.0f + 0.1f)) << c.name;
            continue;
        }
        EXPECT_EQ(body.floor()[2], -20.0f) << c.name;
        EXPECT_EQ(body.impl().held_item_words[1], 0u) << c.name;
    }
}

TEST(RemoteGroundPlane, ADeadBodyProbesForGroundBeforeItIsLifted) {
    // Ground under it: the plane only counts as applied.
    SunkenBody grounded(true);
    grounded.impl().receiver_state.top_action = 31;
    grounded.impl().keep_above_plane();
    EXPECT_EQ(grounded.floor()[2], -20.0f);
    EXPECT_EQ(grounded.impl().held_item_words[1], 0u);
    EXPECT_EQ(grounded.impl().applied_plane, (Float4{0.0f, 0.0f, 1.0f, 0.0f}));

    // Nothing under it: marked, and lifted once the mark is current.
    SunkenBody falling(false);
    falling.impl().receiver_state.top_action = 31;
    falling.impl().keep_above_plane();
    EXPECT_EQ(falling.floor()[2], -20.0f);
    // The first call only leaves the mark 0x2 in word 1. The plane does not count as applied yet,
    // unlike in the grounded case.
    EXPECT_EQ(falling.impl().held_item_words[1], 0x2u);
    EXPECT_EQ(falling.impl().applied_plane, Float4{});
    // Moves the mark from word 1 to word 0, where the next call finds it as current. That call
    // then lifts the root to -1.1 and writes 0x1.
    falling.impl().held_item_words = {0x2u, 0u, 0u};
    falling.impl().keep_above_plane();
    EXPECT_FLOAT_EQ(falling.floor()[2], -1.1f);
    EXPECT_EQ(falling.impl().held_item_words[1], 0x1u);
}

TEST(RemoteGroundPlane, ABoundBodyOnlyLosesItsContact) {
    SunkenBody body(false);
    SunkenBody holder(false);
    // These actors live outside an ActorWorld, so the test resolves handles itself and answers
    // with the holder for any of them.
    body.impl().world_resolver = [&](std::uint64_t) { return holder.actor.get(); };
    body.impl().movement_state.contact_normal = {0.0f, 0.0f, 1.0f, 0.0f};
    body.impl().movement_state.floor_geometry = 3;
    // Binding root 1 is enough to keep the floor root, index 0, from being lifted.
    body.impl().bind_root(body.impl().root_indexes[1], holder.impl(), 0x65676465u, true);
    body.impl().keep_above_plane();
    EXPECT_EQ(body.floor()[2], -20.0f);
    EXPECT_EQ(body.impl().movement_state.contact_normal, Float4{});
    EXPECT_EQ(body.impl().movement_state.floor_geometry, 0u);
    // Set although the body did not move, so this bit alone does not prove a new position.
    EXPECT_EQ(body.impl().held_item_words[1], 0x1u);
}

}  // namespace solo_actor_remote_plane_test
