/*
 * Decides whether and where a moving actor meets the long axis of a box, and with which heading
 * and action it jumps. The early returns hand back an answer whose valid flag is still 0; the flag
 * is set last, once both the crossing and the side have been accepted. The crossing is solved in x
 * and y alone, and z follows from the place on the segment.
 */
#include "running_jump.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "jump_vector.h"
#include "zh_math.h"

namespace tovik {
namespace {

const CheckedArithmetic kJump{"Actor running jump: nonfinite arithmetic", true};

using Vec = std::array<float, 4>;

// Row vector times matrix, so row 3 is added in proportion to p's w.
Vec place(const Vec& p, const std::array<std::array<float, 4>, 4>& m) {
    Vec out{};
    for (int i = 0; i < 4; ++i)
        out[i] =
            kJump.add(kJump.mul(p[3], m[3][i]),
                      kJump.add(kJump.mul(p[2], m[2][i]),
                                kJump.add(kJump.mul(p[1], m[1][i]), kJump.mul(p[0], m[0][i]))));
    return out;
}

// 0 z + (a.x b.y + (-a.y) b.x): the horizontal cross product the jump uses.
float cross(const Vec& n, const Vec& s) {
    return kJump.add(kJump.mul(0.0f, s[2]),
                     kJump.add(kJump.mul(n[0], s[1]), kJump.mul(-n[1], s[0])));
}

}  // namespace

RunningJumpAnswer find_running_jump(const JumpZoneMessage& message, const RunningJumpInput& input,
                                    const JumpZoneGeometry& geometry) {
    RunningJumpAnswer answer;
    const bool player = input.override_player == 0 && input.player_driven != 0;
    if (player || (input.previous_frame_flags & 0x2u) == 0 || input.action == 2 ||
        input.action == 4 || input.action == 5 || message.zone_kind != 6 || geometry.found == 0)
        return answer;

    Vec c{};
    Vec e{};
    const bool ordered = geometry.box_max[0] >= geometry.box_min[0];
    for (int i = 0; i < 3; ++i) {
        c[i] = kJump.mul(kJump.add(geometry.box_min[i], geometry.box_max[i]), 0.5f);
        if (ordered) e[i] = kJump.sub(geometry.box_max[i], geometry.box_min[i]);
    }
    // Gives the centre a w of 1, so that place() applies the translation row in full to both
    // segment ends.
    c[3] = kJump.mul(kJump.add(1.0f, 1.0f), 0.5f);
    // Equal extents go to x first, then y. If box_max x is below box_min x, the extents all stay 0
    // and x is taken.
    const float longest = std::max(std::max(e[2], e[1]), e[0]);
    int axis = -1;
    if (longest == e[0])
        axis = 0;
    else if (longest == e[1])
        axis = 1;
    else if (longest == e[2])
        axis = 2;
    Vec a = c, b = c;
    if (axis >= 0) {
        a[axis] = geometry.box_min[axis];
        b[axis] = geometry.box_max[axis];
    }
    if (geometry.has_placement != 0) {
        a = place(a, geometry.placement);
        b = place(b, geometry.placement);
    }

    const Vec r = rotate_jump_vector(input.move_input, input.rotation);
    const float squared =
        kJump.add(kJump.mul(0.0f, 0.0f), kJump.add(kJump.mul(r[1], r[1]), kJump.mul(r[0], r[0])));
    // Without horizontal movement n is 0 whatever the factor, hence den is 0 and no jump is found.
    const float factor = squared == 0.0f ? std::numeric_limits<float>::max()
                                         : kJump.div(1.0f, kJump(std::sqrt(std::fabs(squared))));
    const Vec n{kJump.mul(r[0], factor), kJump.mul(r[1], factor), kJump.mul(0.0f, factor), 0.0f};

    const Vec s = kJump.sub(b, a);
    const Vec rel = kJump.sub(input.position, a);
    // Solves a + t s = position + k n for t = num / den. With n = (0, 1), s = (4, 0) and rel = (1,
    // -2.5), den = -4 and num = -1, which flip to 4 and 1, so t = 0.25.
    float den = cross(n, s);
    float num = cross(n, rel);
    if (den < 0.0f) {
        den = -den;
        num = -num;
    }
    // Once den is positive this tests t within 0..1 before dividing; den = 0 means the movement is
    // parallel to the segment or absent.
    if (num < 0.0f || den < num || den == 0.0f) return answer;
    const float t = kJump.div(num, den);
    const Vec q = kJump.add(a, kJump.scale(s, t));
    const Vec ahead = kJump.sub(q, input.position);
    const float along = kJump.add(kJump.mul(0.0f, ahead[2]),
                                  kJump.add(kJump.mul(n[1], ahead[1]), kJump.mul(n[0], ahead[0])));
    if (!(along > 0.0f)) return answer;

    if (message.side == 2) {
        // The segment's perpendicular, turned round if it points against the movement. Heading 0
        // is +y and grows towards -x: p = (0, 4) gives 0.
        Vec p{-s[1], s[0], 0.0f, 0.0f};
        const float turn = kJump.add(kJump.mul(n[2], 0.0f),
                                     kJump.add(kJump.mul(n[1], s[0]), kJump.mul(n[0], -s[1])));
        if (turn < 0.0f) p = kJump.sub(Vec{0, 0, 0, 0}, p);
        answer.heading = kJump(zh_math::atan2f(-p[0], p[1]));
        answer.jump_action = 22;
    } else if (message.side == 1) {
        answer.heading = 1.0f;
        answer.jump_action = 21;
    } else {
        throw std::runtime_error(
            "Actor action 0x17: jump-zone side other than 1/2 (the original sends an uninitialized "
            "action)");
    }
    answer.take_off = {q[0], q[1], q[2]};
    answer.valid = 1;
    return answer;
}

}  // namespace tovik
