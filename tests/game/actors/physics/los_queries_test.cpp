/*
 * Checks the nearest-hit query on hand-placed walls across the y axis, then against an independent
 * double-precision search over random triangles. In the hand cases wall puts its distance into
 * both the plane and the triangle identity, and along_y starts at the origin, so an expected hit
 * reads directly as a distance. The random case builds its own triangles, asks brute_force first
 * and calls the query only where that answer is clear. The query may rewrite normals in the list
 * it is given, so the lists are mutable and built anew for each trial.
 */
#include "los_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "error_text.h"

namespace tovik::los_queries_test {

using test::error_of;

// A triangle in the plane y = at, spanning x and z from -size to size, with
// its normal facing -y (toward a segment coming from the origin along +y).
LosTriangle wall(float at, std::uint8_t flags = 0, float size = 10) {
    LosTriangle t;
    // The winding agrees with the normal below: with s for size, the edges (2s, 0, 0) and (s, 0,
    // 2s) have the cross product (0, -4s², 0). The y axis passes well inside the triangle, not
    // through an edge.
    t.vertices = {LosVector{-size, at, -size, 1}, LosVector{size, at, -size, 1},
                  LosVector{0, at, size, 1}};
    t.normal = {0, -1, 0, 0};
    t.surface = {flags, 0, 0, 0};
    // The truncated distance serves as the triangle identity, so wall(4) reports 4 wherever it
    // stands in the list. Keep the distance above -1, since converting a lower value to unsigned
    // is undefined.
    t.identity = {1, static_cast<std::uint32_t>(at), 3, 0};
    return t;
}

LosSegmentQuery along_y(float length) {
    LosSegmentQuery q;
    q.start = {0, 0, 0, 1};
    // The vector carries the length too: the segment ends at (0, length, 0).
    q.vector = {0, length, 0, 0};
    return q;
}

TEST(LosNearestHit, NearerWinsInEitherOrder) {
    for (bool reversed : {false, true}) {
        std::vector<LosTriangle> list = {wall(8), wall(4)};
        if (reversed) std::swap(list[0], list[1]);
        const LosQueryResult r = los_nearest_hit(along_y(20), list);
        EXPECT_EQ(r.hit, 1);
        EXPECT_EQ(r.identity.triangle, 4u);
        // The index follows the list as passed: in {8, 4} the near wall is 1, after the swap it is
        // 0, while the identity stays 4.
        EXPECT_EQ(r.triangle, reversed ? 0u : 1u);
        // Both walls are visited even when the nearer one comes first, so a hit does not end the
        // search.
        EXPECT_EQ(r.visited, 2u);
        EXPECT_EQ(r.point, (LosVector{0, 4, 0, 1}));
        // This is the stretch from the start to the hit, 4 of the 20, and not the 16 beyond it.
        EXPECT_EQ(r.remaining, (LosVector{0, 4, 0, 0}));
        EXPECT_EQ(r.normal, (LosVector{0, -1, 0, 0}));
    }
    // A segment that ends on the plane (f = g) grazes it: no hit.
    std::vector<LosTriangle> one = {wall(4)};
    EXPECT_EQ(los_nearest_hit(along_y(4), one).hit, 0);
    EXPECT_EQ(los_nearest_hit(along_y(4.01f), one).hit, 1);
}

TEST(LosNearestHit, BackFacesAndTheirNormals) {
    struct Case {
        std::uint8_t flags;
        LosVector kept;
    };
    for (const Case& c : {Case{0x00, {0, 1, 0, 0}}, Case{0x02, {-0.0f, -1, -0.0f, -0.0f}}}) {
        SCOPED_TRACE(int(c.flags));
        std::vector<LosTriangle> list = {wall(4, c.flags)};
        list[0].normal = {0, 1, 0, 0};  // facing away from the segment
        const LosQueryResult r = los_nearest_hit(along_y(10), list);
        EXPECT_EQ(r.hit, 1);
        EXPECT_EQ(r.normal[1], -1.0f);
        // With 0x02 the query turns the normal in the caller's list as well; without it only the
        // normal in the result is turned.
        EXPECT_EQ(list[0].normal, c.kept);
    }
}

TEST(LosNearestHit, CrossingsBeforeTheWallOnly) {
    std::vector<LosTriangle> list = {wall(9, 0x80), wall(6), wall(2, 0x80), wall(3, 0x80 | 0x40)};
    LosSegmentQuery q = along_y(20);
    // Exclusion goes before the crossing mask: the triangle at 3 carries both bits and becomes
    // neither a hit nor a crossing.
    q.excluded = 0x40;
    const LosQueryResult r = los_nearest_hit_with_crossings(q, 0x80, list);
    EXPECT_EQ(r.triangle, 1u);
    EXPECT_EQ(r.visited, 4u);
    EXPECT_EQ(r.skipped, 3u);  // two water triangles set aside, one excluded
    // The water at 9 lies behind the wall at 6, so of the two triangles set aside only the one at
    // 2 is reported.
    ASSERT_EQ(r.crossings.size(), 1u);
    EXPECT_EQ(r.crossings[0].triangle, 2u);
    EXPECT_EQ(r.crossings[0].point, (LosVector{0, 2, 0, 1}));
    // Without the crossing mask the water is a wall like any other.
    EXPECT_EQ(los_nearest_hit(q, list).triangle, 2u);
}

TEST(LosNearestHit, RequiredFlagsAndErrors) {
    std::vector<LosTriangle> list = {wall(2), wall(5, 0x10)};
    LosSegmentQuery q = along_y(20);
    q.required = 0x10;
    const LosQueryResult r = los_nearest_hit(q, list);
    // The wall at 2 is nearer but lacks the required bit, so the one at 5 is the answer.
    EXPECT_EQ(r.triangle, 1u);
    EXPECT_EQ(r.skipped, 1u);

    std::vector<LosTriangle> flat = {wall(4)};
    flat[0].vertices[2] = {0, 4, -10, 1};  // collinear with the other two
    EXPECT_EQ(error_of([&] { los_nearest_hit(along_y(10), flat); }),
              "LOS projected triangle is degenerate");
    // A failure leaves a turned two-sided normal as it was.
    std::vector<LosTriangle> turned = {wall(4, 0x02), wall(6)};
    turned[0].normal = {0, 1, 0, 0};
    turned[1].vertices[0][0] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { los_nearest_hit(along_y(10), turned); }),
              "LOS arithmetic outside finite normal-or-zero domain");
    EXPECT_EQ(turned[0].normal, (LosVector{0, 1, 0, 0}));
    LosSegmentQuery tiny = along_y(10);
    // 1e-40 is below the smallest normal float, about 1.18e-38. The list is the degenerate one
    // from above, yet the arithmetic error is the one reported.
    tiny.vector[0] = 1e-40f;
    EXPECT_EQ(error_of([&] { los_nearest_hit(tiny, flat); }),
              "LOS arithmetic outside finite normal-or-zero domain");
}

TEST(LosNearestHit, CandidateLimit) {
    std::vector<LosTriangle> list(kLosCandidateLimit, wall(4, 0x01));
    LosSegmentQuery q = along_y(10);
    q.excluded = 0x01;
    // Skipped triangles count towards the limit: a full list of excluded ones is accepted, and one
    // more entry is refused whatever its flags.
    EXPECT_EQ(los_nearest_hit(q, list).skipped, kLosCandidateLimit);
    list.push_back(wall(4));
    EXPECT_EQ(error_of([&] { los_nearest_hit(q, list); }), "LOS candidate limit exceeded");
    EXPECT_EQ(error_of([&] { los_nearest_hit_with_crossings(q, 0x80, list); }),
              "LOS candidate limit exceeded");
}

// The same choice as a double-precision brute force over random segments and
// triangle soups; trials where a hit lies near a triangle's edge, two hits
// lie close together or the segment nearly grazes a plane are left out, as
// single precision may decide them either way.
struct Brute {
    std::optional<std::size_t> nearest;
    bool ambiguous = false;
};

// Decides hits from the vertices alone, never from the stored normal, so a normal turned by the
// query could not change its answer. Triangles must not be degenerate, or the divisions below have
// no meaning.
Brute brute_force(const LosSegmentQuery& q, const std::vector<LosTriangle>& list) {
    Brute b;
    // Accepted values of t stay below 1, so the first hit always replaces this.
    double best = 2.0;
    std::vector<double> hits;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& v = list[i].vertices;
        double e1[3], e2[3], s[3], d[3], n[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = double(v[1][k]) - v[0][k];
            e2[k] = double(v[2][k]) - v[0][k];
            s[k] = double(q.start[k]) - v[0][k];
            d[k] = q.vector[k];
        }
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double dd = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double f = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
        // Dividing out both lengths leaves the cosine between segment and normal, so the limit
        // does not depend on size. One such plane makes the whole trial ambiguous, even if it lies
        // far from the segment.
        if (std::fabs(f) < 1e-3 * nn * dd) {
            b.ambiguous = true;
            continue;
        }
        // t runs from 0 at the start to 1 at the end. The sign of f is not tested, so back faces
        // count as hits, as they do in the query.
        const double t = -(n[0] * s[0] + n[1] * s[1] + n[2] * s[2]) / f;
        if (t < -1e-4 || t > 1 + 1e-4) continue;
        double p[3];
        for (int k = 0; k < 3; ++k) p[k] = s[k] + t * d[k];
        // Barycentric coordinates of p in (e1, e2).
        const double a11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
        const double a12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
        const double a22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
        const double b1 = p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2];
        const double b2 = p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2];
        // Solves p = u e1 + w e2 from its dot products with both edges. The determinant is the
        // squared length of n, at least 1 for the triangles the random test keeps.
        const double det = a11 * a22 - a12 * a12;
        const double u = (b1 * a22 - b2 * a12) / det;
        const double w = (a11 * b2 - a12 * b1) / det;
        const double margin = 1e-3;
        // Outside by more than the margin is a sure miss; within it on either side is ambiguous.
        // So u = -0.002 is passed over, u = -0.0005 drops the trial and u = 0.002 can be a hit.
        if (u < -margin || w < -margin || u + w > 1 + margin) continue;
        if (u < margin || w < margin || u + w > 1 - margin || t < 1e-4 || t > 1 - 1e-4) {
            b.ambiguous = true;
            continue;
        }
        hits.push_back(t);
        if (t < best) {
            best = t;
            b.nearest = i;
        }
    }
    // Needs its own pass, because the nearest hit is known only after the whole list.
    for (double t : hits)
        if (t != best && std::fabs(t - best) < 1e-4) b.ambiguous = true;
    return b;
}

TEST(LosNearestHit, AgreesWithADoublePrecisionBruteForce) {
    std::mt19937 rng(112);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    int compared = 0, hits = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<LosTriangle> list;
        const int count = 1 + trial % 40;
        for (int i = 0; i < count; ++i) {
            LosTriangle t;
            for (auto& v : t.vertices) v = {coord(rng), coord(rng), coord(rng), 1};
            double e1[3], e2[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = double(t.vertices[1][k]) - t.vertices[0][k];
                e2[k] = double(t.vertices[2][k]) - t.vertices[0][k];
            }
            double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                           e1[0] * e2[1] - e1[1] * e2[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // The length is twice the area, so triangles under half a square unit are dropped. The
            // list may end up empty, which then has to give no hit.
            if (len < 1.0) continue;  // sliver
            t.normal = {float(n[0] / len), float(n[1] / len), float(n[2] / len), 0};
            t.surface = {static_cast<std::uint8_t>(rng() % 2 ? 0x02 : 0x00), 0, 0, 0};
            list.push_back(t);
        }
        LosSegmentQuery q;
        q.start = {coord(rng), coord(rng), coord(rng), 1};
        q.vector = {coord(rng) * 2, coord(rng) * 2, coord(rng) * 2, 0};
        const Brute b = brute_force(q, list);
        if (b.ambiguous) continue;
        ++compared;
        const LosQueryResult r = los_nearest_hit(q, list);
        ASSERT_EQ(r.hit != 0, b.nearest.has_value()) << "trial " << trial;
        if (b.nearest) {
            ++hits;
            EXPECT_EQ(r.triangle, *b.nearest) << "trial " << trial;
        }
        EXPECT_EQ(r.visited, list.size());
    }
    // Guards against a test that passes because nearly all trials were ambiguous or missed
    // everything.
    EXPECT_GT(compared, 200);
    EXPECT_GT(hits, 50);
}

}  // namespace tovik::los_queries_test
