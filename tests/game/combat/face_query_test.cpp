#include "face_query.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "error_text.h"

namespace face_query_test {

using namespace tovik;

QueryFace flat_face(float z, std::uint32_t source, std::uint8_t flags = 0) {
    QueryFace f;
    f.a = {-1, -1, z};
    f.b = {1, -1, z};
    f.c = {-1, 1, z};
    f.normal = {0, 0, 1};
    f.flags = flags;
    f.source = source;
    return f;
}

// A sphere of radius 0.5 moving straight down from `z` by `drop`.
FaceQuery falling(float x, float y, float z, float drop) {
    FaceQuery q;
    q.start = {x, y, z};
    q.motion = {0, 0, -drop};
    q.radius = 0.5f;
    q.behind_limit = 0;
    q.approach_limit = 0;
    q.second_approach_limit = 0;
    q.reach_limit = 100;
    return q;
}

TEST(FaceQuery, ValidationOfNormals) {
    QueryFace f = flat_face(0, 7);
    const float one = 1.0f * 3.14159265f / 180.0f;
    f.normal = {std::sin(one), 0, std::cos(one)};
    EXPECT_EQ(test::error_of([&] { face_query_update(f); }),
              "Face-query normal does not match triangle plane (source 7, flags 0, |cos| "
              "0.99984771, area2 16, normal2 1, vertices [-1,-1,0] [1,-1,0] [-1,1,0], normal "
              "[0.0174524058,0,0.99984771])");
    const float half = 0.5f * 3.14159265f / 180.0f;
    f.normal = {std::sin(half), 0, std::cos(half)};
    EXPECT_EQ(test::error_of([&] { face_query_update(f); }), "");
    f.normal = {0, 0, -1};  // the other side of the plane matches too
    EXPECT_EQ(test::error_of([&] { face_query_update(f); }), "");
    // Near the bound: 0.75 degrees (|cos| 0.999914) passes, 0.85 (0.999890)
    // fails, whatever the normal's length.
    for (float length : {1.0f, 0.01f, 250.0f}) {
        const float in = 0.75f * 3.14159265f / 180.0f;
        f.normal = {length * std::sin(in), 0, length * std::cos(in)};
        EXPECT_EQ(test::error_of([&] { face_query_update(f); }), "") << length;
        const float out = 0.85f * 3.14159265f / 180.0f;
        f.normal = {length * std::sin(out), 0, length * std::cos(out)};
        EXPECT_EQ(test::error_of([&] { face_query_update(f); })
                      .rfind("Face-query normal does not match triangle plane (source 7, flags "
                             "0, |cos| 0.9998",
                             0),
                  0u)
            << length;
    }

    struct Case {
        const char* name;
        QueryFace face;
        const char* message;
    };
    QueryFace zero_normal = flat_face(2, 9, 3);
    zero_normal.normal = {0, 0, 0};
    zero_normal.transformed = 0;
    QueryFace zero_degenerate = zero_normal;
    zero_degenerate.c = zero_degenerate.b;
    QueryFace zero_transformed = zero_normal;
    zero_transformed.transformed = 1;
    QueryFace degenerate = flat_face(0, 1);
    degenerate.c = {0, -1, 0};
    QueryFace transformed_off = flat_face(0, 1);
    transformed_off.normal = {1, 0, 0};
    transformed_off.transformed = 1;
    QueryFace nan_vertex = flat_face(0, 1);
    nan_vertex.b[1] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"zero normal", zero_normal,
         "Face-query normal must be nonzero (source 9, flags 3, transformed 0, vertices "
         "[-1,-1,2] [1,-1,2] [-1,1,2], normal [0,0,0])"},
        {"zero normal, no area", zero_degenerate, ""},
        {"zero normal, transformed", zero_transformed, ""},
        {"degenerate", degenerate, "Degenerate face-query triangle"},
        {"transformed skips the plane test", transformed_off, ""},
        {"nan vertex", nan_vertex, "Nonfinite face-query arithmetic"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { face_query_update(c.face); }), c.message) << c.name;
}

TEST(FaceQuery, PlaneContactsFlipsAndOrder) {
    // A two-sided face met from below is tested flipped and stays flipped.
    std::vector<QueryFace> faces = {flat_face(0, 1, kTwoSidedFace)};
    FaceQuery up = falling(-0.5f, -0.5f, -2, -3);
    FaceContact r = face_query(up, faces, false);
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.contact_type, 1u);
    EXPECT_EQ(r.normal, (FaceVector{0, 0, -1}));
    EXPECT_EQ(r.motion, (FaceVector{0, 0, 1.5f}));
    EXPECT_EQ(r.point, (FaceVector{-0.5f, -0.5f, 0}));
    EXPECT_EQ(faces[0].normal, (FaceVector{0, 0, -1}));
    // Approached from above it flips back.
    r = face_query(falling(-0.5f, -0.5f, 2, 3), faces, false);
    EXPECT_EQ(r.motion, (FaceVector{0, 0, -1.5f}));
    EXPECT_EQ(faces[0].normal, (FaceVector{0, 0, 1}));
    // A one-sided face from behind is passed by.
    std::vector<QueryFace> one_sided = {flat_face(0, 1)};
    r = face_query(up, one_sided, false);
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(r.motion, up.motion);
    EXPECT_EQ(r.faces_tested, 1u);

    // The nearer of two overlapping faces wins in either order.
    for (bool nearer_first : {false, true}) {
        std::vector<QueryFace> two = {flat_face(0, 10), flat_face(1, 11)};
        if (nearer_first) std::swap(two[0], two[1]);
        r = face_query(falling(-0.5f, -0.5f, 3, 4), two, false);
        EXPECT_EQ(r.source, 11u) << nearer_first;
        EXPECT_EQ(r.motion, (FaceVector{0, 0, -1.5f})) << nearer_first;
        EXPECT_EQ(r.faces_visited, 2u);
        EXPECT_EQ(r.faces_tested, nearer_first ? 1u : 2u);  // shrunk bounds reject the far one
    }

    // A zero motion finds nothing by the plane test.
    FaceQuery still = falling(-0.5f, -0.5f, 0.25f, 0);
    r = face_query(still, faces, true);
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(r.faces_tested, 1u);

    // Flag masks skip faces.
    std::vector<QueryFace> masked = {flat_face(0, 1, 0x04), flat_face(0, 2, 0x01),
                                     flat_face(0, 3, 0x05)};
    FaceQuery q = falling(-0.5f, -0.5f, 2, 3);
    q.required_flags = 0x01;
    q.excluded_flags = 0x04;
    r = face_query(q, masked, false);
    EXPECT_EQ(r.source, 2u);
    EXPECT_EQ(r.faces_skipped, 2u);
}

TEST(FaceQuery, LimitsIncompleteAndEdges) {
    // Outside the triangle without edge tests: kind 2, and later faces are not visited.
    std::vector<QueryFace> faces = {flat_face(0, 1), flat_face(0, 2)};
    FaceQuery beside = falling(0.5f, 0.5f, 2, 3);  // over the missing half of the square
    FaceContact r = face_query(beside, faces, false);
    EXPECT_EQ(r.kind, 2u);
    EXPECT_EQ(r.incomplete, 1u);
    EXPECT_EQ(r.face_index, 0u);
    EXPECT_EQ(r.faces_visited, 1u);
    EXPECT_EQ(r.motion, beside.motion);

    // With edge tests the sphere passes 0.707 from the hypotenuse x + y = 0:
    // no contact, and both faces are visited.
    r = face_query(beside, faces, true);
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(r.faces_visited, 2u);
    // At (0.2, 0.2) it meets the hypotenuse at (0, 0, 0) when its centre is
    // sqrt(0.25 - 0.08) above the plane.
    std::vector<QueryFace> single = {flat_face(0, 1)};
    r = face_query(falling(0.2f, 0.2f, 2, 3), single, true);
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.contact_type, 2u);
    EXPECT_EQ(r.source, 1u);
    EXPECT_NEAR(r.motion[2], -(2 - std::sqrt(0.17)), 1e-5);
    EXPECT_NEAR(r.point[0], 0, 1e-6);
    EXPECT_NEAR(r.point[1], 0, 1e-6);
    EXPECT_NEAR(r.normal[0], 0.2 / 0.5, 1e-5);

    // A vertex contact: straight down onto corner (1, -1, 0) from beside the face.
    FaceQuery corner = falling(1.3f, -1.4f, 2, 3);
    std::vector<QueryFace> one = {flat_face(0, 5)};
    r = face_query(corner, one, true);
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.contact_type, 3u);
    EXPECT_EQ(r.point, (FaceVector{1, -1, 0}));
    EXPECT_NEAR(r.motion[2], -2.0, 1e-6);  // centre at z = sqrt(0.25 - 0.09 - 0.16) = 0

    // Limits: behind, approach and reach.
    struct Case {
        const char* name;
        void (*change)(FaceQuery&);
        std::uint32_t kind;
    };
    const std::vector<Case> cases = {
        {"behind limit", [](FaceQuery& q) { q.behind_limit = 2.5f; }, 0},
        {"approach limit", [](FaceQuery& q) { q.approach_limit = 1.5f; }, 0},
        {"second approach", [](FaceQuery& q) { q.second_approach_limit = 1.01f; }, 0},
        {"reach limit", [](FaceQuery& q) { q.reach_limit = -1.5f; }, 0},
        {"reach limit met", [](FaceQuery& q) { q.reach_limit = -1.0f; }, 1},
    };
    for (const Case& c : cases) {
        std::vector<QueryFace> f = {flat_face(0, 1)};
        FaceQuery q = falling(-0.5f, -0.5f, 2, 3);
        c.change(q);
        EXPECT_EQ(face_query(q, f, false).kind, c.kind) << c.name;
    }

    // Errors.
    FaceQuery negative = falling(0, 0, 2, 3);
    negative.radius = -0.5f;
    EXPECT_EQ(test::error_of([&] { face_query(negative, faces, true); }),
              "Negative face-query radius");
    FaceQuery nan = falling(0, 0, 2, 3);
    nan.reach_limit = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(test::error_of([&] { face_query(nan, faces, true); }),
              "Nonfinite face-query arithmetic");
    FaceQuery far = falling(0, 0, 3e38f, -3e38f);  // the end overflows
    EXPECT_EQ(test::error_of([&] { face_query(far, faces, true); }),
              "Nonfinite face-query arithmetic");
    std::vector<QueryFace> bad = {flat_face(0, 1), flat_face(0, 2)};
    bad[1].normal = {1, 0, 0};
    FaceQuery miss = falling(50, 50, 2, 3);
    EXPECT_EQ(test::error_of([&] {
                  face_query(miss, bad, true);
              }).rfind("Face-query normal does not match triangle plane (source 2,", 0),
              0u);  // every face is validated first

    // The stand-alone edge and vertex test.
    FaceContact contact;
    contact.motion = corner.motion;
    EXPECT_TRUE(edge_vertex_query(corner, contact, one[0]));
    EXPECT_EQ(contact.contact_type, 3u);
    FaceContact untouched;
    untouched.motion = {0, 0, 1};
    untouched.source = 77;
    EXPECT_FALSE(edge_vertex_query(corner, untouched, one[0]));
    EXPECT_EQ(untouched.source, 77u);
    EXPECT_EQ(untouched.kind, 0u);
    FaceQuery neg = corner;
    neg.radius = -1;
    EXPECT_EQ(test::error_of([&] { edge_vertex_query(neg, contact, one[0]); }),
              "Negative edge/vertex query radius");
    FaceContact nan_motion;
    nan_motion.motion = {0, std::numeric_limits<float>::infinity(), 0};
    EXPECT_EQ(test::error_of([&] { edge_vertex_query(corner, nan_motion, one[0]); }),
              "Nonfinite face-query arithmetic");
}

// Double-precision reference: the distance from a point to a triangle and the
// earliest time the swept sphere touches it (the distance along a straight
// path is convex, so ternary search and bisection are exact enough).
using D3 = std::array<double, 3>;
D3 d3(const FaceVector& v) {
    return {v[0], v[1], v[2]};
}
D3 dsub(D3 a, D3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
D3 dadd(D3 a, D3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
D3 dmul(D3 a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double ddot(D3 a, D3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Closest point on triangle abc to p, with its type: 1 inside, 2 edge, 3 vertex.
std::pair<D3, int> closest(D3 p, D3 a, D3 b, D3 c) {
    const D3 ab = dsub(b, a), ac = dsub(c, a), ap = dsub(p, a);
    const double d1 = ddot(ab, ap), d2 = ddot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return {a, 3};
    const D3 bp = dsub(p, b);
    const double d3v = ddot(ab, bp), d4 = ddot(ac, bp);
    if (d3v >= 0 && d4 <= d3v) return {b, 3};
    const double vc = d1 * d4 - d3v * d2;
    if (vc <= 0 && d1 >= 0 && d3v <= 0) return {dadd(a, dmul(ab, d1 / (d1 - d3v))), 2};
    const D3 cp = dsub(p, c);
    const double d5 = ddot(ab, cp), d6 = ddot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return {c, 3};
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return {dadd(a, dmul(ac, d2 / (d2 - d6))), 2};
    const double va = d3v * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3v) >= 0 && (d5 - d6) >= 0)
        return {dadd(b, dmul(dsub(c, b), (d4 - d3v) / ((d4 - d3v) + (d5 - d6)))), 2};
    const double denom = 1.0 / (va + vb + vc);
    return {dadd(a, dadd(dmul(ab, vb * denom), dmul(ac, vc * denom))), 1};
}

struct Sweep {
    bool hit = false;
    double t = 1;
    int type = 0;
    double min_gap = 0;  // closest approach minus the radius
};

Sweep brute_sweep(const QueryFace& f, D3 s, D3 m, double r) {
    const D3 a = d3(f.a), b = d3(f.b), c = d3(f.c);
    auto dist = [&](double t) {
        const D3 p = dadd(s, dmul(m, t));
        return std::sqrt(
            ddot(dsub(p, closest(p, a, b, c).first), dsub(p, closest(p, a, b, c).first)));
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (dist(m1) < dist(m2))
            hi = m2;
        else
            lo = m1;
    }
    Sweep out;
    const double tmin = (lo + hi) / 2;
    out.min_gap = dist(tmin) - r;
    if (out.min_gap > 0) return out;
    double x = 0, y = tmin;
    for (int i = 0; i < 200; ++i) {
        const double mid = (x + y) / 2;
        if (dist(mid) > r)
            x = mid;
        else
            y = mid;
    }
    out.hit = true;
    out.t = y;
    const D3 p = dadd(s, dmul(m, y));
    out.type = closest(p, a, b, c).second;
    return out;
}

// A body walking up a ramp, in its own frame: its motion runs along the
// ramp's side edge ten feet away, so the edge's quadratic is all but
// degenerate, and its rounding must not pass for a contact that stops the
// body against that far edge. (The values are a walk's, as the body query
// hands them over.)
TEST(FaceQuery, AMotionAlongAFarEdgeMeetsNothing) {
    QueryFace ramp;
    ramp.a = {-0x1.400002p+3f, -0x1.c88292p-1f, -0x1.f3e994p+0f};
    ramp.b = {0x1.3ffffep+3f, 0x1.31bbecp+4f, 0x1.060b36p+1f};
    ramp.c = {-0x1.400002p+3f, 0x1.31bbecp+4f, 0x1.060b36p+1f};
    ramp.normal = {0.0f, -0x1.91a556p-3f, 0x1.f60eacp-1f};
    ramp.transformed = 1;
    FaceQuery q;
    q.radius = 0x1.bd70a4p+0f;
    FaceContact contact;
    contact.motion = {0.0f, 0x1.06906cp-3f, 0x1.a41a8p-6f};
    EXPECT_FALSE(edge_vertex_query(q, contact, ramp));
    EXPECT_EQ(contact.found, 0u);
    EXPECT_EQ(contact.motion, (FaceVector{0.0f, 0x1.06906cp-3f, 0x1.a41a8p-6f}));
}

TEST(FaceQuery, RandomSweepsAgreeWithDoublePrecision) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hits = 0, compared = 0, vertex_cases = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        QueryFace f;
        f.a = {coord(rng), coord(rng), coord(rng)};
        f.b = {coord(rng), coord(rng), coord(rng)};
        f.c = {coord(rng), coord(rng), coord(rng)};
        const D3 n = [&] {
            const D3 e1 = dsub(d3(f.b), d3(f.a)), e2 = dsub(d3(f.c), d3(f.a));
            D3 x = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                    e1[0] * e2[1] - e1[1] * e2[0]};
            return dmul(x, 1.0 / std::sqrt(ddot(x, x)));
        }();
        if (!std::isfinite(n[0])) continue;
        f.normal = {float(n[0]), float(n[1]), float(n[2])};
        FaceQuery q;
        q.radius = 0.2f + unit(rng);
        q.start = {coord(rng) * 2, coord(rng) * 2, coord(rng) * 2};
        q.motion = {coord(rng) * 2, coord(rng) * 2, coord(rng) * 2};
        const double h = ddot(dsub(d3(q.start), d3(f.a)), n);
        // In front, clear of the plane and moving toward it: the cases the
        // plane prefilter hands on to the triangle and edge tests.
        if (h < q.radius + 0.01 || ddot(d3(q.motion), n) >= -0.05) continue;
        q.behind_limit = q.radius;
        q.approach_limit = -1;
        q.second_approach_limit = -1;
        q.reach_limit = q.radius;
        const Sweep truth = brute_sweep(f, d3(q.start), d3(q.motion), q.radius);
        if (std::fabs(truth.min_gap) < 1e-3) continue;  // grazing: either answer is fair
        std::vector<QueryFace> faces = {f};
        const FaceContact r = face_query(q, faces, true);
        const double t =
            std::sqrt(ddot(d3(r.motion), d3(r.motion)) / ddot(d3(q.motion), d3(q.motion)));
        ++compared;
        ASSERT_EQ(r.found != 0, truth.hit) << trial;
        if (!truth.hit) continue;
        ++hits;
        if (truth.type == 3) {
            // The console stops at the first edge whose line is met within the
            // edge, so a vertex met first may be reported a little later.
            ++vertex_cases;
            EXPECT_GE(t, truth.t - 1e-4) << trial;
            continue;
        }
        EXPECT_NEAR(t, truth.t, 1e-4) << trial;
        EXPECT_EQ(r.contact_type, std::uint32_t(truth.type)) << trial;
        // The contact point lies on the sphere at the contact.
        const D3 centre = dadd(d3(q.start), d3(r.motion));
        EXPECT_NEAR(std::sqrt(ddot(dsub(centre, d3(r.point)), dsub(centre, d3(r.point)))), q.radius,
                    1e-3)
            << trial;
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(hits, 100);
    EXPECT_GT(hits - vertex_cases, 50);
}

}  // namespace face_query_test
