// Host bundles the frame logic builds each frame for the translated heading,
// choke and quick-turn routines: what they read of the actor and what their
// commands do to it.

#include <stdexcept>
#include <string>

#include "actor_root_world.h"
#include "actor_world_random.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_frame_hosts_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr std::string_view kSoloActorFrameHostsFloor{"flor", 4};

SoloActorAnimation& frame_model(SoloActorAnimation* model) {
    if (model == nullptr)
        solo_actor_frame_hosts_fail("Solo actor: the frame's motion hosts need an animation model");
    return *model;
}

}  // namespace

ActorHeadingSnapshot SoloActorSimulation::Impl::heading_snapshot() const {
    ActorHeadingSnapshot snapshot;
    // The root attachments resolve world transforms lazily; the snapshot
    // reads them without keeping anything.
    snapshot.world_rotation = peek_root_world_transform(roots, root_indexes[0]).rotation;
    snapshot.history = heading.headings;
    snapshot.history_index = heading.stamp;
    // The floor root takes the eased heading: a lock or the aim view pushes
    // its heading on the stack and the body turns along the curve toward it.
    // The pad's turn is a rate (radians per second), never an angle to set.
    snapshot.turn_angle = heading.curve.value;
    snapshot.turn_rate = control_fields.turn;
    snapshot.elapsed = step;
    snapshot.mode = priority_action();
    snapshot.heading_flags = 1;
    snapshot.state_flags = movement_state.response.standing;
    snapshot.transition_flags = action_words[1];
    snapshot.hold_a = receiver_state.hold[0];
    snapshot.hold_b = receiver_state.hold[1];
    snapshot.transition_from = pad_selector;
    snapshot.transition_to = previous_selector;
    const Float4 edge = peek_root_world_transform(roots, root_indexes[1]).rotation;
    snapshot.transition_rotation = edge;
    snapshot.ladder_rotation = edge;
    return snapshot;
}

void SoloActorSimulation::Impl::heading_command(const ActorHeadingCommand& command) {
    if (ActorHeadingStack::apply_command(heading, command)) return;
    switch (command.kind) {
        case 4:
            heading_flag = command.angle != 0.0f ? 1 : 0;
            return;
        case 2: {
            if (animation != nullptr)
                animation->set_anchor_rotation(kSoloActorFrameHostsFloor, command.rotation);
            roots.set_world_rotation(root_indexes[0], command.rotation, false);
            floor_override.transform = roots.world_transform(root_indexes[0]);
            floor_override.present = 1;
            return;
        }
        case 3:
            if (floor_override.present == 0) return;
            if (animation != nullptr)
                animation->set_anchor_rotation(kSoloActorFrameHostsFloor,
                                               floor_override.transform.rotation);
            roots.set_world_rotation(root_indexes[0], floor_override.transform.rotation, true);
            return;
        default:
            return;
    }
}

ActorHeadingHost SoloActorSimulation::Impl::heading_host() {
    ActorHeadingHost host;
    host.snapshot = [this] { return heading_snapshot(); };
    host.send = [this](const ActorHeadingCommand& command) { heading_command(command); };
    return host;
}

ActorChokeHost SoloActorSimulation::Impl::choke_host() {
    SoloActorAnimation* model = &frame_model(animation);
    ActorChokeHost host;
    host.random = [this] { return next_random(*random_state); };
    host.motion_lookup = [model](std::string_view name) { return model->resolve_motion(name); };
    host.retained_motion = [model] { return model->default_root(); };
    host.install_motion = [model](const MotionRequest& request, MotionInstallMode mode) {
        model->play(request, mode);
    };
    return host;
}

ActorQuickTurnHost SoloActorSimulation::Impl::quick_turn_host() {
    const ActorChokeHost choke = choke_host();
    return ActorQuickTurnHost{choke.motion_lookup, choke.retained_motion, choke.install_motion};
}

}  // namespace tovik
