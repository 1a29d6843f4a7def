#include "solo_npc_actor_host.h"

#include "actor_animation_receivers.h"
#include "physical_state.h"
#include "pose_matrix.h"
#include "solo_actor_simulation.h"

namespace tovik {

bool SoloNpcActorHost::enabled(SoloActorSimulation& actor) {
    return actor.enabled();
}

std::uint8_t SoloNpcActorHost::life_state(SoloActorSimulation& actor) {
    return actor.life_state();
}

NpcMatrix SoloNpcActorHost::root_matrix(SoloActorSimulation& actor) {
    const RootTransform root = actor.root_matrix();
    const RigidPose pose{root.rotation[0], root.rotation[1], root.rotation[2], root.rotation[3],
                         root.position[0], root.position[1], root.position[2], 1.0f};
    return pose_matrix(pose);
}

// Word 1 of the stealth state: the movement flags (0x08 crouched).
std::uint32_t SoloNpcActorHost::stealth_word(SoloActorSimulation& actor) {
    return actor.stealth_state().movement_flags;
}

// Word 1 of the status record is the receiver state's action mask: one bit
// per running action (0x400 a landing, 0x400000 a carried body).
std::uint32_t SoloNpcActorHost::status_word(SoloActorSimulation& actor) {
    return actor.status_record().action_mask;
}

// Word 5 is the top action.
std::uint32_t SoloNpcActorHost::status_mode_word(SoloActorSimulation& actor) {
    return static_cast<std::uint32_t>(actor.status_record().top_action);
}

// The selected slot while the inventory view is held, else 6 (unarmed).
std::uint8_t SoloNpcActorHost::held_weapon_class(SoloActorSimulation& actor) {
    return actor.status_record().held_weapon_class();
}

// Byte 0 is set by a placement (the move the AI delivers), byte 1 is the
// navigation's arrival answer.
std::array<std::uint8_t, 2> SoloNpcActorHost::navigation_bytes(SoloActorSimulation& actor) {
    const SoloActorSimulation::NavigationState state = actor.navigation_state();
    return {state.ready, state.arrived};
}

float SoloNpcActorHost::navigation_speed(SoloActorSimulation& actor) {
    return actor.navigation_state().speed;
}

std::int32_t SoloNpcActorHost::movement_mode(SoloActorSimulation& actor) {
    return static_cast<std::int32_t>(actor.physical_state().mode);
}

// The physical response's landing byte: set when a free actor touched a
// floor and kept while it still sinks toward its support.
bool SoloNpcActorHost::landing_allowed(SoloActorSimulation& actor) {
    return actor.physical_state().response.landing != 0;
}

// The byte the physical response sets while the actor stands on a floor.
bool SoloNpcActorHost::supported(SoloActorSimulation& actor) {
    return actor.physical_state().response.standing != 0;
}

// The speed the actor's movement runs at this frame: the control record's
// speed, which the navigation writes from the delivered move.
float SoloNpcActorHost::speed_factor(SoloActorSimulation& actor) {
    return actor.control_fields().speed;
}

// Byte 17 of the health record is its knocked-out byte.
std::uint8_t SoloNpcActorHost::health_byte_17(SoloActorSimulation& actor) {
    return actor.health().knocked_out;
}

bool SoloNpcActorHost::roots_unbound(SoloActorSimulation& actor) {
    return actor.roots_unbound();
}

std::uint32_t SoloNpcActorHost::held_item_word(SoloActorSimulation& actor) {
    return actor.held_item()[1];
}

std::array<float, 4> SoloNpcActorHost::center_position(SoloActorSimulation& actor) {
    return actor.center_position();
}

std::uint64_t SoloNpcActorHost::handle(SoloActorSimulation& actor) {
    return actor.handle();
}

std::uint32_t SoloNpcActorHost::state_serial(SoloActorSimulation& actor) {
    return actor.state_serial();
}

std::uint8_t SoloNpcActorHost::controlled(SoloActorSimulation& actor) {
    return actor.controlled();
}

void SoloNpcActorHost::activate(SoloActorSimulation& actor, bool run_callback) {
    actor.activate(run_callback);
}

void SoloNpcActorHost::deactivate(SoloActorSimulation& actor, bool run_hook) {
    actor.deactivate(run_hook);
}

void SoloNpcActorHost::clear_motion(SoloActorSimulation& actor) {
    actor.clear_motion();
}

void SoloNpcActorHost::run_landing(SoloActorSimulation& actor) {
    actor.run_landing();
}

void SoloNpcActorHost::or_request_bits(SoloActorSimulation& actor, std::uint32_t bits) {
    actor.or_request_bits(bits);
}

void SoloNpcActorHost::run_dead_landing(SoloActorSimulation& actor) {
    actor.run_dead_landing();
}

void SoloNpcActorHost::set_placement(SoloActorSimulation& actor, const std::array<float, 4>& point,
                                     float heading, float speed) {
    actor.set_placement(point, heading, speed);
}

void SoloNpcActorHost::apply_ai_action(SoloActorSimulation& actor, std::int32_t action,
                                       bool immediately) {
    actor.apply_ai_action(static_cast<std::uint32_t>(action), immediately);
}

void SoloNpcActorHost::teleport(SoloActorSimulation& actor, std::uint8_t mode,
                                const NpcMatrix& frame) {
    ActorTeleportTarget target{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            target[row][column] = frame[row * 4 + column];
    actor.teleport(mode, target);
}

void SoloNpcActorHost::queue_vector_message(SoloActorSimulation& actor, std::int32_t code,
                                            const std::array<float, 4>& values) {
    actor.queue_vector_message(static_cast<std::uint32_t>(code), values);
}

void SoloNpcActorHost::queue_carry_pickup(SoloActorSimulation& actor, std::uint32_t object,
                                          std::uint8_t code,
                                          std::function<std::uint64_t(std::uint32_t)> key_of) {
    actor.queue_carry_pickup(object, code, std::move(key_of));
}

void SoloNpcActorHost::script_ai_notification(SoloActorSimulation& actor, std::uint32_t key,
                                              std::int32_t a, std::int32_t b, std::uint64_t object,
                                              std::int32_t word) {
    ActorAiNotification notification;
    notification.key = key;
    notification.first = a;
    notification.second = b;
    notification.sender = object;
    notification.argument = word;
    actor.script_ai_notification(notification, false);
}

void SoloNpcActorHost::play_static_sound(SoloActorSimulation& actor, std::uint32_t descriptor) {
    actor.play_sound_by_id(descriptor, true);
}

std::array<std::uint8_t, 3> SoloNpcActorHost::root_bytes(SoloActorSimulation& actor) {
    return actor.root();
}

std::uint8_t SoloNpcActorHost::pickupable(SoloActorSimulation& actor) {
    return actor.pickupable();
}

std::uint8_t SoloNpcActorHost::has_disguise(SoloActorSimulation& actor) {
    return actor.has_disguise();
}

void SoloNpcActorHost::set_has_disguise(SoloActorSimulation& actor, std::uint8_t value) {
    actor.set_has_disguise(value);
}

void SoloNpcActorHost::set_pickupable(SoloActorSimulation& actor, std::uint8_t value) {
    actor.set_pickupable(value);
}

void SoloNpcActorHost::set_controlled(SoloActorSimulation& actor, std::uint8_t value) {
    actor.set_controlled(value);
}

std::array<std::uint32_t, 2> SoloNpcActorHost::armour_words(SoloActorSimulation& actor) {
    const ActorHealth& health = actor.health();
    return {static_cast<std::uint32_t>(health.armour),
            static_cast<std::uint32_t>(health.max_armour)};
}

void SoloNpcActorHost::set_invulnerable(SoloActorSimulation& actor, std::uint8_t value) {
    actor.health().invulnerable = value;
}

}  // namespace tovik
