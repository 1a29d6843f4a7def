// Interact-object actions on the queue's side: the checks that an action and
// its compact network form pass before they travel as a kind-7 message. What
// the action does at delivery is the object-action routines' business.

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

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
        if (key == 0 || key == s.handle || key == s.second_handle)
            fail("Solo actor: object action without a hosted interact object");
    } else if (action.has_node != 0 || action.push_key != 0) {
        fail("Solo actor: object links without an object");
    }
    if (action.has_node != 0) {
        if (!std::isfinite(action.node_yaw)) fail("Solo actor: nonfinite object node yaw");
        for (const float coordinate : action.node_position)
            if (!std::isfinite(coordinate)) fail("Solo actor: nonfinite object node position");
    }
    Impl::QueuedMessage message;
    message.kind = 7;
    message.object_action = action;
    impl_->enqueue(std::move(message));
}

SoloActorSimulation::Impl::QueuedMessage SoloActorSimulation::Impl::make_typed_object_action(
    const TypedObjectAction& action, ObjectActionResolver resolver) const {
    if (action.kind != 7) fail("Solo actor: typed object action kind is not 7");
    if (!hosted_action(action.action)) fail("Solo actor: unhosted typed object action");
    if (action.typed_key != -1 && !cancel_action(action.action) && !resolver)
        fail("Solo actor: typed object action needs a pump-time object resolver");
    QueuedMessage message;
    message.kind = 7;
    message.object_action.action = action.action;
    message.object_action.value = action.value;
    message.object_action.motion_id = static_cast<std::int32_t>(action.motion_id);
    message.object_action.flag = action.flag;
    message.typed_key = static_cast<std::uint32_t>(action.typed_key);
    message.typed_resolver = std::move(resolver);
    return message;
}

void SoloActorSimulation::typed_object_action(const TypedObjectAction& action,
                                              ObjectActionResolver resolver) {
    impl_->enqueue(impl_->make_typed_object_action(action, std::move(resolver)));
}

}  // namespace tovik
