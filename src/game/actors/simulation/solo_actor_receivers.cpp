// Motion effects and the animation receivers' host: every effect an actor's
// motions emit (footfalls, sounds, root changes, controller messages, the
// dead pose) goes to the actor's animation receivers with a fixed view of the
// actor and 31 callbacks that connect them back to it. Around the delivery
// the receivers get a window onto the actor's physical fields and its control
// fields, taken back only when the whole event succeeded.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host_slot.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

// Delivers a motion effect to the actor's animation receivers and carries their answers back.
// receive_motion_effect builds a view of mostly fixed values and a host of callbacks, copies the
// control fields and, if center_from_model is set, movement fields into receiver_state, delivers,
// then copies them back. The callbacks act during the delivery: they post controller events, queue
// object notices, report sounds, bind or detach roots and pop the world stack, and a later throw
// does not undo that. Inventory callbacks come from the host given to set_inventory_receiver and
// are used only while inventory data is held.
[[noreturn]] void solo_actor_receivers_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr const char* kBundle = "ActorAnimationReceiverHost";
// The lowest finite float, so that a real water height lies above it.
constexpr float kNoWater = -3.4028235e38f;

// A name may have at most 16 characters; the rest of the record stays zero. M_ROLL fills 6 bytes,
// and record_name stops at the seventh.
std::array<std::uint8_t, 16> sound_record(std::string_view name) {
    std::array<std::uint8_t, 16> record{};
    std::memcpy(record.data(), name.data(), name.size());
    return record;
}

// The name of a sound record: up to 16 characters, ending at a zero.
std::string record_name(const std::array<std::uint8_t, 16>& record) {
    std::string name;
    for (const std::uint8_t c : record) {
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

ActorAnimationSoundPreset preset(std::string_view name) {
    ActorAnimationSoundPreset p;
    p.record = sound_record(name);
    return p;
}

// The bytes of a four-character root key.
std::uint32_t root_key(std::uint64_t key) {
    return static_cast<std::uint32_t>(key);
}

}  // namespace

namespace {

// A copy of the actor's inventory receiver data, when it holds some.
void add_inventory(ActorReceiverView& view,
                   const std::optional<SoloActorInventoryReceiver>& inventory) {
    if (!inventory) return;
    view.slot_table_present = 1;
    view.slot_table = inventory->slot_table;
    view.item_definitions = true;
    view.item_parts = inventory->item_parts;
}

}  // namespace

// Carries just the actor's keys and inventory, without the roots, sounds and climb data of
// receiver_view.
ActorReceiverView SoloActorSimulation::Impl::inventory_view() const {
    ActorReceiverView view;
    view.key = handle;
    view.second_key = second_handle;
    view.present = 1;
    add_inventory(view, inventory_receiver);
    return view;
}

// Everything but the handles and the inventory is constant. Sounds and root children are keyed by
// code, and several codes may share a value: 83, 88 and 92 all give F_LADDER_M.
ActorReceiverView SoloActorSimulation::Impl::receiver_view() const {
    ActorReceiverView view;
    view.key = handle;
    view.present = 1;
    view.root_bindings = {kFloorRootKey, kEdgeRootKey};
    view.root_bindings_present = 1;
    view.tuning = 1.74f;
    view.tuning_present = 1;
    view.linked_key = second_handle;
    view.second_key = 1;
    for (const std::int32_t code : {11}) view.sounds[code] = sound_record("M_GRUNT");
    view.sounds[115] = sound_record("M_BODY_PICKUP");
    for (const std::int32_t code : {83, 88, 92}) view.sounds[code] = sound_record("F_LADDER_M");
    for (const std::int32_t code : {86, 87, 89}) view.sounds[code] = sound_record("O_SLIDE_LADDER");
    for (const std::int32_t code : {117, 118, 127, 128}) view.root_children[code] = kEdgeRootKey;
    view.root_children[125] = kFloorRootKey;
    view.related_root = kFloorRootKey;
    view.related_root_present = 1;
    view.climb_motion = "buddyclimb_firstguyup";
    view.climb_present = 1;
    view.contact_height = kNoWater;
    view.contact_height_present = 1;
    view.contact_root = kFloorRootKey;
    view.contact_root_present = 1;
    view.contact_sounds = {preset("M_ROLL"), preset("F_SNEAK"), preset("F_WATER_SPLASH2")};
    view.contact_sounds_present = 1;
    view.inventory_settled = 1;
    // Every actor hands its own inventory back when a reset (codes 146, 147)
    // ends a death.
    view.reset_inventory_view = 1;
    add_inventory(view, inventory_receiver);
    return view;
}

// The lambdas capture this, so the host must not outlive the actor. It is rebuilt for each effect,
// which lets a changed inventory or installed host take hold at the next one.
ActorAnimationReceiverHost SoloActorSimulation::Impl::receiver_host() {
    using State = ActorAnimationReceiverState;
    ActorAnimationReceiverHost host;
    // Routes by target: second_handle means this actor's own controller, and a key in
    // touched_objects an object that an earlier action named. The controller's event is recorded
    // here, while queue_object_notice records the object's itself, so neither is entered twice. A
    // request for another target throws.
    host.controller_queue = [this](const ActorControllerRequest& request, State&,
                                   const MotionDeliveryView&) {
        if (request.target == second_handle) {
            if (current_frame != nullptr)
                current_frame->motion_events.push_back(static_cast<std::uint32_t>(request.kind));
            post_ai_event(request.kind);
            return;
        }
        if (std::find(touched_objects.begin(), touched_objects.end(), request.target) !=
            touched_objects.end()) {
            queue_object_notice(request.target, request.kind);
            return;
        }
        solo_actor_receivers_fail("Solo actor: controller request for an unhosted receiver");
    };
    // Requests the mode within the call, where controller_queue posts an event. Touched objects
    // are not accepted here.
    host.immediate_controller = [this](const ActorControllerRequest& request, State&,
                                       const MotionDeliveryView&) {
        if (request.target != second_handle)
            solo_actor_receivers_fail("Solo actor: controller message for an unhosted receiver");
        if (current_frame != nullptr)
            current_frame->motion_events.push_back(static_cast<std::uint32_t>(request.kind));
        request_mode(static_cast<std::uint32_t>(request.kind));
    };
    host.code_sound = [this](const ActorAnimationSoundRequest& request, State&,
                             const MotionDeliveryView&) {
        const std::string name = record_name(request.record);
        // Kind 1 is recorded as a stop: M_GRUNT gives "stop M_GRUNT", another kind plain M_GRUNT.
        // queue_sound marks its entries with "queued ".
        if (current_frame != nullptr)
            current_frame->sound_requests.push_back(request.kind == 1 ? "stop " + name : name);
        if (receivers.sound_receiver)
            host_slot(receivers.sound_receiver, kBundle, "code_sound")(request, true);
    };
    // The actor answers for itself without asking the world. A key that resolves to nobody gives a
    // default value instead of an error.
    host.linked_actor = [this](std::uint64_t key) -> ActorLinkedActor {
        if (key == handle || resolve(key) != nullptr) return {1, 1};
        return {};
    };
    host.linked_placement = [this](std::uint64_t body, std::uint64_t channel, float value) {
        Impl& other = resolve_body(body);
        if (other.animation == nullptr)
            solo_actor_receivers_fail(
                "Solo actor: the linked body's channel write needs its animation model");
        // The span covers one local command, so it is valid for this call only.
        const AnimationChannelCommand command{0, channel, value, 0.0f, 0.0f, false};
        other.animation->apply_commands(std::span(&command, 1));
    };
    // Without inventory data these keep their defaults, even if a host was installed.
    if (inventory_receiver) {
        const ActorAnimationReceiverHost& i = installed_receiver_host;
        host.inventory_owner = i.inventory_owner;
        host.attach_point_count = i.attach_point_count;
        host.attach_point_used = i.attach_point_used;
        host.swap_attach_points = i.swap_attach_points;
        host.release_attached_part = i.release_attached_part;
        host.release_filter = i.release_filter;
        host.out_of_ammo = i.out_of_ammo;
        host.selection_sound = i.selection_sound;
        host.token_sound_preset = i.token_sound_preset;
        host.actor_of_object = i.actor_of_object;
        host.receiver_lookup = i.receiver_lookup;
        host.token_node_matrix = i.token_node_matrix;
        host.receiver_effect = i.receiver_effect;
        host.launch = i.launch;
        host.none_word = i.none_word;
    }
    host.clear_root_child = [this](std::uint64_t key, std::int32_t, std::int32_t) {
        detach_children(root_key(key));
    };
    // An actor with no AI controller counts as player-driven, and so does one whose controller is
    // suppressed; otherwise byte 0 of the controller's view decides.
    host.plays_player_role = [this](std::uint64_t key) {
        if (key != second_handle)
            solo_actor_receivers_fail("Solo actor: player-role query for an unhosted receiver");
        if (controller.ai == nullptr || controller_suppressed != 0) return true;
        return controller.ai->controller_view()[0] != 0;
    };
    host.world_pop = [this](State&) { world_stack.pop(world_stack_host()); };
    host.complete_pending = [this](State&) { owner->finish_pending_world_object(); };
    host.attach_related_root = [this](std::uint64_t key) { bind_related(root_key(key)); };
    host.climb_completion_motion = [this](const std::string& motion, float) {
        if (animation == nullptr)
            solo_actor_receivers_fail("Solo actor: token 0x42 needs an animation model");
        return animation->motion_start_placement(motion);
    };
    // This throwing version is the fallback. The installed one has to be assigned after it, and is
    // taken only when inventory data is held and the callback is not empty.
    host.release_taser = [](State&, const MotionDeliveryView&) {
        solo_actor_receivers_fail(
            "Solo actor: a held item's component teardown (00263080) is not hosted");
    };
    if (inventory_receiver && installed_receiver_host.release_taser)
        host.release_taser = installed_receiver_host.release_taser;
    host.reset_state = [this](State& state) {
        if (controller.ai == nullptr)
            solo_actor_receivers_fail(
                "Solo actor: the dead-state drop 001a3520 without an AI controller");
        controller.ai->dead_state_drop(*owner);
        state.take_inventory_view(receiver_state);
    };
    host.reset_placement = [] { return std::array<float, 4>{}; };
    host.queue_sound = [this](const ActorAnimationSoundRequest& request, State&,
                              const MotionDeliveryView&) {
        const std::string name = record_name(request.record);
        if (current_frame != nullptr) current_frame->sound_requests.push_back("queued " + name);
        if (receivers.sound_receiver)
            host_slot(receivers.sound_receiver, kBundle, "queue_sound")(request, false);
    };
    // The receivers ask with the contact model of their physical window (this
    // actor's own model) for the view's contact root, 'flor'.
    host.contact_root_height = [this](std::uint64_t model) {
        // The model is identified by its address, the value that receive_motion_effect puts into
        // contact_root, so just this actor's own model passes.
        if (animation == nullptr || model != reinterpret_cast<std::uintptr_t>(animation))
            solo_actor_receivers_fail(
                "Solo actor: the contact model-root query 001e96a0 for another model or a root "
                "other than 'flor'");
        return roots.world_transform(root_indexes[0]).position[2];
    };
    return host;
}

// receiver_state outlives the effect. Its control fields are refreshed on each call, its movement
// fields only with the window open, and channels_enabled tells the receivers which case holds.
void SoloActorSimulation::Impl::receive_motion_effect(const MotionEffect& effect,
                                                      const MotionDeliveryView& delivery) {
    if (effect.target != handle)
        solo_actor_receivers_fail("Solo actor: animation effect for an unhosted receiver");
    const ActorReceiverView view = receiver_view();
    const ActorAnimationReceiverHost host = receiver_host();
    // Tested before the delivery, which may change action_mask. The cast makes bit 31 the sign: a
    // mask of 0x80000000 is negative and leaves the byte alone, while 0x1 sets it.
    if (effect.kind == 1 && (effect.value == 146 || effect.value == 147) &&
        current_frame != nullptr && static_cast<std::int32_t>(receiver_state.action_mask) >= 0)
        current_frame->notice_bytes[0] = 1;

    ActorAnimationReceiverState& state = receiver_state;
    state.reset_placement = control_fields.vector;
    // Two floats packed by their bits, turn high and speed low: turn 2.0 and speed 1.0 give
    // 0x400000003f800000. The copy back splits them the same way, so nothing is rounded.
    state.reset_word = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(control_fields.turn))
                           << 32 |
                       std::bit_cast<std::uint32_t>(control_fields.speed);
    // A nonzero byte becomes 1 on the way in and again on the way out, so 5 comes back as 1.
    state.reset_byte = control_fields.turn_byte != 0 ? 1 : 0;

    const bool window = center_from_model != 0;
    // Kept from before the delivery: the receivers may read water height and floor contact but not
    // change them, and the check afterwards needs the old values.
    const float water = movement_state.response.water_height;
    const std::uint8_t contact = movement_state.response.floor_seen;
    if (window) {
        state.channel_flags = movement_state.requested_movement_flags;
        state.tuning_pending = movement_state.response.keep_contacts;
        state.tuning_value = movement_state.body_radius_limit;
        state.channel_mask = motion_priority().mask();
        state.top_channel = motion_priority().top();
        state.completion_state = movement_state.response.landing;
        state.linked_player = movement_state.response.dynamic;
        state.world_pending = movement_host_flag;
        state.contact_armed = contact;
        state.contact_height = water;
        state.contact_root = reinterpret_cast<std::uintptr_t>(animation);
        state.channels_enabled = 1;
    } else {
        state.channels_enabled = 0;
    }

    const ActorReceiverEvent event{effect.kind, effect.target, effect.value, effect.code};
    try {
        state.deliver(view, event, delivery, host);
        if (window) {
            movement_host_flag = state.world_pending;
            // Compared by bits, so 0.0 turned into -0.0 counts as a write, and a NaN is refused
            // even if it was there before.
            const bool same_height = std::bit_cast<std::uint32_t>(state.contact_height) ==
                                         std::bit_cast<std::uint32_t>(water) &&
                                     !std::isnan(state.contact_height);
            if (state.contact_armed != contact || !same_height)
                solo_actor_receivers_fail("Solo actor: receiver wrote unhosted physical fields");
        }
    } catch (...) {
        // The window has to close on this path too, or the state would still offer movement fields
        // after the event ended. Rethrowing skips the copies below, so the control fields keep
        // their old values.
        state.channels_enabled = 0;
        throw;
    }
    if (window) {
        movement_state.requested_movement_flags = state.channel_flags;
        movement_state.response.keep_contacts = state.tuning_pending;
        movement_state.body_radius_limit = state.tuning_value;
        // set takes the top channel first and the mask second, the reverse of the order in which
        // they were read above.
        motion_priority().set(state.top_channel, state.channel_mask);
        movement_state.response.landing = state.completion_state;
        movement_state.response.dynamic = state.linked_player;
    }
    control_fields.vector = state.reset_placement;
    control_fields.speed = std::bit_cast<float>(static_cast<std::uint32_t>(state.reset_word));
    control_fields.turn = std::bit_cast<float>(static_cast<std::uint32_t>(state.reset_word >> 32));
    control_fields.turn_byte = state.reset_byte != 0 ? 1 : 0;
    state.channels_enabled = 0;
}

// For effects that come without delivery data; one static empty view serves every call.
void SoloActorSimulation::receive_motion_effect(const MotionEffect& effect) {
    static const MotionDeliveryView empty_view{};
    impl_->receive_motion_effect(effect, empty_view);
}

// The two belong together: receiver_host copies the installed inventory callbacks only when
// inventory holds a value, so passing nullopt turns them off even if a host is given.
void SoloActorSimulation::set_inventory_receiver(
    std::optional<SoloActorInventoryReceiver> inventory, ActorAnimationReceiverHost host) {
    impl_->installed_receiver_host = std::move(host);
    impl_->inventory_receiver = std::move(inventory);
}

}  // namespace tovik
