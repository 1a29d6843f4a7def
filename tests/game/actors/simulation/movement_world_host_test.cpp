/*
 * Checks what the movement pass is told when it questions its host about actors. Most tests build
 * a Level, a world of six actors in different states, and address an actor by handle, which is
 * kBase plus its index. Agent slots and the movement list hold plain indices, which the host turns
 * into handles or, for a deleted actor, into an empty answer. The list has to be loaded with
 * link_query before its entries are read. Refusals are compared as text, where an empty string
 * means that the call went through. One last test questions the host of an actor made without a
 * world, which answers without looking the handle up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace movement_world_host_test {

using tovik::ActorWorld;
using tovik::SoloActorConfig;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// Handle of the actor at index 0. The six actors of a Level have the handles 0x100000 to 0x100005,
// so kBase - 1 and kBase + 6 are the nearest values outside.
constexpr std::uint64_t kBase = 0x100000;
const std::string kUnknown = "Actor world: the movement pass named an unknown actor";
const std::string kDeleted = "Actor world: the movement pass read a deleted actor";

// A player (0), an agent without a controller (1), an agent with one (2), an
// NPC (3), a removed NPC (4) and a deleted NPC (5).
struct Level {
    // Both arrays stand before the world because its actors are given pointers into them: members
    // are destroyed in reverse order, so the world goes first. Entry i serves actor i + 2, which
    // makes animations[1] the model of actor 3.
    std::array<RecordingAnimation, 4> animations;
    std::array<RecordingController, 4> controllers;
    ActorWorld world = tovik::test::empty_world();

    // The order of the add calls fixes the indices that the tests rely on: 0 and 1 come from
    // add_player, 2 to 5 from the loop.
    Level() {
        SoloActorConfig at;
        at.position = {1.0f, 2.0f, 3.0f, 1.0f};
        world.add_player(at, nullptr, std::nullopt, {}, true);
        world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
        for (std::size_t i = 0; i < 4; ++i)
            world.add_ai_actor(npc_config(), &animations[i], {}, {&controllers[i]}, true, {});
        world.set_agent_slot(1, 1);
        world.set_agent_slot(2, 2);
        // Actor 4 stops at removal while actor 5 is also deleted. The difference matters
        // throughout: a removed actor still answers, a deleted one is refused or passed over.
        world.remove(4);
        world.remove(5);
        world.delete_actor(5);
    }
};

TEST(MovementWorldHost, AgentQuestionsAndResolution) {
    Level level;
    auto& host = level.world.movement_host();
    // The two answers are left empty for handles that are refused, since the call throws before
    // anything can be compared with them.
    struct Case {
        std::uint64_t handle;
        std::optional<bool> friendly;
        std::optional<bool> hostile;
        std::string error;
    };
    const Case cases[] = {
        {kBase + 0, true, false, ""},  // the first player: no controller
        {kBase + 1, true, false, ""},  // agent slot 1
        {kBase + 2, true, false, ""},  // agent slot 2 outranks its controller
        {kBase + 3, false, true, ""},  // an NPC
        {kBase + 4, false, true, ""},  // removed actors still answer
        {kBase + 5, {}, {}, kDeleted},
        {kBase - 1, {}, {}, kUnknown},
        {kBase + 6, {}, {}, kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        // The comparison runs inside error_of. If the host throws, the inner check is cut short
        // and the error text decides; if it returns, the inner check judges the value and the text
        // must be empty.
        EXPECT_EQ(error_of([&] { EXPECT_EQ(host.agent_friendly(c.handle), c.friendly); }), c.error);
        EXPECT_EQ(error_of([&] { EXPECT_EQ(host.agent_hostile(c.handle), c.hostile); }), c.error);
        // The answers are dropped here; what counts is that these questions accept and refuse the
        // same handles with the same text. same_relation_root appears twice so that the bad handle
        // is tried on both sides. The action sent is 7, because another number would be refused
        // for itself and hide the handle's error.
        for (auto&& slot : std::initializer_list<std::function<void()>>{
                 [&] { host.status_bit(c.handle); },
                 [&] { host.life_state(c.handle); },
                 [&] { host.movement_mode(c.handle); },
                 [&] { host.movement_host_flag(c.handle); },
                 [&] { host.body_shape(c.handle); },
                 [&] { host.root_transform(c.handle); },
                 [&] { host.root_enabled(c.handle); },
                 [&] { host.root_present(c.handle); },
                 [&] { host.root_retired(c.handle); },
                 [&] { host.controlled(c.handle); },
                 [&] { host.handle_kind(c.handle); },
                 [&] { host.position(c.handle); },
                 [&] { host.same_relation_root(c.handle, kBase); },
                 [&] { host.same_relation_root(kBase, c.handle); },
                 [&] { host.checked_handle(c.handle); },
                 [&] { host.edge_anchor_value(c.handle); },
                 [&] { host.ladder_anchor_value(c.handle); },
                 [&] { host.send_action(c.handle, kBase, 7); },
             })
            EXPECT_EQ(error_of(slot), c.error);
    }
}

TEST(MovementWorldHost, AnswersFromTheTarget) {
    Level level;
    auto& host = level.world.movement_host();
    auto& npc = level.world.actor(3);
    // State is written straight to actor 3 and read back through its handle, with actor 0 left
    // alone as the contrast for the status bit, the host flag and the controlled value.
    npc.action_words()[1] = 0x11;
    npc.physical_state().mode = 6;
    npc.set_controlled(0);
    npc.set_enabled(0);
    npc.clear_movement_flag();
    level.animations[1].edge_value = 4;  // actor 3's model has an edge anchor value

    EXPECT_TRUE(host.status_bit(kBase + 3));
    EXPECT_FALSE(host.status_bit(kBase + 0));
    // Asked before and after set_killed, so the answer has to follow the actor's present state: 0
    // becomes 3.
    EXPECT_EQ(host.life_state(kBase + 3), 0);
    npc.set_killed(1);
    EXPECT_EQ(host.life_state(kBase + 3), 3);
    EXPECT_EQ(host.default_team(), std::optional<std::uint8_t>(0));
    EXPECT_EQ(host.movement_mode(kBase + 3), 6u);
    EXPECT_FALSE(host.movement_host_flag(kBase + 3));
    EXPECT_TRUE(host.movement_host_flag(kBase + 0));
    EXPECT_EQ(host.body_shape(kBase + 0), level.world.actor(0).body_shape());
    // The translation sits in elements 12 to 15, and m[0] is 1 because the player has no turn or
    // scale.
    const auto m = host.root_transform(kBase + 0);
    EXPECT_EQ((std::array<float, 4>{m[12], m[13], m[14], m[15]}),
              (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_FALSE(host.root_enabled(kBase + 3));
    EXPECT_TRUE(host.root_present(kBase + 3));
    EXPECT_FALSE(host.root_retired(kBase + 3));
    EXPECT_EQ(host.controlled(kBase + 3), 0);
    EXPECT_EQ(host.controlled(kBase + 0), 1);
    EXPECT_EQ(host.handle_kind(kBase + 4), 2);
    // The centre of a modelled actor is its node 0; of a bare body its position.
    EXPECT_EQ(host.position(kBase + 3), level.animations[1].node0);
    EXPECT_EQ(host.position(kBase + 0), (tovik::Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_TRUE(host.same_relation_root(kBase + 2, kBase + 2));
    EXPECT_FALSE(host.same_relation_root(kBase + 2, kBase + 3));
    EXPECT_EQ(host.reserved_zero(), 0u);
    // This is plain counting, without a check of the handle: 0x0FFFFF is one below the first actor
    // and is still accepted.
    EXPECT_EQ(host.next_handle(0x0FFFFF), 0x100000u);
    EXPECT_EQ(host.checked_handle(kBase + 4), kBase + 4);
    EXPECT_EQ(host.edge_anchor_value(kBase + 3), 4.0f);
    EXPECT_EQ(host.edge_anchor_value(kBase + 2), 0.0f);  // no value: the root weight
    EXPECT_EQ(host.ladder_anchor_value(kBase + 0), 0.0f);
}

TEST(MovementWorldHost, AgentHandlesAndTheMovementList) {
    Level level;
    auto& host = level.world.movement_host();
    struct Case {
        std::uint64_t slot;
        std::optional<std::uint64_t> handle;
    };
    // Slot 3 now leads to deleted actor 5 and slot 4 was not filled. Both give an empty answer,
    // whereas asking by the handle of actor 5 is refused with an error.
    level.world.set_agent_slot(3, 5);  // a deleted agent answers empty
    for (const Case& c : {Case{0, kBase}, Case{1, kBase + 1}, Case{2, kBase + 2},
                          Case{3, std::nullopt}, Case{4, std::nullopt}}) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(host.agent_handle(c.slot), c.handle);
    }

    EXPECT_EQ(host.link_query(), 0u);  // no provider: an empty list
    EXPECT_THROW(host.movement_list_entry(0), std::out_of_range);
    // The provider speaks in world indices. Index 3 becomes kBase + 3, 5 is deleted and gives an
    // empty entry, 4 is only removed and keeps its handle, and 9 lies past the six actors. The
    // count of 4 includes the deleted and the unknown entry.
    level.world.set_movement_list_provider([] { return std::vector<std::uint64_t>{3, 5, 4, 9}; });
    EXPECT_EQ(host.link_query(), 4u);
    EXPECT_EQ(host.movement_list_entry(0), kBase + 3);
    EXPECT_EQ(host.movement_list_entry(1), std::nullopt);  // deleted
    EXPECT_EQ(host.movement_list_entry(2), kBase + 4);     // removed
    // The unknown index 9 passed link_query and is refused only on reading. Position 4 is a
    // different failure, being past the end of the list.
    EXPECT_EQ(error_of([&] { host.movement_list_entry(3); }),
              "Actor world: a movement list entry names an unknown actor");
    EXPECT_THROW(host.movement_list_entry(4), std::out_of_range);
}

// A list may push an unfriendly mover when it holds a friendly actor the pass
// would read (the player or an agent, not deleted), or an entry the pass
// would refuse; NPCs alone, removed or deleted, cannot.
TEST(MovementWorldHost, TheMovementListSaysWhetherItMayPushAnUnfriendlyMover) {
    struct Case {
        std::vector<std::uint64_t> list;
        bool may_push;
    };
    const Case cases[] = {
        {{}, false},
        {{3, 4, 5}, false},  // an NPC, a removed and a deleted one
        {{3, 0}, true},      // the player
        {{4, 1}, true},      // an agent
        {{3, 9}, true},      // an unknown entry is refused when read
    };
    for (const Case& c : cases) {
        // A new Level for each case keeps a list or an actor state from carrying over into the
        // next one.
        Level level;
        auto& host = level.world.movement_host();
        level.world.set_movement_list_provider([&] { return c.list; });
        // Loads the case's list, which the question on the next line is about.
        EXPECT_EQ(host.link_query(), c.list.size());
        EXPECT_EQ(host.movement_list_may_push_unfriendly(), c.may_push) << ::testing::PrintToString(c.list);
    }
    // A deleted agent is passed over as the pass passes over it.
    Level level;
    // Making deleted actor 5 an agent separates this from the {3, 4, 5} case, where 5 was an NPC:
    // now the deletion alone keeps the answer false.
    level.world.set_agent_slot(3, 5);
    level.world.set_movement_list_provider([] { return std::vector<std::uint64_t>{5}; });
    level.world.movement_host().link_query();
    EXPECT_FALSE(level.world.movement_host().movement_list_may_push_unfriendly());
}

// With a version the world makes the list once and keeps it while the
// version holds; whatever happens to the world's own actors meanwhile
// (deleted, added, made agents or no longer), what it answers is what a
// list made afresh gives.
TEST(MovementWorldHost, AKeptMovementListFollowsTheWorldsActors) {
    Level level;
    ActorWorld& world = level.world;
    auto& host = world.movement_host();
    // Index 6 does not exist yet, as a Level ends at 5; a later change adds it.
    std::vector<std::uint64_t> listed = {3, 2, 6, 4};
    // Stays 0 until the last change, so the world has to notice the earlier ones by itself.
    std::uint64_t version = 0;
    // As the level's order: the entries the world holds and has not deleted.
    const auto fresh = [&] {
        // Starting from {3, 2, 6, 4} this gives {3, 2, 4}, then {3, 4} once 2 is deleted, {3, 6,
        // 4} when the world grows, {3, 6} when 4 is deleted, and {1, 3} at the end.
        std::vector<std::uint64_t> list;
        for (const std::uint64_t a : listed)
            if (a < world.size() && !world.deleted(a)) list.push_back(a);
        return list;
    };
    const auto fresh_may_push = [&] {
        // Over the seven changes this gives true, false, true, false, false, false, true, so the
        // kept answer must switch in both directions.
        for (const std::uint64_t a : fresh())
            if (world.is_agent(a) || world.actor(a).is_player()) return true;
        return false;
    };
    world.set_movement_list_provider(fresh, [&] { return version; });
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The changes build on one another in this order; emptying slot 3, for instance, undoes the
    // step before it.
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"an agent is deleted", [&] { world.remove(2); world.delete_actor(2); }},
        {"an NPC becomes an agent", [&] { world.set_agent_slot(3, 3); }},
        {"the agent slot is emptied", [&] { world.set_agent_slot(3, std::nullopt); }},
        {"the world grows to an actor the list named past its end",
         [&] {
             // Borrows the animation and controller of actor 2, which an earlier change deleted.
             world.add_ai_actor(tovik::test::npc_config(), &level.animations[0], {},
                                {&level.controllers[0]}, true, {});
         }},
        {"the removed NPC is deleted", [&] { world.delete_actor(4); }},
        {"the provider's own list changes with its version",
         [&] {
             // List and version change together, because a kept list stays in use while the
             // version holds.
             listed = {1, 3};
             ++version;
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        // The second round asks again with nothing changed, so it must get the same answers from
        // the kept list.
        for (int mover = 0; mover < 2; ++mover) {
            EXPECT_EQ(host.link_query(), fresh().size());
            EXPECT_EQ(host.movement_list(), fresh());
            EXPECT_EQ(host.movement_list_may_push_unfriendly(), fresh_may_push());
        }
    }
}

TEST(MovementWorldHost, SendActionReachesTheSink) {
    Level level;
    auto& host = level.world.movement_host();
    // The action number is checked ahead of the handles: actor 5 is deleted and 3 is no handle,
    // yet the error is about action 6.
    EXPECT_EQ(error_of([&] { host.send_action(kBase + 5, 3, 6); }),
              "Actor world: 001e7f40 sends only action 7");
    host.send_action(kBase, kBase + 3, 7);  // no sink: nothing happens
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sent;
    // The sink receives indices, so the handles kBase and kBase + 3 arrive as 0 and 3. The send
    // made before the sink was set is not delivered later.
    level.world.set_action_sink(
        [&](std::uint64_t from, std::uint64_t to) { sent.emplace_back(from, to); });
    host.send_action(kBase, kBase + 3, 7);
    EXPECT_EQ(sent, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 3}}));
}

TEST(MovementWorldHost, EveryActorOfTheWorldAsksTheWorld) {
    Level level;
    EXPECT_EQ(level.world.actor(3).impl().world_movement_host, &level.world.movement_host());
}

TEST(SoloMovementHost, AnswersForTheActorAlone) {
    tovik::SoloActorConfig at;
    at.position = {4.0f, 5.0f, 6.0f, 1.0f};
    tovik::SoloActorWorldLink link;
    link.collision_world = std::make_shared<tovik::SoloCollisionWorld>();
    auto actor = tovik::SoloActorSimulation::make_alone(link, at, nullptr, std::nullopt, {}, {},
                                                        true);
    auto& host = actor->impl().movement_host;
    actor->physical_state().mode = 9;
    // Not a handle of any actor; the answers below come from the lone actor or are fixed, whatever
    // handle is passed.
    const std::uint64_t any = 12345;
    EXPECT_FALSE(host.status_bit(any));
    EXPECT_EQ(host.life_state(any), 0);
    EXPECT_EQ(host.agent_friendly(any), std::nullopt);
    EXPECT_EQ(host.agent_hostile(any), std::nullopt);
    EXPECT_EQ(host.default_team(), std::nullopt);
    EXPECT_EQ(host.movement_mode(any), 9u);
    EXPECT_TRUE(host.movement_host_flag(any));
    actor->clear_movement_flag();
    EXPECT_FALSE(host.movement_host_flag(any));
    EXPECT_EQ(host.body_shape(any), (std::array<float, 6>{-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 6.0f}));
    EXPECT_EQ(host.root_transform(any),
              (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
    EXPECT_FALSE(host.root_enabled(any));
    EXPECT_FALSE(host.root_present(any));
    EXPECT_FALSE(host.root_retired(any));
    EXPECT_EQ(host.controlled(any), 1);
    EXPECT_EQ(host.handle_kind(any), 2);
    EXPECT_EQ(host.position(any), at.position);
    // False even for two equal handles, unlike the world's host, which says true for an actor and
    // itself.
    EXPECT_FALSE(host.same_relation_root(any, any));
    EXPECT_EQ(host.reserved_zero(), 0u);
    EXPECT_EQ(host.link_query(), 0u);
    EXPECT_EQ(host.next_handle(any), 0u);
    EXPECT_EQ(host.movement_list_entry(0), std::nullopt);
    // An empty answer, where the world's host would refuse an unknown handle with an error.
    EXPECT_EQ(host.checked_handle(any), std::nullopt);
    EXPECT_EQ(host.agent_handle(0), std::nullopt);
    EXPECT_EQ(host.edge_anchor_value(any), 0.0f);
    EXPECT_EQ(host.ladder_anchor_value(any), 0.0f);
    host.send_action(any, any, 6);  // dropped, never refused
}

}  // namespace movement_world_host_test
