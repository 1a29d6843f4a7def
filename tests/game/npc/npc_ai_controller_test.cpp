/*
 * Drives one NPC controller at a time through a small in-memory level and checks what comes out as
 * log lines, queued messages, recorded sends or refusal texts. Work enters by two paths: messages
 * are queued, admitted by begin_message_pass and then delivered in sequence order, while think and
 * pre_step run the per-frame work. Both end in the host's send, which records what the AI sends
 * and turns it into actor calls or new messages. The controllers of a level share its system, node
 * graph and random generator, so the order of construction and calls matters. Links must be set
 * before the calls that need them, otherwise those calls stop with a named error.
 */
#include "npc_ai_controller.h"

#include <gtest/gtest.h>

#include "actor_world_random.h"
#include "error_text.h"
#include "hotbox_registry.h"
#include "npc_ai_system.h"
#include "npc_route_client.h"
#include "npc_test_actors.h"
#include "path_world.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace npc_ai_controller_test {
using namespace tovik;

// Three nodes on the x axis give the valid indices 0 to 2, so index 3 is the first one past the
// end and serves as the bad index in the tests below.
NpcNodeGraph three_nodes() {
    NpcNodeGraph graph;
    for (float x : {0.0f, 10.0f, 20.0f}) {
        NpcPathNode n;
        n.position = {x, 0, 0};
        graph.nodes.push_back(n);
    }
    return graph;
}

// Holds what the controllers refer to. Declare a Level before the controllers made from it, so
// that it is destroyed after them. Drawing from rng advances it for the next controller too.
struct Level {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = three_nodes();
    std::uint64_t rng = 7;
    // Without this pointer a controller can be built but cannot make a host, which the bare system
    // in the first test shows.
    Level() { system.actors = &actors; }
    // A start of -1 means no start node and skips the index check, while 0 to 2 picks a node of
    // the graph. The seed also decides on which frames the NPC does its periodic work.
    std::unique_ptr<NpcAiController> npc(std::uint32_t seed = 0, std::int32_t start = -1) {
        return std::make_unique<NpcAiController>(system, nodes, start, seed, rng);
    }
};

// Builds a category 3 message; -1 stands for no value. The fields left out keep their defaults, so
// whole messages can be compared with ==.
NpcAiMessage posture(std::uint8_t type) {
    return {3, type, -1};
}

TEST(NpcAiController, BuildsItsRecordAndRefusesABadStartNode) {
    Level level;
    // Two hundred draws from one generator probe the half-open range: 0.25 may occur, 0.75 may
    // not. The copy must match exactly, because it is taken from the drawn value and not drawn
    // again.
    for (int i = 0; i < 200; ++i) {
        auto c = level.npc(static_cast<std::uint32_t>(i));
        EXPECT_GE(c->component.aggressiveness, 0.25f);
        EXPECT_LT(c->component.aggressiveness, 0.75f);
        EXPECT_EQ(c->aggressiveness_copy, c->component.aggressiveness);
    }
    auto c = level.npc(9, 2);
    EXPECT_EQ(c->component.ai_flags, 0x34);
    EXPECT_EQ(c->component.path.current_node, 2);
    EXPECT_EQ(c->component.path.route_capacity, 100);
    EXPECT_EQ(c->route_client->id, 9);
    EXPECT_EQ(c->route_client->point_ends_at_node, 1);
    // Start node 3 is refused in the constructor, so no controller exists with a current node
    // outside the graph.
    EXPECT_EQ(test::error_of([&] { level.npc(0, 3); }), "NPC path: node index 3 out of range");
    EXPECT_EQ(c->controller_view(), (ActorAiController::ControllerView{0, 1, 0}));
    // Remote is still set when standin is set below, so the last view also proves that standin
    // takes precedence over remote.
    c->remote = 1;
    EXPECT_EQ(c->controller_view(), (ActorAiController::ControllerView{0, 0, 1}));
    c->standin = 1;
    EXPECT_EQ(c->controller_view(), (ActorAiController::ControllerView{1, 0, 0}));
    // The route client exists from construction, but its callbacks need an actor to act on. Until
    // the controller has seen one they raise an error instead of dropping the event.
    EXPECT_EQ(test::error_of([&] {
                  c->route_client->path_events({5, 1, 0});
              }),
              "NPC AI: a path event before the controller saw its actor");
    EXPECT_EQ(test::error_of([&] { c->route_client->deliver_los_result(1); }),
              "NPC AI: a LOS-check result before the controller saw its actor");
    NpcAiSystem bare;
    NpcAiController alone(bare, level.nodes, -1, 0, level.rng);
    auto actor = level.actors.make("A");
    EXPECT_EQ(test::error_of([&] { alone.host(*actor); }),
              "NPC AI: the actors are not hosted (NpcAiSystem::actors)");
}

// With n groups an NPC runs its step on one frame in n, and the time of the skipped frames is
// added up and handed to that step. For seed 0 and 4 groups the frames are 3, 7 and 11. A group
// count of 0 behaves like 1, so the step runs on each frame.
TEST(NpcAiController, ThinksOnOneFrameInEachGroupWithTheGatheredTime) {
    struct Case {
        std::uint32_t groups;
        std::vector<std::uint32_t> thinking_frames;
    };
    for (const Case& c : {Case{4, {3, 7, 11}}, Case{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                          Case{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}) {
        Level level;
        level.system.think_groups = c.groups;
        auto npc = level.npc();
        auto actor = level.actors.make("A");
        std::vector<std::uint32_t> thought;
        float gathered = 0.0f;
        for (std::uint32_t frame = 0; frame < 12; ++frame) {
            level.actors.of(*actor).serial = frame;
            // Elapsed times differ per frame so that a lost or doubled frame shows in the sum.
            // With 4 groups, frame 3 must see 0.01 + 0.02 + 0.03 + 0.04 = 0.10, and frame 7 must
            // see 0.05 + 0.06 + 0.07 + 0.08 = 0.26.
            const float elapsed = 0.01f * static_cast<float>(frame + 1);
            gathered += elapsed;
            // Cleared before each call, since a value left from an earlier frame would count a
            // skipped frame as a thinking one.
            npc->stepped = 0;
            npc->think(*actor, elapsed);
            if (npc->stepped != 0) {
                thought.push_back(frame);
                EXPECT_FLOAT_EQ(npc->last_elapsed, c.groups > 1 ? gathered : elapsed);
                gathered = 0.0f;
                // The index counts whole rounds of groups: frame 7 with 4 groups gives 7 / 4 = 1.
                // The max keeps the division valid for the case with 0 groups.
                EXPECT_EQ(level.system.think_group_index,
                          static_cast<std::int32_t>(frame / std::max(1u, c.groups)));
            }
        }
        EXPECT_EQ(thought, c.thinking_frames) << c.groups;
    }
}

// begin_message_pass fixes which messages may go out. Event 9 is queued after it and stays hidden
// until the next pass, so a handler that queues messages cannot prolong the pass it runs in.
TEST(NpcAiController, AMessageQueuedDuringAPassWaitsForTheNext) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    npc->queue_message(posture(6));
    npc->begin_message_pass();
    npc->queue_message(posture(9));
    ASSERT_TRUE(npc->next_message_sequence());
    const std::uint64_t first = *npc->next_message_sequence();
    npc->bind_actor(*actor);
    // The limit is inclusive: first - 1 delivers nothing, while first would deliver the front
    // message.
    npc->deliver_messages(*actor, first - 1);  // below the front: nothing
    EXPECT_TRUE(npc->frame_record.messages.empty());
    // The largest possible limit still delivers event 6 alone, so it is the pass and not the limit
    // that holds back event 9.
    npc->deliver_messages(*actor, ~std::uint64_t{0});
    EXPECT_EQ(npc->frame_record.messages, (std::vector<NpcAiMessage>{posture(6)}));
    EXPECT_EQ(npc->next_message_sequence(), std::nullopt);
    npc->begin_message_pass();
    // Numbers are given when a message is queued, not when its pass begins. Nothing else drew a
    // number between the two calls, so event 9 carries first + 1.
    EXPECT_EQ(npc->next_message_sequence(), first + 1);
    npc->flush_messages(*actor);
    EXPECT_EQ(npc->frame_record.messages, (std::vector<NpcAiMessage>{posture(9)}));
    EXPECT_EQ(level.actors.log,
              (std::vector<std::string>{"A: action 19 later"}));  // 9 acts on link 4 only
}

// NPC queues and actor messages draw from one counter. If the first message gets n, the actor's
// gets n + 1, the second NPC's n + 2 and the first NPC's later one n + 3, and the log must follow
// that order even though n and n + 3 sit in the same queue.
TEST(NpcAiController, NpcAndActorMessagesInterleaveByGlobalSequence) {
    Level level;
    auto first = level.npc(1);
    auto second = level.npc(2);
    auto a = level.actors.make("A");
    auto b = level.actors.make("B");
    first->queue_message(posture(6));
    // This is the free function that hands out a number, not the controller method of the same
    // name, which reads the number at the front of a queue.
    const std::uint64_t actor_message = next_message_sequence();
    second->queue_message(posture(6));
    first->queue_message(posture(6));
    first->begin_message_pass();
    second->begin_message_pass();
    first->bind_actor(*a);
    second->bind_actor(*b);
    // The world's delivery: always the lowest sequence next.
    std::optional<std::uint64_t> pending_actor = actor_message;
    for (;;) {
        const auto f = first->next_message_sequence();
        const auto s = second->next_message_sequence();
        // All bits set marks that no queue has anything left. It is larger than the numbers in
        // play, so min replaces it with the first pending one.
        std::uint64_t lowest = ~std::uint64_t{0};
        for (const auto& q : {f, s, pending_actor}) {
            if (q) lowest = std::min(lowest, *q);
        }
        if (lowest == ~std::uint64_t{0}) break;
        // An empty optional compares unequal to a number, so after the reset this branch is not
        // taken again.
        if (pending_actor == lowest) {
            level.actors.log.push_back("world: the actor's own message");
            pending_actor.reset();
        } else if (f == lowest) {
            // Passing the lowest number as the limit releases one message. The first NPC's other
            // message has a higher number and waits until the rest have gone out.
            first->deliver_messages(*a, lowest);
        } else {
            second->deliver_messages(*b, lowest);
        }
    }
    EXPECT_EQ(level.actors.log,
              (std::vector<std::string>{"A: action 19 later", "world: the actor's own message",
                                        "B: action 19 later", "A: action 19 later"}));
}

// A message passes the script's guard and then the offer for its category before it reaches the
// AI, and taking it at either point ends its way. The offers are recorded with their answer, 1 for
// taken and 0 for refused.
TEST(NpcAiController, GuardsAndScriptOffersDecideWhatReachesTheAi) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    bool take = true;
    // The second callback answers whether the script consumes the event. As take is true, posture
    // event 6 stops here, while the category 2 and 7 messages still go on to their own offers.
    npc->message_target = [&] {
        return NpcAiController::ControllerMessageTarget{[] { return true; }, [&] { return take; }};
    };
    std::vector<std::uint8_t> offered;
    npc->mode_change_hook = [&](std::uint8_t type) {
        offered.push_back(type);
        // Accepting type 4 and refusing type 5 gives the two recorded pairs {4, 1} and {5, 0}.
        return type == 4;
    };
    npc->queue_message(posture(6));         // consumed by the script
    npc->queue_message({2, 4, -1});         // taken by the mode offer
    npc->queue_message({2, 5, -1});         // refused: reaches the AI
    npc->queue_message({7, 0, -1, 0, 77});  // no dead-object offer installed: recorded false
    npc->begin_message_pass();
    npc->flush_messages(*actor);
    EXPECT_EQ(offered, (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(npc->frame_record.mode_offers,
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{4, 1}, {5, 0}}));
    EXPECT_EQ(npc->frame_record.dead_object_offers,
              (std::vector<std::pair<std::uint64_t, std::uint8_t>>{{77, 0}}));
    EXPECT_TRUE(level.actors.log.empty());  // the posture event never reached the AI

    // A network game where this console is not the authority skips guards and offers.
    level.system.network_game = 1;
    // The script target and mode hook are still installed and would still consume event 6, so the
    // action in the log shows that they were bypassed.
    level.system.session_authority = [] { return false; };
    npc->queue_message(posture(6));
    npc->begin_message_pass();
    npc->flush_messages(*actor);
    EXPECT_EQ(level.actors.log, (std::vector<std::string>{"A: action 19 later"}));
    // In a network game the question of authority must have an answer. With no callback the flush
    // raises an error instead of assuming either side.
    level.system.session_authority = nullptr;
    npc->queue_message(posture(6));
    npc->begin_message_pass();
    EXPECT_EQ(test::error_of([&] { npc->flush_messages(*actor); }),
              "NPC queue: missing session authority for 003c8de0");
}

// The kind of a record selects its route. Kind 2 becomes an actor message and kind 5 a sound,
// while kind 3 becomes an actor notice or, for a fired weapon, a message back to the NPC's own
// queue.
TEST(NpcAiController, AppliesTheRecordsItsAiSends) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    NpcAiHost host = npc->host(*actor);
    // With action_arg 4 the record carries a point, so all four values of action_point appear in
    // the log line.
    NpcAiSend vector;
    vector.kind = 2;
    vector.action = 21;
    vector.action_arg = 4;
    vector.action_point = {1, 2, 3, 4};
    host.send(vector);
    // This notice leaves no line in the actor log. It is queued as category 5 with the values 5
    // and 6 and object 99, and the flag 3 arrives as 1.
    NpcAiSend weapon_fired;
    weapon_fired.kind = 3;
    weapon_fired.notice_type = kAiWeaponFiredMsg;
    weapon_fired.notice_value = 5;
    weapon_fired.notice_value2 = 6;
    weapon_fired.notice_object = 99;
    weapon_fired.notice_flag = 3;
    host.send(weapon_fired);
    NpcAiSend awareness;
    awareness.kind = 3;
    awareness.notice_type = kAiNewAwarenessMsg;
    awareness.notice_a = 1;
    awareness.notice_b = 2;
    awareness.notice_object = 40;
    awareness.notice_word = 8;
    host.send(awareness);
    NpcAiSend sound;
    sound.kind = 5;
    sound.notice_type = kPostureSound;
    host.send(sound);
    EXPECT_EQ(level.actors.log,
              (std::vector<std::string>{"A: vector message 21 1 2 3 4",
                                        "A: notice 004ff298 1 2 40 8", "A: sound 004f1610"}));
    ASSERT_EQ(npc->incoming.size(), 1u);
    EXPECT_EQ(npc->incoming.front().message, (NpcAiMessage{5, 0, 5, 6, 99, 1}));
    // Recording is independent of the route: the fired-weapon notice is counted too, although it
    // never reached the actor.
    EXPECT_EQ(npc->frame_record.sends.size(), 4u);

    struct Refusal {
        NpcAiSend record;
        std::string message;
    };
    NpcAiSend combat;
    combat.kind = 2;
    combat.action = 60;
    // Copies a record that was accepted above and changes just the immediate flag, so the refusal
    // can only come from that flag. link_now does the same with the vector message.
    NpcAiSend immediate_notice = weapon_fired;
    immediate_notice.immediate = 1;
    NpcAiSend teleport;
    teleport.kind = 4;
    teleport.teleport_mode = 1;
    NpcAiSend link_now = vector;
    link_now.immediate = 1;
    for (const Refusal& r :
         {Refusal{combat,
                  "NPC AI: a combat action to the actor without the combat host "
                  "(NpcCombatLink::actor_action)"},
          Refusal{immediate_notice, "NPC AI: an immediate weapon-fired notice is not hosted"}}) {
        EXPECT_EQ(test::error_of([&] { host.send(r.record); }), r.message);
    }
    // deliver_now is the synchronous path and has its own checks, so these two records go to it
    // directly instead of through send.
    EXPECT_EQ(test::error_of([&] { host.deliver_now(teleport); }),
              "NPC AI: a Teleport Message mode other than 0 / 2 from the AI");
    EXPECT_EQ(test::error_of([&] { host.deliver_now(link_now); }),
              "NPC AI: an immediate message to the actor that is not hosted");
}

// Mode 8's pickup (action 43, argument 5) names the body by its object ID in
// its first notice argument: the actor queues the carry pickup of that ID,
// whose key the console's object lookup of the perception link answers.
// Without the lookup the send is refused.
TEST(NpcAiController, ModeEightsPickupQueuesTheCarryPickupOfTheBodyItNames) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    NpcAiSend pickup;
    pickup.kind = 2;
    pickup.action = 43;
    pickup.action_arg = 5;
    pickup.notice_a = 0x70003;
    EXPECT_EQ(test::error_of([&] { npc->host(*actor).send(pickup); }),
              "NPC AI: mode 8's pickup needs 0040c540 (NpcPerceptionLink::object_by_id)");
    // The refusal comes before anything is queued, so a failed lookup leaves no half-made pickup
    // on the actor.
    EXPECT_TRUE(level.actors.log.empty());
    NpcPerceptionLink link;
    // The lookup turns a 32-bit object ID into a 64-bit key, and 0 means not found. The log prints
    // both in decimal: 0x70003 is 458755 and 0x100002 is 1048578.
    link.object_by_id = [](std::int32_t id) { return id == 0x70003 ? std::uint64_t{0x100002} : 0; };
    npc->set_perception_link(std::move(link));
    npc->host(*actor).send(pickup);
    EXPECT_EQ(level.actors.log, (std::vector<std::string>{"A: carry pickup 458755 5 -> 1048578"}));
}

// Activation and deactivation must balance: the first adds one think list entry and takes a look
// slot, the second gives both back. The inactive flag makes a repeated activation do nothing,
// which keeps the NPC from being listed twice.
TEST(NpcAiController, ActivatesAnUnarmedNpcOnceAndRegistersItToThink) {
    Level level;
    auto npc = level.npc(0x1F);
    auto actor = level.actors.make("A");
    npc->activated(*actor);
    EXPECT_FLOAT_EQ(npc->component.reaction_delay, 0.35f);
    EXPECT_EQ(npc->component.inactive, 0);
    EXPECT_EQ(npc->component.burst_count, 0);
    EXPECT_EQ(npc->component.look_slot, 0);
    ASSERT_EQ(level.system.think_list.size(), 1u);
    EXPECT_EQ(level.system.think_list.front().ai_seed, 0x1Fu);
    EXPECT_EQ(level.actors.log, (std::vector<std::string>{"A: notice 004ff268 -1 -1 0 -1"}));
    EXPECT_EQ(npc->frame_record.notes, (NpcNotes{"perception reset 0016dfa0"}));
    npc->activated(*actor);  // already active: nothing
    EXPECT_EQ(level.system.think_list.size(), 1u);

    // The actor's own deactivation while it is still eligible re-enters.
    EXPECT_EQ(test::error_of([&] { npc->deactivated(*actor); }),
              "NPC AI: Deactivate re-entered the actor's deactivation");
    // Deactivation completes once the actor is no longer eligible, so the actor has to be disabled
    // before the controller is told.
    level.actors.of(*actor).enabled = false;
    npc->deactivated(*actor);
    EXPECT_EQ(npc->component.inactive, 1);
    EXPECT_TRUE(level.system.think_list.empty());
    EXPECT_EQ(level.system.look_slots[0].in_use, 0);
    EXPECT_EQ(level.actors.log.back(), "A: notice 004ff270 -1 -1 0 -1");

    // A pending node becomes a go-to-node request whose target is that same
    // field, cleared after: mode 7 starts with neither node nor object.
    auto going = level.npc(4);
    auto c = level.actors.make("C");
    going->component.pending_node = 2;
    // An object left over from an earlier mode must be gone afterwards, so a value other than -1
    // is planted here.
    going->component.mode_object = 5;
    going->activated(*c);
    EXPECT_EQ(going->component.pending_mode, 7);
    EXPECT_EQ(going->component.pending_mode_priority, 100);
    EXPECT_EQ(going->component.pending_node, -1);
    EXPECT_EQ(going->component.mode_object, -1);
    auto lost = level.npc(5);
    // The node is checked during activation, so a stale index stops here and not later in path
    // following.
    lost->component.pending_node = 3;
    EXPECT_EQ(test::error_of([&] { lost->activated(*c); }), "NPC path: node index 3 out of range");

    // An armed NPC needs the combat link's inventory.
    auto armed = level.npc(3);
    auto b = level.actors.make("B");
    // A held class alone makes the NPC count as armed. No combat link is set, so activation has no
    // inventory to read and refuses.
    level.actors.of(*b).held_class = 2;
    EXPECT_EQ(test::error_of([&] { armed->activated(*b); }),
              "NPC AI: Activate of an armed NPC needs its inventory and the game RNG");
}

// The radius check runs on frames where seed + frame is a multiple of 8, which spreads the work of
// NPCs with different seeds. The network host decides whether the step runs at all and receives
// the result.
TEST(NpcAiController, PreStepRunsTheRadiusCheckOnItsFrameOnly) {
    Level level;
    auto npc = level.npc(0);
    auto actor = level.actors.make("A");
    std::vector<float> hooked;
    npc->pre_step_hook = [&](float e) { hooked.push_back(e); };
    // The callback supplies the distance, 1.0, which lies within the radius of 10.
    npc->activate_by_radius(10.0f, [] { return std::optional<float>(1.0f); });
    EXPECT_TRUE(npc->radius_check_enabled());
    level.actors.of(*actor).enabled = false;

    // A network host that does not run here silences the step, hook included.
    npc->set_network_host({0, {}, {}, {}, {}, {}});
    // Frame 8 is a check frame for seed 0, since 0 + 8 is a multiple of 8. The silence here
    // therefore comes from the host's leading 0 and not from the frame.
    level.actors.of(*actor).serial = 8;
    npc->pre_step(*actor, 0.5f);
    EXPECT_TRUE(hooked.empty());

    // An answer of 0 or more needs the report; the hook has run by then.
    npc->set_network_host({1, [] { return false; }, [] { return 2; }, {}, {}, {}});
    // The report callback is empty while the answer is 2, so the step refuses. The single 0.5 in
    // hooked comes from this call, as the silenced one before added nothing.
    EXPECT_EQ(test::error_of([&] { npc->pre_step(*actor, 0.5f); }),
              "NPC AI: 0015a440's +c8 (00157940) without the network host");
    EXPECT_EQ(hooked, (std::vector<float>{0.5f}));
    std::vector<std::int32_t> reported;
    npc->set_network_host({1,
                           [] { return false; },
                           [] { return 2; },
                           {},
                           {},
                           [&](std::int32_t r) { reported.push_back(r); }});
    // Starts the loop untriggered, so that the refused attempt above has no bearing on the one
    // report expected at frame 16.
    npc->component.radius_triggered = 0;
    for (std::uint32_t frame = 9; frame <= 16;
         ++frame) {  // seed + frame a multiple of 8 at 16 only
        level.actors.of(*actor).serial = frame;
        npc->pre_step(*actor, 0.1f);
    }
    EXPECT_EQ(reported, (std::vector<std::int32_t>{2}));
}

TEST(NpcAiController, ThePendingModeChangeDeliversExitBeforeEntry) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    npc->bind_actor(*actor);
    npc->think(*actor, 0.1f);
    std::vector<NpcAiMessage> immediate;
    std::vector<NpcAiMessage> queued;
    // Sends of kind 0 are messages to the AI itself. They are split by the immediate flag because
    // the two groups arrive at different times: exit and entry within this step, the announcement
    // through the queue.
    for (const NpcAiSend& s : npc->frame_record.sends) {
        if (s.kind != 0) continue;
        (s.immediate != 0 ? immediate : queued).push_back(s.message);
    }
    // Type 1 is the exit and type 0 the entry. In the reverse order the exit would have the last
    // word and weapon_ready would end as 1.
    EXPECT_EQ(immediate, (std::vector<NpcAiMessage>{{0, 1, -1}, {0, 0, -1}}));
    EXPECT_EQ(queued, (std::vector<NpcAiMessage>{{2, 0, -1}}));  // the new mode announced
    EXPECT_EQ(npc->component.mode_change_pending, 0);
    EXPECT_EQ(npc->component.weapon_ready, 0);  // mode 0 saw exit (ready) then entry (not ready)
    EXPECT_EQ(npc->component.weapon_ready_priority, 10);
    // The standing NPC faces its forward axis.
    EXPECT_EQ(level.actors.log.back(), "A: move to 0 1 0 heading -0 speed 0");
    // Steps that have no link to work through leave a note instead of failing, and the notes also
    // fix the order in which the think step visits them.
    EXPECT_EQ(npc->frame_record.notes,
              (NpcNotes{"0022f5b0 aim/weapon update (component +60)", "0014e0c0 look-at selection",
                        "00150ca0 weapon posture (actor actions 0x3a, 0x3f)", "00150340 firing"}));
}

TEST(NpcAiController, EventsHonourTheClimbLatchAndTheRemoteFilter) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    // While armed, the latch swallows event 6 and records that in climb_latch_fired. Event 8 is
    // not affected and is queued as usual.
    npc->climb_latch_armed = 1;
    npc->post_ai_event(*actor, 6);
    EXPECT_TRUE(npc->incoming.empty());
    EXPECT_EQ(npc->climb_latch_fired, 1);
    npc->post_ai_event(*actor, 8);
    ASSERT_EQ(npc->incoming.size(), 1u);
    EXPECT_EQ(npc->incoming.front().message, posture(8));

    // A remote controller hands posture events to the AI; a body toss it ignores.
    npc->remote = 1;
    npc->deliver_ai_event(*actor, 3);
    // The hotbox event is reordered on its way: {7, 2, 9} becomes category 9 with type 2, value 7
    // and second value 9.
    npc->deliver_hotbox(*actor, HotboxActorEvent{7, 2, 9});
    npc->body_toss(*actor, 1);
    EXPECT_EQ(npc->frame_record.messages, (std::vector<NpcAiMessage>{posture(3), {9, 2, 7, 9}}));
    npc->remote = 0;
    npc->deliver_ai_event(*actor, 6);  // the latch is still armed
    npc->climb_latch_armed = 0;
    npc->deliver_ai_event(*actor, 6);
    EXPECT_EQ(level.actors.log, (std::vector<std::string>{"A: action 19 later"}));
    npc->standin = 1;
    npc->deliver_ai_event(*actor, 6);
    npc->post_ai_event(*actor, 6);
    EXPECT_EQ(level.actors.log.size(), 1u);
    EXPECT_EQ(npc->incoming.size(), 1u);
}

TEST(NpcAiController, TheHostTakesTheLinksMembers) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    {
        // A host is assembled from the links set at that moment. This one is built before any
        // link, so its optional members are empty and its random numbers come from the level's
        // generator.
        NpcAiHost h = npc->host(*actor);
        EXPECT_EQ(h.perception, nullptr);
        EXPECT_EQ(h.sense, nullptr);
        EXPECT_EQ(h.attack, nullptr);
        EXPECT_FALSE(h.object_by_id);
        EXPECT_FALSE(h.projectile);
        EXPECT_FALSE(h.secondary_3314);
        // Without the combat link's generator the controller's own answers.
        std::uint64_t state = level.rng;
        // Draws from a copy of the state, so that the prediction does not advance the shared
        // generator before the host draws from it.
        const std::uint32_t expected = next_random(state);
        EXPECT_EQ(h.random(), expected);
        EXPECT_EQ(test::error_of([&] { h.held_weapon_rating(); }),
                  "NPC AI: mode 1 needs the held weapon's rating (combat link inventory)");
    }
    std::vector<test::WdbRecord> records(2, test::weapon(1));
    // Writing 75 into record 1 alone makes the two records differ, so a rating of 75 proves that
    // weapon ID 1 selected the second record.
    records[1].i32(100, 75);
    const WeaponDatabase database = WeaponDatabase::parse(test::wdb_file(records));
    WeaponInventory inventory;
    WeaponInventory* held = nullptr;
    NpcCombatLink link;
    // Captures the pointer by reference, so the same host sees held change from null to a real
    // inventory without being rebuilt.
    link.inventory = [&held] { return held; };
    link.weapon_database = &database;
    link.random = [] { return 42u; };
    link.secondary = [] { return std::optional<std::array<std::uint8_t, 2>>{{3, 4}}; };
    link.projectile_view = [](std::uint64_t o) -> std::optional<NpcProjectileView> {
        if (o != 9) return std::nullopt;
        NpcProjectileView v;
        v.owner = 2;
        return v;
    };
    npc->set_combat_link(link);
    NpcPerceptionHost sense;
    sense.object_by_id = [](std::int32_t id) { return id == 90 ? std::uint64_t{9} : 0; };
    npc->set_perception_link(&sense);
    NpcAiHost h = npc->host(*actor);
    EXPECT_EQ(h.random(), 42u);
    EXPECT_EQ(h.secondary_3314(), (std::array<std::uint8_t, 2>{3, 4}));
    EXPECT_EQ(h.object_by_id(90), 9u);
    EXPECT_EQ(h.projectile(9)->owner, 2u);
    EXPECT_EQ(h.projectile(8), std::nullopt);
    // The link now exists but answers null, which gives a different error from the one above,
    // where there was no link at all.
    EXPECT_EQ(test::error_of([&] { h.held_weapon_rating(); }),
              "NPC AI: mode 1 for an actor without a combat inventory");
    held = &inventory;
    // An inventory with no weapon in its active slot is valid and rates 0.
    EXPECT_EQ(h.held_weapon_rating(), 0);
    inventory.slots[2].weapon_id = 1;
    inventory.active_slot = 2;
    EXPECT_EQ(h.held_weapon_rating(), 75);
}

// An NPC that wakes sees as far as the level's radius reaches: its
// perception starts over with the system's search radius as its range.
TEST(NpcAiController, AWakingNpcSeesAsFarAsTheLevelsSearchRadius) {
    Level level;
    level.system.search_radius = 180.0f;
    level.system.frame_count = 40;
    auto npc = level.npc(0x1F);
    auto actor = level.actors.make("A");
    NpcPerceptionHost sense;
    npc->set_perception_link(&sense);
    // A stale range is planted so that the 180 read afterwards must come from the reset. The reset
    // frame is 60, which is 20 past the system's frame count of 40.
    npc->perception.sight_range = 3.0f;
    npc->activated(*actor);
    EXPECT_EQ(npc->perception.sight_range, 180.0f);
    EXPECT_EQ(npc->perception.reset_frame, 60);
    // With perception hosted the reset really runs, so the note that activation leaves without a
    // link must be absent.
    EXPECT_TRUE(npc->frame_record.notes.empty());
}

// The think step keeps its host between frames, so the host has to be brought up to date when the
// actor or a link changes. Otherwise the NPC would go on moving the earlier actor or miss the new
// link.
TEST(NpcAiController, TheThinkStepsKeptHostFollowsItsActorAndLinks) {
    Level level;
    auto npc = level.npc();
    auto a = level.actors.make("A");
    auto b = level.actors.make("B");
    const auto moves_of = [&](const std::string& name) {
        std::size_t n = 0;
        // Finding the text at position 0 with rfind makes this a starts-with test, so the name
        // must open the line.
        for (const std::string& line : level.actors.log)
            if (line.rfind(name + ": move to", 0) == 0) ++n;
        return n;
    };
    npc->bind_actor(*a);
    npc->think(*a, 0.1f);
    EXPECT_EQ(moves_of("A"), 1u);
    // The same controller handed another actor moves that one.
    npc->bind_actor(*b);
    npc->think(*b, 0.1f);
    EXPECT_EQ(moves_of("B"), 1u);
    EXPECT_EQ(moves_of("A"), 1u);
    // A network link set between frames is in the next frame's host.
    std::vector<float> headings;
    NpcNetMotionLink link;
    link.heading = [&](float h) { headings.push_back(h); };
    npc->set_net_motion_link(link);
    npc->think(*b, 0.1f);
    EXPECT_EQ(headings.size(), 1u);
    EXPECT_EQ(npc->actor, b.get());
    // A host built for another actor between frames binds the shared
    // sub-hosts to it; the next think binds them back.
    npc->host(*a);
    EXPECT_EQ(npc->follow_host->self, a->handle());
    npc->think(*b, 0.1f);
    EXPECT_EQ(npc->follow_host->self, b->handle());
}

TEST(NpcAiController, HearingASoundMakesItsSourceKnown) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    EXPECT_EQ(test::error_of([&] { npc->hear_landed_projectile(*actor, 2, 7, 12.0f); }),
              "NPC AI: the perception is not hosted (NpcAiController::set_perception_link)");
    NpcPerceptionHost sense;
    // Answers for whatever key is asked, with an ID of ten times the key. Object 8 differs in
    // being a body that can be picked up, which is what sets off the notice below.
    sense.object = [](std::uint64_t o) -> std::optional<NpcSenseObject> {
        NpcSenseObject v;
        v.id = static_cast<std::int32_t>(o) * 10;
        v.enabled = v.present = 1;
        v.is_actor = 1;
        if (o == 8) {  // a body
            v.life_state = 3;
            v.pickupable = 1;
        }
        return v;
    };
    npc->set_perception_link(&sense);
    npc->bind_actor(*actor);
    npc->hear_landed_projectile(*actor, 2, 7, 12.0f);
    ASSERT_EQ(npc->perception.entries.size(), 1u);
    EXPECT_EQ(npc->perception.entries[0].object, 7u);
    EXPECT_EQ(npc->perception.entries[0].reason, 2);
    // A body heard goes out as a dead-object notice through the send handler.
    npc->hear_landed_projectile(*actor, 3, 8, 4.0f);
    // A single send after two sounds shows that the living source, object 7, was remembered
    // without a notice.
    ASSERT_EQ(npc->frame_record.sends.size(), 1u);
    EXPECT_EQ(npc->frame_record.sends[0].notice_type, kAiPickupableAwarenessMsg);
    EXPECT_EQ(npc->frame_record.sends[0].notice_object, 8u);
}

// A hit makes the attacker known to the NPC where the combat link places
// it and queues the hit message (category 0, type 8) to the NPC itself; a
// hit from an ally the link shields is ignored, and one from an object the
// link cannot name (or without a link) stops the level by name.
TEST(NpcAiController, AHitMakesItsAttackerKnownAndQueuesTheHitMessage) {
    Level level;
    auto npc = level.npc();
    auto actor = level.actors.make("A");
    npc->bind_actor(*actor);
    EXPECT_EQ(test::error_of([&] { npc->hit_notice_78(*actor, 7, 0); }),
              "NPC AI: the hit notice +78 needs the attacker's view (combat link)");
    NpcCombatLink link;
    link.awareness_view = [](std::uint64_t key) -> std::optional<AwarenessObjectView> {
        // Key 9 is known to the link as well, so when its hit is ignored the reason is the shield
        // and not a failed lookup.
        if (key != 7 && key != 9) return std::nullopt;
        AwarenessObjectView v;
        v.handle = key;
        v.object_id = static_cast<std::int32_t>(key) * 100;
        v.position = {1, 2, 3, 1};
        v.controller_kind = 1;
        return v;
    };
    link.ignores_hits_from = [](std::uint64_t key) { return key == 9; };
    npc->set_combat_link(link);
    // An ignored hit must leave no trace: neither a perception entry nor a hit message.
    npc->hit_notice_78(*actor, 9, 0);
    EXPECT_TRUE(npc->perception.entries.empty());
    EXPECT_TRUE(npc->frame_record.sends.empty());
    EXPECT_EQ(test::error_of([&] { npc->hit_notice_78(*actor, 5, 0); }),
              "NPC AI: the hit notice +78 from an object the combat link does not know");
    npc->hit_notice_78(*actor, 7, 0);
    ASSERT_EQ(npc->perception.entries.size(), 1u);
    EXPECT_EQ(npc->perception.entries[0].object, 7u);
    EXPECT_EQ(npc->perception.entries[0].reason, 8);
    EXPECT_EQ(npc->perception.entries[0].interest, 1.0f);
    // The position is the one the link reports for the attacker, not that of the NPC that was hit.
    EXPECT_EQ(npc->perception.entries[0].position, (NpcPoint{1, 2, 3, 1}));
    ASSERT_EQ(npc->frame_record.sends.size(), 1u);
    EXPECT_EQ(npc->frame_record.sends[0].kind, 0);
    EXPECT_EQ(npc->frame_record.sends[0].message, (NpcAiMessage{0, 8, -1}));
}

}  // namespace npc_ai_controller_test
