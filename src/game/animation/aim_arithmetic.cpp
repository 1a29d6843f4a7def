/*
 * Computes vector, quaternion and matrix results in single precision, stopping with an exception
 * at the first guarded step that goes out of range. One template supplies both operation families,
 * which differ only in the error prefix they raise. The larger functions build on the smaller:
 * look_at_frame_with_fallback chooses a reference axis for look_at_frame, which needs the cross
 * product and normalisation, and accumulate_rotation can end in matrix_to_quaternion. Nothing is
 * kept between calls, so their order is free. Quaternions turn a vector as q v q*, and the
 * row-vector matrices follow the same direction of turn.
 */
#include "aim_arithmetic.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "console_float.h"

namespace tovik {

namespace {

constexpr std::uint32_t kExponentBits = 0x7F800000u;

// The flush helpers give the IEEE result with a subnormal flushed to a signed
// zero whatever the thread's control bits; the guard then rejects NaN and
// infinity.
template <void (*Raise)(std::string_view)>
float guard(float v) {
    // Working on the bit pattern keeps the tests independent of how the thread compares
    // subnormals. For example 0x80000001, the smallest negative subnormal, leaves as 0x80000000,
    // which is -0.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    if ((bits & kExponentBits) == kExponentBits) Raise("nonfinite arithmetic");
    if ((bits & kExponentBits) == 0) return std::bit_cast<float>(bits & 0x80000000u);
    return v;
}

template <void (*Raise)(std::string_view)>
struct Guarded {
    static float add(float a, float b) { return guard<Raise>(add_flush_denormal(a, b)); }
    static float sub(float a, float b) { return guard<Raise>(sub_flush_denormal(a, b)); }
    static float mul(float a, float b) { return guard<Raise>(mul_flush_denormal(a, b)); }
    static float div(float a, float b) { return guard<Raise>(div_flush_denormal(a, b)); }
};

using A = Guarded<raise_aim_error>;
using P = Guarded<raise_pose_error>;

// A product that is not guarded on its own: the IEEE product, subnormal
// results kept, whatever the thread's control bits (it only ever enters a
// guarded sum, which reads a subnormal operand exactly).
float raw_mul(float a, float b) {
    // Two 24-bit significands give at most 48 bits, so the double product is exact and is rounded
    // only once, on the way to float. NaN fails the comparison and so takes the plain cast too.
    const double d = console_float_detail::widen(a) * console_float_detail::widen(b);
    if (!(std::fabs(d) < 0x1.0p-126) || d == 0.0) return static_cast<float>(d);
    constexpr double shift = 0x1.0p52;
    // Counts the product in units of 2^-149, the smallest subnormal, which is also the float's bit
    // pattern. A product of 3 * 2^-150 is 1.5 units, rounds to 2 and gives 2^-148. Rounding up to
    // 2^23 units yields the pattern of the smallest normal number, so the boundary needs no extra
    // case.
    const double units = (std::fabs(d) * 0x1.0p149 + shift) - shift;  // round to nearest even
    const std::uint32_t sign = std::signbit(d) ? 0x80000000u : 0u;
    return std::bit_cast<float>(sign | static_cast<std::uint32_t>(units));
}

float abs_value(float v) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu);
}

}  // namespace

void raise_aim_error(std::string_view text) {
    throw std::runtime_error("Secondary aim: " + std::string(text));
}

void raise_pose_error(std::string_view text) {
    throw std::runtime_error("Upper-body pose: " + std::string(text));
}

float aim_value(float v) {
    return guard<raise_aim_error>(v);
}
float pose_value(float v) {
    return guard<raise_pose_error>(v);
}

float aim_add(float a, float b) {
    return A::add(a, b);
}
float aim_sub(float a, float b) {
    return A::sub(a, b);
}
float aim_mul(float a, float b) {
    return A::mul(a, b);
}
float pose_add(float a, float b) {
    return P::add(a, b);
}
float pose_sub(float a, float b) {
    return P::sub(a, b);
}
float pose_mul(float a, float b) {
    return P::mul(a, b);
}

float pose_raw_mul(float a, float b) {
    return raw_mul(a, b);
}

float aim_divide(float a, float b) {
    // Tested first so that a zero divisor, of either sign, gets its own text and not the guard's
    // "nonfinite arithmetic".
    if (b == 0.0f) raise_aim_error("division by zero");
    return A::div(a, b);
}

// Right-handed u x v with w set to 0: the x axis crossed with the y axis gives the z axis.
// Swapping the arguments flips the sign.
Float4 aim_cross(const Float4& u, const Float4& v) {
    return {A::sub(A::mul(v[2], u[1]), A::mul(u[2], v[1])),
            A::sub(A::mul(v[0], u[2]), A::mul(u[0], v[2])),
            A::sub(A::mul(v[1], u[0]), A::mul(u[1], v[0])), 0.0f};
}

// Adds x and y first, then z, then w. Another grouping can round differently.
float aim_dot4(const Float4& u, const Float4& v) {
    const float xy = A::add(A::mul(u[1], v[1]), A::mul(u[0], v[0]));
    return A::add(A::mul(u[3], v[3]), A::add(A::mul(u[2], v[2]), xy));
}

// Scales x, y and z to unit length and passes w through. The zero test is on the squared length
// after flushing, so (1e-20, 0, 0) also raises `zero_text`: its square, 1e-40, is subnormal. Any n
// that passes is at least 2^-126, so k is at most 2^63 and cannot overflow.
Float4 aim_normalize3(const Float4& v, std::string_view zero_text) {
    const float n = A::add(A::mul(v[2], v[2]), A::add(A::mul(v[1], v[1]), A::mul(v[0], v[0])));
    if (n == 0.0f) raise_aim_error(zero_text);
    const float k = aim_value(A::div(1.0f, std::sqrt(abs_value(n))));
    return {A::mul(v[0], k), A::mul(v[1], k), A::mul(v[2], k), v[3]};
}

// Hamilton product a * b. Used with aim_rotate, the result turns a vector by b first and then by
// a.
Float4 aim_quaternion_product(const Float4& a, const Float4& b) {
    return {
        A::sub(A::add(A::mul(a[3], b[0]), A::add(A::mul(b[3], a[0]), A::mul(b[2], a[1]))),
               A::mul(a[2], b[1])),
        A::sub(A::add(A::mul(a[3], b[1]), A::add(A::mul(b[3], a[1]), A::mul(b[0], a[2]))),
               A::mul(a[0], b[2])),
        A::sub(A::add(A::mul(a[3], b[2]), A::add(A::mul(b[3], a[2]), A::mul(b[1], a[0]))),
               A::mul(a[1], b[0])),
        A::sub(A::sub(A::sub(A::mul(b[3], a[3]), A::mul(b[2], a[2])), A::mul(b[1], a[1])),
               A::mul(b[0], a[0])),
    };
}

// Forms p = q * (v, 0) and then p * c, where c is the conjugate of q. The length of v is kept only
// if q is a unit quaternion; otherwise it scales by q's squared length. With q = (0, 0, 0.7071,
// 0.7071), a quarter turn about z, (1, 0, 0) becomes (0, 1, 0). The w of v takes no part and is
// returned as given.
Float4 aim_rotate(const Float4& q, const Float4& v) {
    const Float4 c = {A::sub(0.0f, q[0]), A::sub(0.0f, q[1]), A::sub(0.0f, q[2]), q[3]};
    const Float4 p = {
        A::sub(A::add(A::mul(q[3], v[0]), A::mul(v[2], q[1])), A::mul(q[2], v[1])),
        A::sub(A::add(A::mul(q[3], v[1]), A::mul(v[0], q[2])), A::mul(q[0], v[2])),
        A::sub(A::add(A::mul(q[3], v[2]), A::mul(v[1], q[0])), A::mul(q[1], v[0])),
        A::sub(A::sub(A::sub(A::mul(q[3], 0.0f), A::mul(v[2], q[2])), A::mul(v[1], q[1])),
               A::mul(v[0], q[0])),
    };
    return {
        A::sub(A::add(A::mul(c[0], p[3]), A::add(A::mul(c[3], p[0]), A::mul(c[2], p[1]))),
               A::mul(c[1], p[2])),
        A::sub(A::add(A::mul(c[1], p[3]), A::add(A::mul(c[3], p[1]), A::mul(c[0], p[2]))),
               A::mul(c[2], p[0])),
        A::sub(A::add(A::mul(c[2], p[3]), A::add(A::mul(c[3], p[2]), A::mul(c[1], p[0]))),
               A::mul(c[0], p[1])),
        v[3],
    };
}

// Same q v q* as aim_rotate, but the choice of guarded products affects the last bits. A raw
// product of 2^-127 added to 2^-126 gives 1.5 * 2^-126, while a guarded one would be flushed first
// and leave 2^-126. A raw product that overflows is still caught by the sum it enters.
Float4 pose_rotate(const Float4& q, const Float4& v) {
    // Bracketed products are guarded on their own; the others only as part of
    // the sum or difference they enter.
    const Float4 c = {P::sub(0.0f, q[0]), P::sub(0.0f, q[1]), P::sub(0.0f, q[2]), q[3]};
    const Float4 p = {
        P::sub(P::add(raw_mul(q[3], v[0]), P::mul(v[2], q[1])), raw_mul(q[2], v[1])),
        P::sub(P::add(raw_mul(q[3], v[1]), P::mul(v[0], q[2])), raw_mul(q[0], v[2])),
        P::sub(P::add(raw_mul(q[3], v[2]), P::mul(v[1], q[0])), raw_mul(q[1], v[0])),
        P::sub(P::sub(P::sub(P::mul(0.0f, q[3]), P::mul(v[2], q[2])), P::mul(v[1], q[1])),
               P::mul(v[0], q[0])),
    };
    return {
        P::sub(P::add(raw_mul(c[0], p[3]), P::add(raw_mul(q[3], p[0]), P::mul(p[1], c[2]))),
               raw_mul(c[1], p[2])),
        P::sub(P::add(raw_mul(c[1], p[3]), P::add(raw_mul(q[3], p[1]), P::mul(p[2], c[0]))),
               raw_mul(c[2], p[0])),
        P::sub(P::add(raw_mul(c[2], p[3]), P::add(raw_mul(q[3], p[2]), P::mul(p[0], c[1]))),
               raw_mul(c[0], p[1])),
        v[3],
    };
}

// Transposes the 3x3 part, which is its inverse only when the rows are orthonormal, and leaves the
// fourth column as it was.
Matrix16 rigid_inverse(const Matrix16& m) {
    Matrix16 r = m;
    std::swap(r[1], r[4]);
    std::swap(r[2], r[8]);
    std::swap(r[6], r[9]);
    const float tx = m[12], ty = m[13], tz = m[14];
    if (tx == 0.0f && ty == 0.0f && tz == 0.0f) return r;
    // The new translation is -t times the transposed axes, so the swaps must come first. For a
    // quarter turn about z with translation (5, 0, 0) it is (0, 5, 0).
    const float nx = A::sub(0.0f, tx), ny = A::sub(0.0f, ty), nz = A::sub(0.0f, tz);
    for (int i = 0; i < 3; ++i) {
        const float inner = A::add(A::mul(ny, r[4 + i]), A::mul(nx, r[i]));
        r[12 + i] = A::add(A::mul(nz, r[8 + i]), inner);
    }
    return r;
}

// The w of v weights the translation row: 1 moves a point, 0 leaves a direction unmoved. The
// translation is multiplied even then, so it must be finite.
Float4 transform_row(const Float4& v, const Matrix16& m) {
    Float4 out{};
    for (int i = 0; i < 4; ++i) {
        const float xy = A::add(A::mul(v[1], m[4 + i]), A::mul(v[0], m[i]));
        out[i] = A::add(A::mul(v[3], m[12 + i]), A::add(A::mul(v[2], m[8 + i]), xy));
    }
    return out;
}

// Turns a 0.3 long x vector by q and then by the axes of m. Row 3 is not read, so the result is an
// offset and not a position.
Float4 aim_offset(const Float4& q, const Matrix16& m) {
    const Float4 r = aim_rotate(q, {0.3f, 0.0f, 0.0f, 0.0f});
    Float4 out{};
    for (int i = 0; i < 3; ++i) {
        const float xy = A::add(A::mul(r[1], m[4 + i]), A::mul(r[0], m[i]));
        out[i] = A::add(A::mul(r[2], m[8 + i]), xy);
    }
    out[3] = r[3];
    return out;
}

Float4 matrix_to_quaternion(const Matrix16& m) {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[4], m11 = m[5], m12 = m[6];
    const float m20 = m[8], m21 = m[9], m22 = m[10];
    // Adding +0 turns -0 into +0 before the scaling.
    auto half_scaled = [](float v, float k) { return A::mul(A::mul(A::add(v, 0.0f), 0.5f), k); };
    const float h = A::add(m22, A::add(m11, m00));
    // With a positive trace, s = sqrt(trace + 1) is 2w, so w is s / 2 and the other components are
    // differences of mirrored elements over 2s.
    if (h > 0.0f) {
        const float s = std::sqrt(abs_value(A::add(h, 1.0f)));
        if (s == 0.0f) raise_aim_error("division by zero");
        const float k = A::div(1.0f, s);
        return {half_scaled(A::sub(m12, m21), k), half_scaled(A::sub(m20, m02), k),
                half_scaled(A::sub(m01, m10), k), A::mul(s, 0.5f)};
    }
    // Otherwise the largest diagonal element picks the component to take from the square root,
    // which keeps the divisor away from zero for a rotation. The added +0 makes a difference
    // flushed to -0 count as a tie. For a half turn about z, the diagonal (-1, -1, 1) gives a = 0,
    // b = -2, c = 2: 'z' is chosen, s is 2 and the result is (0, 0, 1, 0).
    const float a = A::add(A::sub(m00, m11), 0.0f);
    const float b = A::add(A::sub(m11, m22), 0.0f);
    const float c = A::add(A::sub(m22, m00), 0.0f);
    char axis = 0;
    if (std::signbit(a)) {
        axis = std::signbit(b) ? 'z' : 'y';
    } else {
        axis = std::signbit(c) ? 'x' : 'z';
    }
    if (axis == 'z') {
        const float s = std::sqrt(abs_value(A::add(A::sub(c, m11), 1.0f)));
        const float divisor = A::add(s, 0.0f);
        if (divisor == 0.0f) raise_aim_error("division by zero");
        const float k = A::div(1.0f, divisor);
        return {half_scaled(A::add(m20, m02), k), half_scaled(A::add(m21, m12), k),
                A::mul(A::add(s, 0.0f), 0.5f), A::mul(A::mul(A::sub(m01, m10), 0.5f), k)};
    }
    if (axis == 'y') {
        const float s = std::sqrt(abs_value(A::add(A::sub(b, m00), 1.0f)));
        const float k = aim_divide(1.0f, A::add(s, 0.0f));
        return {half_scaled(A::add(m10, m01), k), A::mul(A::add(s, 0.0f), 0.5f),
                half_scaled(A::add(m21, m12), k), A::mul(A::mul(A::sub(m20, m02), 0.5f), k)};
    }
    const float s = std::sqrt(abs_value(A::add(A::sub(a, m22), 1.0f)));
    const float k = aim_divide(1.0f, A::add(s, 0.0f));
    return {A::mul(A::add(s, 0.0f), 0.5f), half_scaled(A::add(m10, m01), k),
            half_scaled(A::add(m20, m02), k), A::mul(A::mul(A::sub(m12, m21), 0.5f), k)};
}

// Rows are the side axis direction x up, the direction itself, and side x direction. Direction +y
// with up +z gives the identity. The w of `direction` ends up in row 1.
Matrix16 look_at_frame(const Float4& direction, const Float4& up) {
    const Float4 a = aim_cross(direction, up);
    // The side axis vanishes when the direction is parallel to `up`, and also when either is zero,
    // so a zero direction raises this error first.
    if (A::add(a[0], 0.0f) == 0.0f && A::add(a[1], 0.0f) == 0.0f && A::add(a[2], 0.0f) == 0.0f) {
        raise_aim_error("look-at fallback frame (00131c70 / 00131c40) is not native");
    }
    const Float4 d = aim_normalize3(direction, "zero look direction");
    const Float4 s = aim_normalize3(a, "zero side axis");
    const Float4 t = {A::sub(A::mul(d[2], s[1]), A::mul(s[2], d[1])),
                      A::sub(A::mul(d[0], s[2]), A::mul(s[0], d[2])),
                      A::sub(A::mul(d[1], s[0]), A::mul(s[1], d[0])), 0.0f};
    return {s[0], s[1], s[2], 0.0f, d[0], d[1], d[2], direction[3],
            t[0], t[1], t[2], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

Matrix16 look_at_frame_with_fallback(const Float4& direction, const Float4& up, float threshold) {
    const Float4 d = aim_normalize3(direction, "zero look direction");
    // This is the cosine of the angle to `up` when `up` has unit length, so a larger threshold
    // accepts directions closer to it.
    const float along_up =
        abs_value(A::add(A::mul(up[2], d[2]), A::add(A::mul(up[1], d[1]), A::mul(up[0], d[0]))));
    if (along_up < threshold) return look_at_frame(direction, up);
    const float along_z =
        abs_value(A::add(A::mul(1.0f, d[2]), A::add(A::mul(0.0f, d[1]), A::mul(0.0f, d[0]))));
    if (along_z < threshold) return look_at_frame(d, {0.0f, 0.0f, 1.0f, 0.0f});
    // Last resort for a direction near both `up` and z. With x as reference, the rows are
    // rearranged so that the axis nearest x becomes row 0: direction +z gives rows x, z and -y,
    // still right-handed.
    const Matrix16 l = look_at_frame(d, {1.0f, 0.0f, 0.0f, 0.0f});
    return {l[8],  l[9],  l[10], l[11], l[4],  l[5],  l[6],  l[7],
            -l[0], -l[1], -l[2], -l[3], l[12], l[13], l[14], l[15]};
}

bool clamp_rotation(Float4& q, float limit, float scale) {
    // A smaller w means a wider turn, so only a w below `limit` is clamped. A zero vector part has
    // no axis to keep and is left alone.
    if (!(limit > q[3]) || (q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f)) return false;
    const Float4 n = aim_normalize3({q[0], q[1], q[2], 0.0f}, "zero clamp axis");
    // Keeps the axis and replaces the angle: limit 0.5 with scale 0.866 turns (0, 0, 1, 0), 180
    // degrees, into (0, 0, 0.866, 0.5), 120 degrees. A throw from the normalisation leaves q
    // unchanged.
    q = {A::mul(scale, n[0]), A::mul(scale, n[1]), A::mul(scale, n[2]), limit};
    return true;
}

Float4 accumulate_rotation(const Float4& accumulated, const Float4& fallback,
                           const Matrix16& matrix) {
    auto is_zero = [](const Float4& v) {
        for (float c : v) {
            if (A::add(c, 0.0f) != 0.0f) return false;
        }
        return true;
    };
    // The fallback is returned as given, without normalising. The signs are flipped only for the
    // rotation read from the matrix.
    if (is_zero(accumulated)) {
        if (!is_zero(fallback)) return fallback;
        const Float4 q = matrix_to_quaternion(matrix);
        return {A::sub(0.0f, q[0]), A::sub(0.0f, q[1]), A::sub(0.0f, q[2]), q[3]};
    }
    const float n = aim_dot4(accumulated, accumulated);
    // Reached with nonzero components whose squares all flush to zero, such as 1e-20 in each.
    if (n == 0.0f) raise_aim_error("rotation accumulator underflow");
    const float k = aim_value(A::div(1.0f, std::sqrt(abs_value(n))));
    return {A::mul(accumulated[0], k), A::mul(accumulated[1], k), A::mul(accumulated[2], k),
            A::mul(accumulated[3], k)};
}

}  // namespace tovik
