#pragma once
// The records the bullet pool, the bullet flight and the bullet hit exchange
// with the combat world through `BulletPoolHost` and `BulletHitHost`: the
// static line-of-sight answer, tracer scaling, hit candidates, the hit
// request, the area and blast calls of explosive rounds, and the events and
// notices the pool and the hit report.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "weapon_database.h"
#include "weapon_discharge.h"

namespace tovik {

// The answer of the static line-of-sight query; `surface` is passed on unread.
struct BulletStaticHit {
    CombatPoint point{};
    CombatPoint normal{};
    std::uint64_t object = 0;
    std::array<std::uint8_t, 16> surface{};
    friend bool operator==(const BulletStaticHit&, const BulletStaticHit&) = default;
};

// How a hold-class-8 tracer widens along its flight.
struct BulletTracerScale {
    float start = 0.4f;
    float end = 3.0f;
    float exponent = 2.0f;
    friend bool operator==(const BulletTracerScale&, const BulletTracerScale&) = default;
};

// An actor the flight tests a bullet against.
struct BulletCandidate {
    std::uint64_t handle = 0;
    std::array<float, 8> bounds{};  // two corner points
    CombatPoint position{};
    friend bool operator==(const BulletCandidate&, const BulletCandidate&) = default;
};

// One flight step handed to the scan and the hit; the last five fields are
// written back.
struct BulletHitRequest {
    std::uint64_t shooter = 0;  // 0 once the shooter is gone
    CombatMatrix frame{};
    std::uint64_t target = 0;
    std::uint8_t hit = 0;
    std::uint8_t aim_view = 0;
    std::int32_t target_node = 0;
    float step = 0;
    const WeaponRecord* record = nullptr;
    float traveled = 0;
    std::uint8_t no_damage = 0;
    std::int32_t penetration = 0;
    float hit_radius = 0.2f;
    std::uint8_t may_hit_actors = 0;
    std::uint8_t pellet = 0;
    std::int32_t hit_code = 0;
    float hit_distance = 0;
    std::uint64_t victim = 0;
    std::int32_t hit_node = 0;
    float damage = 0;
};

struct BulletAreaCall {
    std::uint64_t shooter = 0;
    std::int32_t shooter_id = 0;
    CombatPoint position{};
    std::int32_t weapon_id = 0;
    std::uint8_t flag = 1;
    friend bool operator==(const BulletAreaCall&, const BulletAreaCall&) = default;
};

struct BulletBlastCall {
    std::uint64_t shooter = 0;     // 0 when gone
    std::int32_t shooter_id = -1;  // -1 when gone
    std::int32_t damage = 0;
    std::uint8_t flag = 1;
    CombatPoint centre{};
    std::uint8_t byte_a = 0;
    std::uint8_t byte_b = 0;
    float value = 0;
    float radius = 0;
    float outer_radius = 0;
    friend bool operator==(const BulletBlastCall&, const BulletBlastCall&) = default;
};

// A shooter that is not an actor, registered when it asked for a bullet.
struct BulletObjectShooter {
    std::array<std::uint8_t, 16> data{};
    std::int32_t value = 0;
    friend bool operator==(const BulletObjectShooter&, const BulletObjectShooter&) = default;
};

// What a bullet hit on an actor reports; kind 1 notices count in the
// player's statistics under counter `code`.
struct BulletHitNotice {
    std::int32_t kind = 0;
    std::int32_t code = 0;
    std::int32_t value = 0;  // only the low byte is set
    std::int32_t value2 = 0;
    float amount = 0;
    friend bool operator==(const BulletHitNotice&, const BulletHitNotice&) = default;
};

// The sound, effect and decal of an impact.
struct ImpactDecal {
    std::uint8_t property = 0;
    std::uint8_t sound_state = 0;  // 0 none, 1 default, 2 sound_kind and sound_name
    std::int32_t sound_kind = 0;
    std::string sound_name;
    std::uint8_t effect_state = 0;  // 0 none, 1 default, 2 effect
    std::int32_t effect = 0;
    CombatMatrix frame{};
    std::uint8_t decal_state = 0;  // 0 none, 1 default, 2 from the material
    std::int32_t texture = 0;
    float size = 0;
    std::uint8_t blend = 0;  // 8, 16 or 4
    friend bool operator==(const ImpactDecal&, const ImpactDecal&) = default;
};

struct BulletEvent {
    std::int32_t kind = 0;
    std::uint64_t bullet = 0;
    std::uint64_t object = 0;
    float distance = 0;
    std::int32_t code = -1;
    std::int32_t value = 0;
    float amount = 0;
    CombatPoint point{};
    CombatPoint vector{};
    std::optional<ImpactDecal> decal;
    std::optional<CombatMatrix> frame;
    friend bool operator==(const BulletEvent&, const BulletEvent&) = default;
};

// A probe of the bullet scan along a frame that deals no damage and may
// strike actors (the flashlight's beam, the air taser's dart).
inline BulletHitRequest probe_scan_request(std::uint64_t shooter, const CombatMatrix& frame,
                                           float step, const WeaponRecord* record, float radius) {
    BulletHitRequest scan;
    scan.shooter = shooter;
    scan.frame = frame;
    scan.target = 0;
    scan.hit = 0;
    scan.aim_view = 0;
    scan.target_node = -1;
    scan.step = step;
    scan.record = record;
    scan.traveled = 0.0f;
    scan.no_damage = 1;
    scan.penetration = 0;
    scan.hit_radius = radius;
    scan.may_hit_actors = 1;
    scan.pellet = 1;
    return scan;
}

}  // namespace tovik
