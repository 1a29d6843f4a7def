#include "projectile_candidates.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>

#include "checked_arithmetic.h"

namespace tovik {
namespace {

constexpr float kProjectileCandidatesLargest = std::numeric_limits<float>::max();

[[noreturn]] void outside_domain() {
    throw std::runtime_error(
        "Projectile candidate arithmetic outside finite normal-or-zero domain");
}

[[noreturn]] void produced_nan() {
    throw std::runtime_error("Projectile candidate vector-unit arithmetic produced a NaN");
}

const CheckedArithmetic kStrict{
    "Projectile candidate arithmetic outside finite normal-or-zero domain"};

float strict(float v) {
    return kStrict(v);
}
float candidate_add(float a, float b) {
    return kStrict.add(a, b);
}
float candidate_sub(float a, float b) {
    return kStrict.sub(a, b);
}
float candidate_mul(float a, float b) {
    return kStrict.mul(a, b);
}

// The clamp of the console's vector unit: NaN fails, infinities saturate,
// denormals flush to a signed zero. It runs a few dozen times for every
// bullet and candidate, and nearly every value is a normal one, so that case
// is told from the exponent bits alone before the slower classification.
float vecu_clamp_special(float x) {
    if (std::isnan(x)) produced_nan();
    if (std::isinf(x))
        return std::signbit(x) ? -kProjectileCandidatesLargest : kProjectileCandidatesLargest;
    if (!std::isnormal(x)) return std::signbit(x) ? -0.0f : 0.0f;
    return x;
}

inline std::uint32_t vecu_exponent(float x) {
    return std::bit_cast<std::uint32_t>(x) & 0x7F800000u;
}

inline float vecu_clamp(float x) {
    // Exponent field 1..254: a normal number, kept as it is; so is a zero.
    if (vecu_exponent(x) - 0x00800000u <= 0x7E800000u) return x;
    if ((std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu) == 0) return x;
    return vecu_clamp_special(x);
}

inline void vecu_operands(float a, float b) {
    if (vecu_exponent(a) == 0x7F800000u || vecu_exponent(b) == 0x7F800000u) outside_domain();
}

inline float vecu_add(float a, float b) {
    vecu_operands(a, b);
    return vecu_clamp(vecu_clamp(b) + vecu_clamp(a));
}

inline float vecu_mul(float a, float b) {
    vecu_operands(a, b);
    return vecu_clamp(vecu_clamp(b) * vecu_clamp(a));
}

ProjectilePoint vecu_transform(const ProjectileMatrix& m, const ProjectilePoint& v) {
    ProjectilePoint r{};
    for (int i = 0; i < 4; ++i)
        r[i] = vecu_add(vecu_add(vecu_add(vecu_mul(m[0][i], v[0]), vecu_mul(m[1][i], v[1])),
                                 vecu_mul(m[2][i], v[2])),
                        vecu_mul(m[3][i], v[3]));
    return r;
}

CombatMatrix scan_inverse(const CombatMatrix& frame) {
    return invert_projectile_frame(frame);
}

std::optional<float> scan_candidate(const CombatMatrix& inverse, const CombatPoint& reference,
                                    const CombatPoint& a, const CombatPoint& b, float step) {
    const ProjectileCandidateHit hit = test_projectile_candidate(inverse, reference, a, b, step);
    if (!hit.hit) return std::nullopt;
    return hit.distance;
}

}  // namespace

ProjectileMatrix invert_projectile_frame(ProjectileMatrix m) {
    for (const auto& row : m)
        for (float v : row) strict(v);
    std::swap(m[0][1], m[1][0]);
    std::swap(m[0][2], m[2][0]);
    std::swap(m[1][2], m[2][1]);
    const float tx = m[3][0], ty = m[3][1], tz = m[3][2];
    if (tx == 0.0f && ty == 0.0f && tz == 0.0f) return m;
    const float nx = candidate_sub(0.0f, tx);
    const float ny = candidate_sub(0.0f, ty);
    const float nz = candidate_sub(0.0f, tz);
    for (int i = 0; i < 3; ++i)
        m[3][i] =
            candidate_add(candidate_add(candidate_mul(m[0][i], nx), candidate_mul(m[1][i], ny)),
                          candidate_mul(m[2][i], nz));
    return m;
}

namespace {

// Four lanes of values, worked on together: the compiler keeps each in one
// vector register.
using Lanes = std::array<float, 4>;

// Lane by lane, all ones where a value is neither a zero nor a normal number
// (a subnormal, an infinity or a NaN): the values a clamp or strict check
// above would change or refuse. Comparisons only, so the four lanes are told
// at once.
inline void mark_unusual(std::array<std::uint32_t, 4>& unusual, const Lanes& x) {
    for (int i = 0; i < 4; ++i) {
        const float size = std::fabs(x[i]);
        unusual[i] |= static_cast<std::uint32_t>(!(size <= kProjectileCandidatesLargest)) |
                      static_cast<std::uint32_t>(size < std::numeric_limits<float>::min() &&
                                                 size != 0.0f);
    }
}

// The test in plain arithmetic, taken when every operand and every result is
// a zero or a normal number: then no clamp or check above changes a value and
// the answer is the checked one, bit for bit. Empty when any value is unusual;
// the checked test then runs from the start and clamps or fails as it does.
// A frame tests every bullet against every actor, so this is the scan's cost.
std::optional<ProjectileCandidateHit> plain_candidate_test(const ProjectileMatrix& m,
                                                           const ProjectilePoint& v,
                                                           const ProjectilePoint& a,
                                                           const ProjectilePoint& b,
                                                           float range) {
    std::array<std::uint32_t, 4> unusual{};
    Lanes x0, x1, x2, x3, s01, s012, p, sum, middle, h;
    for (int i = 0; i < 4; ++i) {
        x0[i] = v[0] * m[0][i];
        x1[i] = v[1] * m[1][i];
        x2[i] = v[2] * m[2][i];
        x3[i] = v[3] * m[3][i];
        s01[i] = x1[i] + x0[i];
        s012[i] = x2[i] + s01[i];
        p[i] = x3[i] + s012[i];
        sum[i] = b[i] + a[i];
        middle[i] = 0.5f * sum[i];
        h[i] = middle[i] - a[i];
    }
    for (const Lanes& lanes : m) mark_unusual(unusual, lanes);
    for (const Lanes* lanes : std::initializer_list<const Lanes*>{
             &v, &a, &b, &x0, &x1, &x2, &x3, &s01, &s012, &p, &sum, &middle, &h})
        mark_unusual(unusual, *lanes);
    const float h0 = h[0] * h[0];
    const float h1 = h[1] * h[1];
    const float h2 = h[2] * h[2];
    const float h01 = h1 + h0;
    const float s = h2 + h01;
    const float radius = static_cast<float>(std::sqrt(static_cast<double>(s)));
    mark_unusual(unusual, {h0, h1, h2, h01});
    mark_unusual(unusual, {s, radius, 0.0f, 0.0f});
    if ((unusual[0] | unusual[1] | unusual[2] | unusual[3]) != 0) return std::nullopt;

    ProjectileCandidateHit answer;
    if (p[1] <= 0.0f) return answer;
    const float reach = p[1] - radius;
    const float p0 = p[0] * p[0];
    const float p2 = p[2] * p[2];
    const float p00 = 0.0f + p0;
    const float lateral = p2 + p00;
    const float r2 = radius * radius;
    mark_unusual(unusual, {range, reach, p0, p2});
    mark_unusual(unusual, {p00, lateral, r2, 0.0f});
    if ((unusual[0] | unusual[1] | unusual[2] | unusual[3]) != 0) return std::nullopt;
    if (!(range > reach)) return answer;
    if (r2 > lateral) {
        answer.hit = true;
        answer.distance = p[1];
    }
    return answer;
}

ProjectileCandidateHit checked_candidate_test(const ProjectileMatrix& frame,
                                              const ProjectilePoint& point,
                                              const ProjectilePoint& corner_a,
                                              const ProjectilePoint& corner_b, float range) {
    const ProjectilePoint p = vecu_transform(frame, point);
    ProjectilePoint h{};
    for (int i = 0; i < 4; ++i) {
        const float middle = vecu_mul(vecu_add(corner_a[i], corner_b[i]), 0.5f);
        h[i] = vecu_clamp(vecu_clamp(middle) - vecu_clamp(corner_a[i]));
    }
    const float s =
        vecu_add(vecu_add(vecu_mul(h[0], h[0]), vecu_mul(h[1], h[1])), vecu_mul(h[2], h[2]));
    const float radius = vecu_clamp(static_cast<float>(std::sqrt(static_cast<double>(s))));

    ProjectileCandidateHit answer;
    if (p[1] <= 0.0f) return answer;
    strict(range);
    if (!(range > candidate_sub(p[1], radius))) return answer;
    const float lateral =
        strict(vecu_add(vecu_add(vecu_mul(p[0], p[0]), 0.0f), vecu_mul(p[2], p[2])));
    if (candidate_mul(radius, radius) > lateral) {
        answer.hit = true;
        answer.distance = p[1];
    }
    return answer;
}

}  // namespace

ProjectileCandidateHit test_projectile_candidate(const ProjectileMatrix& frame,
                                                 const ProjectilePoint& point,
                                                 const ProjectilePoint& corner_a,
                                                 const ProjectilePoint& corner_b, float range) {
    if (const std::optional<ProjectileCandidateHit> plain =
            plain_candidate_test(frame, point, corner_a, corner_b, range))
        return *plain;
    return checked_candidate_test(frame, point, corner_a, corner_b, range);
}

BulletScanGeometry projectile_scan_geometry() {
    BulletScanGeometry geometry;
    geometry.rigid_inverse = &scan_inverse;
    geometry.bullet_candidate_test = &scan_candidate;
    return geometry;
}

void install_projectile_scan_geometry() {
    set_bullet_scan_geometry(projectile_scan_geometry());
}

}  // namespace tovik
