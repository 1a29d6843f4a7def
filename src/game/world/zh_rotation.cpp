#include "zh_rotation.h"

#include <cmath>
#include <stdexcept>

#include "zh_math.h"

namespace tovik {

float ni_checked(float x) {
    if (!std::isfinite(x)) throw std::runtime_error("NI event object: nonfinite arithmetic");
    if (std::fpclassify(x) == FP_SUBNORMAL) return std::signbit(x) ? -0.0f : 0.0f;
    return x;
}

namespace {

float product(float a, float b) {
    return ni_checked(a * b);
}
float sum(float a, float b) {
    return ni_checked(a + b);
}
float difference(float a, float b) {
    return ni_checked(a - b);
}

}  // namespace

ZhMatrix& zh_axis_angle_matrix(ZhMatrix& out, float x, float y, float z, float angle) {
    const float s = zh_math::sinf(angle);
    const float c = zh_math::cosf(angle);
    const float t = difference(1.0f, c);
    const float txy = product(product(t, x), y);
    const float tyz = product(product(t, y), z);
    const float tzx = product(product(t, z), x);
    const float m00 = sum(product(product(x, x), t), c);
    const float m11 = sum(product(product(y, y), t), c);
    const float m22 = sum(product(product(z, z), t), c);
    const float sz = product(s, z);
    const float sy = product(s, y);
    const float sx = product(s, x);
    out[0] = {m00, sum(sz, txy), difference(tzx, sy), 0.0f};
    out[1] = {difference(txy, sz), m11, sum(sx, tyz), 0.0f};
    out[2] = {sum(sy, tzx), difference(tyz, sx), m22, 0.0f};
    out[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return out;
}

void zh_rotate_rows(ZhMatrix& q, const ZhMatrix& r) {
    for (auto& row : q) {
        std::array<float, 3> out{};
        for (int j = 0; j < 3; ++j) {
            const float first = product(row[0], r[0][j]);
            const float second = sum(row[1] * r[1][j], first);
            out[j] = sum(row[2] * r[2][j], second);
        }
        row[0] = out[0];
        row[1] = out[1];
        row[2] = out[2];
    }
}

}  // namespace tovik
