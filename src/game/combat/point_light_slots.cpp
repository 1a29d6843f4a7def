#include "point_light_slots.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void fail(std::string_view prefix, std::string_view text) {
    throw std::runtime_error(std::string(prefix) + std::string(text));
}

// Whether one component moved, by the caller's rule.
bool component_moved(float stored, float wanted, LightMoveRule rule, std::string_view prefix) {
    if (rule == LightMoveRule::kTorch && (!std::isfinite(wanted) || !std::isfinite(stored)))
        fail(prefix, "light position not finite");
    const float d = stored - wanted;
    const bool denormal = std::fpclassify(d) == FP_SUBNORMAL;
    switch (rule) {
        case LightMoveRule::kFlashlight:
            return !denormal && d != 0.0f;
        case LightMoveRule::kAirTaser:
            if (!std::isfinite(d)) fail(prefix, "light position not finite");
            if (denormal)
                fail(prefix, "denormal light position difference (WX zero flag not established)");
            return d != 0.0f;
        case LightMoveRule::kTorch:
            if (denormal)
                fail(prefix, "denormal position difference (WX zero flag not established)");
            if (d == 0.0f && std::signbit(d))
                fail(prefix, "-0 position difference (WX sign flag not established)");
            return d != 0.0f;
    }
    return false;
}

}  // namespace

std::optional<std::uint64_t> claim_point_light(LevelLights& pool) {
    for (std::uint64_t i = 0; i < pool.point_pool.size(); ++i) {
        if (pool.point_pool[i].owner != kFreeLightOwner) continue;
        pool.point_pool[i].owner = static_cast<std::uint32_t>(i + 1);
        return i;
    }
    return std::nullopt;
}

PointLightRecord& point_light(LevelLights& pool, std::uint64_t index, std::string_view prefix) {
    if (index >= pool.point_pool.size()) fail(prefix, "light index outside the point pool");
    return pool.point_pool[index];
}

bool light_point_light(LevelLights& pool, PointLightRecord& record) {
    if (record.in_use != 0) return false;
    record.in_use = 1;
    pool.dirty = true;
    return true;
}

bool move_point_light(LevelLights& pool, PointLightRecord& record, const CombatPoint& position,
                      LightMoveRule rule, std::string_view prefix) {
    bool moved = false;
    for (int i = 0; i < 4; ++i)
        if (component_moved(record.position[i], position[i], rule, prefix)) moved = true;
    if (!moved) return false;
    record.position = position;
    pool.dirty = true;
    return true;
}

void release_point_light(LevelLights& pool, PointLightClaim& claim, bool mark_always,
                         std::string_view prefix) {
    PointLightRecord& record = point_light(pool, claim.index, prefix);
    if (record.in_use != 0 || mark_always) pool.dirty = true;
    record.owner = kFreeLightOwner;
    record.in_use = 0;
    record.type_word = kReleasedLightType;
    claim.claimed = false;
}

void set_light_colour(PointLightRecord& record, const CombatPoint& colour) {
    record.params = {colour[0], colour[1], colour[2]};
    record.float_b = colour[3];
}

void set_light_inner_radius(PointLightRecord& record, float radius) {
    record.light_values[0] = std::bit_cast<std::uint32_t>(radius);
}

void set_light_outer_radius(PointLightRecord& record, float radius) {
    record.light_values[1] = std::bit_cast<std::uint32_t>(radius);
}

float light_inner_radius(const PointLightRecord& record) {
    return std::bit_cast<float>(record.light_values[0]);
}

float light_outer_radius(const PointLightRecord& record) {
    return std::bit_cast<float>(record.light_values[1]);
}

}  // namespace tovik
