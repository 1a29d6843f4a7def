#pragma once
// A partner fights only while the player is in a fight and keeps its
// stealth until the situation is open: two latches, each switched on by its
// danger signals and lingering a fixed time after they stop, and a range
// test whose wider keep-engaged distance stops a partner at the edge from
// toggling.
//
// Error text (std::runtime_error): "Coop partner combat: negative frame time"

#include <array>
#include <cstdint>

namespace tovik {

struct CoopCombatSettings {
    float linger_time = 10.0f;
    float engage_distance = 24.0f;
    float keep_engaged_distance = 40.0f;
};

struct CoopCombatSignals {
    float danger = 0;
    bool player_fired = false;
    bool player_targeted = false;
    bool partner_targeted = false;
};

struct CoopCombatState {
    bool in_combat = false;
    float combat_clock = 0;
    bool engaged = false;
    bool fighting = false;
    bool fired_first = false;
    std::int32_t engagement_count = 0;
    bool may_fire = false;
    float fire_clock = 0;

    // Answers the new in-combat latch; on error the state is unchanged.
    bool update(float linger_time, const CoopCombatSignals& signals, float frame_time);
    bool in_engage_range(const CoopCombatSettings& settings, const std::array<float, 4>& partner,
                         const std::array<float, 4>& player) const;
};

}  // namespace tovik
