#include "zh_rotation.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "zh_math.h"

namespace tovik {

void ni_raise(std::string_view text) {
    std::string message = "NI event object: ";
    message += text;
    throw std::runtime_error(message);
}

namespace ni_float_detail {
void raise_nonfinite() {
    ni_raise("nonfinite arithmetic");
}
}  // namespace ni_float_detail

std::int32_t ni_cvt_w_s(float x) {
    if (std::isnan(x)) ni_raise("cvt.w.s of NaN");
    return cvt_w_s(x);
}

float ni_divide(float a, float b) {
    if (b == 0.0f) ni_raise("division by zero");
    return ni_checked(a / b);
}

float ni_wx_difference(float a, float b, std::string_view routine) {
    if (!std::isfinite(a) || !std::isfinite(b))
        ni_raise(std::string(routine) + ": nonfinite beam operand");
    const float d = a - b;
    if (std::fpclassify(d) == FP_SUBNORMAL)
        ni_raise(std::string(routine) + ": denormal difference (WX zero flag not established)");
    if (d == 0.0f && std::signbit(d))
        ni_raise(std::string(routine) + ": -0 difference (WX sign flag not established)");
    return d;
}

std::uint8_t ni_outcode(std::span<const float, 3> a, std::span<const float, 3> b,
                        std::string_view routine) {
    std::uint8_t bits = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (ni_wx_difference(a[axis], b[axis], routine) < 0.0f) bits |= 0x80u >> axis;
    }
    return bits;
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

ZhVector ni_transform_point(const ZhVector& p, const ZhMatrix& m) {
    ZhVector out;
    for (int j = 0; j < 4; ++j) {
        float t = ni_checked(p[0] * m[0][j]);
        t = ni_checked(p[1] * m[1][j] + t);
        t = ni_checked(p[2] * m[2][j] + t);
        out[j] = ni_checked(p[3] * m[3][j] + t);
    }
    return out;
}

ZhMatrix ni_multiply_rows(const ZhMatrix& a, const ZhMatrix& b) {
    ZhMatrix out;
    for (int i = 0; i < 4; ++i) out[i] = ni_transform_point(a[i], b);
    return out;
}

}  // namespace tovik
