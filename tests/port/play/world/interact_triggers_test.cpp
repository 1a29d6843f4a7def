/*
 * Exercises how a trigger or CAS event aimed at a level object is turned into actor actions,
 * queued lift triggers, path restarts and LAN messages. TriggerFixture builds one
 * InteractTriggerContext over a small level, and its callbacks write each outside effect as a text
 * line into `calls`, while the level's trace collects the log lines. The tests feed in agent keys,
 * triggers and CAS codes, then compare both lists in full, so the order of effects is checked as
 * well as their content. A test joins the LAN by setting `agents.lan` itself, since the fixture's
 * constructor does not set it.
 */
#include "interact_triggers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "world_hooks_level.h"

namespace interact_triggers_test {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::HotboxTrigger;
using tovik::MissionScriptHost;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// Needs more than 32 bits, so it cannot itself go out as a network key; agent_lan_key swaps it for
// the LAN core's local key, 0x01000001. In the expected traces it appears in decimal as
// 9223372032559808513.
constexpr std::uint64_t kLocalAgent = 0x7fffffff00000001ull;  // the local player's agent key

// The first two fields stay 0, and a test that cares about the box sets `box` afterwards. Targets
// are stored signed, hence the cast from the unsigned object ids; `word_28` is the value the
// traces print as +28.
HotboxTrigger trigger_of(std::uint32_t target, std::int32_t trigger, std::int32_t word_28 = 0,
                         std::int32_t extra = 0) {
    return {0, 0, static_cast<std::int32_t>(target), trigger, word_28, extra};
}

// The context holds pointers to this object's members and the callbacks capture `this`, so a
// fixture must stay where it was built: a copy or move would still point at the old one.
struct TriggerFixture {
    WorldHooksLevel level;
    // Player 1 answers to two keys, 0x02000001 and 0x42, both meaning actor 2. Player 2 is marked
    // removed, so its key must no longer resolve to an actor.
    std::vector<RemotePlayerRecord> remotes{{1, 0x02000001, false, 2, 0x00000042},
                                            {2, 0x03000001, true, 3, 0}};
    // Pairs of agent key and actor index: key 0x00080001 is actor 5.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> npcs{{0x00080001, 5}};
    // Keyed by the InteractGOBJ's id. Tests fill an entry in beforehand to start from a pair that
    // is already formed.
    std::map<std::uint32_t, tovik::InteractPairState> pairs;
    WorldActors actors;
    // Grows through the whole test and is not cleared between steps, so later checks see earlier
    // lines too. The level's trace differs: take_trace empties it.
    Lines calls;
    WorldLanCore lan;
    InteractTriggerContext c;

    TriggerFixture() {
        c.agents.local_agent_key = kLocalAgent;
        c.agents.remote_players = &remotes;
        c.agents.npcs = &npcs;
        // A second source of NPC actors besides `npcs`: key 0x00090009 is found only here, as
        // actor 6.
        c.agents.script_npc_actor = [](std::uint32_t key) -> std::optional<std::uint64_t> {
            if (key == 0x00090009) return 6;
            return std::nullopt;
        };
        c.agents.key_overrides = &level.key_overrides;
        c.actors = &actors;
        // Only kInteract has a node, which is what sets it apart from the lift and the door here.
        // The node 0x00110001 shows up as 1114113 in the action lines.
        c.interact_gobj_node = [](std::uint32_t id) -> std::optional<MissionScriptHost::InteractNode> {
            if (id != kInteract) return std::nullopt;
            MissionScriptHost::InteractNode node;
            node.node = 0x00110001;
            return node;
        };
        c.pair_states = &pairs;
        c.path_world = &level.path_world;
        c.pathed_ids = &level.pathed_ids;
        c.lifts = &level.lifts;
        c.queues = &level.queues;
        c.population = &level.population.objects;
        c.trace = &level.trace;
        c.frame = &level.frame;
        actors.height = [](std::uint64_t) { return 0.0f; };
        actors.object_action = [this](std::uint64_t actor, std::int32_t code, std::uint32_t object,
                                      const MissionScriptHost::InteractNode& node, float value) {
            calls.push_back("action " + std::to_string(code) + " on actor " + std::to_string(actor) +
                            " object " + std::to_string(object) + " node " +
                            std::to_string(node.node) + " " + std::to_string(int(value)));
        };
        actors.request_cancel = [this](std::uint64_t actor, std::uint8_t kind, std::uint32_t arg) {
            calls.push_back("cancel actor " + std::to_string(actor) + " kind " +
                            std::to_string(kind) + " " + std::to_string(arg));
        };
        actors.deleted = [](std::uint64_t actor) { return actor == 9; };
        actors.queue_game_message = [this](std::uint64_t actor, const tovik::HotboxActorEvent& e,
                                           std::uint32_t word) {
            calls.push_back("queue actor " + std::to_string(actor) + " type " +
                            std::to_string(e.type) + " word " + std::to_string(word));
        };
        lan.byte = [](std::uint32_t) -> std::uint8_t { return 1; };
        lan.local_player_key = [] { return 0x01000001u; };
        lan.broadcast_interact_action = [this](std::uint32_t human, std::int32_t code,
                                               std::uint32_t object) {
            calls.push_back("broadcast " + std::to_string(code) + " to " + std::to_string(human) +
                            " object " + std::to_string(object));
        };
        // Returning true means the core takes over that agent's release; false leaves it to the
        // caller, which then cancels the actor's request locally. Only player 1's network key is
        // taken.
        lan.offer_release = [this](std::uint32_t key) {
            calls.push_back("offer release " + std::to_string(key));
            return key == 0x02000001;
        };
        lan.send_gobj_trigger_event = [this](std::uint32_t object, std::int16_t trigger,
                                             std::uint32_t word, std::uint32_t extra,
                                             std::uint32_t key, std::uint32_t route) {
            calls.push_back("send " + std::to_string(object) + " " + std::to_string(trigger) + " " +
                            std::to_string(word) + " " + std::to_string(extra) + " key " +
                            std::to_string(key) + " route " + std::to_string(route));
        };
        lan.send_hotbox_message = [this](std::uint32_t key, std::uint32_t value, std::int32_t type,
                                         std::uint32_t word, std::uint32_t key_again,
                                         std::uint32_t route, std::uint8_t flag) {
            calls.push_back("hotbox " + std::to_string(key) + " " + std::to_string(value) + " " +
                            std::to_string(type) + " " + std::to_string(word) + " " +
                            std::to_string(key_again) + " route " + std::to_string(route) +
                            " flag " + std::to_string(flag));
        };
    }
};

TEST(InteractTriggers, AgentKeysResolveToActorsAndNetworkKeys) {
    TriggerFixture f;
    struct Case {
        std::uint64_t key;
        std::uint64_t actor;
    };
    // One case per way of resolving a key: the local agent, a remote player's network key, the
    // same player's other key, the `npcs` list and the script NPC lookup.
    for (const Case& c : {Case{kLocalAgent, 0}, Case{0x02000001, 2}, Case{0x00000042, 2},
                          Case{0x00080001, 5}, Case{0x00090009, 6}}) {
        EXPECT_EQ(agent_actor_index(f.c.agents, c.key), c.actor) << c.key;
    }
    // A removed remote player's key names no one.
    EXPECT_EQ(error_of([&] { agent_actor_index(f.c.agents, 0x03000001); }),
              "InteractGOBJ pairing: agent 50331649 is not hosted");
    // One above the largest 32-bit key. The error quotes the full 64-bit number, so the key was
    // not cut down to its low half, which would read 0.
    EXPECT_EQ(error_of([&] { agent_actor_index(f.c.agents, 0x100000000ull); }),
              "InteractGOBJ pairing: agent 4294967296 is not hosted");
    // With a LAN core the core's local key is the local player too.
    f.c.agents.lan = &f.lan;
    EXPECT_EQ(agent_actor_index(f.c.agents, 0x01000001), 0u);
    EXPECT_EQ(agent_lan_key(f.c.agents, kLocalAgent), 0x01000001u);
    // Either key of a remote player leads to the one network key: 0x42 becomes 0x02000001. An
    // NPC's key passes through unchanged until an override exists.
    EXPECT_EQ(agent_lan_key(f.c.agents, 0x00000042), 0x02000001u);
    EXPECT_EQ(agent_lan_key(f.c.agents, 0x00080001), 0x00080001u);
    // Overrides are looked up by actor index, not by agent key: 0x00080001 is actor 5, so entry 5
    // replaces its network key.
    f.level.key_overrides[5] = 0x04000005;
    EXPECT_EQ(agent_lan_key(f.c.agents, 0x00080001), 0x04000005u);
    // Actor 7 has no override, so its own key would have to go out; at 0x1000000000 it does not
    // fit in 32 bits and must raise instead of being truncated.
    f.npcs.push_back({0x1000000000ull, 7});
    EXPECT_EQ(error_of([&] { agent_lan_key(f.c.agents, 0x1000000000ull); }),
              "InteractGOBJ: actor network key outside 32 bits");
}

TEST(InteractTriggers, TargetsOfATrigger) {
    TriggerFixture f;
    // The local player's trigger on the InteractGOBJ reaches actor 0.
    EXPECT_TRUE(handle_interact_trigger(f.c, kLocalAgent, trigger_of(kInteract, 4, 9, 1)));
    // A pathed object restarts; a lift waits for the next pump.
    EXPECT_TRUE(handle_interact_trigger(f.c, 0x02000001, trigger_of(kDoor, 4, 3)));
    EXPECT_TRUE(handle_interact_trigger(f.c, 0x02000001, trigger_of(kLift, 1, 2, 7)));
    // No object has this id, so the call returns false and leaves no line in the trace or in
    // `calls`.
    EXPECT_FALSE(handle_interact_trigger(f.c, 0x02000001, trigger_of(0x00777777, 1)));
    EXPECT_EQ(f.level.take_trace(),
              (Lines{"InteractGOBJ 196609 (00216580) trigger 4 from agent 9223372032559808513: "
                     "0x25 to 9223372032559808513 (pair 0/0)",
                     "GOBJTriggerEventMsg 4 (+28 3) from agent 33554433 -> pathed 131078: no script "
                     "handler, 00219070 restarts the motion",
                     "GOBJTriggerEventMsg 1 (+28 2) from agent 33554433 -> lift 131077: no script "
                     "handler, 00214640 (port: the next pump)"}));
    // The pathed object's sound objects wait for the path world's delivery
    // of the queued restart, so a script that takes it plays none.
    EXPECT_EQ(f.calls, (Lines{"action 37 on actor 0 object 196609 node 1114113 -1"}));
    // The trigger's number, +28 word and extra (1, 2, 7) are kept with the sender's key. The last
    // field is 1 for a trigger sent straight to the lift and 0 for one forwarded by an
    // InteractGOBJ.
    EXPECT_EQ(f.level.queues.lift_triggers,
              (std::vector<LiftTrigger>{{kLift, 1, 2, 7, 0x02000001, 1}}));
    EXPECT_EQ(f.level.path_world.queued(), 1u);
    EXPECT_EQ(f.level.lift->state(), 0) << "the lift is untouched until the pump";
    // The request is pending: the next trigger answers nothing.
    EXPECT_TRUE(handle_interact_trigger(f.c, 0x02000001, trigger_of(kInteract, 4)));
    EXPECT_EQ(f.calls.size(), 1u);
}

TEST(InteractTriggers, LanGamesBroadcastEachActionBeforeApplyingIt) {
    TriggerFixture f;
    f.c.agents.lan = &f.lan;
    EXPECT_TRUE(handle_interact_trigger(f.c, 0x00000042, trigger_of(kInteract, 4)));
    // The agent came in as 0x42, yet the broadcast names the player's network key, 33554433
    // (0x02000001), while the action goes to actor 2. Action 37 is the 0x25 of the trace.
    EXPECT_EQ(f.calls, (Lines{"broadcast 37 to 33554433 object 196609",
                              "action 37 on actor 2 object 196609 node 1114113 -1"}));
    EXPECT_EQ(f.level.take_trace(),
              (Lines{"InteractGOBJ 196609 (00216580) trigger 4 from agent 66: 0x25 to 66 (pair 0/0)",
                     "LAN: native InteractGOBJ 196609 broadcasts ID47 action 37 to human key "
                     "0x2000001"}));
}

TEST(InteractTriggers, CasReleasesAgentsAndForwardsThePendingTrigger) {
    TriggerFixture f;
    // Link the panel to the lift and the door, plus the two node references
    // that are never forwarded.
    auto& panel = f.level.population.objects[2];
    // Each reference packs into an id, first number in the high 16 bits: {2, 5} is 0x00020005, the
    // lift, and {2, 6} is the door. The last two entries are the node references, so four entries
    // give two forwards.
    panel.references_a = {{2, 5}, {2, 6}, {0x11, 1}, {0x11, 2}};
    // The later steps reuse this reference after calls into the handler, which holds only as long
    // as the handler keeps the entry in the map.
    tovik::InteractPairState& pair = f.pairs[kInteract];
    pair.first = kLocalAgent;
    pair.second = 0x00080001;
    pair.done = 1;
    pair.pending = 1;
    pair.request_type = 4;
    pair.request_value = 1;
    pair.request_extra = 8;
    pair.request_source = 0x00080001;
    // Code 14 (0xe) passes the pending trigger on to the linked objects; code 13 (0xd) releases
    // agents. The 14 comes first, and the trace shows the pair as 0/0 by the time 13 is logged.
    handle_interact_cas(f.c, 0x00080001, kInteract, 14);
    handle_interact_cas(f.c, 0x00080001, kInteract, 13);
    handle_interact_cas(f.c, 0x00080001, 0x100000000ull, 13);  // outside 32 bits: ignored
    handle_interact_cas(f.c, 0x00080001, kLift, 13);           // not an InteractGOBJ: ignored
    EXPECT_EQ(f.level.take_trace(),
              (Lines{"InteractGOBJ 196609 (00216580) CAS 0xe from agent 524289 (pair "
                     "9223372032559808513/524289 done)",
                     "InteractGOBJ 196609 0xe: trigger 4 (+28 1) forwarded to lift 131077 (003c9420 "
                     "transport 0)",
                     "InteractGOBJ 196609 0xe: trigger 4 (+28 1) forwarded to pathed object 131078 "
                     "(003c9420 transport 0)",
                     "InteractGOBJ 196609 (00216580) CAS 0xd from agent 524289 (pair 0/0)",
                     "InteractGOBJ 196609 0xd: 003e6690 to agent 9223372032559808513 (action 0x28, "
                     "kind 2)"}));
    // The forwarded trigger is rebuilt from the pair's request fields: type 4, value 1, extra 8,
    // and the request's source as the sender.
    EXPECT_EQ(f.level.queues.lift_triggers,
              (std::vector<LiftTrigger>{{kLift, 4, 1, 8, 0x00080001, 0}}));
    // Only the local agent, actor 0, is cancelled. The pair's other agent, 0x00080001, is the one
    // that sent the CAS.
    EXPECT_EQ(f.calls, (Lines{"cancel actor 0 kind 2 1"}));

    // Two references or fewer forward nothing; an unresolved one raises.
    panel.references_a = {{2, 5}, {2, 6}};
    // Set again before each further 14, so that a trigger is waiting and only the reference list
    // decides the outcome.
    pair.pending = 1;
    handle_interact_cas(f.c, 0x00080001, kInteract, 14);
    EXPECT_EQ(f.level.queues.lift_triggers.size(), 1u);
    // Three references leave exactly one to forward, the first. {0x100, 5} yields no id at all,
    // whereas {0x7, 5} below yields 458757 (0x00070005), an id that is neither a lift nor a pathed
    // object; the two raise different errors.
    panel.references_a = {{0x100, 5}, {2, 6}, {2, 7}};
    pair.pending = 1;
    EXPECT_EQ(error_of([&] { handle_interact_cas(f.c, 0x00080001, kInteract, 14); }),
              "InteractGOBJ 196609 0xe forward (002166a8): unresolved +98 reference");
    panel.references_a = {{0x7, 5}, {2, 6}, {2, 7}};
    pair.pending = 1;
    EXPECT_EQ(error_of([&] { handle_interact_cas(f.c, 0x00080001, kInteract, 14); }),
              "InteractGOBJ 196609 0xe forward (002166a8) to 458757, not a hosted lift or "
              "PathedGOBJ: its receiver is not hosted");
}

TEST(InteractTriggers, ARemoteAgentsReleaseIsLeftToTheLanCore) {
    TriggerFixture f;
    f.c.agents.lan = &f.lan;
    tovik::InteractPairState& pair = f.pairs[kInteract];
    pair.first = 0x00000042;  // the remote human
    pair.second = 0x00080001;
    // The sender is in neither slot, so both agents are handled, first slot first. The core takes
    // 33554433, so no cancel follows for actor 2; it declines 524289, so actor 5 is cancelled
    // here.
    handle_interact_cas(f.c, kLocalAgent, kInteract, 13);
    EXPECT_EQ(f.calls, (Lines{"offer release 33554433", "offer release 524289",
                              "cancel actor 5 kind 2 1"}));
}

TEST(InteractTriggers, ClientsSendBoxTriggersToTheSessionHost) {
    TriggerFixture f;
    f.c.agents.lan = &f.lan;
    tovik::HotboxRegistry hotboxes;
    tovik::Hotbox from_population;
    from_population.id = 0x000c0001;
    from_population.population_index = 0;
    tovik::Hotbox at_run_time;
    at_run_time.id = 0x000c0002;
    // A trigger's `box` is an index into this list: 0 is the box from the population, 1 the one
    // made at run time, and 2 is past the end.
    hotboxes.boxes = {from_population, at_run_time};
    f.c.hotboxes = &hotboxes;
    // A model-less kind-5 object whose first reference is the lift.
    tovik::PopulationObject lever;
    lever.kind = 5;
    lever.id = 0x000d0001;
    lever.model = "no_wxm";
    lever.references_a = {{2, 5}, {0x11, 1}, {0x11, 2}};
    f.level.population.objects.push_back(lever);
    HotboxTrigger on_lever = trigger_of(0x000d0001, 4, 2, 5);
    on_lever.box = 1;
    EXPECT_FALSE(send_box_trigger_to_host(f.c, on_lever));
    on_lever.box = 0;  // the same trigger from a population box is sent
    EXPECT_TRUE(send_box_trigger_to_host(f.c, on_lever));
    // The message is addressed to the lever's own id, 851969, not to the lift it refers to, and
    // carries the local player's network key. The refused run-time box left no line.
    EXPECT_EQ(f.calls, (Lines{"send 851969 4 2 5 key 16777217 route 0"}));
    EXPECT_EQ(f.level.take_trace(),
              (Lines{"LAN (133lt4): GOBJTriggerEventMsg 4 (+28 2) of box 786433 to 851969 sent to "
                     "the session host (00171c90 kind 2) after frame 1"}));
    // An index outside the registry raises; error_of gives an empty string only when nothing was
    // thrown.
    on_lever.box = 2;
    EXPECT_FALSE(error_of([&] { send_box_trigger_to_host(f.c, on_lever); }).empty());
}

TEST(InteractTriggers, TheHostDeliversARemotePlayersTrigger) {
    TriggerFixture f;
    f.c.scripts = &f.level.scripts;
    Lines native;
    // Logs each trigger that gets this far, so `native` shows which ones the scripts did not take.
    // Only the lift is accepted.
    f.c.native_trigger_receiver = [&](std::uint32_t key, const HotboxTrigger& t) {
        native.push_back(std::to_string(key) + " -> " + std::to_string(t.target));
        return t.target == static_cast<std::int32_t>(kLift);
    };
    // The one trigger the mission scripts claim, matched by target, number, sender and +28 word.
    // The door's trigger fits it and therefore never reaches the native receiver.
    f.level.recording.handle = {"trigger 131078 4 from 33554433 +28 3"};
    deliver_remote_gobj_trigger(f.c, 0x02000001, trigger_of(kDoor, 4, 3), 12);
    deliver_remote_gobj_trigger(f.c, 0x02000001, trigger_of(kLift, 1, 2), 12);
    // This sender and the next match no player still in the game, so their triggers vanish without
    // a trace line and without a call to the native receiver.
    deliver_remote_gobj_trigger(f.c, 0x03000001, trigger_of(kLift, 1, 2), 12);  // left the game
    deliver_remote_gobj_trigger(f.c, 0x02000002, trigger_of(kLift, 1, 2), 12);  // another key
    EXPECT_EQ(f.level.take_trace(),
              (Lines{"LAN (133lt4): GOBJTriggerEventMsg 4 (+28 3) from player 0x2000001 -> 131078: "
                     "script handler at frame 12",
                     "LAN (133lt4): GOBJTriggerEventMsg 1 from player 0x2000001 -> 131077: native "
                     "receiver at frame 12"}));
    EXPECT_EQ(native, (Lines{"33554433 -> 131077"}));
    // One no native receiver takes here is dropped with its line: the
    // host's level plays on.
    EXPECT_EQ(error_of([&] {
                  deliver_remote_gobj_trigger(f.c, 0x02000001, trigger_of(kInteract, 1), 12);
              }),
              "");
    EXPECT_EQ(
        f.level.take_trace(),
        (Lines{"LAN (133lt4): GOBJTriggerEventMsg 1 from player 0x2000001 -> 196609: no native "
               "receiver (00211700), dropped at frame 12"}));
    // The lift's trigger would be accepted natively, yet without scripts the call raises, because
    // the scripts must be asked first.
    f.c.scripts = nullptr;
    EXPECT_EQ(error_of([&] { deliver_remote_gobj_trigger(f.c, 0x02000001, trigger_of(kLift, 1), 12); }),
              "unhosted(0x00211700): a remote player's trigger without the mission scripts");
}

TEST(InteractTriggers, HotboxActorEventsRouteAndFlag) {
    struct Case {
        std::int32_t type;
        std::int32_t value;
        std::uint32_t key;
        Lines calls;
    };
    // Route 131071 (0x1FFFF) addresses every client. Types 9 and 16 go to the key's owner alone,
    // as 0x10000 plus the player's number: 65537 for player 1, 65538 for player 2. For type 13 the
    // flag is 64 when the value is 0 and 0 when it is 1, and the event is also queued on a remote
    // player's actor, after the send.
    const Case cases[] = {
        {13, 0, 0x02000001, {"hotbox 33554433 0 13 5 33554433 route 131071 flag 64",
                             "queue actor 2 type 13 word 5"}},
        {13, 1, 0x02000001, {"hotbox 33554433 1 13 5 33554433 route 131071 flag 0",
                             "queue actor 2 type 13 word 5"}},
        {9, 1, 0x02000001, {"hotbox 33554433 1 9 5 33554433 route 65537 flag 64"}},
        {16, 0, 0x03000001, {"hotbox 50331649 0 16 5 50331649 route 65538 flag 64"}},
        {4, 0, 0x03000001, {"hotbox 50331649 0 4 5 50331649 route 131071 flag 0"}},  // removed
        // The owner of this console's own player is this console: nothing
        // goes out; another type still goes to every client.
        {9, 0, 0x01000001, {}},
        {15, 2, 0x01000001, {}},
        {13, 0, 0x01000001, {"hotbox 16777217 0 13 5 16777217 route 131071 flag 64"}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps `calls` down to that case's lines, so an empty list
        // proves that nothing was sent or queued.
        TriggerFixture f;
        f.c.agents.lan = &f.lan;
        send_hotbox_actor_event(f.c, c.key, tovik::HotboxActorEvent{c.type, 0, c.value}, 5);
        EXPECT_EQ(f.calls, c.calls) << c.type << "/" << c.value;
    }
}

}  // namespace interact_triggers_test
