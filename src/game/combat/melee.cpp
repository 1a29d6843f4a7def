/*
 * Runs close-range attacks on a game it reaches only through host callbacks. pick_melee_target
 * chooses a victim and says whether a takedown is open; perform_melee starts a takedown or a swing
 * from the request it is given; apply_melee_hit decides what a reported hit does to its victim.
 * MeleeState carries the attack from call to call: perform_melee sets `busy`, which turns further
 * attacks away, and nothing here clears it. Distances and directions use checked arithmetic that
 * throws on infinity or NaN.
 */
#include "melee.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "combat_hosts.h"
#include "console_float.h"
#include "console_int_float.h"
#include "guarded_float.h"
#include "guarded_frames.h"

namespace tovik {
namespace {

constexpr std::string_view kPrefix = "Actor melee: ";
// Squared, so distances can be compared without a square root.
constexpr float kReach2 = 30.25f;  // 5.5 units across
constexpr float kReachUp = 2.0f;
constexpr float kFacing = 1.1f;
constexpr float kBehind = 2.0f;
constexpr float kStill = 1.0f;

float melee_checked(float value) {
    if (!std::isfinite(value))
        throw std::runtime_error(std::string(kPrefix) + "nonfinite arithmetic");
    return value;
}

using M = GuardedFloat<melee_checked>;

// A callback is checked when a path reaches it, and the description goes into the error text to
// name the one that is absent.
template <class Callback>
const Callback& melee_need(const Callback& callback, std::string_view description) {
    return require_callback(
        callback, std::string(kPrefix) + "host " + std::string(description) + " is not hosted");
}

CombatPoint difference(const CombatPoint& to, const CombatPoint& from) {
    CombatPoint d{};
    for (std::size_t k = 0; k < 4; ++k) d[k] = M::sub(to[k], from[k]);
    return d;
}

// The yaw of `other`'s eye off the facing of `actor`, seen from its eye.
float eye_yaw(std::uint64_t actor, std::uint64_t other, const MeleeHost& host) {
    // The eye replaces the matrix's own origin, so the bearing starts there. Argument order
    // matters: (attacker, victim) asks how far the victim is off the attacker's facing, (victim,
    // attacker) the reverse.
    const auto& eye = melee_need(host.eye, "eye_c0 (virtual +c0)");
    CombatMatrix frame = melee_need(host.matrix, "matrix_f4 (virtual +f4)")(actor);
    frame[3] = eye(actor);
    return bearing_in_frame(frame, eye(other)).yaw;
}

bool cannot_be_hurt(std::uint64_t victim, const MeleeHost& host) {
    const std::uint8_t life = melee_need(host.life_state, "life_state (virtual +108)")(victim);
    return life == 2 || life == 3 || !melee_need(host.actor_class, "actor_class_4c (+4c)")(victim);
}

}  // namespace

// Picks the nearest eligible candidate in front of the attacker, measuring nearness in x and y
// alone; players are passed over. The object is 0 when none qualifies. The takedown test is made
// once, on the final choice.
MeleeTargetPick pick_melee_target(std::uint64_t attacker, const std::vector<TargetRef>& candidates,
                                  const MeleeHost& host) {
    const auto& position = melee_need(host.position, "position_e4 (virtual +e4)");
    std::uint64_t best = 0;
    float limit = kReach2;
    for (const TargetRef& candidate : candidates) {
        if (candidate.object == 0) continue;
        // The handle must still answer to the ID stored with it, or the reference is stale. Null
        // is rejected first, so the host is not asked about it.
        if (melee_need(host.object_id, "object_id (+c)")(candidate.object) != candidate.id)
            continue;
        if (candidate.object == attacker) continue;
        if (melee_need(host.player, "player (controller +58 / +54)")(candidate.object)) continue;
        const std::uint8_t life =
            melee_need(host.life_state, "life_state (virtual +108)")(candidate.object);
        if (life == 2 || life == 3) continue;
        if (!melee_need(host.actor_class, "actor_class_4c (+4c)")(candidate.object)) continue;
        const CombatPoint d = difference(position(candidate.object), position(attacker));
        const float across = M::add(M::mul(d[1], d[1]), M::mul(d[0], d[0]));
        // Offsets of (3,4,1) give 25, under 30.25, which becomes the new limit; a later candidate
        // at (3,4.5,0) gives 29.25 and is passed over. On a tie the earlier one stays. The eye
        // test comes last, so its host calls are made only for candidates within reach.
        if (across < limit && std::fabs(d[2]) < kReachUp &&
            std::fabs(eye_yaw(attacker, candidate.object, host)) < kFacing) {
            best = candidate.object;
            limit = across;
        }
    }
    MeleeTargetPick pick{best, false};
    // An invulnerable target is still returned, but without the takedown.
    if (best == 0 || melee_need(host.invulnerable, "invulnerable_33a4 (001b8740)")(best))
        return pick;
    // Now seen from the victim: the attacker must lie well off its facing, to either side, so a
    // yaw of 1.5 refuses and 2.5 passes.
    if (std::fabs(eye_yaw(best, attacker, host)) <= kBehind) return pick;
    const std::optional<float> speed =
        melee_need(host.velocity, "velocity_310 (physical +310)")(best);
    // An unknown speed counts as standing still; exactly 1.0 is too fast.
    pick.takedown = speed.value_or(0.0f) < kStill;
    return pick;
}

// Resolves one reported hit. A hit of another kind, without a record, unarmed, on a player or
// blocked returns the result as constructed; `unhurt` is set only when a baton or torch reaches a
// victim it cannot affect.
MeleeHitResult apply_melee_hit(const MeleeHit& hit, const MeleeHost& host) {
    MeleeHitResult result;
    if (hit.kind != kMeleeHitKind) return result;
    const std::optional<MeleeRecord> record =
        melee_need(host.record, "record (00147840)")(hit.record_id);
    if (!record) return result;
    // No other type gets past here, so the switch's default can only mean the torch.
    if (record->type != kMeleeKnife && record->type != kMeleeBaton && record->type != kMeleeTorch)
        return result;
    if (!hit.armed) return result;
    const auto& player = melee_need(host.player, "player (controller +58 / +54)");
    if (player(hit.victim)) return result;

    const auto& position = melee_need(host.position, "position_e4 (virtual +e4)");
    const CombatPoint from = position(hit.attacker);
    const CombatPoint d = difference(position(hit.victim), from);
    if (melee_need(host.blocked, "blocked (003caa50 / 00148290)")(from, d, 88)) return result;

    switch (record->type) {
        case kMeleeBaton:
            if (cannot_be_hurt(hit.victim, host) ||
                melee_need(host.stun_immune, "stun_immune_346a (+346a)")(hit.victim)) {
                result.outcome = MeleeOutcome::unhurt;
                break;
            }
            // Only a player's hit on a victim that is not invulnerable is counted; the stun below
            // is applied either way.
            if (player(hit.attacker) && melee_need(host.byte_14, "byte_14 (+14)")(hit.attacker) &&
                !melee_need(host.invulnerable, "invulnerable_33a4 (001b8740)")(hit.victim)) {
                melee_need(host.statistic, "statistic (00333f10)")(6, 1);
                result.statistic_counted = true;
            }
            melee_need(host.stun, "stun (00184ce0)")(hit.victim, 0, 1, 0.5f, 10000.0f);
            result.outcome = MeleeOutcome::stunned;
            break;
        case kMeleeKnife: {
            float amount = int_to_float_truncated(record->damage);
            std::int32_t damage_class = 3;
            // A lethal hit replaces both the record's damage and the class, and skips the hit
            // volume.
            if (hit.lethal) {
                amount = 100000.0f;
                damage_class = 2;
            } else if (melee_need(host.actor_class, "actor_class_4c (+4c)")(hit.victim)) {
                const float length = melee_checked(std::sqrt(
                    M::add(M::add(M::mul(d[0], d[0]), M::mul(d[1], d[1])), M::mul(d[2], d[2]))));
                // Attacker and victim must not share a position: a zero length makes 0/0, which
                // the checked division rejects.
                const CombatPoint direction{M::div(d[0], length), M::div(d[1], length),
                                            M::div(d[2], length), 1.0f};
                melee_need(host.hit_volumes, "hit_volumes (00188140)")(from, direction, 2, 1.0f);
                result.hit_volume_shown = true;
            }
            // Unlike baton and torch, the knife makes no life-state test before it asks for
            // damage.
            melee_need(host.damage, "damage (virtual +100)")(hit.victim, hit.attacker, damage_class,
                                                             9, record->second, amount);
            result.outcome = MeleeOutcome::damaged;
            break;
        }
        default:  // the torch
            if (cannot_be_hurt(hit.victim, host)) {
                result.outcome = MeleeOutcome::unhurt;
                break;
            }
            melee_need(host.ignite, "ignite (00186360)")(hit.victim, true, hit.attacker, 0, 0,
                                                         -1.0f);
            result.outcome = MeleeOutcome::ignited;
            break;
    }
    return result;
}

namespace {

// `first` goes on the attacker, `victim` on a target that is an actor, and `second` names the
// target's death motion.
struct TakedownSet {
    std::string_view victim;
    std::string_view first;
    std::string_view second;
};

constexpr TakedownSet kNeckSnap{"animNeckSnap", "snapping_neck_pt1", "snapping_neck_pt2"};
constexpr TakedownSet kThroatCut{"animThroatSlit", "throat_cut_pt1", "throat_cut_pt2"};
constexpr float kTakedownDamage = 10000.0f;

// The torch shares the baton's clip and, like it, does not start a takedown.
bool baton_swing(std::uint8_t type) {
    return type == kMeleeBaton || type == kMeleeTorch;
}

// The victim dies in the attacker's arms: both take their parts of the
// paired motion, the victim is placed in the pose and given its death.
void run_takedown(const TakedownRequest& q, const MeleeAttackHost& host) {
    // Types other than the neck snap take the throat cut; perform_melee has already kept baton and
    // torch out.
    const TakedownSet& set = q.type == kMeleeNeckSnap ? kNeckSnap : kThroatCut;
    const auto& clear = melee_need(host.clear_physical, "clear_physical_3d0 (physical +3d0)");
    if (q.clear_attacker) clear(q.attacker);
    if (q.clear_target) clear(q.target);
    const auto& resolve = melee_need(host.resolve, "resolve (0018c5a0)");
    const auto& install = melee_need(host.install, "install (003ad500)");
    install(q.attacker, resolve(q.attacker, set.first));
    melee_need(host.physical_reset, "physical_reset_11 (physical +11)")(q.attacker);
    // The reset drops the attacker's motion; the one it retained goes back on.
    const ActorMotionRegistration retained =
        melee_need(host.retained, "retained (+326c)")(q.attacker);
    // Thrown before the victim is moved, damaged or given a motion.
    if (!retained.has_node)
        throw std::runtime_error(std::string(kPrefix) +
                                 "the retained motion (+326c) is unresolved");
    install(q.attacker, retained);

    // The victim takes the attacker's orientation, and its place is the offset carried through the
    // attacker's frame: with unrotated axes at (10,0,0,1), an offset of (0,1,0,1) lands at
    // (10,1,0,1). The offset's fourth component weights the translation row, so 0 there would drop
    // the attacker's position.
    CombatMatrix pose = melee_need(host.matrix, "matrix_f4 (actor virtual +f4)")(q.attacker);
    pose[3] = transform_point4(q.pose_offset, pose);
    melee_need(host.teleport, "teleport (message 0055d4e0)")(q.target, pose);
    if (q.target_is_actor) install(q.target, resolve(q.target, set.victim));
    melee_need(host.death_motion, "death_motion (0018c9d0)")(q.target, set.second, 1);
    melee_need(host.damage, "damage (target virtual +100)")(
        q.target, q.attacker, 2, q.type == kMeleeNeckSnap ? 10 : 9, 0, kTakedownDamage);
    // A player's own takedown cuts its camera to the victim.
    if (melee_need(host.player, "player (controller +58 / +54)")(q.attacker))
        melee_need(host.push_world_object, "push_world_object (00131540)")(q.target);
}

}  // namespace

// `started` says only that the call was not turned away: a neck snap without a living target sets
// it and does nothing more. The takedown is tried first, and a swing can follow only if none ran.
MeleeAttackResult perform_melee(MeleeState& state, const TakedownRequest& request,
                                const MeleeAttackHost& host) {
    MeleeAttackResult result;
    if (state.busy || (state.networked && request.count > 0.0f)) return result;
    result.started = true;

    if (!baton_swing(request.type) && request.takedown && request.target != 0) {
        const std::uint8_t life =
            melee_need(host.life_state, "life_state (target virtual +108)")(request.target);
        if (life != 2 && life != 3) {
            run_takedown(request, host);
            result.takedown = true;
            state.busy = true;
        }
    }
    if (!result.takedown && request.type != kMeleeNeckSnap && request.swing) {
        const std::string_view clip = baton_swing(request.type) ? "stun_baton" : "knife_stabbing";
        result.one_shot_asked = true;
        result.one_shot_accepted =
            melee_need(host.one_shot, "one_shot (001cae20)")(request.attacker, clip);
        // A refused clip leaves `busy` clear, so a later call may try again.
        if (result.one_shot_accepted) {
            state.busy = true;
            // A knife swing at a target asks for no sound here.
            if (baton_swing(request.type) || request.target == 0)
                melee_need(host.sound, "sound (0020f860)")(
                    melee_need(host.position, "position_e4 (actor virtual +e4)")(request.attacker));
        }
    }
    // `busy` was clear on entry, so finding it set means this call began an attack. A refused
    // swing neither changes the stored target nor is replicated.
    if (state.busy) {
        state.target_id = request.target != 0 ? request.target_id : -1;
        if (state.networked) {
            melee_need(host.replicate, "replicate (message 004eeee8)")(
                request.attacker, request.target, request.takedown);
            result.replicated = true;
        }
    }
    return result;
}

CombatPoint transform_point4(const CombatPoint& v, const CombatMatrix& m) {
    return guarded_row_times<M>(v, m);
}

// Unlike melee_checked, this also flushes a subnormal value to zero.
float takedown_flush(float value) {
    if (!std::isfinite(value)) throw std::runtime_error("Takedown camera: nonfinite arithmetic");
    return flush_denormal(value);
}

}  // namespace tovik
