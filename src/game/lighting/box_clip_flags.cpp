#include "box_clip_flags.h"

#include <emmintrin.h>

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
using vector_unit::LaneOp;

// The four columns of a row at once.
[[gnu::always_inline]] inline WxVector lanes_add(const WxVector& a, const WxVector& b) {
    return vector_unit::lanes_apply<ClipRules, LaneOp::add>(a, b, _mm_set1_epi32(-1));
}
[[gnu::always_inline]] inline WxVector lanes_mul(const WxVector& a, std::uint32_t b) {
    return vector_unit::lanes_apply<ClipRules, LaneOp::mul>(a, {b, b, b, b}, _mm_set1_epi32(-1));
}
WxVector row(const WxMatrix& m, int r) {
    return {m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]};
}

constexpr std::uint32_t kOne = 0x3F800000u;
constexpr std::uint32_t kMinusOne = 0xBF800000u;

// The bounds (0 low, 1 high) of x, y and z of corners 1 to 7.
constexpr int kCornerBounds[7][3] = {{1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};

std::uint32_t pattern(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// wx_max of four lanes: the patterns ordered as sign and magnitude (a
// negative pattern's magnitude bits inverted turn the order into that of
// signed integers, with -0 just below +0, which the check before refuses).
WxVector lanes_max(const WxVector& qa, const WxVector& qb) {
    const __m128i a = vector_unit::lanes_load(qa);
    const __m128i b = vector_unit::lanes_load(qb);
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i zeros =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(a, b), magnitude), _mm_setzero_si128());
    const __m128i differ = _mm_xor_si128(_mm_cmpeq_epi32(a, b), _mm_set1_epi32(-1));
    if (_mm_movemask_epi8(_mm_and_si128(zeros, differ)) != 0) ClipRules::max_of_signed_zeros();
    const __m128i ka = _mm_xor_si128(a, _mm_and_si128(_mm_srai_epi32(a, 31), magnitude));
    const __m128i kb = _mm_xor_si128(b, _mm_and_si128(_mm_srai_epi32(b, 31), magnitude));
    const __m128i take_b = _mm_cmpgt_epi32(kb, ka);
    return vector_unit::lanes_store(
        _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a)));
}

// Lane operations for a clip whose values are all ordinary: the same
// patterns as the vector unit's rules in every lane that meets no exponent
// of 255 and no product that underflows from nonzero factors. Those lanes
// are gathered in `odd` instead of being worked out apart, and a clip that
// met any takes the exact operations instead. Operands are read with their
// denormals as zeros already (the inputs once, every result as it is made).
struct PlainLanes {
    __m128i odd = _mm_setzero_si128();

    [[gnu::always_inline]] __m128i add(__m128i a, __m128i b) {
        const __m128i r = _mm_castps_si128(_mm_add_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
        odd = _mm_or_si128(odd, _mm_cmpeq_epi32(vector_unit::lanes_exponent(r), _mm_set1_epi32(0x7F800000)));
        return vector_unit::lanes_zero_denormals(r);
    }
    [[gnu::always_inline]] __m128i mul(__m128i a, __m128i b) {
        const __m128i r = _mm_castps_si128(_mm_mul_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
        const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
        const __m128i zero = _mm_setzero_si128();
        const __m128i zero_factor = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(a, magnitude), zero),
                                                 _mm_cmpeq_epi32(_mm_and_si128(b, magnitude), zero));
        const __m128i exponent = vector_unit::lanes_exponent(r);
        odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7F800000)),
                                             _mm_andnot_si128(zero_factor, _mm_cmpeq_epi32(exponent, zero))));
        return vector_unit::lanes_zero_denormals(r);
    }
};

// An input read as the unit reads it; an exponent of 255 is marked in `special`.
[[gnu::always_inline]] inline __m128i plain_input(__m128i v, __m128i& special) {
    special = _mm_or_si128(special, _mm_cmpeq_epi32(vector_unit::lanes_exponent(v), _mm_set1_epi32(0x7F800000)));
    return vector_unit::lanes_zero_denormals(v);
}

template <int k>
[[gnu::always_inline]] inline __m128i lane_of(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(k, k, k, k));
}

// The box's eight corners in clip space by plain lane operations, in the
// exact path's order of terms; false (corners unset) when an input or a
// result needs the rules' own treatment.
bool plain_corners(const ConsoleMatrix& clip, const std::array<float, 3>& minimum,
                   const std::array<float, 3>& maximum, const ClipObject& object,
                   std::array<WxVector, 8>& corners) {
    PlainLanes ops;
    __m128i special = _mm_setzero_si128();
    __m128i c[4];
    for (int r = 0; r < 4; ++r) c[r] = plain_input(_mm_castps_si128(_mm_loadu_ps(clip.data() + 4 * r)), special);
    __m128i e[4];
    if (object.has_transform) {
        for (int i = 0; i < 4; ++i) {
            const __m128i t = plain_input(_mm_castps_si128(_mm_loadu_ps(object.transform.data() + 4 * i)), special);
            __m128i sum = ops.add(ops.mul(c[0], lane_of<0>(t)), ops.mul(c[1], lane_of<1>(t)));
            sum = ops.add(sum, ops.mul(c[2], lane_of<2>(t)));
            e[i] = ops.add(sum, ops.mul(c[3], lane_of<3>(t)));
        }
    } else {
        for (int r = 0; r < 4; ++r) e[r] = ops.add(c[r], _mm_setzero_si128());
    }
    const __m128i w = ops.mul(e[3], _mm_set1_epi32(static_cast<int>(kOne)));
    __m128i terms[3][2];
    for (int axis = 0; axis < 3; ++axis) {
        const __m128i lo = plain_input(_mm_set1_epi32(static_cast<int>(pattern(minimum[axis]))), special);
        const __m128i hi = plain_input(_mm_set1_epi32(static_cast<int>(pattern(maximum[axis]))), special);
        terms[axis][0] = ops.mul(e[axis], lo);
        terms[axis][1] = ops.mul(e[axis], hi);
    }
    __m128i made[8];
    made[0] = ops.add(ops.add(ops.add(w, terms[1][0]), terms[2][0]), terms[0][0]);
    __m128i xy[2][2];
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) xy[x][y] = ops.add(terms[0][x], terms[1][y]);
    for (int k = 0; k < 7; ++k) {
        const int* const b = kCornerBounds[k];
        made[1 + k] = ops.add(ops.add(xy[b[0]][b[1]], terms[2][b[2]]), w);
    }
    if (_mm_movemask_epi8(_mm_or_si128(ops.odd, special)) != 0) return false;
    for (int k = 0; k < 8; ++k) corners[k] = vector_unit::lanes_store(made[k]);
    return true;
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
    WxVector s = lanes_add(lanes_mul(row(m, 0), v[0]), lanes_mul(row(m, 1), v[1]));
    s = lanes_add(s, lanes_mul(row(m, 2), v[2]));
    return lanes_add(s, lanes_mul(row(m, 3), v[3]));
}

std::uint64_t clip_box_flags(const ConsoleMatrix& clip, float threshold,
                             const std::array<float, 3>& minimum,
                             const std::array<float, 3>& maximum, const ClipObject& object) {
    std::array<WxVector, 8> corners{};
    if (!plain_corners(clip, minimum, maximum, object, corners)) {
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

        // Each corner sums one term per axis, the row times that axis's low or
        // high bound, and the row of w times one. The eight corners share those
        // seven products and the four sums of an x and a y term: each is worked
        // out once (the same operation on the same operands gives the same
        // pattern), a third of the operations of eight whole transforms.
        const WxVector w = lanes_mul(row(e, 3), kOne);
        WxVector terms[3][2];
        for (int axis = 0; axis < 3; ++axis) {
            terms[axis][0] = lanes_mul(row(e, axis), lo[axis]);
            terms[axis][1] = lanes_mul(row(e, axis), hi[axis]);
        }
        // Corner 0 takes its terms in the order w, y, z, x.
        corners[0] = lanes_add(lanes_add(lanes_add(w, terms[1][0]), terms[2][0]), terms[0][0]);
        // The others take them as a transform does: ((x + y) + z) + w, with
        // their bounds (0 low, 1 high) for x, y and z in this order.
        WxVector xy[2][2];
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y) xy[x][y] = lanes_add(terms[0][x], terms[1][y]);
        for (int k = 0; k < 7; ++k) {
            const int* const b = kCornerBounds[k];
            corners[1 + k] = lanes_add(lanes_add(xy[b[0]][b[1]], terms[2][b[2]]), w);
        }
    }

    std::uint32_t all = 63;
    std::uint32_t any = 0;
    bool near = false;
    for (const WxVector& p : corners) {
        const std::uint32_t code = vector_unit::clip_judgement(p);
        all &= code;
        any |= code;
        near = near || (code & 32u) != 0;
    }
    WxVector largest = corners[0];
    for (int k = 1; k < 8; ++k) largest = lanes_max(largest, corners[k]);
    const std::uint32_t zmax = largest[2];
    const std::uint64_t depth = static_cast<std::uint64_t>(Wx::mul(kMinusOne, zmax)) << 32;
    if (all != 0) return depth | kClipOutside;
    std::uint32_t code =
        (Wx::sub(zmax, pattern(threshold)) & vector_unit::kSignBit) == 0 ? kClipBeyondThreshold : 0;
    code += near ? kClipNear : (any != 0 ? kClipSides : kClipInside);
    return depth | code;
}

}  // namespace tovik
