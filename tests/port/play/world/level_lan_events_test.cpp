// Another console's kill and shatter in a LAN level, over the level's own
// services: the combat session's statistics, the placed objects as the glass
// and the scripted-effects shatter; and a window the scripts shatter here
// announced to every client, which the received shatter never repeats.

#include "level_lan_events.h"
#include "lan_net_received.h"
#include "lan_net_world_receives_takes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "body_change_pump.h"
#include "elevator.h"
#include "error_text.h"
#include "lan_actor_keys.h"
#include "lan_core_fixture.h"
#include "level_shatter.h"
#include "linked_level.h"
#include "mission_script_host.h"
#include "network_event_step.h"
#include "population.h"
#include "simulation_script_world.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

namespace level_lan_events_test {
namespace {

using tovik::lan::LanNetCore;
using tovik::play::LanShatterAnnouncement;
using tovik::play::LevelLanEventBinding;
using tovik::play::LevelLanEventServices;
using tovik::play::NetworkEventStep;
using tovik::test::error_of;
using Position = tovik::MissionScriptWorld::Position;

constexpr std::uint32_t kNpcKey = 0x0A000010;   // actor 1 here
constexpr std::uint32_t kGoneKey = 0x0A000020;  // no actor here
constexpr std::uint32_t kWindow = 0x00030008;   // a placed object without a model

// The glass IDs of the cNetShatterMsg packets the engine was given.
std::vector<std::uint32_t> shatter_packets;

std::uint32_t record_shatter_packet(tovik::LevelLoadMemory& m, tovik::LevelLoadHost&,
                                    std::span<const std::uint32_t> w) {
    shatter_packets.push_back(m.read(w[2] + 8, 4));
    return 1;
}

std::uint32_t network_clock_of_level(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                     std::span<const std::uint32_t>) {
    return 0x10;
}

// A LAN level of the player and one enemy NPC with the combat's agent
// statistics, one placed window, the script world's shatter and the event
// step over a core.
struct LanLevel {
    tovik::test::linked_level::Linked combat{1, [](tovik::CombatPlayConfig& c) {
                                                 c.agent_statistics = tovik::AgentStatistics{};
                                                 c.team_of = [](std::uint64_t actor) {
                                                     return actor == 0 ? 0 : 4;
                                                 };
                                             }};
    tovik::lan::test::BuiltCore built;
    std::ostringstream out;
    tovik::play::SimulationScriptWorld world{combat.world.actor(0), *combat.world.random_state(),
                                             out};
    tovik::Population population;
    std::unique_ptr<tovik::play::LevelShatter> shatter;
    NetworkEventStep step;

    LanLevel() {
        built.build(true);
        LanNetCore& core = *built.core;
        core.memory.write(0x0052ACB8, 4, 0x23);  // the cNetShatterMsg registration
        core.memory.write(0x005721C8, 1, 1);
        core.memory.write(0x005721D0, 1, 1);
        core.bind_routine("tovik::lan::send_packet", record_shatter_packet);
        core.bind_routine("tovik::lan::network_clock", network_clock_of_level);
        shatter_packets.clear();
        tovik::PopulationObject window;
        window.kind = 5;
        window.id = kWindow;
        window.model = "no_wxm";
        window.label = "LobbyWindow";
        population.objects = {window};
        world.frame = 12;
        shatter = tovik::play::install_level_shatter(
            {world, population, nullptr, nullptr, false, nullptr, nullptr, nullptr, nullptr, nullptr, out});
        step.core = &core;
        step.out = &out;
        step.actor_of_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
            if (key == kNpcKey) return 1;
            if (key == 0x01000001) return 0;
            return std::nullopt;
        };
        step.world_transform = [](std::uint64_t actor) {
            return std::array<float, 4>{static_cast<float>(actor), 2, 3, 1};
        };
    }
    LevelLanEventServices services(bool with_combat) {
        return {&population, with_combat ? combat.session.get() : nullptr, shatter.get()};
    }
    LanNetCore& core() { return *built.core; }
};

// A kill another console reported for this console's player counts in the
// combat's statistics; one of a key with no actor here is dropped with its
// line; without combat (or once the binding went) the frame stops naming it.
TEST(LevelLanEvents, AReceivedKillCountsInTheCombatsStatistics) {
    LanLevel level;
    {
        const LevelLanEventBinding binding(level.step, level.services(true));
        level.core().generic_messages().generic_queues().received_kill_statistics.push_back({{1, 0, kGoneKey}, 0x01000001, 0, 0});
        level.core().generic_messages().generic_queues().received_kill_statistics.push_back({{1, 0, kNpcKey}, 0x01000001, 0, 0});
        tovik::play::apply_received_kill_statistics(level.step, 7);
        EXPECT_EQ(level.out.str(),
                  "LAN (A8): cNetUpdateStatsMsg received for victim +c 0x0a000020 (killer "
                  "0x01000001, type 0, category 0): no NPC actor of the key here (PORT-ONLY: "
                  "dropped) at frame 7\n"
                  "LAN (A8): cNetUpdateStatsMsg received for victim +c 0x0a000010 (killer "
                  "0x01000001, type 0, category 0): 00187230 -> 00186f30 on actor 1 added 1 "
                  "statistic event(s) at frame 7\n");
        EXPECT_EQ(level.combat.session->agent_statistics()->value(0), 1u);
    }
    const std::string no_combat = "cNetUpdateStatsMsg: kill statistics need --combat";
    level.core().generic_messages().generic_queues().received_kill_statistics.push_back({{1, 0, kNpcKey}, 0x01000001, 0, 0});
    EXPECT_EQ(error_of([&] { tovik::play::apply_received_kill_statistics(level.step, 8); }),
              no_combat);
    const LevelLanEventBinding without(level.step, level.services(false));
    level.core().generic_messages().generic_queues().received_kill_statistics.push_back({{1, 0, kNpcKey}, 0x01000001, 0, 0});
    EXPECT_EQ(error_of([&] { tovik::play::apply_received_kill_statistics(level.step, 9); }),
              no_combat);
    EXPECT_EQ(level.combat.session->agent_statistics()->value(0), 1u);
}

// A received shatter of a placed object breaks it here through the level's
// shatter, and only here: no cNetShatterMsg goes out again. A glass or a
// destroyer this console does not have is dropped with its line.
TEST(LevelLanEvents, AReceivedShatterBreaksThePlacedGlassWithoutAnnouncingItAgain) {
    struct Case {
        const char* name;
        std::uint32_t glass;
        std::uint32_t destroyer;
        std::string lines;
    };
    const Case cases[] = {
        {"the window and its destroyer are here", kWindow, kNpcKey,
         "LAN (134lt18): cNetShatterMsg glass 196616 destroyer 0x0a000010: Global_Shatter(glass, "
         "actor 1, 1) at frame 9\n"
         "game::Shatter(196616) at frame 12: no model (no_wxm), nothing (00230e30 -> 00231d70)\n"},
        {"no placed object has the ID", 77, kNpcKey,
         "LAN (134lt18): cNetShatterMsg glass 77 destroyer 0x0a000010: no glass here, nothing "
         "(003167c0) at frame 9\n"},
        {"the destroyer has no actor here", kWindow, kGoneKey,
         "LAN (134lt18): cNetShatterMsg glass 196616 destroyer 0x0a000020: no destroyer here, "
         "nothing (003167c0) at frame 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanLevel level;
        const LevelLanEventBinding binding(level.step, level.services(true));
        const LanShatterAnnouncement announcement(level.world, level.core(), level.out);
        const std::size_t logged = level.core().log_lines.size();
        level.core().typed_receives().received_shatters.push_back({c.glass, c.destroyer});
        tovik::play::apply_received_shatters(level.step, 9);
        EXPECT_EQ(level.out.str(), c.lines);
        EXPECT_EQ(level.core().log_lines.size(), logged);
        EXPECT_TRUE(shatter_packets.empty());
    }
}

// The level's shatter needs no combat; a level without a script world has
// none, and glass here it cannot break stops the frame naming it.
TEST(LevelLanEvents, AReceivedShatterOfGlassHereNeedsTheLevelsShatter) {
    LanLevel level;
    {
        const LevelLanEventBinding binding(level.step, level.services(false));
        level.core().typed_receives().received_shatters.push_back({kWindow, kNpcKey});
        tovik::play::apply_received_shatters(level.step, 8);
        EXPECT_NE(level.out.str().find("game::Shatter(196616) at frame 12: no model"),
                  std::string::npos)
            << level.out.str();
    }
    LevelLanEventServices services = level.services(false);
    services.shatter = nullptr;
    const LevelLanEventBinding binding(level.step, services);
    level.core().typed_receives().received_shatters.push_back({kWindow, kNpcKey});
    EXPECT_EQ(error_of([&] { tovik::play::apply_received_shatters(level.step, 9); }),
              "unhosted(0x003167c0): Global_Shatter of a received cNetShatterMsg without the "
              "play's shatter (needs --combat)");
    // A glass this console does not have is no reason to stop.
    level.core().typed_receives().received_shatters.push_back({77, kNpcKey});
    tovik::play::apply_received_shatters(level.step, 10);
    EXPECT_NE(level.out.str().find("glass 77 destroyer 0x0a000010: no glass here"),
              std::string::npos);
}

// game::Shatter here: the cNetShatterMsg names the local player's key when
// the player broke the glass, else the other object; once the record went
// the scripts' shatters stay here.
TEST(LevelLanEvents, AScriptShatterIsAnnouncedToEveryClient) {
    LanLevel level;
    const std::string player_key = tovik::lan::hex8_text(level.core().object_manager().local_player_key());
    {
        const LanShatterAnnouncement announcement(level.world, level.core(), level.out);
        EXPECT_TRUE(level.world.shatter(kWindow, Position{1, 2, 3, 1}, 0x0A000077, false));
        EXPECT_EQ(level.core().log_lines.back(),
                  "00230de0: cNetShatterMsg glass 196616 destroyer 0x0a000077");
        EXPECT_TRUE(level.world.shatter(kWindow, Position{1, 2, 3, 1}, 0x0A000077, true));
        EXPECT_EQ(level.core().log_lines.back(),
                  "00230de0: cNetShatterMsg glass 196616 destroyer 0x" + player_key);
    }
    const std::string no_model =
        "game::Shatter(196616) at frame 12: no model (no_wxm), nothing (00230e30 -> 00231d70)\n";
    EXPECT_EQ(level.out.str(),
              no_model +
                  "LAN (134lt18): 00230de0 cNetShatterMsg glass 196616 destroyer 0x0a000077 to "
                  "every client at frame 12\n" +
                  no_model + "LAN (134lt18): 00230de0 cNetShatterMsg glass 196616 destroyer 0x" +
                  player_key + " to every client at frame 12\n");
    EXPECT_EQ(shatter_packets, (std::vector<std::uint32_t>{kWindow, kWindow}));
    const std::size_t logged = level.core().log_lines.size();
    EXPECT_TRUE(level.world.shatter(kWindow, Position{1, 2, 3, 1}, 0x0A000077, false));
    EXPECT_EQ(level.core().log_lines.size(), logged);
    EXPECT_EQ(shatter_packets.size(), 2u);
}

// The sent world messages: (registration, size, player key, recipients).
std::vector<std::vector<std::uint32_t>> sent_world_messages;

std::uint32_t record_world_message(tovik::LevelLoadMemory& m, tovik::LevelLoadHost&,
                                   std::span<const std::uint32_t> w) {
    sent_world_messages.push_back({w[0], w[1], m.read(w[2] + 4, 4), w[3]});
    return 1;
}

constexpr std::uint32_t kCheckpointNode = 77;
constexpr std::uint32_t kRemoteHumanKey = 0x02000001;  // client 1, its figure is actor 1

tovik::Population population_with_node() {
    tovik::Population p;
    p.npcs.resize(1);
    p.npcs[0].id = 1;  // the player
    tovik::PopulationNode node;
    node.id = kCheckpointNode;
    node.position = {1, 2, 3};
    p.nodes.push_back(node);
    return p;
}

// The LAN level above with mission scripts placing one node and the
// session's slot of client 1, whose human is actor 1 here.
struct LanScriptLevel : LanLevel {
    tovik::MissionScriptWorld mission_world;
    tovik::Population mission_population = population_with_node();
    tovik::MissionScriptHost mission{
        {}, mission_population, mission_world, tovik::MissionObjectiveInputs{}};
    tovik::play::netbind::NetworkRosters rosters;
    tovik::play::netbind::NpcFigure human;

    LanScriptLevel() {
        sent_world_messages.clear();
        core().bind_routine("tovik::lan::send_packet", record_world_message);
        core().memory.write(0x004F7958, 4, 0x21);  // the respawn's registration
        core().memory.write(0x004F7948, 4, 0x22);  // the added checkpoint's
        mission.set_network_context(true, true);
        human.key = kRemoteHumanKey;
        human.actor = 1;
        tovik::play::netbind::LanRemote slot;
        slot.client = 1;
        slot.key = kRemoteHumanKey;
        slot.figure = &human;
        rosters.lan_remotes.push_back(slot);
    }
    tovik::play::LanWorldMessageServices world_services() {
        tovik::play::LanWorldMessageServices s;
        s.core = &core();
        s.actors = &combat.world;
        s.rosters = &rosters;
        s.mission = &mission;
        s.out = &out;
        return s;
    }
    std::string take_out() {
        std::string text = out.str();
        out.str({});
        return text;
    }
};

// The scripts' checkpoint and respawn announcements in a LAN level go to
// every client through the level's world messages; once the record went the
// scripts' announcements are answered false and send nothing.
TEST(LevelLanEvents, TheScriptsCheckpointAndRespawnAreToldToEveryClient) {
    LanScriptLevel level;
    {
        tovik::play::LanWorldMessages messages(&level.world, level.world_services());
        EXPECT_TRUE(level.world.send_checkpoint(std::nullopt, kCheckpointNode, "gate"));
        EXPECT_TRUE(level.world.send_respawn(kRemoteHumanKey));
        EXPECT_EQ(level.take_out(),
                  "LAN (133lt4): cAddCheckpointMsg for player 0x1000001 (node 77, \"gate\") sent "
                  "to every client (event byte 5)\n"
                  "LAN (133lt4): 0022e1d0's MSGGAME_RESPAWN for player 0x2000001 sent to every "
                  "client (byte +20 5)\n");
        EXPECT_EQ(sent_world_messages, (std::vector<std::vector<std::uint32_t>>{
                                           {0x22, 76, 0x01000001, 0xFFFFFFFF},
                                           {0x21, 12, kRemoteHumanKey, 0xFFFFFFFF}}));
        // A remote human's checkpoint needs its node placed here.
        EXPECT_EQ(error_of([&] { level.world.send_checkpoint(kRemoteHumanKey, 78, "gate"); }),
                  "Script remote checkpoint on an unhosted node");
    }
    EXPECT_FALSE(level.world.send_checkpoint(std::nullopt, kCheckpointNode, "gate"));
    EXPECT_FALSE(level.world.send_respawn(std::nullopt));
    EXPECT_EQ(sent_world_messages.size(), 2u);
}

// Another console's checkpoints and lift locks reach this level's player
// and the remote human's figure here; one naming a player or a lift this
// console does not have is dropped with its line and the level plays on.
TEST(LevelLanEvents, ReceivedCheckpointsAndLiftLocksReachTheLevelOrAreDroppedWithTheirLines) {
    LanScriptLevel level;
    tovik::ElevatorWorld lifts;
    tovik::play::LanWorldMessageServices services = level.world_services();
    services.lifts = &lifts;
    tovik::play::LanWorldMessages messages(&level.world, services);
    level.core().world_receives().add_checkpoints = {{1, 0x01000001, kCheckpointNode, "gate"},
                                    {1, kRemoteHumanKey, kCheckpointNode, "roof"},
                                    {2, 0x03000001, kCheckpointNode, "gate"}};
    level.core().world_receives().lift_locks = {{1, 0x00020099, 2, true}};
    messages.pump(9);
    EXPECT_EQ(level.take_out(),
              "LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x1000001 node 77 \"gate\" from "
              "client 1 at frame 9: MSGGAME_ADD_CHECKPOINT queued to the local player\n"
              "LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x2000001 node 77 \"roof\" from "
              "client 1 at frame 9: MSGGAME_ADD_CHECKPOINT queued to the remote human (actor 1)\n"
              "LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x3000001 node 77 \"gate\" from "
              "client 2 at frame 9: another player's human, not placed here: dropped\n"
              "LAN (133lt4): 002115e0 lift 131225 floor 2 locked from client 1 at frame 9: no "
              "hosted lift (003fb4b0 finds none)\n");
    EXPECT_TRUE(level.core().world_receives().take_received_add_checkpoints().empty());
    EXPECT_TRUE(level.core().world_receives().take_received_lift_locks().empty());
    // The slots are read at each pump: a retired human's checkpoint is dropped.
    level.rosters.lan_remotes[0].retired = true;
    level.core().world_receives().add_checkpoints = {{1, kRemoteHumanKey, kCheckpointNode, "roof"}};
    messages.pump(10);
    EXPECT_EQ(level.take_out(),
              "LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x2000001 node 77 \"roof\" from "
              "client 1 at frame 10: another player's human, not placed here: dropped\n");
}

// A hotbox actor event another console sent for a player's key reaches
// that player's actor here (the local player, or the figure of the sender's
// player) as a game message; before, the pump stopped the frame for want of
// the actors' queue.
TEST(LevelLanEvents, AReceivedHotboxActorEventIsQueuedOnThatPlayersActor) {
    LanScriptLevel level;
    tovik::play::LanWorldMessages messages(&level.world, level.world_services());
    const std::size_t player = level.combat.world.actor(0).queued_messages();
    const std::size_t human = level.combat.world.actor(1).queued_messages();
    level.core().world_receives().hotbox_messages = {{1, kRemoteHumanKey, kRemoteHumanKey, 13, 7, 0},
                                    {1, 0x01000001, kRemoteHumanKey, 13, 7, 2}};
    messages.pump(9);
    EXPECT_EQ(level.take_out(),
              "LAN (133lt4): 00170200 HotboxMsg 0 (code 13, +2c 7) to 0x2000001 occupant "
              "0x2000001 from client 1 at frame 9: queued to the player actor\n"
              "LAN (133lt4): 00170200 HotboxMsg 2 (code 13, +2c 7) to 0x1000001 occupant "
              "0x2000001 from client 1 at frame 9: queued to the player actor\n");
    EXPECT_EQ(level.combat.world.actor(1).queued_messages(), human + 1);
    EXPECT_EQ(level.combat.world.actor(0).queued_messages(), player + 1);
}

// Another console's player in one of this player's link boxes (type 12):
// the session host's player takes its HotboxMsg action 3, and the link
// trigger reaches the target's scripts as that player's; with no script
// handler it goes to the object's own handler, and a target that is no
// interact object, pathed object or lift is dropped with one line (it once
// ended the host's level). Before, the frame stopped for want of the remote
// trigger sink.
TEST(LevelLanEvents, AnotherPlayersLinkTriggerReachesTheTargetsScriptsAsThatPlayers) {
    constexpr std::int32_t kLinked = 0x00040005;
    struct Case {
        const char* name;
        bool script_handler;
        std::string out;
        std::string error;
    };
    const Case cases[] = {
        {"a script handler", true,
         "LAN (133lt4): GOBJTriggerEventMsg 7 (+28 9) from player 0x2000001 -> 262149: script "
         "handler at frame 14\n",
         ""},
        {"no script handler", false,
         "LAN (133lt4): GOBJTriggerEventMsg 7 from player 0x2000001 -> 262149: no native receiver "
         "(00211700), "
         "dropped at frame 14\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanScriptLevel level;
        tovik::SoloActorSimulation& player = level.combat.world.actor(0);
        tovik::Hotbox box;
        box.type = 12;
        box.id = 31;
        box.value = 9;
        box.links = {kLinked};
        player.hotboxes().boxes.push_back(box);
        const std::uint64_t index = player.hotboxes().boxes.size() - 1;
        player.set_network_binding(true, true, {});
        // The scripts take no HotboxMsg of that box.
        player.set_remote_script_filter([](std::uint64_t, std::uint8_t, std::uint32_t) { return false; });
        std::uint32_t frame = 14;
        tovik::play::InteractTriggerContext interact;
        interact.trace = &level.out;
        interact.frame = &frame;
        std::vector<std::vector<std::uint32_t>> delivered;
        tovik::play::WorldScripts scripts;
        scripts.gobj_trigger_event = [&](std::uint32_t id, std::int32_t trigger, std::optional<std::uint32_t> sender,
                                         std::uint32_t word_28) {
            delivered.push_back({id, static_cast<std::uint32_t>(trigger), sender.value_or(0), word_28});
            return c.script_handler;
        };
        tovik::play::LanWorldMessageServices services = level.world_services();
        services.interact = &interact;
        services.scripts = &scripts;
        tovik::play::LanWorldMessages messages(&level.world, services);
        player.receive_remote_hotbox(index, 3, kRemoteHumanKey);
        level.combat.world.snapshot_messages();
        EXPECT_EQ(error_of([&] { level.combat.world.deliver_snapshots(); }), c.error);
        EXPECT_EQ(delivered, (std::vector<std::vector<std::uint32_t>>{
                                 {static_cast<std::uint32_t>(kLinked), 7, kRemoteHumanKey, 9}}));
        EXPECT_EQ(level.take_out(), c.out);
    }
}

// The scripts' body change of the local player in a LAN level: a restore
// goes to every client under the player's key and joins the level's body
// requests, which the step after reports without a look session; a switch
// to a costume with no packing here stops the script before anything is
// sent; once the record goes, the natives are unserved again.
TEST(LevelLanEvents, TheScriptsBodyChangeOfThePlayerGoesToEveryClient) {
    LanLevel level;
    for (const std::uint32_t registration : {0x004F80A0u, 0x004F80B0u})
        level.core().memory.write(registration, 4, 0x22);
    tovik::play::netbind::NetworkRosters rosters;
    const tovik::play::netbind::WorldActorStates actors(level.combat.world);
    tovik::play::LevelBodyChanges bodies(level.core(), rosters, actors, level.out);
    {
        const tovik::play::LanPlayerBodySwitches switches(level.world, bodies);
        EXPECT_TRUE(level.world.restore_body(std::nullopt));
        EXPECT_EQ(shatter_packets, (std::vector<std::uint32_t>{0x01000001}))
            << "the sent value is the player's key";
        ASSERT_EQ(bodies.pending().size(), 1u);
        EXPECT_EQ(bodies.pending()[0].restore, 1);
        EXPECT_EQ(bodies.pending()[0].has_key, 0);
        EXPECT_EQ(error_of([&] { level.world.switch_bodies(std::nullopt, 31); }),
                  "001b3b60: costume NPC 31 has no live GOBJ +a0 packing");
        EXPECT_EQ(shatter_packets.size(), 1u);
        EXPECT_EQ(bodies.pending().size(), 1u);
        bodies.run(12);
        EXPECT_EQ(
            level.out.str(),
            "LAN: body restore of the local player at frame 12: the level has no look session "
            "(0038c920), the body stays as drawn\n");
        EXPECT_TRUE(bodies.pending().empty());
    }
    EXPECT_FALSE(level.world.restore_body(std::nullopt));
    EXPECT_TRUE(bodies.pending().empty());
}

}  // namespace
}  // namespace level_lan_events_test
