/*
 * Handles leaving a ladder, from the first request to the new motion. request_actor_ladder_exit
 * picks an exit and stores its clip and kind in the exit state; dismount_actor_ladder checks that
 * state against the ladder and writes a message with the pose; run_actor_ladder_exit places the
 * actor from that message and installs the motions. cancel_actor_ladder stands apart and drops the
 * ladder without an exit clip. The end stops are recognized by the receiver's stop bits together
 * with channel 21.
 */
#include "ladder_exits.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "rigid_placements.h"

namespace tovik {

namespace {

constexpr CheckedArithmetic kLadderExitsL{"Ladder value outside finite normal-or-zero domain"};
constexpr float kLadderExitsLargest = std::numeric_limits<float>::max();
constexpr std::uint64_t kLadderExitsClimbChannel = 21;
// The defaults, spacing 1 and bottom offset 7, are the ones the climbing step uses. They have to
// agree, or the bottom height tested here would not be the one the climb stops at.
constexpr ActorLadderMetrics kMetrics{};

using namespace ladder_bit;

[[noreturn]] void ladder_exits_fail(const char* text) {
    throw std::runtime_error(text);
}

bool ladder_exits_action_active(const ActorAnimationReceiverState& r, std::uint32_t action) {
    return (r.action_mask >> action & 1u) != 0;
}

MotionTiming exit_timing() {
    return make_ledge_timing(0.5f, 0.5f);
}

// Consumes the pending timing, so `transition` must hold a value on entry. A registration without
// a node leaves it pending and plays nothing.
void install_exit_motion(const ActorMotionRegistration& registration, MotionInstallMode mode,
                         bool bind, std::uint32_t action, MotionTimingOverride& transition,
                         std::uint64_t key, const ActorLadderExitHost& host) {
    if (!registration.has_node) return;
    const MotionTiming timing = *transition;
    transition.reset();
    std::optional<MotionEventBindings> bindings;
    // Action 32, the top exit, has its own first event, 98; the others use 93. The remaining
    // events are shared.
    if (bind) bindings = MotionEventBindings{action == 32 ? 98 : 93, 94, -1, 95, -1, 96, 97};
    host.play_motion(build_ledge_motion_request(registration, timing, bindings, key), mode);
}

}  // namespace

// Actions 31 to 34 ask for one particular exit, 30 takes the first that is possible, and 35 asks
// for a cancel, which is passed on as action 36 and leaves the exit state alone.
void request_actor_ladder_exit(ActorAnimationReceiverState& receiver, ActorLadderExitState& exit,
                               const ActorLadderPhysicalView* view, std::int32_t action,
                               const ActorLadderExitRequestHost& host) {
    if (action < 30 || action > 35) ladder_exits_fail("Ladder exit action outside 30..35");
    if (!host.channel || !host.root_position || !host.find_motion || !host.post_action) {
        ladder_exits_fail("Ladder exit host incomplete");
    }
    if (view != nullptr && (view->span == nullptr || view->motion_priority == nullptr)) {
        ladder_exits_fail("Ladder exit physical view is incomplete");
    }
    // A second request is ignored once an exit has started, so the stored clip and kind cannot
    // change under it.
    if (exit.started || receiver.top_action != 16 || ladder_exits_action_active(receiver, 12) ||
        ladder_exits_action_active(receiver, 15)) {
        return;
    }
    const ActorLadderSpan* span = view != nullptr ? view->span : nullptr;
    if (action == 35) {
        if (span != nullptr && span->cancel_allowed) host.post_action(36);
        return;
    }
    // Entering an end stop drives channel 21 toward 0, so a value under 0.15 means the stop has
    // nearly finished, not just begun.
    const auto held_at = [&](std::uint32_t bit) {
        return (receiver.motion_flags & bit) != 0 &&
               kLadderExitsL(host.channel(kLadderExitsClimbChannel).value) < 0.15f;
    };
    std::int32_t chosen = 0;
    // The order sets the priority for action 30: top, bottom, left, right. With both top_exit and
    // left_exit set, 30 becomes 32, while 33 skips the first two tests and takes the left exit if
    // the side zone is set.
    if (((span != nullptr && span->top_exit) || held_at(kStoppedTop)) &&
        (action == 30 || action == 32)) {
        chosen = 32;
    } else if (((span != nullptr && span->bottom_exit) || held_at(kStoppedBottom)) &&
               (action == 30 || action == 31)) {
        chosen = 31;
    } else if (span == nullptr || !span->side_exit_zone) {
        return;
    } else if (span->left_exit && (action == 30 || action == 33)) {
        chosen = 33;
    } else if (span->right_exit && (action == 30 || action == 34)) {
        chosen = 34;
    } else {
        return;
    }
    exit.started = 1;
    const Float4 root = host.root_position(ActorRoot::Ladder);
    // Passing true flips the hand while a stop bit is set, unlike the climbing step, which asks
    // without inversion.
    const bool left =
        choose_ladder_hand(make_ladder_snapshot(receiver, view, root), kMetrics, true);
    struct Names {
        const char* left;
        const char* right;
        std::int8_t kind;
    };
    // The last number is the exit kind, which dismount_actor_ladder uses as a contact byte index.
    // Left and right share 3, the side exit zone.
    const Names names = chosen == 31   ? Names{"sliderLadderGetOff_LeftHand",
                                               "sliderLadderGetOff_RightHand", 2}
                        : chosen == 32 ? Names{"animLadderGetOffTop_LeftHand",
                                               "animLadderGetOffTop_RightHand", 4}
                        : chosen == 33 ? Names{"animLadderGetOffLeft_LeftHand",
                                               "animLadderGetOffLeft_RightHand", 3}
                                       : Names{"animLadderGetOffRight_LeftHand",
                                               "animLadderGetOffRight_RightHand", 3};
    // An unknown clip name is stored as 0, which run_actor_ladder_exit later rejects with an
    // error.
    exit.motion = host.find_motion(left ? names.left : names.right).value_or(0);
    exit.kind = names.kind;
}

ActorLadderExitMessage& dismount_actor_ladder(ActorLadderExitMessage& message,
                                              const ActorAnimationReceiverState& receiver,
                                              const ActorLadderExitState& exit,
                                              const ActorLadderPhysicalView* view,
                                              std::uint8_t first_flag, std::uint8_t second_flag,
                                              const ActorLadderDismountHost& host) {
    if (!host.channel || !host.root_parent) ladder_exits_fail("Ladder dismount host incomplete");
    // Cleared first, so each early return below leaves a message that reads as invalid, though its
    // other fields keep their old contents.
    message.valid = 0;
    if (view == nullptr || !(view->span->top > -kLadderExitsLargest) ||
        !(view->span->bottom < kLadderExitsLargest)) {
        return message;
    }
    const ActorLadderSpan& span = *view->span;
    // The ladder is tested again at this point: an exit requested from an end stop also needs its
    // contact byte set now.
    if (!span.contact(static_cast<std::uint8_t>(exit.kind))) return message;
    const float height = kLadderExitsL(host.root_parent(ActorRoot::Ladder).position[2]);
    const float low = kLadderExitsL.add(kLadderExitsL(span.bottom), kMetrics.bottom_offset);
    const float tolerance = kLadderExitsL.mul(kMetrics.spacing, 0.75f);
    // With bottom 0 the low height is 7, so ladder root heights from 6.25 to 7.75 count as near.
    const bool near_bottom = kLadderExitsL(std::fabs(kLadderExitsL.sub(height, low))) <= tolerance;
    const bool near_top =
        kLadderExitsL(std::fabs(kLadderExitsL.sub(height, kLadderExitsL(span.top)))) <= tolerance;
    const auto held_at = [&](std::uint32_t bit) {
        return (receiver.motion_flags & bit) != 0 &&
               kLadderExitsL(host.channel(kLadderExitsClimbChannel).value) < 0.15f;
    };
    enum { kSide, kBottom, kTop } where = kSide;
    // An end exit needs the root near that end or a nearly finished stop there; a side exit has no
    // height test.
    if (exit.kind == 2) {
        if (!near_bottom && !held_at(kStoppedBottom)) return message;
        where = kBottom;
    } else if (exit.kind == 4) {
        if (!near_top && !held_at(kStoppedTop)) return message;
        where = kTop;
    }
    if (first_flag && !second_flag) return message;

    const RootParentTransform parent = host.root_parent(ActorRoot::Ladder);
    Float4 point = parent.position;
    if (where == kBottom) {
        // From a bottom stop the pose starts one below the low height, where the stop put the Edge
        // root: 6 instead of 7 for bottom 0.
        point[2] = (receiver.motion_flags & kStoppedBottom) ? kLadderExitsL.sub(low, 1.0f) : low;
        message.action = 31;
    } else if (where == kTop) {
        point[2] = span.top;
        message.action = 32;
    } else {
        // Sides use the nearest rung pair, limited by the raw ends of the span, not the even rungs
        // inside them. Left and right both report action 30, and the clip tells them apart.
        point = ladder_root_target(make_ladder_snapshot(receiver, view, parent.position), kMetrics,
                                   true);
        message.action = 30;
    }
    message.motion = exit.motion;
    message.owner = 0;
    message.has_owner = 0;
    message.pose.rotation = parent.rotation;
    message.pose.position = point;
    message.valid = 1;
    return message;
}

void run_actor_ladder_exit(std::uint8_t life_state, bool attach,
                           const ActorLadderExitMessage& message,
                           MotionTimingOverride& transition, std::uint64_t actor_key,
                           const ActorLadderExitHost& host) {
    // These two states return before the host is checked, so an incomplete host raises no error
    // for them.
    if (life_state == 2 || life_state == 3) return;
    if (!host.place_edge_root || !host.attach_root || !host.register_motion ||
        !host.retained_motion || !host.play_motion || actor_key == 0) {
        ladder_exits_fail("Ladder exit installation host incomplete");
    }
    std::optional<RootParentTransform> parent;
    if (message.has_owner) {
        if (!host.geometry_transform)
            ladder_exits_fail("Ladder exit: owner transform lookup missing");
        parent = host.geometry_transform(message.owner);
    }
    // Raised before any root is placed, so a failed exit does not move the actor.
    if (message.motion == 0) {
        ladder_exits_fail(
            "Ladder exit: node 0 (missing exit motion name, index-0 fallback) is not native");
    }
    // With an owner the message pose is relative to it and is composed into the placement of the
    // Edge root. attach_root receives the uncomposed pose along with the owner.
    const RootParentTransform pose =
        parent ? compose_placements(message.pose, *parent) : message.pose;
    host.place_edge_root(pose);
    if (attach) host.attach_root(1, message.pose, message.has_owner ? message.owner : 0);
    transition = exit_timing();
    install_exit_motion(host.register_motion(message.motion), MotionInstallMode::crossfade, true,
                        message.action, transition, actor_key, host);
    // Set again because the first install used up the timing. The order counts too: the exit clip
    // crossfades in now and the retained motion queues behind it.
    transition = exit_timing();
    install_exit_motion(host.retained_motion(), MotionInstallMode::queue, false, message.action,
                        transition, actor_key, host);
}

void cancel_actor_ladder(ActorAnimationReceiverState& receiver, ActorMotionPriorityRef priority,
                         const ActorLadderCancelHost& host) {
    if (!ladder_exits_action_active(receiver, 16)) return;
    // The retained motion is brought back when action 16 is on top; under another top action the
    // playing motion is left alone and just the ladder state is cleared.
    if (receiver.top_action == 16) {
        if (!host.retained_motion || !host.play_motion)
            ladder_exits_fail("Ladder cancel host incomplete");
        const ActorMotionRegistration retained = host.retained_motion();
        if (!retained.has_node)
            ladder_exits_fail("Ladder cancel: retained motion +326c is unresolved");
        host.play_motion(build_ledge_motion_request(retained, exit_timing(), std::nullopt, 0),
                         MotionInstallMode::crossfade);
    }
    // Cleared after the tests above, which read the same receiver, and after the errors, so a
    // failed cancel leaves the actions as they were.
    for (std::uint32_t action : {12u, 13u, 14u, 15u, 16u}) {
        receiver.set_action_priority(action, false);
    }
    if (priority != nullptr) {
        // The mask covers bits 6 to 9, including the bit 8 that stopping on the ladder lowers.
        lower_motion_priority(priority, (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9));
    }
}

}  // namespace tovik
