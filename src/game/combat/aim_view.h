#pragma once
// The aim view's two questions and its shot frame: what the sight rests on
// (a beam probe along the view), where a thrown item would land (a line of
// sight along the view), both reported to the HUD as AimViewHudEvents, and
// the frame a shot through the aim view leaves from. Each reaches the
// session through a bundle of callbacks; a member is looked at when it is
// first needed and an empty one fails with "<routine>: host <member>
// required".

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "flashlight_beam.h"

namespace tovik {

// Kinds: 0 the sight rests on an object that is not an enemy; 1 the sight is
// clear or on an enemy; 2 lock alpha (`value`); 3 an enemy actor is locked
// (`id`); 4 the thrown marker (`point`, `vector`).
struct AimViewHudEvent {
    std::uint8_t kind = 0;
    float value = 0.0f;
    std::int32_t id = -1;
    CombatPoint point{};
    CombatPoint vector{};
    friend bool operator==(const AimViewHudEvent&, const AimViewHudEvent&) = default;
};

struct AimViewLockHost {
    std::uint64_t owner = 0;
    std::function<CombatMatrix()> shot_frame;
    std::function<float()> range;
    std::function<FlashlightProbeResult(const FlashlightProbeRequest&)> probe;
    std::function<bool(std::uint64_t object)> enemy;
    std::function<std::uint8_t(std::uint64_t object)> life_108;
    std::function<std::int32_t(std::uint64_t object)> object_id;
};

struct AimViewLock {
    std::uint64_t object = 0;
    float distance = 0.0f;
    std::vector<AimViewHudEvent> events;
};

struct AimViewLosHit {
    CombatPoint point{};
    CombatPoint normal{};
};

struct AimViewThrownHost {
    std::uint64_t owner = 0;
    std::function<CombatMatrix()> camera;
    std::function<std::int32_t()> record_3c;  // the held weapon's far range
    std::function<std::optional<AimViewLosHit>(const FlashlightLosRequest&)> los;
};

struct AimViewThrownPoint {
    CombatPoint point{};
    CombatPoint normal{};
    std::uint8_t hit = 0;
    std::vector<AimViewHudEvent> events;
};

// "Aim-view lock 00249b10".
AimViewLock aim_view_lock(const AimViewLockHost& host);
// "Aim-view thrown point 002497c0".
AimViewThrownPoint aim_view_thrown_point(const AimViewThrownHost& host);
// Rows 0..2 of the camera frame; row 3 one unit ahead along row 1.
CombatMatrix aim_view_muzzle_frame(const CombatMatrix& camera);

}  // namespace tovik
