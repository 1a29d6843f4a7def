#include "box_clip_flags.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "vector_unit_float.h"

namespace tovik {
namespace {

struct ClipRules {
    [[noreturn]] static void nan_result() {
        throw std::runtime_error("003c8990: WX0 NaN result (not ported)");
    }
    [[noreturn]] static void max_of_signed_zeros() {
        throw std::runtime_error("003c8990: VMAX of +0 and -0 (not ported)");
    }
};
using Wx = vector_unit::Arithmetic<ClipRules>;

constexpr std::uint32_t kOne = 0x3F800000u;
constexpr std::uint32_t kMinusOne = 0xBF800000u;

std::uint32_t pattern(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// The six judgement bits of a transformed corner: 1, 4, 16 above |w| and
// 2, 8, 32 below -|w| for x, y and z, compared in double precision.
std::uint32_t corner_code(const WxVector& p) {
    const double w = std::fabs(console_float_to_double(p[3]));
    std::uint32_t code = 0;
    for (int k = 0; k < 3; ++k) {
        const double v = console_float_to_double(p[k]);
        if (v > w) code |= 1u << (2 * k);
        if (-w > v) code |= 2u << (2 * k);
    }
    return code;
}

}  // namespace

std::uint32_t wx_add(std::uint32_t a, std::uint32_t b) {
    return Wx::add(a, b);
}
std::uint32_t wx_sub(std::uint32_t a, std::uint32_t b) {
    return Wx::sub(a, b);
}
std::uint32_t wx_mul(std::uint32_t a, std::uint32_t b) {
    return Wx::mul(a, b);
}
std::uint32_t wx_max(std::uint32_t a, std::uint32_t b) {
    return Wx::max(a, b);
}
std::uint32_t wx_float_from_double(double x) {
    return Wx::from_double(x);
}

WxVector wx_transform_vector(const WxMatrix& m, const WxVector& v) {
    WxVector out{};
    for (int j = 0; j < 4; ++j) {
        std::uint32_t s = Wx::add(Wx::mul(m[j], v[0]), Wx::mul(m[4 + j], v[1]));
        s = Wx::add(s, Wx::mul(m[8 + j], v[2]));
        out[j] = Wx::add(s, Wx::mul(m[12 + j], v[3]));
    }
    return out;
}

std::uint64_t clip_box_flags(const ConsoleMatrix& clip, float threshold,
                             const std::array<float, 3>& minimum,
                             const std::array<float, 3>& maximum, const ClipObject& object) {
    WxMatrix c{};
    for (int k = 0; k < 16; ++k) c[k] = pattern(clip[k]);
    WxMatrix e{};
    if (object.has_transform) {
        for (int i = 0; i < 4; ++i) {
            const WxVector row = wx_transform_vector(
                c, {pattern(object.transform[4 * i]), pattern(object.transform[4 * i + 1]),
                    pattern(object.transform[4 * i + 2]), pattern(object.transform[4 * i + 3])});
            for (int j = 0; j < 4; ++j) e[4 * i + j] = row[j];
        }
    } else {
        for (int k = 0; k < 16; ++k) e[k] = Wx::add(c[k], 0);
    }
    const std::uint32_t lo[3] = {pattern(minimum[0]), pattern(minimum[1]), pattern(minimum[2])};
    const std::uint32_t hi[3] = {pattern(maximum[0]), pattern(maximum[1]), pattern(maximum[2])};

    std::array<WxVector, 8> corners{};
    // Corner 0 takes its terms in the order w, y, z, x.
    for (int j = 0; j < 4; ++j) {
        std::uint32_t t = Wx::mul(kOne, e[12 + j]);
        t = Wx::add(t, Wx::mul(e[4 + j], lo[1]));
        t = Wx::add(t, Wx::mul(e[8 + j], lo[2]));
        corners[0][j] = Wx::add(t, Wx::mul(e[j], lo[0]));
    }
    const std::uint32_t* const order[7][3] = {{hi, hi, hi}, {lo, lo, hi}, {lo, hi, lo},
                                              {lo, hi, hi}, {hi, lo, lo}, {hi, lo, hi},
                                              {hi, hi, lo}};
    for (int k = 0; k < 7; ++k) {
        corners[1 + k] =
            wx_transform_vector(e, {order[k][0][0], order[k][1][1], order[k][2][2], kOne});
    }

    std::uint32_t all = 63;
    std::uint32_t any = 0;
    bool near = false;
    for (const WxVector& p : corners) {
        const std::uint32_t code = corner_code(p);
        all &= code;
        any |= code;
        near = near || (code & 32u) != 0;
    }
    WxVector largest = corners[0];
    for (int k = 1; k < 8; ++k) {
        for (int j = 0; j < 4; ++j) largest[j] = Wx::max(largest[j], corners[k][j]);
    }
    const std::uint32_t zmax = largest[2];
    const std::uint64_t depth = static_cast<std::uint64_t>(Wx::mul(kMinusOne, zmax)) << 32;
    if (all != 0) return depth | kClipOutside;
    std::uint32_t code = (Wx::sub(zmax, pattern(threshold)) & vector_unit::kSignBit) == 0
                             ? kClipBeyondThreshold
                             : 0;
    code += near ? kClipNear : (any != 0 ? kClipSides : kClipInside);
    return depth | code;
}

}  // namespace tovik
