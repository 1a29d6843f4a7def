#include "camera_rotation.h"

#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {

float checked(float v) {
    if (!std::isfinite(v)) throw std::runtime_error("Camera rig requires finite arithmetic");
    return v;
}

float add(float a, float b) {
    return checked(a + b);
}
float sub(float a, float b) {
    return checked(a - b);
}
float mul(float a, float b) {
    return checked(a * b);
}

}  // namespace

std::array<Float4, 3> camera_rotation_matrix(const Float4& q) {
    const float x = checked(q[0]), y = checked(q[1]), z = checked(q[2]), w = checked(q[3]);
    const float x2 = add(x, x), y2 = add(y, y), z2 = add(z, z), w2 = add(w, w);
    const float xx = mul(x, x2), yy = mul(y, y2), zz = mul(z, z2);
    const float xy = mul(x, y2), xz = mul(x, z2), yz = mul(y, z2);
    const float xw = mul(x, w2), yw = mul(y, w2), zw = mul(z, w2);
    return {{{sub(sub(1.0f, yy), zz), add(xy, zw), sub(xz, yw), 0.0f},
             {sub(xy, zw), sub(sub(1.0f, xx), zz), add(yz, xw), 0.0f},
             {add(xz, yw), sub(yz, xw), sub(sub(1.0f, xx), yy), 0.0f}}};
}

}  // namespace tovik
