/*
 * Places a camera around the focus of a takedown and builds its matrix. takedown_camera picks a
 * heading and height, from the attacker if there is one, and carries that offset through the
 * victim's axes to an unclipped position. A line of sight query from the focus to that point then
 * decides whether the camera is pulled in. look_at takes its direction from the unclipped point,
 * so pulling the camera in does not turn the view.
 */
#include "takedown_camera.h"

#include <cmath>
#include <stdexcept>

#include "guarded_float.h"
#include "guarded_frames.h"
#include "heading_rotation.h"
#include "melee.h"
#include "zh_math.h"

namespace tovik {
namespace {

using T = GuardedFloat<takedown_flush>;

constexpr float kTenDegrees = 0.17453292f;  // 0.017453292 x 10
constexpr float kDistance = 10.0f;
constexpr float kHeightWithoutAttacker = 2.5f;
constexpr float kLargest = 3.4028235e38f;

float length3(const CombatPoint& v) {
    const float squared =
        T::add(T::add(T::mul(v[0], v[0]), T::mul(v[1], v[1])), T::mul(v[2], v[2]));
    return takedown_flush(std::sqrt(std::fabs(squared)));
}

std::array<float, 3> normalized(float x, float y, float z) {
    const float scale = takedown_flush(console_divide(1.0f, length3({x, y, z, 0.0f})));
    return {T::mul(x, scale), T::mul(y, scale), T::mul(z, scale)};
}

std::array<float, 3> takedown_camera_cross(const std::array<float, 3>& a,
                                           const std::array<float, 3>& b) {
    return {T::sub(T::mul(a[1], b[2]), T::mul(a[2], b[1])),
            T::sub(T::mul(a[2], b[0]), T::mul(a[0], b[2])),
            T::sub(T::mul(a[0], b[1]), T::mul(a[1], b[0]))};
}

CombatMatrix look_at(const CombatPoint& focus, const CombatPoint& unclipped,
                     const CombatPoint& position) {
    CombatPoint d{};
    for (std::size_t k = 0; k < 4; ++k) d[k] = T::sub(focus[k], unclipped[k]);
    const CombatPoint last{position[0], position[1], position[2], 1.0f};
    // Eyes at the focus itself have no direction to normalize, so the axes stay unrotated.
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f)
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, last}};
    const std::array<float, 3> forward = normalized(d[0], d[1], d[2]);
    std::array<float, 3> right{};
    // This is the offset crossed with the z axis, which keeps right level. An offset of (0, 10, 0)
    // gives right (1, 0, 0) and up (0, 0, 1); swapping the operands of the cross below would point
    // up downwards.
    if (d[0] != 0.0f || d[1] != 0.0f || std::fabs(d[2]) < 0.707f)
        right = normalized(d[1], T::sub(0.0f, d[0]), 0.0f);
    else  // straight up or down: cross with the x axis
        right = normalized(0.0f, d[2], T::sub(0.0f, d[1]));
    const std::array<float, 3> up = takedown_camera_cross(right, forward);
    return {{{right[0], right[1], right[2], 0.0f},
             {forward[0], forward[1], forward[2], d[3]},
             {up[0], up[1], up[2], 0.0f},
             last}};
}

}  // namespace

TakedownCamera takedown_camera(std::uint64_t victim, const CombatPoint& focus,
                               const CombatMatrix& victim_root, const TakedownLos& los,
                               const std::optional<TakedownAttacker>& attacker) {
    if (!los)
        throw std::runtime_error(
            "Takedown camera: the LOS service (003caa50(004ffb50, 004ea0b0) virtual +c) is not "
            "hosted");
    TakedownCamera camera;
    camera.focus = focus;

    float heading = kTenDegrees;
    float height = kHeightWithoutAttacker;
    if (attacker) {
        CombatPoint offset{};
        for (std::size_t k = 0; k < 3; ++k) offset[k] = T::sub(attacker->position[k], focus[k]);
        const float distance = length3(offset);
        // Law of sines for a triangle with ten degrees opposite the attacker's distance and b
        // opposite the ten-unit side; the heading uses the third angle. At distance 5, s is about
        // 0.347 and b about 20.3 degrees, which leaves 149.7 to add to the attacker's heading.
        const float s = takedown_flush(console_divide(
            T::mul(takedown_flush(zh_math::sinf(kTenDegrees)), kDistance), distance));
        const float b = std::fabs(s) > 1.0f ? kLargest : takedown_flush(zh_math::asinf(s));
        heading = T::add(attacker->heading, T::sub(3.1415927f, T::add(b, kTenDegrees)));
        // Scales the height difference from the attacker's distance to the camera's: a root 1
        // above the attacker at distance 5 gives a height of 2.
        height = takedown_flush(console_divide(
            T::mul(T::sub(attacker->victim_root[2], attacker->position[2]), kDistance), distance));
    }

    const std::array<std::array<float, 4>, 3> turn = heading_rotation(heading);
    const CombatMatrix rotation{{turn[0], turn[1], turn[2], {0.0f, 0.0f, 0.0f, 1.0f}}};
    // The victim's axes are kept but the focus replaces the root's position, so the offset is
    // measured from the focus. The heading turn must come first, as it acts in those axes.
    const CombatMatrix frame{{victim_root[0], victim_root[1], victim_root[2], focus}};
    const CombatPoint unclipped = guarded_row_times<T>(
        guarded_row_times<T>({0.0f, kDistance, height, 1.0f}, rotation), frame);

    camera.request.from = {focus[0], focus[1], focus[2], 1.0f};
    for (std::size_t k = 0; k < 3; ++k) camera.request.delta[k] = T::sub(unclipped[k], focus[k]);
    camera.request.delta[3] = 0.0f;
    camera.request.exclusions = {victim, 0};
    camera.request.flags = 4;  // the query mode of the shot
    camera.result = los(camera.request);

    // Stopping short keeps a ninth of the gap before the wall: with the focus at 0 and the hit at
    // 4.5, the camera lands at 4.
    if (camera.result.hit != 0) {
        // Eight ninths of the way from the head to the wall.
        for (std::size_t k = 0; k < 4; ++k)
            camera.position[k] =
                T::mul(T::add(focus[k], T::mul(8.0f, camera.result.point[k])), 0.11111111f);
    } else {
        camera.position = unclipped;
    }
    camera.matrix = look_at(focus, unclipped, camera.position);
    return camera;
}

}  // namespace tovik
