// Stuns, takedowns, burning and revive: the operations the throws and area
// effects and the network binding call on an actor, and the revive that
// brings a dead actor back at its checkpoint.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ledge_motion.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_stuns_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// A death name longer than this is cut, not refused; set_death_motion applies the limit.
constexpr std::size_t kDeathNameLimit = 47;
// One reset command goes to each channel index from 0 to 22 in revive().
constexpr std::size_t kResetChannels = 23;

// Turns the nullable model pointer into a reference, so callers fail with a clear message before
// they touch the model and need no null test of their own.
SoloActorAnimation& takedown_model(SoloActorAnimation* model) {
    if (model == nullptr)
        solo_actor_stuns_fail("Solo actor: the takedown's model calls need an animation model");
    return *model;
}

// The registration of the model's motion of that name, or of index 0 when
// the name is not registered.
ActorMotionRegistration registered_motion(const SoloActorAnimation& model, std::string_view name) {
    // An unknown name is not an error here: it falls back to node index 0, and the caller cannot
    // tell that apart from a name that really is node 0.
    return model.resolve_motion_id(model.node_index(name).value_or(0));
}

}  // namespace

// Runs the stunned action on the receiver state and lends it the model through three callbacks:
// lookup by name, the default root, and play. The model is checked first, so an actor without one
// throws before any receiver state is touched.
ActorStunnedActionResult SoloActorSimulation::receive_stunned_action(std::uint32_t code) {
    Impl& s = *impl_;
    SoloActorAnimation& model = takedown_model(s.animation);
    ActorStunnedActionHost host;
    host.motion_lookup = [&model](std::string_view name) { return registered_motion(model, name); };
    host.retained_motion = [&model] { return model.default_root(); };
    host.install_motion = [&model](const MotionRequest& request, MotionInstallMode mode) {
        model.play(request, mode);
    };
    return run_stunned_action(s.receiver_state, s.receiver_state.action_mask, code, host);
}

void SoloActorSimulation::install_motion(const MotionRequest& request, MotionInstallMode mode) {
    takedown_model(impl_->animation).play(request, mode);
}

ActorMotionRegistration SoloActorSimulation::motion_by_name(std::string_view name) {
    return registered_motion(takedown_model(impl_->animation), name);
}

ActorMotionRegistration SoloActorSimulation::retained_motion() {
    return takedown_model(impl_->animation).default_root();
}

void SoloActorSimulation::set_death_motion(const char* name, std::size_t length,
                                           std::uint8_t code) {
    // Codes 0 to 11 are valid. The check comes first because the code indexes death_motions
    // directly at the end.
    if (code > 11)
        solo_actor_stuns_fail("Solo actor: 0018c9d0 with death code " + std::to_string(code) +
                              " writes past +34e4[11]");
    const SoloActorAnimation& model = takedown_model(impl_->animation);
    std::string_view text(name, length);
    // The name may come from a fixed-size buffer, so it ends at the first NUL, at 47 characters or
    // at the given length, whichever is first. "fall\0xx" with length 7 becomes "fall"; 60
    // characters without a NUL keep the first 47.
    text = text.substr(0, std::min(text.find('\0'), kDeathNameLimit));
    // What is stored is the node index, not a registration; an unregistered name stores 0.
    impl_->death_motions[code] = static_cast<std::int32_t>(model.node_index(text).value_or(0));
}

void SoloActorSimulation::ignite() {
    if (!impl_->receivers.burning.ignite)
        solo_actor_stuns_fail(
            "unhosted(0x00186360): Solo actor: the ignition (SetOnFire 0014b350) is not hosted");
    impl_->receivers.burning.ignite();
}

void SoloActorSimulation::Impl::extinguish() {
    // The callback is required only when this flag is nonzero. The frame's respawn_word advances
    // in both cases, so it counts calls and not fires put out.
    if (health.no_ignition != 0) {
        if (!receivers.burning.extinguish)
            solo_actor_stuns_fail(
                "Solo actor: extinguishing a burning actor (00186360) is not hosted");
        receivers.burning.extinguish();
    }
    if (current_frame != nullptr) ++current_frame->respawn_word;
}

// Brings the actor back in a fixed order: check, restart the model, end the old actions, teleport,
// refill health, send the notices. The model, the extinguish callback, the retained motion and the
// timing are all tested before the first change, so a failed test leaves the actor as it was.
void SoloActorSimulation::Impl::revive() {
    // 1 and 2: everything the revive needs, before anything changes.
    if (animation == nullptr)
        solo_actor_stuns_fail("Solo actor: the revive needs an animation model");
    if (health.no_ignition != 0 && !receivers.burning.extinguish)
        solo_actor_stuns_fail("Solo actor: extinguishing a burning actor (00186360) is not hosted");
    const ActorMotionRegistration retained = animation->default_root();
    if (!retained.has_node)
        solo_actor_stuns_fail("Solo actor: the revive's retained motion (+326c) does not resolve");
    MotionTiming timing;
    // A timing set beforehand wins over the model's default duration, which is then not even asked
    // for.
    if (revive_timing) {
        timing = *revive_timing;
    } else {
        const std::optional<float> duration = animation->default_duration();
        if (!duration)
            solo_actor_stuns_fail(
                "Solo actor: the revive needs the model's default duration (0018a410)");
        timing = make_motion_timing(*duration);
    }
    // The timing serves one revive only. It is dropped after the last check, so a revive refused
    // above keeps it for the next try.
    revive_timing.reset();

    // 3 and 4: the retained motion and the channels from rest.
    if (current_frame != nullptr) current_frame->note_codes.push_back(10);
    // Only bit 1 goes before the motion is played; the whole word is cleared further down, once
    // the old actions have ended.
    receiver_state.motion_flags &= ~0x2u;
    animation->play(build_ledge_motion_request(retained, timing, std::nullopt, handle),
                    MotionInstallMode::replace);
    if (current_frame != nullptr) current_frame->notes.emplace_back("retained");
    std::array<AnimationChannelCommand, kResetChannels> reset{};
    for (std::size_t i = 0; i < reset.size(); ++i) reset[i].index = i;
    animation->apply_commands(reset);

    // 5: the actions of the dead body end.
    body_at_rest = 1;
    landing_byte = 0;
    receiver_state.set_action_priority(26, false);
    dead_state_effect();
    receiver_state.set_action_priority(31, false);
    // Must run before action_mask is overwritten, since it records the actions being dropped. Bit
    // 0 is toggled first: a mask of 0x401 adds 0x400 to action_seen, while 0x400 adds 0x401.
    receiver_state.action_seen |= receiver_state.action_mask ^ 1u;
    // With only bit 0 left, the teleport below finds no landing, hang or ladder bit and so starts
    // none of its follow-up steps.
    receiver_state.action_mask = 1;
    receiver_state.motion_flags = 0;
    receiver_state.event_flags = 0;
    receiver_state.top_action = 0;
    body_height = 1.74f;

    // 6: a short protection for the player.
    if (player_driven() && receiver_state.controlled != 0) {
        health.invulnerable = 1;
        if (network_game != 0 && receivers.network_burning_notifier)
            receivers.network_burning_notifier(true, receiver_state.controlled);
        respawn_timer.start(1000.0f, 0);
        respawn_shown = 1;
    }

    // 7: back at the checkpoint.
    ActorTeleportTarget target{};
    // The checkpoint is a flat row-major array, so target[3][0] comes from element 12. Mode 2 uses
    // both the rotation rows and the position in row 3.
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) target[r][c] = checkpoint.transform[r * 4 + c];
    teleport(2, target);
    // Cleared after the teleport, which still moves the carried position and rotation while this
    // is nonzero.
    carried = 0;

    // 8 and 9: not burning, full health.
    if (health.no_ignition != 0) receivers.burning.extinguish();
    // Kept in step with extinguish(): the count rises whether or not there was a fire to put out.
    if (current_frame != nullptr) ++current_frame->respawn_word;
    health.fire_damage = 0;
    health.hit_points = static_cast<float>(health.max_hit_points);
    health.armour = health.max_armour;
    health.knocked_out = 0;

    // 10 to 13: the notices.
    if (current_frame != nullptr) {
        current_frame->revive_bytes = {1, 1};
        current_frame->revive_codes.push_back(17);
    }
    QueuedMessage notice;
    notice.kind = 11;
    enqueue(std::move(notice));
    if (network_game != 0 && controller.ai == nullptr && receivers.network_revive_callback)
        receivers.network_revive_callback();
    post_ai_event(17);
}

// The stamp and the notice byte are recorded whichever way the call goes. A controlled,
// player-driven actor with bit 31 of action_mask clear gets only the dead-state effect; others are
// revived. Since revive() leaves the mask at 1, a repeated notice to such a player does not revive
// it again while bit 31 stays clear.
void SoloActorSimulation::Impl::deliver_respawn_notice(std::uint32_t stamp) {
    respawn_stamp = stamp;
    if (current_frame != nullptr) current_frame->notice_bytes[3] = 1;
    if (player_driven() && receiver_state.controlled != 0 &&
        (receiver_state.action_mask & 0x80000000u) == 0) {
        dead_state_effect();
        return;
    }
    revive();
}

}  // namespace tovik
