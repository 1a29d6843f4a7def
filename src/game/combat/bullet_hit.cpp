/*
 * Works out what one bullet does to one actor and returns the zone it struck. bullet_hit_actor
 * picks a reaction and may let a stray round by, then takes the zone from the host's hit volumes
 * or from the designated node, and after that deals damage through the host. Results leave by
 * three routes: the returned zone, the notices appended in order, and the request, whose victim
 * fields are written when the round stops in the actor.
 */
#include "bullet_hit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "bullet_pool.h"
#include "console_int_float.h"

namespace tovik {

namespace {

// Used when the request has no record; 8 is neither the stun class nor listed in lethal(), so such
// a hit adds no statistics.
constexpr std::int8_t kNoRecordClass = 8;
constexpr std::int8_t kStunClass = 7;  // no reaction, no friendly statistics
constexpr std::size_t kMaxHitNodes = 8;

// Counters of the player's statistics that kind-1 notices add to.
constexpr std::int32_t kShotsLanded = 10;
constexpr std::int32_t kScopedShotsLanded = 12;
constexpr std::int32_t kStunsOffHead = 6;

// Clamps before the cast, because converting a float outside the int32 range is undefined in C++.
// The bound is 2^31 since a float cannot hold 2147483647 exactly: 3e9 gives 2147483647, 12.9 gives
// 12.
std::int32_t damage_integer(float damage) {
    if (!std::isfinite(damage)) throw std::runtime_error("Bullet hit: damage that is not finite");
    if (damage >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (damage <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(damage);
}

bool lethal(std::int8_t pellet_class) {
    switch (pellet_class) {
        case 0:
        case 1:
        case 7:
        case 9:
        case 10:
        case 13:
            return true;
        default:
            return false;
    }
}

// The order of the tests settles which bit wins when several are set: 0x60 gives 2, 0xA0 gives 4,
// and 0x01 alone gives 1.
std::int32_t zone_of(std::uint32_t flags) {
    if (flags & 0x40u) return 2;
    if (flags & 0x20u) return 4;
    if (flags & 0x80u) return 3;
    return flags != 0 ? 1 : 0;
}

BulletHitNotice notice_of(std::int32_t kind, std::int32_t code) {
    BulletHitNotice notice;
    notice.kind = kind;
    notice.code = code;
    return notice;
}

}  // namespace

std::int32_t bullet_hit_actor(const BulletVictim& victim, const std::optional<BulletSource>& source,
                              BulletHitRequest& request, const BulletHitHost& host,
                              std::vector<BulletHitNotice>& notices) {
    if (source.has_value() != (request.shooter != 0) ||
        (source && source->shooter != request.shooter))
        throw std::runtime_error("Bullet hit: shooter description does not match the request");
    const bool is_target = victim.victim == request.target;
    const std::int32_t target_node = is_target ? request.target_node : -1;
    std::int8_t pellet_class =
        request.record != nullptr
            ? static_cast<std::int8_t>(weapon_record_u8(*request.record, weapon_field::kDamageType))
            : kNoRecordClass;
    std::int32_t damage = damage_integer(request.damage);

    const bool actor_source = source && source->is_actor;
    const bool is_protected = ((victim.player && victim.known) || victim.is_agent) &&
                              actor_source && (source->player || source->is_agent);

    std::int32_t reaction = is_target ? 0 : 1;
    // The test looks at the low 16 bits, so a damage of 65536 counts as none here, just as 0 does.
    if ((damage & 0xFFFF) == 0 || is_protected || victim.invulnerable || pellet_class == kStunClass)
        reaction = 0;
    else if (victim.combat_word <= 0)
        reaction = 2;

    bool passes = false;
    // A number is drawn only for a non-player actor whose own target is someone else; other shots
    // leave the RNG untouched. With hit_scale 0.25, r = 0x40000000 gives 0.5 and the round passes.
    if (actor_source && !source->player && source->target != victim.victim) {
        const std::uint32_t r = require_callback(host.random, "Bullet hit: no game RNG")();
        passes =
            host.hit_scale < int_to_float_truncated(static_cast<std::int32_t>(r)) / 2147483648.0f;
    }

    BulletHitVolumes volumes;
    if (!passes) {
        notices.push_back(notice_of(0, reaction));
        volumes = require_callback(host.hit_volumes,
                                   "Bullet hit: the actor hit volumes (00188140) are not resolved")(
            request.frame[3], request.frame[1], reaction, request.hit_radius);
        if (volumes.groups.size() > kMaxHitNodes)
            throw std::runtime_error("Bullet hit: more than 8 hit nodes");
    }

    std::int32_t zone = zone_of(volumes.flags);
    bool forced = false;
    // The designated node overrides the volumes, even when they report nothing, so an aimed shot
    // still gets a zone. The low two bits decide: node 4 gives zone 2, node 7 gives 3, node 5
    // gives 1.
    if (actor_source && source->target == victim.victim && is_target) {
        const std::int32_t low = target_node & 3;
        zone = low == 0 ? 2 : low == 3 ? 3 : 1;
        forced = true;
    }

    if (zone != 0 && source && source->controlled && request.no_damage == 0) {
        if (is_protected) {
            // A held-back hit is still reported and applied, but with damage 0.
            damage = 0;
            if (pellet_class == kStunClass) pellet_class = 0;
        }
        if (((victim.known && victim.player) || (is_protected && victim.is_agent)) && !forced)
            zone = 3;
        // Read before apply_hit, which may change it, so that the shot that kills still counts as
        // landed.
        const std::uint8_t life =
            require_callback(host.life_state, "Bullet hit: no victim life state")();
        if (life != kLifeDying && life != kLifeDead && lethal(pellet_class) && actor_source &&
            source->player && source->controlled && !is_protected && request.may_hit_actors) {
            notices.push_back(notice_of(1, kShotsLanded));
            if (request.aim_view) notices.push_back(notice_of(1, kScopedShotsLanded));
            if (pellet_class == kStunClass && zone != 2)
                notices.push_back(notice_of(1, kStunsOffHead));
        }
        BulletHitNotice damaged = notice_of(2, zone);
        damaged.value = static_cast<std::uint8_t>(pellet_class);
        damaged.value2 = request.penetration;
        damaged.amount = int_to_float_truncated(damage);
        notices.push_back(damaged);
        require_callback(host.apply_hit, "Bullet hit: no victim damage virtual")(
            static_cast<std::uint8_t>(zone), static_cast<std::uint8_t>(pellet_class),
            request.penetration, int_to_float_truncated(damage));
    }

    // A round with penetration left flies on: the zone is returned but request.victim stays as it
    // was, which tells the caller not to stop the bullet.
    if (volumes.flags != 0 && request.penetration <= 0) {
        request.hit_code = zone;
        request.hit_distance = volumes.distance;
        request.victim = victim.victim;
        request.hit_node = -1;
        // The last group that is not negative decides. Groups 5, 9, -1 pick node 9, which stands
        // at index 3 of the order table; a node absent from the table leaves -1.
        for (auto node = volumes.groups.rbegin(); node != volumes.groups.rend(); ++node) {
            if (*node < 0) continue;
            const auto* end = std::end(kBulletHitNodeOrder);
            const auto* found = std::find(std::begin(kBulletHitNodeOrder), end, *node);
            if (found != end)
                request.hit_node = static_cast<std::int32_t>(found - kBulletHitNodeOrder);
            break;
        }
    }
    return zone;
}

}  // namespace tovik
