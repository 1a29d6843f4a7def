/*
 * Looks up, moves, releases and resets entries of the shared point light pool. Moving and
 * releasing raise the pool's lights_changed flag when something changed and do not clear it, while
 * set_up_point_light works on a bare record and leaves the flag to its caller. Failures throw with
 * the caller's prefix in front of the text.
 */
#include "point_light_slots.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void point_light_slots_fail(std::string_view prefix, std::string_view text) {
    throw std::runtime_error(std::string(prefix) + std::string(text));
}

// Whether one component moved, by the caller's rule.
bool component_moved(float stored, float wanted, LightMoveRule rule, std::string_view prefix) {
    // Tests both inputs before subtracting, so two finite values whose difference overflows still
    // count as moved for the torch. The air taser tests the difference itself and throws in that
    // case.
    if (rule == LightMoveRule::kTorch && (!std::isfinite(wanted) || !std::isfinite(stored)))
        point_light_slots_fail(prefix, "light position not finite");
    const float d = stored - wanted;
    const bool denormal = std::fpclassify(d) == FP_SUBNORMAL;
    switch (rule) {
        case LightMoveRule::kFlashlight:
            return !denormal && d != 0.0f;
        case LightMoveRule::kAirTaser:
            if (!std::isfinite(d)) point_light_slots_fail(prefix, "light position not finite");
            if (denormal)
                point_light_slots_fail(
                    prefix, "denormal light position difference (WX zero flag not established)");
            return d != 0.0f;
        case LightMoveRule::kTorch:
            if (denormal)
                point_light_slots_fail(
                    prefix, "denormal position difference (WX zero flag not established)");
            // A stored -0 with a wanted +0 gives this difference; the opposite order gives +0 and
            // counts as unmoved.
            if (d == 0.0f && std::signbit(d))
                point_light_slots_fail(prefix,
                                       "-0 position difference (WX sign flag not established)");
            return d != 0.0f;
    }
    return false;
}

}  // namespace

LevelLight& point_light(LevelLights& pool, std::uint64_t index, std::string_view prefix) {
    if (index >= pool.point_pool.size())
        point_light_slots_fail(prefix, "light index outside the point pool");
    return pool.point_pool[index];
}

bool move_point_light(LevelLights& pool, LevelLight& record, const CombatPoint& position,
                      LightMoveRule rule, std::string_view prefix) {
    bool moved = false;
    if (rule == LightMoveRule::kFlashlight) {
        // The flashlight moves both its lights every frame: a difference
        // moves the light exactly when its exponent bits are not all clear
        // (not a zero, not a denormal; a NaN counts), so one test on the
        // four differences together stands for the rule's four.
        std::uint32_t exponents = 0;
        for (int i = 0; i < 4; ++i)
            exponents |= std::bit_cast<std::uint32_t>(record.position[i] - position[i]);
        moved = (exponents & 0x7F800000u) != 0;
    } else {
        // Does not stop at the first moved component, so the rule's checks see all four, and a
        // throw comes before the record is touched.
        for (int i = 0; i < 4; ++i)
            if (component_moved(record.position[i], position[i], rule, prefix)) moved = true;
    }
    if (!moved) return false;
    record.position = position;
    pool.lights_changed = true;
    return true;
}

void release_point_light(LevelLights& pool, PointLightClaim& claim, bool mark_always,
                         std::string_view prefix) {
    // The lookup comes first, so a bad index throws with the claim and pool unchanged.
    LevelLight& record = point_light(pool, claim.index, prefix);
    // Has to read enabled before it is cleared below. Releasing a dark light leaves the flag alone
    // unless mark_always is set.
    if (record.enabled != 0 || mark_always) pool.lights_changed = true;
    record.id = kFreeLightOwner;
    record.enabled = 0;
    record.class_code = kReleasedLightType;
    claim.claimed = false;
}

// Leaves the record dark and its id untouched, so claiming and enabling it are up to the caller.
void set_up_point_light(LevelLight& record) {
    record.class_code = kPointLightType;
    record.value = 0.0f;
    set_light_inner_radius(record, 0.0f);
    record.enabled = 0;
    record.flags = 3;
    record.type = 4;
    set_light_colour(record, {0, 0, 0, 0});
    record.position = {0, 0, 0, 1};
    record.inverse_intensity = 0.0f;
}

}  // namespace tovik
