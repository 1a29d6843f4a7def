#include "throw_arc.h"

#include <cmath>
#include <stdexcept>

#include "projectile_flight.h"

namespace tovik {

ThrowArc throw_arc_points(const CombatPoint& start, const CombatPoint& half_width,
                          const CombatPoint& velocity, const CombatPoint& gravity,
                          float end_height) {
    ThrowArc arc;
    arc.half_width = half_width;
    // An ordinary arc needs tens of points: one allocation.
    arc.points.reserve(64);
    const float dt = thrown_div(1.0f, 10.0f);
    const float dt_squared = thrown_mul(dt, dt);
    CombatPoint previous = vec_sub(start, vec_scale(velocity, dt));
    CombatPoint g{};
    for (int i = 0; i < 4; ++i) g[i] = thrown_add(gravity[i], 0.0f);
    CombatPoint current = start;
    arc.points.push_back(start);
    for (;;) {
        // One step's arithmetic is checked as a run: a nonfinite value still
        // raises before the point is kept.
        std::uint32_t bad = 0;
        CombatPoint next{};
        for (int i = 0; i < 4; ++i) {
            const float pull = thrown_flush(g[i] * dt_squared, bad);
            const float carried =
                thrown_flush(thrown_flush(current[i] * 2.0f, bad) - previous[i], bad);
            next[i] = thrown_flush(pull + carried, bad);
        }
        thrown_check_run(bad);
        previous = current;
        current = {next[0], next[1], next[2], 1.0f};
        arc.points.push_back(current);
        if (arc.points.size() > kThrowArcMaxPoints)
            throw std::runtime_error("Throw arc preview (0025cdc0): no end after 100000 steps");
        if (thrown_sub(next[2], previous[2]) < 0.0f && end_height >= next[2]) return arc;
    }
}

ThrowArc preview_throw_arc(const CombatPoint& origin, const CombatPoint& target, float launch_value,
                           float maximum_speed, const CombatPoint& gravity, float gravity_z,
                           const ThrownProjectileTuning& tuning) {
    const CombatPoint n = vec_normalize(vec_sub(target, origin));
    const CombatPoint side{thrown_sub(thrown_mul(n[1], 1.0f), thrown_mul(n[2], 0.0f)),
                           thrown_sub(thrown_mul(0.0f, n[2]), thrown_mul(n[0], 1.0f)),
                           thrown_sub(thrown_mul(0.0f, n[0]), thrown_mul(n[1], 0.0f)), 0.0f};
    const CombatPoint start = vec_add(origin, vec_scale(side, 1.0f));
    const CombatPoint half_width = vec_scale(side, thrown_div(0.6f, 3.0f));
    CombatPoint v = launch_projectile(start, target, gravity_z, launch_value, tuning.second).launch;
    if (thrown_mul(maximum_speed, maximum_speed) < vec_length_squared(v))
        v = scale_to_speed(v, maximum_speed);
    return throw_arc_points(start, half_width, v, gravity, target[2]);
}

std::vector<ArcVertex> throw_arc_vertices(const ThrowArc& arc) {
    std::vector<ArcVertex> vertices;
    if (arc.points.empty()) return vertices;
    vertices.reserve(arc.points.size() * 2);
    const float count = static_cast<float>(arc.points.size());
    const float step = thrown_div(thrown_sub(1.0f, 0.1f), count);
    float a = 1.0f;
    const auto level = [](float f) { return static_cast<std::int32_t>(thrown_mul(f, 128.0f)); };
    for (const CombatPoint& p : arc.points) {
        const std::int32_t alpha = level(a);
        vertices.push_back(
            {vec_sub(p, arc.half_width), level(0.3f), level(0.6f), level(0.3f), alpha});
        vertices.push_back(
            {vec_add(arc.half_width, p), level(0.3f), level(0.6f), level(0.3f), alpha});
        a = thrown_sub(a, step);
    }
    return vertices;
}

std::optional<ThrownItemDraw> thrown_item_draw(const ThrownItem& item, const WeaponRecord& record) {
    if (item.done != 0) return std::nullopt;
    ThrownItemDraw draw;
    draw.position = item.orientation[3];
    draw.model = weapon_record_i32(record, weapon_field::kSkeletonPartHandle);
    if (draw.model == 0) draw.model = weapon_record_i32(record, weapon_field::kModelHandle);
    if (draw.model != 0) draw.orientation = item.orientation;
    return draw;
}

ThrownModelBounds thrown_item_bounds(const WeaponRecord& record,
                                     const std::optional<ThrownModelBounds>& loaded) {
    if (weapon_record_u32(record, weapon_field::kModelHandle) != 0) {
        if (!loaded) throw std::runtime_error("0025ac20: a loaded +13c model without its bounds");
        return *loaded;
    }
    constexpr float kBig = 3.4028235e38f;
    return {kBig, kBig, kBig, -kBig, -kBig, -kBig};
}

}  // namespace tovik
