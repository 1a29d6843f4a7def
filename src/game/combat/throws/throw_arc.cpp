#include "throw_arc.h"

#include <algorithm>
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

// Whether a pull is neither an exact zero nor at least 2^-100 in magnitude.
std::uint32_t arc_small_pull(float value) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(value) << 1;
    return static_cast<std::uint32_t>(magnitude != 0 && magnitude < (0x0D800000u << 1));
}

// How many points the arc will have, a few more rather than fewer. The
// height after k steps is z + k·d + p·k(k + 1)/2 (d the first step's rise
// without the pull, p the pull), and the arc ends at the first step that
// goes down to the end height or below: the larger root of that quadratic,
// or the first step down when the arc never comes up to the end height.
// Rounding in the steps moves the end by a step at most; an arc that does
// not come down (no pull downward) starts with the room of an ordinary one.
std::size_t arc_point_estimate(float start_z, float previous_z, float pull_z, float end_height) {
    constexpr std::size_t kOrdinary = 64;
    const double p = pull_z;
    if (!(p < 0.0)) return kOrdinary;
    const double d = static_cast<double>(start_z) - static_cast<double>(previous_z);
    const double a = p / 2.0;
    const double b = d + p / 2.0;
    const double c = static_cast<double>(start_z) - static_cast<double>(end_height);
    const double discriminant = b * b - 4.0 * a * c;
    double steps = -d / p;  // the first step down
    if (discriminant >= 0.0) steps = std::max(steps, (-b - std::sqrt(discriminant)) / (2.0 * a));
    if (!(steps < static_cast<double>(kThrowArcMaxPoints))) return kThrowArcMaxPoints + 1;
    return static_cast<std::size_t>(std::max(steps, 0.0)) + 4;
}

}  // namespace

ThrowArc throw_arc_points(const CombatPoint& start, const CombatPoint& half_width,
                          const CombatPoint& velocity, const CombatPoint& gravity,
                          float end_height) {
    ThrowArc arc;
    arc.half_width = half_width;
    const float dt = thrown_div(1.0f, 10.0f);
    const float dt_squared = thrown_mul(dt, dt);
    CombatPoint previous = vec_sub(start, vec_scale(velocity, dt));
    CombatPoint g{};
    for (int i = 0; i < 4; ++i) g[i] = thrown_add(gravity[i], 0.0f);
    CombatPoint current = start;
    // The pull of gravity is the same every step.
    std::uint32_t bad = 0;
    CombatPoint pull{};
    for (int i = 0; i < 4; ++i) pull[i] = thrown_flush(g[i] * dt_squared, bad);
    thrown_check_run(bad);
    // The point list is the arc's one allocation, sized from the height the
    // steps follow.
    arc.points.reserve(arc_point_estimate(start[2], previous[2], pull[2], end_height));
    arc.points.push_back(start);
    const auto keep = [&arc](const CombatPoint& point) {
        arc.points.push_back(point);
        if (arc.points.size() > kThrowArcMaxPoints)
            throw std::runtime_error("Throw arc preview (0025cdc0): no end after 100000 steps");
    };
    // Every operation checked, until the arc ends.
    const auto checked_steps = [&] {
        for (;;) {
            const ArcStep step = checked_arc_step(current, previous, pull);
            previous = current;
            current = {step.next[0], step.next[1], step.next[2], 1.0f};
            keep(current);
            if (step.rise < 0.0f && end_height >= step.next[2]) return;
        }
    };
    // The steps in plain arithmetic: that is what the checked arithmetic
    // gives whenever no value of a step is denormal or nonfinite, which the
    // test beside the chain confirms (the points are normal or zero, so a
    // doubled one cannot be denormal, and overflows only into a nonfinite
    // sum). The points form one dependency chain, so the test is kept off
    // it, and all four lanes take the same operations so that a step can run
    // as one vector operation each.
    //
    // A step's w is never kept (every point gets w 1), only checked: the
    // first step's carries the start's w at both ends, the second's at its
    // far end, and every later one has 1 at both ends, so all of them are
    // checked here at once and the chain runs with 1 in both w lanes. From
    // the first step failing a test on, every step is checked; a w test (or
    // a start that is not normal or zero: the start may be anything) that
    // fails checks them all from the start.
    //
    // Only a step's far end needs its test when each lane of the pull is an
    // exact zero or at least 2^-100: the doubled point of a finite step is
    // normal, zero or infinite (and an infinity reaches the far end), and a
    // carried difference that the checked arithmetic would flush is either
    // the far end itself (no pull) or below half a unit of the pull, which
    // it then leaves as it is, as the flushed zero does.
    std::uint32_t w_unusual = 0;
    for (int i = 0; i < 3; ++i) w_unusual |= arc_unusual(start[i]) | arc_small_pull(pull[i]);
    {
        const float first = thrown_flush(start[3] * 2.0f, w_unusual) - previous[3];
        const float second = 2.0f - start[3];
        for (const float carried : {first, second, 1.0f})
            w_unusual |= arc_unusual(carried) | arc_unusual(pull[3] + carried);
    }
    if (w_unusual != 0) {
        checked_steps();
        return arc;
    }
    const CombatPoint level_pull{pull[0], pull[1], pull[2], 0.0f};
    // The chain's own copies, which the checked steps' references do not
    // pin to memory.
    CombatPoint near{current[0], current[1], current[2], 1.0f};
    CombatPoint far{previous[0], previous[1], previous[2], 1.0f};
    std::size_t steps = 0;
    for (;; ++steps) {
        CombatPoint next;
        std::uint32_t unusual = 0;
        for (int i = 0; i < 4; ++i) {
            next[i] = level_pull[i] + (near[i] * 2.0f - far[i]);
            unusual |= arc_unusual(next[i]);
        }
        const float rise = next[2] - near[2];
        if ((unusual | arc_unusual(rise)) != 0) break;
        far = near;
        near = next;
        keep(next);
        if (rise < 0.0f && end_height >= next[2]) return arc;
    }
    // The checked steps carry on from the real ends of the last step.
    if (steps >= 2) {
        current = near;
        previous = far;
    } else if (steps == 1) {
        current = near;
        previous = start;
    }
    checked_steps();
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
