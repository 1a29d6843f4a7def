#include "throw_arc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "combat_world.h"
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
        const float carried = thrown_flush(thrown_flush(current[i] * 2.0f, bad) - previous[i], bad);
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

// Whether a value is a finite multiple of 2^-126 as far as its exponent
// shows: zero, or at least 2^-103 in magnitude (so its last place is 2^-126
// or coarser). Sums, differences and doublings of such values are such
// values again: the exact result is a multiple of 2^-126, and either it is
// below 2^-103 and fits in the 24 bits as it is, or it rounds to a float
// whose last place is 2^-126 or coarser. A nonzero one is therefore never
// denormal.
std::uint32_t arc_coarse(float value) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    return static_cast<std::uint32_t>(magnitude == 0 ||
                                      (magnitude >= 0x0C000000u && magnitude < 0x7F800000u));
}

std::uint32_t arc_finite(float value) {
    return static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(value) & 0x7F800000u) !=
                                      0x7F800000u);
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

// The plain chain of the arc (see throw_arc_points): the last point, the one
// before it, the pull and the last step's rise (w unused).
struct PlainArcChain {
    CombatPoint near;
    CombatPoint far;
    CombatPoint pull;
    float rise;
};

// Writes up to `room` points after the chain's last one, counting them in
// `count`; true when the arc ended with the last of them. Out of line, so
// that the chain stays in registers whatever the caller around it calls.
[[gnu::noinline]] bool step_plain_arc(PlainArcChain& chain, CombatPoint* out, std::size_t room,
                                      float end_height, std::size_t& count) {
    // Lane by lane: the chain's values stay in registers.
    float near_x = chain.near[0], near_y = chain.near[1], near_z = chain.near[2];
    float far_x = chain.far[0], far_y = chain.far[1], far_z = chain.far[2];
    const float pull_x = chain.pull[0], pull_y = chain.pull[1], pull_z = chain.pull[2];
    float rise = chain.rise;
    bool ended = false;
    std::size_t written = 0;
    while (written < room) {
        const float next_x = pull_x + (near_x * 2.0f - far_x);
        const float next_y = pull_y + (near_y * 2.0f - far_y);
        const float next_z = pull_z + (near_z * 2.0f - far_z);
        rise = next_z - near_z;
        far_x = near_x;
        far_y = near_y;
        far_z = near_z;
        near_x = next_x;
        near_y = next_y;
        near_z = next_z;
        out[written++] = {next_x, next_y, next_z, 1.0f};
        if (rise < 0.0f && end_height >= next_z) {
            ended = true;
            break;
        }
    }
    // The ends are the points written last (the chain's own values are not
    // kept past the loop, which leaves them to the loop alone).
    if (written >= 2) {
        chain.far = out[written - 2];
        chain.near = out[written - 1];
    } else if (written == 1) {
        chain.far = chain.near;
        chain.near = out[0];
    }
    chain.rise = rise;
    count += written;
    return ended;
}

bool plain_arc_finite(const PlainArcChain& chain) {
    return (arc_finite(chain.near[0]) & arc_finite(chain.near[1]) & arc_finite(chain.near[2]) &
            arc_finite(chain.rise)) != 0;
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
    // gives whenever no value of a step is denormal or nonfinite.
    //
    // No value of x, y or z is ever denormal when the start, the point before
    // it and the pull are coarse (arc_coarse): every value of the chain is
    // then a sum, difference or doubling of coarse values, so coarse itself.
    // Nor can a nonfinite value go unseen: a lane that overflows stays
    // infinite or NaN at every later step (doubling, adding and subtracting
    // keep it so, and a step's rise only overflows when its far end is
    // beyond half the largest float, whose doubling overflows at the next
    // step), so testing the last point and its rise when the arc ends tells
    // whether any step was nonfinite. The checked arithmetic would have
    // raised the same error at that step, and the arc is not handed out.
    // The chain itself runs with no test beside it.
    //
    // A step's w is never kept (every point gets w 1), only checked: the
    // first step's carries the start's w at both ends, the second's at its
    // far end, and every later one has 1 at both ends, so all of them are
    // checked here at once. A start, point before it or pull that is not
    // coarse, or a w test that fails, checks every step from the start.
    std::uint32_t plain = 1;
    for (int i = 0; i < 3; ++i)
        plain &= arc_coarse(start[i]) & arc_coarse(previous[i]) & arc_coarse(pull[i]);
    {
        std::uint32_t w_unusual = 0;
        const float first = thrown_flush(start[3] * 2.0f, w_unusual) - previous[3];
        const float second = 2.0f - start[3];
        for (const float carried : {first, second, 1.0f})
            w_unusual |= arc_unusual(carried) | arc_unusual(pull[3] + carried);
        plain &= static_cast<std::uint32_t>(w_unusual == 0);
    }
    if (plain == 0) {
        checked_steps();
        return arc;
    }
    PlainArcChain chain{{current[0], current[1], current[2], 1.0f},
                        {previous[0], previous[1], previous[2], 1.0f},
                        {pull[0], pull[1], pull[2], 0.0f},
                        0.0f};
    // The points are written into room made ahead, so that the chain runs
    // without a call that would take its values out of the registers.
    std::size_t count = arc.points.size();
    for (;;) {
        const std::size_t room =
            std::min(std::max(arc.points.capacity(), count + 1), kThrowArcMaxPoints);
        arc.points.resize(room);
        const bool ended =
            step_plain_arc(chain, arc.points.data() + count, room - count, end_height, count);
        if (!ended && count < kThrowArcMaxPoints) continue;
        arc.points.resize(count);
        if (!plain_arc_finite(chain)) thrown_float_nonfinite();
        if (ended) return arc;
        // The list is full and the arc has not ended: its next step is the
        // 100001st point, which the checked arithmetic tests first.
        CombatPoint spare{};
        std::size_t one = 0;
        step_plain_arc(chain, &spare, 1, end_height, one);
        if (!plain_arc_finite(chain)) thrown_float_nonfinite();
        throw std::runtime_error("Throw arc preview (0025cdc0): no end after 100000 steps");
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

ProjectileFlight projectile_flight_state(const ThrownItem& item, const WeaponRecord& record) {
    ProjectileFlight flight;
    const std::optional<ThrownItemDraw> draw = thrown_item_draw(item, record);
    if (!draw) return flight;
    flight.drawn = true;
    flight.model = static_cast<std::uint32_t>(draw->model);
    flight.palette.fill(console_matrix(draw->orientation));
    flight.position = {draw->position[0], draw->position[1], draw->position[2], draw->position[3]};
    return flight;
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
