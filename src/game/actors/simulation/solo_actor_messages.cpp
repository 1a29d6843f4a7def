// The actor's message queue: queueing only numbers a record from the
// process-wide sequence and appends it; the message stage later delivers the
// snapshots of every actor in global sequence order, offering each message to
// the receivers the play session, the scripts and the network installed before
// the actor's own handling runs.

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_checkpoint.h"
#include "actor_jumps.h"
#include "hang_actions.h"
#include "pad_actions.h"
#include "path_world.h"
#include "quick_actions.h"
#include "running_jump.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

using QueuedMessage = SoloActorSimulation::Impl::QueuedMessage;

// Marked noreturn so callers can treat a failed check as the end of the path. A throw from inside
// a delivery unwinds through the in-step guard in deliver_queued_message, so the step flag is
// still cleared.
[[noreturn]] void solo_actor_messages_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Copies only the motion names into the frame's notes; the install mode is dropped. The frame
// pointer is null when no frame is being recorded, and then nothing is noted.
void solo_actor_messages_note_motions(SoloActorFrame* frame, const HangMotionList& motions) {
    if (frame == nullptr) return;
    for (const auto& [name, mode] : motions) frame->notes.push_back(name);
}

// The kinds that belong to the actor they were queued to and are dropped
// when the slot now holds a rebuilt actor.
bool stays_with_old_state(std::uint32_t kind) {
    return kind == 0 || kind == 11 || kind == 15 || kind == 16;
}

// The kinds a mission script that bound the actor may intercept.
bool script_gated(std::uint32_t kind) {
    // A kind listed here has the script question and the slot check done before the switch in
    // deliver_queued_message, which is why its own case there does neither. Adding a kind here
    // changes both behaviours at once.
    switch (kind) {
        case 1:
        case 7:
        case 12:
        case 13:
        case 14:
        case 17:
        case 19:
        case 20:
        case 21:
            return true;
        default:
            return false;
    }
}

// Sets the kind and leaves the other fields at their defaults. The kind selects the case in
// deliver_queued_message; for kind 1 the code field then selects the action in
// deliver_basic_message. The sequence number is not set here but in enqueue.
QueuedMessage make_message(std::uint32_t kind) {
    QueuedMessage message;
    message.kind = kind;
    return message;
}

// The kinds whose payload is the flag byte alone (10, 20, 21).
QueuedMessage flag_message(std::uint32_t kind, std::uint8_t flag) {
    QueuedMessage message = make_message(kind);
    message.flag_byte = flag;
    return message;
}

// The jump-zone action of a hotbox (code 23).
QueuedMessage hotbox_action_message(const JumpZoneRecord& record) {
    // Kind 1 with code 23 is the one code whose payload is the jump zone record. The same message
    // serves the queued path and the direct one in perform_hotbox_action.
    QueuedMessage message = make_message(1);
    message.code = 23;
    message.jump_zone = record;
    return message;
}

}  // namespace

// ---- Queueing ----

void SoloActorSimulation::Impl::enqueue(QueuedMessage&& message) {
    // The number is taken at queueing time, so the order between actors follows the order of the
    // queueing calls, not the order in which the actors are later visited.
    message.sequence = next_message_sequence();
    message_queue.push_back(std::move(message));
}

// Empties the old snapshot and swaps it with the queue, so the queue is empty when delivery
// starts. A message queued by a handler during delivery lands in the fresh queue and waits for the
// next snapshot. Whatever was left in the previous snapshot is discarded by the clear.
void SoloActorSimulation::Impl::take_snapshot() {
    delivery_snapshot.clear();
    std::swap(delivery_snapshot, message_queue);
}

void SoloActorSimulation::Impl::queue_basic_message(std::uint32_t code) {
    QueuedMessage message = make_message(1);
    message.code = code;
    enqueue(std::move(message));
}

// Packs the event's signed type and value into unsigned fields; the kind 3 case casts both back. A
// value of -1 travels as 0xFFFFFFFF and comes out as -1 again.
void SoloActorSimulation::queue_hotbox_event(const HotboxActorEvent& event) {
    QueuedMessage message = make_message(3);
    message.code = static_cast<std::uint32_t>(event.type);
    message.byte_argument = event.action;
    message.word_argument = static_cast<std::uint32_t>(event.value);
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::queue_flag_message(std::uint8_t flag) {
    impl_->enqueue(flag_message(20, flag));
}

void SoloActorSimulation::queue_super_jump_flag(std::uint8_t flag) {
    impl_->enqueue(flag_message(21, flag));
}

void SoloActorSimulation::queue_trigger_event(const HotboxType3Trigger& trigger) {
    QueuedMessage message = make_message(18);
    message.trigger_event = trigger;
    impl_->enqueue(std::move(message));
}

// Queues code 40, which is only a request. On delivery Impl::request_cancel tests it and, if it is
// accepted, queues code 41, so the cancel itself runs one snapshot later than the request.
void SoloActorSimulation::request_cancel(std::uint8_t first, std::uint32_t second) {
    QueuedMessage message = make_message(1);
    message.code = 40;
    message.byte_argument = first;
    message.word_argument = second;
    impl_->enqueue(std::move(message));
}

// Uses the same kind as queue_carry_pickup but leaves typed_key unset, which makes the kind 13
// case pass the actor key in target and no resolver.
void SoloActorSimulation::queue_target_message(std::uint64_t actor_key, std::uint8_t code) {
    QueuedMessage message = make_message(13);
    message.target = actor_key;
    message.byte_argument = code;
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::queue_carry_pickup(std::uint32_t gobj_key, std::uint8_t code,
                                             std::function<std::uint64_t(std::uint32_t)> resolver) {
    // Checked before queueing because the resolver is handed on only at delivery, where an empty
    // one would no longer point to the caller that left it out.
    if (!resolver)
        solo_actor_messages_fail("Solo actor: the queued carry pickup needs a GOBJ resolver");
    QueuedMessage message = make_message(13);
    message.typed_key = gobj_key;
    message.byte_argument = code;
    message.gobj_resolver = std::move(resolver);
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::add_checkpoint(float x, float y, float z, float yaw, std::string name) {
    // Nonfinite numbers are refused here, before the message is built, so a rejected checkpoint
    // leaves the queue unchanged.
    if (!std::isfinite(yaw)) solo_actor_messages_fail("Solo actor: nonfinite checkpoint yaw");
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        solo_actor_messages_fail("Solo actor: nonfinite checkpoint position");
    QueuedMessage message = make_message(6);
    message.checkpoint_position = {x, y, z};
    message.checkpoint_yaw = yaw;
    message.checkpoint_name = std::move(name);
    impl_->enqueue(std::move(message));
}

// Carries the value in the code field beside the enable byte. The kind 10 case treats a nonzero
// byte as enable, but records the raw byte when the link query takes the message.
void SoloActorSimulation::queue_link_message(std::uint8_t enable, std::uint32_t value) {
    QueuedMessage message = flag_message(10, enable);
    message.code = value;
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::send_out_of_ammo(std::uint32_t code) {
    // The controller is required when the message is sent; the kind 15 case does not check it
    // again at delivery.
    if (controller_view()[0] == 0)
        solo_actor_messages_fail(
            "Solo actor: cOutOfAmmoMsg (004ea150) to an actor without a player controller");
    QueuedMessage message = make_message(15);
    message.code = code;
    impl_->enqueue(std::move(message));
}

// The stamp is compared with the actor's respawn stamp at delivery, and the callback is run or
// dropped accordingly. An empty callback must be refused here, since the delivery recognises an
// ignition by its callback and would otherwise treat the message as a basic action.
void SoloActorSimulation::receive_ignition(std::uint32_t stamp, std::function<void()> callback) {
    if (!callback) solo_actor_messages_fail("ignition receive requires an application callback");
    QueuedMessage message = make_message(19);
    message.stamp = stamp;
    message.ignition_callback = std::move(callback);
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::receive_respawn(std::uint32_t value) { queue_notice(value); }

// An explicit stamp wins, even when it is 0; without one the frame stamp source is asked now, at
// queueing time. With neither, the message keeps its default stamp.
void SoloActorSimulation::queue_notice(std::optional<std::uint32_t> stamp) {
    QueuedMessage message = make_message(5);
    if (stamp) {
        message.stamp = *stamp;
    } else if (impl_->receivers.frame_stamp_source) {
        message.stamp = impl_->receivers.frame_stamp_source();
    }
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::queue_vector_message(std::uint32_t code, const Float4& vector) {
    QueuedMessage message = make_message(17);
    message.code = code;
    message.vector = vector;
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::queue_hotbox_action(const JumpZoneRecord& record) {
    impl_->enqueue(hotbox_action_message(record));
}

// Produces the same kind 21 message as queue_super_jump_flag: both end up in pad_bytes[0], so the
// one delivered later wins.
void SoloActorSimulation::queue_pad_byte(std::uint8_t value) {
    impl_->enqueue(flag_message(21, value));
}

void SoloActorSimulation::send_trigger(const HotboxTrigger& trigger) {
    // Target 0 stands for no receiver and is rejected before anything is queued.
    if (trigger.target == 0) solo_actor_messages_fail("Solo actor: trigger without a receiver");
    QueuedMessage message = make_message(4);
    message.trigger = trigger;
    impl_->enqueue(std::move(message));
}

void SoloActorSimulation::weapon_visibility_changed(std::uint32_t code) {
    QueuedMessage message = make_message(16);
    message.code = code;
    // Without a player controller the query installed now is stored in the message, and the kind
    // 16 case prefers it to the general visibility receiver. Replacing the query after this call
    // therefore does not affect a message already queued. With a player controller the stored
    // receiver stays empty.
    if (controller_view()[0] == 0) {
        if (!impl_->receivers.weapon_visibility_query)
            solo_actor_messages_fail(
                "Solo actor: cWeaponVisChangeMsg (00583968) to an actor without a player "
                "controller");
        message.visibility_receiver = impl_->receivers.weapon_visibility_query;
    }
    impl_->enqueue(std::move(message));
}

// Without immediate, the code goes through the queue and so past the script query first. With it,
// the handler runs at once, skipping the queue, the script query and the note that
// deliver_basic_message writes. Codes 64, 65 and 8 have handlers of their own; the rest go to
// deliver_pad_action, which throws for a code it does not host.
void SoloActorSimulation::apply_ai_action(std::uint32_t code, bool immediate) {
    if (!immediate) {
        impl_->queue_basic_message(code);
        return;
    }
    if (code == 64 || code == 65) {
        impl_->deliver_component_action(code);
        return;
    }
    if (code == 8) {
        impl_->deliver_roll();
        return;
    }
    impl_->deliver_pad_action(code, false);
}

// Runs the action at once on this actor: no sequence number, no script query and no check for a
// rebuilt slot. Messages already queued stay where they are, so this one overtakes them.
void SoloActorSimulation::perform_basic_message(std::uint32_t code) {
    QueuedMessage message = make_message(1);
    message.code = code;
    impl_->deliver_basic_message(message);
}

void SoloActorSimulation::perform_hotbox_action(const JumpZoneRecord& record) {
    impl_->deliver_basic_message(hotbox_action_message(record));
}

// The result tells whether the request was accepted, not that the cancel has happened; an accepted
// request still leaves code 41 in the queue.
bool SoloActorSimulation::perform_cancel_request(std::uint8_t first, std::uint32_t second) {
    return impl_->request_cancel(first, second);
}

// The code is noted here because deliver_vector_message does not note it. The kind 17 case and
// deliver_hotbox_action do the same before their calls.
void SoloActorSimulation::perform_vector_message(std::uint32_t code, const Float4& vector) {
    Impl& s = *impl_;
    if (s.current_frame != nullptr)
        s.current_frame->note_codes.push_back(static_cast<std::int32_t>(code));
    s.deliver_vector_message(code, vector);
}

void SoloActorSimulation::perform_death_code(std::uint32_t code) {
    impl_->deliver_death_code(code);
}

void SoloActorSimulation::receive_death_action(std::uint32_t code) {
    perform_death_code(code);
}

// Notes the fixed number 66 and keeps the actual code in a separate word, unlike basic messages,
// which note the code itself. The frame is optional; the death action runs with or without it.
void SoloActorSimulation::Impl::deliver_death_code(std::uint32_t code) {
    if (current_frame != nullptr) {
        current_frame->note_codes.push_back(66);
        current_frame->death_code_word = code;
    }
    death_action(static_cast<std::int32_t>(code));
}

void SoloActorSimulation::set_secondary_component(std::function<ActorSecondaryState*()> component) {
    impl_->receivers.secondary_component = std::move(component);
}

// Sets the value directly and exactly as given, while the queued kind 20 message reduces it to 0
// or 1. An AI-driven actor is refused here, whereas the queued form hands the flag to its
// controller.
void SoloActorSimulation::set_body_toss(std::uint8_t value) {
    if (impl_->controller.ai != nullptr)
        solo_actor_messages_fail("00177380: body toss message needs a local cPlayer controller");
    impl_->body_toss = value;
}

std::uint8_t SoloActorSimulation::body_toss() const {
    return impl_->body_toss;
}

// Counts what waits for the next snapshot; messages already moved to delivery_snapshot are not
// included.
std::size_t SoloActorSimulation::queued_messages() const {
    return impl_->message_queue.size();
}

// The cell is a shared pointer to a pointer: holders keep the cell and read through it who
// occupies the slot. It is made on first use and starts as null for a detached actor. Later calls
// return the same cell, so holders agree on the occupant.
std::shared_ptr<SoloActorSimulation*> SoloActorSimulation::ensure_delivery_cell() {
    if (!delivery_cell_)
        delivery_cell_ = std::make_shared<SoloActorSimulation*>(detached() ? nullptr : this);
    return delivery_cell_;
}

// ---- Delivery ----

void SoloActorSimulation::Impl::deliver_queued_message(
    const QueuedMessage& message, std::uint64_t message_position,
    const std::shared_ptr<SoloActorSimulation*>& cell, bool from_snapshot) {
    // The actor that occupies the slot now; without a cell, this actor.
    const auto occupant = [&]() -> SoloActorSimulation* { return cell ? *cell : owner; };
    // Writes the flag to this actor and to the one now in the slot, since a receiver may have
    // replaced this actor during the delivery. Writing only one of them would leave the other with
    // a stale step flag.
    const auto set_in_step = [&](std::uint8_t value) {
        in_step = value;
        if (SoloActorSimulation* now = occupant()) now->impl().in_step = value;
    };
    // Clears the step flag on every way out, including the many early returns and a throw from a
    // handler.
    struct InStep {
        decltype(set_in_step)& set;
        ~InStep() { set(0); }
    } in_step_guard{set_in_step};
    in_step = 1;

    // A receiver may act on the actor as from outside its step.
    const auto call = [&](auto&& receiver) {
        // The flag is lowered for the duration of the receiver and raised again by Restore, even
        // if the receiver throws. The occupant is looked up anew when raising it, so an actor
        // built by the receiver gets the flag too.
        set_in_step(0);
        struct Restore {
            decltype(set_in_step)& set;
            ~Restore() { set(1); }
        } restore{set_in_step};
        return receiver();
    };
    // Receivers may take a message only on its first delivery from a snapshot and only where this
    // actor has authority. When gates is false, gate returns false without calling the receiver,
    // and the actor's own handling runs.
    const bool gates = from_snapshot && authority();
    const auto gate = [&](auto&& receiver) { return gates && call(receiver); };
    // After a receiver that did not take the message: a rebuilt slot gets
    // the message, an empty slot ends the delivery.
    const auto redirected = [&]() {
        // Returning true means the caller must stop, false that this actor still holds the slot
        // and should handle the message itself.
        SoloActorSimulation* now = occupant();
        if (now == nullptr) return true;
        if (&now->impl() == this) return false;
        // The new actor gets the message with from_snapshot false, which keeps its gates closed,
        // so the gated receivers are not asked a second time. The button claim of kind 4 does not
        // depend on the gates and is asked again.
        if (!stays_with_old_state(message.kind))
            now->impl().deliver_queued_message(message, message_position, cell, false);
        return true;
    };
    const auto slot_frame = [&]() -> SoloActorFrame* {
        SoloActorSimulation* now = occupant();
        return now != nullptr ? now->impl().current_frame : nullptr;
    };

    // A script that returns true consumes the message. Otherwise the slot check runs, even when no
    // query is installed, so the cases for these kinds can assume that this actor is the current
    // occupant.
    if (script_gated(message.kind)) {
        const auto& query = receivers.script_query;
        if (query && gate([&] { return query(); })) return;
        if (redirected()) return;
    }

    switch (message.kind) {
        case 0: {
            const auto target_check = message.target_check;
            const auto handler = message.script_handler;
            // The target is tested before the handler and once more after it, because the handler
            // may have made the target invalid in the meantime. A message without a check counts
            // as valid.
            const auto target_valid = [&] { return !target_check || call(target_check); };
            if (!target_valid()) return;
            if (handler && gate([&] { return handler(); })) return;
            if (redirected()) return;
            if (!target_valid()) return;
            apply_mode_request(message.code);
            return;
        }
        case 2: {
            const bool from_remote = message.remote_occupant.has_value();
            // A message from a remote occupant needs the remote filter and fails without it, while
            // a local one with no receiver simply goes on to the actor's own handling. When the
            // gates are closed neither is consulted and the missing filter is no error.
            if (gates) {
                bool taken = false;
                if (from_remote) {
                    if (!receivers.remote_script_filter)
                        solo_actor_messages_fail(
                            "unhosted(0x00170200): a remote occupant's HotboxMsg without the "
                            "remote script filter");
                    taken = call([&] {
                        return receivers.remote_script_filter(
                            message.box_index, message.byte_argument, *message.remote_occupant);
                    });
                } else if (receivers.hotbox_message_receiver) {
                    taken = call([&] {
                        return receivers.hotbox_message_receiver(message.box_index,
                                                                 message.byte_argument);
                    });
                }
                // The box index is recorded on the frame of whoever occupies the slot after the
                // call, which may be a different actor from this one, or none.
                if (taken) {
                    if (SoloActorFrame* frame = slot_frame())
                        frame->hotbox_messages.push_back(message.box_index);
                    return;
                }
            }
            if (redirected()) return;
            deliver_hotbox_message(message);
            return;
        }
        case 3: {
            const HotboxActorEvent event{static_cast<std::int32_t>(message.code),
                                         message.byte_argument,
                                         static_cast<std::int32_t>(message.word_argument)};
            const auto& receiver = receivers.hotbox_event_receiver;
            if (receiver && gate([&] { return receiver(event); })) return;
            if (redirected()) return;
            deliver_actor_hotbox(event);
            return;
        }
        case 4: {
            const HotboxTrigger& trigger = message.trigger;
            // Receivers and the frame record work with the low 32 bits of the target, widened
            // again when recorded.
            const auto key = static_cast<std::uint32_t>(trigger.target);
            const auto record = [&] {
                if (SoloActorFrame* frame = slot_frame())
                    frame->triggers.push_back(static_cast<std::uint64_t>(key));
            };
            // A button trigger claimed for the key runs without gate or
            // redirection.
            if (receivers.button_claim && receivers.button_action &&
                call([&] { return receivers.button_claim(key); })) {
                call([&] {
                    receivers.button_action(key, button_state);
                    return true;
                });
                record();
                return;
            }
            const auto& receiver = receivers.trigger_receiver;
            if (receiver && gate([&] { return receiver(trigger); })) {
                record();
                return;
            }
            if (redirected()) return;
            // The last resort after the claim and the gated receiver. It is not bound to the
            // gates, so it also runs for a redirected message or without authority. Only a trigger
            // that some receiver took is recorded.
            const auto& native = receivers.hotbox_trigger_receiver;
            if (!native || !call([&] { return native(trigger); })) {
                // A box may link what no object's handler takes (another
                // box, say): the press does nothing rather than end the level.
                log_line("Solo actor: trigger " + std::to_string(trigger.message) + " to key " +
                         std::to_string(key) +
                         " has no native receiver (InteractGOBJ 00216580); dropped");
                return;
            }
            record();
            return;
        }
        case 5: {
            // A true answer from the query swallows the notice, so the stamp does not reach
            // deliver_respawn_notice.
            const auto& query = receivers.respawn_query;
            if (query && gate([&] { return query(); })) return;
            if (redirected()) return;
            deliver_respawn_notice(message.stamp);
            return;
        }
        case 6: {
            const auto& query = receivers.checkpoint_query;
            if (query && gate([&] { return query(); })) return;
            if (redirected()) return;
            store_checkpoint(message.checkpoint_position, message.checkpoint_yaw,
                             message.checkpoint_name);
            // Marks the frame only after the checkpoint is stored; one taken by the query leaves
            // no mark.
            if (current_frame != nullptr) current_frame->notice_bytes[4] = 1;
            return;
        }
        case 7:
            deliver_pending_object_action(message);
            return;
        // This kind asks no receiver and makes no slot check; it goes straight to the notice
        // handler.
        case 8:
            deliver_object_notice(message.target, static_cast<std::int32_t>(message.code));
            return;
        case 9:
            // From a snapshot the notification is really received, with the step flag lowered.
            // Otherwise it is only written to the frame, with 0 in the last field.
            if (from_snapshot) {
                call([&] { return receive_ai_notification(message.ai_notification); });
            } else if (SoloActorFrame* frame = slot_frame()) {
                const ActorAiNotification& n = message.ai_notification;
                frame->ai_notifications.push_back({n.key, n.argument, n.word, n.byte, 0});
            }
            return;
        case 10: {
            const auto& query = receivers.link_query;
            const bool enable = message.flag_byte != 0;
            // When the query takes the message the actor's link state is left alone, and the frame
            // gets an event with handled set to 1 in place of the normal handling.
            if (query && gate([&] { return query(enable); })) {
                if (SoloActorFrame* frame = slot_frame()) {
                    SoloActorFrame::LinkMessageEvent event;
                    event.enable = message.flag_byte;
                    event.value = static_cast<std::int32_t>(message.code);
                    event.effect.handled = 1;
                    frame->link_events.push_back(event);
                }
                return;
            }
            if (redirected()) return;
            deliver_link_message(enable, static_cast<std::int32_t>(message.code));
            return;
        }
        case 11: {
            const auto& query = receivers.npc_query;
            const bool taken = query && gate([&] { return query(); });
            // Packs the position and the answer into one number, the answer in the lowest bit:
            // position 5 gives 11 when taken and 10 when not. The entry is written in both cases,
            // and the actor does nothing further.
            if (SoloActorFrame* frame = slot_frame())
                frame->revive_notices.push_back(message_position << 1 | (taken ? 1u : 0u));
            return;
        }
        case 12:
            deliver_death_code(message.code);
            return;
        case 13:
            if (current_frame != nullptr) current_frame->note_codes.push_back(43);
            // typed_key decides between the two forms: with it the resolver goes along and the
            // actor key is 0; without it the actor key is passed and the resolver is empty.
            if (message.typed_key)
                deliver_carry_pickup(0, message.byte_argument, message.gobj_resolver,
                                     message.typed_key);
            else
                deliver_carry_pickup(message.target, message.byte_argument, {}, std::nullopt);
            return;
        case 14:
            // The switch lives in the combat host, so a missing host or an empty callback is an
            // error rather than a silent skip.
            if (combat_host == nullptr || !combat_host->weapon_pickup_switch)
                solo_actor_messages_fail(
                    "Solo actor: cTurnOnWeaponPickupMsg (001b48f8 -> 001a3250) is not hosted");
            combat_host->weapon_pickup_switch(handle);
            return;
        case 15: {
            const auto& query = receivers.out_of_ammo_query;
            const auto code = static_cast<std::int32_t>(message.code);
            // The receiver's answer is ignored: it is told about the event but cannot take it, and
            // the code is recorded on the frame either way.
            if (query) gate([&] { return query(code); });
            if (SoloActorFrame* frame = slot_frame()) frame->out_of_ammo.push_back(code);
            return;
        }
        case 16: {
            const auto& receiver = message.visibility_receiver
                                       ? message.visibility_receiver
                                       : receivers.weapon_visibility_receiver;
            const auto code = static_cast<std::int32_t>(message.code);
            if (receiver) gate([&] { return receiver(code); });
            if (SoloActorFrame* frame = slot_frame()) frame->weapon_visibility.push_back(code);
            return;
        }
        case 17:
            if (current_frame != nullptr)
                current_frame->note_codes.push_back(static_cast<std::int32_t>(message.code));
            deliver_vector_message(message.code, message.vector);
            return;
        case 18: {
            // A client is a machine in a network game that is not the host. Outside a client, an
            // actor without an AI controller must not get this message from a snapshot and the
            // delivery throws; a redirected message passes this test.
            const bool client = network_game != 0 && network_host == 0;
            if (from_snapshot && !client && controller.ai == nullptr)
                solo_actor_messages_fail(
                    "Solo actor: a type-3 hotbox's GOBJTriggerEventMsg to the player actor is "
                    "not hosted");
            const auto& query = receivers.trigger_event_query;
            // The answer does not change what follows; it is stored with the event as 1 or 0.
            const bool taken = query && gate([&] { return query(message.trigger_event); });
            if (SoloActorFrame* frame = slot_frame())
                frame->trigger_events.push_back({message.trigger_event.box_id, message.trigger_event.zero0,
                                                 static_cast<std::uint8_t>(taken ? 1 : 0)});
            return;
        }
        case 20:
            // A suppressed controller drops the toss completely. Otherwise an AI controller gets
            // the raw byte, while a player's flag is reduced to 0 or 1, so a byte of 5 is stored
            // as 1.
            if (controller_suppressed != 0) return;
            if (controller.ai != nullptr) {
                controller.ai->body_toss(*owner, message.flag_byte);
            } else {
                body_toss = message.flag_byte != 0 ? 1 : 0;
            }
            return;
        case 21:
            // deliver_pad_action later hands this byte to the pad routine as claim_gate, so the
            // order of this message and a pad action matters.
            pad_bytes[0] = message.flag_byte;
            return;
        default:
            break;
    }
    // Kind 19 has no case of its own and arrives here through the default, as kind 1 does; the
    // callback tells them apart. The stamp must be strictly newer: with a respawn stamp of 10, an
    // ignition stamped 10 is dropped and one stamped 11 runs.
    if (message.ignition_callback) {
        // An ignition sent before the last respawn is dropped.
        if (respawn_stamp < message.stamp) message.ignition_callback();
        return;
    }
    deliver_basic_message(message);
}

// Chooses the handler by code and notes the code on the frame first, so the note is there even if
// the handler refuses or throws. A code that no branch takes ends in an exception instead of being
// ignored.
void SoloActorSimulation::Impl::deliver_basic_message(const QueuedMessage& message) {
    const std::uint32_t code = message.code;
    if (current_frame != nullptr)
        current_frame->note_codes.push_back(static_cast<std::int32_t>(code));
    // Only raises a request flag; nothing else happens during this delivery.
    if (code == 6) {
        action_6_request = 1;
        return;
    }
    if (code == 23) {
        deliver_hotbox_action(message.jump_zone);
        return;
    }
    switch (code) {
        case 17:
            deliver_pull_up();
            return;
        case 19: {
            const ActorStatusView status{
                static_cast<std::uint8_t>(health.life_state(receiver_state.top_action)),
                receiver_state.controlled, owner->controller_view()[0], handle};
            // The drop routine gets the hang run as a callback, so it decides if and when
            // run_drop_hang is called.
            drop_from_hang(receiver_state, status, [this] { run_drop_hang(); });
            return;
        }
        case 1:
        case 2:
        case 9:
        case 10:
        case 15:
        case 16:
        case 26:
        case 27:
        case 28:
        case 29:
            deliver_pad_action(code, false);
            return;
        default:
            break;
    }
    // Accepted only for an AI-driven actor. For a player the same codes match none of the later
    // branches and reach the exception at the end.
    if (controller.ai != nullptr && code >= 30 && code <= 35) {
        request_ladder_exit(static_cast<std::int32_t>(code));
        return;
    }
    if (code == 64 || code == 65) {
        deliver_component_action(code);
        return;
    }
    // Runs the acceptance test now; an accepted request queues code 41, which the next branch
    // handles when a later snapshot delivers it.
    if (code == 40) {
        request_cancel(message.byte_argument, message.word_argument);
        return;
    }
    if (code == 41) {
        deliver_cancel();
        return;
    }
    if (code == 44 || code == 45) {
        deliver_carry_action(static_cast<std::int32_t>(code));
        return;
    }
    if (code == 8) {
        deliver_roll();
        return;
    }
    solo_actor_messages_fail("Solo actor: queued actor action " + std::to_string(code) +
                             " is not hosted (001a92a0)");
}

void SoloActorSimulation::Impl::deliver_cancel() {
    ActorCancelHost host;
    // Without a model the host's callbacks stay empty and cancel_action still runs. The model
    // pointer is copied into the callbacks, so they do not refer back to this function's locals.
    if (animation != nullptr) {
        SoloActorAnimation* model = animation;
        host.retained_motion = [model] { return model->default_root(); };
        host.install_motion = [model](const MotionRequest& request, MotionInstallMode mode) {
            model->play(request, mode);
        };
    }
    const ActorCancelResult result =
        cancel_action(health.life_state(receiver_state.top_action), motion_transition, host);
    if (result.installed != 0 && current_frame != nullptr)
        current_frame->notes.push_back("retained");
}

void SoloActorSimulation::Impl::deliver_pull_up() {
    const bool player_driven = owner->controller_view()[0] != 0;
    const ActorStatusView status{
        static_cast<std::uint8_t>(health.life_state(receiver_state.top_action)),
        receiver_state.controlled, static_cast<std::uint8_t>(player_driven ? 1 : 0), handle};
    // Without a model the routine itself says which motions it misses.
    const ActorHangMotionHost host = animation != nullptr ? hang_host() : ActorHangMotionHost{};
    // Two copies are kept: view is what the pull-up may change, made is the untouched starting
    // point. Both go to write_back_physical_view, which can then tell changes from original
    // values.
    const ActorHangPhysicalView made = make_physical_view();
    ActorHangPhysicalView view = made;
    HangActionResult result;
    {
        // The scope object covers the pull-up alone; the inner block ends it before the view is
        // written back.
        const ActorHangViewScope scope(physical_view);
        result = pull_up_from_ledge(receiver_state, view, movement_state.edge_preset, status, host);
    }
    // A refused pull-up leaves the actor's physical state as it was, whatever the routine did to
    // the view.
    if (result.refused == 0) write_back_physical_view(view, made);
    // An AI-driven actor that cannot pull up is told so (value 9).
    if (result.refused != 0 && !player_driven && controller.ai != nullptr)
        controller.ai->deliver_ai_event(*owner, 9);
    solo_actor_messages_note_motions(current_frame, result.motions);
}

void SoloActorSimulation::Impl::deliver_component_action(std::uint32_t code) {
    if (!receivers.secondary_component)
        solo_actor_messages_fail("Solo actor: actor action " + std::to_string(code) +
                                 " needs the secondary component +3314 (set_secondary_component)");
    // Recorded only after the component check, so an action that fails for lack of a component
    // leaves no entry.
    if (current_frame != nullptr)
        current_frame->delivered_actions.push_back(static_cast<std::int32_t>(code));
    if (code == 64) {
        // The priority action is worked out before the component is fetched. Only hiding needs it;
        // unhiding takes the flags and the component alone.
        const std::int32_t action = priority_action();
        flashbang_hide(alternate_flags, action, receivers.secondary_component());
    } else {
        flashbang_unhide(alternate_flags, receivers.secondary_component());
    }
}

// Turns the code and the take-off vector into a jump request. In the vector the jump search fills
// in, the fourth number is the heading. start_jump works directly on the receiver and jump state,
// and only the motions it reports are used here, not whether the jump started.
void SoloActorSimulation::Impl::deliver_vector_message(std::uint32_t code, const Float4& vector) {
    ActorJumpRequest request;
    request.life_state = static_cast<std::uint8_t>(health.life_state(receiver_state.top_action));
    request.jump_action = static_cast<std::int32_t>(code);
    request.request_code = 4;
    request.take_off = vector;
    request.right_side = last_foot;
    request.actor = handle;
    const ActorHangMotionHost host = animation != nullptr ? hang_host() : ActorHangMotionHost{};
    const auto [started, motions] = start_jump(receiver_state, jump, request, host);
    solo_actor_messages_note_motions(current_frame, motions);
}

void SoloActorSimulation::Impl::deliver_hotbox_action(const JumpZoneRecord& record) {
    JumpZoneGeometry geometry;
    // If the box is not known, the geometry keeps its defaults and the search still runs, with
    // found not set.
    if (const auto index = hotboxes.find_box(static_cast<std::int32_t>(record.box_id))) {
        const Hotbox& box = hotboxes.boxes[*index];
        geometry.box_min = box.bounds_min;
        geometry.box_max = box.bounds_max;
        const std::array<float, 16> matrix = box.world_matrix();
        // The matrix is a flat array of 16 stored row by row: row 2, column 3 comes from index 11.
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t column = 0; column < 4; ++column)
                geometry.placement[row][column] = matrix[row * 4 + column];
        geometry.has_placement = box.has_world_matrix;
        geometry.found = 1;
    }
    const JumpZoneMessage zone{record.zone_kind, record.box_id,
                               static_cast<std::int32_t>(record.first)};
    const RootParentTransform floor = roots.world_transform(root_indexes[0]);
    RunningJumpInput input;
    input.override_player = receiver_state.controlled;
    input.player_driven = owner->controller_view()[0];
    input.previous_frame_flags = action_words[0];
    input.action = priority_action();
    input.move_input = control_fields.vector;
    input.rotation = floor.rotation;
    input.position = floor.position;
    const RunningJumpAnswer answer = find_running_jump(zone, input, geometry);
    // No suitable jump was found, so nothing happens beyond the note of code 23 made by
    // deliver_basic_message.
    if (answer.valid == 0) return;
    // A successful search adds the chosen jump action to the notes, so the frame shows 23 followed
    // by that action.
    if (current_frame != nullptr)
        current_frame->note_codes.push_back(static_cast<std::int32_t>(answer.jump_action));
    deliver_vector_message(answer.jump_action, {answer.take_off[0], answer.take_off[1],
                                                answer.take_off[2], answer.heading});
}

bool SoloActorSimulation::Impl::request_cancel(std::uint8_t first, std::uint32_t second) {
    // The return value is not used; the call is made for its effect on the actor and has to come
    // before top_action is read in the test below.
    priority_action();
    // Bit 0 of the receiver's motion flags is the one pad code 1 sets.
    if (!alternate_pad_accepts(receiver_state.top_action, receiver_state.motion_flags,
                               {first, second}))
        return false;
    // The cancel is queued rather than run here, so it gets its own sequence number and passes the
    // script query like any other basic message.
    queue_basic_message(41);
    return true;
}

void SoloActorSimulation::Impl::deliver_pad_action(std::uint32_t code, bool alternate) {
    if (current_frame != nullptr)
        current_frame->delivered_actions.push_back(static_cast<std::int32_t>(code));
    // A negative top action means that none is active, and the pad rules cannot be applied without
    // one.
    if (receiver_state.top_action < 0)
        solo_actor_messages_fail("Solo actor: no priority action is active");
    // The alternate form is limited to code 40 and tests with empty arguments, where
    // Impl::request_cancel passes the two it was given. Acceptance again only queues code 41.
    if (alternate) {
        if (code != 40)
            solo_actor_messages_fail("Solo actor: an alternate pad message other than 0x28");
        if (alternate_pad_accepts(receiver_state.top_action, receiver_state.motion_flags, {}))
            queue_basic_message(41);
        return;
    }
    // Reached mainly by direct calls, since deliver_basic_message sends these two codes to the
    // carry handler itself.
    if (code == 44 || code == 45) {
        deliver_carry_action(static_cast<std::int32_t>(code));
        return;
    }
    const bool has_body = movement_state.position_valid != 0;
    const bool standing = movement_state.response.standing != 0;
    const Impl* target = find_actor(receiver_state.linked_actor);
    // The pad bits live in the receiver's motion flags (bit 1 is the crouch
    // the animation step, the co-op partners and the LAN status read), not in
    // the per-frame action words, which the next shift would overwrite; the
    // running actions (bit 16: on a ladder) gate the ladder-mount codes.
    PadActionView view;
    view.pad_flags = receiver_state.motion_flags;
    view.control_word = receiver_state.action_mask;
    view.priority_action = receiver_state.top_action;
    view.controlled = receiver_state.controlled;
    view.player_driven = owner->controller_view()[0];
    view.claim_gate = pad_bytes[0];
    view.code_28_state = pad_bytes[1];
    // A linked actor that is missing or disabled counts as unresolved.
    view.object_resolved = target != nullptr && target->owner->enabled() ? 1 : 0;
    view.slot_4_flag = body_flag;
    view.enabled_flag = enabled;
    view.code_1_flag = standing ? 1 : 0;
    view.code_28_flag = has_body && standing ? 1 : 0;
    view.edge_slots = &movement_state.edge_preset.slots;
    // The routine works on the view, not on the actor. If it does not know the code, the throw
    // comes before the write-back and the actor's flags stay unchanged.
    if (!run_pad_action(view, code))
        solo_actor_messages_fail("Solo actor: pad action " + std::to_string(code) +
                                 " is not hosted");
    // Only the pad flags and the code 28 state are copied back; other fields changed in the view
    // would be lost.
    receiver_state.motion_flags = view.pad_flags;
    pad_bytes[1] = view.code_28_state;
    // Code 29 is reported regardless of footing, code 28 only for a standing actor with a valid
    // position. The notifier gets the state after the write-back above, so moving that line below
    // would send the old value.
    const bool reported = code == 29 || (code == 28 && has_body && standing);
    if (network_game != 0 && receiver_state.controlled != 0 && reported &&
        receivers.network_pad_notifier)
        receivers.network_pad_notifier(pad_bytes[1] != 0, receiver_state.controlled);
}

}  // namespace tovik
