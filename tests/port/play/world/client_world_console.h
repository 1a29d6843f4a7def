/*
 * Builds one console of a LAN game in memory, so that a test can put received records into the
 * core's world_receives(), run the world message pump once and check what came of them. Results
 * show in three places: the trace lines that pump() returns, the actor callbacks written as text
 * into calls, and the changed state of the level and mission. The constructor joins the parts by
 * pointer, so the mission, the interact context and the pump's context work on the same objects.
 */
#pragma once
// The received world messages' small level: the session host's console
// (client 0) with two remote players (clients 1 and 2), the world hook
// level's lift, door and scripts, a mission host with one node, and the
// actors as a recording fake; the client world pump's context over them.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "client_world_messages.h"
#include "hotbox_registry.h"
#include "interact_triggers.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "world_hooks_level.h"

namespace tovik::play::client_world_test {

using namespace tovik::play::world_hooks;

// The top byte of a player key is the client index plus one: client 0 has 0x01000001 and client 1
// has 0x02000001.
constexpr std::uint32_t kLocalKey = 0x01000001;
constexpr std::uint32_t kRemoteKey = 0x02000001;
constexpr std::uint32_t kDeletedKey = 0x03000001;  // client 2, whose actor is deleted
constexpr std::uint32_t kNode = 77;
constexpr std::int32_t kBox = 0x000c0001;
constexpr std::int32_t kGateBox = 0x000c0002;  // a type-8 box, disabled

// The context holds pointers to members and the actor callbacks capture this, so a copied or moved
// Console would still refer to the old one. Build it in place.
struct Console : tovik::lan::test::BuiltCore {
    WorldHooksLevel level;
    tovik::MissionScriptWorld mission_world;
    // Declared before mission, whose initializer uses it: members are built in order of
    // declaration.
    tovik::Population mission_population = with_node();
    tovik::MissionScriptHost mission{
        {}, mission_population, mission_world, tovik::MissionObjectiveInputs{}};
    // The first field is the client index and the fourth its actor: client 1 plays actor 2, client
    // 2 plays actor 3.
    std::vector<RemotePlayerRecord> remotes{{1, kRemoteKey, false, 2, kRemoteKey},
                                            {2, kDeletedKey, false, 3, kDeletedKey}};
    // Actor 3 belongs to kDeletedKey, so a hotbox message to that key finds no live player and the
    // key is looked up as a box id.
    std::set<std::uint64_t> deleted{3};
    std::vector<std::string> calls;
    WorldActors actors;
    tovik::HotboxRegistry hotboxes;
    InteractTriggerContext interact;
    ClientWorldContext context;

    static tovik::Population with_node() {
        tovik::Population p;
        p.npcs.resize(1);
        p.npcs[0].id = 1;  // the player
        tovik::PopulationNode node;
        node.id = kNode;
        node.position = {1, 2, 3};
        p.nodes.push_back(node);
        return p;
    }

    explicit Console(bool session_host = true) {
        build(session_host);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        // The core and the mission are each told the role; both must get the same value.
        core->memory.write(0x005721C0, 1, session_host ? 1 : 0);
        mission.set_network_context(true, session_host);

        tovik::Hotbox door_box;
        door_box.id = kBox;
        door_box.occupancy = 2;
        tovik::Hotbox gate;
        gate.id = kGateBox;
        gate.type = 8;
        gate.enabled = 0;
        // The order counts: callbacks are given a box's index, so kBox is logged as box 0 and
        // kGateBox as box 1.
        hotboxes.boxes = {door_box, gate};

        actors.deleted = [this](std::uint64_t actor) { return deleted.contains(actor); };
        actors.queue_game_message = [this](std::uint64_t actor, const tovik::HotboxActorEvent& e,
                                           std::uint32_t word) {
            calls.push_back("game message to " + std::to_string(actor) + ": " +
                            std::to_string(e.type) + " " + std::to_string(e.value) + " " +
                            std::to_string(word));
        };
        actors.queue_box_message = [this](std::uint64_t actor, std::uint64_t box,
                                          std::uint8_t action, std::uint32_t occupant) {
            // Numbers are logged in decimal, so occupant 0x02000001 reads 33554433.
            calls.push_back("box message of " + std::to_string(actor) + ": box " +
                            std::to_string(box) + " action " + std::to_string(action) +
                            " occupant " + std::to_string(occupant));
        };
        actors.add_checkpoint = [this](std::uint64_t actor,
                                       const tovik::MissionScriptHost::NodePose& pose,
                                       const std::string& name) {
            // The casts keep the text short: 1,2,3 instead of 1.000000 and so on.
            calls.push_back("checkpoint of " + std::to_string(actor) + " at " +
                            std::to_string(static_cast<int>(pose.x)) + "," +
                            std::to_string(static_cast<int>(pose.y)) + "," +
                            std::to_string(static_cast<int>(pose.z)) + " " + name);
        };
        actors.send_trigger = [this](std::uint64_t actor, const tovik::HotboxTrigger& t) {
            calls.push_back("trigger of " + std::to_string(actor) + ": " +
                            std::to_string(t.target) + " " + std::to_string(t.message) + " box " +
                            std::to_string(t.box));
        };

        interact.agents.remote_players = &remotes;
        interact.scripts = &level.scripts;
        interact.trace = &level.trace;

        context.core = core.get();
        context.remotes = &remotes;
        context.actors = &actors;
        context.hotboxes = &hotboxes;
        context.mission = &mission;
        context.lifts = &level.lifts;
        context.queues = &level.queues;
        context.local_player = kLocalPlayer;
        context.path_world = &level.path_world;
        context.networked_pathed_ids = &level.pathed_ids;
        context.interact = &interact;
        context.out = &level.trace;
    }
    // The default frame 9 is the one that the tests' expected "at frame 9" endings name.
    std::vector<std::string> pump(std::uint32_t frame = 9) {
        pump_world_messages(context, frame);
        return level.take_trace();
    }
};

}  // namespace tovik::play::client_world_test
