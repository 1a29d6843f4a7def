// The other clients' proxy figures of a LAN level: the slots the level setup
// makes of them, and what placing and steering one does to its actor.
#include "remote_human_world.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "lan_core_fixture.h"
#include "mission_script_host.h"
#include "mission_script_world.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "play_gui_host.h"
#include "solo_actor_impl.h"
#include "solo_npc_actor_host.h"
#include "lan_net_humans.h"

namespace remote_human_world_test {
namespace {

namespace netbind = tovik::play::netbind;
using netbind::Point4;

constexpr std::uint32_t kOtherKey = 0x02000001u;

// A console's world with the player and one proxy actor for client 1,
// inactive as the level load leaves it.
struct ProxyWorld {
    tovik::lan::test::BuiltCore built;
    tovik::test::RecordingAnimation player_animation, proxy_animation;
    tovik::ActorWorld world = tovik::test::empty_world();
    std::uint64_t player = world.add_player(tovik::test::npc_config(), &player_animation,
                                            tovik::ActorAnimationTuning{}, {}, true);
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::uint64_t random = 1;
    std::unique_ptr<tovik::NpcAiController> controller;
    std::uint64_t proxy = 0;
    std::unique_ptr<tovik::ActorWorldScriptNpcs> npcs;
    std::vector<netbind::RemoteHumanProxy> proxies;
    netbind::NetworkRosters rosters;
    std::ostringstream out;
    // The mission scripts the operations read; none unless a test sets them.
    tovik::MissionScriptHost* scripts = nullptr;

    ProxyWorld() {
        built.library.local_index = 0;
        built.build(true);
        ai.actors = &actor_host;
        controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, kOtherKey, random);
        tovik::SoloActorController driven;
        driven.ai = controller.get();
        proxy = world.add_ai_actor(tovik::test::npc_config(), &proxy_animation,
                                   tovik::ActorAnimationTuning{}, driven, false, {});
        npcs = std::make_unique<tovik::ActorWorldScriptNpcs>(world, ai, player);
        npcs->add(kOtherKey, proxy, *controller);
        proxies.push_back({1, 7, kOtherKey, proxy, controller.get()});
    }
    netbind::RemoteHumanWorld operations(
        bool with_script_npcs, bool roster_lists_proxy = true, bool navigation_tuning = true,
        netbind::ReturningHumanBuilder build = {},
        std::vector<std::function<void(std::uint32_t, std::uint64_t)>> hooks = {}) {
        return netbind::remote_human_world(
            {world, player, *built.core, proxies, with_script_npcs ? npcs.get() : nullptr, nullptr,
             [this] { return scripts; }, out,
             [roster_lists_proxy](std::uint64_t record) {
                 return roster_lists_proxy && record == 7;
             },
             navigation_tuning, &rosters, std::move(build), std::move(hooks), {}});
    }
};

// The level's side of a returning human's figure, as a level builds it: a
// body for the record, a controller and an AI actor added to the world.
struct ReturningBodies {
    ProxyWorld& w;
    std::vector<std::unique_ptr<tovik::test::RecordingAnimation>> animations;
    std::vector<std::unique_ptr<tovik::NpcAiController>> controllers;
    struct Call {
        std::uint64_t record;
        std::uint32_t key;
        std::string name;
        Point4 position;
    };
    std::vector<Call> calls;

    netbind::ReturningHumanBuilder builder() {
        return [this](std::uint64_t record, std::uint32_t key, const std::string& name,
                      const Point4& position) {
            calls.push_back({record, key, name, position});
            animations.push_back(std::make_unique<tovik::test::RecordingAnimation>());
            std::uint64_t random = *w.world.random_state();
            controllers.push_back(
                std::make_unique<tovik::NpcAiController>(w.ai, w.nodes, -1, key, random));
            tovik::SoloActorController driven;
            driven.ai = controllers.back().get();
            tovik::SoloActorConfig config = tovik::test::npc_config();
            config.position = position;
            const std::uint64_t actor = w.world.add_ai_actor(
                config, animations.back().get(), tovik::ActorAnimationTuning{}, driven, false, {});
            return netbind::ReturningHumanBody{actor, controllers.back().get()};
        };
    }
};

TEST(RemoteHumanSlots, EachProxyStandsInForItsClientsPlayerAndTakesItsAgentSlot) {
    ProxyWorld w;
    netbind::add_remote_human_slots(w.rosters, w.world, w.proxies);
    ASSERT_EQ(w.rosters.lan_remotes.size(), 1u);
    const netbind::LanRemote& slot = w.rosters.lan_remotes[0];
    EXPECT_EQ(slot.client, 1u);
    EXPECT_EQ(slot.key, 0u);  // until the human arrives
    ASSERT_NE(slot.figure, nullptr);
    EXPECT_EQ(slot.figure->name, "LAN remote human record 7");
    EXPECT_EQ(slot.figure->key, kOtherKey);
    EXPECT_EQ(slot.figure->actor, w.proxy);
    // Not an authored NPC: no key before the activation.
    EXPECT_TRUE(w.rosters.figure_of_actor().empty());
    EXPECT_EQ(w.controller->standin, 1);
    EXPECT_EQ(tovik::team(w.controller->component), 0);
    EXPECT_EQ(w.world.actor(w.proxy).controlled(), 0);
    EXPECT_EQ(w.world.agent_slot(1), w.proxy);
}

TEST(RemoteHumanSlots, TheSlotsAreMadeOnceAndEachProxyNeedsItsController) {
    ProxyWorld w;
    netbind::add_remote_human_slots(w.rosters, w.world, w.proxies);
    EXPECT_THROW(netbind::add_remote_human_slots(w.rosters, w.world, w.proxies), std::logic_error);
    netbind::NetworkRosters fresh;
    std::vector<netbind::RemoteHumanProxy> bare{{2, 8, 0x03000001u, w.proxy, nullptr}};
    try {
        netbind::add_remote_human_slots(fresh, w.world, bare);
        ADD_FAILURE() << "a proxy without its controller was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "LAN: the remote human figure of client 2 has no AI controller");
    }
    EXPECT_TRUE(fresh.lan_remotes.empty());
}

// The map names each console's players by their agent slots: the own
// player in slot 0 and each other console's figure in the slot the actor
// world gave it; before this every player was team 0, so the map showed
// only the own arrow.
TEST(RemoteHumanSlots, TheGuiAgentsAreTheOwnPlayerAndEachOtherConsolesFigure) {
    ProxyWorld w;
    netbind::add_remote_human_slots(w.rosters, w.world, w.proxies);
    const std::uint64_t proxy = w.proxy;
    const auto object_of_actor = [proxy](std::uint64_t actor) -> std::optional<std::int32_t> {
        if (actor == proxy) return 42;
        return std::nullopt;
    };
    // Until the other console's human arrives its slot stays empty.
    EXPECT_EQ(netbind::lan_agent_objects(5, w.rosters, object_of_actor)[1], std::nullopt);
    w.rosters.lan_remotes[0].key = kOtherKey;
    const auto objects = netbind::lan_agent_objects(5, w.rosters, object_of_actor);
    EXPECT_EQ(objects, (std::array<std::optional<std::int32_t>, 4>{5, 42, std::nullopt, std::nullopt}));

    tovik::GuiFontSet fonts;
    tovik::PlayGuiHost host{&fonts, [](const std::string&) -> std::optional<std::string> { return {}; }};
    host.local_player = {5, true};
    EXPECT_EQ(host.network_team(42), 0);  // no agents yet: the other player counts as the host
    host.give_agent_objects(objects);
    EXPECT_EQ(host.network_team(5), 0);
    EXPECT_EQ(host.network_team(42), 1);
    EXPECT_TRUE(host.is_session_player(42));
    EXPECT_EQ(host.network_team(7), -1);

    // A departed console's figure leaves its slot; a slot without an object
    // stays empty.
    w.rosters.lan_remotes[0].retired = true;
    EXPECT_EQ(netbind::lan_agent_objects(5, w.rosters, object_of_actor)[1], std::nullopt);
    w.rosters.lan_remotes[0].retired = false;
    EXPECT_EQ(netbind::lan_agent_objects(5, w.rosters, [](std::uint64_t) { return std::optional<std::int32_t>{}; })[1],
              std::nullopt);
    host.give_agent_objects({});
    EXPECT_EQ(host.network_team(42), 0);  // slots unused again
}

TEST(RemoteHumanWorldOperations, PlacingEnablesTheProxyWhereTheHumanStandsAndLocomotionSteersIt) {
    ProxyWorld w;
    netbind::add_remote_human_slots(w.rosters, w.world, w.proxies);
    netbind::RemoteHumanWorld ops = w.operations(true);
    ASSERT_TRUE(ops.place_remote_human);
    tovik::SoloActorSimulation& actor = w.world.actor(w.proxy);
    EXPECT_FALSE(actor.enabled());
    ops.place_remote_human(w.proxy, kOtherKey, 3, {2.0f, 5.0f, 0.0f, 1.0f}, 80);
    EXPECT_TRUE(actor.enabled());
    EXPECT_EQ(actor.health().hit_points, 80.0f);
    ASSERT_TRUE(actor.network_motion().has_value());
    EXPECT_EQ(*actor.network_motion(), (tovik::Float4{0.0f, 0.0f, 0.0f, 0.0f}));
    const Point4 placed = ops.root_position(w.proxy);
    EXPECT_EQ(placed[0], 2.0f);
    EXPECT_EQ(placed[1], 5.0f);
    // A record steers it: a placement request toward its target, its
    // movement vector and its stamp.
    ops.set_placement(w.proxy, {2.0f, 7.0f, 0.0f, 1.0f}, 0.0f);
    ops.set_network_motion(w.proxy, {0.0f, 1.0f, 0.0f, 0.0f});
    ops.apply_network_stamp(w.proxy, 250);
    EXPECT_EQ(actor.navigation_state().ready, 1);
    EXPECT_EQ(*actor.network_motion(), (tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(ops.network_stamp(w.proxy), 250u);
    // A frame state gives the figure its network status bits, health and
    // the bytes the human's block mirrors; a state without an action leaves
    // the paired bytes as they were.
    tovik::lan::RemoteHumanFrameState state;
    state.key = kOtherKey;
    state.state_bits = 0xC0000002u | 0x00F0u;
    state.reported_health = 55;
    state.flag_33a5 = true;
    state.flag_31b4 = true;
    state.flag_31b5 = true;
    state.reported_action = 6;
    actor.status_record().motion_flags = 0x00000100u;
    ops.apply_frame_state(w.proxy, state);
    EXPECT_EQ(actor.status_record().motion_flags, 0xC0000102u);
    EXPECT_EQ(actor.health().hit_points, 55.0f);
    EXPECT_EQ(actor.health().knocked_out, 1);
    EXPECT_EQ(actor.locomotion().byte_24, 0);
    EXPECT_EQ(actor.locomotion().byte_25, 1);
    EXPECT_EQ(actor.net_byte_31b5(), 1);
    EXPECT_EQ(actor.paired_state_bytes(), (std::array<std::uint8_t, 2>{6, 6}));
    state.flag_31b4 = false;
    state.flag_33a5 = false;
    state.reported_action.reset();
    state.reported_health.reset();
    ops.apply_frame_state(w.proxy, state);
    EXPECT_EQ(actor.locomotion().byte_25, 0);
    EXPECT_EQ(actor.health().knocked_out, 0);
    EXPECT_EQ(actor.health().hit_points, 55.0f);
    EXPECT_EQ(actor.paired_state_bytes(), (std::array<std::uint8_t, 2>{6, 6}));
    EXPECT_EQ(w.out.str(), "");
}

// The ground plane another console's record carries makes its figure here a
// remote one (steered as a player, its AI's reactions off) and keeps it from
// sinking through the floor that console stands on: a figure found far under
// the plane is lifted to it by its frame's guard.
TEST(RemoteHumanWorldOperations, AFigureSunkUnderItsConsolesGroundPlaneIsLiftedByItsFramesGuard) {
    ProxyWorld w;
    netbind::add_remote_human_slots(w.rosters, w.world, w.proxies);
    netbind::RemoteHumanWorld ops = w.operations(true);
    ASSERT_TRUE(ops.set_remote_plane);
    ops.place_remote_human(w.proxy, kOtherKey, 3, {2.0f, 5.0f, -20.0f, 1.0f}, 80);
    tovik::SoloActorSimulation& actor = w.world.actor(w.proxy);
    actor.set_network_binding(true, false, {});
    ASSERT_LT(ops.root_position(w.proxy)[2], -19.0f);
    ops.set_remote_plane(w.proxy, {0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_EQ(actor.controller_view(), (tovik::ActorAiController::ControllerView{1, 0, 0}));
    // The guard of the figure's per-frame logic.
    actor.impl().keep_above_plane();
    const Point4 lifted = ops.root_position(w.proxy);
    EXPECT_EQ(lifted[0], 2.0f);
    EXPECT_EQ(lifted[1], 5.0f);
    EXPECT_GT(lifted[2], -3.0f);
    EXPECT_LT(lifted[2], 0.0f);
    EXPECT_EQ(actor.held_item()[1] & 0x1u, 0x1u);
}

TEST(RemoteHumanWorldOperations, WithoutScriptNpcsNothingIsPlacedAndTheLineCheckNeedsItsQuery) {
    ProxyWorld w;
    netbind::RemoteHumanWorld ops = w.operations(false);
    EXPECT_FALSE(ops.place_remote_human);
    try {
        ops.line_blocked(w.proxy, {0, 0, 4.5f, 1}, {1, 0, 0, 0});
        ADD_FAILURE() << "a line check without the world's query";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "LAN: the remote human's locomotion line check needs the world line-of-sight "
                     "query, which "
                     "this level does not lend the network");
    }
    // The status bits 0x30 keep the check from placing the actor.
    EXPECT_TRUE(ops.placement_checkable(w.proxy));
    w.world.actor(w.proxy).status_record().action_mask = 0x10;
    EXPECT_FALSE(ops.placement_checkable(w.proxy));
}

// Another console's scripts switch this console's player's body toss and
// super jump and limit the NPCs active around it: the operations apply each
// as this console's own scripts would; the limit needs the scripts.
TEST(RemoteHumanWorldOperations, AnotherConsolesScriptSwitchesApplyToThePlayer) {
    ProxyWorld w;
    netbind::RemoteHumanWorld ops = w.operations(true);
    ASSERT_TRUE(ops.receive_body_toss);
    ASSERT_TRUE(ops.set_super_jump);
    ASSERT_TRUE(ops.set_max_active_npcs);
    ops.receive_body_toss(w.player, true);
    EXPECT_EQ(w.world.actor(w.player).body_toss(), 1);
    ops.receive_body_toss(w.player, false);
    EXPECT_EQ(w.world.actor(w.player).body_toss(), 0);
    // A figure run by its AI takes no body toss message.
    EXPECT_THROW(ops.receive_body_toss(w.proxy, true), std::runtime_error);
    ops.set_super_jump(w.player, true);
    // Another console's basic action reaches the actor at once: a drop from
    // the ledge the player does not hang on, a pull-up it cannot make.
    ASSERT_TRUE(ops.receive_basic_action);
    ops.receive_basic_action(w.player, 19);
    ops.receive_basic_action(w.proxy, 17);
    try {
        ops.set_max_active_npcs(3);
        ADD_FAILURE() << "a limit without the scripts";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "00177380: local player has no script controller state");
    }
    tovik::MissionScriptWorld script_world;
    tovik::Population population;
    population.npcs.emplace_back().id = 1;  // the player's record
    tovik::MissionScriptHost host{{}, population, script_world, tovik::MissionObjectiveInputs{}};
    w.scripts = &host;
    ops.set_max_active_npcs(3);
    EXPECT_EQ(host.max_active_npcs, 3);
    EXPECT_EQ(w.out.str(), "");
}

// A returning client's figure is built from its old figure's roster record
// with the navigation tuning, once the world took the old actor out of the
// traversal; each missing one is named, and the new figure, not built yet,
// says so.
TEST(RemoteHumanWorldOperations,
     AReturningHumansFigureNeedsItsRecordTheTuningAndTheOldActorsRemoval) {
    struct Case {
        bool roster_lists;
        bool navigation_tuning;
        bool retired;
        std::string error;
    };
    const Case cases[] = {
        {false, true, true,
         "002c6b70 -> 001b8130: the returning human's figure has no roster record"},
        {true, false, true,
         "002c6b70 -> 001b8130: the returning human's actor needs --navigation-tuning"},
        {true, true, false, "002c6b70: the returning human's old figure is still in the traversal"},
        {true, true, true,
         "LAN: the returning human's new figure (001b8130: its body from population record 7, its "
         "controller and its actor) has no figure builder in this level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ProxyWorld w;
        netbind::add_remote_human_slots(w.rosters, w.world, w.proxies);
        netbind::RemoteHumanWorld ops = w.operations(true, c.roster_lists, c.navigation_tuning);
        if (c.retired) ops.retire_actor(w.proxy);
        try {
            ops.rebuild_returning_human(w.rosters.lan_remotes[0], 30, {1, 2, 0, 1});
            ADD_FAILURE() << "the rebuild went through";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // Nothing was added to the world.
        EXPECT_EQ(w.world.size(), 2u);
    }
}

// A client that comes back under a new incarnation gets a second figure
// under the same key: the level's builder makes its body, controller and
// actor from the old figure's record, and the slot's place follows it (the
// figure hooks once, the player stand-in in the slot's agent slot, the
// script NPCs' entry of the key on the new actor), while the old actor
// stays out of the traversal. The new figure is then placed like any proxy.
TEST(RemoteHumanWorldOperations, AReturningHumanGetsANewFigureUnderItsKeyInTheSlotsPlace) {
    ProxyWorld w;
    netbind::add_remote_human_slots(w.rosters, w.world, w.proxies);
    ReturningBodies bodies{w, {}, {}, {}};
    std::vector<std::pair<std::uint32_t, std::uint64_t>> first, second;
    netbind::RemoteHumanWorld ops = w.operations(
        true, true, true, bodies.builder(),
        {[&](std::uint32_t key, std::uint64_t actor) { first.emplace_back(key, actor); },
         [&](std::uint32_t key, std::uint64_t actor) { second.emplace_back(key, actor); }});
    ops.retire_actor(w.proxy);
    const std::uint64_t random_before = *w.world.random_state();
    const std::uint64_t figure =
        ops.rebuild_returning_human(w.rosters.lan_remotes[0], 30, {1, 2, 0.5f, 1});

    ASSERT_EQ(bodies.calls.size(), 1u);
    EXPECT_EQ(bodies.calls[0].record, 7u);
    EXPECT_EQ(bodies.calls[0].key, kOtherKey);
    EXPECT_EQ(bodies.calls[0].name, "LAN remote human record 7 (joined again)");
    EXPECT_EQ(*w.world.random_state(), random_before);
    ASSERT_EQ(w.world.size(), 3u);
    const std::uint64_t fresh = 2;
    const netbind::NpcFigure& made = w.rosters.figure(figure);
    EXPECT_EQ(made.name, "LAN remote human record 7 (joined again)");
    EXPECT_EQ(made.record_id, 7u);
    EXPECT_EQ(made.key, kOtherKey);
    EXPECT_EQ(made.actor, fresh);
    ASSERT_EQ(made.controller.get(), bodies.controllers[0].get());
    EXPECT_EQ(w.world.actor(fresh).ai_controller(), bodies.controllers[0].get());

    // The hooks ran once each, with the key and the new actor.
    using Told = std::vector<std::pair<std::uint32_t, std::uint64_t>>;
    EXPECT_EQ(first, (Told{{kOtherKey, fresh}}));
    EXPECT_EQ(second, (Told{{kOtherKey, fresh}}));
    // It stands in for the client's player in the slot's agent slot.
    EXPECT_EQ(made.controller->standin, 1);
    EXPECT_EQ(tovik::team(made.controller->component), 0);
    EXPECT_EQ(w.world.actor(fresh).controlled(), 0);
    EXPECT_EQ(w.world.agent_slot(1), fresh);
    // The script NPCs know the key on the new actor only; the old one stays
    // out of the traversal.
    EXPECT_EQ(w.npcs->registered_actor(kOtherKey), fresh);
    EXPECT_EQ(&w.npcs->controller_of(kOtherKey), made.controller.get());
    EXPECT_TRUE(w.world.removal_requested(w.proxy));
    EXPECT_FALSE(w.world.removal_requested(fresh));
    EXPECT_EQ(
        w.out.str(),
        "LAN (134lt5): 002c6b70 -> 001b8130 for a returning client: LAN remote human record 7 "
        "(joined again) (" +
            std::to_string(kOtherKey) +
            ") constructed as actor 2 (the leaver's actor 1 stays out of the traversal) at "
            "frame 30");

    // The new figure is placed where the human stands, as the first one was.
    ops.place_remote_human(fresh, kOtherKey, 9, {4, 5, 0, 1}, 80);
    EXPECT_TRUE(w.world.actor(fresh).enabled());
    EXPECT_EQ(ops.root_position(fresh)[0], 4.0f);
    EXPECT_EQ(netbind::remote_human_controller(w.proxies, fresh), made.controller.get());
}

}  // namespace
}  // namespace remote_human_world_test
