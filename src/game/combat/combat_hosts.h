#pragma once
// The bundles of callbacks the combat world builds for the bullet pool, the
// bullet hit on an actor and the weapon update, and the combat event the
// combat world assembles from what they collect. A bundle lives only for the
// call it was built for; a member the combat world cannot serve stays empty
// and the routine that needs it reports so in its own words.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bullet_records.h"
#include "hit_volumes.h"
#include "weapon_discharge.h"

namespace tovik {

struct MaterialRow;
struct TorchLightHost;

// The callback itself, or a runtime error with `message` when it is empty.
template <class Callback>
const Callback& require_callback(const Callback& callback, std::string_view message) {
    if (!callback) throw std::runtime_error(std::string(message));
    return callback;
}

// The callback itself, or a runtime error "<routine>: host <member> required"
// when it is empty.
template <class Callback>
const Callback& require_host_member(const Callback& callback, std::string_view routine,
                                    std::string_view member) {
    if (!callback)
        throw std::runtime_error(std::string(routine) + ": host " + std::string(member) +
                                 " required");
    return callback;
}

// What the bullet pool, flight and scan ask the combat world.
struct BulletPoolHost {
    std::function<std::uint64_t(std::int32_t style, const CombatMatrix& frame, float scale)>
        tracer_create;
    std::function<void(std::uint64_t tracer, float width)> tracer_width;
    std::function<void(std::uint64_t tracer, const CombatMatrix& frame, float elapsed)> tracer_move;
    std::function<void(std::uint64_t tracer)> tracer_stop;
    std::function<bool(std::uint64_t tracer)> tracer_visible;
    std::function<void(std::uint64_t tracer)> tracer_destroy;
    std::function<BulletTracerScale()> tracer_scale;
    // The static line-of-sight query from a start point along a travel
    // vector, ignoring the shooter.
    std::function<std::optional<BulletStaticHit>(const CombatPoint& start,
                                                 const CombatPoint& travel, std::uint64_t shooter)>
        static_collision;
    std::function<std::int32_t(std::uint64_t handle)> object_id;
    std::function<bool(std::uint64_t handle, std::int32_t id)> handle_valid;
    std::function<std::vector<BulletCandidate>()> candidates;
    // The same list without a copy, valid until the next call; the scan
    // prefers it, since it asks once per bullet step.
    std::function<std::span<const BulletCandidate>()> candidate_view;
    std::function<CombatPoint(std::uint64_t handle, std::int32_t node)> aim_point;
    std::function<std::uint8_t(std::uint64_t victim, BulletHitRequest&)> hit;
    std::function<bool(std::uint64_t handle)> player_controlled;
    std::function<void(std::uint64_t, std::uint64_t, std::uint8_t, float)> damage_static_object;
    std::function<bool(std::uint64_t handle)> is_actor;
    std::function<std::int32_t(std::int32_t)> effect_id;
    std::function<const MaterialRow*(const BulletStaticHit&)> static_material;
    std::function<bool(std::uint64_t handle)> victim_is_player;
    std::function<void(const BulletAreaCall&)> area_call;
    std::function<void(const BulletBlastCall&)> blast_call;
};

// What the bullet hit routine asks about the one actor it hit.
struct BulletHitHost {
    std::function<std::uint32_t()> random;
    std::function<BulletHitVolumes(const CombatPoint& point, const CombatPoint& direction,
                                   std::int32_t, float)>
        hit_volumes;
    std::function<std::uint8_t()> life_state;
    // The damage result may lower `penetration`.
    std::function<void(std::uint8_t zone, std::uint8_t, std::int32_t& penetration, float damage)>
        apply_hit;
    float hit_scale = 0.3f;
};

// What the weapon update of one actor is given.
struct WeaponUpdateInput {
    std::optional<std::uint8_t> player;  // empty without a player query
    std::function<bool(std::uint64_t handle, std::int32_t id)> target_valid;
    std::int32_t rating = 128;  // 128: none
    float frame_rate = 0;       // frames a second; 0 with no rating
    std::uint8_t life_state = 0;
    const TorchLightHost* torch = nullptr;  // null when torches are not hosted
    std::function<void(float)> update_notify;
};

// One combat event: the actor it belongs to (0 for events of bullets
// requested or updated outside any actor's call) and exactly one of the four.
// `fire_result`: 0 nothing happened, 1 the discharge returned false, 2 it
// returned true, 3 a throw motion or the hold-class-7 path started, 4 a melee
// attack started.
struct CombatEvent {
    // Provided, so that an event made in a vector (emplace_back()) is not
    // first cleared byte by byte: the record is large, the members' own
    // initialisers are all it needs, and a frame makes hundreds.
    CombatEvent() {}
    std::uint64_t actor = 0;
    std::optional<WeaponEvent> weapon;
    std::optional<BulletEvent> bullet;
    std::optional<BulletHitNotice> hit_notice;
    std::optional<std::int32_t> fire_result;
    friend bool operator==(const CombatEvent&, const CombatEvent&) = default;
};

// What the combat world raises for what it cannot serve when a routine calls
// one of the bundles' members.
namespace combat_world_text {
inline constexpr std::string_view kAttachedModels =
    "Combat world: attached weapon models (record +13c) are not hosted";
inline constexpr std::string_view kLaunchTargetNotActor =
    "Combat world: a launched projectile at a target that is not an actor (its +e4) is not "
    "hosted";
inline constexpr std::string_view kShellEjectGunWord =
    "Combat world: the shell eject reads an undefined gun +404";
inline constexpr std::string_view kShellEjectFrames =
    "Combat world: the shell eject 00384a70 needs the hand's attach matrix (00385420) and the "
    "model's root matrix (not hosted)";
inline constexpr std::string_view kAimPointTarget =
    "Combat world: the designated target's +c0 (not an actor or a listed object) is not hosted";
inline constexpr std::string_view kVictimController =
    "Combat world: the +58 controller of a bullet victim that is neither an actor, a node nor a "
    "hosted GOB is not hosted";
inline constexpr std::string_view kNonActorVictim =
    "Combat world: a bullet reached a non-actor object (its +104 is not hosted)";
inline constexpr std::string_view kUnknownShooter =
    "Combat world: a bullet from a shooter that is neither an actor nor a request_bullet shooter "
    "(00188780 with its +14 / +58 and the damage source) is not hosted";
}  // namespace combat_world_text

}  // namespace tovik
