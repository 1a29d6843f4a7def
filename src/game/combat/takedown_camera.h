#pragma once
// The placed shot of a takedown's victim, computed once when the air taser
// strikes its homing target or a melee takedown lands: the victim's head as
// the focus, the camera ten units away at a height and heading chosen from
// where the attacker stands, pulled in when the level is in the way, and a
// camera matrix looking at the focus.
//
// Error texts (std::runtime_error), all beginning "Takedown camera: ":
//   "the LOS service (003caa50(004ffb50, 004ea0b0) virtual +c) is not hosted"
//   "nonfinite arithmetic"

#include <cstdint>
#include <functional>
#include <optional>

#include "weapon_discharge.h"
#include "world_los.h"

namespace tovik {

struct TakedownAttacker {
    CombatPoint position{};
    float heading = 0.0f;  // radians
    CombatPoint victim_root{};
};

struct TakedownCamera {
    CombatPoint focus{};
    CombatPoint position{};
    LosServiceRequest request;
    LosServiceResult result;
    CombatMatrix matrix{};  // right, forward, up, camera position
};

using TakedownLos = std::function<LosServiceResult(const LosServiceRequest&)>;

TakedownCamera takedown_camera(std::uint64_t victim, const CombatPoint& focus,
                               const CombatMatrix& victim_root, const TakedownLos& los,
                               const std::optional<TakedownAttacker>& attacker);

}  // namespace tovik
