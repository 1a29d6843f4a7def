/*
 * Tests the host's candidates against a box, axis by axis, and reports damage and notices through
 * callbacks. The zone's center is all that it changes, and only when there is an owner to follow.
 * The filters run before the distance test, and a candidate gets at most one notice a frame.
 */
#include "fire_zone.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "burning_arithmetic.h"
#include "console_float.h"

namespace tovik {

namespace {

template <class F>
const F& fire_zone_member(const F& member, const char* name) {
    if (!member) throw std::runtime_error(std::string("Actor burning: ") + name + " is not hosted");
    return member;
}

constexpr float kNoticeReach = 7.0f;
// This is 2^24, up to which a float holds every integer exactly.
constexpr std::int32_t kExactRate = 0x1000000;

}  // namespace

// A zone without an owner keeps its stored center. An owner that is present but not live stops the
// zone for this frame, though it stays active. The on and following bytes are not read here.
void update_fire_zone(FireZone& zone, float dt, const FireZoneHost& h) {
    if (zone.active == 0) return;
    const std::optional<FireZoneOwner> owner =
        fire_zone_member(h.owner, "the zone owner's weak handle (+90 / +94)")();
    if (owner) {
        if (!owner->live) return;
        zone.center = owner->position;
        zone.center[2] = burning_checked(add_flush_denormal(zone.center[2], 2.0f));
    }
    CombatPoint reach{};
    for (std::size_t i = 0; i < 3; ++i)
        reach[i] = burning_checked(add_flush_denormal(zone.half_extents[i], kNoticeReach));
    const auto& entry_alive = fire_zone_member(h.entry_alive, "the list entries' weak handles");
    const auto& target = fire_zone_member(h.target, "the list objects' fields");
    const auto& candidates = fire_zone_member(h.candidates, "the list 004f78dc");
    for (const AreaObjectEntry& candidate : candidates()) {
        // Asked before target, so that fields are fetched only for an entry whose handle still
        // holds.
        if (!entry_alive(candidate.handle, candidate.object_id)) continue;
        const FireZoneTarget t = target(candidate.handle);
        if (t.live == 0) continue;
        if (owner && candidate.handle == zone.owner_handle) continue;
        if (t.controlled == 0) continue;
        // Life state 3 alone does not spare a target; a nonzero health byte keeps it burning.
        if (t.has_life_state != 0 && t.life_state == 3 && t.health_byte_17 == 0) continue;
        CombatPoint d{};
        bool inside = true;
        bool near = true;
        for (std::size_t i = 0; i < 3; ++i) {
            d[i] = std::fabs(burning_checked(sub_flush_denormal(t.position[i], zone.center[i])));
            // The comparison is strict, so a target exactly on the face is outside; it takes no
            // damage, but its notice value is still 1.0.
            inside = inside && d[i] < zone.half_extents[i];
            near = near && d[i] < reach[i];
        }
        if (inside) {
            if (zone.damage_rate > kExactRate || zone.damage_rate < -kExactRate)
                throw std::runtime_error(
                    "Actor burning: cvt.s.w of an integer that is not exactly representable");
            // Damage is a whole number worked out afresh each frame, with no fraction carried
            // over: rate 100 with dt 0.5 gives 50.
            const std::int32_t damage = zh_float_to_int_checked(
                mul_flush_denormal(dt, static_cast<float>(zone.damage_rate)));
            if (damage > kExactRate || damage < -kExactRate)
                throw std::runtime_error(
                    "Actor burning: cvt.s.w of an integer that is not exactly representable");
            fire_zone_member(h.damage, "the object's virtual +100")(candidate.handle,
                                                                    static_cast<float>(damage));
            if (t.notify != 0)
                fire_zone_member(h.notice, "the controller's virtual +80")(candidate.handle, 1.0f);
        } else if (t.notify != 0 && t.player_driven != 0 && near) {
            // The axis that sticks out furthest decides. With half extents of 1 and distances 4.5,
            // 0.5 and 0.5, beyond is 3.5 and the notice is (7 - 3.5) / 7 = 0.5.
            float beyond = burning_checked(sub_flush_denormal(d[0], zone.half_extents[0]));
            for (std::size_t i = 1; i < 3; ++i)
                beyond = std::max(beyond,
                                  burning_checked(sub_flush_denormal(d[i], zone.half_extents[i])));
            const float value = burning_checked(div_flush_denormal(
                burning_checked(sub_flush_denormal(kNoticeReach, std::min(kNoticeReach, beyond))),
                kNoticeReach));
            fire_zone_member(h.notice, "the controller's virtual +80")(candidate.handle, value);
        }
    }
}

}  // namespace tovik
