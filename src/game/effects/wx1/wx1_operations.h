#pragma once
// The WX1 operations the particle programs are written in, one function an
// operation. Vector operations act on the components a mask selects (x, y,
// z, w = bits 8, 4, 2, 1); the others keep their value. Every result is
// computed before any component is written, so a destination may also be an
// operand, and an operation whose destination is vf0 computes (and raises
// its errors) but writes nothing. Second operands are quads: a register, a
// broadcast component (`bc`), I or Q (`splat`).

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "console_float.h"
#include "vector_unit_float.h"
#include "wx1_machine.h"

namespace tovik::particle {

// The machine's error texts for the shared number rules.
struct Wx1Rules {
    [[noreturn]] static void nan_result();
    [[noreturn]] static void max_of_signed_zeros();
};
using Wx1Arithmetic = vector_unit::Arithmetic<Wx1Rules>;

namespace wx1 {

enum Mask : unsigned {
    kW = 1,
    kZ = 2,
    kZW = 3,
    kY = 4,
    kYW = 5,
    kYZ = 6,
    kYZW = 7,
    kX = 8,
    kXZ = 10,
    kXZW = 11,
    kXY = 12,
    kXYZ = 14,
    kXYZW = 15
};
enum Component : int { x = 0, y = 1, z = 2, w = 3 };

inline Wx1Quad splat(std::uint32_t v) {
    return {v, v, v, v};
}
inline Wx1Quad bc(const Wx1Quad& q, Component c) {
    return splat(q[c]);
}
inline bool selects(unsigned mask, int k) {
    return (mask & (8u >> k)) != 0;
}
// Writes the selected components of `value` into vf`d` (never vf0).
inline void write(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& value) {
    if (d == 0) return;
    for (int k = 0; k < 4; ++k) {
        if (selects(mask, k)) m.vf[d][k] = value[k];
    }
}
inline void write_acc(Wx1Machine& m, unsigned mask, const Wx1Quad& value) {
    for (int k = 0; k < 4; ++k) {
        if (selects(mask, k)) m.acc[k] = value[k];
    }
}

template <typename F>
Wx1Quad each(unsigned mask, F&& f) {
    Wx1Quad out{};
    for (int k = 0; k < 4; ++k) {
        if (selects(mask, k)) out[k] = f(k);
    }
    return out;
}

using A = Wx1Arithmetic;

// The four-lane forms of ADD, SUB and MUL (vector_unit_float.h) with the
// machine's errors.
namespace lanes {
using Op = vector_unit::LaneOp;
template <Op op>
[[gnu::always_inline]] inline Wx1Quad apply(const Wx1Quad& a, const Wx1Quad& b, __m128i selected) {
    return vector_unit::lanes_apply<Wx1Rules, op>(a, b, selected);
}
[[gnu::always_inline]] inline __m128i selection(unsigned mask) {
    return vector_unit::lanes_selection(mask);
}
[[gnu::always_inline]] inline void write(Wx1Quad& target, const Wx1Quad& value, __m128i selected) {
    vector_unit::lanes_write(target, value, selected);
}
}  // namespace lanes

[[gnu::always_inline]] inline void write_lanes(Wx1Machine& m, int d, unsigned mask,
                                               const Wx1Quad& value) {
    if (d != 0) lanes::write(m.vf[d], value, lanes::selection(mask));
}

[[gnu::always_inline]] inline void add(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a,
                                       const Wx1Quad& b) {
    write_lanes(m, d, mask, lanes::apply<lanes::Op::add>(a, b, lanes::selection(mask)));
}
[[gnu::always_inline]] inline void sub(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a,
                                       const Wx1Quad& b) {
    write_lanes(m, d, mask, lanes::apply<lanes::Op::sub>(a, b, lanes::selection(mask)));
}
[[gnu::always_inline]] inline void mul(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a,
                                       const Wx1Quad& b) {
    write_lanes(m, d, mask, lanes::apply<lanes::Op::mul>(a, b, lanes::selection(mask)));
}
[[gnu::always_inline]] inline void adda(Wx1Machine& m, unsigned mask, const Wx1Quad& a,
                                        const Wx1Quad& b) {
    const __m128i s = lanes::selection(mask);
    lanes::write(m.acc, lanes::apply<lanes::Op::add>(a, b, s), s);
}
// The game's particle programs never subtract into the accumulator; the
// machine's set has the operation beside ADDA and MULA all the same.
[[gnu::always_inline]] inline void suba(Wx1Machine& m, unsigned mask, const Wx1Quad& a,
                                        const Wx1Quad& b) {
    const __m128i s = lanes::selection(mask);
    lanes::write(m.acc, lanes::apply<lanes::Op::sub>(a, b, s), s);
}
[[gnu::always_inline]] inline void mula(Wx1Machine& m, unsigned mask, const Wx1Quad& a,
                                        const Wx1Quad& b) {
    const __m128i s = lanes::selection(mask);
    lanes::write(m.acc, lanes::apply<lanes::Op::mul>(a, b, s), s);
}
// ACC + a x b and ACC - a x b: the product made a console float first.
[[gnu::always_inline]] inline void madd(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a,
                                        const Wx1Quad& b) {
    const __m128i s = lanes::selection(mask);
    write_lanes(m, d, mask,
                lanes::apply<lanes::Op::add>(m.acc, lanes::apply<lanes::Op::mul>(a, b, s), s));
}
[[gnu::always_inline]] inline void msub(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a,
                                        const Wx1Quad& b) {
    const __m128i s = lanes::selection(mask);
    write_lanes(m, d, mask,
                lanes::apply<lanes::Op::sub>(m.acc, lanes::apply<lanes::Op::mul>(a, b, s), s));
}
[[gnu::always_inline]] inline void madda(Wx1Machine& m, unsigned mask, const Wx1Quad& a,
                                         const Wx1Quad& b) {
    const __m128i s = lanes::selection(mask);
    lanes::write(m.acc,
                 lanes::apply<lanes::Op::add>(m.acc, lanes::apply<lanes::Op::mul>(a, b, s), s), s);
}
[[gnu::always_inline]] inline void msuba(Wx1Machine& m, unsigned mask, const Wx1Quad& a,
                                         const Wx1Quad& b) {
    const __m128i s = lanes::selection(mask);
    lanes::write(m.acc,
                 lanes::apply<lanes::Op::sub>(m.acc, lanes::apply<lanes::Op::mul>(a, b, s), s), s);
}
inline void max(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a, const Wx1Quad& b) {
    write(m, d, mask, each(mask, [&](int k) { return A::max(a[k], b[k]); }));
}
inline void mini(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a, const Wx1Quad& b) {
    write(m, d, mask, each(mask, [&](int k) { return A::min(a[k], b[k]); }));
}

// ACC.xyz = (a.y b.z, a.z b.x, a.x b.y); ACC.w unchanged.
inline void opmula(Wx1Machine& m, const Wx1Quad& a, const Wx1Quad& b) {
    write_acc(m, kXYZ, {A::mul(a[1], b[2]), A::mul(a[2], b[0]), A::mul(a[0], b[1]), 0});
}
// d.xyz = ACC.xyz - (a.y b.z, a.z b.x, a.x b.y); d.w unchanged. After
// opmula(b, a) this is the cross product b x a.
inline void opmsub(Wx1Machine& m, int d, const Wx1Quad& a, const Wx1Quad& b) {
    write(m, d, kXYZ,
          {A::sub(m.acc[0], A::mul(a[1], b[2])), A::sub(m.acc[1], A::mul(a[2], b[0])),
           A::sub(m.acc[2], A::mul(a[0], b[1])), 0});
}

// Truncation toward zero to a 32-bit integer, saturating at both ends.
inline std::uint32_t ftoi0_word(std::uint32_t p) {
    const double v = console_float_to_double(p);
    if (v >= 2147483647.0) return 0x7FFFFFFFu;
    if (v <= -2147483648.0) return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}
inline void ftoi0(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a) {
    write(m, d, mask, each(mask, [&](int k) { return ftoi0_word(a[k]); }));
}
inline void itof0(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a) {
    write(m, d, mask, each(mask, [&](int k) {
              return vector_unit::bits_of(static_cast<float>(static_cast<std::int32_t>(a[k])));
          }));
}
inline void move(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a) {
    write(m, d, mask, a);
}
// x <- y, y <- z, z <- w, w <- x.
inline void mr32(Wx1Machine& m, int d, unsigned mask, const Wx1Quad& a) {
    write(m, d, mask, {a[1], a[2], a[3], a[0]});
}

// Q = a / b in double precision; a divisor that reads as zero gives the
// largest magnitude with the XOR of the signs, also for 0 / 0.
inline void div(Wx1Machine& m, std::uint32_t a, std::uint32_t b) {
    if (vector_unit::biased_exponent(b) == 0) {
        m.q = vector_unit::kLargestMagnitude | ((a ^ b) & vector_unit::kSignBit);
        return;
    }
    m.q = to_console_float(console_float_to_double(a) / console_float_to_double(b));
}
inline void sqrt(Wx1Machine& m, std::uint32_t b) {
    m.q = to_console_float(std::sqrt(std::fabs(console_float_to_double(b))));
}
// Q = a / s, s = sqrt(|b|) rounded to single precision; a zero b raises
// "RSQRT of zero".
inline void rsqrt(Wx1Machine& m, std::uint32_t a, std::uint32_t b) {
    if (vector_unit::biased_exponent(b) == 0)
        raise_microprogram_error(current_pair(), "RSQRT of zero");
    const float s = static_cast<float>(std::sqrt(std::fabs(console_float_to_double(b))));
    m.q = to_console_float(console_float_to_double(a) / static_cast<double>(s));
}

// The six judgement bits of (x, y, z) against |w|: bit 2k when component k
// is above |w|, bit 2k + 1 when below -|w|.
inline std::uint32_t clip_bits(const Wx1Quad& p) {
    return vector_unit::clip_judgement(p);
}
// CLIP: the flag word takes the new bits in its low six.
inline std::uint32_t clip(std::uint32_t flags, const Wx1Quad& p) {
    return ((flags << 6) | clip_bits(p)) & 0xFFFFFFu;
}

inline void lq(Wx1Machine& m, int d, std::uint32_t address) {
    write(m, d, kXYZW, m.quad(address));
}
inline void sq(Wx1Machine& m, const Wx1Quad& s, std::uint32_t address) {
    m.quad(address) = s;
}
inline std::int16_t low16(std::uint32_t word) {
    return static_cast<std::int16_t>(word & 0xFFFFu);
}

inline void rinit(Wx1Machine& m, std::uint32_t component) {
    m.r = component & 0x7FFFFFu;
}
inline void rxor(Wx1Machine& m, std::uint32_t component) {
    m.r = (m.r ^ component) & 0x7FFFFFu;
}
inline void rnext(Wx1Machine& m) {
    m.r = ((m.r << 1) & 0x7FFFFFu) | (((m.r >> 22) ^ (m.r >> 4)) & 1u);
}
// RGET into one component: a value in [1, 2).
inline void rget(Wx1Machine& m, int d, Component c) {
    if (d != 0) m.vf[d][c] = m.r | kWx1One;
}

// The particle programs' entry check.
inline void require_vf0(const Wx1Machine& m) {
    if (m.vf[0] != Wx1Quad{0, 0, 0, kWx1One}) {
        throw std::runtime_error("WX1 particle program: vf0 is not (0, 0, 0, 1)");
    }
}

// The program that draws a particle batch, from integer registers 4 and 5:
// the given heat-haze program when register 5 is 1 or more, else the
// rotating sprite program (0x8a0) when register 4 is, else the plain one.
inline std::uint32_t drawing_program(const Wx1Machine& m, std::uint32_t heat_haze) {
    if (m.vi[5] >= 1) return heat_haze;
    if (m.vi[4] >= 1) return 0x8a0;
    return 0x5e0;
}

}  // namespace wx1
}  // namespace tovik::particle
