#include <gtest/gtest.h>

#include <algorithm>

#include "actor_fixtures.h"
#include "error_text.h"
#include "ledge_motion.h"
#include "secondary_states.h"
#include "solo_actor_impl.h"

namespace solo_actor_hang_messages_test {

using tovik::ActorWorld;
using tovik::Float4;
using tovik::PopulationHotbox;
using tovik::SoloActorConfig;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// A world of the player (index 0) and an NPC (index 1), both with models
// whose motions and blends resolve, and a frame record open on each. The
// NPC's level holds one jump zone (id 7) a few units ahead of it along x.
struct Level {
    ActorWorld world = tovik::test::empty_world();
    RecordingAnimation player_model;
    RecordingAnimation npc_model;
    RecordingController controller;
    SoloActorFrame player_frame;
    SoloActorFrame npc_frame;
    Level() {
        for (RecordingAnimation* model : {&player_model, &npc_model}) {
            model->retained.has_node = true;
            model->blend.has_node = true;
        }
        world.add_player(npc_config(), &player_model, tovik::ActorAnimationTuning{}, {}, true);
        SoloActorConfig config = npc_config();
        PopulationHotbox zone;
        zone.type = 6;
        zone.id = 7;
        zone.id_low = 7;
        zone.bounds_a = {5, -1, 0};
        zone.bounds_b = {6, 1, 1};
        config.hotbox_records = {zone};
        world.add_ai_actor(config, &npc_model, tovik::ActorAnimationTuning{}, {&controller}, true,
                           {});
        player().impl().current_frame = &player_frame;
        npc().impl().current_frame = &npc_frame;
        for (SoloActorSimulation* actor : {&player(), &npc()})
            actor->impl().receiver_state.top_action = 0;
        player_model.calls.clear();
        npc_model.calls.clear();
        controller.calls.clear();
    }
    ~Level() {
        player().impl().current_frame = nullptr;
        npc().impl().current_frame = nullptr;
    }
    SoloActorSimulation& player() { return world.actor(0); }
    SoloActorSimulation& npc() { return world.actor(1); }
    void stage() {
        world.snapshot_messages();
        world.deliver_snapshots();
    }
};

bool noted(const SoloActorFrame& frame, const std::string& name) {
    return std::find(frame.notes.begin(), frame.notes.end(), name) != frame.notes.end();
}

TEST(ActorCancelMessage, TheCancelReturnsToTheRetainedMotionUnlessTheActorIsDead) {
    struct Case {
        std::int32_t action;
        bool retained_found;
        bool installed;
    };
    for (const Case c : {Case{0, true, true}, Case{31, true, false}, Case{0, false, false}}) {
        Level level;
        level.player_model.retained.has_node = c.retained_found;
        level.player().impl().receiver_state.top_action = c.action;
        level.player().apply_ai_action(41, false);
        level.stage();
        EXPECT_EQ(noted(level.player_frame, "retained"), c.installed) << c.action;
        EXPECT_EQ(level.player_model.calls.size(), c.installed ? 1u : 0u) << c.action;
        // The transition override is handed on only when the motion resolved.
        EXPECT_EQ(level.player().impl().motion_transition.has_value(),
                  c.action == 0 && !c.retained_found);
    }
}

TEST(ActorCancelMessage, WithoutAModelTheCancelRoutineNamesItsMissingHost) {
    ActorWorld world = tovik::test::empty_world();
    world.add_player(npc_config(), nullptr, std::nullopt, {}, true);
    world.actor(0).apply_ai_action(41, false);
    world.snapshot_messages();
    EXPECT_EQ(error_of([&] { world.deliver_snapshots(); }),
              "Actor cancel action 001ad1d0 host is incomplete");
}

TEST(ActorPullUpMessage, ThePlayerPullsUpAndARefusedNpcTellsItsController) {
    Level level;
    for (SoloActorSimulation* actor : {&level.player(), &level.npc()}) {
        actor->impl().center_from_model = 1;
        actor->impl().receiver_state.top_action = 7;  // hanging, no edge slot published
        actor->impl().receiver_state.controlled = 0;
        actor->apply_ai_action(17, false);
    }
    level.stage();
    EXPECT_TRUE(noted(level.player_frame, "pulling_up_from_ledge"));
    EXPECT_TRUE(level.player().impl().receiver_state.action_mask & (1u << 1));
    EXPECT_FALSE(level.player().impl().physical_view);
    EXPECT_TRUE(level.npc_frame.notes.empty());
    EXPECT_EQ(level.controller.calls, std::vector<std::string>{"ai_event 9"});
}

// An NPC hanging under a ledge its edge step published (slot 6, a plain
// ledge edge) pulls up: the pull-up raises motion priority bits 5 and 3
// over the hang's 0, 1 and 5. The pull-up's motion supersedes the hang's,
// whose events lower the hang's bits 1 and 5 in the state while the routine
// runs; what the routine raised goes back over that, and the hang's lowered
// bit 1 stays lowered (written back whole, the routine's view of the state
// before its motions brought it back and the actor stayed in the hang's mode
// after the pull-up).
TEST(ActorPullUpMessage, AnNpcUnderAPublishedLedgePullsUpOverWhatItsMotionsEventsLowered) {
    struct Case {
        const char* name;
        bool hang_superseded;
        std::uint32_t bits;
        std::uint32_t mode;
    };
    for (const Case c : {Case{"the hang's events lower its bits", true, 0x29, 5},
                         Case{"no event meanwhile", false, 0x2b, 5}}) {
        SCOPED_TRACE(c.name);
        Level level;
        tovik::SoloActorSimulation::Impl& npc = level.npc().impl();
        npc.center_from_model = 1;
        npc.receiver_state.top_action = 8;
        npc.receiver_state.controlled = 0;
        npc.movement_state.edge_preset.slots[6].published = 1;
        npc.movement_state.edge_preset.slots[6].flags = 0x114;
        npc.motion_priority().set(5, 0x23);
        if (c.hang_superseded) {
            level.npc_model.on_play = [&npc] {
                tovik::lower_motion_priority(npc.motion_priority(), (1u << 1) | (1u << 5));
            };
        }
        level.npc().apply_ai_action(17, false);
        level.stage();
        level.npc_model.on_play = nullptr;
        EXPECT_TRUE(noted(level.npc_frame, "pulling_up_from_ledge"));
        EXPECT_TRUE(level.controller.calls.empty()) << level.controller.calls.front();
        EXPECT_EQ(npc.movement_state.requested_mode_bits, c.bits);
        EXPECT_EQ(npc.movement_state.requested_mode, c.mode);
    }
}

// The physical frame's edge step reads the mode pair's word: a hang's bit
// 0x2 there enables its slot 6 and runs the detection whatever the mode, so
// the hanging actor looks for the ledge above it; the movement flags' bit
// 0x2 (a slide mode) does not.
TEST(ActorEdgeStep, TheModeWordOfTheModePairRunsTheHangsDetection) {
    struct Case {
        std::uint32_t mode_bits;
        std::uint32_t movement_flags;
        bool detected;
    };
    for (const Case c : {Case{0x23, 0, true}, Case{0x21, 0x2, false}}) {
        SCOPED_TRACE(c.mode_bits);
        Level level;
        tovik::SoloActorSimulation::Impl& npc = level.npc().impl();
        ASSERT_TRUE(static_cast<bool>(npc.response_host.detect_edges));
        tovik::ActorPhysicalFrameState state = npc.movement_state;
        state.mode = 5;
        state.mode_bits = c.mode_bits;
        state.movement_flags = c.movement_flags;
        npc.response_host.detect_edges(state);
        EXPECT_EQ(level.npc_frame.edges_detected, c.detected ? 1 : 0);
        EXPECT_EQ(state.edge_preset.slots[6].enabled, 0);  // the latches re-arm
    }
}

TEST(ActorPullUpMessage, APullUpInsideAnOpenPhysicalViewIsRefused) {
    Level level;
    level.player().impl().physical_view = true;
    EXPECT_EQ(error_of([&] { level.player().perform_basic_message(17); }),
              "Solo actor: nested jump/hang physical views");
    level.player().impl().physical_view = false;
}

TEST(ActorDropMessage, AHangingActorFallsAwayAndAStandingOneStays) {
    struct Case {
        bool hanging;
        std::uint8_t controlled;
        bool dropped;
    };
    for (const Case c : {Case{true, 1, true}, Case{false, 1, false}, Case{false, 0, true}}) {
        Level level;
        SoloActorSimulation::Impl& actor = level.player().impl();
        actor.receiver_state.controlled = c.controlled;
        if (c.hanging) actor.receiver_state.set_action_priority(7, true);
        actor.receiver_state.motion_flags = 0x3c00u | 0x1u;
        level.player().apply_ai_action(19, false);
        level.stage();
        EXPECT_EQ(level.player_frame.landing_bytes[2], c.dropped ? 1 : 0) << c.hanging;
        EXPECT_EQ(noted(level.player_frame, "blendFall"), c.dropped) << c.hanging;
        EXPECT_EQ(actor.receiver_state.motion_flags & 0x3c00u, c.dropped ? 0u : 0x3c00u);
    }
}

TEST(ActorDropMessage, ATeleportOfAHangingActorDropsItToo) {
    Level level;
    SoloActorSimulation::Impl& actor = level.player().impl();
    actor.receiver_state.controlled = 1;
    actor.receiver_state.set_action_priority(8, true);
    tovik::ActorTeleportTarget target{};
    target[0] = {1, 0, 0, 0};
    target[1] = {0, 1, 0, 0};
    target[2] = {0, 0, 1, 0};
    target[3] = {4, 5, 6, 1};
    level.player().teleport(0, target);
    EXPECT_EQ(level.player_frame.landing_bytes[2], 1);
    EXPECT_TRUE(noted(level.player_frame, "blendFall"));
}

TEST(ActorVectorMessage, ARunningJumpTakesOffFromTheVectorOnTheLastFootsSide) {
    struct Case {
        std::uint32_t code;
        std::uint8_t last_foot;
        const char* take_off;
        std::uint8_t kind;
    };
    for (const Case c : {Case{21, 1, "blendRunningJumpTakeOff_Right", 1},
                         Case{22, 0, "blendRunningJumpTakeOff_Left", 2}}) {
        Level level;
        SoloActorSimulation::Impl& actor = level.player().impl();
        actor.last_foot = c.last_foot;
        level.player().queue_vector_message(c.code, {1.0f, 2.0f, 3.0f, 0.0f});
        level.stage();
        EXPECT_TRUE(noted(level.player_frame, c.take_off)) << c.code;
        EXPECT_EQ(actor.jump.kind, c.kind);
        EXPECT_EQ(actor.jump.position[0], 1.0f);
        EXPECT_EQ(actor.jump.position[2], 3.0f);
        EXPECT_EQ(level.player_frame.note_codes,
                  std::vector<std::int32_t>{static_cast<std::int32_t>(c.code)});
    }
    // The jump to grab takes request 14; a vector message (request 4) does
    // not start it.
    Level level;
    level.player().queue_vector_message(20, {1.0f, 2.0f, 3.0f, 0.0f});
    level.stage();
    EXPECT_TRUE(level.player_frame.notes.empty());
    EXPECT_EQ(level.player().impl().jump.kind, 0);
}

TEST(ActorJumpZoneMessage, AnNpcRunningIntoTheZoneJumpsFromWhereItsLineCrossesTheZone) {
    struct Case {
        std::uint32_t box_id;
        std::uint32_t previous_flags;
        bool jumps;
    };
    for (const Case c : {Case{7, 0x2, true}, Case{8, 0x2, false}, Case{7, 0x0, false}}) {
        Level level;
        SoloActorSimulation::Impl& npc = level.npc().impl();
        npc.action_words[0] = c.previous_flags;
        npc.control_fields.vector = {1.0f, 0.0f, 0.0f, 0.0f};
        tovik::JumpZoneRecord record;
        record.box_id = c.box_id;
        record.first = 1;  // side 1
        level.npc().queue_hotbox_action(record);
        level.stage();
        if (!c.jumps) {
            EXPECT_EQ(level.npc_frame.note_codes, std::vector<std::int32_t>{23}) << c.box_id;
            EXPECT_EQ(npc.jump.kind, 0);
            continue;
        }
        EXPECT_EQ(level.npc_frame.note_codes, (std::vector<std::int32_t>{23, 21}));
        EXPECT_EQ(npc.jump.kind, 1);
        const std::array<float, 4> take_off{5.5f, 0.0f, 0.5f, 1.0f};
        EXPECT_EQ(npc.jump.position, take_off);
        EXPECT_TRUE(noted(level.npc_frame, "blendRunningJumpInAir_Left"));
    }
}

TEST(ActorJumpZoneMessage, ASideOtherThanOneOrTwoFailsAndNeedsAPriorityAction) {
    Level level;
    SoloActorSimulation::Impl& npc = level.npc().impl();
    npc.action_words[0] = 0x2;
    npc.control_fields.vector = {1.0f, 0.0f, 0.0f, 0.0f};
    tovik::JumpZoneRecord record;
    record.box_id = 7;
    record.first = 3;
    npc.receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { level.npc().perform_basic_message(23); }),
              "Solo actor: no priority action is active");
    npc.receiver_state.top_action = 0;
    level.npc().queue_hotbox_action(record);
    level.world.snapshot_messages();
    EXPECT_EQ(error_of([&] { level.world.deliver_snapshots(); }),
              "Actor action 0x17: jump-zone side other than 1/2 (the original sends an "
              "uninitialized action)");
}

TEST(ActorWiredMessages, ARollAndANpcLadderExitRunTheirOperations) {
    Level level;
    // Code 8 delivers a roll; the player's frame records the roll action.
    level.player().impl().queue_basic_message(8);
    level.stage();
    EXPECT_EQ(level.player_frame.delivered_actions, std::vector<std::int32_t>{8});
    EXPECT_EQ(level.player_frame.note_codes, std::vector<std::int32_t>{8});

    // Code 35 on an NPC climbing a ladder whose span allows a cancel asks
    // for the ladder cancel (its own action 36); a player's 31 stays unhosted.
    SoloActorSimulation::Impl& npc = level.npc().impl();
    npc.receiver_state.top_action = 16;
    npc.movement_state.edge_preset.ladder.ladder_bottom_found = 1;  // its cancel byte
    level.npc().impl().queue_basic_message(35);
    level.stage();
    EXPECT_EQ(level.npc_frame.note_codes, (std::vector<std::int32_t>{35, 36}));
    level.player().impl().queue_basic_message(31);
    level.world.snapshot_messages();
    EXPECT_EQ(error_of([&] { level.world.deliver_snapshots(); }),
              "Solo actor: queued actor action 31 is not hosted (001a92a0)");
}

TEST(ActorWiredMessages, ARespawnNoticeGivesALivingPlayerTheDeadStateAndRevivesOthers) {
    struct Case {
        const char* name;
        bool npc;
        std::uint8_t controlled;
        bool dead;  // the dead action 31 is active
        bool revived;
    };
    for (const Case c :
         {Case{"living player", false, 1, false, false},
          Case{"uncontrolled player", false, 0, false, true},
          Case{"dead player", false, 1, true, true}, Case{"npc", true, 1, false, true}}) {
        SCOPED_TRACE(c.name);
        Level level;
        SoloActorSimulation& actor = c.npc ? level.npc() : level.player();
        SoloActorFrame& frame = c.npc ? level.npc_frame : level.player_frame;
        (c.npc ? level.npc_model : level.player_model).duration = 0.5f;
        actor.impl().receiver_state.controlled = c.controlled;
        actor.set_health(0.0f);
        if (c.dead) actor.impl().receiver_state.set_action_priority(31, true);
        actor.queue_notice(42u);
        level.stage();
        EXPECT_EQ(actor.respawn_stamp(), 42u);
        EXPECT_EQ(frame.notice_bytes[3], 1);
        EXPECT_EQ(actor.health().hit_points == 100.0f, c.revived);
        EXPECT_EQ(actor.impl().receiver_state.action_mask >> 31 & 1u, c.revived ? 0u : 1u);
    }
}

TEST(ActorWiredMessages, ADeathCodeRunsTheDeathAction) {
    Level level;
    SoloActorSimulation::Impl::QueuedMessage message;
    message.kind = 12;
    message.code = 3;
    level.player().impl().enqueue(std::move(message));
    level.stage();
    ASSERT_FALSE(level.player_frame.note_codes.empty());
    EXPECT_EQ(level.player_frame.note_codes.front(), 66);
    EXPECT_EQ(level.player_frame.death_code_word, 3u);
    ASSERT_TRUE(level.player_frame.death_output.has_value());
    EXPECT_EQ(level.player().impl().receiver_state.action_mask >> 27 & 1u, 1u);  // dying
    EXPECT_NE(std::find(level.player_model.calls.begin(), level.player_model.calls.end(), "play"),
              level.player_model.calls.end());
}

// A death another console sent plays on this console's copy as the same
// code queued by its own damage would: 66 in the frame's notes, the code in
// its death word, the death motion and the dying action; in a network game
// the copy's hit points drop to none, so a script asking after it finds it
// dead, not alive. A second death for an actor already dying (the network
// repeats a message) plays nothing more.
TEST(ActorWiredMessages, AReceivedDeathActionPlaysAsTheQueuedDeathCodeDoes) {
    struct Case {
        const char* name;
        bool received;
        bool network;
    };
    for (const Case c : {Case{"queued", false, false}, Case{"received", true, false},
                         Case{"queued in a network game", false, true},
                         Case{"received in a network game", true, true}}) {
        SCOPED_TRACE(c.name);
        Level level;
        SoloActorSimulation& npc = level.npc();
        if (c.network) npc.set_network_binding(true, false, [](const auto&) { return false; });
        if (c.received) {
            npc.receive_death_action(3);
        } else {
            SoloActorSimulation::Impl::QueuedMessage message;
            message.kind = 12;
            message.code = 3;
            npc.impl().enqueue(std::move(message));
            level.stage();
        }
        // 66 first, then the self action 36 the death takes the actor off a
        // ladder with.
        EXPECT_EQ(level.npc_frame.note_codes, (std::vector<std::int32_t>{66, 36}));
        EXPECT_EQ(level.npc_frame.death_code_word, 3u);
        ASSERT_TRUE(level.npc_frame.death_output.has_value());
        EXPECT_EQ(npc.impl().receiver_state.action_mask >> 27 & 1u, 1u);
        const auto plays = [&] {
            return std::count(level.npc_model.calls.begin(), level.npc_model.calls.end(), "play");
        };
        EXPECT_EQ(plays(), 1);
        // A script asks the life state: in a network game the copy is dead at
        // once; outside one it dies with its next frame's top action.
        EXPECT_EQ(npc.life_state(), c.network ? 3 : 0);
        EXPECT_EQ(npc.health().hit_points == 0.0f, c.network);

        npc.receive_death_action(3);
        EXPECT_EQ(plays(), 1) << "a repeated death plays no second motion";
    }
}

TEST(ActorWiredMessages, ACarryPickupThenLayDownAndTossGoThroughTheQueue) {
    Level level;
    SoloActorSimulation& carrier = level.player();
    SoloActorSimulation& body = level.npc();
    body.impl().receiver_state.top_action = 31;
    carrier.impl().receiver_state.inventory_view = 1;
    carrier.impl().receiver_state.inventory = 0x300000;
    carrier.impl().receiver_state.activity_known = 1;
    // An AI-style carrier lays the body down with the carrier's own motion.
    carrier.impl().receiver_state.controlled = 0;

    // The world's combat host must answer the body's backpack.
    carrier.queue_target_message(body.handle(), 5);
    level.world.snapshot_messages();
    EXPECT_EQ(error_of([&] { level.world.deliver_snapshots(); }),
              "Solo actor: the body's backpack +3464 is not hosted");

    std::vector<std::uint64_t> asked;
    tovik::ActorCombatHostCallbacks callbacks;
    callbacks.body_pickup_test = [&](std::uint64_t key) {
        asked.push_back(key);
        return false;
    };
    std::vector<std::uint64_t> weapon_pickups;
    callbacks.weapon_pickup_switch = [&](std::uint64_t key) { weapon_pickups.push_back(key); };
    level.world.set_combat_host(std::move(callbacks));
    level.player_frame.note_codes.clear();
    carrier.queue_target_message(body.handle(), 5);
    level.stage();
    EXPECT_EQ(asked, std::vector<std::uint64_t>{body.handle()});
    EXPECT_EQ(level.player_frame.note_codes, std::vector<std::int32_t>{43});
    EXPECT_EQ(carrier.impl().carried_body, body.handle());
    // The body's half runs inside the carrier's pickup.
    EXPECT_EQ(level.player_frame.carry_actions,
              (std::vector<std::string>{"body pickupbody_pt2", "body switchCarryBody_Body",
                                        "pickupbody_pt1", "switchCarryBody_Carrier"}));

    // A second pickup while carrying does nothing.
    carrier.queue_target_message(body.handle(), 5);
    level.stage();
    EXPECT_EQ(level.player_frame.carry_actions.size(), 4u);

    level.player_frame.carry_actions.clear();
    carrier.impl().queue_basic_message(44);
    level.stage();
    EXPECT_NE(std::find(level.player_frame.carry_actions.begin(),
                        level.player_frame.carry_actions.end(), "animLayDownBody_Carrier"),
              level.player_frame.carry_actions.end());
    EXPECT_NE(std::find(level.player_frame.carry_actions.begin(),
                        level.player_frame.carry_actions.end(), "body animLayDownBody_Body"),
              level.player_frame.carry_actions.end());
    carrier.impl().leave_carry();
    EXPECT_EQ(carrier.impl().carried_body, 0u);
    level.stage();  // the body's weapon pickup comes back on
    EXPECT_EQ(weapon_pickups, std::vector<std::uint64_t>{body.handle()});

    // A toss with nothing carried leaves the frame as it was.
    const std::size_t before = level.player_frame.carry_actions.size();
    carrier.impl().queue_basic_message(45);
    level.stage();
    EXPECT_EQ(level.player_frame.carry_actions.size(), before);
}

TEST(ActorWiredMessages, AnEdgeRequestsLedgeActionPlaysTheClimb) {
    Level level;
    SoloActorSimulation::Impl& player = level.player().impl();
    tovik::ActorEdgePresetState preset;
    tovik::ActorEdgePresetSlot& slot = preset.slots[3];
    slot.enabled = 1;
    slot.published = 1;
    slot.facing = 1.0f;
    slot.flags = 0x2;  // climb down
    slot.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    slot.anchor = {1.0f, 2.0f, 3.0f, 1.0f};
    player.handle_edge_requests(preset);
    EXPECT_EQ(level.player_frame.ledge_request.present, 1);
    EXPECT_EQ(level.player_frame.ledge_request.value, 3u);
    EXPECT_EQ(player.roots.world_transform(player.root_indexes[1]).position,
              (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    ASSERT_FALSE(level.player_frame.notes.empty());
    EXPECT_EQ(level.player_frame.notes.front(), "animClimbDown4");
}

TEST(ActorImmediateForms, RunTheirHandlingAtOnce) {
    Level level;
    SoloActorSimulation& npc = level.npc();
    npc.impl().action_words[0] = 0x2;
    npc.impl().control_fields.vector = {1.0f, 0.0f, 0.0f, 0.0f};
    tovik::JumpZoneRecord record;
    record.box_id = 7;
    record.first = 2;
    npc.perform_hotbox_action(record);
    EXPECT_EQ(npc.queued_messages(), 0u);
    EXPECT_EQ(level.npc_frame.note_codes, (std::vector<std::int32_t>{23, 22}));
    EXPECT_EQ(npc.impl().jump.kind, 2);

    level.player().perform_vector_message(21, {1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_EQ(level.player_frame.note_codes, std::vector<std::int32_t>{21});
    EXPECT_EQ(level.player().impl().jump.kind, 1);

    // The cancel test allows a cancel of action 18 and queues code 41.
    level.player().impl().receiver_state.top_action = 18;
    EXPECT_TRUE(level.player().perform_cancel_request(1, 1));
    ASSERT_EQ(level.player().queued_messages(), 1u);
    EXPECT_EQ(level.player().impl().message_queue[0].code, 41u);
    level.player().impl().receiver_state.top_action = 5;
    EXPECT_FALSE(level.player().perform_cancel_request(1, 1));
}

TEST(ActorComponentActions, AFlashbangHidesTheSecondaryLayerAndUnhidesIt) {
    Level level;
    SoloActorSimulation& player = level.player();
    tovik::ActorSecondaryState secondary;
    secondary.request2 = 5;
    player.set_secondary_component([&] { return &secondary; });
    player.apply_ai_action(64, false);
    level.stage();
    EXPECT_EQ(player.impl().alternate_flags, 0x100u);
    EXPECT_EQ(secondary.one_shots[0].clip_set, 1);
    EXPECT_EQ(level.player_frame.delivered_actions, std::vector<std::int32_t>{64});
    EXPECT_EQ(level.player_frame.note_codes, std::vector<std::int32_t>{64});

    // The immediate form skips the queue and the note codes.
    player.apply_ai_action(65, true);
    EXPECT_EQ(player.impl().alternate_flags, 0u);
    EXPECT_EQ(secondary.request, 5);
    EXPECT_EQ(level.player_frame.delivered_actions, (std::vector<std::int32_t>{64, 65}));
    EXPECT_EQ(level.player_frame.note_codes, std::vector<std::int32_t>{64});

    // Only actions 0 and 3 hide; without a record nothing happens.
    player.impl().receiver_state.top_action = 5;
    player.apply_ai_action(64, true);
    EXPECT_EQ(player.impl().alternate_flags, 0u);
    player.impl().receiver_state.top_action = 0;
    player.set_secondary_component(
        [] { return static_cast<tovik::ActorSecondaryState*>(nullptr); });
    player.apply_ai_action(64, true);
    EXPECT_EQ(player.impl().alternate_flags, 0u);
    player.impl().receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { player.apply_ai_action(64, true); }),
              "Solo actor: no priority action is active");
}

}  // namespace solo_actor_hang_messages_test
