/*
 * Computes sine, cosine and tangent of a float, and the remainder of a float modulo pi/2, on a
 * small wrapper type whose arithmetic operators flush denormal results. sinf, cosf and tanf hand
 * arguments up to about pi/4 straight to a kernel; larger ones first go through rem_pio2f, which
 * returns a count n of quarter turns and a remainder held as the pair y[0] + y[1]. The low bits of
 * n then pick the kernel and the sign. rem_pio2f subtracts multiples of pi/2 itself up to about
 * 201 and leaves anything larger to kernel_rem_pio2f, which multiplies by a table of 2/pi. There
 * is no shared mutable state, but results depend on the thread's floating-point control bits.
 */
#pragma once
// A second, independent implementation of the console's sine, cosine,
// tangent and their argument reduction, kept to check the library against.
//
// It is a plain transcription of the classic single-precision routines
// (s_sinf, s_cosf, s_tanf, k_sinf, k_cosf, k_tanf, e_rem_pio2f and the 8-bit
// chunk k_rem_pio2f) statement by statement, with the published operator
// expressions left as they stand: the arithmetic type below does the
// console's flushing inside its operators, so `fw += x[j] * f[jx + i - j]`
// reads as in the original. Only the constants are the console's patterns.
//
// Its flush is the plain definition (an IEEE operation, then a denormal
// result replaced by a zero of its sign, decided by bits), which holds only
// with flush-to-zero and denormals-are-zero off: construct a `PlainIeee`
// around every use. It favours being obviously right over speed.

#include "fp_control.h"
#include "zh_math_two_over_pi.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tovik::zh_math::reference {

// Round to nearest, every exception masked, no flushing.
class PlainIeee {
public:
    PlainIeee() : guard_(0x1F80) {}

private:
    ScopedFpControl guard_;
};

// Wraps a float so that an expression with at least one F operand uses the flushing operators
// below. Construction itself does not flush, so a denormal passed in stays one until arithmetic
// touches it.
struct F {
    float v = 0.0f;
    F() = default;
    F(float value) : v(value) {}  // NOLINT: stands for float in the transcription
};

inline std::uint32_t word(F x) {
    return std::bit_cast<std::uint32_t>(x.v);
}
// The signed view makes negative arguments compare below zero. With the sign bit masked off,
// integer order matches the order of magnitudes, which the range checks below rely on.
inline std::int32_t sword(F x) {
    return std::bit_cast<std::int32_t>(x.v);
}
inline F from_word(std::uint32_t w) {
    return F(std::bit_cast<float>(w));
}

inline F flush(float r) {
    const std::uint32_t w = std::bit_cast<std::uint32_t>(r);
    // A zero exponent field covers zeros and denormals alike, and only the sign survives:
    // 0x80000001 becomes 0x80000000.
    return (w & 0x7F800000u) == 0 ? from_word(w & 0x80000000u) : F(r);
}
inline F operator+(F a, F b) {
    return flush(a.v + b.v);
}
inline F operator-(F a, F b) {
    return flush(a.v - b.v);
}
inline F operator*(F a, F b) {
    return flush(a.v * b.v);
}
inline F operator/(F a, F b) {
    if ((word(b) & 0x7FFFFFFFu) == 0) {
        // The console saturates a division by zero.
        if ((word(a) & 0x7FFFFFFFu) == 0) {
            // Zero over zero gives the largest finite float, positive whatever the signs. Any
            // other dividend takes the sign of the quotient, so -1 / 0 is 0xFF7FFFFF.
            return from_word(0x7F7FFFFFu);
        }
        return from_word(0x7F7FFFFFu | ((word(a) ^ word(b)) & 0x80000000u));
    }
    return flush(a.v / b.v);
}
inline F operator-(F a) {
    // Only the sign changes, so no flush is needed, and negating zero gives negative zero.
    return F(-a.v);
}
inline F& operator+=(F& a, F b) {
    return a = a + b;
}
inline F& operator-=(F& a, F b) {
    return a = a - b;
}
inline F& operator*=(F& a, F b) {
    return a = a * b;
}
inline bool operator==(F a, F b) {
    return a.v == b.v;
}
inline bool operator>=(F a, F b) {
    return a.v >= b.v;
}

// The console's scalbnf: zero and denormals unchanged, overflow refused,
// underflow to a signed zero.
inline F scalbnf(F x, std::int32_t n) {
    const std::uint32_t hx = word(x);
    if ((hx & 0x7FFFFFFFu) < 0x00800000u) {
        return x;
    }
    // The exponent field is added to n in 64 bits so that an extreme n cannot overflow. For 1.0
    // and n = 3 the field goes from 127 to 130, which is 8.0.
    const std::int64_t k = static_cast<std::int64_t>((hx >> 23) & 0xFF) + n;
    if (k > 254) {
        throw std::runtime_error("scalbnf 00121860 overflow");
    }
    // A field of zero or less would need a denormal, so the result is a zero with the sign of x.
    if (k <= 0) {
        return from_word(hx & 0x80000000u);
    }
    return from_word((hx & 0x807FFFFFu) | (static_cast<std::uint32_t>(k) << 23));
}

inline F floorf(F x) {
    return F(std::floor(x.v));
}
inline F fabsf(F x) {
    return from_word(word(x) & 0x7FFFFFFFu);
}
// Truncates toward zero. The value must fit in 32 bits, because C++ leaves the conversion
// undefined otherwise.
inline std::int32_t to_int(F x) {
    return static_cast<std::int32_t>(x.v);
}
inline F to_float(std::int32_t i) {
    return F(static_cast<float>(i));
}

// ---------------------------------------------------------------------------
// k_cosf, k_sinf, k_tanf.

inline F kernel_cosf(F x, F y) {
    const F one = 1.0f, C1 = from_word(0x3D2AAAAAu), C2 = from_word(0xBAB60B60u),
            C3 = from_word(0x37D00D00u), C4 = from_word(0xB493F27Bu), C5 = from_word(0x310F74F5u),
            C6 = from_word(0xAD47D74Eu);
    F a, hz, z, r, qx;
    std::int32_t ix = sword(x);
    ix &= 0x7fffffff;
    // Below 2^-27 the cosine rounds to one, and the integer conversion inside is zero for each
    // such x.
    if (ix < 0x32000000) {
        if (to_int(x) == 0) {
            return one;
        }
    }
    z = x * x;
    r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    if (ix < 0x3e99999a) {
        return one - (F(0.5f) * z - (z * r - x * y));
    }
    if (ix > 0x3f480000) {
        qx = from_word(0x3E900000u);
    } else {
        // Taking 0x01000000 off the pattern lowers the exponent by two, so qx is |x| / 4: 0.5
        // gives 0.125. The end of the function computes 1 - z/2 as (1 - qx) - (z/2 - qx), which
        // loses less to rounding than one direct subtraction.
        qx = from_word(static_cast<std::uint32_t>(ix - 0x01000000));
    }
    hz = F(0.5f) * z - qx;
    a = one - qx;
    return a - (hz - (z * r - x * y));
}

inline F kernel_sinf(F x, F y, int iy) {
    const F half = 0.5f, S1 = from_word(0xBE2AAAAAu), S2 = from_word(0x3C088889u),
            S3 = from_word(0xB9500D01u), S4 = from_word(0x3638EF1Au), S5 = from_word(0xB2D72F34u),
            S6 = from_word(0x2F2EC9D2u);
    F z, r, v;
    std::int32_t ix = sword(x);
    ix &= 0x7fffffff;
    if (ix < 0x32000000) {
        if (to_int(x) == 0) {
            return x;
        }
    }
    z = x * x;
    v = z * x;
    r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    // iy says whether y carries the tail of a reduced argument. With 0 the tail is ignored and the
    // shorter formula is used; with 1 it is folded in.
    if (iy == 0) {
        return x + v * (S1 + z * r);
    }
    return x - ((z * (half * y - v * r) - y) - v * S1);
}

// With iy = 1 the result is the tangent of x + y, and with iy = -1 it is -1 / tangent, which odd
// quarter turns need.
inline F kernel_tanf(F x, F y, int iy) {
    const F one = 1.0f, pio4 = from_word(0x3F490FDAu), pio4lo = from_word(0x33222167u);
    static const std::uint32_t Tw[13] = {
        0x3EAAAAABu, 0x3E088889u, 0x3D5D0DD1u, 0x3CB327A3u, 0x3C11371Eu, 0x3B6B6916u, 0x3ABEDE47u,
        0x3A1A26C7u, 0x398137B8u, 0x38A3F445u, 0x3895C07Au, 0xB79BAE5Eu, 0x37D95384u};
    F T[13];
    for (int i = 0; i < 13; ++i) {
        T[i] = from_word(Tw[i]);
    }
    F z, r, v, w, s;
    std::int32_t ix, hx;
    hx = sword(x);
    ix = hx & 0x7fffffff;
    if (ix < 0x31800000) {
        if (to_int(x) == 0) {
            // True only for x = 0 with iy = -1. The division then saturates to 0x7F7FFFFF through
            // operator/ instead of giving infinity.
            if ((ix | (iy + 1)) == 0) {
                return one / fabsf(x);
            }
            return (iy == 1) ? x : -one / x;
        }
    }
    // From about 0.674 up, the polynomial runs on pi/4 - |x|, which is small again. The sign is
    // dropped here and comes back at the end from hx, where 1 - ((hx >> 30) & 2) is 1 for positive
    // x and -1 for negative x.
    if (ix >= 0x3f2ca140) {
        if (hx < 0) {
            x = -x;
            y = -y;
        }
        z = pio4 - x;
        w = pio4lo - y;
        x = z + w;
        y = 0.0f;
    }
    z = x * x;
    w = z * z;
    r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    s = z * x;
    r = y + z * (s * (r + v) + y);
    r += T[0] * s;
    w = x + r;
    if (ix >= 0x3f2ca140) {
        v = to_float(iy);
        return to_float(1 - ((hx >> 30) & 2)) * (v - F(2.0f) * (x - (w * w / (w + v) - r)));
    }
    if (iy == 1) {
        return w;
    }
    F a, t;
    z = w;
    // Clearing the low 12 bits leaves z and t with at most 12 significant bits each, so t * z
    // needs no rounding. v keeps what z lost, and the return corrects t by the measured error of
    // the quotient.
    z = from_word(word(z) & 0xfffff000u);
    v = r - (z - x);
    t = a = -F(1.0f) / w;
    t = from_word(word(t) & 0xfffff000u);
    s = F(1.0f) + t * z;
    return t + a * (s + t * v);
}

// ---------------------------------------------------------------------------
// k_rem_pio2f for 8-bit chunks, precision 2.

inline int kernel_rem_pio2f(const F* x, F* y, int e0, int nx) {
    static const std::uint32_t PIo2w[11] = {0x3FC90000u, 0x39F00000u, 0x37D9FFFFu, 0x33A20000u,
                                            0x2E83FFFFu, 0x2B4FFFFFu, 0x27C1FFFFu, 0x22CFFFFFu,
                                            0x1FC40000u, 0x1BC5FFFFu, 0x17440000u};
    const F zero = 0.0f, one = 1.0f, two8 = 256.0f, twon8 = from_word(0x3B800000u);
    auto ipio2 = [](int i) {
        // Running past the table throws instead of reading beyond its end.
        if (i >= detail::kTwoOverPiEntries) {
            throw std::runtime_error("two_over_pi index beyond the table");
        }
        return static_cast<std::int32_t>(detail::two_over_pi[i]);
    };
    auto PIo2 = [&](int i) { return from_word(PIo2w[i]); };
    const int prec = 2;
    std::int32_t jz, jx, jv, jp, jk, carry, n, iq[20], i, j, k, m, q0, ih;
    F z, fw, f[20], fq[20], q[20];

    jk = 9;
    jp = jk;

    jx = nx - 1;
    jv = (e0 - 3) / 8;
    if (jv < 0) {
        jv = 0;
    }
    // q0 is the exponent of the last term in q. For the caller's finite arguments it lies between
    // -8 and 2: e0 = 10 gives jv = 0 and q0 = 2, while e0 = 11 gives jv = 1 and q0 = -5.
    q0 = e0 - 8 * (jv + 1);

    j = jv - jx;
    m = jx + jk;
    for (i = 0; i <= m; i++, j++) {
        // Positions before the start of the table count as zero, so the products below need no
        // special case for small jv.
        f[i] = (j < 0) ? zero : to_float(ipio2(j));
    }

    for (i = 0; i <= jk; i++) {
        for (j = 0, fw = 0.0f; j <= jx; j++) {
            fw += x[j] * f[jx + i - j];
        }
        q[i] = fw;
    }

    jz = jk;
recompute:
    // Cuts the sum into 8-bit chunks, least significant first, carrying the rest into the next
    // term: z = 1000 stores 232 and carries 3. iq[jz - 1] ends up as the highest chunk, and z
    // holds what lies above it.
    for (i = 0, j = jz, z = q[jz]; j > 0; i++, j--) {
        fw = to_float(to_int(twon8 * z));
        iq[i] = to_int(z - two8 * fw);
        z = q[j - 1] + fw;
    }

    z = scalbnf(z, q0);
    // Whole multiples of 8 are dropped because only n modulo 8 is returned: 13.5 becomes 5.5,
    // which gives n = 5 and a fraction of 0.5.
    z -= F(8.0f) * floorf(z * F(0.125f));
    n = to_int(z);
    z -= to_float(n);
    ih = 0;
    if (q0 > 0) {
        // With q0 above zero, the top q0 bits of the highest chunk still belong to the integer.
        // For q0 = 2 a chunk of 200 adds 3 to n and keeps 8.
        i = (iq[jz - 1] >> (8 - q0));
        n += i;
        iq[jz - 1] -= i << (8 - q0);
        ih = iq[jz - 1] >> (7 - q0);
    } else if (q0 == 0) {
        ih = iq[jz - 1] >> 8;
    } else if (z >= F(0.5f)) {
        ih = 2;
    }

    // The fraction is replaced by one minus itself and n moves up by one; the result's sign is
    // turned at the end. The lowest nonzero chunk is taken from 0x100 and those above it from
    // 0xff, so 0x00, 0x30, 0x12 from the bottom become 0x00, 0xD0, 0xED.
    if (ih > 0) {
        n += 1;
        carry = 0;
        for (i = 0; i < jz; i++) {
            j = iq[i];
            if (carry == 0) {
                if (j != 0) {
                    carry = 1;
                    iq[i] = 0x100 - j;
                }
            } else {
                iq[i] = 0xff - j;
            }
        }
        // The complement also set the bits that had already moved into n, so they are cleared
        // again: for q0 = 1, 0x70 turns into 0x8F and then 0x0F.
        if (q0 > 0) {
            switch (q0) {
                case 1:
                    iq[jz - 1] &= 0x7f;
                    break;
                case 2:
                    iq[jz - 1] &= 0x3f;
                    break;
            }
        }
        if (ih == 2) {
            z = one - z;
            // A borrow out of the lower chunks costs z one unit of its last place, which is 2^q0.
            if (carry != 0) {
                z -= scalbnf(one, q0);
            }
        }
    }

    if (z == zero) {
        j = 0;
        // On the first pass jz equals jk, so this loop is empty and a zero z leads straight to
        // more terms. Later passes stop once one of the added chunks is nonzero.
        for (i = jz - 1; i >= jk; i--) {
            j |= iq[i];
        }
        if (j == 0) {
            for (k = 1; iq[jk - k] == 0; k++) {
            }
            // The largest index used in f below is jx + jz + k, and the arrays hold 20 entries.
            if (jx + jz + k >= 20) {
                throw std::runtime_error("recompute beyond the frame");
            }
            for (i = jz + 1; i <= jz + k; i++) {
                f[jx + i] = to_float(ipio2(jv + i));
                for (j = 0, fw = 0.0f; j <= jx; j++) {
                    fw += x[j] * f[jx + i - j];
                }
                q[i] = fw;
            }
            jz += k;
            // The chunks, n and z are all rebuilt from the longer q, so nothing from the previous
            // pass carries over.
            goto recompute;
        }
    }

    if (z == F(0.0f)) {
        jz -= 1;
        q0 -= 8;
        // Zero chunks at the top are dropped, and each one lowers the exponent of the leading
        // chunk by 8.
        while (iq[jz] == 0) {
            jz--;
            q0 -= 8;
        }
    } else {
        // A nonzero z goes back into the chunk array at its unscaled size, as two chunks if it
        // does not fit in 8 bits.
        z = scalbnf(z, -q0);
        if (z >= two8) {
            fw = to_float(to_int(twon8 * z));
            iq[jz] = to_int(z - two8 * fw);
            jz += 1;
            q0 += 8;
            iq[jz] = to_int(fw);
        } else {
            iq[jz] = to_int(z);
        }
    }

    // iq[jz] weighs 2^q0 and each chunk below it 2^-8 of the one above.
    fw = scalbnf(one, q0);
    for (i = jz; i >= 0; i--) {
        q[i] = fw * to_float(iq[i]);
        fw *= twon8;
    }

    // Multiplies the fraction by pi/2, itself held in pieces. fq[0] collects the leading product
    // and later entries ever smaller ones.
    for (i = jz; i >= 0; i--) {
        for (fw = 0.0f, k = 0; k <= jp && k <= jz - i; k++) {
            fw += PIo2(k) * q[i + k];
        }
        fq[jz - i] = fw;
    }

    switch (prec) {
        case 2:
            fw = 0.0f;
            // Summing from the smallest term up loses less to rounding.
            for (i = jz; i >= 0; i--) {
                fw += fq[i];
            }
            y[0] = (ih == 0) ? fw : -fw;
            // y[1] becomes the part of the full sum that rounding kept out of y[0].
            fw = fq[0] - fw;
            for (i = 1; i <= jz; i++) {
                fw += fq[i];
            }
            y[1] = (ih == 0) ? fw : -fw;
            break;
    }
    return n & 7;
}

// ---------------------------------------------------------------------------
// e_rem_pio2f.

inline std::int32_t rem_pio2f(F x, F* y) {
    static const std::int32_t npio2_hw[] = {
        0x3fc90f00, 0x40490f00, 0x4096cb00, 0x40c90f00, 0x40fb5300, 0x4116cb00, 0x412fed00,
        0x41490f00, 0x41623100, 0x417b5300, 0x418a3a00, 0x4196cb00, 0x41a35c00, 0x41afed00,
        0x41bc7e00, 0x41c90f00, 0x41d5a000, 0x41e23100, 0x41eec200, 0x41fb5300, 0x4203f200,
        0x420a3a00, 0x42108300, 0x4216cb00, 0x421d1400, 0x42235c00, 0x4229a500, 0x422fed00,
        0x42363600, 0x423c7e00, 0x4242c700, 0x42490f00};
    const F zero = 0.0f, half = 0.5f, two8 = 256.0f, invpio2 = from_word(0x3F22F984u),
            pio2_1 = from_word(0x3FC90F80u), pio2_1t = from_word(0x37354442u),
            pio2_2 = from_word(0x373543FFu), pio2_2t = from_word(0x2E85A308u),
            pio2_3 = from_word(0x2E85A300u), pio2_3t = from_word(0x248D3131u);
    F z, w, t, r, fn;
    F tx[3];
    std::int32_t e0, i, j, nx, n, ix, hx;

    hx = sword(x);
    ix = hx & 0x7fffffff;
    if (ix <= 0x3f490fd8) {
        y[0] = x;
        y[1] = 0;
        return 0;
    }
    if (ix < 0x4016cbe4) {
        if (hx > 0) {
            z = x - pio2_1;
            // For x close to pi/2 the first subtraction cancels nearly all leading bits, so a
            // second piece of pi/2 is subtracted before the tail.
            if ((ix & 0xfffffff0) != 0x3fc90fd0) {
                y[0] = z - pio2_1t;
                y[1] = (z - y[0]) - pio2_1t;
            } else {
                z -= pio2_2;
                y[0] = z - pio2_2t;
                y[1] = (z - y[0]) - pio2_2t;
            }
            return 1;
        }
        z = x + pio2_1;
        if ((ix & 0xfffffff0) != 0x3fc90fd0) {
            y[0] = z + pio2_1t;
            y[1] = (z - y[0]) + pio2_1t;
        } else {
            z += pio2_2;
            y[0] = z + pio2_2t;
            y[1] = (z - y[0]) + pio2_2t;
        }
        return -1;
    }
    if (ix <= 0x43490f80) {
        t = fabsf(x);
        // Rounds to the nearest multiple of pi/2: for 10, 10 * 0.6366 + 0.5 is about 6.87, so n is
        // 6.
        n = to_int(t * invpio2 + half);
        fn = to_float(n);
        r = t - fn * pio2_1;
        w = fn * pio2_1t;
        // If x does not share its upper bits with n * pi/2, little cancels and one step is enough.
        // The test of n comes first because it keeps the table index in range.
        if (n < 32 && (ix & static_cast<std::int32_t>(0xffffff00)) != npio2_hw[n - 1]) {
            y[0] = r - w;
        } else {
            std::uint32_t high;
            j = ix >> 23;
            y[0] = r - w;
            high = word(y[0]);
            // The drop in exponent from x to y[0] counts the bits lost to cancellation. More than
            // 8 calls for a second piece of pi/2, and more than 25 for a third.
            i = j - static_cast<std::int32_t>((high >> 23) & 0xff);
            if (i > 8) {
                t = r;
                w = fn * pio2_2;
                r = t - w;
                // (t - r) - w is the rounding error of the subtraction just made, and it is
                // carried along in the tail.
                w = fn * pio2_2t - ((t - r) - w);
                y[0] = r - w;
                high = word(y[0]);
                i = j - static_cast<std::int32_t>((high >> 23) & 0xff);
                if (i > 25) {
                    t = r;
                    w = fn * pio2_3;
                    r = t - w;
                    w = fn * pio2_3t - ((t - r) - w);
                    y[0] = r - w;
                }
            }
        }
        y[1] = (r - y[0]) - w;
        if (hx < 0) {
            y[0] = -y[0];
            y[1] = -y[1];
            return -n;
        }
        return n;
    }
    if (ix >= 0x7f800000) {
        throw std::runtime_error("rem_pio2f of a nonfinite value");
    }
    e0 = (ix >> 23) - 134;
    // Scales |x| into 128 up to 256, so each step of the loop takes 8 bits. For 2^15, e0 is 8 and
    // z is 128, giving chunks 128, 0, 0.
    z = from_word(static_cast<std::uint32_t>(ix - (e0 << 23)));
    for (i = 0; i < 2; i++) {
        tx[i] = to_float(to_int(z));
        z = (z - tx[i]) * two8;
    }
    tx[2] = z;
    nx = 3;
    // Trailing zero chunks are left out. The loop ends at the latest at tx[0], which is at least
    // 128.
    while (tx[nx - 1] == zero) {
        nx--;
    }
    n = kernel_rem_pio2f(tx, y, e0, nx);
    if (hx < 0) {
        y[0] = -y[0];
        y[1] = -y[1];
        return -n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// s_sinf, s_cosf, s_tanf (finite arguments).

inline float sinf(float xv) {
    F x = xv, y[2], z = 0.0f;
    const std::int32_t ix = sword(x) & 0x7fffffff;
    if (ix <= 0x3f490fd8) {
        return kernel_sinf(x, z, 0).v;
    }
    const std::int32_t n = rem_pio2f(x, y);
    // Masking also works for negative n: -1 & 3 is 3, so the default case returns -cos(y), as
    // sin(y - pi/2) requires.
    switch (n & 3) {
        case 0:
            return kernel_sinf(y[0], y[1], 1).v;
        case 1:
            return kernel_cosf(y[0], y[1]).v;
        case 2:
            return (-kernel_sinf(y[0], y[1], 1)).v;
        default:
            return (-kernel_cosf(y[0], y[1])).v;
    }
}

inline float cosf(float xv) {
    F x = xv, y[2], z = 0.0f;
    const std::int32_t ix = sword(x) & 0x7fffffff;
    if (ix <= 0x3f490fd8) {
        return kernel_cosf(x, z).v;
    }
    const std::int32_t n = rem_pio2f(x, y);
    switch (n & 3) {
        case 0:
            return kernel_cosf(y[0], y[1]).v;
        case 1:
            return (-kernel_sinf(y[0], y[1], 1)).v;
        case 2:
            return (-kernel_cosf(y[0], y[1])).v;
        default:
            return kernel_sinf(y[0], y[1], 1).v;
    }
}

inline float tanf(float xv) {
    F x = xv, y[2], z = 0.0f;
    const std::int32_t ix = sword(x) & 0x7fffffff;
    // This bound is two patterns above the one in sinf and cosf, so 0x3F490FD9 and 0x3F490FDA skip
    // the reduction only here.
    if (ix <= 0x3f490fda) {
        return kernel_tanf(x, z, 1).v;
    }
    const std::int32_t n = rem_pio2f(x, y);
    // An even n passes 1 and an odd n passes -1, since the tangent repeats every two quarter
    // turns.
    return kernel_tanf(y[0], y[1], 1 - ((n & 1) << 1)).v;
}

// n counts signed quarter turns up to 128 for medium arguments but only modulo 8 for large ones,
// so just its low bits mean the same thing throughout.
struct Reduced {
    std::int32_t n;
    float y0, y1;
};

inline Reduced rem_pio2f(float xv) {
    F y[2];
    const std::int32_t n = rem_pio2f(F(xv), y);
    return {n, y[0].v, y[1].v};
}

}  // namespace tovik::zh_math::reference
