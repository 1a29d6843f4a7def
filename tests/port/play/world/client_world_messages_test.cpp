// The received world messages of a LAN game applied to a small level: the
// session host's console (client 0) with two remote players (clients 1 and
// 2), the world hook level's lift, door and scripts, a mission host with one
// node, and the actors as a recording fake.

#include "client_world_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "error_text.h"
#include "hotbox_registry.h"
#include "interact_triggers.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "world_hooks_level.h"
#include "client_world_console.h"
#include "lan_net_world_receives.h"

namespace client_world_messages_test {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::lan::LanNetCore;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

using namespace tovik::play::client_world_test;

const std::string kFrom = " from client 1 at frame 9";

TEST(ClientWorldMessages, AFrameWithoutReceivedMessagesTracesNothing) {
    Console c;
    EXPECT_TRUE(c.pump().empty());
    EXPECT_TRUE(c.calls.empty());
}

TEST(ClientWorldMessages, AHotboxMessageGoesToItsPlayerOrItsBox) {
    struct Case {
        std::uint32_t target;
        std::uint32_t occupant;
        const char* ending;
        const char* call;
    };
    const Case cases[] = {
        {kLocalKey, 0, ": queued to the player actor", "game message to 0: 9 3 44"},
        {kRemoteKey, 0, ": queued to the player actor", "game message to 2: 9 3 44"},
        // A remote player whose actor is deleted: its key is looked up as a box id.
        {kDeletedKey, 0, ": no hosted box (0040c540 finds none): dropped", nullptr},
        {static_cast<std::uint32_t>(kBox), kRemoteKey, ": queued to the box (+98 now 2)",
         "box message of 0: box 0 action 3 occupant 33554433"},
        {0x000c0009, kRemoteKey, ": no hosted box (0040c540 finds none): dropped", nullptr},
        // A box message for a player this console has no human of (not yet,
        // or none at all) has nobody to deliver for; the frame goes on.
        {static_cast<std::uint32_t>(kBox), 0x07000001, ": its occupant is no remote player here: dropped",
         nullptr},
        {static_cast<std::uint32_t>(kBox), 0, ": its occupant is no remote player here: dropped", nullptr},
    };
    for (const Case& k : cases) {
        Console c;
        c.core->world_receives().hotbox_messages.push_back({1, k.target, k.occupant, 9, 44, 3});
        std::ostringstream target;
        target << std::hex << k.target << " occupant 0x" << k.occupant;
        EXPECT_EQ(c.pump(), (Lines{"LAN (133lt4): 00170200 HotboxMsg 3 (code 9, +2c 44) to 0x" +
                                   target.str() + kFrom + k.ending}));
        EXPECT_EQ(c.calls, k.call != nullptr ? Lines{k.call} : Lines{});
    }

    // A box message's occupant becomes one of the scripts' remote players.
    Console c;
    c.core->world_receives().hotbox_messages.push_back({1, kBox, kRemoteKey, 9, 44, 3});
    c.pump();
    EXPECT_TRUE(c.mission.remote_players.contains(kRemoteKey));
}

TEST(ClientWorldMessages, ACheckpointIsAddedToTheLocalPlayerOrARemoteHuman) {
    struct Case {
        std::uint32_t key;
        const char* ending;
        const char* call;
    };
    const Case cases[] = {
        {kLocalKey, ": MSGGAME_ADD_CHECKPOINT queued to the local player",
         "checkpoint of 0 at 1,2,3 gate"},
        {kRemoteKey, ": MSGGAME_ADD_CHECKPOINT queued to the remote human (actor 2)",
         "checkpoint of 2 at 1,2,3 gate"},
        // The slot of client 1 is placed whatever key it holds now.
        {0x02000005, ": MSGGAME_ADD_CHECKPOINT queued to the remote human (actor 2)",
         "checkpoint of 2 at 1,2,3 gate"},
        {0x05000001, ": another player's human, not placed here: dropped", nullptr},
    };
    for (const Case& k : cases) {
        Console c;
        c.core->world_receives().add_checkpoints.push_back({1, k.key, kNode, "gate"});
        std::ostringstream key;
        key << std::hex << k.key;
        EXPECT_EQ(c.pump(), (Lines{"LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x" + key.str() +
                                   " node 77 \"gate\"" + kFrom + k.ending}));
        EXPECT_EQ(c.calls, k.call != nullptr ? Lines{k.call} : Lines{});
    }
    // A node this level does not host is the sender's: the checkpoint is
    // dropped with its line, before anything changes, and the records after
    // it still go.
    Console c;
    c.core->world_receives().add_checkpoints.push_back({1, kLocalKey, 78, "gate"});
    c.core->world_receives().add_checkpoints.push_back({1, kLocalKey, kNode, "gate"});
    EXPECT_EQ(c.pump(), (Lines{"LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x1000001 node 78 \"gate\"" + kFrom +
                                   ": its node is not hosted here (0022e800): dropped",
                               "LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x1000001 node 77 \"gate\"" + kFrom +
                                   ": MSGGAME_ADD_CHECKPOINT queued to the local player"}));
    EXPECT_EQ(c.calls, Lines{"checkpoint of 0 at 1,2,3 gate"});
}

TEST(ClientWorldMessages, CheckpointNoticesNameTheirController) {
    Console c;
    c.core->world_receives().respawns = {{1, true, kRemoteKey, 5, 0x40, {}, false},  // a respawn: the actor events carry it
                        {1, false, kLocalKey, 0, 0x40, {}, false},
                        {1, false, kRemoteKey, 0, 0x40, {}, false}};
    EXPECT_EQ(c.pump(),
              (Lines{"LAN (133lt4): 0022e4f0 MSGGAME_NOTIFY_CHECKPOINT for 0x1000001" + kFrom +
                         ": to the local player's controller (its own respawn already "
                         "queued one; no network sender targets it)",
                     "LAN (133lt4): 0022e4f0 MSGGAME_NOTIFY_CHECKPOINT for 0x2000001" + kFrom +
                         ": another player's controller here (no port state)"}));
}

TEST(ClientWorldMessages, ALiftLockFromTheNetworkIsAppliedSilently) {
    Console c;
    c.core->world_receives().lift_locks = {{1, kLift, 2, true}, {1, 0x00020099, 1, true}};
    EXPECT_EQ(c.pump(), (Lines{"LAN (133lt4): 002115e0 lift 131077 floor 2 locked" + kFrom +
                                   ": applied silently",
                               "LAN (133lt4): 002115e0 lift 131225 floor 1 locked" + kFrom +
                                   ": no hosted lift (003fb4b0 finds none)"}));
    EXPECT_TRUE(c.level.lift->locked(2));
    EXPECT_TRUE(c.level.lift->events().empty()) << "nothing announced";
    c.core->world_receives().lift_locks = {{1, kLift, 2, false}};
    c.pump();
    EXPECT_FALSE(c.level.lift->locked(2));
}

TEST(ClientWorldMessages, ATriggerGoesToItsAgentsReceiver) {
    struct Case {
        bool session_host;
        std::uint32_t object;
        std::uint16_t event;
        std::uint32_t value_2c;
        std::uint32_t agent;
        Lines more;           // the lines after the record's own
        Lines calls;          // the actors'
        Lines lift_triggers;  // lift, trigger, source
        bool posted;          // to the pathed door
    };
    const std::string refused =
        "LAN (133lt4): box 786434 is disabled: 001729b0 refuses the trigger";
    const Case cases[] = {
        // A disabled gate box refuses event 4 on the session host only.
        {true, kInteract, 4, kGateBox, kLocalKey, {refused}, {}, {}, false},
        {false, kInteract, 4, kGateBox, kLocalKey, {}, {"trigger of 0: 196609 4 box 1"}, {}, false},
        {true, kInteract, 5, kGateBox, kLocalKey, {}, {"trigger of 0: 196609 5 box 1"}, {}, false},
        {true, kLift, 1, 0, kLocalKey, {}, {}, {"131077 1 1048576"}, false},
        // A remote player's trigger is that player's own, even to a lift.
        {true,
         kLift,
         1,
         0,
         kRemoteKey,
         {"LAN (133lt4): GOBJTriggerEventMsg 1 (+28 6) from player 0x2000001 -> 131077: script "
          "handler at frame 9"},
         {},
         {},
         false},
        {true, kLift, 1, 0, 0x00000007, {}, {}, {"131077 1 7"}, false},
        {true, kDoor, 1, 0, 0, {}, {}, {}, true},
        // The pathed object's scripts take a trigger from no agent, the
        // player, an NPC or a box only: another agent is refused here,
        // before the door's queue holds it.
        {true,
         kDoor,
         1,
         0,
         0x00000007,
         {"LAN (133lt4): the trigger to 131078 from client 1 names agent 7, neither an NPC nor a box here: "
          "dropped"},
         {},
         {},
         false},
    };
    for (const Case& k : cases) {
        Console c(k.session_host);
        c.level.recording.handle = {"trigger 131077 1 from 33554433 +28 6"};
        c.core->world_receives().trigger_events.push_back({1, k.object, 6, k.agent, k.value_2c, k.event});
        std::ostringstream line;
        line << "LAN (133lt4): 00211700 GOBJTriggerEventMsg " << k.event << " (+28 6, +2c "
             << k.value_2c << ", +30 0x" << std::hex << k.agent << std::dec << ") to " << k.object
             << kFrom;
        Lines expected{line.str()};
        expected.insert(expected.end(), k.more.begin(), k.more.end());
        EXPECT_EQ(c.pump(), expected) << line.str();
        EXPECT_EQ(c.calls, k.calls) << line.str();
        Lines lift;
        for (const LiftTrigger& t : c.level.queues.lift_triggers)
            lift.push_back(std::to_string(t.lift_id) + " " + std::to_string(t.trigger) + " " +
                           std::to_string(t.source));
        EXPECT_EQ(lift, k.lift_triggers) << line.str();
        EXPECT_EQ(c.level.path_world.queued(), k.posted ? 1u : 0u) << line.str();
    }
}

// A console's own player calls a lift here while this console places no
// human of it: the lift takes the trigger from that player, whom the
// scripts then know as a remote player (as a box message's occupant).
// A key that is not the sending console's player is not made one.
TEST(ClientWorldMessages, ALiftCallOfAPlayerWithNoHumanHereNamesThatPlayerToTheScripts) {
    struct Case {
        std::uint16_t client;
        bool registered;
    };
    for (const Case& k : {Case{3, true}, Case{1, false}}) {
        SCOPED_TRACE(k.client);
        Console c;
        c.core->world_receives().trigger_events.push_back({k.client, kLift, 6, 0x04000001, 0, 1});
        c.pump();
        ASSERT_EQ(c.level.queues.lift_triggers.size(), 1u);
        EXPECT_EQ(c.level.queues.lift_triggers[0].source, 0x04000001u);
        EXPECT_EQ(c.mission.remote_players.contains(0x04000001), k.registered);
    }
}

// Without script NPCs (a level without mission scripts) the peer's trigger
// is dropped with its line and the next record still applies.
TEST(ClientWorldMessages, AnAgentNobodyHostsIsAScriptNpcs) {
    Console c;
    c.core->world_receives().trigger_events.push_back({1, kInteract, 6, 0x00000007, kBox, 4});
    c.core->world_receives().trigger_events.push_back({1, kDoor, 6, 0, 0, 1});
    std::ostringstream first, second;
    first << "LAN (133lt4): 00211700 GOBJTriggerEventMsg 4 (+28 6, +2c " << kBox << ", +30 0x7) to "
          << kInteract << kFrom;
    second << "LAN (133lt4): 00211700 GOBJTriggerEventMsg 1 (+28 6, +2c 0, +30 0x0) to " << kDoor
           << kFrom;
    EXPECT_EQ(c.pump(), (Lines{first.str(),
                               "LAN (133lt4): the trigger to " + std::to_string(kInteract) +
                                   " names agent 0x7, neither a player, lift nor pathed object "
                                   "here and no script NPCs: dropped",
                               second.str()}));
    EXPECT_EQ(c.level.path_world.queued(), 1u) << "the record after the dropped one";
    std::vector<ScriptNpcTrigger> delivered;
    c.context.script_npc_trigger = [&](const ScriptNpcTrigger& t) { delivered.push_back(t); };
    c.core->world_receives().trigger_events.push_back({1, kInteract, 6, kBox, kBox, 4});
    c.pump();
    EXPECT_EQ(delivered, (std::vector<ScriptNpcTrigger>{{kInteract, 4, 6, kBox, kBox, 0}}))
        << "with the box whose id is the agent's";
}

// What the console's send routine was handed: the registration ID, the
// size and the message's key word.
std::vector<std::vector<std::uint32_t>> sent_messages;

std::uint32_t record_sent(tovik::LevelLoadMemory& m, tovik::LevelLoadHost&,
                          std::span<const std::uint32_t> w) {
    sent_messages.push_back({w[0], w[1], m.read(w[2] + 4, 4), w[3]});
    return 1;
}

std::uint32_t clock_at_0x55(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                            std::span<const std::uint32_t>) {
    return 0x55;
}

struct SendingConsole : Console {
    SendingConsole() {
        sent_messages.clear();
        core->bind_routine("tovik::lan::send_packet", record_sent);
        core->bind_routine("tovik::lan::network_clock", clock_at_0x55);
        core->memory.write(0x004F7958, 4, 0x21);  // the respawn's registration
        core->memory.write(0x004F7948, 4, 0x22);  // the added checkpoint's
        actors.queue_notice = [this](std::uint64_t actor, std::optional<std::uint32_t> stamp) {
            calls.push_back("notice to " + std::to_string(actor) + " stamped " +
                            std::to_string(stamp.value_or(0)));
        };
    }
};

TEST(ClientWorldMessages, ARespawnIsToldToEveryClient) {
    struct Case {
        std::optional<std::uint32_t> key;
        const char* shown;
        std::uint32_t sent;
        Lines calls;
    };
    const Case cases[] = {
        {std::nullopt, "1000001", kLocalKey, {}},
        {kRemoteKey, "2000001", kRemoteKey, {"notice to 2 stamped 85"}},
        {kDeletedKey, "3000001", kDeletedKey, {}},  // its human's actor is deleted
        {0u, "0", 0, {}},
    };
    for (const Case& k : cases) {
        SendingConsole c;
        EXPECT_TRUE(send_player_respawn(c.context, k.key));
        EXPECT_EQ(c.level.take_trace(),
                  (Lines{std::string("LAN (133lt4): 0022e1d0's MSGGAME_RESPAWN for player 0x") +
                         k.shown + " sent to every client (byte +20 5)"}));
        EXPECT_EQ(sent_messages,
                  (std::vector<std::vector<std::uint32_t>>{{0x21, 12, k.sent, 0xFFFFFFFF}}));
        EXPECT_EQ(c.calls, k.calls);
    }
}

TEST(ClientWorldMessages, ACheckpointIsToldToEveryClient) {
    SendingConsole c;
    EXPECT_TRUE(send_player_checkpoint(c.context, std::nullopt, kNode, "gate"));
    EXPECT_TRUE(send_player_checkpoint(c.context, kRemoteKey, kNode, "gate"));
    EXPECT_EQ(c.level.take_trace(),
              (Lines{"LAN (133lt4): cAddCheckpointMsg for player 0x1000001 (node 77, \"gate\") "
                     "sent to every client (event byte 5)",
                     "LAN (133lt4): cAddCheckpointMsg for player 0x2000001 (node 77, \"gate\") "
                     "sent to every client (event byte 5)"}));
    EXPECT_EQ(sent_messages,
              (std::vector<std::vector<std::uint32_t>>{{0x22, 76, kLocalKey, 0xFFFFFFFF},
                                                       {0x22, 76, kRemoteKey, 0xFFFFFFFF}}));
    EXPECT_EQ(c.calls, (Lines{"checkpoint of 2 at 1,2,3 gate"}));
    // A remote player's checkpoint needs its node placed here.
    EXPECT_EQ(error_of([&] { send_player_checkpoint(c.context, kRemoteKey, 78, "gate"); }),
              "Script remote checkpoint on an unhosted node");
    EXPECT_EQ(sent_messages.size(), 2u);
}

}  // namespace client_world_messages_test
