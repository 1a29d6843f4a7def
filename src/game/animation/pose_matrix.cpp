#include "pose_matrix.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "ordinary_lanes.h"
#include "quaternion_basis.h"

namespace tovik {

namespace {

[[noreturn]] void invalid() {
    throw std::runtime_error("Invalid morph resource arithmetic");
}

float operand(float v) {
    if (!(v == 0.0f || std::fpclassify(v) == FP_NORMAL)) invalid();
    return v;
}

// The single-precision IEEE result of an operation whose exact (or
// double-rounded) value is d, refused when it is infinite, NaN or subnormal.
// Worked out from d rather than read off the hardware, so a thread that
// flushes subnormal results to zero still sees the failure.
float unusual_result_of(double d);

float result_of(double d) {
    // A normal single-precision result or an exact zero (a rotation about
    // one axis makes many), nearly every result, inline.
    const double magnitude = std::fabs(d);
    if ((magnitude >= 0x1.0p-126 && magnitude <= static_cast<double>(FLT_MAX)) || d == 0.0)
        [[likely]]
        return static_cast<float>(d);
    return unusual_result_of(d);
}

// result_of's zeros, subnormals, overflows and non-finite values.
[[gnu::noinline]] float unusual_result_of(double d) {
    if (!std::isfinite(d)) invalid();
    if (d == 0.0 || std::fabs(d) >= 0x1.0p-126) {
        const float f = static_cast<float>(d);
        if (!std::isfinite(f)) invalid();
        return f;
    }
    constexpr double shift = 0x1.0p52;
    const double units = (std::fabs(d) * 0x1.0p149 + shift) - shift;
    if (units != 0.0 && units < 0x1.0p23) invalid();  // a subnormal result
    const float magnitude = units == 0.0 ? 0.0f : 0x1.0p-126f;
    return std::signbit(d) ? -magnitude : magnitude;
}

float pose_matrix_add(float a, float b) {
    return result_of(static_cast<double>(a) + static_cast<double>(b));
}
float pose_matrix_sub(float a, float b) {
    return result_of(static_cast<double>(a) - static_cast<double>(b));
}
float pose_matrix_mul(float a, float b) {
    return result_of(static_cast<double>(a) * static_cast<double>(b));
}

float at(const Matrix16& m, int r, int c) {
    return m[4 * c + r];
}

void pose_matrix_check_all(std::span<const float> values) {
    for (float v : values) operand(v);
}

const Matrix16& pose_matrix_node_at(std::span<const Matrix16> nodes, std::int32_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= nodes.size()) {
        throw std::runtime_error("Skeleton node outside the model's node collection");
    }
    return nodes[static_cast<std::size_t>(index)];
}

}  // namespace

Matrix16 pose_matrix(const RigidPose& pose) {
    // Eight operands of zero or a magnitude from 2^-51 up to 2^62 (nearly
    // every placement) keep each doubling, product and sum of two or three
    // of the basis zero or normal, and the double-rounded single results are
    // the single operations' own: plain float steps give the checked bits.
    using Lanes = FastLanes;
    const Lanes::I outside =
        Lanes::or_i(outside_ordinary_signs<Lanes>(Lanes::load(pose.data())),
                    outside_ordinary_signs<Lanes>(Lanes::load(pose.data() + 4)));
    if (!any_outside_ordinary<Lanes>(outside)) [[likely]] {
        struct Plain {
            float add(float a, float b) const { return a + b; }
            float sub(float a, float b) const { return a - b; }
            float mul(float a, float b) const { return a * b; }
        };
        Matrix16 m{};
        quaternion_basis_into(pose[0], pose[1], pose[2], pose[3], Plain{}, m.data());
        m[12] = pose[4];
        m[13] = pose[5];
        m[14] = pose[6];
        m[15] = pose[7];
        return m;
    }
    return pose_matrix_checked(pose);
}

Matrix16 pose_matrix_checked(const RigidPose& pose) {
    pose_matrix_check_all(pose);
    const float w = pose[3];
    pose_matrix_add(w, w);  // the console forms the doubled w as well; it must be representable
    struct Ops {
        float add(float a, float b) const { return tovik::pose_matrix_add(a, b); }
        float sub(float a, float b) const { return tovik::pose_matrix_sub(a, b); }
        float mul(float a, float b) const { return tovik::pose_matrix_mul(a, b); }
    };
    const std::array<float, 12> basis = quaternion_basis(pose[0], pose[1], pose[2], w, Ops{});
    Matrix16 m{};
    std::copy(basis.begin(), basis.end(), m.begin());
    m[12] = pose[4];
    m[13] = pose[5];
    m[14] = pose[6];
    m[15] = pose[7];
    return m;
}

Float4 settled_rotation(Float4 q) {
    constexpr float kSmallest = 0x1.0p-63f;
    for (float& c : q)
        if (c != 0.0f && std::fabs(c) < kSmallest) c = std::copysign(0.0f, c);
    return q;
}

Matrix16 matrix_product(const Matrix16& a, const Matrix16& b) {
    pose_matrix_check_all(a);
    pose_matrix_check_all(b);
    Matrix16 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = pose_matrix_add(pose_matrix_mul(at(a, r, 0), at(b, 0, c)),
                                        pose_matrix_mul(at(a, r, 1), at(b, 1, c)));
            sum = pose_matrix_add(sum, pose_matrix_mul(at(a, r, 2), at(b, 2, c)));
            out[4 * c + r] = pose_matrix_add(sum, pose_matrix_mul(at(a, r, 3), at(b, 3, c)));
        }
    }
    return out;
}

Float4 transform_vec4(const Matrix16& m, const Float4& p) {
    // Operands that keep every product and sum zero or normal (nearly every
    // call: placements, offsets and points of a level) take the four rows at
    // once in the lanes, in the order below; the checked steps would give
    // the same bits.
    using Lanes = FastLanes;
    const Lanes::V c0 = Lanes::load(m.data());
    const Lanes::V c1 = Lanes::load(m.data() + 4);
    const Lanes::V c2 = Lanes::load(m.data() + 8);
    const Lanes::V c3 = Lanes::load(m.data() + 12);
    const Lanes::V point = Lanes::load(p.data());
    const Lanes::I outside = Lanes::or_i(
        Lanes::or_i(outside_ordinary_signs<Lanes>(c0), outside_ordinary_signs<Lanes>(c1)),
        Lanes::or_i(Lanes::or_i(outside_ordinary_signs<Lanes>(c2), outside_ordinary_signs<Lanes>(c3)),
                    outside_ordinary_signs<Lanes>(point)));
    if (!any_outside_ordinary<Lanes>(outside)) [[likely]] {
        Lanes::V sum = Lanes::add(Lanes::mul(c0, Lanes::splat(p[0])), Lanes::mul(c1, Lanes::splat(p[1])));
        sum = Lanes::add(sum, Lanes::mul(c2, Lanes::splat(p[2])));
        sum = Lanes::add(sum, Lanes::mul(c3, Lanes::splat(p[3])));
        Float4 out;
        Lanes::store(out.data(), sum);
        return out;
    }
    pose_matrix_check_all(m);
    pose_matrix_check_all(p);
    Float4 out{};
    for (int r = 0; r < 4; ++r) {
        float sum =
            pose_matrix_add(pose_matrix_mul(at(m, r, 0), p[0]), pose_matrix_mul(at(m, r, 1), p[1]));
        sum = pose_matrix_add(sum, pose_matrix_mul(at(m, r, 2), p[2]));
        out[r] = pose_matrix_add(sum, pose_matrix_mul(at(m, r, 3), p[3]));
    }
    return out;
}

float one_minus_two(float a, float b) {
    return pose_matrix_sub(pose_matrix_sub(1.0f, operand(a)), operand(b));
}

Matrix16 model_node_matrix(const RigidPose& pose, std::span<const Matrix16> nodes,
                           std::int32_t index) {
    const Matrix16& node = pose_matrix_node_at(nodes, index);
    return matrix_product(pose_matrix(pose), node);
}

Float4 model_node_offset(const RigidPose& pose, std::span<const Matrix16> nodes,
                         std::int32_t index) {
    const Matrix16& node = pose_matrix_node_at(nodes, index);
    return transform_vec4(pose_matrix(pose), {node[12], node[13], node[14], node[15]});
}

void check_gaze_transform(const Matrix16& m) {
    pose_matrix_check_all(m);
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) {
        throw std::runtime_error("Gaze transform must be affine");
    }
}

GazePoint gaze_point(const Matrix16& head, const std::optional<Matrix16>& parent,
                     const std::optional<Float4>& target, const Float4& fallback) {
    if (!target && fallback[3] == 0.0f) return {};
    const Float4 b = target ? *target : fallback;
    pose_matrix_check_all(b);
    check_gaze_transform(head);
    Matrix16 r = head;
    if (parent) {
        check_gaze_transform(*parent);
        r = matrix_product(head, *parent);
    }
    Matrix16 inv{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) inv[4 * col + row] = r[4 * row + col];
    }
    inv[3] = r[3];
    inv[7] = r[7];
    inv[11] = r[11];
    inv[15] = r[15];
    if (r[12] == 0.0f && r[13] == 0.0f && r[14] == 0.0f) {
        inv[12] = r[12];
        inv[13] = r[13];
        inv[14] = r[14];
    } else {
        const float nx = -r[12], ny = -r[13], nz = -r[14];
        for (int i = 0; i < 3; ++i) {
            const float sum =
                pose_matrix_add(pose_matrix_mul(nx, inv[i]), pose_matrix_mul(ny, inv[i + 4]));
            inv[12 + i] = pose_matrix_add(sum, pose_matrix_mul(nz, inv[i + 8]));
        }
    }
    const Float4 p = transform_vec4(inv, b);
    GazePoint g;
    g.point = {p[0], p[1], p[2]};
    g.valid = true;
    return g;
}

}  // namespace tovik
