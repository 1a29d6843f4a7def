// The actor's hotboxes: its own copy of the level's box table, the presence
// pass that turns entering and leaving boxes into hotbox messages, the
// contact pass that turns the player's interaction into triggers, remote
// hotbox messages from other players, and what a delivered hotbox message,
// link message or AI notification does. What a box yields for an action is
// the registry's computation; this side decides when to ask and where the
// results go.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_world_stack.h"
#include "edge_requests.h"
#include "player_buttons.h"
#include "solo_actor_impl.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

using QueuedMessage = SoloActorSimulation::Impl::QueuedMessage;

// Marked noreturn, so the compiler knows that the code after a failed check runs only when the
// check held.
[[noreturn]] void solo_actor_hotboxes_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Types 5 and 18 are class 1 and the rest are class 2. The class matters in presence_pass, where a
// client passes its class 2 changes to the remote sender and queues the others itself.
std::uint8_t box_class(std::int32_t type) { return type == 5 || type == 18 ? 1 : 2; }

// The checked way into the table for the setters below: a bad index throws with its number in the
// text, before anything is written.
Hotbox& box_at(HotboxRegistry& hotboxes, std::uint64_t index) {
    if (index >= hotboxes.boxes.size())
        throw std::out_of_range("Solo actor: no hotbox " + std::to_string(index));
    return hotboxes.boxes[index];
}

// The accepted keys of script AI notifications; the unconscious message
// only from the damage handling's path (flag set).
constexpr std::uint32_t kSoloActorHotboxesUnconsciousNotification = 0x4ff2c0;
// The unconscious key falls into the default branch and gives false, so script_ai_notification has
// to test for it separately, together with its flag.
bool always_accepted(std::uint32_t key) {
    switch (key) {
        case 0x4ff268: case 0x4ff270: case 0x4ff278: case 0x4ff288:
        case 0x4ff290: case 0x4ff298: case 0x4ff2b0: case 0x4ff2b8:
            return true;
        default:
            return false;
    }
}

// A box added at run time joins the active list.
std::uint64_t add_active_box(std::vector<std::uint64_t>& active, std::uint64_t index) {
    // The index is returned so that the add functions can pass it straight on. They call the
    // registry while forming the argument, so if the registry throws, the active list has not
    // changed.
    active.push_back(index);
    return index;
}

}  // namespace

// ---- Table operations ----

const std::vector<std::uint64_t>& SoloActorSimulation::active_hotboxes() const {
    // A reference to the live list, not a copy: adding or releasing a box changes it, so a caller
    // must not do either while iterating over it.
    return impl_->active_hotboxes;
}

const HotboxOccupancy& SoloActorSimulation::box_occupancy() const {
    return impl_->hotbox_occupancy;
}

// Gives one entry per link, not per box: a type 1, 6 or 7 box with three links appears three times
// under the same index, and one without links not at all. The walk covers the whole table rather
// than the active list.
std::vector<SoloActorSimulation::HotboxListEntry> SoloActorSimulation::hotbox_list() const {
    std::vector<HotboxListEntry> list;
    const auto& boxes = impl_->hotboxes.boxes;
    for (std::uint64_t index = 0; index < boxes.size(); ++index) {
        const Hotbox& box = boxes[index];
        if (box.type != 1 && box.type != 6 && box.type != 7) continue;
        for (const std::int32_t key : box.links)
            list.push_back({index, static_cast<std::uint32_t>(key), 0, 0, 1});
    }
    return list;
}

// The registry creates the box and the index it returns is entered in the active list, which
// release_box later requires. The object and runtime variants below differ only in the registry
// call.
std::uint64_t SoloActorSimulation::add_network_npc_box(std::int32_t id, std::int32_t value,
                                        const HotboxPoint& min, const HotboxPoint& max) {
    return add_active_box(impl_->active_hotboxes,
                          impl_->hotboxes.add_network_npc_box(id, value, min, max));
}

std::uint64_t SoloActorSimulation::add_object_box(std::int32_t id, std::int32_t value,
                                        const HotboxPoint& min, const HotboxPoint& max) {
    return add_active_box(impl_->active_hotboxes,
                          impl_->hotboxes.add_object_box(id, value, min, max));
}

std::uint64_t SoloActorSimulation::add_runtime_box(std::int32_t id, std::int32_t value,
                                        const HotboxPoint& min, const HotboxPoint& max) {
    return add_active_box(impl_->active_hotboxes,
                          impl_->hotboxes.add_runtime_box(id, value, min, max));
}

// Checks everything before changing anything: an index outside the table throws from at(), and a
// box already removed or not on the active list throws below. Releasing the same box twice is
// therefore an error, unlike in release_pending_boxes.
void SoloActorSimulation::release_box(std::uint64_t index) {
    Impl& s = *impl_;
    const Hotbox& box = s.hotboxes.boxes.at(index);
    const auto found = std::find(s.active_hotboxes.begin(), s.active_hotboxes.end(), index);
    if (box.removed != 0 || found == s.active_hotboxes.end())
        solo_actor_hotboxes_fail("00170db0: the box is not in the global list");
    // The registry drops it from the boxes the actor stands in, so the next
    // presence pass leaves it before any other change.
    s.hotboxes.remove_box(s.hotbox_occupancy, index);
    // The iterator found earlier is still good, because remove_box is given the occupancy and not
    // the active list.
    s.active_hotboxes.erase(found);
}

// The tolerant counterpart of release_box: an index outside the table is not marked, and erasing
// one that is not on the active list does nothing, so duplicates do no harm. It sets the removed
// mark directly and does not touch the occupancy.
void SoloActorSimulation::release_pending_boxes() {
    Impl& s = *impl_;
    for (const std::uint64_t index : s.pending_box_releases) {
        if (index < s.hotboxes.boxes.size()) s.hotboxes.boxes[index].removed = 1;
        std::erase(s.active_hotboxes, index);
    }
    s.pending_box_releases.clear();
}

// The corners are stored as given and not sorted, so the first must be the lower one on each axis.
void SoloActorSimulation::set_hotbox_bounds(std::uint64_t index, const std::array<float, 3>& first,
                                            const std::array<float, 3>& second) {
    Hotbox& box = box_at(impl_->hotboxes, index);
    box.bounds_min = first;
    box.bounds_max = second;
}

void SoloActorSimulation::set_hotbox_value(std::uint64_t index, std::int32_t value) {
    box_at(impl_->hotboxes, index).value = value;
}

// Passing no value clears the text, which is different from storing an empty string.
void SoloActorSimulation::set_hotbox_text(std::uint64_t index, std::optional<std::string> text) {
    box_at(impl_->hotboxes, index).text_value = std::move(text);
}

// Only two words can be written by offset: 148 is spare_word and 156 is priority. Any other
// offset, 152 for instance, throws instead of being dropped, so a script that needs another word
// is noticed.
void SoloActorSimulation::set_hotbox_word(std::uint64_t index, std::uint32_t offset,
                                          std::int32_t value) {
    Hotbox& box = box_at(impl_->hotboxes, index);
    if (offset == 148) {
        box.spare_word = value;
    } else if (offset == 156) {
        box.priority = value;
    } else {
        solo_actor_hotboxes_fail("Solo actor: a hotbox word +" + std::to_string(offset) +
                                 " write is not hosted");
    }
}

// Replaces the earlier sender; an empty function removes it. Without one, a client's class 2
// changes and its contacts go nowhere, since both passes test the sender before calling it.
void SoloActorSimulation::set_remote_hotbox_sender(
    std::function<void(std::uint64_t, std::uint8_t, std::int32_t)> sender) {
    impl_->receivers.remote_hotbox_sender = std::move(sender);
}

void SoloActorSimulation::set_remote_script_filter(
    std::function<bool(std::uint64_t, std::uint8_t, std::uint32_t)> filter) {
    impl_->receivers.remote_script_filter = std::move(filter);
}

void SoloActorSimulation::set_hotbox_message_receiver(
    std::function<bool(std::uint64_t, std::uint8_t)> receiver) {
    impl_->receivers.hotbox_message_receiver = std::move(receiver);
}

// Needed as soon as a remote occupant can trigger a type-12 box: deliver_hotbox_message throws
// when such a trigger arrives and no sink is set.
void SoloActorSimulation::set_remote_trigger_sink(
    std::function<void(std::uint32_t, const HotboxTrigger&)> sink) {
    impl_->receivers.remote_trigger_sink = std::move(sink);
}

// Sets both sinks at once, so it also overwrites one installed earlier through
// set_network_type3_trigger_sink. Call that function after this one if the network sink is to be
// replaced alone.
void SoloActorSimulation::set_type3_trigger_sinks(
    std::function<void(const HotboxType3Trigger&)> sink,
    std::function<void(const HotboxType3Trigger&)> network_sink) {
    impl_->receivers.type3_trigger_sink = std::move(sink);
    impl_->receivers.network_type3_trigger_sink = std::move(network_sink);
}

void SoloActorSimulation::set_network_type3_trigger_sink(
    std::function<void(const HotboxType3Trigger&)> sink) {
    impl_->receivers.network_type3_trigger_sink = std::move(sink);
}

// Asked for each trigger of a client's type-8 contact; true lets the trigger be queued locally.
// With no filter set, all of them are held back.
void SoloActorSimulation::set_remote_contact_filter(
    std::function<bool(const HotboxTrigger&)> filter) {
    impl_->receivers.remote_contact_filter = std::move(filter);
}

void SoloActorSimulation::set_trigger_event_query(
    std::function<bool(const HotboxType3Trigger&)> query) {
    impl_->receivers.trigger_event_query = std::move(query);
}

// Like the type-3 sinks, this replaces the local and the network receiver together, while the
// function below changes only the network one.
void SoloActorSimulation::set_ai_notification_receivers(
    std::function<bool(const ActorAiNotification&)> receiver,
    std::function<bool(const ActorAiNotification&)> network_receiver) {
    impl_->receivers.ai_notification_receiver = std::move(receiver);
    impl_->receivers.network_ai_notification_receiver = std::move(network_receiver);
}

void SoloActorSimulation::set_network_ai_notification_receiver(
    std::function<bool(const ActorAiNotification&)> receiver) {
    impl_->receivers.network_ai_notification_receiver = std::move(receiver);
}

// ---- Messages ----

void SoloActorSimulation::receive_remote_hotbox(std::uint64_t index, std::uint8_t action,
                                                std::uint32_t occupant) {
    Impl& s = *impl_;
    if (index >= s.hotboxes.boxes.size())
        solo_actor_hotboxes_fail("Solo actor: remote HotboxMsg to box index " +
                                 std::to_string(index) + " outside the world");
    Hotbox& box = s.hotboxes.boxes[index];
    // The message has the same kind as one from presence_pass, so both take the same path on
    // delivery. What tells them apart is remote_occupant, which sends triggers and actor events to
    // the remote sinks instead of to this actor.
    QueuedMessage message;
    message.kind = 2;
    message.box_index = index;
    message.byte_argument = action;
    message.local_event = {index, action, static_cast<std::uint32_t>(box.type),
                           box_class(box.type)};
    message.remote_occupant = occupant;
    s.enqueue(std::move(message));
    // Only the authority counts remote occupants.
    if (!s.authority()) return;
    // The count is held between 0 and 3: a further entry at 3 leaves it at 3, and a leave at 0
    // leaves it at 0, so a repeated leave message cannot make it negative. Other actions do not
    // change it.
    if (action == 0) box.occupancy = std::min(box.occupancy + 1, 3);
    if (action == 2) box.occupancy = std::max(box.occupancy - 1, 0);
}

// Queues a notification from a script after checking its key. The keys in always_accepted pass
// with or without the flag, the unconscious one only with it, and any other key throws.
void SoloActorSimulation::script_ai_notification(const ActorAiNotification& notification,
                                                 bool flag) {
    Impl& s = *impl_;
    const bool always = always_accepted(notification.key);
    if (!always && !(notification.key == kSoloActorHotboxesUnconsciousNotification && flag))
        solo_actor_hotboxes_fail("Solo actor: script AI notification key not hosted");
    // In a network game the network receiver is asked first about an unflagged notification. If it
    // returns true, it has taken the notification over and nothing is queued here; if it returns
    // false, the local path continues.
    if (always && !flag && s.network_game != 0 && s.receivers.network_ai_notification_receiver &&
        s.receivers.network_ai_notification_receiver(notification))
        return;
    QueuedMessage message;
    message.kind = 9;
    message.ai_notification = notification;
    s.enqueue(std::move(message));
}

// Skips the queue that script_ai_notification uses: the receiver runs before this returns, and the
// result says whether it handled the notification.
bool SoloActorSimulation::deliver_ai_notification(const ActorAiNotification& notification) {
    return impl_->receive_ai_notification(notification);
}

// The receiver is asked only on the authority. Elsewhere the answer is false, but the frame still
// records the notification, with its handled byte at 0.
bool SoloActorSimulation::Impl::receive_ai_notification(const ActorAiNotification& notification) {
    bool handled = false;
    if (authority() && receivers.ai_notification_receiver)
        handled = receivers.ai_notification_receiver(notification);
    if (current_frame != nullptr)
        current_frame->ai_notifications.push_back({notification.key, notification.argument,
                                                   notification.word, notification.byte,
                                                   static_cast<std::uint8_t>(handled ? 1 : 0)});
    return handled;
}

// Action 3 is dealt with entirely in the first branch, which always returns. The other actions go
// on through link messages, type-3 triggers, the environment, the camera and last the actor event;
// that one comes last because its remote case leaves the function.
void SoloActorSimulation::Impl::deliver_hotbox_message(const QueuedMessage& message) {
    const std::uint64_t index = message.box_index;
    const std::uint8_t action = message.byte_argument;
    const bool remote = message.remote_occupant.has_value();
    if (action == 3) {
        // Every contact with a box sends its action 3, but only a type-12
        // box links on it: an object box (types 8 and 18, a backpack's among
        // them) gave its triggers at the contact, and a script that did not
        // take the message leaves nothing more to do.
        if (index < hotboxes.boxes.size() && hotboxes.boxes[index].type != 12) return;
        // A co-op box works for a second agent: a player alone (no partner,
        // no network game it hosts) presses in it for nothing.
        if (multiplayer_flag == 0 && !(network_game != 0 && network_host != 0)) {
            log_line("Solo actor: HotboxMsg action 3 in box " +
                     std::to_string(index < hotboxes.boxes.size() ? hotboxes.boxes[index].id : -1) +
                     " outside a multiplayer game's host (no partner to pair with); nothing "
                     "happens");
            return;
        }
        // The registry works out the trigger and the frame notes its target for both kinds of
        // occupant. Only then do they part: a remote occupant's trigger goes straight to the sink,
        // the actor's own is queued as kind 4, like those from contact_pass.
        const HotboxTrigger trigger = apply_hotbox_link_action(hotboxes, index);
        if (current_frame != nullptr)
            current_frame->triggers.push_back(static_cast<std::uint64_t>(trigger.target));
        if (remote) {
            if (!receivers.remote_trigger_sink)
                solo_actor_hotboxes_fail(
                    "unhosted(0x00171880): a remote occupant's trigger without the remote "
                    "trigger sink");
            receivers.remote_trigger_sink(*message.remote_occupant, trigger);
            return;
        }
        QueuedMessage queued;
        queued.kind = 4;
        queued.trigger = trigger;
        enqueue(std::move(queued));
        return;
    }

    // The link is taken by value because its zero field is filled in below. The sink is tested
    // inside the loop, so a missing sink is an error only when a box really has a message to send.
    for (HotboxLinkMessage link : hotboxes.link_messages(index, action)) {
        if (!receivers.hotbox_link_sink)
            solo_actor_hotboxes_fail("Solo actor: hotbox link message to " +
                                     std::to_string(static_cast<std::uint32_t>(link.target)) +
                                     " without a link sink");
        // Tells the receiver whose presence caused the message: the remote occupant's number, or 0
        // for this actor.
        link.zero = remote ? static_cast<std::int32_t>(*message.remote_occupant) : 0;
        receivers.hotbox_link_sink(link);
    }
    // Type-3 boxes trigger on action 0 only, so the other actions pass by without effect here.
    if (action == 0 && index < hotboxes.boxes.size() && hotboxes.boxes[index].type == 3) {
        for (const HotboxType3Trigger& trigger : hotboxes.type3_triggers(index)) {
            if (!receivers.type3_trigger_sink)
                solo_actor_hotboxes_fail(
                    "Solo actor: GOBJTriggerEventMsg (00172598) to " +
                    std::to_string(static_cast<std::uint32_t>(trigger.target)) +
                    " without a hotbox trigger sink");
            receivers.type3_trigger_sink(trigger);
            // The local sink has already run when the network one gets the same trigger. A missing
            // network sink is not an error, unlike a missing local one.
            if (network_game != 0 && receivers.network_type3_trigger_sink)
                receivers.network_type3_trigger_sink(trigger);
        }
    }
    if (const auto environment = hotboxes.environment_action(index, action)) {
        if (!receivers.environment_controller)
            solo_actor_hotboxes_fail(
                "unhosted(0x001781a0): Solo actor: a type-5 hotbox's environment switch needs "
                "the environment controller");
        receivers.environment_controller(*environment);
        if (current_frame != nullptr)
            current_frame->spare_lists_a.push_back(environment->environment);
    }
    // A type-11 box whose first link is a camera puts the camera on the
    // actor's active world objects on the way in and takes it off on the way
    // out: for the player it is the view meanwhile. Another console's player
    // in the box looks through its own console's camera, not this one's.
    if (const auto camera = hotboxes.camera_switch(index, action); camera && !remote) {
        if (camera->on != 0)
            world_stack.push(camera->camera, world_stack_host());
        else
            world_stack.remove(camera->camera, world_stack_host());
    }
    // A remote occupant's event must not reach this actor, so it goes to the remote sink and the
    // function ends. The actor's own event is shown to the observer in a network game and then
    // queued on the owner.
    if (const auto event = hotboxes.actor_event(index, action)) {
        if (remote) {
            if (!receivers.remote_actor_sink)
                solo_actor_hotboxes_fail(
                    "unhosted(0x00172400): a remote occupant's actor event without the remote "
                    "actor sink");
            receivers.remote_actor_sink(*message.remote_occupant, *event);
            return;
        }
        if (network_game != 0 && receivers.hotbox_event_observer)
            receivers.hotbox_event_observer(*event);
        owner->queue_hotbox_event(*event);
    }
}

// The frame records the event before the filter, so events that are refused, or that arrive while
// the controller is suppressed, still appear in it. An accepted one goes to the AI if there is one
// and to the player's buttons otherwise.
void SoloActorSimulation::Impl::deliver_actor_hotbox(const HotboxActorEvent& event) {
    if (current_frame != nullptr)
        current_frame->presence_events.push_back(static_cast<std::uint64_t>(event.value));
    if (!hotbox_event_accepted(event.type) || controller_suppressed != 0) return;
    if (controller.ai != nullptr) {
        controller.ai->deliver_hotbox(*owner, event);
        return;
    }
    // There is no frame input at this point, so the host gets null. Its camera_moving callback
    // throws if the button code asks for it on this path.
    PlayerButtonHost host = player_button_host(nullptr);
    deliver_player_hotbox(button_state, event, host);
}

// Joins the button logic to the actor. The input pointer is captured as it is, so the host must
// not be used after the frame input it was built from is gone; null is allowed as long as
// camera_moving is not called.
PlayerButtonHost SoloActorSimulation::Impl::player_button_host(const SoloActorFrameInput* input) {
    PlayerButtonHost host;
    host.view = [this] {
        PlayerButtonActorView view;
        view.action = priority_action();
        // Reduces one bit of the second action word to 0 or 1: a word of 0x30 gives 1, a word of
        // 0x0f gives 0.
        view.action_flag = (action_words[1] & 0x10u) != 0 ? 1 : 0;
        view.edge_gate = 1;
        view.latch_flag = roll_latch();
        view.busy_flag = receiver_state.busy;
        view.life_state = static_cast<std::uint8_t>(health.life_state(view.action));
        view.use_box_gate = 1;
        return view;
    };
    host.send = [this](std::int32_t code, bool alternate) {
        deliver_pad_action(static_cast<std::uint32_t>(code), alternate);
    };
    // Pressing the action button runs the contact pass, and its result tells the button code
    // whether a box was found. The pass throws when no priority action is active.
    host.trigger_action_hotboxes = [this] { return contact_pass(); };
    host.object_lookup = receivers.button_claim;
    host.object_trigger = receivers.button_action;
    // The slot is checked here because the slots are then indexed without a check.
    host.passive_latch = [this](std::uint64_t slot) {
        auto& slots = movement_state.edge_preset.slots;
        if (slot >= slots.size())
            throw std::out_of_range("Solo actor: button latch " + std::to_string(slot) +
                                    " outside 0..8");
        update_edge_slot(slots[slot], true);
    };
    host.camera_moving = [input] {
        // Missing input and input without aim motion are treated alike: answering false would
        // claim that the camera stands still, so the call throws.
        if (input == nullptr || input->has_aim_motion == 0)
            solo_actor_hotboxes_fail("Solo actor: the aim view's camera test 0017a610 (camera +9c4) has no camera");
        return input->aim_motion != 0.0f;
    };
    host.set_byte_2e00 = [this](std::uint8_t value) { button_byte = value; };
    host.net_clear_point = receivers.button_callback;
    return host;
}

// Wakes or puts to sleep an AI actor on a box's request. An effect of 1 activates the owner and 2
// deactivates it; the player actor, which has no AI, is refused at the start.
void SoloActorSimulation::Impl::deliver_link_message(bool enable, std::int32_t value) {
    if (controller.ai == nullptr)
        solo_actor_hotboxes_fail(
            "Solo actor: a hotbox link message to the player actor is not hosted");
    SoloActorFrame::LinkMessageEvent::Effect effect;
    // A receiver, when set, decides the effect alone and the controller's checks below are not
    // consulted.
    if (receivers.link_message_receiver) {
        effect = receivers.link_message_receiver(enable, value);
    } else {
        // The controller answers whether a dormant actor may wake (its dying
        // check) and whether an active one keeps running (its radius check).
        const bool active = owner->enabled();
        // Only a request that would change the state is examined: waking a dormant actor needs a
        // true dying check, giving 1. An active actor told to stop gets 0 and keeps running while
        // its radius check is enabled, otherwise 2.
        if (enable && !active) {
            effect.value = controller.ai->dying_check(*owner) ? 1 : 0;
        } else if (!enable && active) {
            effect.value = controller.ai->radius_check_enabled() ? 0 : 2;
        }
    }
    if (effect.value == 1) owner->activate(true);
    if (effect.value == 2) owner->deactivate(true);
    // Recorded after the effect has been applied, and also when the message changed nothing.
    if (current_frame != nullptr) {
        SoloActorFrame::LinkMessageEvent event;
        event.enable = enable ? 1 : 0;
        event.value = value;
        event.effect = effect;
        current_frame->link_events.push_back(event);
    }
}

// ---- Passes ----

void SoloActorSimulation::Impl::presence_pass() {
    // The fader is stepped before the test for an empty table, so a fade goes on in a level
    // without hotboxes.
    fader.step(step);
    if (current_frame != nullptr)
        current_frame->notice_bytes[1] = static_cast<std::uint8_t>(fader.alpha());
    if (hotboxes.boxes.empty()) return;
    const Float4 at = owner->position();
    const auto changes = hotboxes.update_occupancy(hotbox_occupancy, at, authority());
    const bool client = network_game != 0 && network_host == 0;
    for (const HotboxOccupancyChange& change : changes) {
        if (current_frame != nullptr) current_frame->presence_events.push_back(change.box);
        // On a client, a class 2 change is the host's to act on: it is sent off, or dropped if
        // there is no sender, and never queued here. Class 1 changes continue below on every
        // console.
        if (change.box_class == 2 && client) {
            if (receivers.remote_hotbox_sender)
                receivers.remote_hotbox_sender(change.box, change.action, change.type);
            continue;
        }
        // Changes are queued rather than carried out, so the effects of one box do not interfere
        // with the rest of this loop.
        QueuedMessage message;
        message.kind = 2;
        message.box_index = change.box;
        message.byte_argument = change.action;
        message.local_event = {change.box, change.action, static_cast<std::uint32_t>(change.type),
                               change.box_class};
        enqueue(std::move(message));
    }
}

// Asks the registry what the current top action yields in the occupied boxes, queues the triggers
// and then reports the contact as action 3. The result says whether a box was found, even if every
// trigger was held back.
bool SoloActorSimulation::Impl::contact_pass() {
    if (receiver_state.top_action < 0)
        solo_actor_hotboxes_fail("Solo actor: no priority action is active");
    const bool multiplayer = multiplayer_flag != 0 || network_game != 0;
    // The registry is told of a multiplayer game when either the multiplayer flag or a network
    // game is set; client, by contrast, needs a network game that this console does not host.
    HotboxInteraction interaction =
        hotboxes.interact(hotbox_occupancy, receiver_state.top_action, multiplayer);
    const bool client = network_game != 0 && network_host == 0;
    const bool type8 = interaction.found && interaction.box < hotboxes.boxes.size() &&
                       hotboxes.boxes[interaction.box].type == 8;
    for (const HotboxTrigger& trigger : interaction.triggers) {
        // A client's type-8 contact is the host's to trigger unless the
        // remote contact filter lets it pass.
        if (client && type8 &&
            !(receivers.remote_contact_filter && receivers.remote_contact_filter(trigger)))
            continue;
        QueuedMessage message;
        message.kind = 4;
        message.trigger = trigger;
        enqueue(std::move(message));
    }
    if (interaction.found) {
        // The authority queues the action for itself, behind the triggers above. Any other console
        // hands it to the sender, and the box's own console receives it through
        // receive_remote_hotbox.
        if (authority()) {
            QueuedMessage message;
            message.kind = 2;
            message.box_index = interaction.box;
            message.byte_argument = 3;
            enqueue(std::move(message));
        } else if (receivers.remote_hotbox_sender) {
            receivers.remote_hotbox_sender(interaction.box, 3,
                                           hotboxes.boxes[interaction.box].type);
        }
    }
    // The frame lists the targets of all triggers the registry returned, including those a client
    // skipped above, so after_triggers may be longer than what was queued.
    if (current_frame != nullptr) {
        if (interaction.found) current_frame->contact_list.push_back(interaction.box);
        for (const HotboxTrigger& trigger : interaction.triggers)
            current_frame->after_triggers.push_back(static_cast<std::uint64_t>(trigger.target));
    }
    return interaction.found;
}

}  // namespace tovik
