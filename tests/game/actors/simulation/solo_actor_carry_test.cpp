/*
 * Takes a dead body through pick-up, carry, lay-down, toss and release between two actors of one
 * world, then checks the holster and inventory rules that a carry leans on. The Carry fixture
 * fills the pickup and drop views by hand and runs them with the host that the carrier builds for
 * the body's handle. The outcome is read from the carrier's carried_body and carrying, from the
 * body's root bindings, and from the action names collected in the carrier's open frame. After a
 * drop the tests call leave_carry before they expect the body to be free.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace solo_actor_carry_test {

using tovik::ActorBodyCarryResult;
using tovik::ActorWorld;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// A COL5 floor under the two actors.
ActorWorld floor_world() {
    // The square spans -8 to 8 in x and y at height 0, so it also reaches under the body, which
    // stands at x = 2.
    tovik::test::LevelMesh slab;
    slab.quad({-8, -8, 0}, {8, -8, 0}, {8, 8, 0}, {-8, 8, 0});
    tovik::test::PhysicsLevel level;
    level.add(slab, "floor");
    return ActorWorld(std::move(level.world));
}

// A carrier (the player, index 0) and a dead NPC body (index 1) on the floor,
// both with a model whose motions all resolve, each with an open frame record.
struct Carry {
    ActorWorld world = floor_world();
    RecordingAnimation carrier_model;
    RecordingAnimation body_model;
    RecordingController body_controller;
    SoloActorFrame carrier_frame;
    SoloActorFrame body_frame;
    Carry() {
        carrier_model.retained.has_node = true;
        body_model.retained.has_node = true;
        // The player has to be added first: carrier() and body() look the actors up by index 0 and
        // 1.
        world.add_player(npc_config(), &carrier_model, tovik::ActorAnimationTuning{}, {}, true);
        auto config = npc_config();
        // Two units along x from the origin; pick_up repeats the same point as body_position, so
        // change both together.
        config.position = {2.0f, 0.0f, 0.0f, 1.0f};
        world.add_ai_actor(config, &body_model, tovik::ActorAnimationTuning{}, {&body_controller},
                           true, {});
        // An inventory with nothing selected.
        carrier().impl().receiver_state.inventory_view = 1;
        carrier().impl().receiver_state.inventory = 0x300000;
        // Marks the activity byte as resolved. With an unresolved byte the holster raises an
        // error, as AFreshActorHoldsItsInventorySlotRecord shows.
        carrier().impl().receiver_state.activity_known = 1;
        // The same value that pick_up puts in body_action, so the body's own record and the view
        // agree.
        body().impl().receiver_state.top_action = 31;
        // Both actors now point at frames inside this fixture, so a Carry must stay where it was
        // built; a copy would leave them writing to the old one.
        carrier().impl().current_frame = &carrier_frame;
        body().impl().current_frame = &body_frame;
    }
    SoloActorSimulation& carrier() { return world.actor(0); }
    SoloActorSimulation& body() { return world.actor(1); }

    // The view claims that the body is found, enabled and present whatever state the actors are
    // in. What the actors themselves hold, such as the body's event flags, can only come in
    // through carry_host.
    ActorBodyCarryResult pick_up() {
        tovik::BodyPickupView view;
        view.carrier_controlled = 1;
        view.request_value = 5;
        view.body_found = 1;
        view.body_action = 31;
        view.body_enabled = 1;
        view.body_present = 1;
        view.body_position = {2.0f, 0.0f, 0.0f, 1.0f};
        view.body_axis = {0.0f, 1.0f, 0.0f, 0.0f};
        ActorBodyCarryResult result;
        tovik::pick_up_body(result, 0, carrier().handle(), view,
                            carrier().impl().carry_host(body().handle()));
        return result;
    }
    // The code picks the way down: in the first test 44 leads to animLayDownBody_Body and 45 to
    // animTossBody_Body.
    ActorBodyCarryResult drop(std::int32_t code) {
        tovik::BodyDropView view;
        view.code = code;
        view.carrier_linked = 1;
        ActorBodyCarryResult result;
        // The call needs somewhere to put a timing override; none of the tests looks at it.
        tovik::MotionTimingOverride transition;
        tovik::drop_body(result, transition, 0, carrier().handle(), view,
                         carrier().impl().carry_host(body().handle()));
        return result;
    }
    // A binding counts when its second word is the carrier's handle and its third is the edge root
    // key. Hanging under another of the carrier's roots would not satisfy it.
    bool body_hangs_under_carrier() {
        for (const auto& binding : body().root_bindings())
            if (binding[1] == carrier().handle() && binding[2] == tovik::kEdgeRootKey) return true;
        return false;
    }
};

TEST(ActorBodyCarry, PickUpLayDownPickUpAndTossBindAndReleaseTheBody) {
    Carry c;
    // The result holds the carrier's two motions. The body's half goes to the carrier frame's
    // carry_actions, with "body " in front of each name.
    EXPECT_EQ(c.pick_up().motions,
              (std::vector<std::string>{"pickupbody_pt1", "switchCarryBody_Carrier"}));
    EXPECT_EQ(c.carrier().impl().carried_body, c.body().handle());
    EXPECT_EQ(c.carrier().impl().carrying, 1);
    EXPECT_TRUE(c.body_hangs_under_carrier());
    // A carried body has the carrier as its relation root; a free one is its own root, which is
    // what the check after the release expects.
    EXPECT_EQ(c.body().relation_root(), c.carrier().handle());
    EXPECT_EQ(c.body().queued_messages(), 1u);  // the body-moved notice

    c.drop(44);
    c.carrier().impl().leave_carry();
    EXPECT_EQ(c.carrier().impl().carried_body, 0u);
    EXPECT_EQ(c.carrier().impl().carrying, 0);
    EXPECT_FALSE(c.body_hangs_under_carrier());
    EXPECT_EQ(c.body().relation_root(), c.body().handle());

    // A second round on the same pair shows that the release left nothing behind that stops a new
    // carry.
    c.pick_up();
    EXPECT_TRUE(c.body_hangs_under_carrier());
    c.drop(45);
    c.carrier().impl().leave_carry();
    EXPECT_FALSE(c.body_hangs_under_carrier());

    // The list is not cleared between rounds, so it holds both: two entries from each pick-up and
    // two from each drop, which makes 4 for the lay-down round and 4 for the toss round.
    EXPECT_EQ(c.carrier_frame.carry_actions,
              (std::vector<std::string>{
                  "body pickupbody_pt2", "body switchCarryBody_Body", "body animLayDownBody_Body",
                  "body animBodyFinalPoseAfterLaidDown", "body pickupbody_pt2",
                  "body switchCarryBody_Body", "body animTossBody_Body",
                  "body animBodyFinalPoseAfterTossed"}));
    // Each release turns the body's weapon pickup back on.
    std::size_t weapon_pickups = 0;
    // The body is never stepped here, so its queue still holds the messages of both rounds and the
    // total of 2 means one per release.
    for (const auto& message : c.body().impl().message_queue)
        if (message.kind == 14) ++weapon_pickups;
    EXPECT_EQ(weapon_pickups, 2u);
}

TEST(ActorBodyCarry, TheCarryEndsCleanlyWhenTheCarrierIsKilled) {
    Carry c;
    SoloActorSimulation::Impl& carrier = c.carrier().impl();
    c.pick_up();
    carrier.receiver_state.set_action_priority(21, true);  // carrying
    // With action 21 still set, the air-state step must leave the carry alone; the body is still
    // held afterwards.
    carrier.update_air_state(1.0f / 60.0f);
    EXPECT_EQ(carrier.carried_body, c.body().handle());

    // The kill ends the carrying action; the next air-state step leaves the
    // carry and lets the body go.
    carrier.death_action(0);
    c.carrier().set_killed(1);
    // Between the two air-state steps the actor is killed and action 21 is cleared. The test
    // clears it by hand and calls leave_carry nowhere, so the release has to come from the step
    // itself.
    carrier.receiver_state.set_action_priority(21, false);
    carrier.update_air_state(1.0f / 60.0f);
    EXPECT_EQ(carrier.carried_body, 0u);
    EXPECT_EQ(carrier.carrying, 0);
    EXPECT_FALSE(c.body_hangs_under_carrier());
    // Looks at the link from the carrier's side too; a child entry left here would outlive the
    // binding that the body has already dropped.
    EXPECT_TRUE(c.carrier().root_children().empty());
    EXPECT_EQ(c.body().relation_root(), c.body().handle());
}

TEST(ActorBodyCarry, LeavingWithoutABodyOnlyClearsTheCarry) {
    Carry c;
    // The handle names no actor, so leave_carry has no body to release, yet it must still clear
    // both fields without raising. The real body gets no message.
    c.carrier().impl().carried_body = 0x1fffff;  // no longer resolves
    c.carrier().impl().carrying = 1;
    c.carrier().impl().leave_carry();
    EXPECT_EQ(c.carrier().impl().carried_body, 0u);
    EXPECT_EQ(c.carrier().impl().carrying, 0);
    EXPECT_EQ(c.body().queued_messages(), 0u);
}

TEST(ActorBodyCarry, BodyFlagsSkipTheBodysHalfAndMotionsNeedAModel) {
    Carry c;
    // The view still says that the body can be taken, so it is this flag on the body that empties
    // carry_actions; the same call adds two entries in the first test.
    c.body().impl().receiver_state.event_flags = 0x20;  // no pickup
    c.pick_up();
    EXPECT_TRUE(c.carrier_frame.carry_actions.empty());

    auto lone = tovik::test::lone_actor();
    // Building the host raises nothing, even without a model. Each callback makes its own check
    // when it is called.
    const tovik::ActorBodyCarryHost host = lone->impl().carry_host(lone->handle());
    EXPECT_EQ(error_of([&] { host.motion_lookup("pickupbody_pt1"); }),
              "Solo actor: the body carry needs an animation model");
    // The host was built while the view was 1, yet holster() sees this 0: it reads the actor's
    // state at the time of the call.
    lone->impl().receiver_state.inventory_view = 0;
    EXPECT_EQ(error_of([&] { host.holster(); }),
              "Solo actor: the holster 00143b60 without an inventory view");
    EXPECT_EQ(error_of([&] { host.backpack_hide(); }),
              "Solo actor: the backpack hide 00256120 is not hosted");
}

TEST(ActorBodyCarry, HolsterAndRestoreNeedTheInventoryReceiverForAHeldItem) {
    auto actor = tovik::test::lone_actor();
    SoloActorSimulation::Impl& s = actor->impl();
    s.receiver_state.inventory_view = 0;
    EXPECT_EQ(error_of([&] { s.inventory_restore(); }),
              "Solo actor: the inventory restore 00143cf0 without an inventory view");
    s.receiver_state.inventory_view = 1;
    s.inventory_restore();  // nothing hidden: nothing to do
    // The restore goes by hidden_selection and the holster by selection. Any held item, here slot
    // 2, needs the inventory receiver, while an empty hand passes without one.
    s.receiver_state.hidden_selection = 2;
    EXPECT_EQ(error_of([&] { s.inventory_restore(); }),
              "Solo actor: inventory restore of a held item (00142c50) without the inventory "
              "receiver");
    s.receiver_state.selection = 2;
    EXPECT_EQ(error_of([&] { s.holster(); }),
              "Solo actor: the holster of a held item (00143b60 -> 00142bb0) without the "
              "inventory receiver");
}

// A carrier's drop lays the body down once both have settled into the carry:
// the carrier's alternate flags with 0x8, the body's with 0x40 (its carried
// pose), whatever the body's action words hold.
TEST(ActorBodyCarry, TheDropLaysTheBodyDownOnceTheBodyHasSettledIntoTheCarry) {
    Carry c;
    c.pick_up();
    // Drops the two pick-up entries so that the comparison below sees the drop alone.
    c.carrier_frame.carry_actions.clear();
    SoloActorSimulation::Impl& carrier = c.carrier().impl();
    carrier.receiver_state.event_flags |= 0x8u;
    // Emptied on purpose: the lay-down must depend on the event flags and not on these words.
    c.body().impl().action_words = {};
    c.body().impl().receiver_state.event_flags |= 0x40u;
    // Goes through the carrier's own delivery instead of the drop helper, so no hand-made view can
    // hide what the flags say.
    carrier.deliver_carry_action(44);
    EXPECT_EQ(c.carrier_frame.carry_actions,
              (std::vector<std::string>{"body animLayDownBody_Body",
                                        "body animBodyFinalPoseAfterLaidDown",
                                        "animLayDownBody_Carrier", ""}));
}

// Every actor starts with its inventory's slot record, so a carry's holster
// finds the inventory resolved: with no inventory action running its
// activity byte is a known 0 (a level without --combat never gives a view);
// a view that leaves the weapons-blocked byte unsaid unresolves it until the
// combat side says whether weapons are blocked.
TEST(ActorBodyCarry, AFreshActorHoldsItsInventorySlotRecord) {
    auto actor = tovik::test::lone_actor();
    const tovik::ActorAnimationReceiverState& state = actor->status_record();
    EXPECT_EQ(state.inventory_view, 1);
    EXPECT_EQ(state.inventory_handle(), 1u);
    EXPECT_EQ(state.selection, tovik::ActorAnimationReceiverState::kNoSelection);
    EXPECT_EQ(state.hidden_selection, tovik::ActorAnimationReceiverState::kNoSelection);
    EXPECT_EQ(state.pending_slot, -1);
    for (const tovik::ActorInventorySlot& slot : state.slots)
        EXPECT_EQ(slot, (tovik::ActorInventorySlot{-1, 0}));
    EXPECT_EQ(state.activity_known, 1);
    EXPECT_EQ(state.activity, 0);
    EXPECT_EQ(error_of([&] { actor->impl().holster(); }), "");
    // No value for the byte makes it unknown, which differs from a known 0: the holster raises
    // here and passes again once 0 is given below.
    actor->set_inventory_view(state, std::nullopt);
    EXPECT_EQ(error_of([&] { actor->impl().holster(); }),
              "Actor inventory activity byte is unresolved");
    actor->set_inventory_view(state, std::uint8_t{0});
    actor->impl().holster();
    EXPECT_EQ(actor->status_record().hidden_selection,
              tovik::ActorAnimationReceiverState::kNoSelection);
}

// While the body is carried its edge root follows the carrier's edge root
// frame after frame, keeping its place under it.
TEST(ActorBodyCarry, TheCarriedBodyFollowsTheCarriersEdgeRootEveryFrame) {
    Carry c;
    c.pick_up();
    SoloActorSimulation::Impl& body = c.body().impl();
    SoloActorSimulation::Impl& carrier = c.carrier().impl();
    // Slot 1 is the edge root on both actors. Each index belongs to its own actor's roots and must
    // not be used with the other's.
    const std::uint64_t body_edge = body.root_indexes[1];
    const std::uint64_t carrier_edge = carrier.root_indexes[1];
    const tovik::RootParentTransform start = body.roots.world_transform(body_edge);
    for (int frame = 1; frame <= 3; ++frame) {
        // Reads the current place on each pass, so the moves add up: 0.5, 1.0 and 1.5 after three
        // frames, which is what 0.5 * frame expects of the body.
        tovik::RootParentTransform moved = carrier.roots.world_transform(carrier_edge);
        moved.position[0] += 0.5f;
        carrier.roots.set_world_transform(carrier_edge, moved, true);
        // Only the carrier's root is written; the body's new place has to come from this call.
        body.follow_root_bindings();
        EXPECT_NEAR(body.roots.world_transform(body_edge).position[0],
                    start.position[0] + 0.5f * static_cast<float>(frame), 1e-4f)
            << frame;
    }
    EXPECT_TRUE(c.body_hangs_under_carrier());
}

}  // namespace solo_actor_carry_test
