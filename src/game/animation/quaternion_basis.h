#pragma once
// The rotation basis of a unit quaternion (x, y, z, w), the doubled factor
// formed first ((2x) y, (2z) w, ...): rows 0-2 of the row-vector matrix, which
// are columns 0-2 of the column-vector matrix stored the same way. Each
// caller passes its own checked operations (`add`, `sub`, `mul`), so the one
// formula serves the finite-only pose blend and the normal-or-zero pose matrix.

#include <array>

namespace tovik {

// Writes the twelve values to out[0..11] one by one, so a caller can form
// them in place.
template <typename Ops>
void quaternion_basis_into(float x, float y, float z, float w, const Ops& ops, float* out) {
    const float dx = ops.add(x, x), dy = ops.add(y, y), dz = ops.add(z, z);
    const float xx = ops.mul(dx, x), xy = ops.mul(dx, y), xz = ops.mul(dx, z);
    const float xw = ops.mul(dx, w), yy = ops.mul(dy, y), yz = ops.mul(dy, z);
    const float yw = ops.mul(dy, w), zz = ops.mul(dz, z), zw = ops.mul(dz, w);
    out[0] = ops.sub(ops.sub(1.0f, yy), zz);
    out[1] = ops.add(zw, xy);
    out[2] = ops.sub(xz, yw);
    out[3] = 0.0f;
    out[4] = ops.sub(xy, zw);
    out[5] = ops.sub(ops.sub(1.0f, xx), zz);
    out[6] = ops.add(xw, yz);
    out[7] = 0.0f;
    out[8] = ops.add(yw, xz);
    out[9] = ops.sub(yz, xw);
    out[10] = ops.sub(ops.sub(1.0f, xx), yy);
    out[11] = 0.0f;
}

template <typename Ops>
std::array<float, 12> quaternion_basis(float x, float y, float z, float w, const Ops& ops) {
    std::array<float, 12> out;
    quaternion_basis_into(x, y, z, w, ops, out.data());
    return out;
}

}  // namespace tovik
