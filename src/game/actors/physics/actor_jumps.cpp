/*
 * Starts an actor's jump and later solves its flight. start_jump refuses a request, handles the
 * grab itself or passes a running jump on; either start fills the ActorJumpState, then plays a
 * crossfaded take-off and queues an in-air motion behind it. launch_jump reads that record back,
 * so a start must have set the kind before it runs; it works out a target and gives the launch
 * velocity to the physical view. A refused start returns false and leaves the record and the
 * receiver untouched.
 */
#include "actor_jumps.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "jump_vector.h"
#include "projectile_flight.h"
#include "zh_math.h"

namespace tovik {
namespace {

const CheckedArithmetic& kHang = kHangingArithmetic;

[[noreturn]] void actor_jumps_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr MotionEventBindings kTakeOffBindings{9, 10, -1, 13, -1, 14, 15};
constexpr MotionEventBindings kInAirBindings{16, -1, -1, 17, -1, 18, 19};

// Bits 0x400 to 0x2000 form one group. Clearing the whole group first keeps an earlier jump's bit
// from lingering: flags 0x0c01 with bit 0x1000 become 0x1001.
void mark_jump(ActorAnimationReceiverState& receiver, std::uint32_t bit) {
    receiver.set_action_priority(4, true);
    receiver.motion_flags = (receiver.motion_flags & ~0x3c00u) | bit;
}

}  // namespace

std::pair<bool, HangMotionList> start_jump(ActorAnimationReceiverState& receiver,
                                           ActorJumpState& jump, const ActorJumpRequest& request,
                                           const ActorHangMotionHost& host) {
    if (request.life_state == 2 || request.life_state == 3 || receiver.top_action == 4 ||
        receiver.top_action == 5)
        return {false, {}};
    if (request.jump_action == 21 || request.jump_action == 22)
        return start_running_jump(receiver, jump, request, host);
    if (request.jump_action != 20 || request.request_code != 14) return {false, {}};
    if (!host.register_slider || !host.play_motion)
        actor_jumps_fail("Actor hanging: motion host required");
    if (request.actor == 0) actor_jumps_fail("Actor jump to grab: receiver required");

    // A grab height of 14 and an actor height of 5 give 9 and the shorter motion; a difference of
    // exactly 10 takes the longer one.
    const float h = kHang.sub(request.grab_height, request.actor_height);
    jump.kind = 2;
    jump.rotation = request.grab_rotation;
    jump.position = request.grab_position;
    HangMotionList list;
    install_hang_motion(list, host,
                        h < 10.0f ? "jump_straight_up_for_grab_8_to_10_feet_longer"
                                  : "jump_straight_up_for_grab_10_to_12_feet_longer",
                        MotionInstallMode::crossfade, blend_timing(0.2f), kTakeOffBindings,
                        request.actor,
                        {{0.5f, 0.5f, 11, request.actor}, {0.5f, 0.7f, 12, request.actor}});
    install_hang_motion(list, host, "jump_idle_in_air", MotionInstallMode::queue,
                        blend_timing(0.2f), kInAirBindings, request.actor, {});
    mark_jump(receiver, 0x400);
    return {true, std::move(list)};
}

// The life-state and top-action tests are made in start_jump, so a direct caller must make them
// itself. A jump_action other than 21 takes the kind 2 path here.
std::pair<bool, HangMotionList> start_running_jump(ActorAnimationReceiverState& receiver,
                                                   ActorJumpState& jump,
                                                   const ActorJumpRequest& request,
                                                   const ActorHangMotionHost& host) {
    if (request.request_code != 4) return {false, {}};
    const std::array<float, 4> take_off = kHang.check(request.take_off);
    if (!host.register_blend || !host.play_motion)
        actor_jumps_fail("Actor hanging: named-root motion host required");
    if (request.actor == 0) actor_jumps_fail("Actor running jump: receiver required");
    // Both motions are looked up before anything changes: a motion set that
    // lacks either leaves the jump unstarted (the console played on with an
    // unresolved root).
    const bool right = request.right_side == 1;
    const std::string take_off_name =
        right ? "blendRunningJumpTakeOff_Right" : "blendRunningJumpTakeOff_Left";
    const std::string air_name =
        right ? "blendRunningJumpInAir_Right" : "blendRunningJumpInAir_Left";
    const ActorMotionRegistration take_off_root = host.register_blend(take_off_name);
    const ActorMotionRegistration air_root = host.register_blend(air_name);
    if (!take_off_root.has_node || !air_root.has_node) return {false, {}};
    if (request.jump_action == 21) {
        jump.kind = 1;
        // The fourth component stays the heading here, not 1. launch_jump builds its target from
        // x, y and z only, so the heading does not reach it.
        jump.position = take_off;
    } else {
        // The heading becomes a rotation about z through its half angle: 1.5708 gives s and c of
        // about 0.7071, so the rotation is (0, 0, 0.7071, 0.7071).
        const float half = kHang.mul(take_off[3], 0.5f);
        const float s = kHang(zh_math::sinf(half));
        const float c = kHang(zh_math::cosf(half));
        jump.kind = 2;
        jump.rotation = {kHang.mul(0.0f, s), kHang.mul(0.0f, s), s, c};
        jump.position = {take_off[0], take_off[1], take_off[2], 1.0f};
    }
    mark_jump(receiver, request.jump_action == 21 ? 0x800u : 0x1000u);

    HangMotionList list;
    MotionRequest first = build_ledge_motion_request(take_off_root, blend_timing(0.2f),
                                                     kTakeOffBindings, request.actor);
    first.phase_hooks = {{0.8f, 0.8f, 11, request.actor}, {0.8f, 0.8f, 12, request.actor}};
    list.emplace_back(take_off_name, 1);
    host.play_motion(first, MotionInstallMode::crossfade);

    list.emplace_back(air_name, 0);
    const MotionRequest second =
        build_ledge_motion_request(air_root, blend_timing(0.2f), kInAirBindings, request.actor);
    host.play_motion(second, MotionInstallMode::queue);
    return {true, std::move(list)};
}

void launch_jump(ActorJumpState& jump, ActorHangPhysicalView& view,
                 const ActorJumpLaunchInput& input) {
    if (view.present == 0) return;
    if (jump.kind != 1 && jump.kind != 2)
        actor_jumps_fail("Actor jump launch without a jump kind (+3490 1 or 2) is not native");
    const std::array<float, 4> identity{0, 0, 0, 1};
    // Only the take-off motion's displacement places the target; its rotation
    // is carried in the input but not used.
    const std::array<float, 4> t =
        input.has_motion_pose != 0 ? input.motion_pose_translation : identity;
    // Offset from the root to the jump reference point. Adding it to the placed root makes the
    // target a place for the reference point, matching the start of the flight.
    const std::array<float, 4> d = kHang.sub(input.start, input.root_position);

    std::array<float, 4> target{};
    float arc_factor = 0;
    float radius = 0;
    const bool grab = (input.motion_bits & 0x400u) != 0;
    if (jump.kind == 2) {
        const std::array<float, 4> r{t[0], kHang.sub(t[1], 0.45f), t[2], t[3]};
        const std::array<float, 4> placed = transform_by_pose(r, jump.rotation, jump.position);
        target = {kHang.add(d[0], placed[0]), kHang.add(d[1], placed[1]),
                  kHang.add(d[2], placed[2]), 1.0f};
        radius = kHang.mul(std::fabs(t[1]), 0.5f);
        // A rise of 12 gives 0.5 and each unit less takes off 0.0225, so a rise of 8 gives 0.41. A
        // grab keeps 0.41; without the grab bit the floor is 0.5, and only rises above 12 change
        // the arc.
        arc_factor = kHang.sub(
            0.5f,
            kHang.mul(0.0225f, kHang.sub(12.0f, kHang.sub(jump.position[2], input.start[2]))));
        arc_factor = std::clamp(arc_factor, grab ? 0.1f : 0.5f, 1.0f);
    } else {
        const std::array<float, 4> r = rotate_jump_vector(t, input.actor_rotation);
        const std::array<float, 4> placed = kHang.add(r, jump.position);
        target = {kHang.add(d[0], placed[0]), kHang.add(d[1], placed[1]),
                  kHang.add(d[2], placed[2]), 1.0f};
        // The rise is measured to the finished target, not to the stored position, and 9 is the
        // rise that gives 0.5. A level jump gives 0.5 - 0.0225 * 9 = 0.2975.
        arc_factor = kHang.sub(
            0.5f, kHang.mul(0.0225f, kHang.sub(9.0f, kHang.sub(target[2], input.start[2]))));
        arc_factor = std::clamp(arc_factor, 0.1f, 1.0f);
    }
    BallisticLaunch flight =
        launch_projectile(input.start, target, kJumpGravity, arc_factor, 0.7853982f);
    // The solved flight knows nothing of a moving carrier, so a grab adds the carrier's velocity
    // at both ends of it.
    if (grab && view.carrier_moving != 0) {
        flight.launch = kHang.add(flight.launch, view.carrier_velocity);
        flight.arrival = kHang.add(flight.arrival, view.carrier_velocity);
    }
    // The jump and the view are first written here, so an arithmetic error above leaves both as
    // they were. Kind 1 keeps the radius limit the view already had.
    if (jump.kind == 2) view.body_radius_limit = radius;
    jump.target = target;
    jump.arc = flight.arrival;
    view.keep_contacts = 1;
    view.launch_velocity = flight.launch;
}

}  // namespace tovik
