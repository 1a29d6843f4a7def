#include "throw_arc.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "projectile_flight.h"

namespace tovik {

namespace {

// One checked step of the arc, every operation through thrown_float: the
// point after `current`, and the height it gained.
struct ArcStep {
    CombatPoint next;
    float rise;
};
ArcStep checked_arc_step(const CombatPoint& current, const CombatPoint& previous,
                         const CombatPoint& pull) {
    // The step's arithmetic is checked as a run: a nonfinite value still
    // raises before the point is kept.
    std::uint32_t bad = 0;
    ArcStep step{};
    for (int i = 0; i < 4; ++i) {
        const float carried =
            thrown_flush(thrown_flush(current[i] * 2.0f, bad) - previous[i], bad);
        step.next[i] = thrown_flush(pull[i] + carried, bad);
    }
    thrown_check_run(bad);
    step.rise = thrown_sub(step.next[2], current[2]);
    return step;
}

// Whether thrown_float would change or refuse the value: a nonzero denormal
// or a nonfinite one. With the sign shifted out, adding 2^24 takes the
// nonfinite values below 2^24, zero to 2^24 and the denormals just above it,
// and every normal value to 2^25 or more.
std::uint32_t arc_unusual(float value) {
    const std::uint32_t shifted = (std::bit_cast<std::uint32_t>(value) << 1) + 0x01000000u;
    return static_cast<std::uint32_t>(shifted < 0x02000000u) &
           static_cast<std::uint32_t>(shifted != 0x01000000u);
}

}  // namespace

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
    // The pull of gravity is the same every step.
    std::uint32_t bad = 0;
    CombatPoint pull{};
    for (int i = 0; i < 4; ++i) pull[i] = thrown_flush(g[i] * dt_squared, bad);
    thrown_check_run(bad);
    const auto keep = [&arc](const CombatPoint& point) {
        arc.points.push_back(point);
        if (arc.points.size() > kThrowArcMaxPoints)
            throw std::runtime_error("Throw arc preview (0025cdc0): no end after 100000 steps");
    };
    const auto checked_steps = [&](int count) {
        for (int k = 0; k != count; ++k) {
            const ArcStep step = checked_arc_step(current, previous, pull);
            previous = current;
            current = {step.next[0], step.next[1], step.next[2], 1.0f};
            keep(current);
            if (step.rise < 0.0f && end_height >= step.next[2]) return true;
        }
        return false;
    };
    // The first two steps checked: they carry the start's w (and the start
    // itself may be anything).
    if (checked_steps(2)) return arc;
    // From here on w is 1 at both ends of a step, so every step's w is the
    // same value, checked once; without the pull the lane stays at 1.
    std::uint32_t w_bad = 0;
    thrown_flush(pull[3] + thrown_flush(thrown_flush(2.0f, w_bad) - 1.0f, w_bad), w_bad);
    const CombatPoint level_pull{pull[0], pull[1], pull[2], 0.0f};
    // The steps in plain arithmetic: that is what the checked arithmetic
    // gives whenever no value of a step is denormal or nonfinite, which the
    // test beside the chain confirms (the points are normal or zero, so a
    // doubled one cannot be denormal, and overflows only into a nonfinite
    // sum). The points form one dependency chain, so the test is kept off
    // it, and all four lanes take the same operations so that a step can run
    // as one vector operation each. From the first step failing the test on,
    // every step is checked.
    while (w_bad == 0) {
        CombatPoint carried, next;
        std::uint32_t unusual = 0;
        for (int i = 0; i < 4; ++i) {
            carried[i] = current[i] * 2.0f - previous[i];
            next[i] = level_pull[i] + carried[i];
            unusual |= arc_unusual(carried[i]) | arc_unusual(next[i]);
        }
        const float rise = next[2] - current[2];
        if ((unusual | arc_unusual(rise)) != 0) break;
        previous = current;
        current = next;
        keep(current);
        if (rise < 0.0f && end_height >= next[2]) return arc;
    }
    checked_steps(-1);
    return arc;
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
