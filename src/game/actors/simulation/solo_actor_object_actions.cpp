// Interact-object actions on the queue's side: the checks that an action and
// its compact network form pass before they travel as a kind-7 message. What
// the action does at delivery is the object-action routines' business.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "object_action_routines.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

// Takes an interact-object action from request to effect. A full action is checked and queued as a
// kind-7 message; the compact form carries a 32-bit key and a resolver, which is asked for the
// object at delivery. Both meet in deliver_object_action, which turns a motion name into an id,
// picks one of three routines by action code and gives it callbacks onto the actor. Notices go to
// the handle receiver and, with authority, out as a trigger. The outcome is also written to
// current_frame when one is set, and touched_objects keeps the keys that later controller requests
// may name.
[[noreturn]] void solo_actor_object_actions_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Two closed ranges, so 0x28 is refused. Only the typed form is held to them; object_action queues
// its code unchecked.
bool hosted_action(std::uint8_t action) {
    return (action >= 0x25 && action <= 0x27) || (action >= 0x31 && action <= 0x38);
}

// The buddy-climb cancels name no object.
bool cancel_action(std::uint8_t action) { return action == 0x32 || action == 0x36; }

}  // namespace

void SoloActorSimulation::object_action(const ObjectAction& action) {
    const Impl& s = *impl_;
    if (action.object_key) {
        const std::uint64_t key = *action.object_key;
        // The actor's own two handles are refused as well: the actor at index 3, with 0x100003 and
        // 0x200003, cannot be its own object.
        if (key == 0 || key == s.handle || key == s.second_handle)
            solo_actor_object_actions_fail(
                "Solo actor: object action without a hosted interact object");
    } else if (action.has_node != 0 || action.push_key != 0) {
        solo_actor_object_actions_fail("Solo actor: object links without an object");
    }
    // A NaN or infinite value throws here, at the caller, before anything is queued. A node marked
    // absent is not looked at.
    if (action.has_node != 0) {
        if (!std::isfinite(action.node_yaw))
            solo_actor_object_actions_fail("Solo actor: nonfinite object node yaw");
        for (const float coordinate : action.node_position)
            if (!std::isfinite(coordinate))
                solo_actor_object_actions_fail("Solo actor: nonfinite object node position");
    }
    Impl::QueuedMessage message;
    message.kind = 7;
    message.object_action = action;
    impl_->enqueue(std::move(message));
}

SoloActorSimulation::Impl::QueuedMessage SoloActorSimulation::Impl::make_typed_object_action(
    const TypedObjectAction& action, ObjectActionResolver resolver) const {
    if (action.kind != 7)
        solo_actor_object_actions_fail("Solo actor: typed object action kind is not 7");
    if (!hosted_action(action.action))
        solo_actor_object_actions_fail("Solo actor: unhosted typed object action");
    // The key is not looked up yet. -1 names no object and a cancel ignores its key, so just these
    // two cases do without a resolver.
    if (action.typed_key != -1 && !cancel_action(action.action) && !resolver)
        solo_actor_object_actions_fail(
            "Solo actor: typed object action needs a pump-time object resolver");
    QueuedMessage message;
    message.kind = 7;
    message.object_action.action = action.action;
    message.object_action.value = action.value;
    message.object_action.motion_id = static_cast<std::int32_t>(action.motion_id);
    message.object_action.flag = action.flag;
    // -1 becomes 0xffffffff, the value that delivery tests for before it calls the resolver.
    message.typed_key = static_cast<std::uint32_t>(action.typed_key);
    message.typed_resolver = std::move(resolver);
    return message;
}

}  // namespace tovik

// ---- Delivery ----

namespace tovik {

namespace {

// The 48 bytes need no terminator: a name that fills them is taken whole, and a leading zero gives
// an empty string.
std::string cut_name(const std::array<char, 48>& name) {
    std::size_t length = 0;
    while (length < name.size() && name[length] != '\0') ++length;
    return std::string(name.data(), length);
}

void check_node(const SoloActorSimulation::ObjectAction& action) {
    if (action.has_node == 0) return;
    if (!std::isfinite(action.node_yaw))
        solo_actor_object_actions_fail("Solo actor: nonfinite object node yaw");
    for (const float coordinate : action.node_position)
        if (!std::isfinite(coordinate))
            solo_actor_object_actions_fail("Solo actor: nonfinite object node position");
}

}  // namespace

// Finds the object of a typed action at the moment of delivery; an action without typed_key passes
// through unchanged. When the resolver finds nothing, the action still goes on with the object
// fields it was queued with. When it finds one, key, node and push key are replaced together.
void SoloActorSimulation::Impl::deliver_pending_object_action(const QueuedMessage& message) {
    ObjectAction action = message.object_action;
    if (message.typed_key && action.action != 0x32 && action.action != 0x36 &&
        *message.typed_key != 0xffffffffu) {
        const std::uint32_t key = *message.typed_key;
        if (const std::optional<ResolvedObjectAction> resolved = message.typed_resolver(key)) {
            if (resolved->object_key != key)
                solo_actor_object_actions_fail(
                    "Solo actor: typed object action resolution does not match +2c");
            action.object_key = resolved->object_key;
            action.node_position = resolved->node_position;
            action.node_yaw = resolved->node_yaw;
            action.has_node = resolved->has_node;
            action.push_key = resolved->push_key;
            // The checks of object_action are repeated here because a resolved key and node never
            // went through them.
            if (resolved->object_key == 0 || resolved->object_key == handle ||
                resolved->object_key == second_handle)
                solo_actor_object_actions_fail(
                    "Solo actor: object action without a hosted interact object");
            check_node(action);
        }
    }
    deliver_object_action(action);
}

// Builds the callbacks anew for one delivery. They capture this and use animation without a test,
// so the model is required up front and the host must not outlive the actor.
ObjectActionHost SoloActorSimulation::Impl::object_action_host() {
    if (animation == nullptr)
        solo_actor_object_actions_fail("Solo actor: object actions need an animation model");
    ObjectActionHost host;
    host.anchor_by_name = [this](std::string_view name) {
        return animation->motion_anchor_key(name);
    };
    host.set_edge_root = [this](const RootParentTransform& transform) {
        // Root index 1 is the edge root. The water edge anchor gets the same transform when the
        // model has one, so the two agree.
        roots.set_world_transform(root_indexes[1], transform, true);
        constexpr std::string_view kWaterEdge = "edgeladdF_WATERDEEP_M";
        if (animation->has_anchor(kWaterEdge))
            animation->set_anchor_pose(kWaterEdge, transform, false);
    };
    host.floor_root = [this] { return roots.world_transform(root_indexes[0]); };
    host.registration_by_name = [this](std::string_view name) {
        return animation->resolve_motion(name);
    };
    host.anchor_by_id = [this](std::uint32_t id) { return animation->node_anchor_key(id); };
    host.registration_by_id = [this](std::uint32_t id) { return animation->resolve_motion_id(id); };
    host.retained_registration = [this] { return animation->default_root(); };
    host.install_motion = [this](const MotionRequest& request, MotionInstallMode mode) {
        animation->play(request, mode);
    };
    host.object_notice = [this](std::uint64_t key) { notify_object(key, 13); };
    host.no_ai_controller = [this] { return controller.ai == nullptr; };
    host.push_object = [this](std::uint64_t key) { owner->push_world_object(key); };
    return host;
}

// Each notice takes two neighbouring entries, key then code: code 13 on key 0x40 appends 0x40 and
// 13.
void SoloActorSimulation::Impl::note_object_notice(std::uint64_t key, std::int32_t code) {
    if (current_frame == nullptr) return;
    current_frame->object_action_list.push_back(key);
    current_frame->object_action_list.push_back(static_cast<std::uint32_t>(code));
}

void SoloActorSimulation::Impl::notify_object(std::uint64_t key, std::int32_t code) {
    note_object_notice(key, code);
    deliver_object_notice(key, code);
}

// Records the notice now but leaves its delivery to the queue, unlike notify_object, which does
// both within the call.
void SoloActorSimulation::Impl::queue_object_notice(std::uint64_t key, std::int32_t code) {
    note_object_notice(key, code);
    QueuedMessage message;
    message.kind = 8;
    message.target = key;
    message.code = static_cast<std::uint32_t>(code);
    enqueue(std::move(message));
}

void SoloActorSimulation::Impl::deliver_object_action(const ObjectAction& action) {
    ObjectActionMessage message;
    message.action = action.action;
    message.kind = 7;
    if (action.object_key) {
        message.target = *action.object_key;
        message.has_target = 1;
    }
    message.motion_id = action.motion_id;
    message.value = action.value;
    message.flag = action.flag;
    const ObjectNodeView node{action.node_position, action.node_yaw, action.has_node,
                              action.push_key};

    if (action.named != 0) {
        if (animation == nullptr)
            solo_actor_object_actions_fail("Solo actor: object actions need an animation model");
        if (action.action < 0x25 || action.action > 0x27)
            solo_actor_object_actions_fail(
                "Solo actor: named object action outside actions 0x25..0x27");
        const std::string name = cut_name(action.motion_name);
        // An empty name is allowed and goes on with motion id -1; only a name the model lacks
        // drops the action.
        message.motion_id = -1;
        if (!name.empty()) {
            const std::optional<std::uint32_t> id = animation->node_index(name);
            if (!id) {
                // A level's script may name a clip this figure's motions lack
                // (another figure's, or one the level did not load): the
                // action is dropped rather than played as some other motion.
                log_line("Actor object action: the figure has no motion named " + name +
                         "; the action does nothing");
                return;
            }
            // The id travels as a signed 32-bit number in which -1 already marks an empty name, so
            // ids from 0x80000000 up, which would turn negative, are refused.
            if (*id > 0x7fffffffu)
                solo_actor_object_actions_fail(
                    "Actor object action: motion node id outside the message range");
            message.motion_id = static_cast<std::int32_t>(*id);
        }
        message.flag = action.name_flag;
        if (current_frame != nullptr) {
            current_frame->object_action_word = static_cast<std::uint32_t>(message.motion_id);
            current_frame->object_action_byte = message.flag;
        }
    }

    const ObjectActionHost host = object_action_host();
    // Listed once, and before the routine runs: the receivers' controller_queue takes a request
    // for an object only if its key is in this list.
    if (message.has_target != 0 && std::find(touched_objects.begin(), touched_objects.end(),
                                             message.target) == touched_objects.end())
        touched_objects.push_back(message.target);

    ObjectActionActor actor{receiver_state, object_action_state,
                            std::optional<std::uint64_t>(owner->handle())};
    ObjectActionResult result;
    // 0x32 and 0x36 cancel and get no node; 0x31, 0x33 to 0x35, 0x37 and 0x38 climb; other codes,
    // such as 0x25, go to run_object_action.
    if (message.action == 0x32 || message.action == 0x36) {
        result = run_buddy_climb_cancel(actor, message, host);
    } else if (message.action == 0x31 || (message.action >= 0x33 && message.action <= 0x35) ||
               message.action == 0x37 || message.action == 0x38) {
        result = run_buddy_climb(actor, message, node, host);
    } else {
        result = run_object_action(actor, message, node, host);
    }
    if (result.target_code) notify_object(message.target, *result.target_code);

    if (current_frame != nullptr) {
        if (!current_frame->object_action_result) {
            current_frame->object_action_result = result;
        } else {
            // A further action in the same frame overwrites just these five fields; others, such
            // as target_code, stay from the first. The motions of both survive in
            // object_action_motions, which is appended to.
            ObjectActionResult& kept = *current_frame->object_action_result;
            kept.ok = result.ok;
            kept.done = result.done;
            kept.anchor = result.anchor;
            kept.motions = result.motions;
            kept.pushed = result.pushed;
        }
        current_frame->object_action_motions.insert(current_frame->object_action_motions.end(),
                                                    result.motions.begin(), result.motions.end());
    }
}

// An installed handle receiver hears every code. Just 13 and 15 become a trigger, and only with
// authority: 13 on key 5 sends target 5 with message 3, and 15 sends message 2.
void SoloActorSimulation::Impl::deliver_object_notice(std::uint64_t key, std::int32_t code) {
    if (receivers.handle_receiver) receivers.handle_receiver(key, code);
    if ((code != 13 && code != 15) || !authority()) return;
    if (key > 0xffffffffu)
        solo_actor_object_actions_fail(
            "Solo actor: interact object key outside the population range");
    HotboxTrigger trigger;
    trigger.target = static_cast<std::int32_t>(key);
    trigger.message = code == 13 ? 3 : 2;  // the trigger type
    owner->send_trigger(trigger);
}

// Runs the typed checks and the delivery in one call, without the queue, so the resolver is used
// before this returns.
void SoloActorSimulation::perform_typed_object_action(const TypedObjectAction& action,
                                                      ObjectActionResolver resolver) {
    impl_->deliver_pending_object_action(
        impl_->make_typed_object_action(action, std::move(resolver)));
}

}  // namespace tovik
