/*
 * Steers both sides of carrying a body: the carrier's pick-up and drop, the body's matching
 * actions, the release and the choice of carry pose. pick_up_body and drop_body test a view of the
 * actors, move roots and links through the host, then install motions. They also send the body a
 * code, 46, 47 or 48, and run_body_action accepts those same codes to install the body's half. A
 * refused request returns quietly with acted untouched, while a wrong code throws. Motions are
 * usually installed in pairs, the first crossfading in and the second queued behind it.
 */
#include "body_carry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "checked_arithmetic.h"

namespace tovik {

namespace {

constexpr CheckedArithmetic kCarry{"Actor body carry: nonfinite arithmetic", true};

using Slots = MotionEventBindings;
constexpr Slots kPickupCarrier{113, 114, -1, 116, -1, 117, 118};
constexpr Slots kSwitchCarrier{119, 120, -1, 121, -1, 122, 123};
constexpr Slots kDropCarrier{124, 125, -1, 126, -1, 127, 128};
constexpr Slots kPickupBody{129, 130, -1, 131, -1, 132, 133};
// Entries bind by position, and here, unlike in the other five tables, they do not rise: 137
// stands before 136.
constexpr Slots kSwitchBody{134, 135, -1, 137, -1, 136, 138};
constexpr Slots kDropBody{139, 140, -1, 141, -1, 142, 143};

MotionTiming standard() {
    return make_carry_timing(0.5f, 0.5f);
}

void install_carry_motion(ActorBodyCarryResult& result, const ActorBodyCarryHost& host,
                          std::string_view name, const MotionTiming& timing,
                          MotionInstallMode mode, const std::optional<Slots>& slots,
                          const std::vector<MotionEffectCue>& events, std::uint64_t self) {
    const ActorMotionRegistration motion =
        require_carry_host(host.motion_lookup, "the motion lookup")(name);
    // A motion without a node is skipped without an error, so result.motions names only what was
    // really installed. The next motion of a pair is still tried.
    if (!motion.has_node) return;
    MotionRequest request = build_ledge_motion_request(motion, timing, slots, self);
    request.phase_hooks = motion_timed_events(events);
    require_carry_host(host.motion_install, "the motion install")(request, mode);
    result.motions.emplace_back(name);
}

void install_retained(ActorBodyCarryResult& result, const ActorBodyCarryHost& host,
                      const MotionTiming& timing, MotionInstallMode mode) {
    const ActorMotionRegistration retained =
        require_carry_host(host.retained_motion, "the retained motion")();
    if (!retained.has_node) return;
    require_carry_host(host.motion_install, "the motion install")(
        build_ledge_motion_request(retained, timing, std::nullopt, 0), mode);
    // The retained motion has no name here, so an empty entry marks it in the list.
    result.motions.emplace_back();
}

}  // namespace

MotionTiming make_carry_timing(float a, float b) {
    return make_ledge_timing(a, b);
}

// A carrier in life state 2 or 3, already linked or with flag 0x2 set is refused. Only a
// controlled carrier must also be at action 0.
bool pickup_allowed(std::uint32_t carrier_flags, const BodyPickupView& v) {
    return v.carrier_life_state != 2 && v.carrier_life_state != 3 && (carrier_flags & 0x2u) == 0 &&
           (!v.carrier_controlled || v.carrier_action == 0) && !v.carrier_linked &&
           v.request_value == 5;
}

// A controlled carrier may take only a body in action 31; for others any found body will do.
bool body_pickable(bool carrier_controlled, bool body_found, std::int32_t body_action) {
    return body_found && (!carrier_controlled || body_action == 31);
}

void pick_up_body(ActorBodyCarryResult& result, std::uint32_t carrier_flags, std::uint64_t self,
                  const BodyPickupView& v, const ActorBodyCarryHost& host) {
    if (!pickup_allowed(carrier_flags, v) || !v.body_present ||
        !body_pickable(v.carrier_controlled, v.body_found, v.body_action)) {
        return;
    }
    // Set before the host calls, so it is already 1 if one of them throws.
    result.acted = 1;
    require_carry_host(host.link, "the link")();
    if (!v.body_enabled) {
        if (!v.body_controlled) {
            throw std::runtime_error("001abd30: an inactive body without +14 (its virtual +20) "
                                     "is not native");
        }
        require_carry_host(host.body_activation, "the body activation")();
    }
    require_carry_host(host.holster, "the holster")();
    if (v.body_backpack) require_carry_host(host.backpack_hide, "the backpack hide")();

    // Turns the body axis into a rotation about z, as a half-angle quaternion. The axis (1, 0)
    // gives h = pi/2, e = 0 and no turn; (0, -1) gives h = 0, e = -pi/4 and a turn of -90 degrees.
    // The axis's z part is ignored, so a tilted body still gets an upright frame.
    const float h = kCarry(std::atan2(kCarry(v.body_axis[0]), -kCarry(v.body_axis[1])));
    const float e = kCarry.mul(0.5f, kCarry.sub(h, 1.5707964f));
    const float s = kCarry(std::sin(e));
    const RootParentTransform placement{
        {kCarry.mul(s, 0.0f), kCarry.mul(s, 0.0f), kCarry.mul(s, 1.0f), kCarry(std::cos(e))},
        kCarry.check(v.body_position)};
    require_carry_host(host.edge_placement, "the edge placement")(placement);
    require_carry_host(host.relation, "the relation")();
    require_carry_host(host.child_edges, "the child edges")();
    require_carry_host(host.body_action, "the body action")(46);
    // A hosted carrier_claimed decides alone and is asked at this moment, after the placement; the
    // view's two fields count only when it is absent.
    if (host.carrier_claimed ? host.carrier_claimed() : (v.claim_gate && v.carrier_controlled)) {
        require_carry_host(host.body_moved_message, "AIBodyMovedMsg")(true);
    }
    // Event 115 is absent from kPickupCarrier because it travels as a timed cue at 0.12 instead.
    install_carry_motion(result, host, "pickupbody_pt1", standard(), MotionInstallMode::crossfade,
                         kPickupCarrier, {{0.12f, 0.12f, 115, self}}, self);
    install_carry_motion(result, host, "switchCarryBody_Carrier", standard(),
                         MotionInstallMode::queue, kSwitchCarrier, {}, self);
}

// Flag 0x10 stops any carrier, while flag 0x4 and the busy state stop only a controlled one. A
// linked carrier that may not complete the drop goes back to its retained motion; one without a
// link does nothing.
void drop_body(ActorBodyCarryResult& result, MotionTimingOverride& transition,
               std::uint32_t carrier_flags, std::uint64_t self, const BodyDropView& v,
               const ActorBodyCarryHost& host) {
    if (v.code != 44 && v.code != 45) {
        throw std::logic_error("Actor body carry: the drop takes 0x2c or 0x2d");
    }
    if (v.carrier_life_state == 2 || v.carrier_life_state == 3 || (carrier_flags & 0x10u) ||
        (v.carrier_controlled && ((carrier_flags & 0x4u) || v.carrier_busy))) {
        return;
    }
    const bool goes = v.carrier_linked && (!v.carrier_controlled ||
                                           ((carrier_flags & 0x8u) && (v.body_alternate_flags & 0x40u)));
    // Both callables are demanded before anything changes, so a host lacking either fails with the
    // roots and the body untouched.
    require_carry_host(host.motion_lookup, "the motion lookup");
    require_carry_host(host.motion_install, "the motion install");
    if (!goes) {
        if (!v.carrier_linked) return;
        result.acted = 1;
        // The transition is stored before the lookup and taken back only if a retained motion
        // exists. Without one it stays set for the caller.
        transition = standard();
        const ActorMotionRegistration retained =
            require_carry_host(host.retained_motion, "the retained motion")();
        if (!retained.has_node) return;
        const MotionTiming timing = *transition;
        transition.reset();
        host.motion_install(build_ledge_motion_request(retained, timing, std::nullopt, 0),
                            MotionInstallMode::crossfade);
        result.motions.emplace_back();
        return;
    }
    result.acted = 1;
    // An edge value of exactly 0 means the edge root is first put at the floor root's placement;
    // otherwise it stays where it is. This comes before the child edges are handled.
    if (kCarry(v.edge_value) == 0.0f) {
        const RootParentTransform floor =
            require_carry_host(host.floor_placement, "the floor placement")();
        require_carry_host(host.edge_placement, "the edge placement")(floor);
    }
    require_carry_host(host.child_edges, "the child edges")();
    // Code 44 pairs the lay-down motions and 45 the toss motions, so this mapping must agree with
    // the names chosen below and in run_body_action.
    require_carry_host(host.body_action, "the body action")(v.code == 44 ? 47 : 48);
    install_carry_motion(result, host,
                         v.code == 44 ? "animLayDownBody_Carrier" : "animTossBody_Carrier",
                         standard(), MotionInstallMode::crossfade, kDropCarrier, {}, self);
    install_retained(result, host, make_carry_timing(0.5f, 0.0f), MotionInstallMode::queue);
}

// Plays the body's half. Flag 0x20 blocks the pick-up code 46 and flag 0x80 blocks both drop
// codes; the pairs end in the carried motion or in a final pose that is queued without event
// slots.
void run_body_action(ActorBodyCarryResult& result, std::uint8_t code, std::uint32_t body_flags,
                     std::uint64_t self, const ActorBodyCarryHost& host) {
    require_carry_host(host.motion_lookup, "the motion lookup");
    require_carry_host(host.motion_install, "the motion install");
    switch (code) {
    case 46:
        if (body_flags & 0x20u) return;
        result.acted = 1;
        install_carry_motion(result, host, "pickupbody_pt2", standard(),
                             MotionInstallMode::crossfade, kPickupBody, {}, self);
        install_carry_motion(result, host, "switchCarryBody_Body", standard(),
                             MotionInstallMode::queue, kSwitchBody, {}, self);
        return;
    case 47:
    case 48:
        if (body_flags & 0x80u) return;
        result.acted = 1;
        install_carry_motion(result, host, code == 47 ? "animLayDownBody_Body" : "animTossBody_Body",
                             standard(), MotionInstallMode::crossfade, kDropBody, {}, self);
        install_carry_motion(result, host,
                             code == 47 ? "animBodyFinalPoseAfterLaidDown"
                                        : "animBodyFinalPoseAfterTossed",
                             make_carry_timing(0.5f, 0.0f), MotionInstallMode::queue,
                             std::nullopt, {}, self);
        return;
    default:
        throw std::logic_error("Actor body carry: the body actions are 0x2e, 0x2f and 0x30");
    }
}

// The unlink comes last, so the three steps before it run while carrier and body are still linked;
// if one throws, the link remains.
void leave_carry_steps(const ActorCarryLeaveHost& host) {
    require_carry_host(host.floor_children, "the floor children")();
    require_carry_host(host.edge_children, "the edge children")();
    require_carry_host(host.inventory_restore, "the inventory restore")();
    require_carry_host(host.unlink, "the unlink")();
}

// The relation is cleared even when no link exists; everything after that needs one. The message
// carries false here where the pick-up sends true.
void release_carried_body(const ActorBodyReleaseView& view, const ActorBodyReleaseHost& host) {
    require_carry_host(host.relation_roots, "the relation roots")();
    require_carry_host(host.relation_clear, "the relation clear")();
    if (!view.linked) return;
    if (host.carrier_claimed ? host.carrier_claimed() : (view.controlled && view.claim_gate)) {
        require_carry_host(host.body_moved_message, "AIBodyMovedMsg")(false);
    }
    require_carry_host(host.weapon_pickup_message, "cTurnOnWeaponPickupMsg")();
    // The landing pose is left out only when word_b has bit 0x10 and word_a lacks it. A missing
    // landing motion is no error, and the unlink still follows.
    if ((view.word_b & 0x10u) == 0 || (view.word_a & 0x10u) != 0) {
        const std::string name =
            require_carry_host(host.landing_pose, "the body's landing pose 0019e9a0")();
        const ActorMotionRegistration landing =
            require_carry_host(host.body_motion_lookup, "the body's motion lookup")(name);
        if (landing.has_node) {
            require_carry_host(host.body_motion_install, "the body's motion install")(
                build_ledge_motion_request(landing, make_carry_timing(0.5f, 0.5f), std::nullopt,
                                           0),
                MotionInstallMode::crossfade);
        }
    }
    require_carry_host(host.unlink, "the unlink")();
}

// All three motion values are checked first, even those the chosen branch ignores. With motion_a
// above zero the sign of motion_b picks pose 1 or 2, and zero means settled; otherwise the pose is
// settled and only the blend varies.
CarryPose choose_carry_pose(const CarryPoseInput& in) {
    const float a = kCarry(in.motion_a);
    const float b = kCarry(in.motion_b);
    const float c = kCarry(in.motion_c);
    CarryPose pose;
    if ((in.alternate_flags & 0x8u) == 0) return pose;
    pose.active = 1;
    pose.linked = in.linked;
    if (!in.linked) return pose;
    pose.blend = 0.5f;
    if (a > 0.0f) {
        if (b > 0.0f) {
            pose.pose = 1;
        } else if (b < 0.0f) {
            pose.pose = 2;
        } else {
            pose.settled = 1;
        }
        return pose;
    }
    pose.settled = 1;
    if ((in.alternate_flags & 0x2u) == 0 && c != 0.0f) {
        // Moves the blend away from its middle against the sign of c: c = 1 gives about 0.278, c =
        // 3 would give -0.166 and is held at 0, and c = -3 is held at 1. The ends are reached at
        // about 2.25 either way.
        pose.blend = std::min(std::max(kCarry.sub(0.5f, kCarry.mul(c, 0.22207667f)), 0.0f), 1.0f);
    }
    return pose;
}

}  // namespace tovik
