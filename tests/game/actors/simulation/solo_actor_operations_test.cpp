/*
 * Drives one simulated actor from outside, a single public call at a time, and reads the outcome
 * partly through accessors and partly through impl(), which exposes the internal state. Most cases
 * build their actor through lone(), with no ActorWorld around it; two go through a world, where
 * callbacks and slots belong to the world. The activation cases depend on order, since the hooks,
 * marks and presence left by one call decide what the next one does. Refusals are compared as
 * whole texts through error_of, so rewording an error message breaks the case that expects it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_operations_test {

using tovik::Float4;
using tovik::SoloActorConfig;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// Builds an actor on a default-constructed collision world. The animation and controller go in as
// raw pointers and stay with the caller; the tests declare them before the actor, so they are
// destroyed after it. Without a controller the actor counts as a player, and a tuning is supplied
// only along with an animation.
std::unique_ptr<SoloActorSimulation> lone(const SoloActorConfig& config = {},
                                          RecordingAnimation* animation = nullptr,
                                          RecordingController* controller = nullptr,
                                          bool present = true) {
    tovik::SoloActorWorldLink link;
    link.collision_world = std::make_shared<tovik::SoloCollisionWorld>();
    std::optional<tovik::ActorAnimationTuning> tuning;
    if (animation != nullptr) tuning.emplace();
    return SoloActorSimulation::make_alone(link, config, animation, tuning, {}, {controller},
                                           present);
}

// A weapon aim notice is taken by an enabled, living player only, which
// keeps the last one taken.
TEST(SoloActorAimNotice, OnlyAnEnabledLivingPlayerTakesIt) {
    struct Case {
        const char* name;
        bool ai;
        std::uint8_t enabled;
        float hit_points;
        bool taken;
    };
    // Each row after the first departs from the accepted one in a single property, so a failing
    // row names the condition that broke.
    const std::vector<Case> cases = {
        {"player", false, 1, 50.0f, true},
        {"AI actor", true, 1, 50.0f, false},
        {"disabled player", false, 0, 50.0f, false},
        {"dead player", false, 1, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAnimation animation;
        RecordingController controller;
        auto actor = lone(npc_config(), &animation, c.ai ? &controller : nullptr);
        actor->set_enabled(c.enabled);
        // Written straight into the state: death here is just zero hit points, with no damage
        // processed on the way.
        actor->impl().health.hit_points = c.hit_points;
        EXPECT_EQ(actor->accept_aim_notice(0.75f, 12), c.taken);
        // The actor is new in each pass, so a refused notice must leave the store empty, while an
        // accepted one is kept whole as the pair 0.75 and 12.
        EXPECT_EQ(actor->last_aim_notice(),
                  c.taken ? std::optional(SoloActorSimulation::AimNotice{0.75f, 12}) : std::nullopt);
    }
}

// Follows one actor through absent, present, deactivated and present again. Each block relies on
// the state the previous one left, so the blocks cannot be reordered.
TEST(SoloActorLifecycle, ActivateAndDeactivate) {
    RecordingAnimation animation;
    RecordingController controller;
    auto actor = lone(npc_config(), &animation, &controller, false);
    // The observer and the callback append to the same list, so their relative order is checked as
    // well: "in" has to come before "callback".
    std::vector<std::string> seen;
    actor->set_presence_observer([&](bool present) { seen.push_back(present ? "in" : "out"); });
    actor->set_activation_callback([&] { seen.push_back("callback"); });

    // Not present yet: the first activation needs no hook.
    actor->activate(false);
    EXPECT_EQ(actor->present(), 1);
    EXPECT_EQ(actor->impl().node_weights.size(), 21u);
    EXPECT_EQ(seen, (std::vector<std::string>{"in"}));
    EXPECT_EQ(controller.calls, std::vector<std::string>{"activated"});

    // Present and not deactivated: the hook is required, nothing changes first.
    seen.clear();
    EXPECT_EQ(error_of([&] { actor->activate(true); }),
              "Solo actor: activation of a present actor needs the +3314 recreation and "
              "001977f0 (set_activation_hook)");
    EXPECT_TRUE(seen.empty());

    // deactivate(false) never asks for the deactivation hook.
    actor->deactivate(false);
    EXPECT_EQ(actor->present(), 0);
    // Leaving also drops the model as the source of the centre, after which center_position()
    // falls back to the plain position.
    EXPECT_EQ(actor->center_from_model(), 0);
    EXPECT_EQ(actor->has_backpack(), 0);
    EXPECT_EQ(actor->impl().deactivated, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"out"}));

    // Being absent does not excuse the hook here: the deactivated mark set by the call above
    // demands it, and this case has a message of its own.
    EXPECT_EQ(error_of([&] { actor->activate(true); }),
              "Solo actor: re-activation needs the +3314 recreation and 001977f0 "
              "(set_activation_hook)");
    actor->set_activation_hook([] { return std::uint8_t{7}; });
    // Both flags start away from the values expected afterwards (3 to 0 and 0 to 1), so the checks
    // below prove that activate() wrote them.
    actor->impl().receiver_pad_flag = 3;
    actor->impl().movement_host_flag = 0;
    seen.clear();
    actor->activate(false);
    EXPECT_EQ(actor->impl().deactivated, 0);
    EXPECT_EQ(actor->present(), 1);
    // The byte the hook returned is stored as it is.
    EXPECT_EQ(actor->impl().activation_byte, 7);
    EXPECT_EQ(actor->impl().receiver_pad_flag, std::optional<std::uint8_t>(0));
    EXPECT_EQ(actor->impl().movement_host_flag, 1);  // the movement state was reset
    EXPECT_EQ(seen, (std::vector<std::string>{"in"}));  // no callback unless asked
    actor->deactivate(false);
    seen.clear();
    actor->activate(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"in", "callback"}));

    // With an activation hook but no deactivation hook, deactivate(true) fails
    // after the actor left.
    EXPECT_EQ(error_of([&] { actor->deactivate(true); }),
              "Solo actor: 001b5190's 00185d40 effect slots are not hosted "
              "(set_deactivation_hook)");
    EXPECT_EQ(actor->present(), 0);
    EXPECT_EQ(actor->impl().deactivated, 1);
}

TEST(SoloActorLifecycle, WaterEffectChecks) {
    auto actor = lone();
    // With the hook in place the missing-hook refusal cannot fire, so the error below comes from
    // the water state alone.
    actor->set_activation_hook([] { return std::uint8_t{0}; });
    actor->physical_state().response.water_height = 2.0f;
    EXPECT_EQ(error_of([&] { actor->activate(false); }),
              "Solo actor: activation of a present actor leaks the old +3310 with its water "
              "effect (not hosted)");
    EXPECT_EQ(error_of([&] { actor->deactivate(false); }),
              "Solo actor: 001e98f0 reads +1a8 without a retained water triangle");
    // The refused call must stop before it clears this flag; a 0 here would mean the actor was
    // left half deactivated.
    EXPECT_EQ(actor->impl().center_from_model, 1);
    // Supplies the water triangle the previous error asked for, so the same call now runs to its
    // end.
    actor->physical_state().response.water_probe.found = 1;
    actor->deactivate(false);  // depth 2 above the feet: the water effect is stopped
    EXPECT_EQ(actor->impl().center_from_model, 0);
}

TEST(SoloActorAccessors, PositionsInsideAndOutsideTheFrame) {
    SoloActorConfig at;
    at.position = {1.0f, 2.0f, 3.0f, 1.0f};
    RecordingAnimation animation;
    SoloActorConfig modelled = npc_config();
    modelled.position = at.position;
    auto bare = lone(at);
    auto& s = bare->impl();
    EXPECT_EQ(bare->world_transform(), at.position);
    // Moves only the working position. It now differs from the published (1, 2, 3), so each
    // accessor shows which of the two it reads.
    s.position = {5.0f, 5.0f, 5.0f, 1.0f};
    EXPECT_EQ(bare->position(), at.position);  // outside the frame: the published one
    EXPECT_EQ(bare->current_position(), s.position);
    s.inside_frame = 1;
    EXPECT_EQ(bare->position(), s.position);  // inside, before publishing: the working one
    EXPECT_EQ(error_of([&] { bare->world_transform(); }),
              "Solo actor: the actor's +e4 inside its frame before the physical response "
              "publishes");
    s.has_published_position = 1;
    s.response_published = 1;
    // The working position is still (5, 5, 5), so getting (1, 2, 3) back shows that publishing
    // switches position() over even inside the frame.
    EXPECT_EQ(bare->position(), at.position);
    s.body_point = {0.0f, 0.0f, 1.0f, 1.0f};
    // Published position plus body point: (1, 2, 3) + (0, 0, 1) = (1, 2, 4), with w staying 1.
    EXPECT_EQ(bare->world_transform(), (Float4{1.0f, 2.0f, 4.0f, 1.0f}));

    // The centre: node 0 of the model plus the offset, the position once the
    // centre no longer comes from the model.
    auto npc = lone(modelled, &animation);
    npc->impl().center_offset = {0.0f, 0.0f, 1.0f, 0.0f};
    // Node 0 contributes (3, 4, 5) and the offset adds 1 to z, which gives 6.
    EXPECT_EQ(npc->center_position(), (Float4{3.0f, 4.0f, 6.0f, 1.0f}));
    // The override stands in for node 0 but not for the offset, so z becomes 7 + 1 = 8.
    npc->impl().center_override = Float4{7.0f, 7.0f, 7.0f, 1.0f};
    EXPECT_EQ(npc->center_position(), (Float4{7.0f, 7.0f, 8.0f, 1.0f}));
    // Once deactivated, neither the override nor the offset counts any more.
    npc->deactivate(false);
    EXPECT_EQ(npc->center_position(), npc->position());
    EXPECT_EQ(bare->center_position(), bare->current_position());

    EXPECT_EQ(error_of([&] { bare->node_matrices(); }),
              "The simulation has no animation model for skeleton node matrices");
    EXPECT_EQ(error_of([&] { bare->node_matrix(0); }),
              "The simulation has no animation model for skeleton node matrices");
    EXPECT_EQ(error_of([&] { bare->node_position(0); }),
              "The simulation has no animation model for skeleton node positions");
    // The actor was deactivated above, yet node queries still reach its model; only the centre has
    // stopped using it.
    EXPECT_EQ(npc->node_position(0), animation.node0);
}

TEST(SoloActorAccessors, EnabledRootAndControllerView) {
    RecordingAnimation animation;
    RecordingController controller;
    auto npc = lone(npc_config(), &animation, &controller);
    npc->impl().retired = 1;
    EXPECT_FALSE(npc->enabled());
    EXPECT_EQ(npc->root(), (std::array<std::uint8_t, 3>{1, 1, 1}));
    EXPECT_EQ(npc->controller_view(), controller.view);
    EXPECT_FALSE(npc->is_player());
    npc->set_remote_plane({0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_EQ(npc->controller_view(), (tovik::ActorAiController::ControllerView{1, 0, 0}));
    EXPECT_TRUE(npc->roots_unbound());
    EXPECT_EQ(npc->state_serial(), 0u);
}

TEST(SoloActorSetters, ControlTurnByte) {
    struct Case {
        std::uint8_t type;
        std::uint8_t heading_flag;
        float a;
        float b;
        std::uint8_t turn;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Type 2 turns when the heading flag is set, a is 0 and b lies outside 0.0001 either way:
    // 0.0001 gives 0, -0.00011 gives 1. Clearing the flag or raising a to 0.5 gives 0 again. NaN
    // gives 1, which fits a negated "within the limit" test; a plain "beyond the limit" comparison
    // would be false for NaN and break that row. Type 1 turns with the flag clear, and type 3 does
    // not turn even with b at 1.
    const Case cases[] = {
        {1, 0, 5.0f, 0.0f, 1},       {2, 1, 0.0f, 0.0001f, 0},   {2, 1, 0.0f, -0.00011f, 1},
        {2, 0, 0.0f, 0.00011f, 0},   {2, 1, 0.5f, 0.00011f, 0},  {2, 1, 0.0f, nan, 1},
        {3, 1, 0.0f, 1.0f, 0},
    };
    // One actor serves all the rows, so the heading flag, the placement and the control are set
    // anew in each pass.
    auto actor = lone();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.b);
        actor->impl().heading_flag = c.heading_flag;
        // Arms a placement request first, so that the flag reading 0 after set_control proves that
        // a control command cancels it.
        actor->set_placement({1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, 2.0f);
        EXPECT_EQ(actor->impl().placement_request.flag, 1);
        EXPECT_EQ(actor->set_control({1.0f, 2.0f, 3.0f, 0.0f}, c.a, c.b, c.type), c.turn);
        EXPECT_EQ(actor->control_fields().turn_byte, c.turn);
        EXPECT_EQ(actor->impl().placement_request.flag, 0);
    }
}

TEST(SoloActorSetters, PlacementTurnFlagsAndOptionBytes) {
    auto actor = lone();
    // At a quarter turn the sine is 1 and the cosine 0, which tells the two stored terms apart and
    // shows the sign: minus the sine is -1. The float is not exactly half of pi, so its cosine is
    // about -4e-8 and the checks need a tolerance.
    actor->set_placement({1.0f, 2.0f, 3.0f, 1.0f}, 1.5707964f, 0.25f);
    const auto& request = actor->impl().placement_request;
    EXPECT_NEAR(request.minus_sin_yaw, -1.0f, 1e-7f);
    EXPECT_NEAR(request.cos_yaw, 0.0f, 1e-7f);
    EXPECT_EQ(request.value, 0.25f);

    // The true argument adds bit 0, turning 0x840 into 0x841.
    actor->set_turn_flags(0x840, true);
    EXPECT_EQ(actor->impl().pad_flag_word, 0x841u);
    EXPECT_EQ(actor->impl().requested_selector, 11);
    actor->set_turn_flags(0x801, false);
    EXPECT_EQ(actor->impl().requested_selector, 6);
    actor->set_turn_flags(0x40, false);
    // Flags that ask for no selector put it back to -1; the 6 from the call before must not
    // linger.
    EXPECT_EQ(actor->impl().requested_selector, -1);

    // The index is an offset that starts at 0x174, so 0x175 lands in option_bytes[1]. Three bytes
    // are accepted, and 0x177 is the first one past them.
    actor->set_indexed_byte(0x175, 9);
    EXPECT_EQ(actor->impl().option_bytes[1], 9);
    EXPECT_EQ(error_of([&] { actor->set_indexed_byte(0x177, 1); }),
              "Solo actor: player +177 is not an option byte (0045a3a0 / 00135848 write "
              "+174..+176)");
    actor->impl().world_objects[4] = 40;
    EXPECT_EQ(actor->world_object(4), 40u);
    EXPECT_EQ(actor->world_object(5), std::nullopt);

    actor->start_fade();
    EXPECT_EQ(actor->fader().duration, 2.0f);
}

// The network's stamp only grows: a late locomotion with an older stamp
// must not make the newer ones that follow it look stale.
TEST(SoloActorSetters, NetworkStampKeepsTheNewestAndMotionIsMarkedPresent) {
    auto actor = lone();
    EXPECT_EQ(actor->network_stamp(), 0u);
    EXPECT_FALSE(actor->network_motion().has_value());
    struct Step {
        std::uint32_t applied;
        std::uint32_t kept;
    };
    // After 500, the older 375 changes nothing, a repeat is harmless and 0 is no reset. The
    // largest 32-bit value is still taken as newer, so the comparison is unsigned and has no
    // wrap-around: read as signed it would be -1 and lose to 500.
    const Step steps[] = {{250, 250}, {500, 500}, {375, 500}, {500, 500}, {0, 500}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Step& s : steps) {
        actor->apply_network_stamp(s.applied);
        EXPECT_EQ(actor->network_stamp(), s.kept) << s.applied;
    }
    // An all-zero motion is still a motion: presence lies in the optional and not in a non-zero
    // vector.
    actor->set_network_motion({0.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(actor->network_motion().has_value());
    EXPECT_EQ(*actor->network_motion(), (tovik::Float4{0.0f, 0.0f, 0.0f, 0.0f}));
    actor->set_network_motion({0.5f, -1.0f, 0.0f, 2.0f});
    EXPECT_EQ(*actor->network_motion(), (tovik::Float4{0.5f, -1.0f, 0.0f, 2.0f}));
}

// A locomotion the owner's console sent is kept whole, the latest one
// only, and ends the placement this console had asked of the actor.
TEST(SoloActorSetters, AReceivedLocomotionIsKeptAndEndsThePendingPlacement) {
    auto actor = lone();
    EXPECT_FALSE(actor->network_locomotion().has_value());
    actor->set_placement({1.0f, 0.0f, 2.0f, 1.0f}, 0.5f, 3.0f);
    // Raised by set_placement, which gives the drop to 0 after the receive its meaning.
    EXPECT_EQ(actor->navigation_state().ready, 1);
    actor->receive_network_locomotion({0.0f, 1.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 2);
    EXPECT_EQ(actor->navigation_state().ready, 0);
    ASSERT_TRUE(actor->network_locomotion().has_value());
    EXPECT_EQ(actor->network_locomotion()->vector, (tovik::Float4{0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(actor->network_locomotion()->first, 0.25f);
    EXPECT_EQ(actor->network_locomotion()->type, 2);
    // The fields compared below differ from those of the first record, so a leftover from it would
    // show.
    actor->receive_network_locomotion({0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, -1.0f, 0);
    EXPECT_EQ(actor->network_locomotion()->second, -1.0f);
    EXPECT_EQ(actor->network_locomotion()->type, 0);
}

TEST(SoloActorSetters, EmptyCallbackEmptiesTheMember) {
    auto actor = lone();
    EXPECT_FALSE(actor->can_ignite());
    tovik::SoloActorBurningCallbacks burning;
    burning.ignite = [] {};
    actor->set_burning_callbacks(std::move(burning));
    EXPECT_TRUE(actor->can_ignite());
    // The whole set is replaced, not merged: the default-constructed one holds no ignite callback,
    // so the earlier one is gone.
    actor->set_burning_callbacks({});
    EXPECT_FALSE(actor->can_ignite());
}

TEST(SoloActorWorldOperations, BodyPickupNoticeThroughTheWorldsCallbacks) {
    tovik::ActorWorld world = tovik::test::empty_world();
    world.add_player(SoloActorConfig{}, nullptr, std::nullopt, {}, true);
    auto& actor = world.actor(0);
    std::vector<std::uint64_t> noticed;
    actor.physical_state().response.standing = 1;
    actor.notify_body_pickup();  // nothing installed: ends quietly
    tovik::ActorCombatHostCallbacks callbacks;
    callbacks.body_pickup_test = [](std::uint64_t) { return true; };
    callbacks.body_pickup_notice = [&](std::uint64_t key) { noticed.push_back(key); };
    world.set_combat_host(std::move(callbacks));  // reaches actors made earlier
    actor.notify_body_pickup();
    // The key is 0x100000 plus the actor's index, here 0. The single entry also shows that the
    // earlier call, made with nothing installed, was not held back for later.
    EXPECT_EQ(noticed, std::vector<std::uint64_t>{0x100000});
}

TEST(SoloActorFrameRecords, DefaultsAndSelfMove) {
    tovik::SoloActorFrame frame;
    EXPECT_EQ(frame.look_target.word, 0xFFFFFFFFu);
    EXPECT_TRUE(frame.notes.empty());
    EXPECT_FALSE(frame.death_output);
    frame.notes = {"blendLand"};
    frame.note_codes = {19, 36};
    // Moving through an alias makes this a self-move. The standard library promises only an
    // unspecified state for a vector moved onto itself, so the checks below hold the record to
    // more than that: its lists must survive.
    tovik::SoloActorFrame& self = frame;
    frame = std::move(self);
    EXPECT_EQ(frame.notes, std::vector<std::string>{"blendLand"});
    EXPECT_EQ(frame.note_codes, (std::vector<std::int32_t>{19, 36}));

    const tovik::SoloActorFrameInput input;
    EXPECT_EQ(input.has_pad, 0);
    EXPECT_EQ(input.has_root_frame, 0);
    EXPECT_EQ(input.pad_move.stick_x, 0.0f);
}

TEST(SoloActorWorldOperations, ExchangeKeepsOnlyTheMessagesThatFollowTheSlot) {
    tovik::ActorWorld world = tovik::test::empty_world();
    RecordingAnimation first_model, second_model;
    RecordingController first, second;
    world.add_ai_actor(npc_config(), &first_model, {}, {&first}, true, {});
    const auto message = [](std::uint64_t sequence, std::uint32_t kind) {
        SoloActorSimulation::Impl::QueuedMessage made;
        made.sequence = sequence;
        made.kind = kind;
        return made;
    };
    // Messages of kinds 2 and 4 survive the rebuild, while 0, 11 and 16 are dropped. The waiting
    // queue and the delivery snapshot are both filtered, and the survivors keep their sequence and
    // kind.
    world.actor(0).impl().message_queue = {message(3, 0), message(5, 2), message(8, 11)};
    world.actor(0).impl().delivery_snapshot = {message(1, 16), message(2, 4)};
    world.rebuild(0, npc_config(), &second_model, {}, {&second}, true, {}, false);
    // Fetched after the rebuild, since a reference taken earlier could belong to the replaced
    // occupant.
    const auto& s = world.actor(0).impl();
    EXPECT_EQ(s.controller.ai, &second);
    // The back pointer has to name the slot's current occupant; a stale one would lead to the
    // actor that was exchanged.
    EXPECT_EQ(s.owner, &world.actor(0));
    ASSERT_EQ(s.message_queue.size(), 1u);
    EXPECT_EQ(s.message_queue[0].sequence, 5u);
    ASSERT_EQ(s.delivery_snapshot.size(), 1u);
    EXPECT_EQ(s.delivery_snapshot[0].kind, 4);
    EXPECT_EQ(world.key(0) >> 32, 2u);
}

}  // namespace solo_actor_operations_test
