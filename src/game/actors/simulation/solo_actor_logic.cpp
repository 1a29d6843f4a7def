// The per-frame update of one actor: its air state, the animation step with
// the host it reads and patches the actor through, heading, choke, footsteps,
// the action and held-item word shifts, timers and the AI controller's drive.

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "actor_animation_records.h"
#include "actor_animation_step.h"
#include "actor_checkpoint.h"
#include "actor_heading.h"
#include "angle_curve.h"
#include "choke_and_stun.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// An event as the frame record keeps it: kind, target, code, value, extra
// and flag at their offsets in the 32-byte record.
std::array<std::uint8_t, 32> event_bytes(const ActorAnimationEvent& event) {
    std::array<std::uint8_t, 32> bytes{};
    std::memcpy(bytes.data() + 0, &event.kind, 4);
    std::memcpy(bytes.data() + 8, &event.target, 8);
    std::memcpy(bytes.data() + 16, &event.code, 4);
    std::memcpy(bytes.data() + 20, &event.value, 4);
    std::memcpy(bytes.data() + 24, &event.extra, 4);
    bytes[28] = event.flag;
    return bytes;
}

}  // namespace

void SoloActorSimulation::Impl::apply_animation_patch(const ActorAnimationPatch& patch) {
    if (!patch.commands.empty()) {
        if (animation == nullptr) fail("Solo actor: an animation patch needs the animation model");
        animation->apply_commands(patch.commands);
    }
    action_words[2] = patched_mode_word(action_words[2], patch);
    receiver_state.motion_flags = patched_motion_flags(receiver_state.motion_flags, patch);
    if (patch.raise_latch) animation_latch = 1;
    if (patch.clear_bit0) movement_word &= ~1;
    if (patch.set_bit0) movement_word |= 1;
    if (patch.approach_step) patch_words[0] = std::bit_cast<std::uint32_t>(*patch.approach_step);
    if (patch.accumulation) patch_words[1] = std::bit_cast<std::uint32_t>(*patch.accumulation);
    if (patch.motion) control_fields.vector = *patch.motion;
    if (patch.smoothed_motion) patch_vector = *patch.smoothed_motion;
    if (patch.side) patch_byte = *patch.side;
}

void SoloActorSimulation::Impl::animation_event(const ActorAnimationEvent& event) {
    if (event.kind == 0) {
        if (current_frame != nullptr) {
            ++current_frame->animation_event_counts[0];
            current_frame->motion_events.push_back(static_cast<std::uint32_t>(event.code));
        }
        request_mode(static_cast<std::uint32_t>(event.code));
        return;
    }
    if (current_frame != nullptr) {
        ++current_frame->animation_event_counts[1];
        current_frame->animation_events.push_back(event_bytes(event));
    }
}

ActorAnimationStepHost SoloActorSimulation::Impl::animation_step_host(
    const ActorAnimationStepHost* self) {
    ActorAnimationStepHost host;
    host.snapshot = [this] { return animation_input(step); };
    host.apply_patch = [this](const ActorAnimationPatch& patch) { apply_animation_patch(patch); };
    host.emit_event = [this](const ActorAnimationEvent& event) { animation_event(event); };
    host.event_target = [] { return std::uint64_t{0}; };
    host.continue_navigation = [](float) {
        fail("Solo actor: the navigation step (navigation_body with the navigation driver, actor "
             "navigation) is not built");
    };
    host.continue_paired = [] {
        fail("Solo actor: the linked body's channel (apply_linked_channel, 0019d950) is not "
             "hosted");
    };
    host.continue_ladder = [this, self](float value) { run_ladder_body(self, value); };
    return host;
}

void SoloActorSimulation::Impl::logic(const SoloActorFrameInput& input) {
    // 1 and 2: the elapsed time is always the actor's own step.
    const float elapsed = step;
    SoloActorFrame* const frame = current_frame;
    if (frame_mark_byte != 0) {
        if (frame != nullptr) frame->marked = 1;
        return;
    }
    // 3 and 4: a model-less body is moved only by its root frames.
    if (animation == nullptr) {
        if (input.has_pad != 0) fail("Pad control needs an animation model");
        if (controller.ai != nullptr) fail("Solo actor: an AI controller needs an animation model");
        return;
    }
    if (input.has_root_frame != 0) fail("Root frames are only used without an animation model");

    // 5 to 8: air state, the first frame hook, the network ground plane and
    // the animation step.
    update_air_state(elapsed);
    if (receivers.early_frame_hook) receivers.early_frame_hook(elapsed);
    keep_above_plane();
    {
        if (!tuning) fail("Solo actor: the animation step needs the actor's animation tuning");
        ActorAnimationStepHost host;
        host = animation_step_host(&host);
        run_actor_animation_step(host, *tuning);
    }
    // 9 and 10: heading, then the choke (its result is not used here).
    run_actor_heading_step(heading_host());
    {
        ActorChokeResult ignored;
        update_choke(ignored, receiver_state, choke_state, elapsed, choke_host());
    }
    // 11 and 12.
    if (has_footstep_component != 0) footstep_pass();
    if (receivers.frame_hook_2) receivers.frame_hook_2(elapsed);

    // 13 and 14: the action words move on; a controlled actor's checkpoint
    // label runs down.
    action_words[0] = action_words[1];
    action_words[1] = action_words[2];
    if (receiver_state.controlled != 0) {
        if (auto label = step_checkpoint_label(checkpoint, elapsed, 0); label && frame != nullptr) {
            SoloActorFrame::CheckpointLabel shown;
            shown.text = std::move(label->text);
            shown.bytes[0] = label->style;
            frame->checkpoint_label = std::move(shown);
        }
    }
    // 15 to 18.
    if (receivers.burning.frame_hook_3) receivers.burning.frame_hook_3(elapsed);
    AngleCurve::advance(heading.curve, elapsed);
    held_item_words[0] = held_item_words[1];
    held_item_words[1] = held_item_words[2];
    held_item_words[2] = 0;
    if (receivers.frame_hook_4) receivers.frame_hook_4(elapsed);

    // 19: who drives the actor.
    if (controller.ai != nullptr) {
        if (input.has_pad != 0) fail("Solo actor: pad input for an actor with an AI controller");
        controller.ai->think(*owner, elapsed);
    } else if (input.has_pad != 0) {
        pad_frame(input);
    }

    // 21: the frame end, or the body-pickup notice of a supported actor.
    if (receivers.frame_end_hook) {
        receivers.frame_end_hook(elapsed);
    } else if (movement_state.response.standing != 0 && combat_host != nullptr &&
               combat_host->body_pickup_test && combat_host->body_pickup_test(handle) &&
               combat_host->body_pickup_notice) {
        combat_host->body_pickup_notice(handle);
    }
}

void SoloActorSimulation::Impl::pad_frame(const SoloActorFrameInput&) {
    fail("Solo actor: the pad frame (the pad moves and the quick-turn detector of player pad "
         "control) is not built");
}

}  // namespace tovik
