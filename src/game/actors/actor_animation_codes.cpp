// The animation events an actor receives: motion notices (kind 0) and the
// callback codes its animations carry (kind 1), turned into action, channel
// and flag bits and into calls of the receiver host.

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "actor_animation_receivers.h"
#include "host_slot.h"

namespace tovik {
namespace {

// Turns one animation event into changes of the receiver state and calls on the host. Events enter
// at deliver, which works on a copy of the state and assigns it back at the end, so an exception
// leaves the receiver as it was. Motion notices are settled there, while callback codes go through
// receive_code, whose switch sets action flags, channels and flag words and reaches the host for
// sounds, controllers, inventory and projectiles. Many codes come in groups that start, leave and
// finish one activity, sharing bits between them, so a bit changed in one case usually has a
// partner in a nearby case. Host calls are not undone when a later step throws, which is why most
// cases check their dependencies first.
constexpr const char* kBundle = "ActorAnimationReceiverHost";
constexpr const char* kUnimplemented =
    "Actor animation receiver branch requires an unimplemented gameplay dependency";

// Throws std::runtime_error, which unwinds out of deliver before the working copy is assigned
// back.
void require(bool condition, const char* message) {
    if (!condition) throw std::runtime_error(message);
}

bool one_of(std::int32_t code, std::initializer_list<std::int32_t> codes) {
    for (const std::int32_t c : codes)
        if (c == code) return true;
    return false;
}

// False for a NaN or an infinity in one of the four values; used before aim and effect vectors are
// handed to the host.
bool finite4(const std::array<float, 4>& values) {
    for (const float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// The event must carry the receiver's own key, and key 0 is refused even when both sides agree on
// it.
void ActorAnimationReceiverState::deliver(const ActorReceiverView& view,
                                          const ActorReceiverEvent& event,
                                          const MotionDeliveryView& delivery,
                                          const ActorAnimationReceiverHost& host) {
    require(view.key != 0 && view.key == event.key, "Actor animation receiver identity mismatch");
    // Everything below changes next, and the host calls made on the way are given next as well, so
    // they see the state in progress and not the one still held by *this.
    ActorAnimationReceiverState next = *this;
    // The host's callables are copied for the length of the delivery, so a callback that alters
    // the caller's host object does not change the slots in use here.
    const ActorAnimationReceiverHost lent = host;
    if (event.kind == 0) {
        // Code -1 is dropped before the range check, which would otherwise refuse it. The other
        // codes must be 0 to 4 even when the sub code then makes the notice a no-op: code 7 throws
        // whatever its sub code, while code 2 with sub code 3 simply returns.
        if (event.code == -1) return;
        require(event.code >= 0 && event.code <= 4, kUnimplemented);
        if (event.sub_code != 4 && event.sub_code != 5) return;
        switch (event.code) {
            case 0: next.set_action_flag(3, false); break;
            case 1:
                require(next.activity_known, "Actor animation attachment is unresolved");
                next.activity = 0;
                break;
            // The same release as codes 161 and 163 make when no launch is owed: the selection
            // goes and the projectile stage returns to 0.
            case 2:
                next.release_selected(view, lent);
                next.projectile_stage = 0;
                break;
            case 3: next.hold[0] = 0; break;
            default: next.hold[1] = 0; break;
        }
    } else if (event.kind == 1) {
        next.receive_code(view, event.code, delivery, lent, event.sub_code);
    } else {
        throw std::runtime_error("Unknown actor animation event kind");
    }
    *this = next;
}

void ActorAnimationReceiverState::play_code_sound(std::int32_t code, const ActorReceiverView& view,
                                                  const MotionDeliveryView& delivery,
                                                  const ActorAnimationReceiverHost& host) {
    const auto sound = view.sounds.find(code);
    require(sound != view.sounds.end() && view.present && host.code_sound,
            "Actor animation sound identity or delivery host is unresolved");
    ActorAnimationSoundRequest request;
    request.kind = code == 87 || code == 89 ? 1 : 0;
    request.word = code == 11 || code == 115 ? 1 : 0;
    request.record = sound->second;
    request.key = view.key;
    request.second_key = view.second_key;
    host_slot(host.code_sound, kBundle, "code_sound")(request, *this, delivery);
}

// Unlike play_code_sound, the record comes from a preset the caller has chosen, the kind is 0, and
// the preset's word is sent twice, as word and as payload_word.
void ActorAnimationReceiverState::queue_sound(const ActorAnimationSoundPreset& payload,
                                              const ActorReceiverView& view,
                                              const MotionDeliveryView& delivery,
                                              const ActorAnimationReceiverHost& host) {
    require(view.present && host.queue_sound,
            "Actor queued sound identity or delivery host is unresolved");
    ActorAnimationSoundRequest request;
    request.kind = 0;
    request.word = payload.word;
    request.record = payload.record;
    request.key = view.key;
    request.second_key = view.second_key;
    request.payload_word = payload.word;
    request.payload_byte = payload.byte;
    host_slot(host.queue_sound, kBundle, "queue_sound")(request, *this, delivery);
}

// The child is found under the callback code, so codes that share a case still need an entry each:
// 117 and 118 do not share one. A missing entry throws std::out_of_range, which a handler for
// std::runtime_error does not catch; receive_code checks its codes beforehand so that they fail
// with a runtime_error instead.
void ActorAnimationReceiverState::clear_root_child(std::int32_t code, std::int32_t sub_code,
                                                   const ActorReceiverView& view,
                                                   const ActorAnimationReceiverHost& host) const {
    const auto child = view.root_children.find(code);
    if (child == view.root_children.end()) throw std::out_of_range("invalid map<K, T> key");
    host_slot(host.clear_root_child, kBundle, "clear_root_child")(child->second, code, sub_code);
}

void ActorAnimationReceiverState::receive_code(const ActorReceiverView& view, std::int32_t code,
                                               const MotionDeliveryView& delivery,
                                               const ActorAnimationReceiverHost& host,
                                               std::int32_t sub_code) {
    // These are the codes that end in clear_root_child. Checking here, ahead of the switch,
    // refuses them before their flags and channels are touched. Codes 116 and 126 share cases with
    // them but return before the clearing, so they need no entry.
    if (one_of(code, {117, 118, 125, 127, 128}))
        require(view.root_children.contains(code) && host.clear_root_child,
                "Actor root-child clearing key or host is unresolved");
    // Refuses 8, 154 to 157 and whatever lies above 163. Other codes without a case, such as 13,
    // 162 or a negative one, pass this check and reach the default, where they do nothing.
    require(code <= 163 && code != 8 && !(code >= 154 && code <= 157), kUnimplemented);

    const auto A = [this](std::uint32_t n, bool on) { set_action_flag(n, on); };
    const auto C = [this](std::uint32_t n, bool on) { set_channel(n, on); };
    // With channels disabled, X_set and X_clear leave channel_flags alone, yet the cases using
    // them still change their action and motion flags.
    const auto X_set = [this](std::uint32_t mask) {
        if (channels_enabled) channel_flags |= mask;
    };
    const auto X_clear = [this](std::uint32_t mask) {
        if (channels_enabled) channel_flags &= ~mask;
    };
    const auto running = [this](std::uint32_t n) { return (action_mask >> n & 1u) != 0; };
    // Every controller request goes out with -1 as its third field. The call passes *this, so the
    // flags a case sets before calling request are already visible to the host.
    const auto request = [&](const ActorAnimationReceiverHost::Request& member, const char* name,
                             std::uint64_t target, std::int32_t kind, std::uint64_t key,
                             std::int32_t count) {
        host_slot(member, kBundle, name)(ActorControllerRequest{target, kind, -1, key, count},
                                         *this, delivery);
    };
    // Whether the linked actor plays a player role; no linked actor plays none.
    const auto linked_is_player = [&] {
        return view.linked_key != 0 &&
               host_slot(host.plays_player_role, kBundle, "plays_player_role")(view.linked_key);
    };
    // Sends the pending controller its closing request once: the value is dropped after the send,
    // so a second closing code finds nothing to do. The callers pass 13 or 15 as the kind,
    // depending on the code.
    const auto send_pending = [&](std::int32_t kind) {
        if (!pending_controller) return;
        request(host.controller_queue, "controller_queue", *pending_controller, kind, view.key, 1);
        pending_controller.reset();
    };
    // The pop needs all four conditions: a link, linked_pending, a linked player and a controlled
    // actor. Clearing linked_pending after the call keeps a later closing code from popping the
    // world again, and leaves it set while the host runs.
    const auto linked_world_pop = [&] {
        if (view.linked_key != 0 && linked_pending && linked_is_player() && controlled) {
            host_slot(host.world_pop, kBundle, "world_pop")(*this);
            linked_pending = 0;
        }
    };
    const auto roots = [&](const char* message) {
        require(view.root_bindings_present, message);
        return view.root_bindings;
    };
    const auto tuning_cleared = [this] {
        if (channels_enabled) tuning_pending = 0;
    };

    switch (code) {
        case 1:
        case 2:
            A(2, true);
            // Bit 0x4 is kept for code 3, which uses it as the index of the contact sound. A
            // state_word of 0 sets the bit and leads to sound 1; a state_word of 2 clears it and
            // leads to sound 0.
            if ((state_word & 0x6u) == 0)
                motion_flags |= 0x4u;
            else
                motion_flags &= ~0x4u;
            motion_flags &= ~0x8u;
            X_set(2);
            return;
        case 3: {
            // A contact that is not armed, or an actor with channels disabled, is ignored before
            // the sound configuration is required, so an incomplete view is no error there.
            if (!channels_enabled || !contact_armed) return;
            require(view.contact_height_present && std::isfinite(view.contact_height) &&
                        std::isfinite(contact_height) && view.contact_sounds_present &&
                        view.present && host.queue_sound,
                    "Actor contact sound configuration is unresolved");
            // Shifting 0x4 down by two gives 0 or 1. The third sound, index 2, replaces either
            // when the stored contact height differs from the view's, compared exactly. The root
            // height queried in that branch has to be finite but does not take part in the choice.
            std::size_t payload = (motion_flags >> 2) & 1u;
            if (contact_height != view.contact_height) {
                require(contact_root != 0 && view.contact_root_present && host.contact_root_height,
                        "Actor contact model-root query is unresolved");
                const float height =
                    host_slot(host.contact_root_height, kBundle, "contact_root_height")(
                        contact_root);
                require(std::isfinite(height), "Actor contact root height is nonfinite");
                payload = 2;
            }
            queue_sound(view.contact_sounds[payload], view, delivery, host);
            return;
        }
        case 4: motion_flags |= 0x8u; return;
        case 5: X_set(4); return;
        case 6:
        case 7:
            A(2, false);
            // 0xC is 0x4 and 0x8, the bits handled by codes 1, 2 and 4; the 6 below is 2 and 4,
            // the channel bits set by codes 1, 2 and 5. Either ending code thus undoes the whole
            // group.
            motion_flags &= ~0xCu;
            X_clear(6);
            return;
        case 9:
        case 10: A(4, true); return;
        case 14: A(4, false); return;
        case 16: A(5, true); return;
        case 11:
        case 83:
        case 86:
        case 88:
        case 92:
        case 115: play_code_sound(code, view, delivery, host); return;
        case 12: motion_flags |= 0x4000u; return;
        case 15:
            motion_flags &= ~0x4000u;
            tuning_cleared();
            A(4, false);
            return;
        case 17: tuning_cleared(); return;
        case 18:
        case 19:
            // The tuning is checked before action flag 5 is dropped, and only with channels
            // enabled; without them these codes just drop the flag. Code 19 also clears
            // tuning_pending, which code 18 leaves standing.
            if (channels_enabled) {
                require(view.tuning_present && std::isfinite(view.tuning),
                        "Actor receiver physical tuning is unresolved");
                if (code == 19) tuning_pending = 0;
            }
            A(5, false);
            if (channels_enabled) tuning_value = view.tuning;
            return;
        case 20:
            require(view.linked_key != 0 && host.controller_queue,
                    "Actor animation controller queue is unresolved");
            // The flags go on before the request, since the host receives this state with it.
            // Codes 22 and 24 take them off again.
            A(7, true), A(6, true), C(5, true), C(1, true);
            request(host.controller_queue, "controller_queue", view.linked_key, 6, 0, 5);
            return;
        case 21: {
            const auto r = roots("Actor root bindings are unresolved");
            delivery.transfer_world_placement(r[0], r[1]);
            return;
        }
        case 22:
        case 24:
        case 26:
        case 28:
            // Codes 22 and 24 end what code 20 began with action flag 7, and codes 26 and 28 end
            // what code 25 began with flag 8. Action flag 6 and channels 5 and 1 are common to
            // both.
            A(code <= 24 ? 7 : 8, false);
            A(6, false), C(5, false), C(1, false);
            return;
        case 25: A(8, true), A(6, true), C(5, true), C(1, true); return;
        case 29: A(9, true); return;
        case 30:
        case 32: A(9, false); return;
        case 33: A(10, true); return;
        case 34:
        case 36: A(10, false); return;
        case 37:
            A(11, true);
            tuning_cleared();
            return;
        case 38:
            A(11, false);
            motion_flags |= 0x8000u;
            return;
        case 39: motion_flags &= ~0x8000u; return;
        case 40:
            A(11, false);
            motion_flags &= ~0x8000u;
            return;
        case 41:
        case 46:
        case 51:
        case 56: {
            const bool entry = code == 41 || code == 46;
            // Only codes 41 and 46 ask for the role of the linked actor. The slot is required
            // before action flag 1 is set, and under the same conditions that later lead to the
            // query.
            if (entry && controlled && view.linked_key != 0)
                require(bool(host.plays_player_role),
                        "Actor climb entry player-role query is unresolved");
            A(1, true);
            // Each variant leaves its own bit, 0x20 for 46, 0x40 for 51 and 0x80 for 56, and 41
            // leaves none. The closing codes clear the matching one: 48 and 50, 53 and 55, 58 and
            // 60.
            if (code == 51) motion_flags |= 0x40u;
            if (code == 56) motion_flags |= 0x80u;
            if (code == 46) motion_flags |= 0x20u;
            if (entry && controlled && linked_is_player() && channels_enabled) linked_player = 1;
            return;
        }
        case 42:
        case 47:
        case 52:
        case 57:
        case 62:
        case 102:
        case 109: {
            const auto r = roots("Actor orientation roots are unresolved");
            // Codes 102 and 109 only compose the orientation; the others also release channel 3.
            if (code != 102 && code != 109) C(3, false);
            Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
            if (code == 52 || code == 109) {
                // A quaternion holds the sine and cosine of half its angle, so pi/2 here is a turn
                // of pi about the z axis: the rotation comes out as about (0, 0, 1, 0). Codes
                // other than 52 and 109 compose the identity.
                const float half_turn = std::numbers::pi_v<float> / 2.0f;
                rotation = {0.0f, 0.0f, std::sin(half_turn), std::cos(half_turn)};
            }
            delivery.compose_orientation(r[0], r[1], rotation);
            return;
        }
        case 43:
        case 45:
        case 48:
        case 50:
        case 53:
        case 55:
        case 58:
        case 60:
        case 63:
        case 65:
        case 67:
        case 69: {
            // Finishing codes do in one step what the others split over two. Code 45 clears bit
            // 0x10 and channel 3 itself, while 43 leaves 0x10 set until code 44 clears both.
            const bool finishing = one_of(code, {45, 50, 55, 60, 65, 69});
            const bool leaves_hold = code == 63 || code == 69;
            if (pending_controller)
                require(bool(host.controller_queue), "Actor climb controller queue is unresolved");
            // Works out beforehand whether linked_world_pop will pop the world, because
            // prepare_event has to be told before a flag changes. The conditions must stay in step
            // with those in linked_world_pop.
            bool pop_owed = false;
            if (linked_pending && view.linked_key != 0) {
                require(bool(host.plays_player_role),
                        "Actor climb player-role query is unresolved");
                if (controlled) {
                    require(bool(host.world_pop), "Actor climb world pop is unresolved");
                    pop_owed = linked_is_player();
                }
            }
            if (leaves_hold) prepare_event(pop_owed && !view.inventory_settled, view, host);
            // Codes 63 and 69 drop action flag 19, which code 61 raised, and restore what was
            // hidden; the other codes of this case drop action flag 1.
            A(leaves_hold ? 19 : 1, false);
            motion_flags |= 0x10u;
            if (code == 58 || code == 60) motion_flags &= ~0x80u;
            if (code == 48 || code == 50) motion_flags &= ~0x20u;
            if (code == 53 || code == 55) motion_flags &= ~0x40u;
            if (one_of(code, {43, 45, 48, 50})) C(5, false);
            if (one_of(code, {58, 60, 63, 65})) C(2, false), C(11, false);
            if (one_of(code, {53, 55, 67, 69})) C(5, false), C(2, false), C(11, false);
            send_pending(finishing ? 13 : 15);
            // The order is the pending controller, then the world pop, then the hidden item. The
            // same sequence closes codes 104, 106, 110 and 112.
            linked_world_pop();
            if (leaves_hold) restore_hidden(view, host);
            if (finishing) {
                motion_flags &= ~0x10u;
                C(3, false);
            }
            return;
        }
        case 44:
        case 49:
        case 54:
        case 59:
        case 64:
        case 68:
            motion_flags &= ~0x10u;
            C(3, false);
            return;
        case 61:
            // Validation comes before the first flag, and hide_current comes last, so it runs with
            // action flag 19 and the channels already set.
            validate(view, host);
            A(19, true);
            C(5, true), C(3, true), C(2, true), C(11, true);
            hide_current(view, host);
            return;
        case 66: {
            require(view.root_bindings_present && view.climb_present &&
                        host.climb_completion_motion,
                    "Actor climb completion motion resource is unresolved");
            C(3, false);
            // A host answer without a placement is not an error: a default MotionEndpointPlacement
            // stands in for it. Only the rotation is used, as a heading for the two roots.
            const MotionEndpointPlacement placement =
                host_slot(host.climb_completion_motion, kBundle, "climb_completion_motion")(
                    view.climb_motion, view.climb_value)
                    .value_or(MotionEndpointPlacement{});
            delivery.apply_world_heading(view.root_bindings[0], view.root_bindings[1],
                                         placement.rotation);
            return;
        }
        case 70:
            require(view.linked_key != 0 && host.immediate_controller &&
                        delivery.has_target_channel(21),
                    "Actor ladder entry controller/target hosting is unresolved");
            validate(view, host);
            A(16, true), A(12, true), C(9, true);
            request(host.immediate_controller, "immediate_controller", view.linked_key, 10, 0, 5);
            // Validated a second time because the controller request just above has run host code
            // since the first check, and hide_current depends on the result.
            validate(view, host);
            hide_current(view, host);
            motion_flags &= ~0x6000000u;
            delivery.set_target_channel(21, 1.0f, 0.5f, 0.0f, 0);
            return;
        case 72:
        case 74: {
            // Bit 0x200000 as it was on entry. Both codes set the bit below, but 74 then puts the
            // old value back: if it was clear, 74 ends with it clear, while 72 leaves it set for
            // code 73 to clear.
            const std::uint32_t ladder_bit = motion_flags & 0x200000u;
            // Action flag 16 is read before it is dropped below, so a repeated code finds it clear
            // and sends no second request. The masks clear 0x1000000 and 0x20000 and set 0x800000
            // and 0x10000.
            if (running(16)) {
                require(host.immediate_controller && view.linked_key != 0,
                        "Actor immediate controller hosting is unresolved");
                motion_flags &= ~0x1020000u;
                motion_flags |= 0x810000u;
                request(host.immediate_controller, "immediate_controller", view.linked_key, 11,
                        0, 5);
            }
            A(16, false), A(12, false);
            motion_flags |= 0x200000u;
            if (code == 74) motion_flags = (motion_flags & ~0x200000u) | ladder_bit;
            C(9, false);
            return;
        }
        case 73: motion_flags &= ~0x200000u; return;
        case 76: motion_flags &= ~0x400000u; return;
        case 75:
            A(16, true), A(13, true);
            motion_flags |= 0x400000u;
            C(9, true);
            return;
        case 77:
        // Bit 0x400000, set by code 75, is not touched here; code 76 clears it.
        case 79: A(16, false), A(13, false), C(9, false); return;
        case 80:
        case 85: A(16, true), A(14, true), C(9, true), C(8, true); return;
        case 82:
        case 84:
        case 87:
        case 89:
            // This must read action flag 16 before the next line drops it. The mask 0x1C0000 is
            // the three bits 0x40000, 0x80000 and 0x100000, which stay as they are when the flag
            // was already off.
            if (running(16)) motion_flags &= ~0x1C0000u;
            A(16, false), A(14, false), C(9, false), C(8, false);
            if (code == 87 || code == 89) play_code_sound(code, view, delivery, host);
            return;
        case 90: motion_flags |= 0x1000000u; return;
        case 91: motion_flags |= 0x800000u; return;
        case 93:
        case 94:
        case 98:
            A(16, true), A(15, true);
            if (code == 98) motion_flags |= 1u << 29;
            C(9, true);
            // Code 93 turns channel 6 on and 94 turns it off; 98 leaves it alone and marks bit 29
            // instead.
            if (code != 98) C(6, code == 93);
            return;
        case 95:
        case 96:
        case 97:
            // Code 95 starts the ending, leaving bit 28 and channel 7 on, and code 96 completes it
            // by clearing both along with channel 9. Code 97 runs through both halves at once, so
            // bit 28 is set and cleared within the one call, and it also releases channel 6, which
            // 95 does not.
            if (code != 96) {
                A(16, false), A(15, false);
                motion_flags &= ~(1u << 29);
                motion_flags |= 1u << 28;
                if (code == 95) {
                    C(7, true);
                    return;
                }
                C(6, false);
            }
            motion_flags &= ~(1u << 28);
            C(9, false), C(7, false);
            return;
        case 99:
        case 100:
        case 107:
        case 108:
            validate(view, host);
            // Codes 99 and 100 raise action flag 20, 107 raises 17 and 108 raises 18. Codes 104
            // and 106 close the first pair; 110 and 112 drop both 17 and 18, so either one closes
            // either start.
            A(code == 107 ? 17 : code == 108 ? 18 : 20, true);
            C(11, true);
            if (code == 100) X_set(8);
            hide_current(view, host);
            return;
        case 103:
            if (!pending_controller) return;
            require(bool(host.controller_queue), "Actor linked controller queue is unresolved");
            // The pending controller is told but not dropped, so code 104 or 106 can still send it
            // the closing request.
            request(host.controller_queue, "controller_queue", *pending_controller, 14, 0, 1);
            return;
        case 104:
        case 106:
        case 110:
        case 112: {
            const bool leaving = code == 104 || code == 106;
            if (view.linked_key != 0)
                require(bool(host.plays_player_role), "Actor controller role query is unresolved");
            if (leaving && pending_controller)
                require(bool(host.controller_queue), "Actor linked controller queue is unresolved");
            // Here the pop is announced without asking for the linked actor's role, unlike in the
            // climb codes; linked_world_pop still asks before it pops.
            prepare_event(view.linked_key != 0 && controlled && linked_pending &&
                              !view.inventory_settled,
                          view, host);
            if (controlled && linked_pending && view.linked_key != 0)
                require(bool(host.world_pop), "Actor active-world pop hosting is unresolved");
            if (leaving) {
                A(20, false);
                event_flags &= ~0x1u;
                X_clear(8);
            } else {
                A(17, false), A(18, false), C(5, false);
            }
            C(11, false);
            if (leaving) send_pending(code == 104 ? 15 : 13);
            linked_world_pop();
            restore_hidden(view, host);
            return;
        }
        case 113:
            A(21, true);
            event_flags |= 0x2u;
            C(10, true);
            return;
        case 114: {
            require(view.root_bindings_present && delivery.has_value_channel(14),
                    "Actor placement/channel callback hosting is unresolved");
            if (linked_actor != 0)
                require(host.linked_actor && host.linked_placement,
                        "Linked actor model hosting is unresolved");
            A(21, true);
            delivery.transfer_world_orientation(view.root_bindings[0], view.root_bindings[1]);
            delivery.set_value_channel(14, 0.5f);
            if (linked_actor == 0) return;
            const auto lookup = host_slot(host.linked_actor, kBundle, "linked_actor");
            const ActorLinkedActor first = lookup(linked_actor);
            // A link whose actor is gone, or whose generation has moved on, is stale and ends the
            // callback quietly. With linked_generation 3 and a lookup that answers 4, the actor's
            // own channel 14 has been set and nothing more happens. A change between the two
            // lookups is an error instead.
            if (!first.present || first.generation != linked_generation) return;
            const ActorLinkedActor second = lookup(linked_actor);
            require(second.present && second.generation == first.generation,
                    "Linked actor invalidated between original reference checks");
            // An actor linked to itself is set through its own delivery view and not through the
            // host.
            if (linked_actor == view.key)
                delivery.set_value_channel(14, 0.5f);
            else
                host_slot(host.linked_placement, kBundle, "linked_placement")(linked_actor, 14,
                                                                              0.5f);
            return;
        }
        case 116:
        case 118:
            A(21, false);
            event_flags |= 0x4u;
            C(10, false);
            if (code == 116) return;
            // Code 118 is 116 and 117 together. The mask 0x6 below removes 0x2 from code 113 and
            // the 0x4 just set here, so after 118 neither remains, whereas 116 alone leaves 0x4
            // for 117.
            [[fallthrough]];
        case 117:
            event_flags &= ~0x6u;
            clear_root_child(code, sub_code, view, host);
            return;
        case 119:
            require(view.related_root_present && host.attach_related_root,
                    "Actor related-root attachment key or host is unresolved");
            A(21, true);
            event_flags |= 0x8u;
            host_slot(host.attach_related_root, kBundle, "attach_related_root")(view.related_root);
            return;
        case 120: A(21, true); return;
        case 121: A(21, false); return;
        case 122: event_flags &= ~0x8u; return;
        case 123:
            A(21, false);
            event_flags &= ~0x8u;
            return;
        case 124:
            A(21, true);
            event_flags |= 0x10u;
            C(10, true);
            return;
        case 125:
            A(21, true);
            clear_root_child(code, sub_code, view, host);
            return;
        case 126:
        case 128:
            C(10, false);
            if (code == 126) return;
            // Code 128 does the work of 126 and then of 127, and clears the root child listed
            // under 128, not 127.
            [[fallthrough]];
        case 127:
            A(21, false);
            event_flags &= ~0x10u;
            clear_root_child(code, sub_code, view, host);
            return;
        case 129:
            A(22, true);
            event_flags |= 0x20u;
            C(10, true);
            return;
        case 130:
        case 135:
        case 140: A(22, true); return;
        case 131:
        case 137:
        case 141: A(22, false); return;
        // Code 133 is 131 followed by 132; 138 joins 137 and 136 in the same way.
        case 133: A(22, false); [[fallthrough]];
        case 132:
            event_flags &= ~0x20u;
            C(10, false);
            return;
        case 134:
            A(22, true);
            event_flags |= 0x40u;
            C(12, true);
            return;
        case 138: A(22, false); [[fallthrough]];
        case 136:
            event_flags &= ~0x40u;
            C(12, false);
            return;
        case 139:
            A(22, true);
            event_flags |= 0x80u;
            C(10, true);
            if (channels_enabled) completion_state = 3;
            return;
        case 142:
        case 143:
            if (channels_enabled && view.linked_key != 0)
                require(bool(host.plays_player_role),
                        "Actor physical completion player-role query is unresolved");
            if (code == 143) A(22, false);
            event_flags &= ~0x80u;
            if (channels_enabled) {
                C(10, false);
                // The state goes from the 3 of code 139 to 1, except for a controlled actor linked
                // to a player, where it is left as it is. An unlinked actor counts as not linked
                // to a player, so it gets 1.
                if (!(linked_is_player() && controlled)) completion_state = 1;
            }
            return;
        case 144: A(28, false), A(30, true); return;
        case 145: A(28, false), A(29, true); return;
        case 146:
        case 147: {
            // Action flag 31 makes the reset happen once. Code 146 resets and leaves the flag on,
            // so a following 147 skips the reset and only drops the flag; 147 on its own resets
            // and drops it in one call. The dependencies are required only when a reset is due.
            const bool resetting = !running(31);
            if (resetting) {
                require(view.reset_inventory_view && view.linked_key != 0 &&
                            host.plays_player_role && host.reset_state && host.reset_placement &&
                            host.controller_queue,
                        "Actor reset inventory/controller dependencies are unresolved");
                if (held_item_active)
                    require(bool(host.release_taser),
                            "Actor active inventory component teardown (001a3780 -> 00143770 -> "
                            "00263080) is unresolved");
            }
            A(27, false);
            if (resetting) {
                A(31, true);
                if (held_item_active)
                    host_slot(host.release_taser, kBundle, "release_taser")(*this, delivery);
                // Asked once and kept, as both the reset_state call and the completion state
                // depend on it. A linked player is spared reset_state, but the placement and the
                // controller request follow in either case.
                const bool player = linked_is_player();
                if (!player) host_slot(host.reset_state, kBundle, "reset_state")(*this);
                reset_placement = host_slot(host.reset_placement, kBundle, "reset_placement")();
                reset_word = 0;
                reset_byte = 0;
                request(host.controller_queue, "controller_queue", view.linked_key, 16, 0, 5);
                if (channels_enabled && !(player && controlled)) completion_state = 1;
            }
            if (code == 147) A(31, false);
            return;
        }
        case 148: A(23, true); return;
        case 149: A(23, false); return;
        case 150:
        case 151:
            // Most codes skip their channel work when channels are disabled; these two refuse to
            // run.
            require(channels_enabled && host.complete_pending,
                    "Actor physical/world pending completion is unresolved");
            if (code == 151) A(23, false);
            // Set before the call so that complete_pending sees it in the state it is given.
            world_pending = 1;
            host_slot(host.complete_pending, kBundle, "complete_pending")(*this);
            hold[1] = 0;
            return;
        case 152: {
            require(bool(host.actor_of_object), "Actor sound target lookup is unresolved");
            const std::optional<std::uint64_t> target = host_slot(host.actor_of_object, kBundle, "actor_of_object")(projectile_id);
            // No actor behind the projectile's object means no effect and no sound. Returning
            // here, before the larger check, lets such a delivery pass without the effect and
            // audio services.
            if (!target) return;
            require(host.receiver_lookup && host.token_node_matrix && host.receiver_effect &&
                        host.token_sound_preset && host.queue_sound && view.target_node &&
                        view.present,
                    "Actor target effect/audio dependencies are unresolved");
            const std::optional<std::uint32_t> descriptor = host_slot(host.receiver_lookup, kBundle, "receiver_lookup")(*target);
            require(descriptor.has_value(), "Actor target effect descriptor is absent");
            const ActorEffectTransform transform =
                host_slot(host.token_node_matrix, kBundle, "token_node_matrix")(*target, *view.target_node);
            // A negative node skips the directional effect but not the sound: with node -1 the
            // descriptor and matrix are still fetched, then preset 152 is queued. Otherwise the
            // first four values of the transform are the origin and the next four the direction.
            if (*view.target_node >= 0) {
                const std::array<float, 4> origin{transform[0], transform[1], transform[2],
                                                  transform[3]};
                const std::array<float, 4> direction{transform[4], transform[5], transform[6],
                                                     transform[7]};
                require(finite4(origin) && finite4(direction),
                        "Actor directional effect transform outside finite domain");
                host_slot(host.receiver_effect, kBundle, "receiver_effect")(*descriptor, origin, direction, *this);
            }
            queue_sound(host_slot(host.token_sound_preset, kBundle, "token_sound_preset")(152), view, delivery, host);
            return;
        }
        case 153:
            require(host.token_sound_preset && host.queue_sound && view.present,
                    "Actor queued sound preset is unresolved");
            queue_sound(host_slot(host.token_sound_preset, kBundle, "token_sound_preset")(153), view, delivery, host);
            return;
        case 158:
        case 159:
            A(24, true);
            event_flags |= 0x200u;
            return;
        case 160:
        case 161:
        case 163: {
            const bool releases = code != 160;
            // Bit 0x200 says that a launch is owed since code 158 or 159. After 158, 160 and 161
            // the launch happens at 160, which clears the bit, and 161 only releases. After 158
            // and 161 the launch and the release both happen at 161. Code 160 launches without
            // looking at the bit.
            if (releases && !(event_flags & 0x200u)) {
                A(24, false);
                release_selected(view, host);
                projectile_stage = 0;
                return;
            }
            require(host.launch && host.none_word, "Actor projectile factory dependency is unresolved");
            require(std::isfinite(projectile_launch),
                    "Actor projectile launch input outside finite domain");
            require(finite4(projectile_aim), "Actor projectile aim outside finite domain");
            // What the release needs is checked before the launch, because a launched projectile
            // cannot be taken back by discarding the working state.
            if (releases) {
                require(host.out_of_ammo && activity_known && view.item_definitions &&
                            host.release_attached_part,
                        "Actor post-projectile inventory release hosting is unresolved");
                A(24, false);
            }
            event_flags &= ~0x200u;
            host_slot(host.launch, kBundle, "launch")(projectile_launch, *this, delivery);
            projectile_id = host_slot(host.none_word, kBundle, "none_word")();
            // Stage 2 lasts beyond this call only for code 160; codes 161 and 163 release the
            // selection next and end at stage 0.
            projectile_stage = 2;
            if (releases) {
                release_selected(view, host);
                projectile_stage = 0;
            }
            return;
        }
        default: return;
    }
}

}  // namespace tovik
