/*
 * Covers how one actor's root is carried by another. A binding is recorded on both sides, as a
 * root binding on the carried body and as a root child on the holder, and the cases check that the
 * two lists change together. relate() sets up a separate link between actors, which bind_related()
 * turns into a root binding. Actors are named by handles that the world resolves, so a deleted one
 * shows up as an error when binding, while releasing must still finish its cleanup.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_roots_test {

using tovik::ActorWorld;
using tovik::kEdgeRootKey;
using tovik::kFloorRootKey;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// The player (index 0) and three NPCs (1 to 3) at different places.
struct Crowd {
    ActorWorld world = tovik::test::empty_world();
    RecordingAnimation animations[3];
    RecordingController controllers[3];
    Crowd() {
        world.add_player({}, nullptr, std::nullopt, {}, true);
        for (int i = 0; i < 3; ++i) {
            auto config = npc_config();
            // Places the NPCs at x = 10, 20 and 30, so a root that follows the wrong holder ends
            // up at a visibly different position.
            config.position = {10.0f * (i + 1), 0.0f, 0.0f, 1.0f};
            // The player took index 0, so actor i + 1 gets animations[i]: animations[0] belongs to
            // actor 1.
            world.add_ai_actor(config, &animations[i], {}, {&controllers[i]}, true, {});
        }
    }
    SoloActorSimulation& actor(std::uint64_t i) { return world.actor(i); }
    // Returns a root index within the actor's own roots, which is what bind_root takes first; the
    // root on the holder's side is chosen by key.
    std::uint64_t floor(std::uint64_t i) { return actor(i).impl().root_indexes[0]; }
};

TEST(RootBinding, BindingABoundRootReleasesTheOldHolderFirst) {
    Crowd crowd;
    SoloActorSimulation& body = crowd.actor(1);
    const std::uint64_t root = crowd.floor(1);
    body.bind_root(root, crowd.actor(2).handle(), kFloorRootKey, true);
    EXPECT_EQ(crowd.actor(2).root_children().size(), 1u);
    EXPECT_TRUE(body.impl().roots.is_bound(root) ||
                body.impl().roots.entry(root).external_parent.has_value());

    // The key picks the holder's root, not the body's: the floor root of actor 1 now hangs from
    // the edge root of actor 3.
    body.bind_root(root, crowd.actor(3).handle(), kEdgeRootKey, true);
    EXPECT_TRUE(crowd.actor(2).root_children().empty());
    // The same link seen from both ends, with the fields in a different order: the child entry is
    // body, root, key, and the binding entry is root, holder, key.
    EXPECT_EQ(crowd.actor(3).root_children(),
              (std::vector<std::array<std::uint64_t, 3>>{{body.handle(), root, kEdgeRootKey}}));
    EXPECT_EQ(body.root_bindings(), (std::vector<std::array<std::uint64_t, 3>>{
                                        {root, crowd.actor(3).handle(), kEdgeRootKey}}));
    // The root now follows the holder's edge root.
    const auto holder = crowd.actor(3).impl().roots.world_transform(crowd.actor(3).impl().root_indexes[1]);
    EXPECT_EQ(body.impl().roots.entry(root).external_parent->position, holder.position);

    // Releasing twice changes nothing the second time.
    body.unbind_root(root);
    EXPECT_TRUE(crowd.actor(3).root_children().empty());
    body.unbind_root(root);
    EXPECT_TRUE(body.root_bindings().empty());
}

TEST(RootBinding, AHolderThatNoLongerResolvesStillClearsTheParentAndTheAnchor) {
    Crowd crowd;
    SoloActorSimulation& body = crowd.actor(1);
    const std::uint64_t root = crowd.floor(1);
    body.bind_root(root, crowd.actor(2).handle(), kFloorRootKey, false);
    ASSERT_TRUE(body.impl().roots.entry(root).external_parent.has_value());
    // After these two calls the handle no longer resolves, while the body still has its binding to
    // it.
    crowd.world.remove(2);
    crowd.world.delete_actor(2);
    // Forgets the calls made during setup and binding, so the list below shows just what the
    // release does.
    crowd.animations[0].calls.clear();
    body.unbind_root(root);
    EXPECT_FALSE(body.impl().roots.entry(root).external_parent.has_value());
    EXPECT_EQ(crowd.animations[0].calls, std::vector<std::string>{"set_anchor_pose flor"});
    EXPECT_TRUE(body.root_bindings().empty());
}

TEST(RootBinding, RefusalsAndChildrenOfOneKey) {
    Crowd crowd;
    SoloActorSimulation& holder = crowd.actor(1);
    EXPECT_EQ(error_of([&] { holder.bind_root(crowd.floor(1), holder.handle(), kFloorRootKey, true); }),
              "Solo actor: 001a6d40 under the actor's own root is not a carry binding");
    EXPECT_EQ(error_of([&] { crowd.actor(2).bind_root(crowd.floor(2), holder.handle(), 0x1234, true); }),
              "Solo actor: a root key outside 'flor', 'edge' and 'ladd'");
    // 0x100009 would be index 9, and the crowd ends at 3. The message prints the handle in
    // decimal, as 1048585.
    EXPECT_EQ(error_of([&] { crowd.actor(2).bind_root(crowd.floor(2), 0x100009, kFloorRootKey, true); }),
              "Solo actor: the body carry reached an actor (1048585) the world does not resolve");

    crowd.actor(2).bind_root(crowd.floor(2), holder.handle(), kFloorRootKey, true);
    crowd.actor(3).bind_root(crowd.floor(3), holder.handle(), kEdgeRootKey, true);
    // Releases the children under one key only: actor 3 on the edge root goes, along with its own
    // record of the binding, and actor 2 on the floor root stays.
    holder.detach_children(kEdgeRootKey);
    EXPECT_EQ(holder.root_children().size(), 1u);
    EXPECT_TRUE(crowd.actor(3).root_bindings().empty());
    EXPECT_EQ(crowd.actor(2).root_bindings().size(), 1u);
}

TEST(Relations, ChainsAndTheRelatedActorsBinding) {
    Crowd crowd;
    // The caller becomes the holder of the actor it names. Here 2 holds 1 and 3 holds 2, so the
    // climb from 1 ends at 3.
    crowd.actor(2).relate(crowd.actor(1).handle());
    crowd.actor(3).relate(crowd.actor(2).handle());
    EXPECT_EQ(crowd.actor(1).relation_root(), crowd.actor(3).handle());
    // Actor 1 is already held by 2, and a body takes one holder at a time.
    EXPECT_EQ(error_of([&] { crowd.actor(0).relate(crowd.actor(1).handle()); }),
              "Solo actor: 001ad8c0 on a body related to another actor");

    crowd.actor(3).bind_related(kFloorRootKey);
    // Only the directly related actor 2 is bound; actor 1, further down the chain, adds no second
    // child.
    EXPECT_EQ(crowd.actor(3).root_children().size(), 1u);
    EXPECT_EQ(crowd.actor(2).root_bindings().size(), 1u);

    crowd.world.remove(2);
    crowd.world.delete_actor(2);
    EXPECT_EQ(error_of([&] { crowd.actor(3).bind_related(kFloorRootKey); }),
              "Solo actor: the body carry reached an actor (1048578) the world does not resolve");
    // Detaching has to cope with a child that is gone: no error, and the entry is dropped all the
    // same.
    crowd.actor(3).detach_children(kFloorRootKey);
    EXPECT_TRUE(crowd.actor(3).root_children().empty());

    EXPECT_EQ(crowd.actor(1).edge_root_weight(), 0.0f);
    // Makes actor 1 its own holder, the shortest possible cycle. The climb must end in an error,
    // since following holders would never reach a top.
    crowd.actor(1).impl().has_relation = 1;
    crowd.actor(1).impl().relation_holder = crowd.actor(1).handle();
    EXPECT_EQ(error_of([&] { crowd.actor(1).relation_root(); }),
              "Solo actor: a relation cycle (001e8ca0)");
}

}  // namespace solo_actor_roots_test
