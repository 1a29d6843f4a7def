#pragma once
// Short chains of float products and sums in the lanes with the checks their
// checked forms make, and the same bits.
//
// The operands a short chain of float products and sums can take without a
// check of each step: zero, or a magnitude from 2^-51 up to 2^62. Products of
// two such values lie in [2^-102, 2^124) and are multiples of 2^-125, and so
// are sums of up to four of them, so every step of a dot product of four
// terms is an exact zero or a normal finite value: a routine that checks each
// step for a normal-or-zero result may take the plain lanes whenever its
// operands pass, and gives the same bits.

#include "float_lanes.h"

namespace tovik {

// The test on four lanes at once, as the lanes' sign bits: a zero magnitude
// is first made 2^-51's, then a magnitude below 2^-51 or from 2^62 up leaves
// one of the two differences negative. Integer lanes, so the answer does not
// depend on how the processor treats denormal operands.
template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::I outside_ordinary_signs(typename Lanes::V v) {
    const typename Lanes::I least = Lanes::splat_i(0x26000000);
    const typename Lanes::I magnitude =
        Lanes::and_i(Lanes::as_int(v), Lanes::splat_i(0x7FFFFFFF));
    const typename Lanes::I zero =
        Lanes::template shift_right_i32<31>(Lanes::sub_i32(magnitude, Lanes::splat_i(1)));
    const typename Lanes::I lifted = Lanes::or_i(magnitude, Lanes::and_i(zero, least));
    return Lanes::or_i(Lanes::sub_i32(lifted, least),
                       Lanes::sub_i32(Lanes::splat_i(0x5E800000), lifted));
}

// Whether some lane of `signs` (outside_ordinary_signs, or-ed) is outside.
template <class Lanes>
[[gnu::always_inline]] inline bool any_outside_ordinary(typename Lanes::I signs) {
    return (Lanes::byte_mask(signs) & 0x8888) != 0;
}

// One row of a product in the lanes: ((w[0] b0 + w[1] b1) + w[2] b2) + w[3] b3,
// one IEEE operation a lane, so each lane has the bits of the same sum worked
// out alone.
template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::V row_product(const float* w, typename Lanes::V b0,
                                                            typename Lanes::V b1,
                                                            typename Lanes::V b2,
                                                            typename Lanes::V b3) {
    typename Lanes::V sum =
        Lanes::add(Lanes::mul(Lanes::splat(w[0]), b0), Lanes::mul(Lanes::splat(w[1]), b1));
    sum = Lanes::add(sum, Lanes::mul(Lanes::splat(w[2]), b2));
    return Lanes::add(sum, Lanes::mul(Lanes::splat(w[3]), b3));
}

// Negative in the lanes whose value is infinite or NaN (its magnitude past
// the largest finite float's). The test reads the bits, so a processor that
// reads denormals as zero answers the same.
template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::I nonfinite_signs(typename Lanes::V v) {
    const typename Lanes::I magnitude = Lanes::and_i(Lanes::as_int(v), Lanes::splat_i(0x7FFFFFFF));
    return Lanes::sub_i32(Lanes::splat_i(0x7F7FFFFF), magnitude);
}

// The four rows of a 4x4 product in the lanes, for matrices laid out as
// sixteen floats: out row i is row_product of weights + 4i over the four
// floats of `basis` from 0, 4, 8 and 12. Whether every result is finite: with
// no division, a product or sum that overflows or is NaN leaves every later
// value of its chain infinite or NaN, so finite results mean every step was;
// `out` is written only then.
template <class Lanes>
[[gnu::always_inline]] inline bool finite_row_products(const float* weights, const float* basis,
                                                       float* out) {
    const typename Lanes::V b0 = Lanes::load(basis);
    const typename Lanes::V b1 = Lanes::load(basis + 4);
    const typename Lanes::V b2 = Lanes::load(basis + 8);
    const typename Lanes::V b3 = Lanes::load(basis + 12);
    typename Lanes::V rows[4];
    typename Lanes::I outside = Lanes::splat_i(0);
    for (int i = 0; i < 4; ++i) {
        rows[i] = row_product<Lanes>(weights + 4 * i, b0, b1, b2, b3);
        outside = Lanes::or_i(outside, nonfinite_signs<Lanes>(rows[i]));
    }
    if ((Lanes::byte_mask(outside) & 0x8888) != 0) return false;
    for (int i = 0; i < 4; ++i) Lanes::store(out + 4 * i, rows[i]);
    return true;
}

}  // namespace tovik
