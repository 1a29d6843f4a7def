/*
 * Exercises how trigger boxes turn an actor's position, contacts, scripts and network messages
 * into queued messages, and what delivery makes of them. A presence or contact pass, or a direct
 * call, puts a message on the actor's queue; stage() snapshots the queues and delivers them, and
 * what delivery itself queues waits for the next stage. Kind 2 carries a box event and kind 4 a
 * trigger; byte argument 0 means entering, 2 leaving and 3 a link action. The network binding
 * decides whether an event is handled here or sent to the host.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_hotboxes_test {

using tovik::ActorWorld;
using tovik::HotboxTrigger;
using tovik::PopulationHotbox;
using tovik::SoloActorConfig;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using QueuedMessage = SoloActorSimulation::Impl::QueuedMessage;

// The player of a level with one type-12 link box (index 0) that links the
// registered object 500.
struct LinkBoxLevel {
    ActorWorld world = tovik::test::empty_world();
    // The link names object 500, and the same number is listed in registered_objects as its
    // target. No model and no position are given, so the tests queue messages themselves or set
    // the position first.
    LinkBoxLevel() {
        SoloActorConfig config;
        PopulationHotbox box;
        box.type = 12;
        box.id_low = 3;
        box.id = 3;
        box.bounds_a = {0, 0, 0};
        box.bounds_b = {1, 1, 1};
        box.links = {{0, 500}};
        config.hotbox_records = {box};
        config.hotbox_side_tables.registered_objects = {500};
        world.add_player(config, nullptr, std::nullopt, {}, true);
    }
    SoloActorSimulation& player() { return world.actor(0); }
    // One delivery round. The snapshot is taken first, so a message queued during delivery is left
    // for the next call.
    void stage() {
        world.snapshot_messages();
        world.deliver_snapshots();
    }
};

TEST(RemoteHotboxMessage, OccupancyStaysWithinZeroToThreeAndOnlyTheAuthorityCounts) {
    struct Case {
        bool network;
        bool host;
        std::int32_t before;
        std::uint8_t action;
        std::int32_t after;
    };
    // Action 0 adds one up to 3, action 2 takes one off down to 0, and action 3 leaves the count
    // alone. Without a network, or as host, the actor counts: 2 becomes 3, and 3 stays 3. A client
    // with 1 keeps 1 for both 0 and 2.
    const Case cases[] = {
        {false, false, 3, 0, 3}, {false, false, 2, 0, 3}, {false, false, 0, 2, 0},
        {false, false, 1, 2, 0}, {true, true, 1, 0, 2},   {true, false, 1, 0, 1},
        {true, false, 1, 2, 1},  {false, false, 1, 3, 1},
    };
    for (const Case& c : cases) {
        LinkBoxLevel level;
        SoloActorSimulation& player = level.player();
        player.set_network_binding(c.network, c.host, {});
        player.hotboxes().boxes[0].occupancy = c.before;
        player.receive_remote_hotbox(0, c.action, 77);
        EXPECT_EQ(player.hotboxes().boxes[0].occupancy, c.after)
            << c.network << c.host << c.before << int(c.action);
        // The message is queued whether or not the count changed, and carries the third argument,
        // 77, as its remote occupant.
        ASSERT_EQ(player.queued_messages(), 1u);
        const QueuedMessage& message = player.impl().message_queue[0];
        EXPECT_EQ(message.kind, 2u);
        EXPECT_EQ(message.remote_occupant, 77u);
        EXPECT_EQ(message.local_event.box_type, 12u);
        EXPECT_EQ(message.local_event.box_class, 2);
    }
}

TEST(RemoteHotboxMessage, AnIndexAtTheTableSizeIsRefusedAndQueuesNothing) {
    LinkBoxLevel level;
    // The level has one box, so 1 is the first index past the table.
    EXPECT_EQ(error_of([&] { level.player().receive_remote_hotbox(1, 0, 5); }),
              "Solo actor: remote HotboxMsg to box index 1 outside the world");
    EXPECT_EQ(level.player().queued_messages(), 0u);
}

TEST(HotboxLinkAction, ReachesTheActorAsATriggerOneStageLaterOnlyWithTheMultiplayerByte) {
    // Kind 2 with byte argument 3 is what the contact pass queues for a selected box; it is built
    // by hand here so that no contact is needed.
    const auto link_message = [] {
        QueuedMessage message;
        message.kind = 2;
        message.box_index = 0;
        message.byte_argument = 3;
        return message;
    };
    // Without the byte (a player with no partner and no network game it
    // hosts) the press links nothing, says so and the level goes on.
    LinkBoxLevel single;
    std::vector<std::string> lines;
    single.player().set_log_sink([&](std::string_view line) { lines.emplace_back(line); });
    single.player().impl().enqueue(link_message());
    EXPECT_EQ(error_of([&] { single.stage(); }), "");
    EXPECT_EQ(single.player().queued_messages(), 0u);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Solo actor: HotboxMsg action 3 in box 3 outside a multiplayer game's host (no "
                  "partner to pair with); nothing happens"}));

    LinkBoxLevel level;
    SoloActorSimulation& player = level.player();
    // With this byte set, delivery turns the link action into a trigger for object 500 and does
    // not drop it.
    player.set_multiplayer_flag(1);
    std::vector<HotboxTrigger> received;
    player.set_trigger_receiver([&](const HotboxTrigger& trigger) {
        received.push_back(trigger);
        return true;
    });
    player.impl().enqueue(link_message());
    level.stage();
    // The first stage uses up the link action and leaves a kind 4 trigger in the queue, so the
    // receiver has heard nothing yet. The second stage hands the trigger over with target 500.
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(player.queued_messages(), 1u);
    EXPECT_EQ(player.impl().message_queue[0].kind, 4u);
    level.stage();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, 500);

    // An object box's contact (a backpack's, type 18) sends action 3 too,
    // in a single-player level: nothing links and the level goes on.
    LinkBoxLevel backpack;
    // The type is changed in the table already built, so the box keeps its link to 500 and still
    // links nothing without the byte.
    backpack.player().hotboxes().boxes[0].type = 18;
    backpack.player().impl().enqueue(link_message());
    EXPECT_EQ(error_of([&] { backpack.stage(); }), "");
    EXPECT_EQ(backpack.player().queued_messages(), 0u);
}

TEST(HotboxTriggers, AClaimedButtonTriggerNeverReachesTheTriggerReceivers) {
    LinkBoxLevel level;
    SoloActorSimulation& player = level.player();
    std::vector<std::string> seen;
    // The first callback claims keys and the second handles a claimed one; 500 is claimed here,
    // 501 is not.
    player.set_button_trigger([&](std::uint32_t key) { return key == 500; },
                              [&](std::uint32_t key, tovik::PlayerButtonState&) {
                                  seen.push_back("button " + std::to_string(key));
                              });
    player.set_trigger_receiver([&](const HotboxTrigger&) {
        seen.push_back("receiver");
        return false;
    });
    player.set_hotbox_trigger_receiver([&](const HotboxTrigger&) {
        seen.push_back("native");
        return true;
    });
    HotboxTrigger trigger;
    trigger.target = 500;
    player.send_trigger(trigger);
    trigger.target = 501;
    player.send_trigger(trigger);
    level.stage();
    // Key 500 stops at the button. Key 501 is not claimed, so it goes to the trigger receiver,
    // which answers false, and then to the native one, giving the last two entries.
    EXPECT_EQ(seen, (std::vector<std::string>{"button 500", "receiver", "native"}));

    // A trigger no native receiver takes (none installed, or one that
    // answers no) is dropped with one line, and the frame does not list it.
    std::vector<std::string> lines;
    player.set_log_sink([&](std::string_view line) { lines.emplace_back(line); });
    const struct {
        const char* name;
        std::function<bool(const HotboxTrigger&)> native;
    } missing[] = {{"none installed", {}},
                   {"one that answers no", [](const HotboxTrigger&) { return false; }}};
    for (const auto& m : missing) {
        SCOPED_TRACE(m.name);
        lines.clear();
        // The trigger still has target 501 and the trigger receiver above still answers false, so
        // the outcome rests on this native receiver alone.
        player.set_hotbox_trigger_receiver(m.native);
        player.send_trigger(trigger);
        EXPECT_EQ(error_of([&] { level.stage(); }), "");
        EXPECT_EQ(
            lines,
            (std::vector<std::string>{
                "Solo actor: trigger 0 to key 501 has no native receiver (InteractGOBJ 00216580); "
                "dropped"}));
        EXPECT_EQ(player.queued_messages(), 0u);
    }
}

TEST(HotboxTable, WritesCheckTheIndexAndTheConsoleOffset) {
    LinkBoxLevel level;
    SoloActorSimulation& player = level.player();
    player.set_hotbox_bounds(0, {1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(player.hotboxes().boxes[0].bounds_max, (std::array<float, 3>{4, 5, 6}));
    // Words are addressed by offset: 156 writes the priority, while 152 is refused with the offset
    // in the message.
    player.set_hotbox_word(0, 156, 12);
    EXPECT_EQ(player.hotboxes().boxes[0].priority, 12);
    EXPECT_EQ(error_of([&] { player.set_hotbox_word(0, 152, 1); }),
              "Solo actor: a hotbox word +152 write is not hosted");
    // Index 1 is tried while the level still has its one box. This setter throws
    // std::out_of_range, the text setter an error that names the index.
    EXPECT_THROW(player.set_hotbox_value(1, 3), std::out_of_range);
    EXPECT_EQ(error_of([&] { player.set_hotbox_text(1, "x"); }), "Solo actor: no hotbox 1");

    // The active list holds the added box alone, not the level's own box 0. A box can be released
    // once: the second release no longer finds it and throws.
    const std::uint64_t added = player.add_runtime_box(9, 1, {0, 0, 0, 1}, {1, 1, 1, 1});
    EXPECT_EQ(player.active_hotboxes(), std::vector<std::uint64_t>{added});
    player.release_box(added);
    EXPECT_TRUE(player.active_hotboxes().empty());
    EXPECT_EQ(error_of([&] { player.release_box(added); }),
              "00170db0: the box is not in the global list");
}

TEST(HotboxTable, AReleasedBoxTheActorStandsInIsLeftAtTheNextPresencePass) {
    LinkBoxLevel level;
    SoloActorSimulation& player = level.player();
    // This point lies inside the added box, 10 to 11 on each axis, and outside the level's own
    // unit box, so a single box is in play.
    player.impl().published_position = {10.5f, 10.5f, 10.5f, 1.0f};
    const std::uint64_t added = player.add_runtime_box(9, 1, {10, 10, 10, 1}, {11, 11, 11, 1});
    player.impl().presence_pass();
    EXPECT_EQ(player.impl().hotbox_occupancy.inside, std::vector<std::uint64_t>{added});

    // Released while the actor stands in it, as a picked-up backpack's box is.
    player.release_box(added);
    // Releasing moves the index from inside to departed at once. That entry is what lets the next
    // pass report the leaving of a box that is no longer active.
    EXPECT_TRUE(player.impl().hotbox_occupancy.inside.empty());
    EXPECT_EQ(player.impl().hotbox_occupancy.departed, std::vector<std::uint64_t>{added});
    // Empties the queue, so the single message counted below comes from the next pass: action 2
    // for the released box.
    player.impl().message_queue.clear();
    player.impl().presence_pass();
    ASSERT_EQ(player.queued_messages(), 1u);
    EXPECT_EQ(player.impl().message_queue[0].box_index, added);
    EXPECT_EQ(player.impl().message_queue[0].byte_argument, 2);
    EXPECT_TRUE(player.impl().hotbox_occupancy.departed.empty());
}

TEST(HotboxLinks, LinkMessagesAndAiNotifications) {
    LinkBoxLevel level;
    SoloActorSimulation& player = level.player();
    // The player fails even with a link-message receiver installed.
    player.set_link_message_receiver(
        [](bool, std::int32_t) { return tovik::SoloActorFrame::LinkMessageEvent::Effect{1, 1}; });
    player.queue_link_message(1, 4);
    EXPECT_EQ(error_of([&] { level.stage(); }),
              "Solo actor: a hotbox link message to the player actor is not hosted");

    tovik::ActorAiNotification notification;
    notification.key = 0x4ff2c0;
    EXPECT_EQ(error_of([&] { player.script_ai_notification(notification, false); }),
              "Solo actor: script AI notification key not hosted");
    // The same key that is refused with false is accepted with true.
    player.script_ai_notification(notification, true);
    notification.key = 0x4ff268;
    player.set_network_binding(true, true, {});
    player.set_ai_notification_receivers({}, [](const tovik::ActorAiNotification&) { return true; });
    player.script_ai_notification(notification, false);  // the network took it
    EXPECT_EQ(player.queued_messages(), 1u);
}

}  // namespace solo_actor_hotboxes_test

namespace solo_actor_hotboxes_test {

// The player standing at (0.5, 0.5, 0.5) in a level of one box of the given
// type over the unit cube.
struct OneBoxLevel {
    ActorWorld world = tovik::test::empty_world();
    tovik::SoloActorFrame frame;
    // The player starts inside the box, so the first presence pass already reports an entry. The
    // side tables list the targets links may name: 500 for objects, 800 for environments, 950 for
    // type 3. The frame is attached after add_player because actor 0 does not exist before it.
    explicit OneBoxLevel(std::uint32_t type, std::vector<tovik::PopulationReference> links = {}) {
        SoloActorConfig config;
        config.position = {0.5f, 0.5f, 0.5f, 1.0f};
        PopulationHotbox box;
        box.type = type;
        box.id_low = 3;
        box.id = 3;
        box.value_a = 103;
        box.bounds_a = {0, 0, 0};
        box.bounds_b = {1, 1, 1};
        box.links = std::move(links);
        config.hotbox_records = {box};
        config.hotbox_side_tables.registered_objects = {500};
        config.hotbox_side_tables.environments = {800};
        config.hotbox_side_tables.type3_targets = {950};
        world.add_player(config, nullptr, std::nullopt, {}, true);
        player().impl().current_frame = &frame;
    }
    // frame is declared after world and so is destroyed first; clearing the pointer keeps the
    // actor from holding a dead frame while the world is torn down.
    ~OneBoxLevel() { player().impl().current_frame = nullptr; }
    SoloActorSimulation& player() { return world.actor(0); }
    void stage() {
        world.snapshot_messages();
        world.deliver_snapshots();
    }
};

TEST(HotboxPresence, EnteringABoxBecomesAHotboxMessageToTheActorItself) {
    OneBoxLevel level(5, {{0, 800}});
    SoloActorSimulation& player = level.player();
    std::vector<tovik::HotboxEnvironmentAction> switched;
    player.set_environment_controller(
        [&](const tovik::HotboxEnvironmentAction& action) { switched.push_back(action); });
    player.impl().presence_pass();
    EXPECT_EQ(level.frame.presence_events, std::vector<std::uint64_t>{0});
    ASSERT_EQ(player.queued_messages(), 1u);
    const QueuedMessage& message = player.impl().message_queue[0];
    EXPECT_EQ(message.kind, 2u);
    EXPECT_EQ(message.byte_argument, 0);
    // Type 5 is class 1; the type 12 boxes used in other tests are class 2, the class a network
    // client sends to its host.
    EXPECT_EQ(message.local_event.box_class, 1);
    EXPECT_FALSE(message.remote_occupant.has_value());
    level.stage();
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].environment, 800u);

    // Leaving switches back; without the controller the switch is refused.
    player.set_environment_controller({});
    // The point (5, 5, 5) is outside the unit cube, so the pass queues action 2. The refusal comes
    // at delivery, not when the message is queued.
    player.impl().published_position = {5.0f, 5.0f, 5.0f, 1.0f};
    player.impl().presence_pass();
    ASSERT_EQ(player.queued_messages(), 1u);
    EXPECT_EQ(player.impl().message_queue[0].byte_argument, 2);
    EXPECT_EQ(error_of([&] { level.stage(); }),
              "unhosted(0x001781a0): Solo actor: a type-5 hotbox's environment switch needs the "
              "environment controller");
}

TEST(HotboxPresence, ANetworkClientSendsItsClassTwoEventsToTheHost) {
    struct Case {
        bool network;
        bool host;
        std::size_t queued;
        std::size_t sent;
    };
    // Alone or as host, the entry is queued here and nothing is sent. A client does the reverse:
    // it queues nothing and sends box 0, action 0 for entering, and type 12.
    for (const Case c : {Case{false, false, 1, 0}, Case{true, true, 1, 0}, Case{true, false, 0, 1}}) {
        OneBoxLevel level(12, {{0, 500}});
        SoloActorSimulation& player = level.player();
        player.set_network_binding(c.network, c.host, {});
        std::vector<std::array<std::int64_t, 3>> sent;
        player.set_remote_hotbox_sender([&](std::uint64_t box, std::uint8_t action, std::int32_t type) {
            sent.push_back({static_cast<std::int64_t>(box), action, type});
        });
        player.impl().presence_pass();
        EXPECT_EQ(player.queued_messages(), c.queued);
        EXPECT_EQ(sent.size(), c.sent);
        if (c.sent == 1) {
            EXPECT_EQ(sent[0], (std::array<std::int64_t, 3>{0, 0, 12}));
        }
    }
}

TEST(HotboxContact, TheContactPassTriggersTheSelectedBoxAndQueuesItsLinkAction) {
    OneBoxLevel level(8, {{0, 500}});
    SoloActorSimulation& player = level.player();
    // contact_pass needs a priority action; -1 means that none is active and makes it throw. The 0
    // set afterwards lets it run.
    EXPECT_EQ(error_of([&] {
                  player.status_record().top_action = -1;
                  player.impl().contact_pass();
              }),
              "Solo actor: no priority action is active");
    player.status_record().top_action = 0;
    // The presence pass comes first so that the player counts as standing in the box. Its messages
    // are then removed, which leaves the queue to what the contact pass adds: the trigger first,
    // then the link action.
    player.impl().presence_pass();
    player.impl().message_queue.clear();
    EXPECT_TRUE(player.impl().contact_pass());
    ASSERT_EQ(player.queued_messages(), 2u);
    EXPECT_EQ(player.impl().message_queue[0].kind, 4u);
    EXPECT_EQ(player.impl().message_queue[0].trigger.target, 500);
    EXPECT_EQ(player.impl().message_queue[1].kind, 2u);
    EXPECT_EQ(player.impl().message_queue[1].byte_argument, 3);
    EXPECT_EQ(level.frame.contact_list, std::vector<std::uint64_t>{0});

    // A network client leaves the type-8 contact to the host unless its
    // filter lets the trigger pass; the host hears of the selection.
    struct Case {
        bool filter;
        std::size_t queued;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        OneBoxLevel client(8, {{0, 500}});
        SoloActorSimulation& actor = client.player();
        actor.set_network_binding(true, false, {});
        std::vector<std::uint8_t> sent;
        actor.set_remote_hotbox_sender(
            [&](std::uint64_t, std::uint8_t action, std::int32_t) { sent.push_back(action); });
        // Without a filter the client queues nothing; with one that answers true, its trigger is
        // queued here. In both cases the host is sent action 3.
        if (c.filter) actor.set_remote_contact_filter([](const HotboxTrigger&) { return true; });
        actor.status_record().top_action = 0;
        actor.impl().presence_pass();
        // Drops what the presence pass sent, so that the contact's report stands alone. The queue
        // is not cleared, so the 0 expected without a filter covers the presence pass too.
        sent.clear();
        EXPECT_TRUE(actor.impl().contact_pass());
        EXPECT_EQ(actor.queued_messages(), c.queued);
        EXPECT_EQ(sent, std::vector<std::uint8_t>{3});
    }
}

}  // namespace solo_actor_hotboxes_test

namespace solo_actor_hotboxes_test {

TEST(HotboxActorEvents, AcceptedEventsReachTheControllerOrThePlayersHotboxRoutine) {
    ActorWorld world = tovik::test::empty_world();
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingController controller;
    world.add_player({}, nullptr, std::nullopt, {}, true);
    world.add_ai_actor(tovik::test::npc_config(), &animation, {}, {&controller}, true, {});
    SoloActorSimulation& player = world.actor(0);
    SoloActorSimulation& npc = world.actor(1);
    npc.queue_hotbox_event({4, 0, 3});  // a type the routine does not take
    npc.queue_hotbox_event({9, 0, 3});
    // The player entering a use box with the use flag sends pad code 9.
    player.button_state().control_flags = 0x10;
    player.queue_hotbox_event({9, 0, 3});
    int received = 0;
    // The receiver answers false, and the player's own routine still takes effect, as in_use_box
    // and motion flag 0x2 show.
    player.set_hotbox_event_receiver([&](const tovik::HotboxActorEvent&) {
        ++received;
        return false;
    });
    world.snapshot_messages();
    world.deliver_snapshots();
    // Two events were queued for the NPC, of types 4 and 9, and one call reached the controller:
    // the type 4 event went no further.
    EXPECT_EQ(controller.calls, std::vector<std::string>{"deliver_hotbox"});
    EXPECT_EQ(received, 1);
    EXPECT_EQ(player.button_state().in_use_box, 1);
    EXPECT_EQ(player.status_record().motion_flags & 0x2u, 0x2u);

    // A remote human's events stop at the suppressed controller.
    npc.set_remote_plane({0, 0, 1, 0});
    npc.queue_hotbox_event({9, 0, 3});
    world.snapshot_messages();
    world.deliver_snapshots();
    EXPECT_EQ(controller.calls.size(), 1u);
}

}  // namespace solo_actor_hotboxes_test

namespace solo_actor_hotboxes_test {

// Without a link-message receiver the NPC's controller decides: a dormant
// actor wakes when its dying check agrees, an active one sleeps when its
// radius check is off; a link that matches the actor's state does nothing.
TEST(HotboxLinks, WithoutAReceiverTheControllerWakesOrPutsToSleep) {
    struct Case {
        bool enable;
        bool active;
        bool dying_answer;
        bool radius_answer;
        std::uint8_t effect;
        std::vector<std::string> calls;
    };
    // Effect 1 is a wake, 2 a sleep and 0 nothing. Waking a dormant actor asks dying_check and
    // needs true; putting an active one to sleep asks radius_check and needs false. In the last
    // two rows the request matches the state, so neither check is called.
    const std::vector<Case> cases = {
        {true, false, true, false, 1, {"dying_check", "activated"}},
        {true, false, false, false, 0, {"dying_check"}},
        {false, true, true, false, 2, {"radius_check", "deactivated"}},
        {false, true, true, true, 0, {"radius_check"}},
        {true, true, false, false, 0, {}},
        {false, false, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        ActorWorld world = tovik::test::empty_world();
        tovik::test::RecordingAnimation model;
        tovik::test::RecordingController controller;
        world.add_ai_actor(tovik::test::npc_config(), &model, tovik::ActorAnimationTuning{},
                           {&controller}, true, {});
        SoloActorSimulation& npc = world.actor(0);
        tovik::SoloActorFrame frame;
        npc.impl().current_frame = &frame;
        npc.set_enabled(c.active ? 1 : 0);
        npc.set_activation_hook([] { return std::uint8_t{0}; });
        if (!c.active) npc.impl().present = 1;
        controller.dying_answer = c.dying_answer;
        controller.radius_answer = c.radius_answer;
        controller.calls.clear();
        npc.queue_link_message(c.enable ? 1 : 0, 12);
        world.snapshot_messages();
        if (c.effect == 2) {
            // The deactivation runs the deactivation hook, which an actor
            // with an activation hook must have.
            EXPECT_EQ(error_of([&] { world.deliver_snapshots(); }),
                      "Solo actor: 001b5190's 00185d40 effect slots are not hosted "
                      "(set_deactivation_hook)");
            // Sets up a second attempt. The failed delivery used up the message and had already
            // asked the controller, so the calls are cleared, the active state is put back and the
            // link is queued again with the same value.
            npc.set_deactivation_hook([] {});
            controller.calls.clear();
            npc.impl().present = 1;
            npc.impl().deactivated = 0;
            npc.queue_link_message(0, 12);
            world.snapshot_messages();
        }
        world.deliver_snapshots();
        // One event is expected even where delivery was tried twice, so the failed attempt must
        // leave none in the frame.
        ASSERT_EQ(frame.link_events.size(), 1u) << c.enable << c.active;
        EXPECT_EQ(frame.link_events[0].effect.value, c.effect) << c.enable << c.active;
        EXPECT_EQ(frame.link_events[0].value, 12);
        EXPECT_EQ(controller.calls, c.calls) << c.enable << c.active;
        if (c.effect == 2) {
            EXPECT_EQ(npc.impl().present, 0);
        }
        // world is declared before frame and outlives it at the end of the loop body, so the actor
        // has to let go of the frame here.
        npc.impl().current_frame = nullptr;
    }
}

}  // namespace solo_actor_hotboxes_test

namespace solo_actor_hotboxes_test {

// The network game's AI notice receiver alone: a script's notice that the
// network takes over is not queued, one it leaves is; the local receiver,
// installed before, still takes what is delivered to the actor.
TEST(HotboxLinks, TheNetworkAiNoticeReceiverAloneKeepsTheLocalOne) {
    struct Case {
        bool network_takes;
        std::size_t queued;
    };
    for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
        LinkBoxLevel level;
        SoloActorSimulation& player = level.player();
        std::vector<std::uint32_t> local;
        std::vector<std::uint32_t> network;
        player.set_network_binding(true, true, {});
        // Installs the local receiver with no network one. The next call sets the network receiver
        // alone, and the last check would fail if that also replaced the local one.
        player.set_ai_notification_receivers(
            [&local](const tovik::ActorAiNotification& n) {
                local.push_back(n.key);
                return true;
            },
            nullptr);
        player.set_network_ai_notification_receiver(
            [&network, &c](const tovik::ActorAiNotification& n) {
                // The answer decides the queue: true means the network has taken the notice and
                // nothing is queued, false leaves one message for the actor.
                network.push_back(n.key);
                return c.network_takes;
            });
        const std::size_t before = player.queued_messages();
        tovik::ActorAiNotification notification;
        notification.key = 0x4ff270;
        player.script_ai_notification(notification, false);
        EXPECT_EQ(network, std::vector<std::uint32_t>{0x4ff270u});
        EXPECT_EQ(player.queued_messages() - before, c.queued) << c.network_takes;
        // This notice is delivered directly, not through the queue. The one queued in the false
        // case is never staged, so local holds this key alone in both cases.
        notification.key = 0x4ff288;
        EXPECT_TRUE(player.deliver_ai_notification(notification));
        EXPECT_EQ(local, std::vector<std::uint32_t>{0x4ff288u});
    }
}

}  // namespace solo_actor_hotboxes_test
