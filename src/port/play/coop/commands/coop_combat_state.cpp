/*
 * Turns a frame's danger signals into two lingering latches and tells whether a partner is near
 * enough to the player to fight. update drives both latches through run_latch from different
 * signals: the player's firing raises only in_combat, and targeting of the partner raises only
 * may_fire. in_engage_range then reads in_combat together with engaged, which update leaves alone.
 */
#include "coop_combat_state.h"

#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {

void run_latch(bool& latch, float& clock, bool signalled, float linger_time, float frame_time) {
    if (signalled) {
        latch = true;
        clock = 0;
    } else if (latch) {
        // With a linger of 10 and quiet frames of 0.5, the latch drops on the 20th, when the clock
        // reaches 10; a signal before that restarts the count.
        clock += frame_time;
        if (clock >= linger_time) latch = false;
    }
}

}  // namespace

bool CoopCombatState::update(float linger_time, const CoopCombatSignals& signals,
                             float frame_time) {
    // The negated test refuses NaN as well, before either latch has changed.
    if (!(frame_time >= 0)) throw std::runtime_error("Coop partner combat: negative frame time");
    const bool danger = signals.danger > 0;
    run_latch(in_combat, combat_clock, danger || signals.player_fired || signals.player_targeted,
              linger_time, frame_time);
    run_latch(may_fire, fire_clock, danger || signals.player_targeted || signals.partner_targeted,
              linger_time, frame_time);
    return in_combat;
}

bool CoopCombatState::in_engage_range(const CoopCombatSettings& settings,
                                      const std::array<float, 4>& partner,
                                      const std::array<float, 4>& player) const {
    if (!in_combat) return false;
    // With the default 24 and 40, a partner at distance 30 stays in range if engaged and is out of
    // range if not.
    const float limit = engaged ? settings.keep_engaged_distance : settings.engage_distance;
    const float dx = partner[0] - player[0];
    const float dy = partner[1] - player[1];
    const float dz = partner[2] - player[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= limit;
}

}  // namespace tovik
