#include "zh_rotation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <xmmintrin.h>

#include "console_float.h"
#include "float_lanes.h"
#include "ordinary_lanes.h"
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

// Zero, or a normal finite value.
bool zero_or_normal(float v) {
    const std::uint32_t doubled = std::bit_cast<std::uint32_t>(v) << 1;
    return doubled == 0 || doubled - 0x01000000u < 0xFE000000u;
}

// 0, 1 or 2 when (x, y, z) is exactly +1 on that axis and +0 on the others
// (a -0 would change the signs of the zeros below), else -1.
int unit_axis(float x, float y, float z) {
    const std::uint32_t bits[3] = {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y),
                                   std::bit_cast<std::uint32_t>(z)};
    for (int axis = 0; axis < 3; ++axis) {
        if (bits[axis] == 0x3F800000u && bits[(axis + 1) % 3] == 0 && bits[(axis + 2) % 3] == 0)
            return axis;
    }
    return -1;
}

// The general matrix below about a unit axis, with the sine and cosine zero
// or normal: every step then stays zero or normal (1 - c is zero or at least
// 2^-24, (1 - c) + c is near 1), so no check would change it, and the
// products with the axis' exact ones and zeros are worked out: t x 1 = t,
// t x 0 = +0 (t = 1 - c is never negative), s x 0 a zero of s's sign, which
// added to or taken from +0 gives +0. What is left is t + c on the diagonal
// at the axis, +0 + c at the other two, and s + 0 and 0 - s off it.
//
// The rows are made whole in registers and stored whole: made a float at a
// time on the stack, each was read back whole before its four stores had
// landed, and the load waited for them (a stall of a dozen cycles a row).
[[gnu::always_inline]] inline void unit_axis_matrix(ZhMatrix& out, int axis, float s, float c) {
    const float t = 1.0f - c;
    const float along = t + c;
    const float across = 0.0f + c;
    const float positive = s + 0.0f;
    const float negative = 0.0f - s;
    __m128 r0, r1, r2;
    switch (axis) {
    case 0:
        r0 = _mm_set_ss(along);
        r1 = _mm_setr_ps(0.0f, across, positive, 0.0f);
        r2 = _mm_setr_ps(0.0f, negative, across, 0.0f);
        break;
    case 1:
        r0 = _mm_setr_ps(across, 0.0f, negative, 0.0f);
        r1 = _mm_setr_ps(0.0f, along, 0.0f, 0.0f);
        r2 = _mm_setr_ps(positive, 0.0f, across, 0.0f);
        break;
    default:
        r0 = _mm_setr_ps(across, positive, 0.0f, 0.0f);
        r1 = _mm_setr_ps(negative, across, 0.0f, 0.0f);
        r2 = _mm_setr_ps(0.0f, 0.0f, along, 0.0f);
        break;
    }
    _mm_storeu_ps(out[0].data(), r0);
    _mm_storeu_ps(out[1].data(), r1);
    _mm_storeu_ps(out[2].data(), r2);
    _mm_storeu_ps(out[3].data(), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace

namespace {

// The general matrix about (x, y, z) by the sine s and cosine c.
ZhMatrix general_axis_matrix(float x, float y, float z, float s, float c) {
    return ni_checked_fast([&](auto& ck) {
        const float t = ck(1.0f - c);
        const float txy = ck(ck(t * x) * y);
        const float tyz = ck(ck(t * y) * z);
        const float tzx = ck(ck(t * z) * x);
        const float m00 = ck(ck(ck(x * x) * t) + c);
        const float m11 = ck(ck(ck(y * y) * t) + c);
        const float m22 = ck(ck(ck(z * z) * t) + c);
        const float sz = ck(s * z);
        const float sy = ck(s * y);
        const float sx = ck(s * x);
        ZhMatrix m;
        m[0] = {m00, ck(sz + txy), ck(tzx - sy), 0.0f};
        m[1] = {ck(txy - sz), m11, ck(sx + tyz), 0.0f};
        m[2] = {ck(sy + tzx), ck(tyz - sx), m22, 0.0f};
        m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
        return m;
    });
}

}  // namespace

ZhMatrix& zh_axis_angle_matrix(ZhMatrix& out, float x, float y, float z, float angle) {
    const float s = zh_math::sinf(angle);
    const float c = zh_math::cosf(angle);
    // Most callers turn about one of the axes.
    if (zero_or_normal(s) && zero_or_normal(c)) {
        const int axis = unit_axis(x, y, z);
        if (axis >= 0) {
            unit_axis_matrix(out, axis, s, c);
            return out;
        }
    }
    out = general_axis_matrix(x, y, z, s, c);
    return out;
}

ZhMatrix& zh_unit_axis_angle_matrix(ZhMatrix& out, int axis, float angle) {
    const float s = zh_math::sinf(angle);
    const float c = zh_math::cosf(angle);
    if (zero_or_normal(s) && zero_or_normal(c)) [[likely]] {
        unit_axis_matrix(out, axis, s, c);
        return out;
    }
    const float x = axis == 0 ? 1.0f : 0.0f, y = axis == 1 ? 1.0f : 0.0f, z = axis == 2 ? 1.0f : 0.0f;
    out = general_axis_matrix(x, y, z, s, c);
    return out;
}

namespace {

// Zero, or a magnitude from 2^-51 to 2^62. When every operand of a row
// product is ordinary, each product is zero or from 2^-102 to 2^124, a sum
// of four stays finite, and every product and partial sum is a multiple of
// 2^-125 and so zero or normal: no step would change under the check, and
// the plain sums are the checked ones bit for bit. outside_bit gives 1 for
// an operand that is not ordinary (2^-51 is 0x26000000, 2^62 0x5E800000),
// without a branch. The plain path is forced inline: as calls, these small
// pieces cost more than the arithmetic they guard.
[[gnu::always_inline]] inline std::uint32_t outside_bit(float x) {
    std::uint32_t magnitude;
    std::memcpy(&magnitude, &x, sizeof magnitude);
    magnitude &= 0x7FFFFFFFu;
    return static_cast<std::uint32_t>(magnitude - 0x26000000u > 0x5E800000u - 0x26000000u) &
           static_cast<std::uint32_t>(magnitude != 0);
}

[[gnu::always_inline]] inline std::uint32_t outside_bits(const ZhVector& v) {
    return outside_bit(v[0]) | outside_bit(v[1]) | outside_bit(v[2]) | outside_bit(v[3]);
}

[[gnu::always_inline]] inline bool all_ordinary(const ZhVector& v) {
    return outside_bits(v) == 0;
}

[[gnu::always_inline]] inline bool all_ordinary(const ZhMatrix& m) {
    return (outside_bits(m[0]) | outside_bits(m[1]) | outside_bits(m[2]) | outside_bits(m[3])) == 0;
}

// Each row's x, y and z times r's rows, every step checked.
void rotate_rows_checked(ZhMatrix& q, const ZhMatrix& r) {
    for (auto& row : q) {
        float turned[3];
        for (int j = 0; j < 3; ++j) {
            const float first = ni_checked(row[0] * r[0][j]);
            const float second = ni_checked(row[1] * r[1][j] + first);
            turned[j] = ni_checked(row[2] * r[2][j] + second);
        }
        row[0] = turned[0];
        row[1] = turned[1];
        row[2] = turned[2];
    }
}

[[gnu::always_inline]] inline ZhVector plain_transform(const ZhVector& p, const ZhMatrix& m) {
    ZhVector t;
    for (int j = 0; j < 4; ++j)
        t[j] = ((p[0] * m[0][j] + p[1] * m[1][j]) + p[2] * m[2][j]) + p[3] * m[3][j];
    return t;
}

ZhVector checked_transform(const ZhVector& p, const ZhMatrix& m) {
    ZhVector t;
    for (int j = 0; j < 4; ++j) {
        float sum = ni_checked(p[0] * m[0][j]);
        sum = ni_checked(p[1] * m[1][j] + sum);
        sum = ni_checked(p[2] * m[2][j] + sum);
        t[j] = ni_checked(p[3] * m[3][j] + sum);
    }
    return t;
}

}  // namespace

namespace {

using Lanes = FastLanes;

// outside_bit's test on four lanes at once, as the lanes' sign bits.
[[gnu::always_inline]] inline Lanes::I outside_signs(const float* row) {
    return outside_ordinary_signs<Lanes>(Lanes::load(row));
}

// The plain rows: each row's x, y and z times r's rows, summed in
// rotate_rows_checked's order, four columns at once (the fourth is left out).
void rotate_rows_lanes(ZhMatrix& q, const ZhMatrix& r) {
    const Lanes::V r0 = Lanes::load(r[0].data());
    const Lanes::V r1 = Lanes::load(r[1].data());
    const Lanes::V r2 = Lanes::load(r[2].data());
    for (auto& row : q) {
        Lanes::V t = Lanes::mul(Lanes::splat(row[0]), r0);
        t = Lanes::add(Lanes::mul(Lanes::splat(row[1]), r1), t);
        t = Lanes::add(Lanes::mul(Lanes::splat(row[2]), r2), t);
        alignas(16) float turned[4];
        Lanes::store(turned, t);
        row[0] = turned[0];
        row[1] = turned[1];
        row[2] = turned[2];
    }
}

}  // namespace

void zh_rotate_rows(ZhMatrix& q, const ZhMatrix& r) {
    // Three terms of ordinary operands stay normal or zero and finite, as
    // four do (all_ordinary above); the w column takes no part (the sign
    // bits of lanes 0 to 2 are bits 3, 7 and 11 of the byte mask).
    Lanes::I outside =
        Lanes::or_i(outside_signs(r[0].data()),
                    Lanes::or_i(outside_signs(r[1].data()), outside_signs(r[2].data())));
    for (const ZhVector& row : q) outside = Lanes::or_i(outside, outside_signs(row.data()));
    const bool ordinary = (Lanes::byte_mask(outside) & 0x888) == 0;
    if (ordinary) [[likely]] {
        rotate_rows_lanes(q, r);
        return;
    }
    rotate_rows_checked(q, r);
}

namespace {

// An axis matrix's rows 0..2, as unit_axis_matrix makes them, in lanes, and
// the values they hold beside their zeros.
struct AxisRows {
    Lanes::V row[3];
    Lanes::V values;
};

// Lanes 0..2 take lanes L0..L2 of v, or +0 for 4; lane 3 is +0.
template <int L0, int L1, int L2>
[[gnu::always_inline]] inline Lanes::V pick(Lanes::V v) {
    constexpr int order = (L0 & 3) | (L1 & 3) << 2 | (L2 & 3) << 4;
    const Lanes::V picked = Lanes::as_float(Lanes::shuffle_i32<order>(Lanes::as_int(v)));
    return Lanes::bit_and(picked,
                          Lanes::bits(L0 < 4 ? ~0u : 0u, L1 < 4 ? ~0u : 0u, L2 < 4 ? ~0u : 0u, 0u));
}

// The values lie in one register (along, across, positive, negative) and
// each row is picked from it. The values' lanes 0..2 are what the ordinary
// test reads: the negative sine's magnitude is the sine's, or zero.
[[gnu::always_inline]] inline AxisRows unit_axis_lanes(int axis, float s, float c) {
    const float t = 1.0f - c;
    const float along = t + c;
    const float across = 0.0f + c;
    const float positive = s + 0.0f;
    const float negative = 0.0f - s;
    const Lanes::V v = Lanes::set(along, across, positive, negative);
    constexpr int kAlong = 0, kAcross = 1, kPositive = 2, kNegative = 3, kZero = 4;
    switch (axis) {
        case 0:
            return {{pick<kAlong, kZero, kZero>(v), pick<kZero, kAcross, kPositive>(v),
                     pick<kZero, kNegative, kAcross>(v)},
                    v};
        case 1:
            return {{pick<kAcross, kZero, kNegative>(v), pick<kZero, kAlong, kZero>(v),
                     pick<kPositive, kZero, kAcross>(v)},
                    v};
        default:
            return {{pick<kAcross, kPositive, kZero>(v), pick<kNegative, kAcross, kZero>(v),
                     pick<kZero, kZero, kAlong>(v)},
                    v};
    }
}

// One row of rotate_rows_lanes held in lanes, the same sums in the same
// order. The fourth lane of every row it turns here is +0 (rows 0..2 of an
// axis matrix), and keeps that.
[[gnu::always_inline]] inline Lanes::V turn_row(Lanes::V row, const AxisRows& r) {
    Lanes::V t = Lanes::mul(Lanes::broadcast<0>(row), r.row[0]);
    t = Lanes::add(Lanes::mul(Lanes::broadcast<1>(row), r.row[1]), t);
    t = Lanes::add(Lanes::mul(Lanes::broadcast<2>(row), r.row[2]), t);
    return Lanes::bit_and(t, Lanes::bits(~0u, ~0u, ~0u, 0u));
}

// Written out row by row, so the rows stay in registers.
[[gnu::always_inline]] inline AxisRows turn_rows(const AxisRows& q, const AxisRows& r) {
    return {{turn_row(q.row[0], r), turn_row(q.row[1], r), turn_row(q.row[2], r)},
            Lanes::splat(0.0f)};
}

std::array<ZhVector, 3> euler_rows_through_matrices(float x, float y, float z) {
    ZhMatrix m, turn;
    zh_unit_axis_angle_matrix(m, 0, x);
    zh_rotate_rows(m, zh_unit_axis_angle_matrix(turn, 1, y));
    zh_rotate_rows(m, zh_unit_axis_angle_matrix(turn, 2, z));
    return {m[0], m[1], m[2]};
}

// outside_ordinary_signs for the range from 2^-25 (0x33000000) to 2^31
// (0x4F000000), zero included.
[[gnu::always_inline]] inline Lanes::I outside_near_one_signs(Lanes::V v) {
    const Lanes::I least = Lanes::splat_i(0x33000000);
    const Lanes::I magnitude = Lanes::and_i(Lanes::as_int(v), Lanes::splat_i(0x7FFFFFFF));
    const Lanes::I zero = Lanes::shift_right_i32<31>(Lanes::sub_i32(magnitude, Lanes::splat_i(1)));
    const Lanes::I lifted = Lanes::or_i(magnitude, Lanes::and_i(zero, least));
    return Lanes::or_i(Lanes::sub_i32(lifted, least),
                       Lanes::sub_i32(Lanes::splat_i(0x4F000000), lifted));
}

}  // namespace

// The three matrices and both products are kept in registers: built in a
// matrix on the stack, each row written a float at a time or a product's
// result written three floats and read back whole, every row read waited
// on stores still in flight.
//
// The registers' path is taken when every value of the three axis matrices
// is zero or of magnitude 2^-25 to 2^31. They are then ordinary, so a sine
// or cosine among them is zero or normal and takes the unit axis matrix,
// and the first product's operands take zh_rotate_rows' plain lanes. Each
// element of that product is one product of two such values beside exact
// zeros (the X matrix's rows each meet one non-zero of a Y matrix column),
// so it is zero or of magnitude 2^-50 to 2^62: ordinary too, and the second
// product takes the plain lanes as well. Any other angles take the
// matrices' own path.
std::array<ZhVector, 3> zh_euler_rows(float x, float y, float z) {
    const float sx = zh_math::sinf(x), cx = zh_math::cosf(x);
    const float sy = zh_math::sinf(y), cy = zh_math::cosf(y);
    const float sz = zh_math::sinf(z), cz = zh_math::cosf(z);
    // A denormal cosine is `across` itself and a denormal sine `positive`,
    // so the values' test also refuses every angle the unit matrices would.
    const AxisRows about_x = unit_axis_lanes(0, sx, cx);
    const AxisRows about_y = unit_axis_lanes(1, sy, cy);
    const AxisRows about_z = unit_axis_lanes(2, sz, cz);
    const Lanes::I outside = Lanes::or_i(outside_near_one_signs(about_x.values),
                                         Lanes::or_i(outside_near_one_signs(about_y.values),
                                                     outside_near_one_signs(about_z.values)));
    if ((Lanes::byte_mask(outside) & 0x888) == 0) [[likely]] {
        const AxisRows rows = turn_rows(turn_rows(about_x, about_y), about_z);
        std::array<ZhVector, 3> out;
        Lanes::store(out[0].data(), rows.row[0]);
        Lanes::store(out[1].data(), rows.row[1]);
        Lanes::store(out[2].data(), rows.row[2]);
        return out;
    }
    return euler_rows_through_matrices(x, y, z);
}

ZhVector ni_transform_point(const ZhVector& p, const ZhMatrix& m) {
    if (all_ordinary(p) && all_ordinary(m)) [[likely]]
        return plain_transform(p, m);
    return checked_transform(p, m);
}

ZhMatrix ni_multiply_rows(const ZhMatrix& a, const ZhMatrix& b) {
    ZhMatrix out;
    if (all_ordinary(a) && all_ordinary(b)) [[likely]] {
        for (int i = 0; i < 4; ++i) out[i] = plain_transform(a[i], b);
        return out;
    }
    for (int i = 0; i < 4; ++i) out[i] = checked_transform(a[i], b);
    return out;
}

}  // namespace tovik
