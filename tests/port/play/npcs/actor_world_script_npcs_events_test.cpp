#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "error_text.h"
#include "mission_script_host.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"
#include "solo_actor_simulation.h"
#include "solo_npc_actor_host.h"

namespace actor_world_script_npcs_events_test {
using namespace tovik;
using tovik::test::error_of;

constexpr std::uint32_t kWaypointReached = 0x004FF288;
constexpr std::uint32_t kDamage = 0x005716F0;
constexpr std::uint32_t kDead = 0x004FF278;
constexpr std::uint32_t kInteractObject = 50;

// Mission scripts whose handlers report every delivery: each message's
// handler marks 0, then the damage's attacker field, or for a death whether
// it names no attacker (1) as a level's handler tests before using it.
std::map<std::string, Script> marking_scripts() {
    test::ScriptBuilder init;
    const std::uint32_t mark = init.native("game::Mark", {kTypeInt}, kTypeNone);
    const std::uint32_t base = init.type(ScriptType{"Message", false, std::nullopt, {}});
    const std::uint32_t thing = init.type(ScriptType{"Thing", false, std::nullopt, {}});
    for (const char* receiver : {"Player", "NPC", "GOBJ", "Node"}) {
        init.type(ScriptType{receiver, false, std::string("Thing"), {}});
    }
    const std::uint32_t attacker = init.native("Attacker", {base}, kTypeInt);
    init.function("init::Init", {}, kTypeInt);
    init.enter(0).push_int(1).ret(0);
    init.function("init::ClientStartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    init.function("init::StartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    for (const std::string message :
         {"AIWaypointReachedMsg", "DamageMsg", "AIDeadMsg", "GOBJTriggerEventMsg"}) {
        const std::uint32_t type =
            init.type(ScriptType{message, false, std::string("Message"), {}});
        init.function("On" + message, {thing, type}, kTypeNone);
        init.enter(0).push_int(0).call(mark);
        if (message == "DamageMsg") init.arg(2).op(ScriptOp::load).call(attacker).call(mark);
        if (message == "AIDeadMsg") {
            init.arg(2).op(ScriptOp::load).call(attacker).push_int(0).op(ScriptOp::eq);
            init.call(mark);
        }
        init.ret(2);
    }
    test::ScriptBuilder utils;
    utils.function("utils::Nothing", {}, kTypeNone);
    utils.enter(0).ret(0);
    return {{"init", parse_script_image(init.image())},
            {"utils", parse_script_image(utils.image())}};
}

// The player (actor 0, script object 1) and NPCs 2 and 3 (actors 1 and 2),
// wired to a started mission script host.
struct Level {
    test::RecordingAnimation animation_p, animation_a, animation_b;
    ActorWorld world = test::empty_world();
    SoloNpcActorHost actor_host;
    NpcAiSystem system;
    NpcNodeGraph nodes;
    std::uint64_t rng = 5;
    NpcAiController a{system, nodes, -1, 3, rng};
    NpcAiController b{system, nodes, -1, 4, rng};
    std::uint64_t player = 0, actor_a = 0, actor_b = 0;
    test::RecordingMissionWorld mission_world;
    Population population;
    std::unique_ptr<MissionScriptHost> host;
    std::unique_ptr<ActorWorldScriptNpcs> npcs;

    Level() {
        nodes.nodes.resize(8);
        system.actors = &actor_host;
        player =
            world.add_player(test::npc_config(), &animation_p, ActorAnimationTuning{}, {}, true);
        actor_a = world.add_ai_actor(test::npc_config(), &animation_a, {}, {&a}, true, {});
        actor_b = world.add_ai_actor(test::npc_config(), &animation_b, {}, {&b}, true, {});
        population.nodes.resize(8);
        for (std::uint32_t i = 0; i < 8; ++i) population.nodes[i].id = 100 + i;
        population.npcs.resize(3);
        for (std::uint32_t i = 0; i < 3; ++i) population.npcs[i].id = i + 1;
        population.objects.resize(1);
        population.objects[0].id = kInteractObject;
        host = std::make_unique<MissionScriptHost>(marking_scripts(), population, mission_world,
                                                   MissionObjectiveInputs{});
        host->start_level();
        host->mission_calls.clear();
        npcs = std::make_unique<ActorWorldScriptNpcs>(world, system, player);
        npcs->add(2, actor_a, a);
    }
    // The labels of the deliveries since the last look, and the marks.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const auto& call : host->mission_calls) {
            out.push_back(call.activity + ": " + call.arguments.at(0));
        }
        host->mission_calls.clear();
        return out;
    }
};

TEST(ActorWorldScriptNpcsEvents, NotificationsAboutNodesAtTheLimitAreDropped) {
    Level level;
    level.npcs->set_node_limit(5);
    level.npcs->connect(*level.host);
    EXPECT_EQ(level.host->node_limit, 5);
    ActorAiNotification n;
    n.key = kWaypointReached;
    SoloActorSimulation& a = level.world.actor(level.actor_a);
    for (const std::int32_t node : {5, 4}) {
        n.first = node;
        a.deliver_ai_notification(n);
    }
    EXPECT_EQ(level.calls(), (std::vector<std::string>{"AIWaypointReachedMsg -> 2: 0"}));
    // Without a limit nothing is dropped.
    level.npcs->set_node_limit(-1);
    n.first = 7;
    a.deliver_ai_notification(n);
    EXPECT_EQ(level.calls(), (std::vector<std::string>{"AIWaypointReachedMsg -> 2: 0"}));
}

TEST(ActorWorldScriptNpcsEvents, ADamageFromAnUnscriptedSourceHasNoAttacker) {
    Level level;
    level.npcs->connect(*level.host);
    SoloActorSimulation& a = level.world.actor(level.actor_a);
    ActorAiNotification n;
    n.key = kDamage;
    n.argument = 12;
    n.sender = 0x7000;  // neither the player nor a script NPC
    EXPECT_EQ(error_of([&] { a.deliver_ai_notification(n); }),
              "Script NPCs: an object that is neither the player nor a hosted NPC (handle 0x7000)");
    EXPECT_TRUE(level.calls().empty());
    // The handler reads the attacker: a damage without one names the null
    // handle, so reading it does not end the level.
    level.npcs->set_unscripted_source_hook([](std::uint64_t handle) { return handle == 0x7000; });
    EXPECT_EQ(error_of([&] { a.deliver_ai_notification(n); }), "");
    EXPECT_EQ(level.calls(), (std::vector<std::string>{"DamageMsg -> 2: 0", "DamageMsg -> 2: \"runtime 0:0/0\""}));
    // A death by such a source (a fire) reaches the handler, which finds no
    // attacker; a death by the player names it.
    struct Case {
        std::uint64_t sender;
        const char* mark;
    };
    for (const Case& c : {Case{0x7000, "1"}, Case{level.world.actor(level.player).handle(), "0"}}) {
        ActorAiNotification dead = n;
        dead.key = kDead;
        dead.sender = c.sender;
        EXPECT_EQ(error_of([&] { a.deliver_ai_notification(dead); }), "") << c.sender;
        EXPECT_EQ(level.calls(), (std::vector<std::string>{"AIDeadMsg -> 2: 0",
                                                           std::string("AIDeadMsg -> 2: ") + c.mark}))
            << c.sender;
    }
    // Nor does a notice that names such a source: it reaches the scripts
    // with none.
    ActorAiNotification aware = n;
    aware.key = 0x004FF298;  // AINewAwarenessMsg, its source required
    aware.byte = 0;
    EXPECT_EQ(error_of([&] { a.deliver_ai_notification(aware); }), "");
    level.calls();
    // The player's damage names the player.
    n.sender = level.world.actor(level.player).handle();
    a.deliver_ai_notification(n);
    const std::vector<std::string> calls = level.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "DamageMsg -> 2: 0");
    // The player's own actor takes damage notices only.
    SoloActorSimulation& player = level.world.actor(level.player);
    player.deliver_ai_notification(n);
    EXPECT_EQ(level.calls().size(), 2u);
    n.key = kDead;
    EXPECT_EQ(error_of([&] { player.deliver_ai_notification(n); }),
              "Script NPCs: an AI notification queued to the player actor");
}

// NPCs added after the connection are wired by `add`; the controller's
// callbacks reach the scripts until the NPC is a remote player's.
TEST(ActorWorldScriptNpcsEvents, NpcsAddedLaterAreWiredToo) {
    Level level;
    level.npcs->connect(*level.host);
    EXPECT_FALSE(level.b.time_elapsed_hook);
    level.npcs->add(3, level.actor_b, level.b);
    ASSERT_TRUE(level.b.time_elapsed_hook);
    ASSERT_TRUE(level.b.mode_change_hook);
    ActorAiNotification n;
    n.key = kDead;
    n.argument = 0x104;
    level.world.actor(level.actor_b).deliver_ai_notification(n);
    EXPECT_EQ(level.calls(), (std::vector<std::string>{"AIDeadMsg -> 3: 0", "AIDeadMsg -> 3: 1"}));
    // The controller's script messages go to NPC 3's object while it lives.
    ASSERT_TRUE(level.b.message_target);
    const NpcAiController::ControllerMessageTarget target = level.b.message_target();
    EXPECT_TRUE(target.still_valid());
    EXPECT_FALSE(target.consumed());  // no handler takes a controller Message
    ASSERT_TRUE(level.b.local_conversion_hook);
    level.b.local_conversion_hook();
    level.host->remote_players.insert(3);
    EXPECT_FALSE(level.b.time_elapsed_hook());
    EXPECT_FALSE(level.world.actor(level.actor_b).deliver_ai_notification(n));
    EXPECT_TRUE(level.calls().empty());
    level.host->objects.registry.unregister(3);
    EXPECT_FALSE(target.still_valid());

    // A controller the network binding rebuilt is wired again.
    NpcAiController rebuilt{level.system, level.nodes, -1, 5, level.rng};
    level.npcs->replace_controller(2, &rebuilt);
    EXPECT_EQ(&level.npcs->controller_of(2), &rebuilt);
    EXPECT_TRUE(rebuilt.time_elapsed_hook);
    EXPECT_TRUE(rebuilt.message_target);
    EXPECT_THROW(level.npcs->replace_controller(7, &rebuilt), std::out_of_range);
}

// The player's hotbox links reach the NPCs they name once, at connection;
// a link the handler does not take names an NPC that must be hosted.
TEST(ActorWorldScriptNpcsEvents, HotboxLinksAreReplayedOnce) {
    Level level;
    level.npcs->connect(*level.host);
    SoloActorSimulation& player = level.world.actor(level.player);
    SoloActorSimulation& a = level.world.actor(level.actor_a);
    const std::size_t queued = a.queued_messages();
    std::vector<std::int32_t> handled;
    Hotbox box;
    box.type = 1;
    box.links = {2, 2};
    player.hotboxes().boxes.push_back(box);
    ASSERT_FALSE(player.hotbox_list().empty());
    level.npcs->connect_hotbox_links(player, [&](const HotboxLinkMessage& m) {
        handled.push_back(m.target);
        return true;
    });
    EXPECT_EQ(a.queued_messages(), queued + 2);
    EXPECT_TRUE(handled.empty());
    HotboxLinkMessage stray;
    stray.target = 9;
    level.npcs->route_hotbox_link(stray);
    EXPECT_EQ(handled, (std::vector<std::int32_t>{9}));
    level.npcs->connect_hotbox_links(player, [](const HotboxLinkMessage&) { return false; });
    EXPECT_EQ(error_of([&] { level.npcs->route_hotbox_link(stray); }),
              "Script NPCs: NPC 9 is not hosted");
}

// In a network game a link names the owner of its occupant: the network's
// answer for a remote occupant's key, and for this console's own player
// (no occupant key) the answer for the local player; outside one, none.
TEST(ActorWorldScriptNpcsEvents, ANetworkGamesLinksAskTheOwnerOfTheirOccupant) {
    Level level;
    SoloActorSimulation& a = level.world.actor(level.actor_a);
    HotboxLinkMessage local;
    local.target = 2;
    local.enable = 1;
    HotboxLinkMessage remote = local;
    remote.zero = 0x02000001;
    std::size_t queued = a.queued_messages();
    level.npcs->route_hotbox_link(remote);
    EXPECT_EQ(a.queued_messages(), ++queued);  // no network: no owner asked
    ActorWorldScriptNpcs::LinkNet link;
    level.npcs->set_link_net(link);
    EXPECT_EQ(error_of([&] { level.npcs->route_hotbox_link(local); }),
              "Script NPCs: a network game's hotbox link message without 003fb340");
    std::vector<std::optional<std::uint32_t>> asked;
    link.activate_link = [&](std::optional<std::uint32_t> key) {
        asked.push_back(key);
        return key ? 1 : 0;
    };
    level.npcs->set_link_net(link);
    for (const HotboxLinkMessage& m : {local, remote}) {
        level.npcs->route_hotbox_link(m);
        EXPECT_EQ(a.queued_messages(), ++queued);
    }
    EXPECT_EQ(asked, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 0x02000001u}));
}

// ResetNpc rebuilds an authored NPC in place through the play session's
// reset host; the entry takes the new controller and the wiring follows it.
TEST(ActorWorldScriptNpcsEvents, ResetNpcRebuildsAnAuthoredNpcInPlace) {
    Level level;
    level.npcs->connect(*level.host);
    ActorWorldScriptNpcs& npcs = *level.npcs;
    // Generator-spawned: true, untouched, even without a reset host.
    level.b.loaded_with_level = 0;
    npcs.add(3, level.actor_b, level.b);
    EXPECT_TRUE(npcs.reset_npc(3));
    EXPECT_EQ(&npcs.controller_of(3), &level.b);
    // An authored NPC without a reset host: not served.
    EXPECT_FALSE(npcs.reset_npc(2));

    NpcAiController fresh{level.system, level.nodes, -1, 3, level.rng};
    test::RecordingAnimation animation_fresh;
    std::vector<std::string> steps;
    const std::array<float, 4> before = level.world.actor(level.actor_a).position();
    npcs.set_reset_host(
        [&](std::uint32_t npc, std::uint64_t actor, const std::function<void()>& deactivate) {
            steps.push_back("reset " + std::to_string(npc) + " actor " + std::to_string(actor));
            deactivate();
            EXPECT_EQ(level.a.component.inactive, 1);  // the old controller, deactivated
            level.world.rebuild(actor, test::npc_config(), &animation_fresh, {}, {&fresh}, true, {},
                                true);
            return ActorWorldScriptNpcs::ResetActor{actor, &fresh};
        });
    npcs.set_reset_wrapper([&](const std::function<void()>& step) {
        steps.push_back("wrapped");
        step();
    });
    level.a.component.inactive = 0;
    EXPECT_TRUE(npcs.reset_npc(2));
    EXPECT_EQ(steps, (std::vector<std::string>{"wrapped", "reset 2 actor 1"}));
    EXPECT_EQ(npcs.actor_key(2), level.actor_a);
    EXPECT_EQ(&npcs.controller_of(2), &fresh);
    EXPECT_EQ(level.world.actor(level.actor_a).position(), before);
    EXPECT_EQ(fresh.component.inactive, 1);
    // Scripts reach the new controller, its notifications reach the scripts.
    EXPECT_TRUE(npcs.set_team(2, 5));
    EXPECT_EQ(fresh.component.team, 5);
    ASSERT_TRUE(fresh.mode_change_hook);
    ActorAiNotification n;
    n.key = kDead;
    level.world.actor(level.actor_a).deliver_ai_notification(n);
    EXPECT_EQ(level.calls(), (std::vector<std::string>{"AIDeadMsg -> 2: 0", "AIDeadMsg -> 2: 1"}));

    // Hosts that break the contract.
    struct Case {
        std::function<ActorWorldScriptNpcs::ResetActor(std::uint64_t, const std::function<void()>&)>
            host;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[&](std::uint64_t actor, const std::function<void()>&) {
             return ActorWorldScriptNpcs::ResetActor{actor, &fresh};
         },
         "Script NPCs: reset omitted controller deactivation"},
        {[&](std::uint64_t actor, const std::function<void()>& deactivate) {
             deactivate();
             deactivate();
             return ActorWorldScriptNpcs::ResetActor{actor, &fresh};
         },
         "Script NPCs: reset deactivated twice"},
        {[&](std::uint64_t, const std::function<void()>& deactivate) {
             deactivate();
             return ActorWorldScriptNpcs::ResetActor{level.actor_b, &fresh};
         },
         "Script NPCs: the reset host of NPC 2 built no AI actor in place"},
        {[&](std::uint64_t actor, const std::function<void()>& deactivate) {
             deactivate();
             return ActorWorldScriptNpcs::ResetActor{actor, nullptr};
         },
         "Script NPCs: the reset host of NPC 2 built no AI actor in place"},
    };
    for (const Case& c : cases) {
        npcs.set_reset_host(
            [&](std::uint32_t, std::uint64_t actor, const std::function<void()>& deactivate) {
                return c.host(actor, deactivate);
            });
        EXPECT_EQ(error_of([&] { npcs.reset_npc(2); }), c.error);
    }
}

// Type-3 hotbox triggers go to a live script NPC's actor; a human or an
// unknown target is refused unless the fallback takes it.
// A trigger an NPC's actor sends (an interact object's GOBJTriggerEventMsg)
// reaches the object's scripts from the NPC, before the native receiver.
TEST(ActorWorldScriptNpcsEvents, AnNpcsTriggerReachesTheObjectsScriptsFromTheNpc) {
    Level level;
    level.npcs->connect(*level.host);
    SoloActorSimulation& a = level.world.actor(level.actor_a);
    a.send_trigger(HotboxTrigger{0, 0, static_cast<std::int32_t>(kInteractObject), 4, 7, 0});
    level.world.snapshot_messages();
    level.world.deliver_snapshots();
    EXPECT_EQ(level.calls(),
              (std::vector<std::string>{"GOBJTriggerEventMsg 4 -> 50 (object/GOBJ): 0"}));
}

TEST(ActorWorldScriptNpcsEvents, TypeThreeTriggersReachOnlyScriptNpcs) {
    Level level;
    level.npcs->connect(*level.host);
    ActorWorldScriptNpcs& npcs = *level.npcs;
    SoloActorSimulation& a = level.world.actor(level.actor_a);
    const std::size_t queued = a.queued_messages();
    HotboxType3Trigger trigger;
    trigger.target = 2;
    npcs.route_type3_trigger(trigger);
    EXPECT_EQ(a.queued_messages(), queued + 1);
    trigger.target = 9;
    EXPECT_EQ(error_of([&] { npcs.route_type3_trigger(trigger); }),
              "Script NPCs: NPC 9 is not hosted");
    std::vector<std::int32_t> fallen;
    npcs.set_type3_trigger_fallback([&](const HotboxType3Trigger& t) {
        fallen.push_back(t.target);
        return true;
    });
    npcs.route_type3_trigger(trigger);
    EXPECT_EQ(fallen, (std::vector<std::int32_t>{9}));
    // With the network's resolver: the player is a human, a missing actor
    // has no receiver.
    npcs.set_npc_actor_resolver([&](std::uint32_t npc) -> std::optional<std::uint64_t> {
        if (npc == 1) return level.player;
        if (npc == 2) return level.actor_a;
        return std::nullopt;
    });
    trigger.target = 1;
    EXPECT_EQ(error_of([&] { npcs.route_type3_trigger(trigger); }),
              "00172598: resolved human has no hosted type-3 trigger receiver");
    npcs.set_type3_trigger_fallback(nullptr);
    trigger.target = 9;
    EXPECT_EQ(error_of([&] { npcs.route_type3_trigger(trigger); }),
              "00172598: trigger target has no live actor or hosted GOBJ receiver");
    EXPECT_EQ(npcs.live_npc_actor(2), level.actor_a);
    EXPECT_FALSE(npcs.live_npc_actor(9));
    EXPECT_TRUE(npcs.is_trigger_npc(level.actor_a));
    EXPECT_FALSE(npcs.is_trigger_npc(level.player));
    level.host->remote_players.insert(2);
    EXPECT_FALSE(npcs.is_trigger_npc(level.actor_a));
    trigger.target = 2;
    EXPECT_EQ(error_of([&] { npcs.route_type3_trigger(trigger); }),
              "00172598: resolved human has no hosted type-3 trigger receiver");
}

}  // namespace actor_world_script_npcs_events_test
