// Body carrying: the host bundle the translated pickup, drop and body action
// routines reach the carrier and the body through, and the end of a carry
// with its leave and body-release hosts.

#include <stdexcept>
#include <string>

#include "host_slot.h"
#include "pose_matrix.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

// Declared noreturn, so a caller such as carry_model can use the pointer right after its check
// without a return on the failing branch.
[[noreturn]] void solo_actor_carry_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr std::uint32_t kBodyMovedNotification = 0x004ff2b0;

// Called inside the motion closures, not when they are built, so a carry host can be made for an
// actor without a model and throws only once a motion is needed.
SoloActorAnimation& carry_model(SoloActorAnimation* model) {
    if (model == nullptr)
        solo_actor_carry_fail("Solo actor: the body carry needs an animation model");
    return *model;
}

}  // namespace

// Runs on the carrier and notifies the body: the sender is this actor's handle, and the argument
// is 1 for a moved body, 0 otherwise.
void SoloActorSimulation::Impl::body_moved(std::uint64_t body, bool moved) {
    Impl& other = resolve_body(body);
    ActorAiNotification notification;
    notification.key = kBodyMovedNotification;
    notification.first = -1;
    notification.second = -1;
    notification.sender = handle;
    notification.argument = moved ? 1 : 0;
    other.owner->script_ai_notification(notification, false);
}

// Empty hands pass without an inventory receiver, but a held selection requires one. The view is
// required in both cases, because refresh works on it either way.
void SoloActorSimulation::Impl::holster() {
    if (receiver_state.inventory_view == 0)
        solo_actor_carry_fail("Solo actor: the holster 00143b60 without an inventory view");
    if (!inventory_receiver &&
        receiver_state.selection != ActorAnimationReceiverState::kNoSelection)
        solo_actor_carry_fail(
            "Solo actor: the holster of a held item (00143b60 -> 00142bb0) without the inventory "
            "receiver");
    receiver_state.refresh(inventory_view(), installed_receiver_host);
}

// Puts back what is recorded in hidden_selection. The view check comes before the early return, so
// a call without a view throws even when nothing is hidden.
void SoloActorSimulation::Impl::inventory_restore() {
    if (receiver_state.inventory_view == 0)
        solo_actor_carry_fail(
            "Solo actor: the inventory restore 00143cf0 without an inventory view");
    if (receiver_state.hidden_selection == ActorAnimationReceiverState::kNoSelection) return;
    if (!inventory_receiver)
        solo_actor_carry_fail(
            "Solo actor: inventory restore of a held item (00142c50) without the inventory "
            "receiver");
    receiver_state.restore_hidden(inventory_view(), installed_receiver_host);
}

// The closures keep `this` and the handle of the other actor, never a pointer to it, so the other
// actor is looked up again at each use. Building the host resolves nothing, which lets
// deliver_carry_action pass 0 when there is no body. The host must not outlive this actor.
ActorBodyCarryHost SoloActorSimulation::Impl::carry_host(std::uint64_t other) {
    ActorBodyCarryHost host;
    // These two fields describe one state and change together; leave_carry clears both.
    host.link = [this, other] {
        carried_body = other;
        carrying = 1;
    };
    host.body_activation = [this, other] { resolve_body(other).owner->activate(true); };
    host.holster = [this] { holster(); };
    host.backpack_hide = [this, other] {
        if (combat_host == nullptr || !combat_host->backpack_hide)
            solo_actor_carry_fail("Solo actor: the backpack hide 00256120 is not hosted");
        combat_host->backpack_hide(other);
    };
    host.edge_placement = [this](const RootParentTransform& transform) {
        place_root(1, transform);
    };
    host.floor_placement = [this] { return roots.world_transform(root_indexes[0]); };
    host.relation = [this, other] { set_relation(other); };
    host.child_edges = [this] { bind_related(kEdgeRootKey); };
    // Runs the action with the roles swapped: the body's flags and handle, and a host built by the
    // body that names this carrier as the other actor. The code is narrowed to a byte, so 0x105
    // would arrive as 5. The motions land in the carrier's frame with the prefix "body ", which
    // tells them apart from the carrier's own.
    host.body_action = [this, other](std::int32_t code) {
        Impl& body = resolve_body(other);
        ActorBodyCarryResult result;
        run_body_action(result, static_cast<std::uint8_t>(code), body.receiver_state.event_flags,
                        body.handle, body.carry_host(handle));
        if (current_frame != nullptr)
            for (const std::string& motion : result.motions)
                current_frame->carry_actions.push_back("body " + motion);
    };
    host.body_moved_message = [this, other](bool moved) { body_moved(other, moved); };
    host.motion_lookup = [this](std::string_view name) {
        return carry_model(animation).resolve_motion(name);
    };
    host.retained_motion = [this] { return carry_model(animation).default_root(); };
    host.motion_install = [this](const MotionRequest& request, MotionInstallMode mode) {
        carry_model(animation).play(request, mode);
    };
    // Evaluated when asked, so it reflects control at that moment; both player control and the
    // controlled flag are needed.
    host.carrier_claimed = [this] { return player_driven() && receiver_state.controlled != 0; };
    return host;
}

void SoloActorSimulation::Impl::leave_carry() {
    ActorCarryLeaveHost leave;
    leave.floor_children = [this] { detach_children(kFloorRootKey); };
    leave.edge_children = [this] { detach_children(kEdgeRootKey); };
    leave.inventory_restore = [this] { inventory_restore(); };
    leave.unlink = [this] {
        // Copied before the release starts, because unlinking zeroes carried_body while the moved
        // message still needs the handle. A handle that no longer resolves gives a null body
        // instead of an error.
        const std::uint64_t body_handle = carried_body;
        Impl* body = body_handle != 0 ? find_actor(body_handle) : nullptr;
        ActorBodyReleaseView view;
        // The closures below that use `body` do not test it for null. They rely on the release
        // routine stopping when linked is 0.
        view.linked = body != nullptr ? 1 : 0;
        view.controlled = receiver_state.controlled;
        view.claim_gate = 1;
        view.word_a = carry_state_words[0];
        view.word_b = carry_state_words[1];

        ActorBodyReleaseHost release;
        release.relation_roots = [this] { release_child_roots(); };
        release.relation_clear = [this] { clear_relations(); };
        release.body_moved_message = [this, body_handle](bool moved) {
            body_moved(body_handle, moved);
        };
        release.weapon_pickup_message = [body] {
            QueuedMessage message;
            message.kind = 14;
            body->enqueue(std::move(message));
        };
        // Uses the body's death host, so the pose comes from the body's skeleton and floor root
        // and not from the carrier's. Building that host throws if the body has no animation
        // model.
        release.landing_pose = [body] {
            return dead_body_landing_pose(body->death_host(), false, false).motion;
        };
        release.body_motion_lookup = [body](std::string_view name) {
            // Noted before the model check, so the requested name stays in the body's frame even
            // when the lookup throws.
            if (body->current_frame != nullptr) body->current_frame->notes.emplace_back(name);
            if (body->animation == nullptr)
                solo_actor_carry_fail(
                    "Solo actor: the carried body's landing needs its animation model");
            return body->animation->resolve_motion(name);
        };
        release.body_motion_install = [body](const MotionRequest& request, MotionInstallMode mode) {
            if (body->animation == nullptr)
                solo_actor_carry_fail(
                    "Solo actor: the carried body's landing needs its animation model");
            body->animation->play(request, mode);
        };
        release.unlink = [this] {
            carried_body = 0;
            carrying = 0;
        };
        release.carrier_claimed = [this] {
            return player_driven() && receiver_state.controlled != 0;
        };
        release_carried_body(view, release);
        // The release routine returns early for a body that no longer
        // resolves; the carry ends all the same.
        carried_body = 0;
        carrying = 0;
    };
    leave_carry_steps(leave);
}

// Null means either that nothing is carried or that the carried handle no longer resolves, so
// carried_body can be nonzero while this returns null.
SoloActorSimulation::Impl* SoloActorSimulation::Impl::carried_actor() {
    return carried_body != 0 ? find_actor(carried_body) : nullptr;
}

// Works in two stages: the carrier's half of the view is filled and tested first, then the body is
// found, tested and described for pick_up_body. A refusal at any stage returns silently and
// changes nothing here.
void SoloActorSimulation::Impl::deliver_carry_pickup(
    std::uint64_t target, std::uint8_t code,
    const std::function<std::uint64_t(std::uint32_t)>& resolver,
    std::optional<std::uint32_t> gobj_key) {
    BodyPickupView view;
    view.carrier_life_state = static_cast<std::uint8_t>(health.life_state(receiver_state.top_action));
    view.carrier_controlled = receiver_state.controlled;
    view.carrier_action = priority_action();
    view.carrier_linked = carried_actor() != nullptr ? 1 : 0;
    view.request_value = code;
    view.claim_gate = 1;
    if (!pickup_allowed(receiver_state.event_flags, view)) return;
    // The key replaces the target only when both it and a resolver are given; otherwise the target
    // passed in stands.
    if (resolver && gobj_key) target = resolver(*gobj_key);
    // An actor's own handle counts as no body, so it cannot pick itself up.
    Impl* body = target != handle ? find_actor(target) : nullptr;
    if (body == nullptr) return;
    const std::int32_t body_action = body->priority_action();
    if (!body_pickable(view.carrier_controlled != 0, true, body_action)) return;
    if (combat_host == nullptr || !combat_host->body_pickup_test)
        solo_actor_carry_fail("Solo actor: the body's backpack +3464 is not hosted");
    view.body_found = 1;
    view.body_action = body_action;
    view.body_backpack = combat_host->body_pickup_test(target) ? 1 : 0;
    // All three conditions must hold: a body that is enabled and present but has retired set gives
    // 0.
    view.body_enabled =
        body->enabled != 0 && body->present != 0 && body->retired == 0 ? 1 : 0;
    view.body_controlled = body->receiver_state.controlled;
    view.body_alternate_flags = body->receiver_state.event_flags;
    const RootParentTransform floor = body->roots.world_transform(body->root_indexes[0]);
    view.body_position = floor.position;
    // A body already being carried takes its carried pose for the axis, while body_position above
    // still comes from its floor root.
    const Float4& rotation = body->carried != 0 ? body->carried_rotation : floor.rotation;
    const Float4& at = body->carried != 0 ? body->carried_position : floor.position;
    const Matrix16 pose = pose_matrix(
        RigidPose{rotation[0], rotation[1], rotation[2], rotation[3], at[0], at[1], at[2], at[3]});
    // The axis is the third group of four floats in the pose matrix.
    view.body_axis = {pose[8], pose[9], pose[10], pose[11]};
    view.body_present = 1;
    ActorBodyCarryResult result;
    pick_up_body(result, receiver_state.event_flags, handle, view, carry_host(target));
    if (current_frame != nullptr)
        for (const std::string& motion : result.motions) current_frame->carry_actions.push_back(motion);
}

// Runs drop_body even without a body: the view then has linked 0 and flags 0. The host takes its
// handle from the resolved actor, so a stale carried_body is passed on as 0.
void SoloActorSimulation::Impl::deliver_carry_action(std::int32_t code) {
    Impl* body = carried_actor();
    BodyDropView view;
    view.code = code;
    view.carrier_life_state = static_cast<std::uint8_t>(health.life_state(receiver_state.top_action));
    view.carrier_controlled = receiver_state.controlled;
    // A carrier whose body is off the ground cannot put the body down.
    view.carrier_busy =
        movement_state.position_valid != 0 && movement_state.response.standing == 0 ? 1 : 0;
    view.carrier_linked = body != nullptr ? 1 : 0;
    // The body's alternate flags, as its own carry action reads them: bit
    // 0x40 says it has settled into its carried pose.
    view.body_alternate_flags = body != nullptr ? body->receiver_state.event_flags : 0;
    view.edge_value = anchor_value(1);
    ActorBodyCarryResult result;
    drop_body(result, motion_transition, receiver_state.event_flags, handle, view,
              carry_host(body != nullptr ? body->handle : 0));
    if (current_frame != nullptr)
        for (const std::string& motion : result.motions) current_frame->carry_actions.push_back(motion);
}

}  // namespace tovik
