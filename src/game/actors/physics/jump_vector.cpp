/*
 * Rotates a vector by a quaternion in two written-out products, passing the arithmetic through a
 * CheckedArithmetic whose error text the caller chooses. The operand order is fixed by hand, since
 * float sums change in the last bits when regrouped.
 */
#include "jump_vector.h"

namespace tovik {

std::array<float, 4> rotate_jump_vector_checked(const CheckedArithmetic& k,
                                                const std::array<float, 4>& v,
                                                const std::array<float, 4>& q) {
    k.check(v);
    k.check(q);
    const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    const float vx = v[0], vy = v[1], vz = v[2];
    const float a = k.sub(k.add(k.mul(qw, vx), k.mul(vz, qy)), k.mul(qz, vy));
    const float b = k.sub(k.add(k.mul(qw, vy), k.mul(vx, qz)), k.mul(qx, vz));
    const float c = k.sub(k.add(k.mul(qw, vz), k.mul(vy, qx)), k.mul(qy, vx));
    // a, b, c and d are q times v with v's w taken as 0; d is the scalar part. The second product
    // multiplies by the conjugate, and q is not normalized, so a q of length 2 scales the vector
    // by 4.
    const float d =
        k.sub(k.sub(k.sub(k.mul(qw, 0.0f), k.mul(vz, qz)), k.mul(vy, qy)), k.mul(vx, qx));
    const float nx = -qx, ny = -qy, nz = -qz;
    const float x = k.sub(k.add(k.mul(nx, d), k.add(k.mul(qw, a), k.mul(nz, b))), k.mul(ny, c));
    const float y = k.sub(k.add(k.mul(ny, d), k.add(k.mul(qw, b), k.mul(nx, c))), k.mul(nz, a));
    const float z = k.sub(k.add(k.mul(nz, d), k.add(k.mul(qw, c), k.mul(ny, a))), k.mul(nx, b));
    return {x, y, z, v[3]};
}

std::array<float, 4> rotate_jump_vector(const std::array<float, 4>& v,
                                        const std::array<float, 4>& q) {
    static const CheckedArithmetic kRunningJump{"Actor running jump: nonfinite arithmetic", true};
    return rotate_jump_vector_checked(kRunningJump, v, q);
}

}  // namespace tovik
