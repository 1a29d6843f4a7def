#pragma once
// The rotation basis of a unit quaternion (x, y, z, w), the doubled factor
// formed first ((2x) y, (2z) w, ...): rows 0-2 of the row-vector matrix, which
// are columns 0-2 of the column-vector matrix stored the same way. Each
// caller passes its own checked operations (`add`, `sub`, `mul`), so the one
// formula serves the finite-only pose blend and the normal-or-zero pose matrix.

#include <array>

namespace tovik {

template <typename Ops>
std::array<float, 12> quaternion_basis(float x, float y, float z, float w, const Ops& ops) {
    const float dx = ops.add(x, x), dy = ops.add(y, y), dz = ops.add(z, z);
    const float xx = ops.mul(dx, x), xy = ops.mul(dx, y), xz = ops.mul(dx, z);
    const float xw = ops.mul(dx, w), yy = ops.mul(dy, y), yz = ops.mul(dy, z);
    const float yw = ops.mul(dy, w), zz = ops.mul(dz, z), zw = ops.mul(dz, w);
    return {ops.sub(ops.sub(1.0f, yy), zz),
            ops.add(zw, xy),
            ops.sub(xz, yw),
            0.0f,
            ops.sub(xy, zw),
            ops.sub(ops.sub(1.0f, xx), zz),
            ops.add(xw, yz),
            0.0f,
            ops.add(yw, xz),
            ops.sub(yz, xw),
            ops.sub(ops.sub(1.0f, xx), yy),
            0.0f};
}

}  // namespace tovik
