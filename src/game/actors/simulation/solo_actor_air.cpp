// The air state of an actor: once per frame the translated air-state routine
// decides jumps, falls, ledge catches, landings, fall damage and what follows
// leaving a carry, and calls back into the actor through thirteen members.
// Also the controller messages the actor sends itself.

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "actor_jumps.h"
#include "host_slot.h"
#include "pose_matrix.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

// Connects the jump, fall, landing and roll routines to one actor through host structures filled
// with lambdas. Each frame update_air_state takes a working copy of the physical view, gives the
// routine a status snapshot and a host, and writes the view back once the routine returns. The
// callbacks in between change the actor at once: they deal damage, queue messages and start
// motions. What happened is also noted in current_frame, which can be null, so each use of it is
// guarded. The hosts hold this and partly a local view by reference, so they must not outlive the
// call that built them.
[[noreturn]] void solo_actor_air_fail(const std::string& message) {
    throw std::runtime_error(message);
}

}  // namespace

void SoloActorSimulation::Impl::queue_controller_message(std::uint32_t code) {
    QueuedMessage message;
    message.kind = 0;
    message.code = code;
    if (controller_message_target) {
        // The target is asked for when the message is queued, not when it is handled, so the check
        // and handler travel with it. Without a provider both keep their default values.
        ControllerMessageTarget target = controller_message_target();
        message.target_check = std::move(target.target_check);
        message.script_handler = std::move(target.script_handler);
    }
    enqueue(std::move(message));
}

// With an AI controller the event is handled inside this call; without one it only joins the queue
// as a kind 0 message. Callers therefore can't rely on either timing. A negative code wraps when
// queued: -1 becomes 0xFFFFFFFF.
void SoloActorSimulation::Impl::post_ai_event(std::int32_t code) {
    if (controller.ai != nullptr) {
        controller.ai->post_ai_event(*owner, code);
        return;
    }
    queue_controller_message(static_cast<std::uint32_t>(code));
}

// A motion the model lacks is no error: its name is noted in the frame and a default registration
// comes back, so callers must cope with an empty one. Only a missing model throws.
ActorMotionRegistration SoloActorSimulation::Impl::button_root(std::string_view name) {
    if (animation == nullptr)
        solo_actor_air_fail("Solo actor: named motions need an animation model");
    if (animation->has_graph_root(name)) return animation->graph_root(name);
    if (current_frame != nullptr) current_frame->missing_motions.emplace_back(name);
    return {};
}

// Each callback checks for the model itself, so the host can be built without one and throws only
// when a callback is used.
ActorRollHost SoloActorSimulation::Impl::roll_host() {
    ActorRollHost host;
    host.roll_motion = [this](std::uint32_t roll_class) {
        if (animation == nullptr) solo_actor_air_fail("Solo actor: rolls need an animation model");
        // Class 0 must leave before the table is read, because the index is the class less one:
        // class 6 reads entry 5, while 0 would wrap to a huge index.
        if (roll_class == 0) return animation->default_root();
        if (roll_class > 6) solo_actor_air_fail("Solo actor: roll class outside 1..6");
        return button_root(kRollMotions[roll_class - 1]);
    };
    host.install_motion = [this](const MotionRequest& request, MotionInstallMode mode) {
        if (animation == nullptr) solo_actor_air_fail("Solo actor: rolls need an animation model");
        animation->play(request, mode);
    };
    host.model_channel_15 = [this] {
        if (animation == nullptr) solo_actor_air_fail("Solo actor: rolls need an animation model");
        return animation->channel(15).value;
    };
    return host;
}

void SoloActorSimulation::Impl::deliver_roll() {
    // Recorded before the roll is tried, so action 8 appears in the frame even if start_roll
    // installs nothing.
    if (current_frame != nullptr) current_frame->delivered_actions.push_back(8);
    ActorRollInput input;
    input.action = priority_action();
    // Not jumping and not in the air.
    input.word_a = jump.kind;
    input.word_b = movement_state.response.free;
    input.action_flags = action_words[1];
    input.latch_gate = 1;
    input.latch_flag = roll_latch();
    // The animation's accumulation, as its patch left it.
    input.accumulation = std::bit_cast<float>(patch_words[1]);
    input.self = handle;
    ActorRollResult result;
    start_roll(result, input, motion_transition, roll_host());
    if (current_frame == nullptr) return;
    // The class is checked again because it now comes from the result; a class 0 roll has no table
    // entry and leaves no note.
    if (result.roll_installed != 0 && result.roll_class >= 1 && result.roll_class <= 6)
        current_frame->notes.emplace_back(kRollMotions[result.roll_class - 1]);
    if (result.retained_installed != 0) current_frame->notes.emplace_back("retained");
}

// The view is the caller's working copy. The launch and the ledge catch receive the same one, so
// what either writes is seen by later steps of the same update and reaches the actor with the
// write-back.
ActorAirStateHost SoloActorSimulation::Impl::air_state_host(ActorHangPhysicalView& view) {
    ActorAirStateHost host;
    host.launch = [this, &view] {
        if (animation == nullptr)
            solo_actor_air_fail("Solo actor: the jump launch needs an animation model");
        const std::string_view motion =
            jump.kind == 1 ? "animRunningJumpLand" : "DATA_ID_JumpGrabLedge";
        const RootParentTransform floor = roots.world_transform(root_indexes[0]);
        ActorJumpLaunchInput input;
        input.start = movement_state.prediction.position;
        input.root_position = floor.position;
        // A motion without an end placement leaves the pose fields and has_motion_pose at their
        // defaults, and the launch still runs.
        if (const auto placement = animation->motion_end_placement(motion)) {
            input.motion_pose_rotation = placement->rotation;
            input.motion_pose_translation = placement->translation;
            input.has_motion_pose = 1;
        }
        input.motion_bits = receiver_state.motion_flags;
        input.actor_rotation = floor.rotation;
        launch_jump(jump, view, input);
        if (current_frame != nullptr) current_frame->landing_bytes[0] = 1;
    };
    host.catch_ledge = [this, &view] { ledge_catch(view); };
    host.fall = [this] { run_drop_hang(); };
    host.land = [this] {
        // A landing from the air blends into the retained motion over the
        // time the fall took, so it needs no default duration of the model.
        ActorLandingInput input;
        input.life_state = static_cast<std::uint8_t>(health.life_state(receiver_state.top_action));
        input.blend_landing = 1;
        input.air_time = jump.air_time;
        input.actor = handle;
        const LandingResult result = land_after_air(receiver_state, input, hang_host());
        if (current_frame != nullptr) {
            current_frame->landing_bytes[3] = 1;
            for (const auto& [name, mode] : result.motions) current_frame->notes.push_back(name);
            current_frame->landing_words[0] += static_cast<std::uint32_t>(result.landing_effects);
            current_frame->landing_words[1] +=
                static_cast<std::uint32_t>(result.delayed_landing_effects);
        }
        // The landing routine only counts the effects; they are started here. With counts of 2 and
        // 1, two loud effects of kind 2 play now and one goes to the timer. A count of zero or
        // less starts none.
        for (std::int32_t i = 0; i < result.landing_effects; ++i) landing_effect(2, true);
        for (std::int32_t i = 0; i < result.delayed_landing_effects; ++i) timed_event(0);
    };
    host.floor_height = [this] { return roots.world_transform(root_indexes[0]).position[2]; };
    // Fall damage names the actor as both victim and source, with the same controller view for
    // each.
    host.apply_fall_damage = [this](std::int32_t type, float amount) {
        ActorDamageInput input;
        input.victim = handle;
        input.victim_view = own_controller_view();
        // An actor without AI has authority over its own damage; one with AI has it only as far as
        // its controlled flag says.
        input.authoritative = controller.ai == nullptr ? 1 : receiver_state.controlled;
        input.source = handle;
        input.source_view = input.victim_view;
        input.zone = 1;
        input.type = static_cast<std::uint8_t>(type);
        input.amount = amount;
        input.replicated = network_game;
        input.replicated_dead_quiet = network_host;
        damage(input, std::nullopt, std::nullopt);
    };
    // The code is noted before it is posted, because an AI controller may act on it at once and
    // add further entries to the frame.
    host.action_ended = [this](std::int32_t code) {
        if (current_frame != nullptr)
            current_frame->motion_events.push_back(static_cast<std::uint32_t>(code));
        post_ai_event(code);
    };
    // Shares the event list with action_ended, but the code goes on as a mode request and not as
    // an AI event.
    host.ladder_reaction = [this](std::int32_t code) {
        if (current_frame != nullptr)
            current_frame->motion_events.push_back(static_cast<std::uint32_t>(code));
        request_mode(static_cast<std::uint32_t>(code));
    };
    host.ladder_reaction_done = [this] { inventory_restore(); };
    host.leave_carry = [this] { leave_carry(); };
    // A notice may go only to an object already listed in touched_objects; any other key throws
    // before anything is queued.
    host.object_code = [this](std::uint64_t key, std::int32_t code) {
        if (std::find(touched_objects.begin(), touched_objects.end(), key) == touched_objects.end())
            solo_actor_air_fail(
                "Solo actor: 0019f890's CAS code to an object no object action named");
        queue_object_notice(key, code);
    };
    host.dead_landing = [this] { dead_landing(dead_landing_flag != 0); };
    // Packs the routine's values into three vectors of four floats. Integers become floats, which
    // is exact up to 16777216.
    host.trace = [this](const ActorFallStateTrace& trace) {
        if (current_frame == nullptr) return;
        SoloActorFrame::FallTrace& out = current_frame->fall_trace;
        out.vectors[0] = {trace.fall_start_height, trace.floor_height, trace.new_fall_start_height,
                          trace.fall_distance};
        out.vectors[1] = {trace.hit_points, static_cast<float>(trace.max_hit_points),
                          trace.damage_amount, static_cast<float>(trace.damage_type)};
        out.vectors[2] = {
            static_cast<float>(trace.airborne), static_cast<float>(trace.first_air_frame),
            static_cast<float>(trace.life_state), static_cast<float>(trace.damage_valid)};
        out.word = trace.action_mask;
        out.present = 1;
    };
    return host;
}

void SoloActorSimulation::Impl::update_air_state(float elapsed) {
    // This copy stays unchanged as the baseline, and the routine works on the second one. The
    // write-back needs both.
    const ActorHangPhysicalView made = make_physical_view();
    ActorHangPhysicalView view = made;
    const ActorAirStateHost host = air_state_host(view);
    ActorAirStatus status;
    status.elapsed = elapsed;
    // The status is a snapshot: damage dealt by a callback during the update changes the actor's
    // health but not these fields.
    status.life_state = static_cast<std::uint8_t>(health.life_state(receiver_state.top_action));
    status.controlled = receiver_state.controlled != 0 ? 1 : 0;
    status.player_driven = own_controller_view()[0];
    status.hit_points = health.hit_points;
    status.max_hit_points = health.max_hit_points;
    status.knocked_out = health.knocked_out;
    {
        // The braces end this scope as soon as the routine returns, before the write-back runs;
        // keep that order.
        const ActorHangViewScope scope(physical_view);
        tovik::update_air_state(receiver_state, action_history, jump, view,
                                movement_state.edge_preset, status, host);
    }
    // An exception from a callback skips this step: changes to the view are dropped, while
    // whatever the callbacks already did to the actor stays.
    write_back_physical_view(view, made);
}

}  // namespace tovik
