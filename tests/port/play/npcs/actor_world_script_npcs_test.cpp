#include "actor_world_script_npcs.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "error_text.h"
#include "mission_native_level.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "script_vm.h"
#include "solo_npc_actor_host.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace actor_world_script_npcs_test {
using namespace tovik;
using tovik::test::error_of;
using tovik::test::real;
using tovik::test::word;

NpcNodeGraph two_nodes() {
    NpcNodeGraph graph;
    for (std::int32_t i = 0; i < 2; ++i) {
        NpcPathNode n;
        n.position = {static_cast<float>(i), 0, 0};
        n.region = 33 + i;
        n.id_word = 0x500 + static_cast<std::uint32_t>(i);
        graph.nodes.push_back(n);
    }
    return graph;
}

// The actor world of a small level: the player (actor 0) and NPCs 2 and 3
// (actors 1 and 2), each with a real NPC AI controller over the actor
// simulation, a combat inventory and a perception link.
struct Actors {
    test::RecordingAnimation player_animation, animation_a, animation_b;
    ActorWorld world = test::empty_world();
    SoloNpcActorHost actor_host;
    NpcAiSystem system;
    NpcNodeGraph nodes = two_nodes();
    std::uint64_t rng = 5;
    WeaponDatabase database = WeaponDatabase::parse(
        test::wdb_file({test::weapon(0, 10, 2), test::weapon(2, 4, 3), test::weapon(3, 30, 2)}));
    WeaponInventory inventory_a, inventory_b;
    NpcPerceptionHost sense_a, sense_b;
    // The path nodes as the senses see them; the target manager tracks
    // what an NPC targets.
    NpcVisibilityQuery visibility;
    std::vector<std::uint64_t> tracked;
    NpcAiController a{system, nodes, 0, 3, rng};
    NpcAiController b{system, nodes, 0, 4, rng};
    std::uint64_t player = 0, actor_a = 0, actor_b = 0;
    std::unique_ptr<ActorWorldScriptNpcs> npcs;

    Actors() {
        system.actors = &actor_host;
        player = world.add_player(test::npc_config(), &player_animation, ActorAnimationTuning{}, {},
                                  true);
        actor_a = world.add_ai_actor(test::npc_config(), &animation_a, {}, {&a}, true, {});
        actor_b = world.add_ai_actor(test::npc_config(), &animation_b, {}, {&b}, true, {});
        arm(a, inventory_a, sense_a);
        arm(b, inventory_b, sense_b);
        npcs = std::make_unique<ActorWorldScriptNpcs>(world, system, player);
        npcs->add(2, actor_a, a);
        npcs->add(3, actor_b, b);
    }
    void arm(NpcAiController& c, WeaponInventory& inventory, NpcPerceptionHost& sense) {
        NpcCombatLink link;
        link.inventory = [&inventory] { return &inventory; };
        link.weapon_database = &database;
        link.random = [] { return 2u; };
        link.may_hold_class = [](std::uint8_t) { return true; };
        link.aim_block = [] { return std::array<float, 2>{0.625f, 0.5f}; };
        c.set_combat_link(link);
        sense.object = [](std::uint64_t handle) -> std::optional<NpcSenseObject> {
            NpcSenseObject seen;
            seen.id = static_cast<std::int32_t>(handle & 0xFFFF);
            seen.is_node = (handle & 0xE0000000u) == 0xE0000000u ? 1 : 0;
            seen.life_state = 3;
            return seen;
        };
        visibility.track_object = [this](std::uint64_t object) { tracked.push_back(object); };
        sense.visibility = &visibility;
        c.set_perception_link(&sense);
    }
};

// The mission script host of the same level: player 1, NPCs 2 and 3, nodes
// 7 and 11 (indexes 0 and 1), with the natives a script names.
struct Level : tovik::test::MissionNativeLevel {
    Actors actors;
    std::uint32_t gobj = object_type("GOBJ");
    std::uint32_t npc = object_type("NPC");
    std::uint32_t ai_type = object_type("AI");
    std::uint32_t node = object_type("Node");
    std::uint32_t mode = enum_type("NPC_Mode");
    std::uint32_t main = 0;

    Level() {
        add(population.npcs, {1, 2, 3});
        add_node(7);
        add_node(11);
        const std::uint32_t F = kTypeFloat, I = kTypeInt, V = kTypeNone;
        declare("SetTeam", "SetTeam", {ai_type, I}, V);
        declare("MoveToNode", "MoveToNode", {npc, node}, I);
        declare("SetTarget", "SetTarget", {npc, gobj}, V);
        declare("StopAndLookAround", "StopAndLookAround", {npc}, V);
        declare("Follow", "Follow", {npc, gobj, F, F}, V);
        declare("AddWeapon", "AddWeapon", {npc, I}, V);
        declare("DrawWeapon", "DrawWeapon", {npc}, V);
        declare("SetMode", "SetMode", {npc, mode}, V);
        declare("Kill", "Kill", {npc}, V);
        declare("ActivateByRadius", "ActivateByRadius", {npc, F}, V);
        // Main(first, second, node, first's object): commands both NPCs and
        // answers what MoveToNode answered. Arguments go on the stack last
        // first, as the compiler pushes them.
        main = builder.function("Main", {npc, npc, node, gobj}, I);
        const auto load = [this](std::int32_t n) { builder.arg(n).op(ScriptOp::load); };
        builder.enter(0);
        builder.push_int(9);
        load(1);
        builder.call(declared.at("SetTeam"));
        load(3);
        load(2);
        builder.call(declared.at("SetTarget"));
        load(2);
        builder.call(declared.at("StopAndLookAround"));
        builder.push_float(1.5f).push_float(2.5f);
        load(4);
        load(2);
        builder.call(declared.at("Follow"));
        builder.push_int(2);
        load(1);
        builder.call(declared.at("AddWeapon"));
        load(1);
        builder.call(declared.at("DrawWeapon"));
        builder.push_int(7);
        load(2);
        builder.call(declared.at("SetMode"));
        load(3);
        load(1);
        builder.call(declared.at("MoveToNode"));
        builder.ret(4);
        open();
        world.on_script_npcs = [this] { return actors.npcs.get(); };
    }
    // Runs Main in the script machine, as the mission's scripts run.
    std::optional<Value> run_main() {
        Vm vm(script, *host, 100000, 64);
        vm.initialize();
        return vm.call_index(main, {component(2), component(3), object(11), object(2)});
    }
};

TEST(ActorWorldScriptNpcs, AMissionScriptCommandsTwoNpcsThroughTheNatives) {
    Level level;
    Actors& w = level.actors;
    // A request of higher priority holds NPC 2: its move does not start.
    w.a.component.pending_mode_priority = 200;
    const std::optional<Value> moved = level.run_main();
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::get<std::uint32_t>(*moved), 1u);
    EXPECT_EQ(w.a.component.pending_mode, 0);
    EXPECT_EQ(w.a.component.pending_node, 1);

    EXPECT_EQ(w.a.component.team, 9);
    EXPECT_EQ(w.a.script_active_weapon(), 2);  // added, then drawn
    EXPECT_EQ(w.b.perception.target, 0xE0000001u);
    EXPECT_EQ(w.b.perception.target_priority, 100);
    EXPECT_EQ(w.tracked, (std::vector<std::uint64_t>{0xE0000001u}));
    EXPECT_EQ(w.b.component.pause_timer, 10000.0f);  // the look-around stopped it
    // Follow entered mode 9 toward object 2; SetMode 7 left that alone.
    EXPECT_EQ(w.b.component.pending_mode, 9);
    EXPECT_EQ(w.b.component.mode_object, 2);
    EXPECT_EQ(w.b.component.follow_offset, (std::array<float, 4>{2.5f, 1.5f, 0.0f, 0.0f}));

    // Without the hold the move starts.
    w.a.component.pending_mode_priority = 0;
    level.run_main();
    EXPECT_EQ(w.a.component.pending_mode, 7);
}

TEST(ActorWorldScriptNpcs, KillReachesTheEventHookUnlessTheNpcIsAlreadyDead) {
    Level level;
    Actors& w = level.actors;
    std::vector<std::string> events;
    level.call("Kill", {level.component(2)});
    EXPECT_FALSE(level.served());  // without the event hook
    w.npcs->set_npc_event_hook(
        [&](std::uint64_t actor, std::uint8_t kind, std::uint8_t code, float amount) {
            events.push_back(std::to_string(actor) + " " + std::to_string(kind) + " " +
                             std::to_string(code) + " " + std::to_string(amount));
        });
    w.world.actor(w.actor_b).health().hit_points = 0.0f;  // dead, not unconscious
    level.call("Kill", {level.component(3)});
    EXPECT_TRUE(level.served());
    EXPECT_TRUE(events.empty());
    w.world.actor(w.actor_b).health().knocked_out = 1;  // unconscious: killed for good
    level.call("Kill", {level.component(3)});
    w.world.actor(w.actor_a).health().hit_points = 37.75f;
    level.call("Kill", {level.component(2)});
    EXPECT_EQ(events, (std::vector<std::string>{"2 2 10 0.000000", "1 2 10 37.000000"}));
}

TEST(ActorWorldScriptNpcs, TheTableRefusesWhatIsNotAnNpcOfTheWorld) {
    Actors w;
    EXPECT_EQ(error_of([&] { ActorWorldScriptNpcs(w.world, w.system, w.actor_a); }),
              "Script NPCs: the player actor is not a player-controlled actor of the world");
    EXPECT_EQ(error_of([&] { ActorWorldScriptNpcs(w.world, w.system, 9); }),
              "Script NPCs: the player actor is not a player-controlled actor of the world");
    struct Case {
        std::uint32_t npc;
        std::uint64_t actor;
        std::string error;
    };
    const Case cases[] = {
        {5, 0, "Script NPCs: NPC 5 is not an AI actor of the world"},
        {5, 3, "Script NPCs: NPC 5 is not an AI actor of the world"},
        {2, 2, "Script NPCs: NPC 2 added twice"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { w.npcs->add(c.npc, c.actor, w.b); }), c.error);
    }
    EXPECT_EQ(error_of([&] { w.npcs->remove(5); }), "Script NPCs: NPC 5 removed but not added");
    EXPECT_EQ(error_of([&] { w.npcs->set_team(5, 1); }), "Script NPCs: NPC 5 is not hosted");
    EXPECT_EQ(w.npcs->component(5), nullptr);
    EXPECT_FALSE(w.npcs->position(5));
    EXPECT_FALSE(w.npcs->interact_bounds(5).engaged);
    EXPECT_EQ(error_of([&] { w.npcs->activate_body_toss(5, 1); }),
              "game::ActivateBodyToss (00476740): object 5 is not an NPC actor; its receiver (the "
              "player component's 00177840 or a GOBJ's) is not hosted");
    EXPECT_EQ(w.npcs->actor_key(3), w.actor_b);
    EXPECT_EQ(&w.npcs->controller_of(3), &w.b);

    // The world deletes NPC 3's actor: its record stays reachable, nothing else.
    w.world.remove(w.actor_b);
    w.world.delete_actor(w.actor_b);
    EXPECT_EQ(w.npcs->component(3), &w.b.component);
    EXPECT_TRUE(w.npcs->position(3));
    const std::string deleted =
        "Script NPCs: NPC 3 was deleted (0040bf50 -> 001b57c0): a native on freed memory is not "
        "hosted";
    EXPECT_EQ(error_of([&] { w.npcs->set_team(3, 1); }), deleted);
    EXPECT_EQ(error_of([&] { w.npcs->hit_points(3); }), deleted);
    w.npcs->remove(3);
    EXPECT_EQ(error_of([&] { w.npcs->set_team(3, 1); }), "Script NPCs: NPC 3 is not hosted");
}

// A controller standing in for a remote human refuses what an NPC alone
// has, each operation with its own sentence.
TEST(ActorWorldScriptNpcs, TheNetPlayerStandInRefusesNpcMethods) {
    Actors w;
    w.a.set_player_standin(true);
    ActorWorldScriptNpcs& n = *w.npcs;
    struct Case {
        std::function<void()> call;
        std::string error;
    };
    const std::string path = "cNetPlayer stand-in has no NPC path method";
    const std::vector<Case> cases = {
        {[&] { n.move_to_node(2, 1); }, path},
        {[&] { n.set_mode(2, 3); }, path},
        {[&] { n.look_around(2); }, path},
        {[&] { n.activate_by_radius(2, 4.0f); }, path},
        {[&] { n.owner_method(2, 8, 0, 0); }, "002d63e0: cNetPlayer has no NPC owner method"},
        {[&] { n.set_firing_threshold(2, 1.0f); },
         "cNetPlayer stand-in has no NPC firing-threshold virtual"},
        {[&] { n.set_invulnerable(2, true); },
         "SetInvulnerable: cNetPlayer stand-in has no NPC +1e8 virtual"},
        {[&] { n.teleport(2, 0); }, "Teleport: cNetPlayer stand-in has no NPC teleport virtual"},
        {[&] { n.set_pickupable(2, true); },
         "SetPickupable: cNetPlayer stand-in has no NPC +1d4 virtual"},
        {[&] { n.set_has_disguise(2, true); },
         "SetHasDisguise: cNetPlayer stand-in has no NPC +1d8 virtual"},
        {[&] { n.activate_by_radius_off(2); },
         "ActivateByRadiusOff: cNetPlayer stand-in has no NPC radius virtual"},
        // The node is tested before the stand-in.
        {[&] { n.move_to_node(2, 2); }, "NPC path: node index 2 out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error);
    // What the stand-in keeps: the record's own values.
    EXPECT_TRUE(n.set_team(2, 6));
    EXPECT_EQ(w.a.component.team, 6);
}

TEST(ActorWorldScriptNpcs, MotionAndLookMethodsGoThroughTheController) {
    Actors w;
    ActorWorldScriptNpcs& n = *w.npcs;
    EXPECT_TRUE(n.set_travel_speed(2, 3.5f));
    EXPECT_EQ(w.a.component.travel_speed, 3.5f);
    EXPECT_TRUE(n.look_around(2));
    EXPECT_EQ(w.a.component.look_priority, 100);
    // RequestAction 1 crouches at the script's priority.
    EXPECT_TRUE(n.request_action(2, 1));
    EXPECT_EQ(w.a.component.posture_bits, 0x1u);
    EXPECT_EQ(w.a.component.crouch_priority, 100);
    // A look at node 1 for 2.5 seconds: its key and group word, the
    // script's priority.
    EXPECT_TRUE(n.request_look_at_node(3, 1, 2.5f));
    const NpcLookEntry& entry = w.b.component.looks[0];
    EXPECT_EQ(entry.object, 0xE0000001u);
    EXPECT_EQ(entry.object_id, 0x501);
    EXPECT_EQ(entry.timer, 2.5f);
    EXPECT_EQ(entry.priority, 100);
    // The facial request takes the third entry over the look.
    EXPECT_TRUE(n.request_facial_node(3, 1, 2.5f));
    const NpcLookEntry& facial = w.b.component.looks[2];
    EXPECT_EQ(facial.object, 0xE0000001u);
    EXPECT_EQ(facial.object_id, 0x501);
    EXPECT_EQ(facial.priority, 100);
    EXPECT_EQ(entry.active, 0);
    // ResumeAILookAt passes the script's 100 as the identity whose looks go.
    EXPECT_TRUE(n.resume_ai_look_at(3));
    EXPECT_EQ(facial.active, 1);
}

TEST(ActorWorldScriptNpcs, SetNotGasableChangesTheControllerAndTheActorTogether) {
    Actors w;
    ActorWorldScriptNpcs& n = *w.npcs;
    std::vector<std::array<std::uint64_t, 3>> reports;
    w.world.set_state_report([&](std::uint64_t index, std::uint8_t kind, std::uint8_t value) {
        reports.push_back({index, kind, value});
    });
    w.world.actor(w.actor_a).set_network_binding(true, false, nullptr);
    // On, on again and off: each call sets both and reports the gas flag.
    const bool values[] = {true, true, false};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        n.set_not_gasable(2, values[i]);
        const std::uint8_t expected = values[i] ? 1 : 0;
        EXPECT_EQ(w.a.not_gasable, expected);
        EXPECT_EQ(w.world.actor(w.actor_a).script_flag_1(), expected);
        ASSERT_EQ(reports.size(), i + 1);
        EXPECT_EQ(reports.back(), (std::array<std::uint64_t, 3>{w.actor_a, 1, expected}));
    }
    // The other NPC's actor is untouched.
    EXPECT_EQ(w.b.not_gasable, 0);
    EXPECT_EQ(w.world.actor(w.actor_b).script_flag_1(), 0);
    EXPECT_THROW(n.set_not_gasable(9, true), std::runtime_error);
}

TEST(ActorWorldScriptNpcs, LocalAnswersOfTheRecordAndTheActor) {
    Actors w;
    ActorWorldScriptNpcs& n = *w.npcs;
    // SetFiringThreshold answers the previous threshold here.
    EXPECT_EQ(n.set_firing_threshold(2, 4.0f), -1.0f);
    EXPECT_EQ(n.set_firing_threshold(2, 6.0f), 4.0f);
    // Hit points change only while some are left.
    w.world.actor(w.actor_a).health().hit_points = 12.5f;
    EXPECT_EQ(n.hit_points(2), 12);
    EXPECT_TRUE(n.set_hit_points(2, 40));
    EXPECT_EQ(n.hit_points(2), 40);
    w.world.actor(w.actor_a).health().hit_points = 0.5f;
    EXPECT_TRUE(n.set_hit_points(2, 40));
    EXPECT_EQ(n.hit_points(2), 0);
    // A disguise the actor already shows changes nothing and sends nothing.
    std::vector<std::string> sent;
    n.state_network = 1;
    n.state_sender = [&](std::uint64_t actor, std::uint8_t type, std::uint32_t value) {
        sent.push_back(std::to_string(actor) + " " + std::to_string(type) + " " +
                       std::to_string(value));
    };
    EXPECT_TRUE(n.set_has_disguise(2, false));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(n.set_has_disguise(2, true));
    EXPECT_EQ(w.world.actor(w.actor_a).has_disguise(), 1);
    EXPECT_EQ(sent, (std::vector<std::string>{"1 57 1"}));
    // Without the perception link, targeting does nothing and says so.
    w.a.set_perception_link(nullptr);
    EXPECT_FALSE(n.set_target_node(2, 0));
    EXPECT_FALSE(n.in_view_cone(2, MissionScriptNpcs::Target{1, std::nullopt, 0, 0}));
    // Without the combat inventory the weapon methods are not served.
    NpcCombatLink without_database;
    without_database.inventory = [&w] { return &w.inventory_b; };
    w.b.set_combat_link(without_database);
    EXPECT_FALSE(n.add_weapon(3, 2));
    EXPECT_EQ(w.inventory_b.held_weapon_id(), -1);
    w.b.set_combat_link(NpcCombatLink{});
    EXPECT_FALSE(n.add_weapon(3, 2));
    EXPECT_FALSE(n.active_weapon(3));
    // Goggles need their hook.
    EXPECT_FALSE(n.equip_goggles(2, true));
    std::vector<bool> goggles;
    n.set_goggles_hook([&](std::uint64_t, bool on) { goggles.push_back(on); });
    EXPECT_TRUE(n.equip_goggles(2, true));
    EXPECT_EQ(goggles, (std::vector<bool>{true}));
    // A GOB target the world does not host.
    EXPECT_EQ(error_of([&] { n.set_target_gob(3, 44); }),
              "SetTarget of a GOB the world does not host: 44");
}

TEST(ActorWorldScriptNpcs, ClosestPlayerDistanceMeasuresToTheNearestPlayerWithinReach) {
    Actors w;
    ActorWorldScriptNpcs& n = *w.npcs;
    // Without network players only the local player counts. Distances are
    // measured between the actors' skeleton node 5.
    const auto place = [&](std::uint64_t actor, float x) {
        test::RecordingAnimation& model = actor == w.player    ? w.player_animation
                                          : actor == w.actor_a ? w.animation_a
                                                               : w.animation_b;
        model.node0 = {x, 0.0f, 0.0f, 1.0f};
    };
    place(w.player, 3.0f);
    place(w.actor_a, 0.0f);
    EXPECT_EQ(n.closest_player_distance(2), 9.0f);
    EXPECT_EQ(n.closest_player_slot(w.actor_a), 0);
    place(w.player, 10000.0f);  // 1e8 away: no player
    EXPECT_EQ(error_of([&] { n.closest_player_distance(2); }),
              "NPC AI: no player closer than 1e8 (003ce850 then returns 0040bf10's cached "
              "player, not hosted)");
    // Slot 2 is the local player; nobody within reach falls back to it.
    place(w.actor_b, 20000.0f);
    n.network_players = [&] {
        return ActorWorldScriptNpcs::PlayerSlots{w.actor_b, std::nullopt, w.player, std::nullopt};
    };
    EXPECT_EQ(n.closest_player_slot(w.actor_a), 2);
    place(w.actor_b, 2.0f);
    EXPECT_EQ(n.closest_player_slot(w.actor_a), 0);
    EXPECT_EQ(n.closest_player_distance(2), 4.0f);
    n.network_players = [&] {
        return ActorWorldScriptNpcs::PlayerSlots{std::nullopt, w.actor_b, std::nullopt,
                                                 std::nullopt};
    };
    place(w.actor_b, 20000.0f);
    EXPECT_EQ(error_of([&] { n.closest_player_slot(w.actor_a); }),
              "Script NPCs: 003ce850 found no player and the local player has no slot");
}

// A client's script operation on an NPC another peer drives goes to that
// peer; the host applies and sends; outside a network game nothing is sent.
TEST(ActorWorldScriptNpcs, RemotelyDrivenNpcsAreCommandedThroughTheirPeer) {
    Level level;
    Actors& w = level.actors;
    ActorWorldScriptNpcs& n = *w.npcs;
    std::vector<std::string> sent;
    n.npc_message_sender = [&](std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                               std::uint32_t value) {
        sent.push_back(std::to_string(actor) + " " + std::to_string(type) + "/" +
                       std::to_string(routing) + " " + std::to_string(value));
    };
    n.path_sender = [&](std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                        std::uint32_t a, std::uint32_t b) {
        sent.push_back(std::to_string(actor) + " " + std::to_string(type) + "/" +
                       std::to_string(routing) + " " + std::to_string(a) + " " + std::to_string(b));
    };
    w.a.remote = 1;
    n.network_game = 1;
    const std::int32_t team = w.a.component.team;
    level.call("SetTeam", {level.component(2), word(11)});
    EXPECT_EQ(w.a.component.team, team);  // the record waits for the driving peer
    level.call("MoveToNode", {level.component(2), level.object(11)});
    EXPECT_EQ(w.a.component.pending_mode, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"1 36/8 11", "1 6/8 1 0"}));

    // A radius travels as its truncated word, a negative one goes nowhere.
    sent.clear();
    level.call("ActivateByRadius", {level.component(2), real(1.5f)});
    EXPECT_EQ(sent, (std::vector<std::string>{"1 51/8 1"}));
    sent.clear();
    EXPECT_EQ(level.error("ActivateByRadius", {level.component(2), real(-1.0f)}),
              "NPC radius message: float outside the proven unsigned conversion domain");
    EXPECT_TRUE(sent.empty());

    // The host applies and announces; the set firing threshold is the new one.
    n.hosting = 1;
    level.call("SetTeam", {level.component(2), word(11)});
    EXPECT_EQ(w.a.component.team, 11);
    EXPECT_EQ(n.set_firing_threshold(2, 3.0f), 3.0f);
    EXPECT_EQ(w.a.component.firing_threshold, -1.0f);
    // The owner methods go out normalised: SetAimMode keeps the low byte and
    // drops the second word.
    EXPECT_TRUE(n.owner_method(2, 9, 0x1234, 7));
    EXPECT_EQ(sent, (std::vector<std::string>{"1 36/8 11", "1 26/8 1077936128 0", "1 9/8 52 0"}));

    // A missing sender is named before anything is applied.
    n.path_sender = nullptr;
    EXPECT_EQ(error_of([&] { n.move_to_node(2, 0); }),
              "cNetNPC MoveToNode: mode-8 sender is absent");
    EXPECT_EQ(w.a.component.pending_mode, 0);
    EXPECT_EQ(error_of([&] { n.kill(2); }), "cNetNPC path method: mode-8 sender is absent");

    // Outside a network game the local NPC runs everything and sends nothing.
    sent.clear();
    n.network_game = 0;
    w.b.remote = 0;
    EXPECT_TRUE(n.teleport(3, 1));
    EXPECT_TRUE(sent.empty());
}

// What other peers send about the NPCs this peer drives.
TEST(ActorWorldScriptNpcs, ReceivedMessagesRunOnTheDrivingPeer) {
    Actors w;
    ActorWorldScriptNpcs& n = *w.npcs;
    std::vector<std::string> sent;
    n.npc_message_sender = [&](std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                               std::uint32_t value) {
        sent.push_back(std::to_string(actor) + " " + std::to_string(type) + "/" +
                       std::to_string(routing) + " " + std::to_string(value));
    };
    n.network_game = 1;
    // An actor that is no script NPC's.
    EXPECT_FALSE(n.receive_npc_method_002d63e0(w.player, 0x24, 3));
    // The radius word 1 (sent for 1.5) arrives as 1.0.
    EXPECT_TRUE(n.receive_npc_method_002d63e0(w.actor_a, 0x33, 1));
    EXPECT_EQ(w.a.component.activation_radius_sq, 1.0f);
    EXPECT_NE(w.a.component.ai_flags & kNpcRadiusSet, 0);
    // SetTeam for an NPC this peer mirrors: acknowledged and ignored.
    w.b.remote = 1;
    const std::int32_t team = w.b.component.team;
    EXPECT_TRUE(n.receive_npc_method_002d63e0(w.actor_b, 0x24, 7));
    EXPECT_EQ(w.b.component.team, team);
    EXPECT_FALSE(n.receive_npc_method_002d63e0(w.actor_b, 25, 0));  // Kill goes to the driver
    EXPECT_TRUE(n.receive_npc_method_002d63e0(w.actor_a, 0x24, 7));
    EXPECT_EQ(w.a.component.team, 7);
    // A received Kill for a dead NPC that is not unconscious does nothing.
    std::vector<std::uint64_t> killed;
    n.set_npc_event_hook(
        [&](std::uint64_t actor, std::uint8_t, std::uint8_t, float) { killed.push_back(actor); });
    w.world.actor(w.actor_a).health().hit_points = 0.0f;
    EXPECT_TRUE(n.receive_npc_method_002d63e0(w.actor_a, 25, 0));
    EXPECT_TRUE(killed.empty());
    // Teleport on the driving peer moves the NPC and announces it.
    EXPECT_TRUE(n.receive_npc_method_002d63e0(w.actor_a, 7, 1));
    EXPECT_EQ(sent, (std::vector<std::string>{"1 7/4 1"}));
    // A mirrored NPC takes the teleport as its owner's node.
    EXPECT_TRUE(n.receive_npc_method_002d63e0(w.actor_b, 7, 1));
    EXPECT_EQ(w.b.remote_state.node, 1);
    // The other receivers act only for an NPC this peer drives.
    EXPECT_FALSE(n.receive_path_method(w.actor_b, 6, 1, 0, std::nullopt));
    EXPECT_TRUE(n.receive_path_method(w.actor_a, 6, 1, 0, std::nullopt));
    EXPECT_EQ(w.a.component.pending_node, 1);
    EXPECT_FALSE(n.receive_path_method(w.actor_a, 5, 0, 0, std::nullopt));
    EXPECT_EQ(error_of([&] { n.receive_path_method(w.actor_a, 44, 0, 0, std::nullopt); }),
              "0014be20: received MoveToGobj dereferences missing GOBJ");
    EXPECT_TRUE(n.receive_motion(w.actor_a, 26, std::bit_cast<std::uint32_t>(2.5f), 0));
    EXPECT_EQ(w.a.component.firing_threshold, 2.5f);
    // A type-40 deactivation without an object answers true and does nothing.
    w.a.component.inactive = 0;
    EXPECT_TRUE(n.receive_deactivation(w.actor_a, 40, 0x02000005, std::nullopt));
    EXPECT_EQ(w.a.component.inactive, 0);
    EXPECT_FALSE(n.receive_deactivation(w.actor_a, 41, 0, std::nullopt));
}

// Deactivate(NPC,GOBJ) in a network game asks the player's peer first; the
// slot of an identity is its top byte less one.
TEST(ActorWorldScriptNpcs, DeactivationForAPlayerIsAnExchange) {
    Actors w;
    ActorWorldScriptNpcs& n = *w.npcs;
    n.network_game = 1;
    const MissionScriptNpcs::Target gob{3, std::nullopt, -1, 0x03000044};
    EXPECT_EQ(error_of([&] { n.deactivate_for(2, gob); }),
              "001573d0: DeactivateLocal network host absent");
    std::vector<std::string> asked;
    bool agrees = false;
    n.deactivate_local = [&](std::uint64_t actor, std::int32_t slot) {
        asked.push_back("local " + std::to_string(actor) + " " + std::to_string(slot));
        return agrees;
    };
    w.a.component.inactive = 0;
    EXPECT_TRUE(n.deactivate_for(2, gob));
    EXPECT_EQ(w.a.component.inactive, 0);
    agrees = true;
    EXPECT_EQ(error_of([&] { n.deactivate_for(2, gob); }),
              "00157510: DeactivateGlobal network host absent");
    n.deactivate_global = [&](std::uint64_t actor) {
        asked.push_back("global " + std::to_string(actor));
    };
    EXPECT_TRUE(n.deactivate_for(2, gob));
    EXPECT_EQ(w.a.component.inactive, 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"local 1 2", "local 1 2", "local 1 2", "global 1"}));
    // A named NPC's slot comes from its owner lookup.
    asked.clear();
    const MissionScriptNpcs::Target npc{1, 3u, -1, 0};
    EXPECT_EQ(error_of([&] { n.deactivate_for(2, npc); }),
              "001573d0: NPC info owner lookup is unhosted");
    n.owner_slot_of_npc = [](std::uint32_t identity) {
        return static_cast<std::int32_t>(identity);
    };
    EXPECT_TRUE(n.deactivate_for(2, npc));
    EXPECT_EQ(asked, (std::vector<std::string>{"local 1 3", "global 1"}));
    // Armed activation by radius leaves the NPC alone.
    asked.clear();
    w.a.component.ai_flags |= kNpcRadiusSet;
    EXPECT_TRUE(n.deactivate_for(2, npc));
    EXPECT_TRUE(asked.empty());
}

// An NPC actor's link messages in a network game go through the player slot
// whose owner sent them.
TEST(ActorWorldScriptNpcs, ActivationLinksGoThroughTheOwnersSlot) {
    Actors w;
    ActorWorldScriptNpcs& n = *w.npcs;
    const auto logic = [&] {
        try {
            n.receive_link_net(2, true, 1);
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(logic(), "Script NPCs: receive_link_net without the network link hooks");
    std::vector<std::string> calls;
    ActorWorldScriptNpcs::LinkNet link;
    link.hosting = 1;
    link.slot_owner = [](std::int32_t slot) { return std::optional<std::int32_t>(slot + 40); };
    link.activate_global = [&](std::uint64_t actor, std::int32_t slot) {
        calls.push_back("activate " + std::to_string(actor) + " " + std::to_string(slot));
    };
    bool agrees = false;
    link.deactivate_request = [&](std::uint64_t actor, std::int32_t slot) {
        calls.push_back("request " + std::to_string(actor) + " " + std::to_string(slot));
        return agrees;
    };
    n.set_link_net(link);
    // A negative owner looks at no slot (the network players are not even set).
    EXPECT_EQ(n.receive_link_net(2, true, -1).value, 0);
    EXPECT_EQ(error_of([&] { n.receive_link_net(2, true, 41); }),
              "unhosted(0x003fb8d0): 001b3b60's FindPlayer without the network players");
    n.network_players = [&] {
        return ActorWorldScriptNpcs::PlayerSlots{w.player, std::nullopt, w.actor_b, std::nullopt};
    };
    EXPECT_EQ(n.receive_link_net(2, true, 41).value, 0);  // slot 1 is empty
    EXPECT_EQ(n.receive_link_net(2, true, 42).value, 3);
    EXPECT_EQ(n.receive_link_net(2, false, 42).value, 4);
    agrees = true;
    w.a.component.inactive = 0;
    EXPECT_EQ(n.receive_link_net(2, false, 40).value, 5);
    EXPECT_EQ(w.a.component.inactive, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"activate 1 2", "request 1 2", "request 1 0"}));
}

}  // namespace actor_world_script_npcs_test
