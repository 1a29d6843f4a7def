// Damage, health and death of an actor: the hit a combat caller hands the
// actor, the port-only cheats and the co-op partner's friendly-fire rule, the
// translated damage rules over the actor's health record, the effects of
// their events, and the translated death routine with the 18 callbacks it
// reaches the actor through.

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "actor_death_notice.h"
#include "actor_world_random.h"
#include "heading_stack.h"
#include "hit_direction_turn.h"
#include "host_slot.h"
#include "pose_matrix.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_los_world.h"
#include "sound_descriptors.h"
#include "world_los.h"

namespace tovik {

namespace {

// Every check in this file that cannot continue ends here, so a failed damage or death call leaves
// by exception and not by a result code.
[[noreturn]] void solo_actor_damage_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Label handed to host_slot together with the name of the slot being called.
constexpr const char* kDeathHost = "ActorDeathHost";
constexpr std::uint32_t kDamageNotification = 0x5716f0;
constexpr std::uint32_t kUnconsciousNotification = 0x4ff2c0;
// This and the next two constants are the indexes the cheat test in damage() passes to cheat_on.
constexpr std::int32_t kInfiniteHealth = 0;
constexpr std::int32_t kInfiniteArmour = 1;
constexpr std::int32_t kSuperAgent = 4;
// Acts as a minimum, not a multiplier: a hit of 30 becomes 100000, while one of 150000 keeps its
// amount.
constexpr float kSuperAgentAmount = 100000.0f;

// Points the actor's frame record at `frame` for the length of a call made
// from outside its own step, and back to none on every exit.
class BorrowedFrame {
public:
    // Takes the slot only when it is empty. During the actor's own step the slot already points at
    // the step's frame, so that frame keeps receiving the records and the one offered here stays
    // unused.
    BorrowedFrame(SoloActorFrame*& slot, SoloActorFrame& frame) : slot_(slot) {
        if (slot_ == nullptr) {
            slot_ = &frame;
            borrowed_ = true;
        }
    }
    ~BorrowedFrame() {
        // Only the object that filled the slot empties it, so a nested call cannot cut off the
        // frame of the step around it.
        if (borrowed_) slot_ = nullptr;
    }
    // A copy would carry the same borrowed mark and empty the slot while the first object still
    // needs it.
    BorrowedFrame(const BorrowedFrame&) = delete;
    BorrowedFrame& operator=(const BorrowedFrame&) = delete;

private:
    SoloActorFrame*& slot_;
    bool borrowed_ = false;
};

}  // namespace

// Without an AI controller, or with a suppressed one, the view is {1, 0, 0, 1}. Otherwise the AI
// supplies the first three bytes and the fourth is still 1.
ActorControllerView SoloActorSimulation::Impl::own_controller_view() const {
    if (controller.ai == nullptr || controller_suppressed != 0) return {1, 0, 0, 1};
    const auto view = controller.ai->controller_view();
    return {view[0], view[1], view[2], 1};
}

// Reads the first view byte, so an actor whose AI is suppressed counts as player driven too.
bool SoloActorSimulation::Impl::player_driven() const {
    return own_controller_view()[0] != 0;
}

// Checks when the call may happen, turns the request into the rules' input and runs damage().
// During the actor's own step, a hit from another source must be marked own_update; outside the
// step, that mark is refused.
ActorDamageOutcome SoloActorSimulation::apply_damage(const ActorHitRequest& request) {
    Impl& s = *impl_;
    const bool from_self = request.source == s.handle;
    if (s.in_step != 0 && !from_self && request.own_update == 0)
        solo_actor_damage_fail(
            "Solo actor: apply_damage from another actor during this actor's own step");
    if (request.own_update != 0 && s.in_step == 0)
        solo_actor_damage_fail("Solo actor: an own-update damage outside this actor's step");

    ActorDamageOutcome outcome;
    // Must come before damage(), which writes to current_frame. The frame lives in the local
    // outcome, so the slot has to be emptied on a throw as well, or it would point at a destroyed
    // object.
    const BorrowedFrame borrowed(s.current_frame, outcome.frame);

    ActorDamageInput input;
    input.victim = s.handle;
    input.victim_view = s.own_controller_view();
    input.authoritative = s.receiver_state.controlled != 0 ? 1 : 0;
    input.source = request.source;
    input.source_view = request.source_view;
    input.zone = request.armour_mode;
    input.type = request.damage_type;
    input.penetration = request.counter;
    input.reported = request.details.first;
    // The flag travels with the position, so the rules can tell a missing position from one at the
    // origin.
    if (request.source_position) {
        input.source_position = *request.source_position;
        input.has_source_position = 1;
    }
    input.amount = request.amount;
    input.replicated = s.network_game;
    input.replicated_dead_quiet = s.network_host;

    std::optional<SoloFireSetter> burning_source;
    // Only damage type 4 asks who set the fire. When there is an answer, that actor is named as
    // igniter and marked for credit, separately from the source of the hit.
    if (request.damage_type == 4 && s.receivers.burning.burning_source) {
        burning_source = s.receivers.burning.burning_source();
        if (burning_source) {
            input.igniter = burning_source->key;
            // Splits the packed view with the lowest byte first: 0x01000001 becomes {1, 0, 0, 1},
            // the same layout own_controller_view returns.
            input.igniter_view = {static_cast<std::uint8_t>(burning_source->view),
                                  static_cast<std::uint8_t>(burning_source->view >> 8),
                                  static_cast<std::uint8_t>(burning_source->view >> 16),
                                  static_cast<std::uint8_t>(burning_source->view >> 24)};
            input.credit_igniter = 1;
        }
    }
    outcome.result = s.damage(input, request.source_position, burning_source);
    return outcome;
}

void SoloActorSimulation::set_damage_rules(SoloActorDamageRules rules) {
    impl_->damage_rules = std::move(rules);
}

void SoloActorSimulation::set_controller_message_target(
    std::function<ControllerMessageTarget()> target) {
    impl_->controller_message_target = std::move(target);
}

// Builds the callbacks the damage rules use to ask about the world and this actor. The positions
// are captured by value, while `this` is a plain pointer, so the host is only good while the actor
// lives.
ActorDamageHost SoloActorSimulation::Impl::damage_host(
    const ActorDamageInput& input, const std::optional<std::array<float, 4>>& source_position,
    const std::optional<SoloFireSetter>& burning_source) {
    ActorDamageHost host;
    host.random = [this] { return next_random(*random_state); };
    host.top_action = [this] { return receiver_state.top_action; };
    // The order of the tests decides the answer: the victim first, then the source with its given
    // position, then the igniter. Any other key falls back to the given source position, and
    // without one the lookup throws.
    host.object_position = [this, source_position, burning_source,
                            source = input.source](std::uint64_t key) {
        if (key == handle) return position;
        if (key == source && source_position) return *source_position;
        if (burning_source && key == burning_source->key) return burning_source->position;
        if (source_position) return *source_position;
        solo_actor_damage_fail("Solo actor: the damage source's position (+e4) is not known");
    };
    // Uses a skeleton node only when the model exists, is present and has nodes; otherwise the
    // actor's own position stands in.
    host.victim_position = [this] {
        if (animation != nullptr && present != 0 && animation->has_node_collection())
            return animation->node_position(14);
        return owner->position();
    };
    host.explosion_blocked = [this, source = input.source](const std::array<float, 4>& from,
                                                           const std::array<float, 4>& to) {
        LosServiceRequest request;
        request.from = {from[0], from[1], from[2], 1.0f};
        // The request takes a start and an offset, not two end points: from x 2 to x 5 the offset
        // is 3.
        request.delta = {to[0] - from[0], to[1] - from[1], to[2] - from[2], 1.0f};
        // The source and the victim sit at the two ends of the line, so both are left out, or
        // either could count as the obstacle.
        request.exclusions = {source, handle};
        request.flags = 16;
        return answer_los_request(solo_los_world(*collision_world), request).hit != 0;
    };
    host.hit_direction = [this](const std::array<float, 4>& source, std::int32_t argument) {
        return hit_direction(source, argument);
    };
    // An active AI may replace the death code; for a player or a suppressed AI it passes through
    // unchanged.
    host.controller_death_code = [this](std::uint8_t code) -> std::uint8_t {
        if (controller.ai == nullptr || controller_suppressed != 0) return code;
        return controller.ai->death_code_84(*owner, code);
    };
    host.death_action = [this](std::int32_t code) {
        // The frame keeps only the low byte of the code, while death_action receives it whole.
        if (current_frame != nullptr)
            current_frame->death_code[0] = static_cast<std::uint8_t>(code);
        death_action(code);
    };
    return host;
}

// Applies one hit in three phases: adjust a copy of the input for partner and cheat rules, let
// apply_actor_damage change the health record and list events, then carry out those events in
// order. Temporary cheat changes to the health record are undone between the second and third
// phases.
ActorDamageResult SoloActorSimulation::Impl::damage(
    const ActorDamageInput& input_in, const std::optional<std::array<float, 4>>& source_position,
    const std::optional<SoloFireSetter>& burning_source) {
    const ActorDamageHost host = damage_host(input_in, source_position, burning_source);
    ActorDamageInput input = input_in;

    // The co-op partner's friends do not kill it outright while its
    // friendly-fire switch is off.
    bool partner_friend = false;
    if (damage_rules.partner_entry) {
        const std::optional<SoloActorPartnerShield> entry =
            host_slot(damage_rules.partner_entry, "SoloActorDamageRules", "partner_entry")(handle);
        // The friend test is skipped for a hit without a source and for one the actor deals
        // itself, so neither counts as coming from a friend.
        if (entry && input.source != 0 && input.source != handle && entry->friend_test)
            partner_friend = entry->friend_test(input.source);
        // With the switch off, type 7 becomes 0 and zone 2 becomes 3; other values pass unchanged.
        // The partner_friend mark stays set even with the switch on, and later keeps the super
        // agent amount from applying.
        if (partner_friend && entry->friendly_fire == 0) {
            if (input.type == 7) input.type = 0;
            if (input.zone == 2) input.zone = 3;
            if (current_frame != nullptr) current_frame->damage_byte = 1;
        }
    }
    // Without a cheat_on callback every cheat reads as off.
    const auto cheat = [this](std::int32_t index) {
        return damage_rules.cheat_on && damage_rules.cheat_on(index) != 0;
    };

    // An empty value means the matching cheat did not apply, so there is nothing to put back
    // later.
    std::optional<std::uint8_t> saved_invulnerable;
    std::optional<std::int32_t> saved_armour;
    if (controller.ai == nullptr) {
        if (cheat(kInfiniteHealth)) {
            // Remembers the old value instead of assuming 0, so an actor that was already
            // invulnerable stays so after the hit.
            saved_invulnerable = health.invulnerable;
            health.invulnerable = 1;
        }
        // The armour is only noted here; the rules still see and spend it, and the loss is undone
        // afterwards.
        if (cheat(kInfiniteArmour)) saved_armour = health.armour;
    } else if (!partner_friend && cheat(kSuperAgent) && input.source != handle &&
               input.source_view[3] != 0 && input.source_view[0] != 0 &&
               input.amount < kSuperAgentAmount) {
        // Reached only for an AI victim hit by someone else, when bytes 0 and 3 of the source's
        // view are set and the source is not a partner's friend.
        input.amount = kSuperAgentAmount;
    }

    std::vector<ActorDamageEvent> events;
    ActorDamageResult result;
    try {
        result = apply_actor_damage(health, input, host, events);
    } catch (...) {
        // Repeats the restore of the normal path before passing the exception on; without it a
        // throw from the rules would leave the actor invulnerable for good.
        if (saved_invulnerable) health.invulnerable = *saved_invulnerable;
        if (saved_armour && health.armour < *saved_armour) health.armour = *saved_armour;
        throw;
    }
    // Done before the events run, so their handlers see the real value and one that throws cannot
    // leave the cheat's value behind.
    if (saved_invulnerable) health.invulnerable = *saved_invulnerable;
    // Undoes a loss but keeps a gain: 80 that fell to 50 returns to 80, while 80 that rose to 90
    // stays 90.
    if (saved_armour && health.armour < *saved_armour) health.armour = *saved_armour;

    // Events run in the order the rules listed them. If a handler throws, the effects of earlier
    // events remain, later ones do not run and none of the list reaches the frame.
    for (const ActorDamageEvent& event : events) {
        switch (event.kind) {
            case 0:
                // Only this pair of report values is queued locally without conditions; every
                // other report needs a network game and its receiver.
                if (event.report_code == 5 && event.report_flag == 1) {
                    queue_ai_notification(kDamageNotification, event);
                    break;
                }
                if (network_game == 0 || !receivers.network_damage_receiver)
                    solo_actor_damage_fail(
                        "Solo actor: a network DamageMsg (003ccb00 +20 2 / the replica 00187b58) "
                        "outside a network game");
                // The receiver's answer decides whether the actor's own AI is notified as well.
                if (receivers.network_damage_receiver(event))
                    queue_ai_notification(kDamageNotification, event);
                break;
            // These kinds have no effect here, but they are still copied to the frame with the
            // rest.
            case 1:
            case 2:
            case 13:
                break;
            case 3:
                if (!receivers.burning.ignite)
                    solo_actor_damage_fail(
                        "Solo actor: the ignition 00186360 from the fire damage +33b0 (00187ac8) "
                        "is not hosted");
                receivers.burning.ignite();
                break;
            case 4:
                // A set flag hands the death to the network receiver, or does nothing outside a
                // network game. A clear flag queues a message carrying the death code, so the
                // action does not run inside this loop.
                if (event.flag != 0) {
                    if (network_game != 0) {
                        if (!receivers.network_damage_receiver)
                            solo_actor_damage_fail(
                                "Solo actor: the network death action (003c9420 +20 4) is not "
                                "hosted");
                        receivers.network_damage_receiver(event);
                    }
                } else {
                    QueuedMessage message;
                    message.kind = 12;
                    message.code = static_cast<std::uint32_t>(event.value);
                    enqueue(std::move(message));
                }
                break;
            case 5: {
                if (controller.ai == nullptr)
                    solo_actor_damage_fail(
                        "Solo actor: the unconscious message 004ff2c0 to the player actor is not "
                        "hosted");
                ActorAiNotification notification;
                notification.key = kUnconsciousNotification;
                notification.sender = event.source;
                // A receiver that returns true has taken the notification over, and the break
                // leaves the switch before the local message is queued.
                if (network_game != 0 && receivers.network_ai_notification_receiver &&
                    receivers.network_ai_notification_receiver(notification))
                    break;
                QueuedMessage message;
                message.kind = 9;
                message.ai_notification = notification;
                enqueue(std::move(message));
                break;
            }
            case 6:
                // Only an active held item stops here; with no inventory view or an inactive item
                // the event passes without effect.
                if (receiver_state.inventory_view != 0 && receiver_state.held_item_active != 0)
                    solo_actor_damage_fail(
                        "Solo actor: 00263080 for an active held item is not hosted");
                break;
            case 7:
                // Skipped for a suppressed AI, as if the actor had no controller.
                if (controller.ai != nullptr && controller_suppressed == 0)
                    controller.ai->hit_notice_78(*owner, event.source,
                                                 static_cast<std::uint64_t>(event.value));
                break;
            case 8:
                if (controller.ai == nullptr)
                    solo_actor_damage_fail(
                        "Solo actor: the +1d6 store (00186df8) on the player component");
                controller.ai->store_1d6();
                break;
            case 9:
                // Tests only whether an AI exists, so a suppressed one still gets the death
                // notice. An actor without AI records the death in its own fields instead.
                if (controller.ai != nullptr) {
                    ActorDeathNotice notice;
                    notice.value = event.value;
                    notice.key = event.source;
                    notice.bytes = {event.zone, event.type};
                    controller.ai->death_notice_7c(*owner, notice);
                } else {
                    ++death_notices;
                    // Sets bit 11, which is 2048, and leaves the other bits as they were; the
                    // selector below takes the same number.
                    pad_flag_word |= 1u << 11;
                    requested_selector = 11;
                }
                break;
            case 12: {
                // The event's value selects the descriptor, whose identifier and name are both
                // passed on to play_sound.
                const StaticSoundDescriptor& descriptor =
                    find_static_sound_descriptor(static_cast<std::uint32_t>(event.value));
                play_sound(static_cast<std::int32_t>(descriptor.identifier), descriptor.name,
                           event.flag != 0);
                break;
            }
            default:
                // Kinds 10 and 11 and any new kind end here, so an event cannot be dropped
                // unnoticed; one meant to have no effect needs its own case above.
                solo_actor_damage_fail(
                    "Solo actor: damage event (ignition or invulnerable kill) is not hosted");
        }
    }
    // Appends instead of replacing, because several hits can share one frame during the actor's
    // step.
    if (current_frame != nullptr)
        current_frame->damage_events.insert(current_frame->damage_events.end(), events.begin(),
                                            events.end());
    return result;
}

// Shared by both report paths of event kind 0. The message is queued, so the AI does not hear of
// the hit while the events are still being carried out. The event's type travels as the byte and
// its zone as the word.
void SoloActorSimulation::Impl::queue_ai_notification(std::uint32_t key,
                                                      const ActorDamageEvent& event) {
    QueuedMessage message;
    message.kind = 9;
    message.ai_notification.key = key;
    message.ai_notification.sender = event.source;
    message.ai_notification.argument = event.value;
    message.ai_notification.byte = event.type;
    message.ai_notification.word = event.zone;
    enqueue(std::move(message));
}

// Returns the direction code for a hit and, when the result asks for a turn, also changes the
// actor's heading. The source is measured against the floor root's pose and a body point, with the
// source's fourth component forced to 1.
std::int32_t SoloActorSimulation::Impl::hit_direction(const std::array<float, 4>& source,
                                                      std::int32_t argument) {
    const RootParentTransform floor = roots.world_transform(root_indexes[0]);
    const Matrix16 root =
        pose_matrix({floor.rotation[0], floor.rotation[1], floor.rotation[2], floor.rotation[3],
                     floor.position[0], floor.position[1], floor.position[2], floor.position[3]});
    std::array<float, 4> point;
    if (animation != nullptr && present != 0 && animation->has_node_collection()) {
        // This is node 5, while the victim position in damage_host uses node 14, so the two points
        // are not interchangeable.
        point = animation->node_position(5);
    } else {
        point = owner->position();
    }
    const HitTurn turn = hit_direction_turn(
        root, point, HitPoint{{source[0], source[1], source[2], 1.0f}, 1}, argument);
    // Without a turn the heading record is left untouched, so an empty history matters only past
    // this point.
    if (turn.turn == 0) return turn.code;
    if (heading.headings.empty())
        solo_actor_damage_fail("Solo actor: the hit-direction turn needs a heading history entry");
    // The set command goes first, because the settle command that follows works on the stack it
    // has just changed. The set is addressed to the entry at the current stamp.
    ActorHeadingCommand set{};
    set.kind = 0;
    set.index = heading.stamp;
    set.angle = turn.heading;
    set.blend = -1.0f;
    ActorHeadingStack::apply_command(heading, set);
    ActorHeadingCommand settle{};
    settle.kind = 1;
    settle.blend = 0.5f;
    ActorHeadingStack::apply_command(heading, settle);
    // The record keeps the angle's bits, so no fraction of a radian is lost.
    if (current_frame != nullptr)
        current_frame->hit_turns.push_back(std::bit_cast<std::int32_t>(turn.heading));
    return turn.code;
}

// Builds the callbacks for the death routine, the dead landing and the landing pose of a carried
// body. They hold plain pointers to this actor and its model, so a host should be built for the
// call at hand and not kept. Most callbacks log to the frame first and then act.
ActorDeathHost SoloActorSimulation::Impl::death_host() {
    if (animation == nullptr)
        solo_actor_damage_fail("Solo actor: the death action needs an animation model");
    SoloActorAnimation* model = animation;
    ActorDeathHost host;
    host.set_death_mode = [this](std::uint8_t value) { motion_mode = value; };
    host.set_final_pose_mode = [this](std::uint8_t value) { body_at_rest = value; };
    host.random = [this] { return next_random(*random_state); };
    // The value is logged even without a voice receiver, so the frame shows the request whether or
    // not it is heard.
    host.play_voice = [this](std::int32_t value) {
        if (current_frame != nullptr)
            current_frame->death_list.push_back(static_cast<std::uint32_t>(value));
        if (receivers.voice_host) host_slot(receivers.voice_host, kDeathHost, "play_voice")(value);
    };
    // Code 36 is the only one accepted, and it cancels the ladder; any other code throws instead
    // of being ignored.
    host.self_action = [this](std::int32_t code) {
        if (code != 36) solo_actor_damage_fail("Solo actor: unexpected death self action");
        if (current_frame != nullptr) current_frame->note_codes.push_back(36);
        cancel_ladder();
    };
    // Outside a network game this does nothing. Inside one, a knocked-out actor keeps its hit
    // points, while any other actor drops to 0.
    host.note_death_code = [this](std::int32_t value) {
        if (network_game == 0) return;
        network_death = static_cast<std::uint8_t>(value);
        if (health.knocked_out == 0) health.hit_points = 0.0f;
    };
    host.pop_world_object = [this] { world_stack.pop(world_stack_host()); };
    host.landing_pose_input = [this, model] {
        const std::span<const Matrix16> nodes = model->node_matrices();
        // The loop below reads nodes 0 to 3, so a shorter skeleton has to be refused before it.
        if (nodes.size() < 4)
            solo_actor_damage_fail("Solo actor: the landing pose needs skeleton nodes 0..3");
        ActorLandingPoseInput input;
        for (std::size_t i = 0; i < 4; ++i) input.node_matrices[i] = nodes[i];
        input.has_nodes = 1;
        // Orientation and root matrix come from the same transform, read once, so they cannot
        // disagree.
        const RootParentTransform floor = roots.world_transform(root_indexes[0]);
        input.root_matrix = pose_matrix({floor.rotation[0], floor.rotation[1], floor.rotation[2],
                                         floor.rotation[3], floor.position[0], floor.position[1],
                                         floor.position[2], floor.position[3]});
        input.orientation = floor.rotation;
        input.has_vertical_speed = 1;
        input.vertical_speed = movement_state.prediction.velocity[2];
        input.fall_height = jump.fall_distance;
        return input;
    };
    host.set_model_parameter = [model](std::uint64_t key, float blend) {
        model->play(MotionRequest(key, blend), MotionInstallMode::crossfade);
    };
    host.play_landing_sound = [this](const std::string& name) {
        if (current_frame != nullptr) current_frame->death_sounds.push_back(name);
        // The floor position is worked out only when there is a receiver; the sound's name is
        // already in the frame by then.
        if (receivers.effect_host) {
            const Float4 at = roots.world_transform(root_indexes[0]).position;
            host_slot(receivers.effect_host, kDeathHost, "play_landing_sound")(1, name, at, false);
        }
    };
    host.landing_effect = [this](std::int32_t kind, std::int32_t count) {
        // Accepts only the single combination that landing_effect(0, true) below stands for.
        if (kind != 0 || count != 1)
            solo_actor_damage_fail("Solo actor: unexpected landing effect arguments");
        if (current_frame != nullptr) ++current_frame->death_word;
        landing_effect(0, true);
    };
    host.motion_id_by_name = [model](std::string_view name) { return model->node_index(name); };
    host.register_motion_id = [model](std::uint32_t id) { return model->resolve_motion_id(id); };
    host.play_motion = [model](const MotionRequest& request, MotionInstallMode mode) {
        model->play(request, mode);
    };
    host.enter_dead_state = [this] {
        if (current_frame != nullptr) current_frame->dead_state = 1;
        dead_state_effect();
    };
    host.set_secondary_component = [this](std::uint8_t value) {
        if (current_frame != nullptr) current_frame->secondary_components.push_back(value);
        if (receivers.secondary_mode_byte)
            host_slot(receivers.secondary_mode_byte, kDeathHost, "set_secondary_component")(value);
    };
    host.register_motion = [model](std::string_view name) { return model->graph_root(name); };
    // The callback stays empty when there is no input for it. The input is captured by value, so
    // the host does not depend on receivers keeping it.
    if (receivers.secondary_mode_input) {
        host.describe_held_item = [input = receivers.secondary_mode_input](
                                      SecondaryModeInput& fields) { fields = input(); };
    }
    return host;
}

// Gathers the actor's state into a request, runs the death routine on the receiver state, then
// writes the outcome back. The model is checked first, so a failure leaves the frame without a
// death action code.
void SoloActorSimulation::Impl::death_action(std::int32_t code) {
    if (animation == nullptr)
        solo_actor_damage_fail("Solo actor: the death action needs an animation model");
    if (current_frame != nullptr) current_frame->death_action_code = code;
    ActorDeathRequest request;
    request.player_driven = own_controller_view()[0];
    request.controlled = receiver_state.controlled;
    request.world_pushed = receiver_state.linked_pending;
    request.physically_present = center_from_model;
    // Matches set_secondary_component in death_host, which forwards its value only when this same
    // receiver exists.
    request.has_secondary_component = receivers.secondary_mode_byte ? 1 : 0;
    request.model_present = 1;
    request.model_active = present;
    request.model_hidden = 0;
    request.motion_ids = death_motions;
    // Without an inventory view the selection is not trusted to mean anything, and the request
    // reports no held item.
    request.held_item_kind =
        receiver_state.inventory_view != 0 ? receiver_state.selection : kNoHeldItem;
    request.posture_bits = static_cast<std::int32_t>(receiver_state.state_word);
    request.actor = handle;
    const ActorDeathOutcome out = run_actor_death(receiver_state, 2, code, request, death_host());
    // An empty result means the routine left the flag alone, so the old value must stay and not be
    // cleared.
    if (out.world_pushed) receiver_state.linked_pending = *out.world_pushed;
    if (current_frame != nullptr) {
        SoloActorFrame::DeathOutput output;
        output.words = {static_cast<std::uint32_t>(out.reset_a),
                        static_cast<std::uint32_t>(out.reset_b),
                        static_cast<std::uint32_t>(out.reset_c), out.secondary_mode};
        // An empty motion name means none was chosen, so it is left out of both the output and the
        // notes.
        if (!out.motion.empty()) output.motions.push_back(out.motion);
        current_frame->death_output = output;
        if (!out.motion.empty()) current_frame->notes.push_back(out.motion);
    }
    // Kept on the actor whether or not a frame is recording. The fourth word is 0 here, while the
    // frame's copy holds the secondary mode there.
    death_placement = {static_cast<std::uint32_t>(out.reset_a),
                       static_cast<std::uint32_t>(out.reset_b),
                       static_cast<std::uint32_t>(out.reset_c), 0};
}

// Sends the actor an effect aimed at itself through the ordinary motion effect entry, with a
// default delivery view, so it gets the same handling as any other effect.
void SoloActorSimulation::Impl::dead_state_effect() {
    MotionEffect effect;
    effect.kind = 1;
    effect.target = handle;
    effect.value = 146;
    effect.route = 5;
    receive_motion_effect(effect, MotionDeliveryView{});
}

// Like death_action, this needs an animation model, because death_host throws without one.
void SoloActorSimulation::Impl::dead_landing(bool flag) {
    // Qualified: the facade's own run_dead_landing hides the routine here.
    const ActorDeadLandingOutcome out = tovik::run_dead_landing(
        receiver_state, center_from_model == 0, flag, 0, handle, death_host());
    if (current_frame != nullptr && !out.motion.empty()) current_frame->notes.push_back(out.motion);
    // The AI is told only when a landing really started, and then only if byte 1 or 2 of its view
    // is set; byte 0 plays no part.
    if (out.started && controller.ai != nullptr && controller_suppressed == 0) {
        const auto view = controller.ai->controller_view();
        if (view[1] != 0 || view[2] != 0) controller.ai->dead_landing_done();
    }
}

}  // namespace tovik
