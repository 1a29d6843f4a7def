#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "body_query.h"

namespace tovik::body_query_sweep_test {

using D3 = std::array<double, 3>;

D3 wide(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}
D3 sub(const D3& a, const D3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const D3& a, const D3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double segment_distance(const D3& p, const D3& a, const D3& b) {
    const D3 ab = sub(b, a);
    const double t = std::clamp(dot(sub(p, a), ab) / dot(ab, ab), 0.0, 1.0);
    const D3 q{a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
    const D3 d = sub(p, q);
    return std::sqrt(dot(d, d));
}

// Distance from a point to a solid triangle, by the plane when the foot of
// the perpendicular is inside and by the nearest edge otherwise.
double triangle_distance(const D3& p, const FaceCandidate& f) {
    const D3 a = wide(f.vertex0), b = wide(f.vertex1), c = wide(f.vertex2);
    const D3 n = cross(sub(b, a), sub(c, a));
    const double len = std::sqrt(dot(n, n));
    const D3 u{n[0] / len, n[1] / len, n[2] / len};
    const double h = dot(sub(p, a), u);
    const D3 foot{p[0] - h * u[0], p[1] - h * u[1], p[2] - h * u[2]};
    const bool inside = dot(cross(sub(b, a), sub(foot, a)), n) >= 0 &&
                        dot(cross(sub(c, b), sub(foot, b)), n) >= 0 &&
                        dot(cross(sub(a, c), sub(foot, c)), n) >= 0;
    if (inside) return std::fabs(h);
    return std::min({segment_distance(p, a, b), segment_distance(p, b, c),
                     segment_distance(p, c, a)});
}

// The least distance from a triangle of the centre's path, scanned in steps
// no longer than `step`: a path that passes through the triangle comes within
// half a step of it.
double path_distance(const D3& a, const D3& b, const FaceCandidate& f, double step) {
    const D3 d = sub(b, a);
    const int steps = std::max(1, int(std::ceil(std::sqrt(dot(d, d)) / step)));
    double best = triangle_distance(a, f);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        best = std::min(best, triangle_distance({a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]}, f));
    }
    return best;
}

FaceCandidate random_face(std::mt19937& rng, std::uint32_t index) {
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    for (;;) {
        FaceCandidate f;
        f.vertex0 = {coord(rng), coord(rng), coord(rng)};
        for (auto* v : {&f.vertex1, &f.vertex2})
            for (int k = 0; k < 3; ++k) (*v)[k] = f.vertex0[k] + coord(rng);
        const D3 c = cross(sub(wide(f.vertex1), wide(f.vertex0)),
                           sub(wide(f.vertex2), wide(f.vertex0)));
        const double len = std::sqrt(dot(c, c));
        if (len < 0.5) continue;  // slivers say nothing the test needs
        // Two-sided, stored facing either way: the query turns it toward the body.
        const double s = rng() % 2 ? 1.0 : -1.0;
        f.normal = {float(s * c[0] / len), float(s * c[1] / len), float(s * c[2] / len)};
        f.flags = FaceCandidate::kTwoSided;
        f.source_index = index;
        return f;
    }
}

// A sphere that starts clear of every face of a random soup and sweeps through
// it never ends deeper than its radius into a face: its centre never crosses
// one. The requested motion, unchecked, would cross faces in some sweeps, so
// the soups do test the query.
TEST(BodyQuerySweep, SpheresNeverPassThroughRandomSoups) {
    constexpr double kStep = 0.01;
    std::mt19937 rng(9141);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f), move(-4.0f, 4.0f);
    std::uniform_int_distribution<int> count(1, 12);
    int runs = 0, contacts = 0, unchecked_crossings = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        std::vector<FaceCandidate> soup;
        const int n = count(rng);
        while (int(soup.size()) < n) soup.push_back(random_face(rng, std::uint32_t(soup.size())));
        ActorBodyQueryInput in;
        in.radius = 1.0f;
        in.position = {coord(rng), coord(rng), coord(rng)};
        in.motion = {move(rng), move(rng), move(rng)};
        const D3 start = wide(in.position);
        if (std::any_of(soup.begin(), soup.end(), [&](const FaceCandidate& f) {
                return triangle_distance(start, f) <= in.radius;
            }))
            continue;
        ++runs;
        ActorBodyQuerySetup setup;
        build_body_query(setup, in);
        ActorBodyQueryResult r;
        run_body_query(r, setup, soup, nullptr);
        contacts += r.has_hit;
        const D3 end{start[0] + r.final_motion[0], start[1] + r.final_motion[1],
                     start[2] + r.final_motion[2]};
        const D3 wanted{start[0] + in.motion[0], start[1] + in.motion[1], start[2] + in.motion[2]};
        for (const FaceCandidate& f : soup) {
            EXPECT_GT(path_distance(start, end, f, kStep), kStep)
                << "trial " << trial << " face " << f.source_index;
            unchecked_crossings += path_distance(start, wanted, f, kStep) <= kStep;
        }
    }
    EXPECT_GT(runs, 500);
    EXPECT_GT(contacts, 100);
    EXPECT_GT(unchecked_crossings, 10);
}

}  // namespace tovik::body_query_sweep_test
