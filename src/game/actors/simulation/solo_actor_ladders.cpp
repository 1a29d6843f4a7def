// Ladders and ledges: the host bundles the translated ladder body, exit
// request, exit, dismount and ledge action reach the actor through, and the
// interact parameters a remote player's actions replay.

#include <stdexcept>
#include <string>

#include "actor_animation_records.h"
#include "actor_animation_values.h"
#include "host_slot.h"
#include "rigid_placements.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_collision_world.h"

namespace tovik {

namespace {

// Connects the shared ladder and ledge routines to one actor: each host bundle holds callbacks
// onto the actor's roots, animation model and ledge supports. While climbing, run_ladder_body
// steps the ladder and may call dismount_ladder from inside that step; a dismount and a received
// exit both end in deliver_ladder_exit. Ledge actions go through deliver_ledge_action in the same
// way. Throughout, root_indexes 0, 1 and 2 are the floor, edge and ladder roots. The callbacks
// capture the Impl by pointer, so no bundle may outlive it. The frame record is optional, and
// every write to it is guarded by a null test.
[[noreturn]] void solo_actor_ladders_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Anchor codes that set_root_position hands to the model: "ladd" for the ladder root, "edge" for
// any other root.
constexpr std::string_view kSoloActorLaddersEdge{"edge", 4};
constexpr std::string_view kSoloActorLaddersLadder{"ladd", 4};

// Turns a missing model into an exception at the point of use, so a callback that calls this fails
// only when it is actually run on an actor without a model.
SoloActorAnimation& ladder_model(SoloActorAnimation* model) {
    if (model == nullptr)
        solo_actor_ladders_fail("Solo actor: ladder motions need an animation model");
    return *model;
}

// A channel of the model as the ladder routines read it.
ActorLadderChannel ladder_channel(const SoloActorAnimation& model, std::uint64_t id) {
    const AnimationChannel& channel = model.channel(id);
    return ActorLadderChannel{channel.previous_value, channel.value, channel.target};
}

}  // namespace

// The result is empty when the geometry carries no matrix, which is not an error here: attach_root
// then keeps its identity placement and receive_interact_params keeps the placement as received.
// The handle is checked before the collision world is asked for it.
std::optional<RootParentTransform> SoloActorSimulation::Impl::geometry_placement(
    std::uint64_t geometry) const {
    check_geometry(geometry);
    const auto& matrix = collision_world->geometry(geometry);
    if (!matrix) return std::nullopt;
    return placement_from_matrix(*matrix);
}

// Moves a root and the model's anchor of the same four-byte code together, so that the two do not
// drift apart; without a model, or without that anchor, only the root moves. An out-of-range root
// throws at root_indexes.at, before the unchecked index into kActorRootKeys.
void SoloActorSimulation::Impl::place_root(std::size_t root, const RootParentTransform& transform) {
    roots.set_world_transform(root_indexes.at(root), transform, true);
    const std::string_view code(reinterpret_cast<const char*>(kActorRootKeys[root].data()), 4);
    if (animation != nullptr && animation->has_anchor(code))
        animation->set_anchor_pose(code, RootTransform{transform.rotation, transform.position},
                                   true);
}

ActorLadderPhysicalView SoloActorSimulation::Impl::ladder_view() {
    ActorLadderPhysicalView view;
    // The ladder's extent and contacts as this frame's edge detection found
    // them.
    ladder_span = ladder_span_from_edges(movement_state.edge_preset.ladder);
    // The view points at the member, not at a copy, so every call of ladder_view also changes what
    // earlier views see. A dismount during the ladder body rebuilds the span from the same edge
    // data under the view the body still holds.
    view.span = &ladder_span;
    view.reference = ledge_vector;
    view.motion_priority = motion_priority();
    view.present = 1;
    return view;
}

void SoloActorSimulation::Impl::ladder_sound() {
    if (current_frame != nullptr) current_frame->sound_requests.emplace_back("F_LADDER_M");
    play_sound(0, "F_LADDER_M", true);
}

// Fetches the model at once, so building this bundle already throws for an actor without one. The
// animation host may be null as long as prepare is not called; otherwise it must stay alive for
// the whole ladder step, because prepare keeps only the pointer.
ActorLadderBodyHost SoloActorSimulation::Impl::ladder_body_host(
    const ActorAnimationStepHost* animation_host) {
    SoloActorAnimation* model = &ladder_model(animation);
    const auto root_of = [this](ActorRoot root) {
        return root == ActorRoot::Ladder ? root_indexes[2] : root_indexes[1];
    };
    ActorLadderBodyHost host;
    // The ladder asks for the tuned channel values of the current state
    // before each step; they go back through the animation host's patch.
    host.prepare = [this, animation_host] {
        if (animation_host == nullptr)
            solo_actor_ladders_fail(
                "Solo actor: the ladder's animation values need the frame's animation host");
        if (!tuning)
            solo_actor_ladders_fail(
                "Solo actor: the ladder's animation values need the animation tuning");
        const ActorAnimationSnapshot state = host_slot(
            animation_host->snapshot, "ActorAnimationStepHost", "snapshot", 0x0019dd80)();
        ActorAnimationValues tuned =
            evaluate_actor_animation_values(state, *tuning, state.elapsed, 0);
        // The tuned values go back as a patch instead of straight to the model, because the patch
        // also carries the motion vector, which apply_animation_patch stores in control_fields.
        ActorAnimationPatch patch;
        patch.commands = std::move(tuned.values);
        patch.motion = tuned.vector;
        host_slot(animation_host->apply_patch, "ActorAnimationStepHost", "apply_patch",
                  0x0019dd80)(patch);
    };
    host.channel = [model](std::uint64_t id) { return ladder_channel(*model, id); };
    host.set_channel = [model](std::uint64_t id, float value) {
        const AnimationChannelCommand command{0, id, value, 0.0f, 0.0f, false};
        // The span covers a single command on the stack, so it is valid only during this call.
        model->apply_commands(std::span(&command, 1));
    };
    host.drive_channel = [model](std::uint64_t id, float a, float b, float c, bool flag) {
        const AnimationChannelCommand command{2, id, a, b, c, flag};
        model->apply_commands(std::span(&command, 1));
    };
    host.root_position = [this, root_of](ActorRoot root) {
        return roots.world_transform(root_of(root)).position;
    };
    // Passes a position only, where place_root passes a rotation as well. The root and its anchor
    // are written together for the same reason as there.
    host.set_root_position = [this, model, root_of](ActorRoot root, const Float4& value) {
        roots.set_world_position(root_of(root), value);
        const std::string_view code =
            root == ActorRoot::Ladder ? kSoloActorLaddersLadder : kSoloActorLaddersEdge;
        if (model->has_anchor(code)) model->set_anchor_position(code, value, false);
    };
    host.rung_contact = [this] { ladder_sound(); };
    host.dismount = [this] { dismount_ladder(); };
    host.register_slider = [model](std::string_view name) { return model->resolve_motion(name); };
    host.register_blend = [this](std::string_view name) { return button_root(name); };
    host.play_motion = [model](const MotionRequest& request, MotionInstallMode mode) {
        model->play(request, mode);
    };
    return host;
}

// The body works on a copy of ladder_fields that is stored back afterwards, so an exception from
// the body or one of its callbacks leaves the stored fields as they were.
void SoloActorSimulation::Impl::run_ladder_body(const ActorAnimationStepHost* animation_host,
                                                float value) {
    const ActorLadderBodyHost host = ladder_body_host(animation_host);
    ActorLadderPhysicalView view = ladder_view();
    ActorLadderBodyFields fields = ladder_fields;
    fields.dismount_requested = ladder_exit.started;
    // The vertical stick, positive up: on a ladder the pad's move request is
    // (0, 0, stick y, 0), which the control fields hold.
    fields.stick = control_fields.vector[2];
    run_actor_ladder_body(receiver_state, fields, &view, motion_transition, handle, value, host);
    ladder_fields = fields;
    // Stored after the body returns, so the flag in the fields replaces whatever a dismount
    // callback left in ladder_exit.started during the step.
    ladder_exit.started = fields.dismount_requested;
    if (current_frame != nullptr) current_frame->ladder_ran = 1;
}

// The message is filled by dismount_actor_ladder and is delivered only if its valid byte was set.
// The frame record notes the attempt in either case.
void SoloActorSimulation::Impl::dismount_ladder() {
    ActorLadderPhysicalView view = ladder_view();
    ActorLadderDismountHost host;
    host.channel = [this](std::uint64_t id) { return ladder_channel(ladder_model(animation), id); };
    host.root_parent = [this](ActorRoot root) {
        return roots.world_transform(root == ActorRoot::Ladder ? root_indexes[2] : root_indexes[1]);
    };
    ActorLadderExitMessage message;
    dismount_actor_ladder(message, receiver_state, ladder_exit, &view, 1, 1, host);
    if (current_frame != nullptr) current_frame->ladder_host_byte = 1;
    if (message.valid != 0) deliver_ladder_exit(message);
}

ActorLadderExitRequestHost SoloActorSimulation::Impl::ladder_exit_request_host() {
    ActorLadderExitRequestHost host;
    host.channel = [this](std::uint64_t id) { return ladder_channel(ladder_model(animation), id); };
    host.root_position = [this](ActorRoot root) {
        return roots.world_transform(root == ActorRoot::Ladder ? root_indexes[2] : root_indexes[1])
            .position;
    };
    host.find_motion = [this](std::string_view name) {
        return ladder_model(animation).node_index(name);
    };
    host.post_action = [this](std::int32_t code) {
        // Code 36 is the one self action accepted here; it is noted and then cancels the ladder.
        // Any other code throws before anything is recorded.
        if (code != 36) solo_actor_ladders_fail("Solo actor: unexpected ladder self action");
        if (current_frame != nullptr) current_frame->note_codes.push_back(36);
        cancel_ladder();
    };
    return host;
}

// pad_frame calls this with the ladder movement's selector when that is zero or more, and it does
// so after the animation step. A started flag set in ladder_exit is therefore first seen by the
// ladder body on the next frame.
void SoloActorSimulation::Impl::request_ladder_exit(std::int32_t exit) {
    ActorLadderPhysicalView view = ladder_view();
    request_actor_ladder_exit(receiver_state, ladder_exit, &view, exit, ladder_exit_request_host());
}

ActorLadderExitHost SoloActorSimulation::Impl::ladder_exit_host() {
    ActorLadderExitHost host;
    host.place_edge_root = [this](const RootParentTransform& pose) { place_root(1, pose); };
    host.attach_root = [this](std::uint64_t slot, const RootParentTransform& parent,
                              std::uint64_t geometry) {
        // Identity rotation at the origin stands for "no owner". It is used for geometry 0 and
        // also for a geometry that has no matrix.
        RootParentTransform placed{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
        if (geometry != 0) {
            if (const auto placement = geometry_placement(geometry)) placed = *placement;
        }
        // The owner's placement is stored next to the parent pose as it is at the moment of
        // attaching. A slot outside ledge_supports throws.
        ledge_supports.at(slot) = {geometry, parent, placed, 1};
    };
    host.register_motion = [this](std::uint32_t motion) {
        return ladder_model(animation).resolve_motion_id(motion);
    };
    host.retained_motion = [this] { return ladder_model(animation).default_root(); };
    host.play_motion = [this](const MotionRequest& request, MotionInstallMode mode) {
        ladder_model(animation).play(request, mode);
    };
    host.geometry_transform = [this](std::uint64_t geometry) {
        // Unlike attach_root, which accepts handle 0 as no owner, a transform query for handle 0
        // is refused.
        if (geometry == 0) solo_actor_ladders_fail("Unknown COL geometry handle");
        return geometry_placement(geometry);
    };
    return host;
}

// Shared end of a local dismount and of received actions 30 to 35. The action code is noted before
// the exit runs and the text after it, so an exit that throws leaves the code without the text.
void SoloActorSimulation::Impl::deliver_ladder_exit(const ActorLadderExitMessage& message) {
    if (current_frame != nullptr)
        current_frame->note_codes.push_back(static_cast<std::int32_t>(message.action));
    run_actor_ladder_exit(static_cast<std::uint8_t>(health.life_state(receiver_state.top_action)),
                          true, message, motion_transition, handle, ladder_exit_host());
    if (current_frame != nullptr) current_frame->notes.emplace_back("ladder exit");
}

ActorLedgeActionHost SoloActorSimulation::Impl::ledge_action_host() {
    ActorLedgeActionHost host;
    host.owner_matrix = [this](std::uint64_t geometry) -> std::optional<Matrix16> {
        check_geometry(geometry);
        return collision_world->geometry(geometry);
    };
    host.set_root_parent = [this](const RootParentTransform& transform) {
        place_root(1, transform);
    };
    // Stores the binding with the valid flag and owner placement the ledge routine supplies,
    // whereas the ladder's attach_root looks the placement up itself and always writes 1.
    host.bind_support = [this](std::uint64_t slot, const ActorLedgeSupportBinding& binding) {
        ledge_supports.at(slot) = {binding.owner, binding.placement, binding.owner_placement,
                                   binding.valid};
    };
    host.floor_root_point = [this] {
        const Float4 p = roots.world_transform(root_indexes[0]).position;
        return std::array<float, 4>{p[0], p[1], p[2], p[3]};
    };
    host.edge_root_point = [this] {
        const Float4 p = roots.world_transform(root_indexes[1]).position;
        return std::array<float, 4>{p[0], p[1], p[2], p[3]};
    };
    host.motion_lookup = [this](std::string_view name) {
        if (animation == nullptr)
            solo_actor_ladders_fail("Solo actor: ledge motions need an animation model");
        return animation->resolve_motion(name);
    };
    host.retained_motion = [this] {
        if (animation == nullptr)
            solo_actor_ladders_fail("Solo actor: ledge motions need an animation model");
        return animation->default_root();
    };
    host.install_motion = [this](const MotionRequest& request, MotionInstallMode mode) {
        if (animation == nullptr)
            solo_actor_ladders_fail("Solo actor: ledge motions need an animation model");
        animation->play(request, mode);
    };
    host.grab_parent = [this] { return roots.world_transform(root_indexes[1]); };
    // A grab goes through hang_action, the same path a received action 20 takes.
    host.set_grab_parent = [this](const RootParentTransform& grab) { hang_action(grab); };
    host.air_catch = [this] { ledge_catch_in_own_view(); };
    host.set_ladder_parent = [this](const RootParentTransform& transform) {
        place_root(2, transform);
    };
    host.ladder_mount_point = [this](const std::array<float, 4>& point) {
        // ladder_view later hands this point to the ladder routines as the view's reference, so
        // mounting has to set it before the body runs.
        ledge_vector = {point[0], point[1], point[2], point[3]};
    };
    return host;
}

void SoloActorSimulation::Impl::deliver_ledge_action(const ActorLedgeActionMessage& message) {
    const LedgeActionOutcome outcome =
        run_ledge_action(receiver_state, motion_priority(), motion_transition, handle,
                         static_cast<std::uint8_t>(health.life_state(receiver_state.top_action)),
                         owner->edge_root_weight(), message, ledge_action_host());
    if (current_frame != nullptr)
        for (const std::string& motion : outcome.motions) current_frame->notes.push_back(motion);
}

// Replays a remote action through the same delivery functions the local actor uses. The meaning of
// value depends on the action: 30 to 35 take it as the motion, 42 takes it as the flags, and 20
// does not read it. For example, action 33 with value 7 becomes an exit message with action 33 and
// motion 7. Any other action throws.
void SoloActorSimulation::receive_interact_params(std::int32_t action, std::uint32_t value,
                                                  const ActorLedgeActionMessage& placement,
                                                  const Float4&, const Float4&) {
    Impl& s = *impl_;
    if (action == 20) {
        RootParentTransform grab = placement.placement;
        // With an owner, the received placement is relative to that geometry and is composed with
        // where the geometry stands now.
        if (placement.has_owner != 0) {
            if (const auto placed = s.geometry_placement(placement.owner))
                grab = compose_placements(placement.placement, *placed);
        }
        s.hang_action(grab);
        return;
    }
    if (action >= 30 && action <= 35) {
        ActorLadderExitMessage message;
        message.action = static_cast<std::uint32_t>(action);
        message.motion = value;
        message.owner = placement.owner;
        message.has_owner = placement.has_owner;
        message.pose = placement.placement;
        message.valid = 1;
        s.deliver_ladder_exit(message);
        return;
    }
    if (action == 42) {
        // Works on a copy: action 42 is delivered as ledge action 14 with its flags replaced, and
        // the other fields stay as received.
        ActorLedgeActionMessage message = placement;
        message.action = 14;
        message.flags = value;
        s.deliver_ledge_action(message);
        return;
    }
    solo_actor_ladders_fail("unhosted received InteractParams action");
}

}  // namespace tovik
