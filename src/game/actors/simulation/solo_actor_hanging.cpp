// Hanging and ledges: catching a ledge in the air and landing, run by the
// translated hanging routines over the actor's own motion host and a working
// view of its physical state.

#include <stdexcept>
#include <string>

#include "actor_jumps.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_hanging_fail(const std::string& message) {
    throw std::runtime_error(message);
}

void note_motions(SoloActorFrame* frame, const HangMotionList& motions) {
    if (frame == nullptr) return;
    for (const auto& [name, mode] : motions) frame->notes.push_back(name);
}

}  // namespace

ActorHangMotionHost SoloActorSimulation::Impl::hang_host() {
    if (animation == nullptr)
        solo_actor_hanging_fail("Solo actor: hanging motions need an animation model");
    SoloActorAnimation* model = animation;
    ActorHangMotionHost host;
    host.register_slider = [model](std::string_view name) { return model->resolve_motion(name); };
    host.register_blend = [this](std::string_view name) { return button_root(name); };
    host.retained_motion = [model] { return model->default_root(); };
    host.play_motion = [model](const MotionRequest& request, MotionInstallMode mode) {
        model->play(request, mode);
    };
    return host;
}

ActorHangPhysicalView SoloActorSimulation::Impl::make_physical_view() const {
    const ActorPhysicalFrameState& s = movement_state;
    ActorHangPhysicalView view;
    view.present = 1;
    view.motion_priority = {static_cast<std::int32_t>(s.requested_mode), s.requested_mode_bits};
    view.keep_contacts = s.response.keep_contacts;
    view.body_radius_limit = s.body_radius_limit;
    view.launch_velocity = s.prediction.launch_velocity;
    view.velocity = s.prediction.velocity;
    view.force = s.prediction.force;
    view.inverse_mass = s.prediction.inverse_mass;
    view.body_query_enabled = s.response.body_query_enabled;
    view.dynamic = s.response.dynamic;
    view.free = s.response.free;
    view.standing = s.response.standing;
    view.height_above_floor = s.response.height_above_floor;
    return view;
}

void SoloActorSimulation::Impl::write_back_physical_view(const ActorHangPhysicalView& view,
                                                         const ActorHangPhysicalView& made) {
    if (center_from_model == 0 || view.present == 0) return;
    // The routine's motions tell the receivers their events while it runs,
    // and those write the same fields of the state (a hang superseded by a
    // pull-up lowers its priority bits at once): only what the routine
    // itself changed in its copy goes back, over what the events left.
    const std::uint32_t raised =
        view.raised_priority | (view.motion_priority.mask & ~made.motion_priority.mask);
    const std::uint32_t lowered = made.motion_priority.mask & ~view.motion_priority.mask;
    if (lowered != 0) lower_motion_priority(motion_priority(), lowered);
    for (std::uint32_t bit = 0; bit < 32; ++bit)
        if ((raised >> bit & 1u) != 0) raise_motion_priority(motion_priority(), bit);
    if (view.keep_contacts != made.keep_contacts)
        movement_state.response.keep_contacts = view.keep_contacts;
    if (std::bit_cast<std::uint32_t>(view.body_radius_limit) !=
        std::bit_cast<std::uint32_t>(made.body_radius_limit))
        movement_state.body_radius_limit = view.body_radius_limit;
    if (view.launch_velocity != made.launch_velocity)
        movement_state.prediction.launch_velocity = view.launch_velocity;
}

void SoloActorSimulation::Impl::ledge_catch(ActorHangPhysicalView& view) {
    const LedgeCatchResult result = catch_ledge(receiver_state, view, handle, hang_host());
    report_ledge_catch(result);
}

void SoloActorSimulation::Impl::ledge_catch_in_own_view() {
    const ActorHangPhysicalView made = make_physical_view();
    ActorHangPhysicalView view = made;
    {
        const ActorHangViewScope scope(physical_view);
        ledge_catch(view);
    }
    write_back_physical_view(view, made);
}

void SoloActorSimulation::Impl::report_ledge_catch(const LedgeCatchResult& result) {
    if (current_frame != nullptr) {
        current_frame->landing_bytes[1] =
            current_frame->landing_bytes[1] != 0 || result.started != 0 ? 1 : 0;
        note_motions(current_frame, result.motions);
        for (const std::string& sound : result.sounds)
            current_frame->sound_requests.push_back(sound);
        current_frame->ledge_word += static_cast<std::uint32_t>(result.shimmy_events);
    }
    for (const std::string& sound : result.sounds) {
        if (sound != "M_SHIMMY_ON")
            solo_actor_hanging_fail("Solo actor: an unknown ledge-catch sound " + sound);
        play_sound(1, "M_SHIMMY_ON", true);
    }
    for (std::int32_t i = 0; i < result.shimmy_events; ++i) timed_event(1);
}

void SoloActorSimulation::Impl::land() {
    ActorLandingInput input;
    input.life_state = static_cast<std::uint8_t>(health.life_state(receiver_state.top_action));
    // The landing of 001a0b30(actor, 0): the retained motion over the model's
    // default duration, after which the physical state resumes.
    input.blend_landing = 0;
    input.actor = handle;
    if (animation != nullptr) {
        if (const auto duration = animation->default_duration()) {
            input.default_duration = *duration;
            input.has_default_duration = 1;
        }
    }
    const LandingResult result = land_after_air(receiver_state, input, hang_host());
    // Resuming restarts the body at rest on its floor root, which the
    // restart takes for its support. A body still in the air (the NPC AI
    // lands one below its path while its fall motion plays) keeps its fall:
    // restarting it there would drop its speed every time and tell the next
    // step it stands, so it would sink at a fraction of gravity.
    if (result.resumed != 0 && center_from_model != 0 && movement_state.response.free == 0) {
        movement_state.response.keep_contacts = 0;
        movement_state.reset_requested = 1;
    }
    if (current_frame != nullptr) {
        current_frame->landing_bytes[3] =
            current_frame->landing_bytes[3] != 0 || result.started != 0 ? 1 : 0;
        note_motions(current_frame, result.motions);
        current_frame->landing_words[0] += static_cast<std::uint32_t>(result.landing_effects);
        current_frame->landing_words[1] +=
            static_cast<std::uint32_t>(result.delayed_landing_effects);
    }
    for (std::int32_t i = 0; i < result.landing_effects; ++i) landing_effect(2, true);
    for (std::int32_t i = 0; i < result.delayed_landing_effects; ++i) timed_event(0);
}

void SoloActorSimulation::Impl::hang_action(const RootParentTransform& grab) {
    ActorJumpRequest request;
    request.life_state = static_cast<std::uint8_t>(health.life_state(receiver_state.top_action));
    request.jump_action = 20;
    request.request_code = 14;
    request.actor_height = roots.world_transform(root_indexes[0]).position[2];
    request.grab_rotation = grab.rotation;
    request.grab_position = grab.position;
    request.grab_height = grab.position[2];
    request.take_off = {0.0f, 0.0f, 0.0f, 1.0f};
    request.actor = handle;
    const auto [started, motions] = start_jump(receiver_state, jump, request, hang_host());
    note_motions(current_frame, motions);
}

}  // namespace tovik
