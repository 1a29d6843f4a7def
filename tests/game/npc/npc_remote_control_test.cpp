/*
 * Drives an NpcAiController back and forth between local and remote control and checks what it
 * keeps, resets, sends or refuses. Each test builds a Level, whose link callbacks record into its
 * calls list while its actors and think list show the side effects. Owner state travels from one
 * Level to another through write_transfer and then convert_to_npc or apply_transfer. The two need
 * opposite starting points: convert_to_npc wants a remote controller, apply_transfer a local one.
 * Calls made in the wrong mode either return false or fail with a message, and the tests pin
 * which.
 */
#include <algorithm>
#include <bit>

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_actors.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace npc_remote_control_test {
using namespace tovik;

// Valid indices are 0 to 2, at x = 0, 10 and 20, so -1 can stand for no node and 3 is the first
// index that must be refused.
NpcNodeGraph three_nodes() {
    NpcNodeGraph graph;
    for (float x : {0.0f, 10.0f, 20.0f}) {
        NpcPathNode n;
        n.position = {x, 0, 0};
        graph.nodes.push_back(n);
    }
    return graph;
}

// Members are built in declaration order, so actors must come before body, and system, nodes and
// rng before npc. The callbacks set in the constructor capture this, so a Level has to stay where
// it was built: a copied or moved one would still write into the old object.
struct Level {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = three_nodes();
    std::uint64_t rng = 7;
    WeaponDatabase database = WeaponDatabase::parse(test::wdb_file({test::weapon(0)}));
    WeaponInventory inventory;
    std::unique_ptr<SoloActorSimulation> body = actors.make("A");
    // The 5 is the seed, and it must agree with the think list entries the tests push by hand and
    // with the fire interval expected after activation.
    NpcAiController npc{system, nodes, 1, 5, rng};
    std::vector<std::string> calls;
    std::optional<NpcRemoteMotion> motion;
    Level() {
        system.actors = &actors;
        NpcCombatLink link;
        link.inventory = [this] { return &inventory; };
        link.weapon_database = &database;
        // A constant draw instead of a random one lets a test expect an exact aggressiveness of
        // 0.5.
        link.random = [] { return 0x40000000u; };
        npc.set_combat_link(link);
        NpcRemoteLink& r = npc.remote_link;
        r.aim = [] { return std::optional<NpcRemoteAim>{}; };
        // Reads the member at call time, so a test can publish a motion after the controller has
        // already become remote.
        r.motion = [this] { return motion; };
        r.teleport = [this](const std::array<float, 4>&) { calls.push_back("teleport"); };
        // This key shows up in decimal in the release record: 0x20003 is 2 x 65536 + 3 = 131075.
        r.owner_key = [] { return 0x20003u; };
        r.owner_present = [](std::uint32_t) { return true; };
        r.object_of_key = [](std::uint32_t) { return std::uint64_t{0}; };
        r.release_owner = [this](std::uint32_t k) {
            calls.push_back("release " + std::to_string(k));
        };
        npc.local_conversion_hook = [this] { calls.push_back("hook"); };
    }
};

TEST(NpcRemoteControl, BecomingRemoteCarriesTheRadiusAndNodeAndDrawsAnAggressiveness) {
    Level level;
    level.actors.of(*level.body).enabled = false;
    level.npc.component.ai_flags |= kNpcRadiusSet;
    level.npc.component.activation_radius_sq = 25.0f;
    // With current and previous both -1, the 2 expected in all three remote node fields can only
    // have come from next_node.
    level.npc.component.path.current_node = -1;
    level.npc.component.path.previous_node = -1;
    level.npc.component.path.next_node = 2;
    // A nonzero mode makes the reset to 0 visible; the radius flag and its squared value, set
    // above, have to survive the same conversion.
    level.npc.component.mode = 4;
    level.npc.become_remote(*level.body, true);
    EXPECT_EQ(level.npc.remote, 1);
    EXPECT_EQ(level.npc.component.mode, 0);
    EXPECT_EQ(level.npc.component.ai_flags & kNpcRadiusSet, kNpcRadiusSet);
    EXPECT_EQ(level.npc.component.activation_radius_sq, 25.0f);
    EXPECT_EQ(level.npc.remote_state.node, 2);
    EXPECT_EQ(level.npc.remote_state.destination_node, 2);
    EXPECT_EQ(level.npc.remote_state.next_node, 2);
    EXPECT_EQ(level.npc.component.aggressiveness, 0.5f);  // 2^30 / 2^31 x 0.5 + 0.25
    EXPECT_EQ(level.npc.aggressiveness_copy, 0.5f);
    EXPECT_EQ(level.actors.of(*level.body).controlled, 0);
    EXPECT_EQ(level.calls, (std::vector<std::string>{"hook"}));
    EXPECT_EQ(level.npc.controller_view(), (ActorAiController::ControllerView{0, 0, 1}));
    // The epoch is saved so that a second switch to remote can be shown to leave it alone.
    const std::uint64_t epoch = level.npc.epoch;
    level.npc.run_remote_controller(*level.body);  // already remote: nothing
    EXPECT_EQ(level.npc.epoch, epoch);
    // Going back is not a mirror image: the radius flag that was carried over on becoming remote
    // is dropped here, and the conversion hook runs a second time.
    level.npc.restore_local_control(*level.body, false);
    EXPECT_EQ(level.npc.remote, 0);
    EXPECT_EQ(level.actors.of(*level.body).controlled, 1);
    EXPECT_EQ(level.npc.component.ai_flags & kNpcRadiusSet, 0);
    EXPECT_EQ(level.calls, (std::vector<std::string>{"hook", "hook"}));
}

// An emptied callback must be noticed before any state changes, so a failed conversion leaves the
// NPC local with its mode and epoch as they were.
TEST(NpcRemoteControl, AMissingLinkMemberFailsBeforeTouchingTheAi) {
    Level level;
    level.npc.remote_link.release_owner = nullptr;
    level.npc.component.mode = 4;
    EXPECT_EQ(
        test::error_of([&] { level.npc.become_remote(*level.body, true); }),
        "NPC AI: the remote NPC controller 0x004de2a0 needs its network link (NpcRemoteLink)");
    EXPECT_EQ(level.npc.component.mode, 4);
    EXPECT_EQ(level.npc.remote, 0);
    EXPECT_EQ(level.npc.epoch, 0u);
}

TEST(NpcRemoteControl, TheDeactivationSlotDeactivatesAnEnabledActorFirst) {
    Level level;
    level.actors.of(*level.body).enabled = false;
    level.npc.become_remote(*level.body, false);
    // Cleared by hand so that the later change to 1 is known to come from the deactivated call.
    level.npc.component.inactive = 0;
    level.system.think_list.push_back({&level.npc.component, nullptr, nullptr, 5, nullptr, 2});
    level.actors.of(*level.body).enabled = true;
    // While the actor is still enabled the call only asks the actor to deactivate; the think list
    // entry and the inactive field stay as they are. The second call, with the actor disabled,
    // does the AI side: it removes the entry, sets inactive and releases the owner.
    level.npc.deactivated(*level.body);
    EXPECT_EQ(level.actors.log, (std::vector<std::string>{"A: deactivate"}));
    EXPECT_EQ(level.system.think_list.size(), 1u);
    EXPECT_EQ(level.npc.component.inactive, 0);
    level.actors.of(*level.body).enabled = false;
    level.npc.deactivated(*level.body);
    EXPECT_TRUE(level.system.think_list.empty());
    EXPECT_EQ(level.npc.component.inactive, 1);
    // The owning object 0x20003 is present: it gets the release.
    EXPECT_EQ(level.calls.back(), "release 131075");
}

TEST(NpcRemoteControl, ActivationTeleportsToThePublishedMotionAndSetsTheFireInterval) {
    struct Case {
        bool published;
        std::size_t teleports;
    };
    // The two cases differ only in whether a motion is published: without one, activation still
    // joins the think list and sets the fire interval but teleports nobody.
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        Level level;
        level.actors.of(*level.body).enabled = false;
        level.npc.become_remote(*level.body, false);
        if (c.published) level.motion = NpcRemoteMotion{0.5f, 0.0f, {3.0f, 4.0f, 5.0f, 1.0f}};
        level.actors.of(*level.body).enabled = true;
        level.npc.activated(*level.body);
        EXPECT_EQ(level.npc.component.inactive, 0);
        // Has to be an ASSERT, because the next block indexes the first teleport.
        ASSERT_EQ(level.actors.teleports.size(), c.teleports);
        if (c.published) {
            // Elements 12 to 15 of the matrix hold the position, so they must equal the published
            // point 3, 4, 5 with its fourth component 1.
            const NpcMatrix& m = level.actors.teleports[0];
            EXPECT_EQ((std::array<float, 4>{m[12], m[13], m[14], m[15]}),
                      (std::array<float, 4>{3.0f, 4.0f, 5.0f, 1.0f}));
        }
        EXPECT_FLOAT_EQ(level.npc.remote_state.fire_interval, 0.25f);  // seed 5: 0.05 + 0.2
        ASSERT_EQ(level.system.think_list.size(), 1u);
        EXPECT_EQ(level.system.think_list.front().thinker_candidate, 2);
        EXPECT_EQ(level.npc.frame_record.notes, (NpcNotes{"perception reset 0016dfa0"}));
    }
}

TEST(NpcRemoteControl, ReceivedMethodsAnswerOnlyOnARemoteController) {
    Level level;
    // On a local controller these calls report false instead of failing, so a caller can tell that
    // the message was not taken.
    EXPECT_FALSE(level.npc.remote_set_node(1));
    EXPECT_FALSE(level.npc.received_teleport_node(1));
    EXPECT_FALSE(level.npc.remote_set_next_node(1));
    EXPECT_FALSE(level.npc.received_radius(9, nullptr));
    EXPECT_FALSE(level.npc.received_radius_off());
    level.actors.of(*level.body).enabled = false;
    level.npc.become_remote(*level.body, false);
    // Being remote is not enough by itself: method number 8 is still answered with false.
    EXPECT_FALSE(level.npc.apply_owner_method(8, 0, 0));
    // -1 is accepted and stored as no next node, while 3 is past the last of the three nodes and
    // raises an error.
    EXPECT_TRUE(level.npc.remote_set_next_node(-1));
    EXPECT_EQ(level.npc.remote_state.next_node, -1);
    EXPECT_EQ(test::error_of([&] { level.npc.remote_set_next_node(3); }),
              "NPC path: node index 3 out of range");
    // This stores the node and raises bit 0x04 as a pending request; the node teleport test of the
    // remote update shows the update carrying it out and clearing the bit.
    EXPECT_TRUE(level.npc.received_teleport_node(2));
    EXPECT_EQ(level.npc.remote_state.node, 2);
    EXPECT_EQ(level.npc.remote_state.flags & 0x04, 0x04);
    // The radius sits in the low 32 bits: 0x100000005 gives 5, stored squared as 25.
    EXPECT_TRUE(level.npc.received_radius(0x100000005ull, nullptr));
    EXPECT_EQ(level.npc.component.activation_radius_sq, 25.0f);
    EXPECT_TRUE(level.npc.received_radius_off());
    EXPECT_EQ(level.npc.component.activation_radius_sq, 0.0f);
    // The selector decides where the value lands: 46 sets a field of the actor, 24 sets bit 0x04
    // of the AI flags, and 25 is refused with an error.
    level.npc.apply_received_state(*level.body, 46, true);
    EXPECT_EQ(level.actors.of(*level.body).invulnerable, 1);
    level.npc.apply_received_state(*level.body, 24, true);
    EXPECT_EQ(level.npc.component.ai_flags & 0x04, 0x04);
    EXPECT_EQ(test::error_of([&] { level.npc.apply_received_state(*level.body, 25, true); }),
              "NPC AI: unhosted received NPC state selector");
    level.npc.set_player_standin(true);
    EXPECT_EQ(test::error_of([&] { level.npc.apply_received_state(*level.body, 24, true); }),
              "NPC AI: received NPC state selector on a remote-player stand-in");
}

TEST(NpcRemoteControl, TakingOverWithATransferRecordActivatesQuietly) {
    Level owner;
    owner.npc.component.mode = 2;
    owner.npc.component.team = 3;
    NpcTransferRecord record{};
    write_transfer(owner.npc, record);

    Level taker;
    taker.actors.of(*taker.body).enabled = false;
    // The taker is still local here, so convert_to_npc refuses; once it is remote, apply_transfer
    // refuses instead. Only convert_to_npc on a remote controller gets through, making it local
    // before the record is read in.
    EXPECT_EQ(test::error_of([&] { taker.npc.convert_to_npc(*taker.body, record); }),
              "NPC AI: cNetNPC_ConvertToNpc 002d5ee0 outside the remote NPC controller");
    taker.npc.become_remote(*taker.body, false);
    EXPECT_EQ(test::error_of([&] { taker.npc.apply_transfer(*taker.body, record); }),
              "NPC AI: 00148cd0 on the remote NPC controller (002d5ee0 makes the AI controller "
              "first)");
    // An entry with a null component under the taker's own seed 5. It has to be gone after the
    // takeover, which is why the list is expected to hold one entry and not two.
    taker.system.think_list.push_back({nullptr, nullptr, nullptr, 5, nullptr, 2});
    taker.actors.of(*taker.body).enabled = true;
    taker.npc.convert_to_npc(*taker.body, record);
    EXPECT_EQ(taker.npc.remote, 0);
    EXPECT_EQ(taker.npc.component.mode, 2);
    EXPECT_EQ(taker.npc.component.team, 3);
    // The quiet setting must be back at 0 afterwards, or later activations would stay unannounced
    // too.
    EXPECT_EQ(taker.npc.component.quiet_activation, 0);
    EXPECT_EQ(taker.npc.component.inactive, 0);
    // The stale entry under the same seed went; activation added its own.
    ASSERT_EQ(taker.system.think_list.size(), 1u);
    EXPECT_EQ(taker.system.think_list.front().component, &taker.npc.component);
    for (const NpcAiSend& s : taker.npc.frame_record.sends)
        EXPECT_NE(s.notice_type, kAiActivatedMsg);
}

TEST(NpcRemoteControl, ReceivedHeadLookAndRoutesWithoutTheManager) {
    struct Case {
        std::uint64_t value;
        std::uint64_t a;
        bool confirmed;
        std::optional<std::uint8_t> sub_kind;
    };
    // Coordinates travel as the bit pattern of a float widened to 64 bits, so bit_cast is needed;
    // a plain conversion of 1.5 would give 1.
    const std::uint64_t x = std::bit_cast<std::uint32_t>(1.5f);
    const std::uint64_t y = std::bit_cast<std::uint32_t>(-2.0f);
    // Zero gives sub kind 1, a pair of coordinates gives 4 even though the lookup says no, and an
    // object value gives 5 only if the lookup confirms it. An unconfirmed object produces no send
    // at all.
    for (const Case& c : {Case{0, y, true, 1}, Case{x, y, false, 4}, Case{0x100007, 0, true, 5},
                          Case{0x100007, 0, false, std::nullopt}}) {
        const auto lookup = [&](std::uint64_t, std::uint64_t, std::uint64_t) {
            return c.confirmed;
        };
        const std::optional<NpcAiSend> send = received_head_look(c.value, c.a, y, lookup);
        ASSERT_EQ(send.has_value(), c.sub_kind.has_value()) << c.value;
        if (!send) continue;
        EXPECT_EQ(send->kind, 2);
        EXPECT_EQ(send->action, 61);
        EXPECT_EQ(send->action_arg, *c.sub_kind);
        if (*c.sub_kind == 4) {
            // Both the second and third coordinates are -2 because y is passed for each; the
            // fourth component is filled in as 1.
            EXPECT_EQ(send->action_point, (std::array<float, 4>{1.5f, -2.0f, -2.0f, 1.0f}));
        }
        if (*c.sub_kind == 5) {
            EXPECT_EQ(send->notice_object, 0x100007u);
            // The integer parameter the combat's decoder of received actions reads.
            EXPECT_EQ(send->notice_value, 0x100007);
        }
    }
    EXPECT_EQ(test::error_of([] { received_head_look(7, 0, 0, nullptr); }),
              "002d63e0: selector 0x0e needs the live GOBJ lookup");

    Level level;
    // Still local, so the route is refused with false; the same call succeeds once the controller
    // is remote.
    EXPECT_FALSE(level.npc.remote_route(*level.body, 1, -1, true, {1, 2, 3, 0}));
    level.actors.of(*level.body).enabled = false;
    level.npc.become_remote(*level.body, false);
    // A point with a negative route target steers straight, manager or not.
    EXPECT_TRUE(level.npc.remote_route(*level.body, 1, -1, true, {1, 2, 3, 0}));
    // The point was passed with a fourth component of 0 and is stored with 1.
    EXPECT_EQ(level.npc.remote_state.route_point, (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(level.npc.remote_state.flags & 0x02, 0x02);  // repeated at activation
    // Route target 2 is a real node, so steering straight is not an option and the route manager,
    // which Level does not supply, is required.
    EXPECT_EQ(test::error_of([&] { level.npc.remote_route(*level.body, 1, 2, false, {}); }),
              "NPC AI: 002d4ff0's route request 0015f9b0 needs the route manager");
    // A fresh Level is needed because the outer one is already remote. Unlike remote_route,
    // remote_follow raises an error on a local controller.
    EXPECT_EQ(test::error_of([&] {
                  Level local;
                  local.npc.remote_follow(*local.body, 0, 0, 0);
              }),
              "NPC AI: cNetNPC_NetFollow 002d2ca0 outside the remote controller");
    // Set beforehand so that the follow call can be seen clearing it: the value 5 fits in the low
    // four bytes, which leaves byte 4 at zero.
    level.npc.remote_state.flags |= 0x01;
    level.npc.remote_follow(*level.body, 0x00000000'00000005ull, 1.0f, 2.0f);  // byte 4 clear
    EXPECT_EQ(level.npc.remote_state.flags & 0x01, 0);
}

}  // namespace npc_remote_control_test

namespace npc_remote_control_takeover {
using namespace tovik;
using npc_remote_control_test::Level;

// A takeover from a dropped owner: only a local controller takes it, the
// owner's state is read in, and an enabled NPC is activated without telling
// the others it woke (the owner had told them).
TEST(NpcRemoteControl, TakingOverFromADroppedOwnerAsATable) {
    struct Case {
        const char* name;
        bool remote;
        bool enabled;
        const char* error;  // empty when the takeover runs
        bool activated_notice;
        bool thinking;
    };
    // The remote column alone decides whether the takeover is refused; among the accepted cases,
    // enabled alone decides whether the NPC ends up thinking.
    const Case cases[] = {
        {"local and enabled", false, true, "", false, true},
        {"local and disabled", false, false, "", false, false},
        {"remote and enabled", true, true,
         "NPC AI: 00148cd0 on the remote NPC controller (002d5ee0 makes the AI controller first)",
         false, false},
        {"remote and disabled", true, false,
         "NPC AI: 00148cd0 on the remote NPC controller (002d5ee0 makes the AI controller first)",
         false, false},
    };
    for (const Case& c : cases) {
        Level owner;
        owner.npc.component.team = 3;
        // 0.625 is exact in a float, so it can be compared for equality, and it differs from the
        // 0.5 that Level's fixed draw gives on becoming remote.
        owner.npc.component.aggressiveness = 0.625f;
        owner.npc.component.quiet_activation = 0;
        NpcTransferRecord record{};
        write_transfer(owner.npc, record);

        Level taker;
        taker.actors.of(*taker.body).enabled = c.enabled;
        if (c.remote) taker.npc.become_remote(*taker.body, false);
        // Emptied after the possible switch to remote, so whatever the list and the sends hold
        // later was put there by apply_transfer.
        taker.system.think_list.clear();
        taker.npc.frame_record.sends.clear();
        // Kept to show that a refused takeover leaves the team untouched.
        const std::uint8_t team_before = taker.npc.component.team;
        // The takeover itself runs inside this check, and an empty text means it raised no error,
        // so the checks below depend on it having come first.
        EXPECT_EQ(test::error_of([&] { taker.npc.apply_transfer(*taker.body, record); }), c.error)
            << c.name;
        if (*c.error != '\0') {
            EXPECT_EQ(taker.npc.component.team, team_before) << c.name;
            EXPECT_EQ(taker.npc.remote, 1) << c.name;
        } else {
            EXPECT_EQ(taker.npc.component.team, 3) << c.name;
            EXPECT_EQ(taker.npc.component.aggressiveness, 0.625f) << c.name;
            // The controller's own copy must follow the component's value, or the two would
            // disagree after a takeover.
            EXPECT_EQ(taker.npc.aggressiveness_copy, 0.625f) << c.name;
            EXPECT_EQ(taker.npc.remote, 0) << c.name;
        }
        // The quiet switch never outlives the takeover.
        EXPECT_EQ(taker.npc.component.quiet_activation, 0) << c.name;
        bool notice = false;
        for (const NpcAiSend& s : taker.npc.frame_record.sends)
            notice = notice || s.notice_type == kAiActivatedMsg;
        EXPECT_EQ(notice, c.activated_notice) << c.name;
        // Entries are matched by the component's address, so only one that belongs to this taker
        // counts as thinking.
        const bool thinking = std::any_of(
            taker.system.think_list.begin(), taker.system.think_list.end(),
            [&](const NpcThinkListEntry& e) { return e.component == &taker.npc.component; });
        EXPECT_EQ(thinking, c.thinking) << c.name;
    }
}

}  // namespace npc_remote_control_takeover
