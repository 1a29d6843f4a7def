/*
 * Starts an actor's death and, later, the landing of a dead body. run_actor_death maps a death
 * code to an animation, installs it or a final pose through host callbacks, and settles the
 * secondary mode. run_dead_landing acts while action 29 or 30 is active and swaps in a landing
 * motion. Both get that motion from choose_landing_pose, which works from the body's matrices and
 * fall. Required callbacks throw when absent, while a few notification callbacks are simply
 * skipped.
 */
#include "actor_death.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "console_int_float.h"
#include "ledge_motion.h"
#include "zh_math.h"

namespace tovik {
namespace {

const CheckedArithmetic kDeath{"Actor death: nonfinite arithmetic", true};

[[noreturn]] void actor_death_fail(const std::string& message) {
    throw std::runtime_error(message);
}

using Matrix = std::array<float, 16>;
using Row = std::array<float, 4>;

// Row-major product in which a applies first to row vectors, so multiply(node, root) carries a
// node's axes through the root matrix.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = kDeath.mul(a[i * 4 + 0], b[0 * 4 + j]);
            for (int k = 1; k < 4; ++k)
                sum = kDeath.add(sum, kDeath.mul(a[i * 4 + k], b[k * 4 + j]));
            out[i * 4 + j] = sum;
        }
    return out;
}

Row row(const Matrix& m, int r) {
    return {m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]};
}

float dot3(const Row& a, const Row& b) {
    return kDeath.add(kDeath.add(kDeath.mul(a[0], b[0]), kDeath.mul(a[1], b[1])),
                      kDeath.mul(a[2], b[2]));
}

void check_finite(const Matrix& m) {
    for (float v : m)
        if (!std::isfinite(v)) actor_death_fail("Actor death: nonfinite arithmetic");
}

bool action_active(const ActorAnimationReceiverState& receiver, std::uint32_t action) {
    return (receiver.action_mask >> action & 1u) != 0;
}

// land calls these four without testing them, so each caller has to pass this check first.
bool has_landing_hosts(const ActorDeathHost& host) {
    return host.landing_pose_input && host.set_model_parameter && host.play_landing_sound &&
           host.landing_effect;
}

// Chooses the pose from the host's input with the two flags and plays its
// heading, sound and effect.
ActorLandingPose land(const ActorDeathHost& host, bool never_face_down, bool last_frame_only) {
    ActorLandingPoseInput input = host.landing_pose_input();
    input.never_face_down = never_face_down ? 1 : 0;
    input.last_frame_only = last_frame_only ? 1 : 0;
    ActorLandingPose pose = choose_landing_pose(input);
    host.set_model_parameter(22, pose.heading);
    host.play_landing_sound(pose.landing_sound);
    host.landing_effect(0, 1);
    return pose;
}

}  // namespace

// out receives the value in every case, but state stays put once it is 21, 22 or 24.
void set_state_byte_guarded(std::uint8_t& state, std::uint8_t& out, std::uint8_t value) {
    out = value;
    if (state != 21 && state != 22 && state != 24) state = value;
}

std::int32_t random_below(const ActorDeathHost& host, float n) {
    if (!host.random) actor_death_fail("Actor death: the RNG host is required");
    const std::uint32_t r = host.random();
    if (r > 0x7FFFFFFFu) actor_death_fail("Actor death: RNG value outside 0..2^31-1");
    // Scales r to [0, 1) and then to 0..n-1: with n = 2, r = 0x40000000 gives 0.5 and so 1. The
    // conversion has to truncate, because 0x7FFFFFFF rounded to nearest is 2147483648.0f, which
    // would return n and index past the end of kFront.
    const float unit =
        kDeath.div(int_to_float_truncated(static_cast<std::int32_t>(r)), 2147483648.0f);
    return static_cast<std::int32_t>(kDeath.mul(unit, n));
}

ActorLandingPose choose_landing_pose(const ActorLandingPoseInput& input) {
    check_finite(input.root_matrix);
    std::array<Matrix, 4> w;
    for (int i = 0; i < 4; ++i) {
        // Without nodes, all four matrices are the root's, so the tests below still have rows to
        // read.
        if (input.has_nodes != 0) {
            check_finite(input.node_matrices[i]);
            w[i] = multiply(input.node_matrices[i], input.root_matrix);
        } else {
            w[i] = input.root_matrix;
        }
    }
    ActorLandingPose pose;
    const float up = w[0][10];
    pose.steep = std::fabs(up) > 0.7071f ? 1 : 0;
    // The row that is tested for facing. A steep body with up at or above zero uses the sum of two
    // other nodes' rows instead.
    Row body = row(w[2], 1);
    if (pose.steep != 0 && up >= 0.0f) body = kDeath.add(row(w[3], 1), row(w[1], 1));

    const float x = input.orientation[0], y = input.orientation[1], z = input.orientation[2],
                q = input.orientation[3];
    auto twice = [](float a, float b) { return kDeath.mul(2.0f, kDeath.mul(a, b)); };
    // o0, o1 and o2 are the rows of the rotation matrix for the quaternion (x, y, z, q). For a
    // unit quaternion, a dot product with them gives a vector's component along each rotated axis.
    const Row o0{kDeath.sub(kDeath.sub(1.0f, twice(y, y)), twice(z, z)),
                 kDeath.add(twice(x, y), twice(z, q)), kDeath.sub(twice(x, z), twice(y, q)), 0};
    const Row o1{kDeath.sub(twice(x, y), twice(z, q)),
                 kDeath.sub(kDeath.sub(1.0f, twice(x, x)), twice(z, z)),
                 kDeath.add(twice(y, z), twice(x, q)), 0};
    const Row o2{kDeath.add(twice(x, z), twice(y, q)), kDeath.sub(twice(y, z), twice(x, q)),
                 kDeath.sub(kDeath.sub(1.0f, twice(x, x)), twice(y, y)), 0};

    // Face down means body has no positive part along o2: with no rotation o2 is (0, 0, 1), so a
    // body row of (0, 0, -1) counts.
    pose.face_down = dot3(o2, body) <= 0.0f && input.never_face_down == 0 ? 1 : 0;
    if (input.last_frame_only != 0)
        pose.motion = pose.face_down != 0 ? "animBodyLandFaceDown_LastFrameOnly"
                                          : "animBodyLandOnBack_LastFrameOnly";
    else
        pose.motion = pose.face_down != 0 ? "animBodyLandFaceDown" : "animBodyLandOnBack";

    Row p = pose.steep != 0 ? row(w[0], 1) : row(w[0], 2);
    if (pose.steep != 0 && pose.face_down == 0) p = {-p[0], -p[1], -p[2], -p[3]};
    const float angle = zh_math::atan2f(-dot3(o0, p), dot3(o1, p));
    // Maps -pi..pi onto 0..1, so an angle of 0 gives 0.5. The clamp catches rounding at both ends.
    pose.heading = std::clamp(kDeath.mul(kDeath.add(3.14159274f, angle), 0.15915494f), 0.0f, 1.0f);
    const float v = input.has_vertical_speed != 0 ? kDeath(input.vertical_speed) : 0.0f;
    // Works out as 0.25 * (1.2 + 0.0125 * v), so a faster fall blends in quicker. Speeds of -16
    // and above give 0.25, -40 gives 0.175, and -56 or below stays at 0.125.
    pose.blend =
        std::clamp(kDeath.mul(0.25f, kDeath.sub(1.2f, kDeath.mul(v, kDeath.div(0.2f, -16.0f)))),
                   0.125f, 0.25f);
    pose.landing_sound = input.fall_height <= 12.0f ? "M_BODY_FALL" : "M_BODY_DROP";
    return pose;
}

// Order matters here. The voice line and action 36 come first and happen in any mode, and the rest
// runs for mode 2 alone. Random numbers are drawn first for the voice and then for the animation,
// so moving a draw changes which animation a given sequence picks.
ActorDeathOutcome run_actor_death(ActorAnimationReceiverState& receiver, std::int32_t mode,
                                  std::int32_t code, const ActorDeathRequest& request,
                                  const ActorDeathHost& host) {
    ActorDeathOutcome out;
    // A receiver with action 27 or 31 active is left untouched: no voice, no random draw, no
    // second animation.
    if (action_active(receiver, 27) || action_active(receiver, 31)) {
        out.already_dying = true;
        return out;
    }
    if (!host.self_action) actor_death_fail("Actor death: self action host required");
    if (request.player_driven != 0) {
        if (!host.random || !host.play_voice)
            actor_death_fail("Actor death: the RNG and the voice host (0018c770) are required");
        host.play_voice(8 + random_below(host, 2.0f));
    }
    host.self_action(36);
    if (mode != 2) return out;

    out.started = true;
    if (host.note_death_code) host.note_death_code(code);
    if (request.player_driven != 0 && request.controlled != 0 && request.world_pushed != 0) {
        if (!host.pop_world_object)
            actor_death_fail("Actor death: world-pop host required for player +326b");
        host.pop_world_object();
        out.world_pushed = 0;
    }
    if (request.physically_present != 0 &&
        (request.player_driven == 0 || request.controlled == 0)) {
        out.death_mode = 2;
        if (host.set_death_mode) host.set_death_mode(2);
    }

    // Guards the motion_ids index further down, and leaves 11 as the only code that reaches the
    // switch's default.
    if (code < 0 || code > 11)
        actor_death_fail("Actor death: death code " + std::to_string(code) +
                         " is outside the jump table 0049dbe0 (0..11)");
    auto raw_random = [&] {
        if (!host.random) actor_death_fail("Actor death: the RNG host is required");
        return host.random();
    };
    std::string name;
    float blend = 0.5f;
    std::int32_t completion = 146;
    bool dead_state = false;
    // The masks differ in bit 0x20. With posture_bits at 0x20 alone, code 0 picks a crouched
    // animation while code 1 picks the standing one.
    const bool crouched_0 = (request.posture_bits & 0x38) != 0;
    const bool crouched_1 = (request.posture_bits & 0x18) != 0;
    switch (code) {
        case 0: {
            static constexpr const char* kCrouched[] = {"DATA_ID_DeathCrouchFallBackwards",
                                                        "DATA_ID_DeathCrouchFallLeft",
                                                        "DATA_ID_DeathCrouchGutshot"};
            static constexpr const char* kStanding[] = {
                "DATA_ID_DeathGutShot",         "DATA_ID_DeathRiddledWithBullets",
                "DATA_ID_DeathStaggerForwards", "DATA_ID_DeathFacePlant",
                "DATA_ID_DeathFacePlant2",      "DATA_ID_DeathSpinBlastFront"};
            // One draw serves either table: r = 10 picks entry 1 of the crouched names or entry 4
            // of the standing ones.
            const std::uint32_t r = raw_random();
            name = crouched_0 ? kCrouched[r % 3] : kStanding[r % 6];
            break;
        }
        case 1:
            if (crouched_1)
                name = (raw_random() & 1u) != 0 ? "DATA_ID_DeathCrouchFallLeft"
                                                : "DATA_ID_DeathCrouchFallBackwards";
            else
                name = "DATA_ID_DeathByKnifeOrHeadShot";
            break;
        case 2:
            name = "dataDeathFallOffLedge";
            completion = 145;
            break;
        case 3:
            name = "dataDeathFallOverRail";
            completion = 145;
            break;
        case 4:
            name = "death_from_explosion";
            break;
        case 5:
            name = "death_from_explosion_front";
            break;
        case 6:
            name = random_below(host, 2.0f) == 1 ? "DATA_ID_DeathShotgunBlastBack"
                                                 : "death_shot_from_behind";
            break;
        case 7: {
            static constexpr const char* kFront[] = {
                "DATA_ID_DeathShotgunBlastFront", "death_shot_from_front",
                "death_shot_front_gut_shot", "death_shotgun_blast_front2"};
            name = kFront[random_below(host, 4.0f)];
            break;
        }
        case 8:
            name = "death_from_taser";
            break;
        case 9:
        case 10: {
            if (!has_landing_hosts(host))
                actor_death_fail("Actor death: landing pose hosts (0019e9a0) required");
            // land plays the sound and effect at once, before any motion is installed. Code 10
            // asks for the last-frame version, and the pose's blend replaces the default 0.5.
            ActorLandingPose pose = land(host, false, code == 10);
            name = pose.motion;
            blend = pose.blend;
            out.landing_pose = std::move(pose);
            break;
        }
        default:
            name = "jump_idle_in_air";
            dead_state = true;
            break;
    }
    receiver.set_action_priority(27, true);
    if (code == 2 || code == 3) receiver.set_action_priority(28, true);

    std::int32_t id = request.motion_ids[static_cast<std::size_t>(code)];
    // A negative id means none was preset, so the chosen name is looked up; a name not found falls
    // back to id 0.
    if (id < 0) {
        if (!host.motion_id_by_name) actor_death_fail("Actor death: node-name map host required");
        id = static_cast<std::int32_t>(host.motion_id_by_name(name).value_or(0));
    }

    // An active, present and visible model crossfades into the chosen animation, and only code 11
    // enters the dead state right away. Otherwise the chosen name is dropped, a fixed final pose
    // replaces the current motion, and the dead state always follows.
    if (request.model_active != 0 && request.model_present != 0 && request.model_hidden == 0) {
        if (!host.register_motion_id || !host.play_motion)
            actor_death_fail("Actor death: motion install host required");
        const ActorMotionRegistration registration =
            host.register_motion_id(static_cast<std::uint32_t>(id));
        if (registration.has_node) {
            const MotionRequest motion = build_ledge_motion_request(
                registration, make_motion_timing(blend),
                MotionEventBindings{-1, -1, -1, -1, dead_state ? -1 : completion, 0, 0},
                request.actor);
            host.play_motion(motion, MotionInstallMode::crossfade);
            out.motion = name;
        }
        if (dead_state) {
            if (!host.enter_dead_state)
                actor_death_fail("Actor death: dead state host (001a3780) required");
            host.enter_dead_state();
            out.dead_state = true;
        }
    } else {
        if (!host.register_motion || !host.play_motion || !host.enter_dead_state)
            actor_death_fail("Actor death: inactive final-pose hosts (0018bc80) required");
        const ActorMotionRegistration registration =
            host.register_motion("animBodyFinalPoseAfterTossed");
        if (registration.has_node) {
            const MotionRequest motion = build_ledge_motion_request(
                registration, std::nullopt,
                MotionEventBindings{-1, -1, -1, -1, dead_state ? -1 : completion, -1, -1},
                request.actor);
            host.play_motion(motion, MotionInstallMode::replace);
            out.motion = "animBodyFinalPoseAfterTossed";
        }
        if (request.physically_present != 0) {
            out.final_pose_mode = 1;
            if (host.set_final_pose_mode) host.set_final_pose_mode(1);
        }
        host.enter_dead_state();
        out.dead_state = true;
    }

    // Packs two results: the low byte is the secondary mode and the high byte the component value.
    // With no held item, 0x0100 gives mode 0 and value 1.
    std::uint16_t secondary = 0x0100;
    if (request.held_item_kind != kNoHeldItem) {
        if (!host.describe_held_item)
            actor_death_fail("Actor death: 001977f0 with a held item needs the actor's fields");
        SecondaryModeInput held;
        host.describe_held_item(held);
        // Set after the host has filled the record, so these three fields override whatever it
        // wrote. top_action is read after the priority changes above.
        held.request = 0;
        held.action = receiver.top_action;
        held.item_kind = static_cast<std::uint8_t>(request.held_item_kind);
        secondary = select_secondary_mode(held);
    }
    out.secondary_mode = static_cast<std::uint8_t>(secondary & 0xFF);
    const std::uint8_t value = static_cast<std::uint8_t>(secondary >> 8);
    if (request.has_secondary_component != 0) {
        if (!host.set_secondary_component)
            actor_death_fail("Actor death: secondary component host (001cb120) required");
        host.set_secondary_component(value);
        out.secondary_value = value;
        out.has_secondary = true;
    }
    return out;
}

ActorDeadLandingOutcome run_dead_landing(ActorAnimationReceiverState& receiver, bool skip,
                                         bool requested, std::int32_t code, std::uint64_t actor,
                                         const ActorDeathHost& host) {
    ActorDeadLandingOutcome out;
    // skip has an effect only together with requested. With neither 29 nor 30 active there is no
    // landing to handle, and the default outcome is returned.
    if ((skip && requested) || (!action_active(receiver, 29) && !action_active(receiver, 30)))
        return out;
    // Tested before the priorities change, so a missing callback throws with the receiver still as
    // it was.
    if (!has_landing_hosts(host) || !host.register_motion || !host.play_motion)
        actor_death_fail("Actor dead landing: hosts (0019e9a0, 0018c5a0, 003ad500) required");
    out.started = true;
    receiver.set_action_priority(29, false);
    receiver.set_action_priority(30, false);
    out.pose = land(host, false, false);
    const ActorMotionRegistration registration = host.register_motion(out.pose.motion);
    if (registration.has_node) {
        const MotionRequest motion =
            build_ledge_motion_request(registration, make_motion_timing(out.pose.blend),
                                       MotionEventBindings{-1, -1, -1, -1, 146, 146, 146}, actor);
        host.play_motion(motion, MotionInstallMode::crossfade);
        out.motion = out.pose.motion;
    }
    out.code = code;
    return out;
}

// Plays the heading, sound and effect but installs no motion; the caller gets the motion name and
// blend in the returned pose.
ActorLandingPose dead_body_landing_pose(const ActorDeathHost& host, bool never_face_down,
                                        bool last_frame_only) {
    if (!has_landing_hosts(host)) actor_death_fail("Actor landing pose: hosts (0019e9a0) required");
    return land(host, never_face_down, last_frame_only);
}

}  // namespace tovik
