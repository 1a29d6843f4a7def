#include "checked_arithmetic.h"

#include <cmath>
#include <stdexcept>

#include "ordinary_lanes.h"

namespace tovik {

float CheckedArithmetic::unusual(float v) const {
    if (!std::isfinite(v)) throw std::runtime_error(message);
    if (v != 0.0f && !std::isnormal(v)) {
        if (!flush_subnormal) throw std::runtime_error(message);
        return std::copysign(0.0f, v);
    }
    return v;
}

Float4 CheckedArithmetic::check(const Float4& a) const {
    return {(*this)(a[0]), (*this)(a[1]), (*this)(a[2]), (*this)(a[3])};
}
namespace {

using Lanes = FastLanes;

// Whether every lane of both is zero or of a magnitude from 2^-51 up to
// 2^62: their sums, differences and products are then exact zeros or
// normal finite values, which no check changes, so one lane operation gives
// the checked steps' bits. The physical frame makes thousands of these an
// actor, nearly all of ordinary values.
[[gnu::always_inline]] inline bool ordinary_pair(Lanes::V a, Lanes::V b) {
    return !any_outside_ordinary<Lanes>(
        Lanes::or_i(outside_ordinary_signs<Lanes>(a), outside_ordinary_signs<Lanes>(b)));
}

Float4 stored(Lanes::V v) {
    Float4 out{};
    Lanes::store(out.data(), v);
    return out;
}

}  // namespace

Float4 CheckedArithmetic::add(const Float4& a, const Float4& b) const {
    const Lanes::V va = Lanes::load(a.data());
    const Lanes::V vb = Lanes::load(b.data());
    if (ordinary_pair(va, vb)) [[likely]]
        return stored(Lanes::add(va, vb));
    return {add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2]), add(a[3], b[3])};
}
Float4 CheckedArithmetic::sub(const Float4& a, const Float4& b) const {
    const Lanes::V va = Lanes::load(a.data());
    const Lanes::V vb = Lanes::load(b.data());
    if (ordinary_pair(va, vb)) [[likely]]
        return stored(Lanes::sub(va, vb));
    return {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2]), sub(a[3], b[3])};
}
Float4 CheckedArithmetic::scale(const Float4& a, float s) const {
    const Lanes::V va = Lanes::load(a.data());
    const Lanes::V vs = Lanes::splat(s);
    if (ordinary_pair(va, vs)) [[likely]]
        return stored(Lanes::mul(va, vs));
    return {mul(a[0], s), mul(a[1], s), mul(a[2], s), mul(a[3], s)};
}
Float4 CheckedArithmetic::blend(const Float4& a, const Float4& b, float t) const {
    Float4 out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = sub(add(add(a[i], 0.0f), mul(b[i], t)), mul(a[i], t));
    return out;
}

Float4 CheckedArithmetic::product(const Float4& p, const Float4& q) const {
    // Ordinary operands (zero, or magnitudes from 2^-51 up to 2^62: nearly
    // every rotation and offset) keep each of these products and sums of
    // four zero or normal, so no check could fail or flush: the plain
    // arithmetic in the same order gives the same bits.
    const Lanes::I outside = Lanes::or_i(outside_ordinary_signs<Lanes>(Lanes::load(p.data())),
                                         outside_ordinary_signs<Lanes>(Lanes::load(q.data())));
    if (!any_outside_ordinary<Lanes>(outside)) [[likely]] {
        return {((p[1] * q[2] + p[0] * q[3]) + q[0] * p[3]) - q[1] * p[2],
                ((p[2] * q[0] + p[1] * q[3]) + q[1] * p[3]) - q[2] * p[0],
                ((p[0] * q[1] + p[2] * q[3]) + q[2] * p[3]) - q[0] * p[1],
                ((p[3] * q[3] - p[2] * q[2]) - p[1] * q[1]) - p[0] * q[0]};
    }
    return {sub(add(add(mul(p[1], q[2]), mul(p[0], q[3])), mul(q[0], p[3])), mul(q[1], p[2])),
            sub(add(add(mul(p[2], q[0]), mul(p[1], q[3])), mul(q[1], p[3])), mul(q[2], p[0])),
            sub(add(add(mul(p[0], q[1]), mul(p[2], q[3])), mul(q[2], p[3])), mul(q[0], p[1])),
            sub(sub(sub(mul(p[3], q[3]), mul(p[2], q[2])), mul(p[1], q[1])), mul(p[0], q[0]))};
}
Float4 CheckedArithmetic::conjugate(const Float4& q) const {
    return {(*this)(-q[0]), (*this)(-q[1]), (*this)(-q[2]), (*this)(q[3])};
}
Float4 CheckedArithmetic::rotate(const Float4& q, const Float4& v) const {
    const Float4 turned = product(product(q, {v[0], v[1], v[2], 0.0f}), conjugate(q));
    return {turned[0], turned[1], turned[2], (*this)(v[3])};
}

}  // namespace tovik
