/*
 * Builds one actor's simulation state from a configuration and a link to its world, and answers
 * reads, settings and lifecycle requests against it. The public class is a thin facade: the state
 * sits in a heap-allocated Impl that knows its facade through owner, so a rebuilt actor can take
 * over by swapping the two Impl pointers. Construction checks the input, then lays down health,
 * hotboxes, roots, heading, inventory record and checkpoint before it builds the hosts and
 * publishes the Impl. After that the world binds its resolver and callbacks, and activate and
 * deactivate switch the actor's presence on and off. Broken preconditions throw
 * std::runtime_error, while many optional callbacks are tested before use and skipped when empty.
 */
#include "solo_actor_simulation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_bounds.h"
#include "pose_matrix.h"
#include "rigid_placements.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_collision_world.h"
#include "sound_text.h"
#include "zh_math.h"

namespace tovik {

namespace {

// Used only together with kPi: yaw * 180 / kPi turns radians into degrees and yaw * (kPi / 180)
// turns them back, so 90 degrees becomes about 1.5708.
constexpr float kDegreesPerRadian = 180.0f;
constexpr float kPi = 3.14159265f;
// Armour given at construction to an actor without an AI controller, in place of the value from
// its population record.
constexpr std::int32_t kPlayerArmour = 250;
constexpr float kStopWaterDepth = 0.974f;

// Single exit for broken preconditions. Being noreturn, it lets callers go on after the check as
// if the condition held, without an else branch.
[[noreturn]] void solo_actor_simulation_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Rejects zero, negative values, NaN and both infinities. The constructor and set_step share it,
// so a stored step is always a finite positive number.
bool step_valid(float step) { return std::isfinite(step) && step > 0.0f; }

// The kinds of a queued message that belong to the actor they were queued to
// and do not follow its slot to a rebuilt actor.
bool solo_actor_simulation_stays_with_old_state(std::uint8_t kind) {
    return kind == 0 || kind == 11 || kind == 15 || kind == 16;
}

// Merges two queues of the same sort into theirs and leaves mine empty. It runs before the Impl
// pointers are swapped, so the merged list ends up with the facade that called exchange_state.
// Example: mine holds sequence 3 of kind 0 and sequence 5 of kind 2, theirs holds 4. Message 3 is
// dropped, and theirs becomes 4, 5.
void exchange_list(std::vector<SoloActorSimulation::Impl::QueuedMessage>& mine,
                   std::vector<SoloActorSimulation::Impl::QueuedMessage>& theirs) {
    // Filtering comes before the merge on purpose: only messages of the old state are dropped by
    // kind. Those already queued to the new state stay, whatever their kind.
    std::erase_if(mine,
                  [](const auto& m) { return solo_actor_simulation_stays_with_old_state(m.kind); });
    mine.insert(mine.end(), theirs.begin(), theirs.end());
    // Restores one delivery order across both sources. The sort is stable, so on equal sequence
    // numbers the messages from mine go first, each source keeping its own order.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    theirs = std::move(mine);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly
    // before the old state goes on using it.
    mine.clear();
}

}  // namespace

// ---- Impl ----

SoloActorSimulation::Impl::Impl(SoloActorSimulation& facade)
    : water_actors_view(&position), owner(&facade) {}

// Discards the whole physical state and makes a fresh one from the three body values saved at
// construction. Changes made to movement_state since then are lost, so activate has to apply its
// response level after this call, not before.
void SoloActorSimulation::Impl::reset_body() {
    movement_state = make_actor_physical_state(body_scalar, static_cast<std::uint8_t>(body_mode),
                                               body_flag != 0);
    // Undoes an earlier clear_movement_flag, so each body reset starts with the flag raised.
    movement_host_flag = 1;
}

// Derives the node weights from the number of skeleton nodes and then measures the bounds. Without
// an animation, or with one that has no node collection, it returns early and leaves the weights
// and bounds as they were.
void SoloActorSimulation::Impl::cache_node_weights() {
    if (animation == nullptr || !animation->has_node_collection()) return;
    node_weights = human_centroid_weights(animation->node_matrices().size());
    // The body point is measured now, not first at the end of the first
    // frame: the physics starts the body at it, and a body point that moved
    // from the root up to the body's centre after that frame would throw
    // the resting body upwards at 12 feet a second, a bounce the floor
    // spring never damps out (and on a slope a hitch every other step).
    refresh_bounds();
}

// Looks up an anchor by its root number: 0 floor, 1 edge, 2 ladder. The animation's own value
// wins; if there is no animation, or it has no value under that key, the stored root weight is the
// fallback. The number is used directly as an index and must be in range.
float SoloActorSimulation::Impl::anchor_value(std::size_t root) const {
    if (animation != nullptr) {
        // The length 4 is passed explicitly because the key is a plain run of bytes; a view built
        // from the pointer alone would search for a terminating zero.
        if (const auto value = animation->anchor_value(std::string_view(
                reinterpret_cast<const char*>(kActorRootKeys[root].data()), 4))) {
            return *value;
        }
    }
    return root_weights[root];
}

// Turns an actor key into an actor through the world's resolver. Before bind_world installs one
// the result is null, so callers must handle null as an ordinary answer.
SoloActorSimulation* SoloActorSimulation::Impl::resolve(std::uint64_t key) const {
    return world_resolver ? world_resolver(key) : nullptr;
}

// ---- Construction ----

std::unique_ptr<SoloActorSimulation> SoloActorSimulation::make_alone(
    SoloActorWorldLink link, const SoloActorConfig& config, SoloActorAnimation* animation,
    std::optional<ActorAnimationTuning> tuning, SoloActorControlFields control_fields,
    const SoloActorController& controller, bool present) {
    return std::unique_ptr<SoloActorSimulation>(
        new SoloActorSimulation(std::move(link), config, animation, std::move(tuning),
                                control_fields, controller, present));
}

SoloActorSimulation::SoloActorSimulation(SoloActorWorldLink link, const SoloActorConfig& config_in,
                                         SoloActorAnimation* animation,
                                         std::optional<ActorAnimationTuning> tuning,
                                         SoloActorControlFields control_fields,
                                         const SoloActorController& controller, bool present) {
    // The state is built in a local pointer and reaches impl_ only at the end. If a check throws,
    // the local pointer frees everything. Until then impl_ is not set, so code called from here
    // must work on the Impl and not through the facade's accessors.
    auto impl = std::make_unique<Impl>(*this);
    Impl& s = *impl;

    // A working copy, because a spawn transform overrides the position and yaw in it and the
    // caller's configuration must stay as it was.
    SoloActorConfig config = config_in;
    std::optional<TeleportPlacement> spawn;
    // A present spawn transform takes precedence over the configured position and yaw. The
    // position is read from elements 12 to 15, the last of the matrix's four groups of four. The
    // yaw comes back in radians and is converted, because the configuration holds degrees: a yaw
    // of 1.5708 is stored as about 90.
    if (config.spawn_transform.present != 0) {
        spawn = teleport_placement(config.spawn_transform.rows);
        const Matrix16& m = config.spawn_transform.rows;
        config.position = {m[12], m[13], m[14], m[15]};
        config.yaw_degrees = spawn->yaw * kDegreesPerRadian / kPi;
    }

    // Both or neither: a model without tuning fails just as tuning without a model does.
    if (tuning.has_value() != (animation != nullptr))
        solo_actor_simulation_fail("Animation model and tuning go together");
    if (!step_valid(config.step)) solo_actor_simulation_fail("Simulation step must be positive");
    if (!link.collision_world) solo_actor_simulation_fail("Solo actor: no collision world");

    s.collision_world = std::move(link.collision_world);
    s.handle = link.handle;
    s.second_handle = link.second_handle;
    // Random state and frame counter are replaced only when the world supplies them; on null the
    // Impl keeps the pointers it already has. A supplied pointer is shared with the world, not
    // copied, so it must stay valid for as long as the actor uses it.
    if (link.random_state != nullptr) s.random_state = link.random_state;
    if (link.frame_counter != nullptr) s.frame_counter = link.frame_counter;
    // The world's water manager is usable only with its actor view and sink, so the three are
    // taken as a set. Without a manager none of the three is replaced, even if the link carries a
    // view or a sink.
    if (link.water_effects != nullptr) {
        if (link.water_actors == nullptr || link.water_sink == nullptr)
            solo_actor_simulation_fail(
                "Solo actor: the world's water manager without its actor view and sink");
        s.water_effects = link.water_effects;
        s.water_actors = link.water_actors;
        s.water_sink = link.water_sink;
    }

    s.controller = controller;
    s.present = present ? 1 : 0;

    // Read from the adjusted configuration, so with a spawn transform these hold the spawn's
    // position and yaw and not the ones the caller wrote beside it.
    s.start_position = config.position;
    s.start_yaw_degrees = config.yaw_degrees;
    s.body_scalar = config.body_scalar;
    s.body_mode = config.body_mode;
    s.body_flag = config.body_flag;
    s.step = config.step;
    s.hotbox_records = config.hotbox_records;
    s.hotbox_side_tables = config.hotbox_side_tables;
    s.population_parameters = config.population_parameters;
    s.health_flag = config.health_flag;
    s.start_value = config.start_value;
    s.spawn_transform = config.spawn_transform;
    s.animation = animation;
    s.tuning = std::move(tuning);
    s.control_fields = control_fields;

    // Health.
    const bool has_population = config.population_parameters.present != 0;
    // An actor without a model may lack population parameters, and its health then keeps its
    // default state. With a model they are mandatory, since there would be no source for its
    // health and armour.
    if (animation != nullptr && !has_population)
        solo_actor_simulation_fail(
            "Solo actor: the population record's health/armor words "
            "(SoloActorConfig::population_parameters) are required with an animation model");
    if (animation != nullptr || has_population) {
        s.health = make_actor_health(config.population_parameters.health,
                                     config.population_parameters.armour);
        // Must follow make_actor_health, which would otherwise replace the player's armour again.
        // Actors with an AI controller keep the armour from their population record.
        if (controller.ai == nullptr) s.health.reset_armour(kPlayerArmour);
        // The flag is optional: when the configuration leaves it out, the voice setting made along
        // with the health stays.
        if (config.health_flag) s.health.female_voice = *config.health_flag;
    }

    s.hotboxes = build_hotbox_registry(s.hotbox_records, 1, s.hotbox_side_tables);

    // Root attachments: the floor root at the start placement, then the edge
    // and ladder roots.
    RootPlacement floor;
    // Both branches place the floor root, but from different sources: the spawn already has a
    // rotation and position, while the configured yaw must first be turned into a quaternion.
    if (spawn) {
        check_root_vector(floor, spawn->placement.rotation, spawn->placement.position);
    } else {
        const float yaw = config.yaw_degrees * (kPi / kDegreesPerRadian);
        // A quaternion for a turn about the z axis holds the sine and cosine of half the angle.
        // For a yaw of 90 degrees the half angle is 45, giving (0, 0, 0.707, 0.707).
        const float half = yaw * 0.5f;
        check_root_vector(floor, {0.0f, 0.0f, zh_math::sinf(half), zh_math::cosf(half)},
                          config.position);
    }
    // The slot order is a contract: 0 is the floor, 1 the edge, 2 the ladder. The keys registered
    // below and the pose accessors further down rely on the same numbering.
    s.root_indexes[0] = s.roots.add(floor);
    s.root_indexes[1] = s.roots.add(RootPlacement{});
    s.root_indexes[2] = s.roots.add(RootPlacement{});
    for (std::size_t r = 0; r < 3; ++r) s.roots.keys[kActorRootKeys[r]] = s.root_indexes[r];
    s.movement_flags = 1;
    s.requested_selector = 0;
    s.pad_flag_word = 1;

    // Heading at the start yaw.
    s.heading.curve = AngleCurve::make(15.0f);
    // The heading is kept in radians, unlike config.yaw_degrees. The spawn's yaw is used directly,
    // which avoids a round trip through degrees.
    s.heading.headings.push_back(spawn ? spawn->yaw
                                       : config.yaw_degrees * (kPi / kDegreesPerRadian));
    // One live mark is pushed for the one heading, so that both lists have an entry at the same
    // index.
    s.heading.live.push_back(1);

    const RootTransform floor_pose{floor.rotation, floor.position};
    // The model's floor anchor gets the same rotation and position as floor root 0, so model and
    // root start from one placement.
    if (animation != nullptr) animation->set_anchor_pose("flor", floor_pose, true);

    s.receiver_state.set_action_priority(0, true);
    // The actor starts with its inventory's slot record: the inventory handle
    // 1 every host member is addressed with, six empty slots, nothing held or
    // put away, the level word -1. A carry's holster and the receivers' held
    // item operations need it resolved. No inventory action runs in an
    // empty inventory, so its activity byte is a known 0 until a combat
    // inventory's view says otherwise (an object action's motions read it
    // in a level without --combat).
    {
        ActorAnimationReceiverState& r = s.receiver_state;
        r.activity = 0;
        r.activity_known = 1;
        r.inventory = 1;
        r.slots.fill(ActorInventorySlot{});
        r.selection = ActorAnimationReceiverState::kNoSelection;
        r.hidden_selection = ActorAnimationReceiverState::kNoSelection;
        r.busy = 0;
        r.counters = {};
        r.pending_slot = -1;
        r.held_item_active = 0;
        r.inventory_view = 1;
    }
    s.receiver_pad_flag = 0;
    s.receiver_state.controlled = 1;

    if (animation != nullptr) {
        // The sink handed to the animation holds only a weak reference, so an effect that arrives
        // after the Impl is destroyed finds nothing and is dropped. It points to the Impl and not
        // to the facade: the Impl keeps its address when exchange_state swaps facades, so effects
        // still reach the state they belong to.
        s.motion_effect_target = std::make_shared<Impl*>(&s);
        std::weak_ptr<Impl*> target = s.motion_effect_target;
        animation->set_motion_sink([target](const MotionEffect& effect,
                                            const MotionDeliveryView& view) {
            if (const auto state = target.lock()) (*state)->receive_motion_effect(effect, view);
        });
    }

    // The live and published positions start out equal, so position() gives the start placement
    // before any frame has run.
    s.position = config.position;
    s.published_position = config.position;

    // Taken after the health block, since the checkpoint must record the final starting values,
    // including the player's armour. The cast drops any fraction: 99.9 is recorded as 99.
    const std::int32_t hit_points = static_cast<std::int32_t>(s.health.hit_points);
    if (spawn) {
        s.checkpoint = checkpoint_from_spawn(config.spawn_transform.rows, hit_points,
                                             s.health.armour);
    } else {
        // Without a spawn matrix, an equivalent one is made from the floor root. The pose lists
        // the rotation's four components first and the position's four after them.
        const RigidPose pose{floor.rotation[0], floor.rotation[1], floor.rotation[2],
                             floor.rotation[3], floor.position[0], floor.position[1],
                             floor.position[2], floor.position[3]};
        s.checkpoint = checkpoint_from_spawn(pose_matrix(pose), hit_points, s.health.armour);
    }

    s.reset_body();
    // An actor that starts absent is not measured here; activate does it when the actor appears.
    if (present) s.cache_node_weights();

    s.link_water_effects = link.water_effects;
    s.build_hosts();

    impl_ = std::move(impl);
}

// Cuts the links from outside before the state goes away. Whoever still shares the timed event
// receiver or the delivery cell then finds null in it instead of a pointer to a destroyed actor.
// The Impl is released last.
SoloActorSimulation::~SoloActorSimulation() {
    if (impl_) impl_->detached = 1;
    if (timed_event_receiver_) timed_event_receiver_->actor = nullptr;
    if (delivery_cell_) *delivery_cell_ = nullptr;
    delivery_cell_.reset();
    impl_.reset();
}

// ---- What the world uses ----

void SoloActorSimulation::set_movement_host(ActorMovementWorldHost* host) {
    // Only the pointer is kept, so the host must outlive its use by this actor.
    impl_->world_movement_host = host;
}

// Sends a line to the installed sink alone, or to standard output when there is none. Standard
// output is flushed after each line, so the text is out even if the program stops right
// afterwards.
void SoloActorSimulation::Impl::log_line(std::string_view line) const {
    if (log_sink) {
        log_sink(line);
        return;
    }
    std::cout << line << '\n' << std::flush;
}

void SoloActorSimulation::set_log_sink(std::function<void(std::string_view)> sink) {
    impl_->log_sink = std::move(sink);
}

void SoloActorSimulation::set_state_report(std::function<void(std::uint8_t, std::uint8_t)> report) {
    impl_->state_report = std::move(report);
}

// Gives the actor its access to other actors and to the combat callbacks. The resolver is owned,
// but combat_host is only pointed to: its table must stay alive, and changes made to it later are
// seen here.
void SoloActorSimulation::bind_world(Resolver resolver,
                                     const ActorCombatHostCallbacks* combat_host) {
    impl_->world_resolver = std::move(resolver);
    impl_->combat_host = combat_host;
}

// Applies the constructor's rule to later changes; on a bad value it throws and keeps the old
// step. take_traversal_slot demands equal steps, so actors that may replace one another have to be
// changed together.
void SoloActorSimulation::set_step(float step) {
    if (!step_valid(step)) solo_actor_simulation_fail("Simulation step must be positive");
    impl_->step = step;
}

// Severs the same outside links as the destructor but keeps the state, so the accessors go on
// working. The mark is stored in the Impl, while the receiver and the cell belong to the facade
// and do not move with exchange_state.
void SoloActorSimulation::detach() {
    impl_->detached = 1;
    if (timed_event_receiver_) timed_event_receiver_->actor = nullptr;
    if (delivery_cell_) *delivery_cell_ = nullptr;
}

bool SoloActorSimulation::detached() const { return impl_->detached != 0; }

// Lets this facade take over the state of a rebuilt actor while pointers to the facade stay good.
// Pending messages are moved into the other state first; after the swap that state belongs to this
// facade, and the old one, with both lists empty, belongs to other.
void SoloActorSimulation::exchange_state(SoloActorSimulation& other) {
    // During a step the running code still works on this Impl, and swapping it away would let the
    // rest of the step act on a state that no longer belongs to this facade.
    if (impl_->in_step != 0)
        solo_actor_simulation_fail(
            "Actor world: an actor rebuilt during its own phase (001b8130 from its own handler) "
            "is not hosted");
    exchange_list(impl_->message_queue, other.impl_->message_queue);
    exchange_list(impl_->delivery_snapshot, other.impl_->delivery_snapshot);
    std::swap(impl_, other.impl_);
    // Each Impl points back at its facade, and the swap does not touch those pointers. Without
    // these two assignments, each state would report to the wrong actor.
    impl_->owner = this;
    other.impl_->owner = &other;
}

// Hands the frame record of the current traversal to a replacement actor. All three conditions are
// checked before anything changes, so a failure leaves both actors and the frame untouched.
void SoloActorSimulation::take_traversal_slot(SoloActorSimulation& replacement,
                                              SoloActorFrame& frame,
                                              const SoloActorFrameInput& input) {
    if (impl_->in_step != 0)
        solo_actor_simulation_fail(
            "Actor world: an actor rebuilt during its own phase (001b8130 from its own handler) "
            "is not hosted");
    // The caller must pass the very record this actor is filling; the test compares addresses, not
    // contents.
    if (impl_->current_frame != &frame)
        solo_actor_simulation_fail(
            "Actor world: the rebuilt actor's frame is not its traversal slot");
    if (!(impl_->step == replacement.impl_->step))
        solo_actor_simulation_fail("Actor world: every actor steps with the world's elapsed time");
    impl_->current_frame = nullptr;
    // The record is cleared so that results the old actor had already written are not taken for
    // the replacement's.
    frame = SoloActorFrame{};
    replacement.impl_->current_frame = &frame;
    // The replacement starts with the buttons that are held now as its previous input.
    replacement.impl_->last_foot = input.held;
}

// ---- Lifecycle ----

void SoloActorSimulation::activate(bool run_callback) {
    Impl& s = *impl_;
    // Raises the response level for a controlled actor whose controller view begins with a nonzero
    // byte. Without an AI controller the view is {1, 0, 0}, so there the controlled flag alone
    // decides.
    const auto player_body_mode = [&] {
        if (s.receiver_state.controlled != 0 && controller_view()[0] != 0)
            s.movement_state.response.response_level = 3;
    };
    if (s.present != 0 && s.deactivated == 0) {
        if (!s.receivers.activation_hook)
            solo_actor_simulation_fail(
                "Solo actor: activation of a present actor needs the +3314 recreation and "
                "001977f0 (set_activation_hook)");
        // Rebuilding the body would overwrite the record of the water the actor is in, so a
        // present actor is refused while a water height is stored. This comes before reset_body,
        // which would erase the evidence.
        if (s.movement_state.response.water_height != kNoHeight)
            solo_actor_simulation_fail(
                "Solo actor: activation of a present actor leaks the old +3310 with its water "
                "effect (not hosted)");
        s.reset_body();
        player_body_mode();
    } else if (s.deactivated != 0) {
        if (!s.receivers.activation_hook)
            solo_actor_simulation_fail(
                "Solo actor: re-activation needs the +3314 recreation and 001977f0 "
                "(set_activation_hook)");
        s.reset_body();
        player_body_mode();
        s.deactivated = 0;
    }
    s.center_from_model = 1;
    s.has_backpack = 1;
    if (s.receivers.activation_hook) {
        // The hook's result is kept for later, and the receivers' pad flag is dropped only when a
        // hook ran.
        s.activation_byte = s.receivers.activation_hook();
        if (s.receiver_pad_flag) s.receiver_pad_flag = 0;
    }
    // Presence is set and the body measured before observers, the AI controller and the callback
    // run, so all of them see the finished state. run_callback suppresses only the last of them.
    s.present = 1;
    s.cache_node_weights();
    if (s.receivers.presence_observer) s.receivers.presence_observer(true);
    if (s.controller.ai != nullptr) s.controller.ai->activated(*this);
    if (run_callback && s.receivers.activation_callback) s.receivers.activation_callback();
}

// Marks the actor absent, then tells the presence observer, the hook and the AI controller, in
// that order. The deactivated mark sends the next activate down the route that rebuilds the body.
void SoloActorSimulation::deactivate(bool run_hook) {
    Impl& s = *impl_;
    s.present = 0;
    s.deactivated = 1;
    if (s.receivers.presence_observer) s.receivers.presence_observer(false);
    if (run_hook) {
        if (s.receivers.deactivation_hook) {
            s.receivers.deactivation_hook();
        } else if (s.receivers.activation_hook) {
            solo_actor_simulation_fail(
                "Solo actor: 001b5190's 00185d40 effect slots are not hosted "
                "(set_deactivation_hook)");
        }
    }
    if (s.controller.ai != nullptr) s.controller.ai->deactivated(*this);
    // activate raises this flag and the block lowers it, so a second deactivate in a row does not
    // stop the water effect twice.
    if (s.center_from_model != 0) {
        const float water = s.movement_state.response.water_height;
        if (water != kNoHeight) {
            // A stored water height must come with the probe result it was taken from; a height on
            // its own means the two have drifted apart.
            if (s.movement_state.response.water_probe.found == 0)
                solo_actor_simulation_fail(
                    "Solo actor: 001e98f0 reads +1a8 without a retained water triangle");
            if (water - s.position[2] > kStopWaterDepth)
                s.water_effects->stop(static_cast<std::uint32_t>(s.handle), *s.water_actors,
                                      *s.water_sink);
        }
        s.center_from_model = 0;
    }
    s.has_backpack = 0;
}

// ---- Read accessors ----

ActorAnimationReceiverState& SoloActorSimulation::status_record() { return impl_->receiver_state; }
// Copies a combat inventory's view into the receivers' record. The activity is written after the
// copy so that it comes from weapons_blocked alone. With no value it becomes 0 and is marked
// unknown, which readers must tell apart from a known 0.
void SoloActorSimulation::set_inventory_view(const ActorAnimationReceiverState& view,
                                             std::optional<std::uint8_t> weapons_blocked) {
    ActorAnimationReceiverState& record = impl_->receiver_state;
    record.take_inventory_view(view);
    record.activity = weapons_blocked.value_or(0);
    record.activity_known = weapons_blocked ? 1 : 0;
    record.inventory_view = 1;
}
PlayerButtonState& SoloActorSimulation::button_state() { return impl_->button_state; }
std::uint8_t SoloActorSimulation::controlled() const { return impl_->receiver_state.controlled; }
std::uint8_t SoloActorSimulation::present() const { return impl_->present; }
std::uint8_t SoloActorSimulation::stun_immune() const { return impl_->stun_immune; }
void SoloActorSimulation::set_stun_immune(std::uint8_t value) { impl_->stun_immune = value; }
void SoloActorSimulation::mark_gassed() { impl_->gassed = 1; }
std::uint8_t SoloActorSimulation::gassed() const { return impl_->gassed; }
std::uint8_t SoloActorSimulation::flag_346d() const { return impl_->flag_346d; }
void SoloActorSimulation::set_flag_346d(std::uint8_t value) { impl_->flag_346d = value; }

// Needs all three conditions: switched on, present and not retired. set_enabled alone therefore
// does not make this true.
bool SoloActorSimulation::enabled() const {
    return impl_->enabled != 0 && impl_->present != 0 && impl_->retired == 0;
}

std::array<std::uint8_t, 3> SoloActorSimulation::root() const {
    return {impl_->enabled, impl_->present, impl_->retired};
}

std::uint8_t SoloActorSimulation::center_from_model() const { return impl_->center_from_model; }
std::uint8_t SoloActorSimulation::has_backpack() const { return impl_->has_backpack; }
std::uint8_t SoloActorSimulation::second_pad_byte() const { return impl_->pad_bytes[1]; }
ActorCheckpoint& SoloActorSimulation::checkpoint() { return impl_->checkpoint; }
Float4 SoloActorSimulation::current_position() const { return impl_->position; }

Float4 SoloActorSimulation::position() const {
    const Impl& s = *impl_;
    // Outside a frame the published position is always the answer. Inside one, the live position
    // is used until a position has been published, and from then on the published one.
    return s.has_published_position != 0 || s.inside_frame == 0 ? s.published_position
                                                                 : s.position;
}

std::uint8_t SoloActorSimulation::has_published_position() const {
    return impl_->has_published_position;
}

Float4 SoloActorSimulation::center_position() const {
    const Impl& s = *impl_;
    // The flag is raised by activate and lowered by deactivate, so an actor that is not active
    // reports its plain position without the offset.
    if (s.center_from_model == 0) return position();
    // The first source available wins: an explicit override, then node 0 as stored by a teleport,
    // then the model's node 0, then the live position. The centre offset is added to whichever was
    // chosen, in all four components.
    const Float4 base = s.center_override    ? *s.center_override
                        : s.teleported_node0 ? *s.teleported_node0
                        : s.animation != nullptr ? s.animation->node_position(0)
                                                 : s.position;
    return {base[0] + s.center_offset[0], base[1] + s.center_offset[1],
            base[2] + s.center_offset[2], base[3] + s.center_offset[3]};
}

SoloActorSimulation::Pose SoloActorSimulation::root_pose() {
    const Impl& s = *impl_;
    // While the actor is carried, the carrier's placement replaces the floor root. The root matrix
    // accessors below do not make this distinction and read their root directly.
    if (s.carried != 0) {
        const Float4& r = s.carried_rotation;
        const Float4& p = s.carried_position;
        return {r[0], r[1], r[2], r[3], p[0], p[1], p[2], p[3]};
    }
    const RootPlacement& floor = s.roots.entry(s.root_indexes[0]).placement;
    const Float4& r = floor.rotation;
    const Float4& p = floor.position;
    return {r[0], r[1], r[2], r[3], p[0], p[1], p[2], p[3]};
}

RootTransform SoloActorSimulation::root_matrix() {
    return impl_->roots.world_transform(impl_->root_indexes[0]);
}

RootTransform SoloActorSimulation::edge_root_matrix() {
    return impl_->roots.world_transform(impl_->root_indexes[1]);
}

RootTransform SoloActorSimulation::ladder_root_matrix() {
    return impl_->roots.world_transform(impl_->root_indexes[2]);
}

Float4 SoloActorSimulation::world_transform() {
    const Impl& s = *impl_;
    // Early in a frame the position is still in motion, and a result would mix old and new values.
    // Callers must wait until the physical response has been published; outside a frame there is
    // no such limit.
    if (s.inside_frame != 0 && s.response_published == 0)
        solo_actor_simulation_fail(
            "Solo actor: the actor's +e4 inside its frame before the physical response "
            "publishes");
    const Float4 rotation = s.carried != 0 ? s.carried_rotation
                                           : s.roots.entry(s.root_indexes[0]).placement.rotation;
    const Float4 at = position();
    const RigidPose pose{rotation[0], rotation[1], rotation[2], rotation[3],
                         at[0],       at[1],       at[2],       at[3]};
    // The body point is local to the actor, so it is rotated and moved by the pose to give a point
    // in the world.
    return transform_vec4(pose_matrix(pose), s.body_point);
}

std::array<float, 6> SoloActorSimulation::body_shape() const { return impl_->bounds; }
std::array<std::uint32_t, 3>& SoloActorSimulation::held_item() { return impl_->held_item_words; }
SoloActorControlFields& SoloActorSimulation::control_fields() { return impl_->control_fields; }
std::array<std::uint32_t, 3>& SoloActorSimulation::action_words() { return impl_->action_words; }
ActorPhysicalFrameState& SoloActorSimulation::physical_state() { return impl_->movement_state; }

ActorAiController::ControllerView SoloActorSimulation::controller_view() const {
    const Impl& s = *impl_;
    // An actor without an AI, or one whose controller is suppressed by set_remote_plane, reports
    // this fixed view and the AI is not asked.
    if (s.controller.ai == nullptr || s.controller_suppressed != 0) return {1, 0, 0};
    return s.controller.ai->controller_view();
}

bool SoloActorSimulation::is_player() const { return impl_->controller.ai == nullptr; }
std::uint64_t SoloActorSimulation::handle() const { return impl_->handle; }
std::uint64_t SoloActorSimulation::second_handle() const { return impl_->second_handle; }
// Reads the counter through its pointer on each call, so with a counter shared by the world the
// value advances without any call to this actor.
std::uint32_t SoloActorSimulation::state_serial() const { return *impl_->frame_counter; }
std::uint32_t SoloActorSimulation::respawn_stamp() const { return impl_->respawn_stamp; }
ActorLevelEndState& SoloActorSimulation::level_end_state() { return impl_->level_end_state; }
ActorFader& SoloActorSimulation::fader() { return impl_->fader; }
std::uint8_t SoloActorSimulation::pickupable() const { return impl_->pickupable; }
std::uint8_t SoloActorSimulation::flag_346c() const { return impl_->flag_346c; }
std::uint32_t SoloActorSimulation::player_deaths_counter() const { return impl_->player_deaths; }
std::uint8_t SoloActorSimulation::has_disguise() const { return impl_->has_disguise; }
std::int32_t SoloActorSimulation::weapon_slot() const { return impl_->pad_selector; }
float SoloActorSimulation::step() const { return impl_->step; }
SoloCollisionWorld& SoloActorSimulation::collision_world() { return *impl_->collision_world; }

// An unknown key gives an empty optional, which keeps it distinct from a key stored with the value
// 0.
std::optional<std::uint64_t> SoloActorSimulation::world_object(std::uint64_t key) const {
    const auto found = impl_->world_objects.find(key);
    if (found == impl_->world_objects.end()) return std::nullopt;
    return found->second;
}

// The flags are stored in reverse: type 0 sits at index 2 and type 2 at index 0. set_script_flag
// writes with 2 - type, so both sides must change together.
std::uint8_t SoloActorSimulation::script_flag_0() const { return impl_->script_flags[2]; }
std::uint8_t SoloActorSimulation::script_flag_1() const { return impl_->script_flags[1]; }
std::uint8_t SoloActorSimulation::script_flag_2() const { return impl_->script_flags[0]; }

std::span<const Matrix16> SoloActorSimulation::node_matrices() const {
    // The node accessors throw without a model rather than return an empty or zero result that
    // could pass for a real pose.
    if (impl_->animation == nullptr)
        solo_actor_simulation_fail(
            "The simulation has no animation model for skeleton node matrices");
    return impl_->animation->node_matrices();
}

Matrix16 SoloActorSimulation::node_matrix(std::int32_t index) const {
    if (impl_->animation == nullptr)
        solo_actor_simulation_fail(
            "The simulation has no animation model for skeleton node matrices");
    return impl_->animation->node_matrix(index);
}

Float4 SoloActorSimulation::node_position(std::int32_t index) const {
    if (impl_->animation == nullptr)
        solo_actor_simulation_fail(
            "The simulation has no animation model for skeleton node positions");
    return impl_->animation->node_position(index);
}

// True only if none of the three roots, floor, edge and ladder, is bound; the search ends at the
// first bound one.
bool SoloActorSimulation::roots_unbound() {
    for (const std::uint64_t index : impl_->root_indexes)
        if (impl_->roots.is_bound(index)) return false;
    return true;
}

bool SoloActorSimulation::can_ignite() const {
    return static_cast<bool>(impl_->receivers.burning.ignite);
}

ActorWorldStack& SoloActorSimulation::active_world_objects() { return impl_->world_stack; }

void SoloActorSimulation::visit_button_state(
    std::int32_t value, const std::function<void(std::int32_t, PlayerButtonState&)>& callback) {
    callback(value, impl_->button_state);
}

float SoloActorSimulation::anchor_value(std::size_t root) const {
    return impl_->anchor_value(root);
}

std::uint8_t SoloActorSimulation::movement_host_flag() const { return impl_->movement_host_flag; }
HotboxRegistry& SoloActorSimulation::hotboxes() { return impl_->hotboxes; }
std::uint8_t SoloActorSimulation::logic_flag() const { return impl_->logic_flag; }
std::uint8_t SoloActorSimulation::frame_mark_byte() const { return impl_->frame_mark_byte; }
std::uint8_t SoloActorSimulation::pad_state_byte() const { return impl_->pad_state_byte; }
std::int32_t SoloActorSimulation::movement_word() const { return impl_->movement_word; }
std::uint32_t& SoloActorSimulation::event_word() { return impl_->event_word; }
std::uint8_t SoloActorSimulation::network_word() const { return impl_->network_word; }
std::int32_t SoloActorSimulation::combat_word() const { return impl_->combat_word; }
// Follows relation holders from actor to actor and returns the handle of the last one reached. If
// C is held by B and B by A, asking C gives A's handle. An actor without a relation returns its
// own.
std::uint64_t SoloActorSimulation::relation_root() const {
    const SoloActorSimulation* current = this;
    int links = 0;
    while (current->impl_->has_relation != 0) {
        // Bounds the walk, since a ring of holders would never end. An actor recorded as its own
        // holder also runs into this limit, because each turn stays on the same actor.
        if (links > 64) solo_actor_simulation_fail("Solo actor: a relation cycle (001e8ca0)");
        const Impl& s = *current->impl_;
        const SoloActorSimulation* holder =
            s.relation_holder == s.handle ? current : s.resolve(s.relation_holder);
        // A holder the resolver no longer knows ends the walk quietly, and the last actor that was
        // found counts as the root.
        if (holder == nullptr) break;
        current = holder;
        ++links;
    }
    return current->impl_->handle;
}

ActorAiController* SoloActorSimulation::ai_controller() const { return impl_->controller.ai; }

// ---- Plain setters ----

void SoloActorSimulation::set_enabled(std::uint8_t value) { impl_->enabled = value; }

void SoloActorSimulation::set_controlled(std::uint8_t value) {
    impl_->receiver_state.controlled = value;
}

void SoloActorSimulation::set_second_pad_byte(std::uint8_t value) { impl_->pad_bytes[1] = value; }
void SoloActorSimulation::set_has_disguise(std::uint8_t value) { impl_->has_disguise = value; }
void SoloActorSimulation::set_pickupable(std::uint8_t value) { impl_->pickupable = value; }
void SoloActorSimulation::set_flag_346c(std::uint8_t value) { impl_->flag_346c = value; }
void SoloActorSimulation::count_player_death() { ++impl_->player_deaths; }
void SoloActorSimulation::set_script_parameter(float value) { impl_->script_parameter = value; }

// Switches the component on only if the model has both gait groups, 0 and 5. The result is the
// current state and not whether this call changed it: once on, it stays on and later calls return
// true.
bool SoloActorSimulation::add_footstep_component() {
    Impl& s = *impl_;
    if (s.animation != nullptr && s.animation->has_gait_group(0) && s.animation->has_gait_group(5))
        s.has_footstep_component = 1;
    return s.has_footstep_component != 0;
}
void SoloActorSimulation::set_fire_heat(std::int32_t value) { impl_->health.fire_damage = value; }
void SoloActorSimulation::set_fireproof(std::uint8_t value) { impl_->health.fire_immune = value; }
void SoloActorSimulation::set_killed(std::uint8_t value) { impl_->health.knocked_out = value; }

ActorHealth& SoloActorSimulation::health() { return impl_->health; }

// Not a stored value: it is worked out on each call from the health and the receivers' top action,
// so a change in either can alter the result.
std::uint8_t SoloActorSimulation::life_state() const {
    return static_cast<std::uint8_t>(impl_->health.life_state(impl_->receiver_state.top_action));
}

// Sets hit points to their maximum and nothing else; armour and the knocked-out mark stay as they
// are.
void SoloActorSimulation::restore_health() {
    impl_->health.hit_points = static_cast<float>(impl_->health.max_hit_points);
}

void SoloActorSimulation::set_health(float hit_points) { impl_->health.hit_points = hit_points; }

void SoloActorSimulation::set_armour(std::int32_t armour, std::int32_t max_armour) {
    impl_->health.armour = armour;
    impl_->health.max_armour = max_armour;
}

// The value is stored before the notifier runs, so a notifier that reads the actor back sees the
// new state. It is called on every set, even when the value did not change.
void SoloActorSimulation::set_invulnerable(std::uint8_t value) {
    Impl& s = *impl_;
    s.health.invulnerable = value;
    if (s.receivers.network_burning_notifier)
        s.receivers.network_burning_notifier(value != 0, s.receiver_state.controlled);
}

void SoloActorSimulation::set_burning(std::uint8_t value) { impl_->health.no_ignition = value; }

void SoloActorSimulation::set_level_end_pair(std::uint8_t first, std::uint8_t second) {
    impl_->level_end_state.state = first;
    impl_->level_end_state.previous_state = second;
}

void SoloActorSimulation::set_multiplayer_flag(std::uint8_t value) {
    impl_->multiplayer_flag = value;
}

void SoloActorSimulation::set_turn_flags(std::uint32_t bits, bool on) {
    impl_->set_turn_flags(bits, on);
}

// Records a request and replaces any earlier one whole. The facing is stored as (-sin yaw, cos
// yaw): yaw 0 gives (0, 1) and a quarter turn gives about (-1, 0). set_control and
// receive_network_locomotion withdraw the request by clearing its flag.
void SoloActorSimulation::set_placement(const Float4& position, float yaw, float value) {
    Impl::PlacementRequest request;
    request.flag = 1;
    request.position = position;
    request.yaw = yaw;
    request.minus_sin_yaw = -zh_math::sinf(yaw);
    request.cos_yaw = zh_math::cosf(yaw);
    request.value = value;
    impl_->placement_request = request;
}

void SoloActorSimulation::set_network_motion(const Float4& motion) { impl_->network_motion = motion; }

void SoloActorSimulation::receive_network_locomotion(const Float4& vector, float first, float second,
                                                     std::uint8_t type) {
    impl_->network_locomotion = NetworkLocomotion{vector, first, second, type};
    // Newer locomotion overrides a placement that is still waiting. Only the flag is cleared, so
    // the other fields of the request keep old values and mean nothing while it is 0.
    impl_->placement_request.flag = 0;
}

std::optional<SoloActorSimulation::NetworkLocomotion> SoloActorSimulation::network_locomotion() const {
    return impl_->network_locomotion;
}
std::optional<Float4> SoloActorSimulation::network_motion() const { return impl_->network_motion; }
std::uint32_t SoloActorSimulation::network_stamp() const { return impl_->network_stamp; }

void SoloActorSimulation::apply_network_stamp(std::uint32_t stamp) {
    // The stamp only moves forward: after 7, a late 5 is ignored, as is a second 7.
    if (stamp > impl_->network_stamp) impl_->network_stamp = stamp;
}

std::uint8_t SoloActorSimulation::npc_record_state_byte() const { return impl_->npc_record_state_byte; }
void SoloActorSimulation::set_npc_record_state_byte(std::uint8_t value) { impl_->npc_record_state_byte = value; }

SoloActorSimulation::LocomotionRecord& SoloActorSimulation::locomotion() { return impl_->locomotion; }
std::uint8_t SoloActorSimulation::net_byte_31b5() const { return impl_->net_byte_31b5; }
void SoloActorSimulation::set_net_byte_31b5(std::uint8_t value) { impl_->net_byte_31b5 = value; }
void SoloActorSimulation::set_net_byte_33a5(std::uint8_t value) { impl_->health.knocked_out = value; }
std::array<std::uint8_t, 2> SoloActorSimulation::paired_state_bytes() const { return impl_->paired_state_bytes; }
void SoloActorSimulation::set_paired_state_bytes(std::uint8_t value) { impl_->paired_state_bytes = {value, value}; }
std::uint8_t SoloActorSimulation::network_state_byte() const { return impl_->network_word; }

// Stores movement control and returns the turn byte derived from the type. Type 1 always turns.
// Type 2 turns only while the heading flag is set, the speed is exactly 0 and the turn is more
// than 0.0001 either way. With the flag set, speed 0 and turn -0.5 give 1, but speed 0.1 gives 0.
// Other types give 0.
std::uint8_t SoloActorSimulation::set_control(const Float4& vector, float a, float b,
                                              std::uint8_t type) {
    Impl& s = *impl_;
    s.control_fields.vector = vector;
    s.control_fields.speed = a;
    s.control_fields.turn = b;
    std::uint8_t turn = 0;
    if (type == 1) {
        turn = 1;
    } else if (type == 2) {
        // Written as a negated comparison, so a NaN turn counts as above the threshold; a plain
        // greater-than would treat it as no turn.
        const bool above = !(std::fabs(b) <= 0.0001f);
        turn = s.heading_flag != 0 && a == 0.0f && above ? 1 : 0;
    }
    s.control_fields.turn_byte = turn;
    // Direct control takes over from a placement request that is still waiting.
    s.placement_request.flag = 0;
    return turn;
}

void SoloActorSimulation::set_remote_plane(const Float4& plane) {
    impl_->remote_plane = plane;
    // From here on controller_view gives the fixed answer even for an actor that has an AI
    // controller.
    impl_->controller_suppressed = 1;
}

void SoloActorSimulation::clear_movement_flag() { impl_->movement_host_flag = 0; }

void SoloActorSimulation::set_script_flag(std::uint8_t type, std::uint8_t value,
                                          bool from_network) {
    // Types above 2 are ignored without an error. The check also protects the index 2 - type,
    // which would otherwise wrap round.
    if (type > 2) return;
    Impl& s = *impl_;
    s.script_flags[2 - type] = value;
    // Reports the change only in a network game, and not when it came from the network itself;
    // reporting those too would send them back again.
    if (s.network_game != 0 && !from_network && s.state_report) s.state_report(type, value);
}

void SoloActorSimulation::post_script_message(std::uint8_t type, std::uint8_t value,
                                              std::uint8_t suppress) {
    // A nonzero suppress is passed on as if the change came from the network, which stores the
    // flag but sends no report.
    set_script_flag(type, value, suppress != 0);
}

void SoloActorSimulation::set_indexed_byte(std::uint32_t offset, std::uint8_t value) {
    // Accepts exactly three offsets and maps them to indexes 0 to 2, so 0x175 writes option byte
    // 1. Any other offset throws instead of reaching past the array.
    if (offset < 0x174 || offset > 0x176)
        solo_actor_simulation_fail("Solo actor: player +" + hex_text(offset) +
                                   " is not an option byte (0045a3a0 / 00135848 write +174..+176)");
    impl_->option_bytes[offset - 0x174] = value;
}

void SoloActorSimulation::start_fade() { impl_->fader.start(ActorFader::kFadeIn, 2.0f); }

void SoloActorSimulation::set_network_binding(
    bool network_game, bool host, std::function<bool(const ActorDamageEvent&)> damage_receiver) {
    impl_->network_game = network_game ? 1 : 0;
    impl_->network_host = host ? 1 : 0;
    // The receiver is replaced on every call, so passing an empty function removes the one
    // installed before.
    impl_->receivers.network_damage_receiver = std::move(damage_receiver);
}

void SoloActorSimulation::set_burning_callbacks(SoloActorBurningCallbacks callbacks) {
    impl_->receivers.burning = std::move(callbacks);
}

// ---- Callback setters ----

// Each setter moves its callback into the member, replacing the previous one.
void SoloActorSimulation::list_empty_receivers(EmptyHostSlots& empty, std::string_view owner) const {
// The list is generated from the shared receiver table: each entry expands to one check carrying
// the member's name as text. A receiver added to the table is covered without a change here.
#define TOVIK_SOLO_ACTOR_RECEIVER(name, serves, ...) \
    list_if_empty(empty, impl_->receivers.name, owner, #name, serves);
#include "solo_actor_receivers.inl"
#undef TOVIK_SOLO_ACTOR_RECEIVER
}

// The type comes last and variadic because a comma inside angle brackets splits macro arguments.
// The std::pair<bool, std::uint8_t> in set_pair_query needs this; commas inside parentheses would
// not.
#define TOVIK_SOLO_SETTER(name, member, ...)            \
    void SoloActorSimulation::name(__VA_ARGS__ value) { \
        impl_->receivers.member = std::move(value);     \
    }

TOVIK_SOLO_SETTER(set_activation_hook, activation_hook, std::function<std::uint8_t()>)
TOVIK_SOLO_SETTER(set_deactivation_hook, deactivation_hook, std::function<void()>)
TOVIK_SOLO_SETTER(set_activation_callback, activation_callback, std::function<void()>)
TOVIK_SOLO_SETTER(set_presence_observer, presence_observer, std::function<void(bool)>)
TOVIK_SOLO_SETTER(set_script_query, script_query, std::function<bool()>)
TOVIK_SOLO_SETTER(set_hotbox_event_receiver, hotbox_event_receiver,
                  std::function<bool(const HotboxActorEvent&)>)
TOVIK_SOLO_SETTER(set_hotbox_event_observer, hotbox_event_observer,
                  std::function<void(const HotboxActorEvent&)>)
TOVIK_SOLO_SETTER(set_remote_actor_sink, remote_actor_sink,
                  std::function<void(std::uint32_t, const HotboxActorEvent&)>)
TOVIK_SOLO_SETTER(set_checkpoint_query, checkpoint_query, std::function<bool()>)
TOVIK_SOLO_SETTER(set_respawn_query, respawn_query, std::function<bool()>)
TOVIK_SOLO_SETTER(set_npc_query, npc_query, std::function<bool()>)
TOVIK_SOLO_SETTER(set_link_query, link_query, std::function<bool(bool)>)
TOVIK_SOLO_SETTER(set_link_message_receiver, link_message_receiver,
                  std::function<SoloActorFrame::LinkMessageEvent::Effect(bool, std::int32_t)>)
TOVIK_SOLO_SETTER(set_hotbox_link_sink, hotbox_link_sink,
                  std::function<void(const HotboxLinkMessage&)>)
TOVIK_SOLO_SETTER(set_environment_controller, environment_controller,
                  std::function<void(const HotboxEnvironmentAction&)>)
TOVIK_SOLO_SETTER(set_hotbox_trigger_receiver, hotbox_trigger_receiver,
                  std::function<bool(const HotboxTrigger&)>)
TOVIK_SOLO_SETTER(set_trigger_receiver, trigger_receiver, std::function<bool(const HotboxTrigger&)>)
TOVIK_SOLO_SETTER(set_handle_receiver, handle_receiver,
                  std::function<void(std::uint64_t, std::int32_t)>)
TOVIK_SOLO_SETTER(set_out_of_ammo_query, out_of_ammo_query, std::function<bool(std::int32_t)>)
TOVIK_SOLO_SETTER(set_weapon_visibility_query, weapon_visibility_query,
                  std::function<bool(std::int32_t)>)
TOVIK_SOLO_SETTER(set_weapon_visibility_receiver, weapon_visibility_receiver,
                  std::function<bool(std::int32_t)>)
TOVIK_SOLO_SETTER(set_frame_stamp_source, frame_stamp_source, std::function<std::uint32_t()>)
TOVIK_SOLO_SETTER(set_network_pad_notifier, network_pad_notifier,
                  std::function<void(bool, std::uint8_t)>)
TOVIK_SOLO_SETTER(set_network_burning_notifier, network_burning_notifier,
                  std::function<void(bool, std::uint8_t)>)
TOVIK_SOLO_SETTER(set_combat_receiver, combat_receiver, std::function<void(float)>)
TOVIK_SOLO_SETTER(set_sound_receiver, sound_receiver,
                  std::function<void(const ActorAnimationSoundRequest&, bool)>)
TOVIK_SOLO_SETTER(set_choose_menu_update, choose_menu_update, std::function<void(Float4*)>)
TOVIK_SOLO_SETTER(set_frame_end_hook, frame_end_hook, std::function<void(float)>)
TOVIK_SOLO_SETTER(set_early_frame_hook, early_frame_hook, std::function<void(float)>)
TOVIK_SOLO_SETTER(set_button_callback, button_callback, std::function<void()>)
TOVIK_SOLO_SETTER(set_interact_hook, interact_hook,
                  std::function<void(const PadInteractPromptInput&, const PadInteractBoxQuery&)>)

void SoloActorSimulation::set_combat_actor_host(SoloActorCombatActorHost host) {
    // Mode requests 16 and 17 reach the session through the actor's receivers.
    impl_->receivers.respawn_request_hook = std::move(host.respawn_request_hook);
    impl_->receivers.selector_observer = std::move(host.selector_observer);
}

// The hooks are stored as a set: those left empty in the new set also replace earlier ones.
void SoloActorSimulation::set_pad_combat_hooks(PadCombatHooks hooks) {
    impl_->pad_combat_hooks = std::move(hooks);
}

const PadCombatHooks& SoloActorSimulation::pad_combat_hooks() const {
    return impl_->pad_combat_hooks;
}

TOVIK_SOLO_SETTER(set_network_revive_callback, network_revive_callback, std::function<void()>)
TOVIK_SOLO_SETTER(set_respawn_callback, respawn_callback, std::function<void()>)
TOVIK_SOLO_SETTER(set_effect_host, effect_host,
                  std::function<void(std::int32_t, std::string, Float4, bool)>)
TOVIK_SOLO_SETTER(set_voice_host, voice_host, std::function<void(std::int32_t)>)

void SoloActorSimulation::friendly_kill_voice(std::int32_t line) {
    // Silent when no voice host is installed, since calling an empty std::function would throw.
    if (impl_->receivers.voice_host) impl_->receivers.voice_host(line);
}
TOVIK_SOLO_SETTER(set_timer_host, timer_host,
                  std::function<void(std::int32_t, std::function<void()>)>)
TOVIK_SOLO_SETTER(set_pair_query, pair_query, std::function<std::pair<bool, std::uint8_t>()>)

#undef TOVIK_SOLO_SETTER

void SoloActorSimulation::set_button_trigger(
    std::function<bool(std::uint32_t)> claim,
    std::function<void(std::uint32_t, PlayerButtonState&)> action) {
    // Claim and action are installed in one call, so a new claim is not left paired with the
    // action of an earlier one.
    impl_->receivers.button_claim = std::move(claim);
    impl_->receivers.button_action = std::move(action);
}

void SoloActorSimulation::set_secondary_mode_hooks(std::function<SecondaryModeInput()> input,
                                                   std::function<void(std::uint8_t)> byte) {
    impl_->receivers.secondary_mode_input = std::move(input);
    impl_->receivers.secondary_mode_byte = std::move(byte);
}

void SoloActorSimulation::set_frame_hook_pair(std::function<void(float)> hook_2,
                                              std::function<void(float)> hook_4) {
    impl_->receivers.frame_hook_2 = std::move(hook_2);
    impl_->receivers.frame_hook_4 = std::move(hook_4);
}

// ---- Further operations ----

void SoloActorSimulation::notify_body_pickup() {
    const Impl& s = *impl_;
    // The test is asked whenever it is installed (the frame's last step asks
    // it so); a notice that is not installed ends the operation there.
    if (s.movement_state.response.standing == 0 || s.combat_host == nullptr) return;
    // The presence check comes first because calling an empty std::function throws. A missing test
    // and a test that refuses both end the operation without a notice.
    if (!s.combat_host->body_pickup_test || !s.combat_host->body_pickup_test(s.handle)) return;
    if (s.combat_host->body_pickup_notice) s.combat_host->body_pickup_notice(s.handle);
}

}  // namespace tovik
