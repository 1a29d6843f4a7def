/*
 * Finds the nearest triangle along a segment by shortening the segment at each hit, so a later
 * triangle counts only if it is closer. Triangles of the crossing kind are put off to a second
 * pass, run against the shortened segment. Normals turned during the tests are kept in a side list
 * and written back at the end, so a query that throws leaves the caller's triangles unchanged.
 */
#include "los_queries.h"

#include <cmath>
#include <stdexcept>

#include "checked_arithmetic.h"

namespace tovik {
namespace {

const CheckedArithmetic kLos{"LOS arithmetic outside finite normal-or-zero domain"};

// All four products are made and checked; only x, y and z are summed.
float dot(const LosVector& a, const LosVector& b) {
    const float x = kLos.mul(a[0], b[0]);
    const float y = kLos.mul(a[1], b[1]);
    const float z = kLos.mul(a[2], b[2]);
    kLos.mul(a[3], b[3]);
    return kLos.add(kLos.add(x, y), z);
}

[[noreturn]] void degenerate() {
    throw std::runtime_error("LOS projected triangle is degenerate");
}

// One excluded bit is enough to drop a triangle, while all required bits must be present: required
// 0x03 drops flags 0x01. With both masks 0 everything passes.
bool filtered(const LosSegmentQuery& query, std::uint8_t flags) {
    return (flags & query.excluded) != 0 || (flags & query.required) != query.required;
}

LosQueryResult nearest(const LosSegmentQuery& query, const std::uint8_t* crossing_mask,
                       std::vector<LosTriangle>& triangles) {
    if (triangles.size() > kLosCandidateLimit)
        throw std::runtime_error("LOS candidate limit exceeded");
    kLos.check(query.start);
    kLos.check(query.vector);
    std::vector<LosVector> slots;
    slots.reserve(triangles.size());
    for (const LosTriangle& t : triangles) slots.push_back(t.normal);

    LosQueryResult result;
    result.remaining = query.vector;
    bool crossing_seen = false;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const LosTriangle& t = triangles[i];
        ++result.visited;
        const std::uint8_t flags = t.surface[0];
        if (filtered(query, flags)) {
            ++result.skipped;
            continue;
        }
        // Comes after the filter, so a filtered triangle does not become a crossing. Those set
        // aside here count as skipped and cannot be the nearest hit.
        if (crossing_mask != nullptr && (flags & *crossing_mask) != 0) {
            ++result.skipped;
            crossing_seen = true;
            continue;
        }
        // Tests against what is left of the segment. After a hit at 6 of 10 units, a triangle at 8
        // is out of reach.
        const LosHit hit = los_triangle_hit(query, result.remaining, t, slots[i]);
        if (hit.hit == 0) continue;
        result.normal = hit.normal;
        result.point = hit.point;
        result.identity = t.identity;
        result.triangle = i;
        result.hit = 1;
        result.remaining = hit.to_hit;
    }
    // Has to wait until the first pass is done, because only then is the nearest hit known.
    // Crossings are listed in triangle order, not by distance, and do not shorten the segment.
    if (crossing_seen) {
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            const std::uint8_t flags = triangles[i].surface[0];
            if ((flags & *crossing_mask) == 0 || filtered(query, flags)) continue;
            const LosHit hit = los_triangle_hit(query, result.remaining, triangles[i], slots[i]);
            if (hit.hit != 0) result.crossings.push_back({hit.point, i});
        }
    }
    for (std::size_t i = 0; i < triangles.size(); ++i) triangles[i].normal = slots[i];
    return result;
}

}  // namespace

LosHit los_triangle_hit(const LosSegmentQuery& query, const LosVector& segment,
                        const LosTriangle& triangle, LosVector& normal_slot) {
    LosVector normal = kLos.check(normal_slot);
    for (const LosVector& v : triangle.vertices) kLos.check(v);
    LosHit result;
    float f = dot(segment, normal);
    // Turns the normal against the segment so that one test serves both sides. The slot is changed
    // only for a two-sided triangle, and even if the test then misses.
    if (!(f < 0.0f)) {
        normal = {-normal[0], -normal[1], -normal[2], -normal[3]};
        if ((triangle.surface[0] & 0x02) != 0) normal_slot = normal;
        f = -f;
    }
    const LosVector& v0 = triangle.vertices[0];
    const float g = dot(kLos.sub(v0, query.start), normal);
    // Accepts only a plane strictly between start and end, so touching it with either end is a
    // miss. A start at z 10 going down 10 to a plane at z 4 gives f -10 and g -6, hence t 0.6 and
    // a hit point at z 4.
    if (!(g < 0.0f && f < g)) return result;
    if (f == 0.0f) degenerate();
    const float t = kLos.div(g, f);
    const LosVector to_hit = kLos.scale(segment, t);
    const LosVector point = kLos.add(to_hit, query.start);

    // Drops the axis where the normal is largest and works in the other two, which keeps the
    // projected triangle as large as possible. A normal of (0.1, 0.2, 0.9) leaves x and y.
    const float a = std::fabs(normal[0]), b = std::fabs(normal[1]), c = std::fabs(normal[2]);
    int q = 0, r = 0;
    if (a > b) {
        if (a < c)
            q = 0, r = 1;  // z dominant
        else
            q = 1, r = 2;  // x dominant
    } else {
        if (b > c)
            q = 2, r = 0;  // y dominant
        else
            q = 0, r = 1;  // z dominant
    }
    const LosVector e1 = kLos.sub(triangle.vertices[1], v0);
    const LosVector e2 = kLos.sub(triangle.vertices[2], v0);
    const LosVector d = kLos.sub(point, v0);
    const float det = kLos.sub(kLos.mul(e1[q], e2[r]), kLos.mul(e2[q], e1[r]));
    // A triangle with no projected area throws here instead of counting as a miss.
    if (det == 0.0f) degenerate();
    const float inv = kLos.div(1.0f, det);
    // u and v are the weights of the two edges at the point. With edges (4, 0) and (0, 4), the
    // offset (1, 2) gives 0.25 and 0.5, a hit; (3, 2) sums to 1.25, a miss. Points exactly on an
    // edge count as hits.
    const float u = kLos.mul(kLos.sub(kLos.mul(d[q], e2[r]), kLos.mul(d[r], e2[q])), inv);
    const float v = kLos.mul(kLos.sub(kLos.mul(e1[q], d[r]), kLos.mul(e1[r], d[q])), inv);
    if (u >= 0.0f && v >= 0.0f && kLos.add(u, v) <= 1.0f) {
        result.normal = normal;
        result.point = point;
        result.to_hit = to_hit;
        result.hit = 1;
    }
    return result;
}

LosQueryResult los_nearest_hit(const LosSegmentQuery& query, std::vector<LosTriangle>& triangles) {
    // Without a crossing mask, water triangles that pass the filter can be the nearest hit like
    // any other.
    return nearest(query, nullptr, triangles);
}

LosQueryResult los_nearest_hit_with_crossings(const LosSegmentQuery& query,
                                              std::uint8_t crossing_mask,
                                              std::vector<LosTriangle>& triangles) {
    return nearest(query, &crossing_mask, triangles);
}

}  // namespace tovik
