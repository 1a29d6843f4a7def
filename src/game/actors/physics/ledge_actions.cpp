/*
 * Carries out one edge message: it places the actor's root, binds the support and installs the
 * motions of a single branch picked from the message flags. Messages that do not apply return
 * unhandled, and the callbacks a branch needs are checked before anything is changed. The world
 * placement is then worked out and handed to the host, since every branch starts from a placed
 * root. The branches are tried in a fixed order, ladder first, so a message with several action
 * bits runs just the first match. The local installer turns motion names into requests and records
 * what was installed in the outcome.
 */
#include "ledge_actions.h"

#include <algorithm>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "rigid_placements.h"

namespace tovik {
namespace {

const CheckedArithmetic kLedge{"Actor ledge action: nonfinite arithmetic", true};

[[noreturn]] void ledge_actions_fail(const char* message) {
    throw std::runtime_error(message);
}

// Holds references to the caller's host, pending record and outcome, so it must not outlive the
// call that makes it.
struct Installer {
    const ActorLedgeActionHost& host;
    std::optional<MotionTiming>& pending;
    std::uint64_t actor;
    LedgeActionOutcome& out;

    // By name with timing (0.5, 0.5).
    void named(std::string_view name, MotionInstallMode mode, const MotionEventBindings& bindings) {
        const ActorMotionRegistration registration = host.motion_lookup(name);
        // A motion the registry does not know is skipped quietly: nothing is installed and the
        // name is left out of the outcome, yet the action still reports handled.
        if (!registration.has_node) return;
        host.install_motion(build_ledge_motion_request(registration, make_ledge_timing(0.5f, 0.5f),
                                                       bindings, actor),
                            mode);
        out.motions.emplace_back(name);
    }

    // By name, or the retained motion without one; the timing passes through
    // the pending record.
    void ledge(std::optional<std::string_view> name, const MotionTiming& timing,
               MotionInstallMode mode, const std::optional<MotionEventBindings>& bindings,
               const std::vector<float>& times) {
        const ActorMotionRegistration registration =
            name ? host.motion_lookup(*name) : host.retained_motion();
        if (!registration.has_node) return;
        // Replaces a timing that was already pending. The record is emptied again before the
        // install, so the host callback sees no pending timing.
        pending = engage_motion_timing(timing);
        const MotionTiming taken = *pending;
        pending.reset();
        MotionRequest request = build_ledge_motion_request(registration, taken, bindings, actor);
        request.phase_hooks = motion_timed_events(ladder_mount_effect_cues(actor, times));
        host.install_motion(request, mode);
        out.motions.emplace_back(name ? std::string(*name) : std::string());
    }
};

// Takes bit numbers, not masks. Without a priority record there is nothing to raise, and the null
// test is needed because the reference overload must name real words.
void raise_priorities(const ActorMotionPriorityRef& priority, std::initializer_list<std::uint32_t> bits) {
    if (priority == nullptr) return;
    for (std::uint32_t b : bits) raise_motion_priority(priority, b);
}

}  // namespace

LedgeActionOutcome run_ledge_action(ActorAnimationReceiverState& receiver,
                                    ActorMotionPriorityRef priority,
                                    std::optional<MotionTiming>& pending, std::uint64_t actor,
                                    std::uint8_t health_state, float edge_value,
                                    const ActorLedgeActionMessage& message,
                                    const ActorLedgeActionHost& host) {
    LedgeActionOutcome out;
    // These early returns leave the receiver, the root and the pending timing untouched, with
    // `handled` at 0.
    if (health_state == 2 || health_state == 3) return out;
    if (edge_value != 0.0f || message.action != 14) return out;
    // A missing callback throws here, before the root moves, so a failed call does not leave the
    // actor half placed. An actor key of 0 counts as an incomplete host too.
    if (!host.owner_matrix || !host.set_root_parent || !host.bind_support ||
        !host.floor_root_point || !host.edge_root_point || !host.motion_lookup ||
        !host.retained_motion || !host.install_motion || actor == 0)
        ledge_actions_fail("Actor ledge action: complete host required");
    const std::uint32_t flags = message.flags;
    const bool ladder = (flags & 0x1000u) != 0;
    if (ladder) {
        if (!host.set_ladder_parent || (priority != nullptr && !host.ladder_mount_point))
            ledge_actions_fail("Actor ledge action: ladder mount (mask bit 12) is not hosted");
        // Makes sure one mount bit is present. The last else of the mount choice further down
        // relies on this: it can then only mean 0x20000.
        if ((flags & (0x2000u | 0x4000u | 0x10000u | 0x20000u)) == 0)
            ledge_actions_fail(
                "Actor ledge action: ladder mount without bits 13/14/16/17 (empty node name, "
                "0018c5a0 "
                "index-0 fallback) is not native");
    } else if ((flags & 0xau) != 0) {
    } else if ((flags & 0x60u) != 0) {
        // The tests follow the same order as the branches below, so a message with 0x2 or 0x8
        // needs no grab callbacks even when 0x60 bits are set.
        if (!host.grab_parent || !host.set_grab_parent)
            ledge_actions_fail(
                "Actor ledge action: jump-to-grab (action 0x14, 001914c0) is not hosted");
    } else if ((flags & 0x80u) != 0) {
        if (!host.air_catch)
            ledge_actions_fail("Actor ledge action: air catch (001a1c80) is not hosted");
    }

    // Stays the identity when the message has no owner or the owner gives no matrix; the message's
    // placement is then used as the world placement unchanged.
    RootParentTransform owner_placement;  // the identity
    RootParentTransform world = message.placement;
    if (message.has_owner != 0) {
        if (const std::optional<Matrix16> matrix = host.owner_matrix(message.owner)) {
            owner_placement = placement_from_matrix(*matrix);
            world = compose_placements(message.placement, owner_placement);
        }
    }
    // These two mount bits put the root one unit lower, so z 12.0 becomes 11.0. The support
    // binding below still gets the message's own placement, without the drop.
    if ((flags & (0x10000u | 0x20000u)) != 0)
        world.position[2] = kLedge.sub(world.position[2], 1.0f);
    host.set_root_parent(world);
    const ActorLedgeSupportBinding binding{message.has_owner != 0 ? message.owner : 0,
                                           message.placement, owner_placement, 1};
    // Slot 1 is bound for every action and slot 2 for ladders as well, both only when a priority
    // record is present.
    if (priority != nullptr) host.bind_support(1, binding);

    Installer install{host, pending, actor, out};
    const MotionTiming half = make_ledge_timing(0.5f, 0.5f);
    if (ladder) {
        if (priority != nullptr) host.bind_support(2, binding);
        host.set_ladder_parent(world);
        const MotionEventBindings mount{70, 71, -1, 72, -1, 73, 74};
        // With several mount bits set the first test wins, in the order 0x2000, 0x4000, 0x10000,
        // 0x20000. The lists of numbers are the times handed to the mount effect cues.
        if ((flags & 0x2000u) != 0) {
            install.ledge("animLadderGetOnTop", half, MotionInstallMode::crossfade, mount,
                          {0.6f, 0.625f, 0.975f});
        } else {
            host.set_ladder_parent(world);
            if ((flags & 0x4000u) != 0)
                install.ledge("animLadderGetOn_LeftHand", half, MotionInstallMode::crossfade, mount,
                              {0.33f, 0.85f});
            else if ((flags & 0x10000u) != 0)
                install.ledge("animLadderGetOnRight_LeftHand", half, MotionInstallMode::crossfade,
                              mount, {0.6f, 0.65f});
            else
                install.ledge("animLadderGetOnLeft_LeftHand", half, MotionInstallMode::crossfade,
                              mount, {0.55f, 0.65f});
        }
        // Queued, not crossfaded, so it follows whichever mount was chosen. It passes no cue
        // times.
        install.ledge("sliderLadderClimbStop_LeftHand", half, MotionInstallMode::queue,
                      MotionEventBindings{75, 76, -1, 77, -1, 78, 79}, {});
        // Passes the position after the one-unit drop, the same one the ladder parent received.
        if (priority != nullptr) host.ladder_mount_point(world.position);
        out.handled = 1;
    } else if ((flags & 0x2u) != 0) {
        // Flags 0x102 install three motions in a row: the climb down crossfades in, then the grab
        // and the hang wait in the queue. Flags 0x6 take the other path with animClimbDown8, and
        // 0x2 alone takes animClimbDown4.
        if ((flags & 0x100u) != 0) {
            install.named("animClimbDown8", MotionInstallMode::crossfade,
                          {56, 57, -1, 58, -1, 59, 60});
            install.named("DATA_ID_JumpGrabLedge", MotionInstallMode::queue,
                          {20, 21, -1, 22, -1, 23, 24});
            install.named("sliderHang", MotionInstallMode::queue, {25, -1, -1, 26, -1, 27, 28});
        } else {
            install.ledge((flags & 0x4u) != 0 ? "animClimbDown8" : "animClimbDown4", half,
                          MotionInstallMode::crossfade,
                          MotionEventBindings{51, 52, -1, 53, -1, 54, 55}, {});
            // With no name this queues the retained motion, unbound, to follow the climb.
            install.ledge(std::nullopt, half, MotionInstallMode::queue, std::nullopt, {});
        }
        receiver.set_action_priority(1, true);
        // From an empty mask this gives 0x2c with top 5. A higher bit already set, up to 12, stays
        // on top.
        raise_priorities(priority, {5, 3, 2});
        out.handled = 1;
    } else if ((flags & 0x8u) != 0) {
        const std::array<float, 4> p = host.floor_root_point();
        const std::array<float, 4> q = host.edge_root_point();
        // Height of the edge above the floor point, which selects the climb motion.
        const float d = kLedge.sub(q[2], p[2]);
        const MotionEventBindings climb{41, 42, -1, 43, -1, 44, 45};
        if (d < 4.5f) {
            install.ledge("DATA_ID_Climb4", half, MotionInstallMode::crossfade, climb, {});
        } else {
            // Maps heights 4 to 7 onto 0 to 1, and heights over 7 stay at 1.
            const float c =
                std::clamp(kLedge.mul(1.0f / (7.0f - 4.0f), kLedge.sub(d, 4.0f)), 0.0f, 1.0f);
            // The blend-out shrinks as the ledge gets higher: height 4.75 gives c 0.25 and g 0.25,
            // 5.5 gives 0, and 7 or more gives -0.5. The negative value is passed on as it is.
            const float g = kLedge.mul(0.5f, kLedge.sub(1.0f, kLedge.mul(2.0f, c)));
            install.ledge("DATA_ID_HangClimbUp", make_ledge_timing(0.5f, std::min(0.5f, g)),
                          MotionInstallMode::crossfade, climb, {});
        }
        install.ledge(std::nullopt, half, MotionInstallMode::queue, std::nullopt, {});
        receiver.set_action_priority(1, true);
        raise_priorities(priority, {5, 3});
        out.handled = 1;
    } else if ((flags & 0x60u) != 0) {
        // The grab only hands the host's parent back to it; no motion is installed and no priority
        // raised in this branch.
        host.set_grab_parent(host.grab_parent());
        out.handled = 1;
    } else if ((flags & 0x80u) != 0) {
        host.air_catch();
        out.handled = 1;
    } else {
        // Flags that match no branch still count as handled, because the root has already been
        // placed by then.
        out.handled = 1;
    }
    return out;
}

}  // namespace tovik
