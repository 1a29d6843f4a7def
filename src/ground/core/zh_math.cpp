/*
 * Evaluates inverse trigonometric, trigonometric and power functions in single-precision steps
 * that flush denormals, so the order and grouping of the steps is part of the result and must not
 * be rearranged. The public functions sort their argument by its bit pattern, throw
 * std::runtime_error for input they refuse, and then run a polynomial kernel. Sine, cosine and
 * tangent first pass larger arguments to rem_pio2f, which hands the largest to kernel_rem_pio2f;
 * both return a remainder as a value y0 with a small tail y1, plus the count of quarter turns
 * removed. No state is kept between calls.
 */
#include "zh_math.h"

#include "console_float.h"
#include "zh_math_two_over_pi.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik::zh_math {
namespace {

// ---------------------------------------------------------------------------
// Bit helpers and the console's arithmetic under short names, so that the
// routines below read like the formulas they evaluate.

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::int32_t sbits(float v) { return std::bit_cast<std::int32_t>(v); }
float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }
float h(std::uint32_t b) { return from_bits(b); }  // a constant by its pattern
// Patterns without the sign bit order like the magnitudes they encode, with infinity at 0x7F800000
// and NaNs above it. The range tests therefore compare integers, which the thread's denormal
// settings cannot affect.
std::uint32_t mag(float v) { return bits(v) & 0x7FFFFFFFu; }
bool negative(float v) { return (bits(v) & 0x80000000u) != 0; }
bool nonfinite(float v) { return mag(v) >= 0x7F800000u; }
// Zeros and denormals take the zero branches of the special-case tests.
bool counts_as_zero(float v) { return mag(v) <= 0x007FFFFFu; }
// Leaves 12 significant bits of a normal value, so the product of two such values fits in 24 bits
// and is exact. The split-precision steps below depend on that.
float clear_low12(float v) { return from_bits(bits(v) & 0xFFFFF000u); }
// Flips the bit on zeros too: neg of +0 is -0, whereas subtracting +0 from +0 gives +0.
float neg(float v) { return from_bits(bits(v) ^ 0x80000000u); }
float fabs_bits(float v) { return from_bits(mag(v)); }

float add(float a, float b) { return add_flush_denormal(a, b); }
float sub(float a, float b) { return sub_flush_denormal(a, b); }
float mul(float a, float b) { return mul_flush_denormal(a, b); }
float dv(float a, float b) { return div_flush_denormal(a, b); }

// ((c0 z + c1) z + c2) ... + cn for constants given by their patterns from
// the highest power down, every step flushed; unrolled at compile time.
template <typename... Rest>
float horner(float z, std::uint32_t highest, Rest... rest) {
    // The fold runs left to right, so horner(z, a, b, c) is (a z + b) z + c. Product and sum are
    // rounded separately; a fused step would change low bits.
    float p = h(highest);
    ((p = add(mul(p, z), h(rest))), ...);
    return p;
}

[[noreturn]] void refuse(const std::string& message) { throw std::runtime_error(message); }

constexpr std::uint32_t kFltMax = 0x7F7FFFFFu;

// ---------------------------------------------------------------------------
// acosf and asinf share the rational approximation R(z) = A(z) / B(z).

constexpr std::uint32_t a0 = 0x3E2AAAAAu, a1 = 0xBEA6B08Fu, a2 = 0x3E4E0AA8u,
                        a3 = 0xBD241146u, a4 = 0x3A4F7F04u, a5 = 0x3811EF08u;
constexpr std::uint32_t b1 = 0xC019D138u, b2 = 0x4001572Cu, b3 = 0xBF303360u,
                        b4 = 0x3D9DC62Du;
constexpr std::uint32_t asin_pi = 0x40490FDAu, pio2_hi = 0x3FC90FDAu,
                        pio2_lo = 0x33A22168u, pio4_hi = 0x3F490FDAu;

// A has no constant term while B has the constant 1, so the ratio vanishes with z and is close to
// a0 z for small z.
float poly_a(float z) { return mul(horner(z, a5, a4, a3, a2, a1, a0), z); }

float poly_b(float z) { return add(mul(horner(z, b4, b3, b2, b1), z), 1.0f); }

float ratio_r(float z) { return dv(poly_a(z), poly_b(z)); }

// ---------------------------------------------------------------------------
// atanf core: the argument is finite or an infinity (taken as a large value).

constexpr std::uint32_t atanhi[4] = {0x3EED6338u, 0x3F490FDAu, 0x3F7B985Du, 0x3FC90FDAu};
// atanhi[id] + atanlo[id] is the arc tangent of the reference point that atan_core reduced
// against: 0.5, 1, 1.5 and infinity for id 0 to 3.
constexpr std::uint32_t atanlo[4] = {0x31AC3769u, 0x33222167u, 0x33140FB4u, 0x33A22168u};
constexpr std::uint32_t aT[11] = {0x3EAAAAABu, 0xBE4CCCCCu, 0x3E124924u, 0xBDE38E38u,
                                  0x3DBA2E6Eu, 0xBD9D8795u, 0x3D886B34u, 0xBD6EF16Au,
                                  0x3D4BDA59u, 0xBD15A221u, 0x3C8569D7u};

// Uses atan(a) = atan(c) + atan((a - c) / (1 + a c)) with a reference point c near a, so the
// polynomial only sees a small argument. For x = 2 the point is 1.5 and the reduced argument is
// 0.5 / 4 = 0.125.
float atan_core(float x) {
    const std::uint32_t ix = mag(x);
    const bool x_negative = sbits(x) < 0;
    int id;
    // From 2^34 on, the distance to pi/2 is far below the last bit of the result, so the constant
    // alone is returned with the sign of x.
    if (ix >= 0x50800000u) {
        if (ix > 0x7F800000u) {
            refuse("atanf NaN");
        }
        return x_negative ? sub(neg(h(atanhi[3])), h(atanlo[3]))
                          : add(h(atanhi[3]), h(atanlo[3]));
    }
    if (ix < 0x3EE00000u) {
        // Below 2^-29 the cubic term is lost in rounding; returning x also keeps the sign of a
        // zero.
        if (ix < 0x31000000u) {
            return x;
        }
        // Marks that no reference angle is to be added. x keeps its sign here, since the series is
        // odd; the other ranges work on |x| and restore the sign at the end.
        id = -1;
    } else {
        const float a = fabs_bits(x);
        if (ix < 0x3F980000u) {
            if (ix < 0x3F300000u) {
                id = 0;
                // The formula for c = 0.5 with numerator and denominator doubled.
                x = dv(sub(mul(2.0f, a), 1.0f), add(2.0f, a));
            } else {
                id = 1;
                x = dv(sub(a, 1.0f), add(a, 1.0f));
            }
        } else if (ix < 0x401C0000u) {
            id = 2;
            x = dv(sub(a, 1.5f), add(1.0f, mul(1.5f, a)));
        } else {
            id = 3;
            // The limit of the formula for c growing without bound: atan(a) = pi/2 + atan(-1 / a).
            x = dv(-1.0f, a);
        }
    }
    const float z = mul(x, x);
    const float w = mul(z, z);
    // The series in z is split into its even and odd coefficients, each a polynomial in w = z z; s
    // is their sum, and x s is what the series takes off x.
    const float s1 = mul(horner(w, aT[10], aT[8], aT[6], aT[4], aT[2], aT[0]), z);
    const float s2 = mul(horner(w, aT[9], aT[7], aT[5], aT[3], aT[1]), w);
    const float s = add(s1, s2);
    if (id < 0) {
        return sub(x, mul(x, s));
    }
    // The small parts are combined first and the large reference angle comes last, so their low
    // bits survive until the final rounding.
    const float r = sub(h(atanhi[id]), sub(sub(mul(x, s), h(atanlo[id])), x));
    return x_negative ? neg(r) : r;
}

// ---------------------------------------------------------------------------
// Kernels of cosine, sine and tangent on [-pi/4, pi/4] (x + y, y the tail).

constexpr std::uint32_t C[6] = {0x3D2AAAAAu, 0xBAB60B60u, 0x37D00D00u,
                                0xB493F27Bu, 0x310F74F5u, 0xAD47D74Eu};
constexpr std::uint32_t S[6] = {0xBE2AAAAAu, 0x3C088889u, 0xB9500D01u,
                                0x3638EF1Au, 0xB2D72F34u, 0x2F2EC9D2u};
constexpr std::uint32_t T[13] = {0x3EAAAAABu, 0x3E088889u, 0x3D5D0DD1u, 0x3CB327A3u,
                                 0x3C11371Eu, 0x3B6B6916u, 0x3ABEDE47u, 0x3A1A26C7u,
                                 0x398137B8u, 0x38A3F445u, 0x3895C07Au, 0xB79BAE5Eu,
                                 0x37D95384u};
constexpr std::uint32_t tan_pio4 = 0x3F490FDAu, tan_pio4lo = 0x33222167u;

// Computes 1 - z/2 + z r - x y, where x y is the first-order effect of the tail on the cosine.
float kernel_cos(float x, float y) {
    const std::uint32_t ix = mag(x);
    // Below 2^-27, x x / 2 is too small to move 1.
    if (ix < 0x32000000u) {
        return 1.0f;
    }
    const float z = mul(x, x);
    const float r = mul(horner(z, C[5], C[4], C[3], C[2], C[1], C[0]), z);
    const float tail = sub(mul(z, r), mul(x, y));
    if (ix < 0x3E99999Au) {
        return sub(1.0f, sub(mul(0.5f, z), tail));
    }
    // qx is about |x| / 4 (two off the exponent field), capped for larger x. Taking it out of 1
    // first leaves only a small difference to subtract: for x = 0.5, qx is 0.125, equal to z/2,
    // and 0.875 needs only the tail added.
    const float qx = ix > 0x3F480000u ? h(0x3E900000u) : from_bits(ix - 0x01000000u);
    return sub(sub(1.0f, qx), sub(sub(mul(0.5f, z), qx), tail));
}

// iy = 0 says that y is zero and may be ignored; any other value includes the tail.
float kernel_sin(float x, float y, int iy) {
    if (mag(x) < 0x32000000u) {
        return x;
    }
    const float z = mul(x, x);
    const float v = mul(z, x);
    const float r = horner(z, S[5], S[4], S[3], S[2], S[1]);
    if (iy == 0) {
        return add(x, mul(v, add(h(S[0]), mul(z, r))));
    }
    // The tail enters as y (1 - z/2), the sine's slope at x to two terms, grouped so that the
    // small pieces are added before x.
    return sub(x, sub(sub(mul(z, sub(mul(0.5f, y), mul(v, r))), y), mul(v, h(S[0]))));
}

// The two kernels for an argument from 2^-12 to pi/4 with no tail, the
// sine's and cosine's direct range: z = x x is at least 2^-24, each
// polynomial term is many times its neighbour, and what is taken from 1 stays
// well below it, so no step meets a denormal, an overflow or a sum small
// enough for the flushing to act (a sum of two such floats is zero or at
// least 2^-60), and the plain steps are the flushed ones bit for bit under any
// control bits. Checked over every float of the range, both signs.
constexpr std::uint32_t kPlainKernelLeast = 0x39800000u;  // 2^-12

template <typename... Rest>
float plain_horner(float z, std::uint32_t highest, Rest... rest) {
    // Product and sum must each be rounded here as well; contracting them into one fused step
    // would part this from horner.
    float p = h(highest);
    ((p = p * z + h(rest)), ...);
    return p;
}

float plain_kernel_cos(float x) {
    const std::uint32_t ix = mag(x);
    const float z = x * x;
    const float r = plain_horner(z, C[5], C[4], C[3], C[2], C[1], C[0]) * z;
    // The product with zero stands where kernel_cos has x y, which keeps the two functions
    // comparable step for step; z r is not zero in this range, so the value is unaffected.
    const float tail = z * r - x * 0.0f;
    if (ix < 0x3E99999Au) {
        return 1.0f - (0.5f * z - tail);
    }
    const float qx = ix > 0x3F480000u ? h(0x3E900000u) : from_bits(ix - 0x01000000u);
    return (1.0f - qx) - ((0.5f * z - qx) - tail);
}

float plain_kernel_sin(float x) {
    const float z = x * x;
    const float v = z * x;
    const float r = plain_horner(z, S[5], S[4], S[3], S[2], S[1]);
    return x + v * (h(S[0]) + z * r);
}

// Returns tan(x + y) for k = 1 and -1 / tan(x + y) for k = -1, the two forms tanf needs for even
// and odd quadrants.
float kernel_tan(float x, float y, int k) {
    const bool x_negative = sbits(x) < 0;
    const std::uint32_t ix = mag(x);
    if (ix < 0x31800000u) {
        // True only for a zero x with k = -1, where the reciprocal is taken of |x| so that both
        // zeros give the same result.
        if ((ix | static_cast<std::uint32_t>(k + 1)) == 0) {
            return dv(1.0f, fabs_bits(x));
        }
        return k == 1 ? x : dv(-1.0f, x);
    }
    // Near pi/4 the series converges slowly, so the argument is replaced by its distance from pi/4
    // and the tangent recovered from that. The sign is removed first and put back on the result.
    const bool folded = ix >= 0x3F2CA140u;
    if (folded) {
        if (x_negative) {
            x = neg(x);
            y = neg(y);
        }
        x = add(sub(h(tan_pio4), x), sub(h(tan_pio4lo), y));
        y = 0.0f;
    }
    const float z = mul(x, x);
    float w = mul(z, z);
    // Odd coefficients go into r and even ones into v, both in powers of w; T[0] is added
    // separately below because its term is the largest.
    float r = horner(w, T[11], T[9], T[7], T[5], T[3], T[1]);
    float v = mul(z, horner(w, T[12], T[10], T[8], T[6], T[4], T[2]));
    float s = mul(z, x);
    r = add(y, mul(z, add(mul(s, add(r, v)), y)));
    r = add(r, mul(h(T[0]), s));
    w = add(x, r);
    if (folded) {
        const float kf = static_cast<float>(k);
        // With w the tangent of the distance to pi/4, tan is (1 - w) / (1 + w) = 1 - 2 (w - w w /
        // (1 + w)). Putting k = -1 for both ones gives -(1 + w) / (1 - w), the negative
        // reciprocal.
        const float t = sub(kf, mul(2.0f, sub(x, sub(dv(mul(w, w), add(w, kf)), r))));
        return x_negative ? neg(t) : t;
    }
    if (k == 1) {
        return w;
    }
    // -1/(x + r) to full accuracy from the split w = z + v.
    const float zc = clear_low12(w);
    // What clearing the low bits took from w, recovered from its parts x and r rather than from
    // the rounded sum.
    v = sub(r, sub(zc, x));
    const float a = dv(-1.0f, w);
    const float t = clear_low12(a);
    // t and zc have 12 significant bits each, so t zc is exact and s holds the true error of t as
    // -1 / zc. The last line uses it, with v, to correct t.
    s = add(1.0f, mul(t, zc));
    return add(t, mul(a, add(s, mul(t, v))));
}

// ---------------------------------------------------------------------------
// Argument reduction.

constexpr std::uint32_t invpio2 = 0x3F22F984u, pio2_1 = 0x3FC90F80u, pio2_1t = 0x37354442u,
                        pio2_2 = 0x373543FFu, pio2_2t = 0x2E85A308u, pio2_3 = 0x2E85A300u,
                        pio2_3t = 0x248D3131u;

// Entry n - 1 is the pattern of n pi/2 with the low byte cleared, to be compared with an
// argument's pattern masked the same way.
constexpr std::uint32_t npio2_hw[32] = {
    0x3FC90F00u, 0x40490F00u, 0x4096CB00u, 0x40C90F00u, 0x40FB5300u, 0x4116CB00u,
    0x412FED00u, 0x41490F00u, 0x41623100u, 0x417B5300u, 0x418A3A00u, 0x4196CB00u,
    0x41A35C00u, 0x41AFED00u, 0x41BC7E00u, 0x41C90F00u, 0x41D5A000u, 0x41E23100u,
    0x41EEC200u, 0x41FB5300u, 0x4203F200u, 0x420A3A00u, 0x42108300u, 0x4216CB00u,
    0x421D1400u, 0x42235C00u, 0x4229A500u, 0x422FED00u, 0x42363600u, 0x423C7E00u,
    0x4242C700u, 0x42490F00u};

constexpr std::uint32_t PIo2[11] = {0x3FC90000u, 0x39F00000u, 0x37D9FFFFu, 0x33A20000u,
                                    0x2E83FFFFu, 0x2B4FFFFFu, 0x27C1FFFFu, 0x22CFFFFFu,
                                    0x1FC40000u, 0x1BC5FFFFu, 0x17440000u};
constexpr float two8 = 256.0f;
constexpr std::uint32_t twon8 = 0x3B800000u;

// Work frame of the kernel; the console's routine keeps 20 entries.
constexpr int kFrame = 20;
constexpr int kJk = 9;  // terms of 2/pi for precision 2 (also jp)

std::int32_t exponent_field(float v) { return static_cast<std::int32_t>((bits(v) >> 23) & 0xFFu); }

// Rounds toward zero. The cast is defined only for values that fit 32 bits, so an argument must be
// bounded before it gets here.
std::int32_t truncate(float v) { return static_cast<std::int32_t>(v); }

float two_over_pi_entry(std::int32_t index) {
    if (index >= detail::kTwoOverPiEntries) {
        refuse("__kernel_rem_pio2f 0011ff80: two_over_pi index beyond 00499600 table");
    }
    return index < 0 ? 0.0f : static_cast<float>(detail::two_over_pi[index]);
}

[[noreturn]] void refuse_frame() {
    refuse("__kernel_rem_pio2f 0011ff80: recompute beyond its 20-entry frame");
}

// ---------------------------------------------------------------------------
// powf constants.

constexpr float bp[2] = {1.0f, 1.5f};
// log2(bp[k]) as a high and a low part; both are zero for bp 1.
constexpr std::uint32_t dp_h[2] = {0u, 0x3F15C000u};
constexpr std::uint32_t dp_l[2] = {0u, 0x35D1CFDCu};
constexpr std::uint32_t L[6] = {0x3F199999u, 0x3EDB6DB7u, 0x3EAAAAABu,
                                0x3E8BA304u, 0x3E6C3254u, 0x3E53F142u};
constexpr std::uint32_t P[5] = {0x3E2AAAAAu, 0xBB360B60u, 0x388AB354u, 0xB5DDEA0Eu, 0x3331BB4Bu};
constexpr std::uint32_t lg2 = 0x3F317217u, lg2_h = 0x3F317200u, lg2_l = 0x35BFBE8Cu,
                        ovt = 0x3338AA3Bu, cp = 0x3F76384Eu, cp_h = 0x3F763800u,
                        cp_l = 0x369DC39Fu, ivln2 = 0x3FB8AA3Au, ivln2_h = 0x3FB8AA00u,
                        ivln2_l = 0x36ECA56Fu, one_third = 0x3EAAAAAAu, tiny = 0x0DA2425Fu;

constexpr const char* kPowNonfinite = "powf 0011e170 of a nonfinite value";

}  // namespace

// ---------------------------------------------------------------------------

float acosf(float x) {
    // Below one half the result is pi/2 - asin(x). Outside that, acos(|x|) = 2 asin(sqrt((1 - |x|)
    // / 2)) moves the argument back to where R(z) is accurate.
    const std::uint32_t ix = mag(x);
    if (ix == 0x3F800000u) {
        return sbits(x) > 0 ? 0.0f : h(asin_pi);
    }
    // Infinities and NaNs have larger patterns than 1 and are refused here too.
    if (ix > 0x3F800000u) {
        refuse("acosf outside [-1, 1]");
    }
    if (ix < 0x3F000000u) {
        if (ix <= 0x23000000u) {
            return h(pio2_hi);
        }
        const float z = mul(x, x);
        // pio2_lo is joined to the small terms before the large constant, which would otherwise
        // round it away.
        return sub(h(pio2_hi), sub(x, sub(h(pio2_lo), mul(x, ratio_r(z)))));
    }
    if (negative(x)) {
        // For x = -0.5, z is 0.25 and s 0.5, and the result is pi - 2 asin(0.5), or 2 pi / 3.
        const float z = mul(add(x, 1.0f), 0.5f);
        const float s = std::sqrt(z);
        const float w = sub(mul(ratio_r(z), s), h(pio2_lo));
        const float c = add(s, w);
        return sub(h(asin_pi), add(c, c));
    }
    const float z = mul(sub(1.0f, x), 0.5f);
    const float s = std::sqrt(z);
    const float df = clear_low12(s);
    // df is the short head of s, so df df is exact and (z - df df) / (s + df) is the part of the
    // true root missing from df. The result then does not inherit the rounding of the square root.
    const float c = dv(sub(z, mul(df, df)), add(s, df));
    const float d = add(df, add(mul(ratio_r(z), s), c));
    return add(d, d);
}

float asinf(float x) {
    const std::uint32_t ix = mag(x);
    if (ix == 0x3F800000u) {
        // Multiplying both halves of pi/2 by x gives the sign without a branch.
        return add(mul(x, h(pio2_hi)), mul(x, h(pio2_lo)));
    }
    if (ix > 0x3F800000u) {
        refuse("asinf outside [-1, 1] (0011d46c)");
    }
    if (ix < 0x3F000000u) {
        if (ix <= 0x31FFFFFFu) {
            return x;
        }
        const float t = mul(x, x);
        return add(x, mul(x, dv(poly_a(t), poly_b(t))));
    }
    // asin(|x|) = pi/2 - 2 asin(sqrt((1 - |x|) / 2)); for |x| = 0.5 this makes t 0.25 and s 0.5.
    float w = sub(1.0f, fabs_bits(x));
    float t = mul(w, 0.5f);
    float p = poly_a(t);
    float q = poly_b(t);
    const float s = std::sqrt(t);
    // Close to 1 the root is small beside pi/2, so its rounding error hardly reaches the result
    // and the split below is not needed.
    if (ix >= 0x3F79999Au) {
        const float r = add(s, mul(s, dv(p, q)));
        t = sub(h(pio2_hi), sub(add(r, r), h(pio2_lo)));
    } else {
        // w now becomes the short head of the root and c its correction, as in acosf.
        w = clear_low12(s);
        const float c = dv(sub(t, mul(w, w)), add(s, w));
        const float r = dv(p, q);
        // p gathers the small terms and q is pi/4 - 2 w. Building pi/2 from two quarters keeps the
        // large values close to each other when they are combined.
        p = sub(mul(add(s, s), r), sub(h(pio2_lo), add(c, c)));
        q = sub(h(pio4_hi), add(w, w));
        t = sub(h(pio4_hi), sub(p, q));
    }
    return sbits(x) > 0 ? t : neg(t);
}

float atanf(float x) {
    if (nonfinite(x)) {
        refuse("atanf of a nonfinite value");
    }
    return atan_core(x);
}

float atan2f(float y, float x) {
    constexpr std::uint32_t pi = 0x40490FDAu, pi_o_2 = 0x3FC90FDAu, pi_lo = 0x34222168u;
    if (nonfinite(x) || nonfinite(y)) {
        refuse("atan2f of a nonfinite value");
    }
    // With x = 1 the quotient is y itself, so the division is skipped, and a tiny y comes back
    // unchanged with its sign.
    if (bits(x) == 0x3F800000u) {
        return atan_core(y);
    }
    // The sign of x adds 2 and that of y adds 1, so m names the quadrant for both switches.
    const int m = (negative(x) ? 2 : 0) + (negative(y) ? 1 : 0);
    // Tested before x, so that two zeros give y or pi with the sign of y, not pi/2.
    if (counts_as_zero(y)) {
        switch (m) {
        case 0:
        case 1: return y;
        case 2: return h(pi);
        default: return neg(h(pi));
        }
    }
    if (counts_as_zero(x)) {
        return negative(y) ? neg(h(pi_o_2)) : h(pi_o_2);
    }
    // The pattern difference shifted by the mantissa width is roughly the exponent of |y / x|: for
    // y = 8 and x = 2 it is 2.
    const std::int32_t k = (static_cast<std::int32_t>(mag(y)) - static_cast<std::int32_t>(mag(x))) >> 23;
    float z;
    if (k >= 61) {
        // The quotient would be so large that its arc tangent rounds to pi/2; deciding this
        // beforehand also keeps the division from overflowing.
        z = h(pi_o_2);
    } else if (negative(x) && k < -60) {
        // Beside pi a quotient this small has no effect. With positive x it would be the whole
        // answer, so that case still divides.
        z = 0.0f;
    } else {
        z = atan_core(fabs_bits(dv(y, x)));
    }
    switch (m) {
    case 0: return z;
    case 1: return neg(z);
    // pi_lo is joined to the small angle first, which makes the result as if pi had been carried
    // to more digits.
    case 2: return sub(h(pi), sub(z, h(pi_lo)));
    default: return sub(sub(z, h(pi_lo)), h(pi));
    }
}

float cosf(float x) {
    if (nonfinite(x)) {
        refuse("cosf of a nonfinite value");
    }
    if (mag(x) <= 0x3F490FD8u) {
        // Arguments under 2^-12 need the flushed kernel, since their squares and products fall
        // outside the range for which the plain steps are equal to it.
        return mag(x) >= kPlainKernelLeast ? plain_kernel_cos(x) : kernel_cos(x, 0.0f);
    }
    const RemPio2 r = rem_pio2f(x, "cosf");
    // Only n modulo 4 matters, and the mask handles negative counts as well: n = -1 gives 3, and
    // cos(y - pi/2) is sin(y).
    switch (r.n & 3) {
    case 0: return kernel_cos(r.y0, r.y1);
    case 1: return neg(kernel_sin(r.y0, r.y1, 1));
    case 2: return neg(kernel_cos(r.y0, r.y1));
    default: return kernel_sin(r.y0, r.y1, 1);
    }
}

float sinf(float x) {
    if (nonfinite(x)) {
        refuse("sinf of a nonfinite value");
    }
    if (mag(x) <= 0x3F490FD8u) {
        return mag(x) >= kPlainKernelLeast ? plain_kernel_sin(x) : kernel_sin(x, 0.0f, 0);
    }
    const RemPio2 r = rem_pio2f(x, "sinf");
    // For n = -1 the mask gives 3, and sin(y - pi/2) is -cos(y).
    switch (r.n & 3) {
    case 0: return kernel_sin(r.y0, r.y1, 1);
    case 1: return kernel_cos(r.y0, r.y1);
    case 2: return neg(kernel_sin(r.y0, r.y1, 1));
    default: return neg(kernel_cos(r.y0, r.y1));
    }
}

float tanf(float x) {
    // Infinities and NaNs fail this test by their large patterns, so rem_pio2f refuses them under
    // the name it is given.
    if (mag(x) <= 0x3F490FDAu) {
        return kernel_tan(x, 0.0f, 1);
    }
    const RemPio2 r = rem_pio2f(x, "tanf");
    return kernel_tan(r.y0, r.y1, (r.n & 1) == 0 ? 1 : -1);
}

// Multiplies by 2^n through the exponent field alone, so nothing is rounded: 3 has field 128, and
// n = 2 makes it 130, which is 12.
float scalbnf(float x, std::int32_t n) {
    if (counts_as_zero(x)) {
        return x;
    }
    // 64-bit so that an extreme n cannot wrap around into range.
    const std::int64_t k = static_cast<std::int64_t>(exponent_field(x)) + n;
    if (k >= 255) {
        refuse("scalbnf 00121860 overflow");
    }
    if (k >= 1) {
        return from_bits((bits(x) & 0x807FFFFFu) | (static_cast<std::uint32_t>(k) << 23));
    }
    // A result below the normal range becomes a zero with the sign of x, as in the flushed
    // arithmetic.
    return from_bits(bits(x) & 0x80000000u);
}

RemPio2 rem_pio2f(float x, std::string_view name) {
    if (nonfinite(x)) {
        refuse(std::string(name) + " of a nonfinite value");
    }
    const std::uint32_t ix = mag(x);
    const bool x_negative = sbits(x) < 0;
    RemPio2 out;
    if (ix <= 0x3F490FD8u) {
        out.y0 = x;
        return out;
    }
    if (ix < 0x4016CBE4u) {
        // One quadrant away, with a third term of pi/2 near pi/2 itself,
        // where two terms lose too many bits. Negative x adds the terms where
        // positive x subtracts them: x + c is x - (-c) bit for bit, so both
        // sides share this code with the terms' signs following x. Working on
        // |x| and negating would not do: an exactly cancelling tail is +0 on
        // either side, and negating it would make it -0.
        const auto signed_term = [x_negative](std::uint32_t pattern) {
            return x_negative ? neg(h(pattern)) : h(pattern);
        };
        float z = sub(x, signed_term(pio2_1));
        float t = signed_term(pio2_1t);
        // Sixteen neighbouring patterns around pi/2. Here the first subtraction cancels nearly
        // everything, so the tail of pi/2 is taken in two further pieces.
        if ((ix & 0xFFFFFFF0u) == 0x3FC90FD0u) {
            z = sub(z, signed_term(pio2_2));
            t = signed_term(pio2_2t);
        }
        out.y0 = sub(z, t);
        // What the rounding of y0 = z - t lost; y0 + y1 stands for the more exact difference.
        out.y1 = sub(sub(z, out.y0), t);
        out.n = x_negative ? -1 : 1;
        return out;
    }
    if (ix <= 0x43490F80u) {
        const float ax = fabs_bits(x);
        // Rounds |x| / (pi/2) to the nearest integer: 5 gives 3.18, plus one half and truncated 3,
        // which leaves about 0.288. n is at least 1 and at most 128 here.
        const std::int32_t n = truncate(add(mul(ax, h(invpio2)), 0.5f));
        const float fn = static_cast<float>(n);
        // pio2_1 has its low seven bits clear, so its product with n up to 128 is exact, and the
        // error lies in the tail term w.
        float r = sub(ax, mul(fn, h(pio2_1)));
        float w = mul(fn, h(pio2_1t));
        out.y0 = sub(r, w);
        // Heavy cancellation needs an argument near a multiple of pi/2. The table shows that for
        // small n, and larger n always go on to the exponent test. The order matters: n >= 32 also
        // keeps the index inside the table.
        if (n >= 32 || (ix & 0xFFFFFF00u) == npio2_hw[n - 1]) {
            const std::int32_t j = static_cast<std::int32_t>(ix >> 23);
            // The drop in exponent from x to y0 is the number of leading bits that cancelled. More
            // than 8 calls for the second piece of pi/2, and more than 25 for the third.
            if (j - exponent_field(out.y0) > 8) {
                float t = r;
                w = mul(fn, h(pio2_2));
                r = sub(t, w);
                // (t - r) - w is the rounding error of r = t - w; folding it into the new w keeps
                // it from being lost.
                w = sub(mul(fn, h(pio2_2t)), sub(sub(t, r), w));
                out.y0 = sub(r, w);
                if (j - exponent_field(out.y0) > 25) {
                    t = r;
                    w = mul(fn, h(pio2_3));
                    r = sub(t, w);
                    w = sub(mul(fn, h(pio2_3t)), sub(sub(t, r), w));
                    out.y0 = sub(r, w);
                }
            }
        }
        out.y1 = sub(sub(r, out.y0), w);
        out.n = n;
        if (x_negative) {
            out.y0 = neg(out.y0);
            out.y1 = neg(out.y1);
            out.n = -n;
        }
        return out;
    }
    // Large arguments: split |x| * 2^-e0 into three 8-bit chunks.
    const std::int32_t e0 = static_cast<std::int32_t>(ix >> 23) - 134;
    float z = from_bits(ix - (static_cast<std::uint32_t>(e0) << 23));
    float tx[3];
    for (int i = 0; i < 2; ++i) {
        tx[i] = static_cast<float>(truncate(z));
        z = mul(sub(z, tx[i]), two8);
    }
    // Two chunks have taken 16 of the 24 significant bits, so what is left is already a whole
    // number below 256.
    tx[2] = z;
    std::int32_t nx = 3;
    // Trailing zero chunks add nothing to the product and would only use up frame entries; the
    // leading chunk is at least 128 and stays.
    while (nx > 1 && tx[nx - 1] == 0.0f) {
        --nx;
    }
    out = kernel_rem_pio2f(tx, e0, nx);
    if (x_negative) {
        out.y0 = neg(out.y0);
        out.y1 = neg(out.y1);
        out.n = -out.n;
    }
    return out;
}

RemPio2 kernel_rem_pio2f(const float* x, std::int32_t e0, std::int32_t nx) {
    // The reduction only ever passes 1 to 3 whole 8-bit chunks and an
    // exponent from 0 to 120; anything else would make the integer steps
    // below overflow.
    if (nx < 1 || nx > 3) {
        refuse("__kernel_rem_pio2f 0011ff80: the argument must have 1 to 3 chunks");
    }
    for (std::int32_t i = 0; i < nx; ++i) {
        // By bits as well, so that a denormal is refused under
        // denormals-are-zero too.
        const bool below_one = mag(x[i]) != 0 && mag(x[i]) < 0x3F800000u;
        if (below_one || !(x[i] >= 0.0f && x[i] <= 255.0f && x[i] == std::trunc(x[i]))) {
            refuse("__kernel_rem_pio2f 0011ff80: the argument's chunks must be whole numbers from 0 to 255");
        }
    }
    if (e0 < 0) {
        refuse("__kernel_rem_pio2f 0011ff80: the exponent must not be negative");
    }
    constexpr std::int32_t jk = kJk;
    constexpr std::int32_t jp = kJk;
    std::int32_t iq[kFrame + 1] = {};
    float f[kFrame] = {};
    float q[kFrame + 1] = {};
    float fq[kFrame + 1] = {};

    const std::int32_t jx = nx - 1;
    // Index of the first table entry that matters: earlier ones contribute only multiples of 8
    // quarter turns, which drop out of n. For e0 = 20 this gives jv = 2 and q0 = 20 - 24 = -4.
    std::int32_t jv = (e0 - 3) / 8;
    if (jv < 0) {
        jv = 0;
    }
    if (jv + jk >= detail::kTwoOverPiEntries) {
        two_over_pi_entry(jv + jk);  // refuses before any arithmetic on e0
    }
    // The power of two that scales the leading product term. With jv chosen as above it does not
    // exceed 2, so the shifts by 8 - q0 and 7 - q0 below stay in range.
    std::int32_t q0 = e0 - 8 * (jv + 1);

    // f[0..jx+jk] = two_over_pi[jv-jx .. jv+jk], zero before the table.
    {
        std::int32_t j = jv - jx;
        for (std::int32_t i = 0; i <= jx + jk; ++i, ++j) {
            f[i] = two_over_pi_entry(j);
        }
    }
    // One column of the long multiplication of the argument's chunks by 2/pi. It reads f up to
    // index jx + i, so f must be filled that far first.
    auto product_term = [&](std::int32_t i) {
        float fw = 0.0f;
        for (std::int32_t j = 0; j <= jx; ++j) {
            fw = add(fw, mul(x[j], f[jx + i - j]));
        }
        return fw;
    };
    for (std::int32_t i = 0; i <= jk; ++i) {
        q[i] = product_term(i);
    }

    std::int32_t jz = jk;
    std::int32_t n = 0;
    std::int32_t ih = 0;
    float z = 0.0f;
    for (;;) {
        // Distill q[] into 8-bit chunks iq[], most significant last.
        z = q[jz];
        // Works from the least significant term up and carries whole multiples of 256 into the
        // next: 1000 leaves the chunk 232 and carries 3.
        for (std::int32_t i = 0, j = jz; j > 0; ++i, --j) {
            const float fw = static_cast<float>(truncate(mul(h(twon8), z)));
            iq[i] = truncate(sub(z, mul(two8, fw)));
            z = add(q[j - 1], fw);
        }
        z = scalbnf(z, q0);
        // Drops whole multiples of 8, leaving z in [0, 8), since no more of the quadrant count is
        // needed.
        z = sub(z, mul(8.0f, std::floor(mul(z, 0.125f))));
        n = truncate(z);
        z = sub(z, static_cast<float>(n));
        ih = 0;
        if (q0 > 0) {
            // With positive q0 the top q0 bits of the highest chunk still belong to the integer.
            // For q0 = 2 and chunk 181, i is 2, the chunk keeps 53, and 53 >> 5 makes ih 1: the
            // fraction is at least one half.
            const std::int32_t i = iq[jz - 1] >> (8 - q0);
            n += i;
            iq[jz - 1] -= i << (8 - q0);
            ih = iq[jz - 1] >> (7 - q0);
        } else if (q0 == 0) {
            // The chunks are 8 bits wide, so this shift always gives 0: the
            // console's routine never rounds up here, and a remainder in
            // [pi/4, pi/2) stays as it is (n one lower). Kept, since the
            // console computed with it.
            ih = iq[jz - 1] >> 8;
        } else if (z >= 0.5f) {
            // Here the half was seen in z itself, so z must be complemented below along with the
            // chunks.
            ih = 2;
        }
        if (ih > 0) {
            // The fraction is above one half: take 1 - q and round n up.
            n += 1;
            // Subtracts the base-256 number from 1: zeros at the low end stay, the first nonzero
            // chunk is taken from 256 and all higher ones from 255. Chunks 0x00, 0x40, 0x10 from
            // the low end become 0x00, 0xC0, 0xEF.
            std::int32_t carry = 0;
            for (std::int32_t i = 0; i < jz; ++i) {
                const std::int32_t j = iq[i];
                if (carry == 0) {
                    if (j != 0) {
                        carry = 1;
                        iq[i] = 0x100 - j;
                    }
                } else {
                    iq[i] = 0xFF - j;
                }
            }
            if (q0 == 1) {
                // Clears the bits of the top chunk that belonged to the integer part and were set
                // by the complement.
                iq[jz - 1] &= 0x7F;
            } else if (q0 == 2) {
                iq[jz - 1] &= 0x3F;
            }
            if (ih == 2) {
                z = sub(1.0f, z);
                if (carry != 0) {
                    // Nonzero chunks below z need a borrow of one unit of the place where z ends.
                    z = sub(z, scalbnf(1.0f, q0));
                }
            }
        }
        if (z != 0.0f) {
            break;
        }
        // In the first pass jz equals jk, so the loop is empty and j stays 0: a zero z then always
        // asks for more terms. Later passes look at the chunks gained since.
        std::int32_t j = 0;
        for (std::int32_t i = jz - 1; i >= jk; --i) {
            j |= iq[i];
        }
        if (j != 0) {
            break;
        }
        // Every chunk after the integer part cancelled: more terms are needed.
        std::int32_t k = 1;
        // k ends as the distance from jk down to the nearest nonzero chunk, and that many terms
        // are added. The bound is checked before the next read, so an all-zero row is refused.
        while (iq[jk - k] == 0) {
            ++k;
            if (jk - k < 0) {
                refuse_frame();
            }
        }
        // jx + jz + k is the highest entry of f about to be written and has to stay inside the
        // frame.
        if (jx + jz + k >= kFrame) {
            refuse_frame();
        }
        for (std::int32_t i = jz + 1; i <= jz + k; ++i) {
            f[jx + i] = two_over_pi_entry(jv + i);
            q[i] = product_term(i);
        }
        // The whole distillation runs again from q, which it leaves unchanged; iq, n and ih are
        // rebuilt.
        jz += k;
    }

    // Chop off zero terms, or split the last value into 8-bit chunks.
    if (z == 0.0f) {
        jz -= 1;
        q0 -= 8;
        // Ends at a nonzero chunk, because the loop above was left with z zero only when one had
        // been found. Each chunk dropped lowers the scale by 8 bits.
        while (iq[jz] == 0) {
            jz--;
            q0 -= 8;
        }
    } else {
        // Brings z back to the units of the chunks. It can still exceed one chunk, in which case
        // the upper part gets a place of its own and the scale rises by 8.
        z = scalbnf(z, -q0);
        if (z >= two8) {
            const float fw = static_cast<float>(truncate(mul(h(twon8), z)));
            iq[jz] = truncate(sub(z, mul(two8, fw)));
            jz += 1;
            q0 += 8;
            iq[jz] = truncate(fw);
        } else {
            iq[jz] = truncate(z);
        }
    }

    // Gives every chunk its weight: 2^q0 for the highest index and 2^-8 times the previous weight
    // for each one below.
    float fw = scalbnf(1.0f, q0);
    for (std::int32_t i = jz; i >= 0; --i) {
        q[i] = mul(fw, static_cast<float>(iq[i]));
        fw = mul(fw, h(twon8));
    }
    // Multiplies the fraction by pi/2, held in PIo2 as pieces from large to small. fq[0] gets the
    // most significant partial sum.
    for (std::int32_t i = jz; i >= 0; --i) {
        fw = 0.0f;
        for (std::int32_t k = 0; k <= jp && k <= jz - i; ++k) {
            fw = add(fw, mul(h(PIo2[k]), q[i + k]));
        }
        fq[jz - i] = fw;
    }

    fw = 0.0f;
    // Adds from the smallest partial sum to the largest, so that little is lost before the final
    // rounding.
    for (std::int32_t i = jz; i >= 0; --i) {
        fw = add(fw, fq[i]);
    }
    RemPio2 out;
    // When the fraction was replaced by 1 minus itself and n raised, the remainder lies on the
    // other side of the multiple and changes sign.
    out.y0 = ih == 0 ? fw : neg(fw);
    // Starting from the largest term and adding the others yields what the rounding of y0 left
    // out.
    fw = sub(fq[0], fw);
    for (std::int32_t i = 1; i <= jz; ++i) {
        fw = add(fw, fq[i]);
    }
    out.y1 = ih == 0 ? fw : neg(fw);
    out.n = n & 7;
    return out;
}

float powf(float x, float y) {
    if (nonfinite(x) || nonfinite(y)) {
        refuse(kPowNonfinite);
    }
    const std::int32_t hx = sbits(x);
    const std::int32_t hy = sbits(y);
    const std::uint32_t ix = mag(x);
    const std::uint32_t iy = mag(y);
    if (ix != 0 && ix <= 0x007FFFFFu) {
        refuse("powf 0011e170 of a subnormal x (ZH and interpreter disagree)");
    }
    // Comes before the tests on x, so a zero x gives 1 as well.
    if (counts_as_zero(y)) {
        return 1.0f;
    }

    // 0: y is not an integer, 1: an odd integer, 2: an even integer.
    int yisint = 0;
    if (hx < 0) {
        // From 2^24 on, neighbouring floats are at least 2 apart, so every value is an even
        // integer.
        if (iy >= 0x4B800000u) {
            yisint = 2;
        } else if (iy >= 0x3F800000u) {
            // e is the exponent of |y|, and 23 - e is the number of fraction bits. Shifting them
            // out and back shows whether any was set, and the lowest bit left is the parity: for y
            // = 5, j is 517, so y is odd.
            const std::uint32_t e = (iy >> 23) - 0x7F;
            const std::uint32_t j = iy >> (23 - e);
            if ((j << (23 - e)) == iy) {
                yisint = 2 - static_cast<int>(j & 1);
            }
        }
    }

    if (iy == 0x3F800000u) {
        return hy < 0 ? dv(1.0f, x) : x;
    }
    if (bits(y) == 0x40000000u) {
        const float sq = mul(x, x);
        if (nonfinite(sq)) {
            refuse("powf 0011e170 overflow (x * x at 0011e264)");
        }
        return sq;
    }
    if (bits(y) == 0x3F000000u && hx >= 0) {
        return ix == 0 ? x : std::sqrt(x);
    }

    const float ax = fabs_bits(x);
    // For |x| of 0 or 1 the logarithm path has nothing to work with; the result is |x| or its
    // reciprocal with the sign settled here.
    if (ix == 0 || ix == 0x3F800000u) {
        float z = hy < 0 ? dv(1.0f, ax) : ax;
        if (hx < 0) {
            if (ix == 0x3F800000u && yisint == 0) {
                // -1 to a power that is not an integer has no real value; the division makes a
                // NaN.
                return dv(0.0f, 0.0f);
            }
            if (yisint == 1) {
                z = neg(z);
            }
        }
        return z;
    }
    if (hx < 0 && yisint == 0) {
        // x - x is zero, so the quotient is again a NaN, for a negative x and a y that is not an
        // integer.
        const float d = sub(x, x);
        return dv(d, d);
    }

    float t1;
    float t2;
    if (iy > 0x4D000000u) {
        // |y| > 2^27: over- or underflow unless x is within 2^-20 of one.
        if (ix <= 0x3F7FFFF7u) {
            // An overflow in this range returns the largest finite value, while the later tests
            // refuse. No sign is needed, since a y this large is an even integer.
            return hy < 0 ? h(kFltMax) : 0.0f;
        }
        if (ix > 0x3F800007u) {
            return hy > 0 ? h(kFltMax) : 0.0f;
        }
        const float t = sub(ax, 1.0f);
        // t is tiny, so ln(1 + t) needs few terms: w is t t / 2 - t^3 / 3 + t^4 / 4, and the lines
        // below form (t - w) / ln 2 with the constant in two parts.
        const float w = mul(mul(t, t), sub(0.5f, mul(t, sub(h(one_third), mul(t, 0.25f)))));
        const float u = mul(h(ivln2_h), t);
        const float v = sub(mul(t, h(ivln2_l)), mul(w, h(ivln2)));
        // t1 keeps 12 significant bits so that its product with the head of y is exact; t2 takes
        // up the rest.
        t1 = clear_low12(add(u, v));
        t2 = sub(v, sub(t1, u));
    } else {
        // log2(|x|) = ex + dp_h + z_h + z_l, split into t1 + t2.
        std::int32_t ex = static_cast<std::int32_t>(ix >> 23) - 0x7F;
        // Chooses between 1 and 1.5 as the point nearest the mantissa. The upper range is halved
        // and ex raised: 1.9 becomes 0.95 with ex = 1, close to 1 again.
        const std::uint32_t mb = ix & 0x007FFFFFu;
        std::uint32_t ixn = mb | 0x3F800000u;
        int k;
        if (mb <= 0x1CC471u) {
            k = 0;
        } else if (mb <= 0x5DB3D6u) {
            k = 1;
        } else {
            k = 0;
            ex += 1;
            ixn = mb | 0x3F000000u;
        }
        const float axn = from_bits(ixn);
        const float u = sub(axn, bp[k]);
        const float v = dv(1.0f, add(axn, bp[k]));
        // s is (a - b) / (a + b) for mantissa a and point b, the variable in which ln(a / b) has a
        // series of odd powers only.
        const float s = mul(u, v);
        const float s_h = clear_low12(s);
        float t_h = from_bits(((ixn | 0x40000000u) >> 1) + 0x40000u + (static_cast<std::uint32_t>(k) << 21));
        // t_h and t_l together make axn + bp[k], the divisor of s. s_l then holds what s_h misses
        // of the quotient, found from the remainder u - s_h (t_h + t_l).
        float t_l = sub(axn, sub(t_h, bp[k]));
        const float s_l = mul(v, sub(sub(u, mul(s_h, t_h)), mul(s_h, t_l)));
        float s2 = mul(s, s);
        float r = mul(mul(s2, s2), horner(s2, L[5], L[4], L[3], L[2], L[1], L[0]));
        r = add(r, mul(s_l, add(s_h, s)));
        s2 = mul(s_h, s_h);
        // Head and tail of 3 + s s + r, the series with a common factor taken out; cp puts that
        // factor back and converts to base 2.
        t_h = clear_low12(add(add(3.0f, s2), r));
        t_l = sub(r, sub(sub(t_h, 3.0f), s2));
        const float uu = mul(s_h, t_h);
        const float vv = add(mul(s_l, t_h), mul(t_l, s));
        const float p_h = clear_low12(add(uu, vv));
        const float p_l = sub(vv, sub(p_h, uu));
        const float z_h = mul(h(cp_h), p_h);
        const float z_l = add(add(mul(h(cp_l), p_h), mul(p_l, h(cp))), h(dp_l[k]));
        const float t = static_cast<float>(ex);
        t1 = clear_low12(add(add(add(z_h, z_l), h(dp_h[k])), t));
        // Undoes the additions of t1 in reverse order, so that t2 holds the bits cut from its low
        // end.
        t2 = sub(z_l, sub(sub(sub(t1, t), h(dp_h[k])), z_h));
    }

    const float s = (hx < 0 && yisint == 1) ? -1.0f : 1.0f;

    // y * log2(|x|) as p_h + p_l.
    const float y1 = clear_low12(y);
    // p_h below is the exact product of two 12-bit heads; everything left of y (t1 + t2) is
    // collected here.
    const float p_l = add(mul(sub(y, y1), t1), mul(y, t2));
    float p_h = mul(y1, t1);
    float z = add(p_l, p_h);
    const std::int32_t j = sbits(z);
    const std::uint32_t iz = mag(z);
    if (j > 0) {
        // Refuses z above 129 at once; from 128 to 129 the exponent tests at the end catch the
        // overflow. At exactly 129, p_l decides which side the unrounded value is on.
        if (iz > 0x43010000u || (iz == 0x43010000u && sub(z, p_h) < add(p_l, h(ovt)))) {
            refuse("powf 0011e170 overflow (sn * huge * huge at 0011e6f8)");
        }
    } else if (iz > 0x42FC0000u || (iz == 0x42FC0000u && p_l <= sub(z, p_h))) {
        // The product is far below the normal range and is flushed, leaving a zero with the sign
        // of s.
        return mul(mul(s, h(tiny)), h(tiny));
    }

    // 2^(p_h + p_l) = 2^n * 2^(remainder).
    std::int32_t n = 0;
    if (iz > 0x3F000000u) {
        // Adds one half to |z| in its pattern and cuts the fraction, rounding to the nearest
        // integer. For z = 3.3 the sum is 3.8, t becomes 3 and n 3, and 0.3 stays for the
        // exponential.
        const std::uint32_t m = static_cast<std::uint32_t>(j) + (0x00800000u >> (((iz >> 23) - 126u) & 31u));
        const std::uint32_t e = (((m & 0x7FFFFFFFu) >> 23) - 127u) & 31u;
        const float t = from_bits(m & ~(0x007FFFFFu >> e));
        n = static_cast<std::int32_t>(((m & 0x007FFFFFu) | 0x00800000u) >> ((23u - e) & 31u));
        if (j < 0) {
            n = -n;
        }
        p_h = sub(p_h, t);
    }
    // t is again a short head; v takes up what t and lg2_h leave out, so z + w is the remainder
    // times ln 2 with its rounding error.
    const float t = clear_low12(add(p_l, p_h));
    const float u = mul(t, h(lg2_h));
    const float v = add(mul(sub(p_l, sub(t, p_h)), h(lg2)), mul(t, h(lg2_l)));
    z = add(u, v);
    const float w = sub(v, sub(z, u));
    const float tt = mul(z, z);
    const float t1r = sub(z, mul(tt, horner(tt, P[4], P[3], P[2], P[1], P[0])));
    // A rational form of the exponential: the quotient follows from t1r, and w + z w carries the
    // error of z into the result.
    const float r = sub(dv(mul(z, t1r), sub(t1r, 2.0f)), add(w, mul(z, w)));
    z = sub(1.0f, sub(r, z));
    // Adds n directly to the exponent field. The sum is unsigned so that a negative n wraps to the
    // right pattern: 1.5 with n = 2 becomes 6.
    const std::int32_t jr = static_cast<std::int32_t>(bits(z) + (static_cast<std::uint32_t>(n) << 23));
    if ((jr >> 23) >= 255) {
        refuse("powf 0011e170 overflow (exponent 255 at 0011e900)");
    }
    // A field of zero or less cannot be used as a pattern; scalbnf works with a wider exponent and
    // returns zero for it.
    if ((jr >> 23) <= 0) {
        z = scalbnf(z, n);
    } else {
        z = from_bits(static_cast<std::uint32_t>(jr));
    }
    return mul(s, z);
}

}  // namespace tovik::zh_math
