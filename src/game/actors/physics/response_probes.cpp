/*
 * Looks for a floor below a point, or a water surface along a line, in the candidate batch the
 * host supplies. floor_probe chooses by mode between a ray, probe_face_segment, and a swept
 * sphere, floor_query_probe, which floor_reprobe also uses with a wider radius. The sphere probes
 * build their query with request, run it through sweep and map the contact back to its source
 * triangle. The batch is shared, mutable state: a scan can turn the normals of two-sided faces in
 * it, and its sources must stay in step with its candidates.
 */
#include "response_probes.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "candidate_faces.h"
#include "checked_arithmetic.h"
#include "host_slot.h"

namespace tovik {
namespace {

constexpr const char* kResponseProbesBundle = "ProbeCollectionHost";
constexpr std::size_t kResponseProbesMaxCandidates = 500000;

[[noreturn]] void response_probes_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr CheckedArithmetic P{"Response probe: unsupported nonfinite/subnormal arithmetic"};

// Sums as (x + y) + z. Another grouping can round differently and tip the strict comparisons in
// probe_face_segment.
float response_probes_dot3(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return P.add(P.add(P.mul(a[0], b[0]), P.mul(a[1], b[1])), P.mul(a[2], b[2]));
}
std::array<float, 3> xyz(const ProbeVector& v) {
    return {v[0], v[1], v[2]};
}
std::array<float, 3> minus(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {P.sub(a[0], b[0]), P.sub(a[1], b[1]), P.sub(a[2], b[2])};
}
void check4(const ProbeVector& v) {
    for (const float c : v) P(c);
}

// The sphere sweep of the floor and water probes over a batch, its errors
// under the probe's prefix. Edge and vertex contacts are resolved: left
// unresolved, the query gives up on the first face whose plane the sphere
// meets outside the triangle, which on a floor or a pool of more than one
// triangle (the two halves of a quad) is most of the time.
FaceContact sweep(const char* prefix, CollisionCandidateBatch& batch, const FaceQuery& query) {
    // The query's faces, their storage kept from probe to probe on the
    // thread.
    static thread_local std::vector<QueryFace> faces;
    faces.clear();
    faces.reserve(batch.candidates.size());
    // One face per candidate in the same order, which the write-back of normals by index relies
    // on.
    for (const FaceCandidate& c : batch.candidates) faces.push_back(query_face(c));
    FaceContact contact;
    try {
        contact = face_query(query, faces, true);
    } catch (const std::runtime_error& e) {
        response_probes_fail(std::string(prefix) + e.what());
    }
    // Two-sided faces the query turned round stay turned in the batch.
    for (std::size_t i = 0; i < faces.size(); ++i) batch.candidates[i].normal = faces[i].normal;
    if (contact.kind == 2)
        response_probes_fail(std::string(prefix) + "incomplete collision result");
    return contact;
}

// `motion` is the displacement from `start`, not an end point.
FaceQuery request(const std::array<float, 3>& start, const std::array<float, 3>& motion,
                  float radius, std::uint8_t required, std::uint8_t excluded) {
    FaceQuery q;
    q.start = start;
    q.motion = motion;
    q.radius = radius;
    q.behind_limit = 0.0f;
    q.approach_limit = 0.05f;
    q.second_approach_limit = 0.05f;
    q.reach_limit = radius;
    q.required_flags = required;
    q.excluded_flags = excluded;
    return q;
}

// All three callbacks are demanded up front, although the ray branch of floor_probe uses only
// candidate_batch.
void require_host(const ProbeCollectionHost& host, const char* message) {
    if (!host.candidate_batch || !host.geometry_bytes || !host.geometry_matrix)
        response_probes_fail(message);
}

FloorProbeResult floor_query_probe(const ProbeVector& point, float radius,
                                   CollisionCandidateBatch* batch,
                                   const ProbeCollectionHost& host) {
    FloorProbeResult result;
    if (batch == nullptr) return result;
    if (batch->candidates.size() > kResponseProbesMaxCandidates)
        response_probes_fail("Floor probe: candidate bound exceeded");
    // Sweeps 15.5 straight down, so a point at z 10 reaches to -5.5. Faces with bit 0x80 are
    // excluded here, while water_probe requires that same bit.
    const FaceContact contact =
        sweep("Floor probe: ", *batch, request(xyz(point), {0.0f, 0.0f, -15.5f}, radius, 0, 0x80));
    if (!contact.found) return result;
    result.source = CollisionCandidateBatch::contact_source(*batch, {contact.source});
    result.contact_normal = contact.normal;
    // For type 1 the contact normal serves as the surface normal too. For other types the surface
    // normal is read from the refreshed source triangle, so the two can differ.
    if (contact.contact_type == 1) {
        result.surface_normal = contact.normal;
    } else {
        const ExpandedCollisionTriangle t = refresh_collision_source_triangle(
            result.source, host.geometry_bytes, host.geometry_matrix);
        result.surface_normal = {t.normal[0], t.normal[1], t.normal[2]};
    }
    result.point = {contact.point[0], contact.point[1], contact.point[2], 1.0f};
    result.found = 1;
    return result;
}

}  // namespace

// Finds the nearest face in one pass by shortening `remaining` to each hit. From z 2 with vector z
// -15.5, a face at z 0 gives n -2 and t about 0.129, leaving about -2. A later face at z -1 has n
// -3 and is out of reach, while one at z 1 has n -1 and replaces the hit.
FaceSegmentHit probe_face_segment(const ProbeVector& start, const ProbeVector& vector,
                                  std::span<FaceCandidate> run, std::uint8_t required,
                                  std::uint8_t excluded) {
    check4(start);
    check4(vector);
    FaceSegmentHit result;
    result.remaining = vector;
    for (std::size_t i = 0; i < run.size(); ++i) {
        FaceCandidate& c = run[i];
        // A face needs all of the required bits and none of the excluded ones.
        if ((c.flags & required) != required || (c.flags & excluded)) continue;
        float b = response_probes_dot3(xyz(result.remaining), c.normal);
        const bool two_sided = (c.flags & FaceCandidate::kTwoSided) != 0;
        if (!two_sided && !(b < 0.0f)) continue;
        if (!(b < 0.0f)) {
            // The turn is written into the caller's run and stays there even if the face is then
            // missed. A parallel face, with b 0, is turned as well but cannot pass the next test.
            for (float& v : c.normal) v = -v;
            b = -b;
        }
        const float n = response_probes_dot3(minus(c.vertex0, xyz(start)), c.normal);
        // The start must lie strictly in front of the plane and the end strictly beyond it. That
        // puts b below n below 0, so the division is by a nonzero value and t falls between 0 and
        // 1.
        if (!(n < 0.0f && b < n)) continue;
        const float t = P(n / b);
        ProbeVector p{};
        // The fourth component is carried along too: with a vector w of 0, as floor_probe passes,
        // the point keeps the start's w.
        for (int k = 0; k < 4; ++k) p[k] = P.add(P.mul(t, result.remaining[k]), start[k]);
        const float ax = std::fabs(c.normal[0]), ay = std::fabs(c.normal[1]),
                    az = std::fabs(c.normal[2]);
        // Dropping the largest component of the normal keeps the projected triangle, and with it
        // det, as far from zero as possible.
        int u = 1, v = 0;  // the two axes left when the dominant one is dropped
        if (ax <= ay) {
            if (ay <= az)
                u = 1, v = 0;  // z: (y, x)
            else
                u = 0, v = 2;  // y: (x, z)
        } else if (ax >= az) {
            u = 2, v = 1;  // x: (z, y)
        } else {
            u = 1, v = 0;  // z
        }
        const auto e1 = minus(c.vertex1, c.vertex0), e2 = minus(c.vertex2, c.vertex0);
        const auto q = minus(xyz(p), c.vertex0);
        // Solves q = s * e1 + r * e2 in the two kept axes. With u 1, v 0, e1 (4, 0, 0), e2 (0, 4,
        // 0) and q (1, 2, 0), det is 16, s is 0.25 and r is 0.5; their sum of 0.75 is a hit.
        const float det = P.sub(P.mul(e1[v], e2[u]), P.mul(e1[u], e2[v]));
        const float inv = P(1.0f / det);
        const float s = P.mul(P.sub(P.mul(e2[u], q[v]), P.mul(e2[v], q[u])), inv);
        const float r = P.mul(P.sub(P.mul(e1[v], q[u]), P.mul(e1[u], q[v])), inv);
        // The bounds are inclusive, so a point exactly on an edge or corner counts as inside.
        if (s >= 0.0f && r >= 0.0f && P.add(r, s) <= 1.0f) {
            result.normal = c.normal;
            result.point = p;
            result.candidate = i;
            result.hit = 1;
            for (float& w : result.remaining) w = P.mul(t, w);
        }
    }
    return result;
}

FloorProbeResult floor_probe(const ProbeVector& point, std::uint8_t mode,
                             const ProbeCollectionHost& host) {
    require_host(host, "Floor probe: complete collection and source refresh host required");
    check4(point);
    CollisionCandidateBatch* batch =
        host_slot(host.candidate_batch, kResponseProbesBundle, "candidate_batch")();
    // Without a collection the sphere modes answer not found, while the ray modes raise an error.
    if (mode >= 3) return floor_query_probe(point, 0.1f, batch, host);
    if (batch == nullptr) response_probes_fail("Floor ray probe requires a present collection");
    const FaceSegmentHit hit =
        probe_face_segment(point, {0.0f, 0.0f, -15.5f, 0.0f}, batch->candidates, 0, 0x80);
    FloorProbeResult result;
    if (!hit.hit) return result;
    result.source = batch->sources.at(hit.candidate);
    // The ray meets the face itself, so one normal serves for both and no source refresh is
    // needed.
    result.contact_normal = result.surface_normal = hit.normal;
    result.point = hit.point;
    result.found = 1;
    return result;
}

FloorProbeResult floor_reprobe(const ProbeVector& point, const ProbeCollectionHost& host) {
    require_host(host, "Floor re-probe: complete collection and source refresh host required");
    check4(point);
    return floor_query_probe(
        point, 1.0f, host_slot(host.candidate_batch, kResponseProbesBundle, "candidate_batch")(),
        host);
}

WaterProbeResult water_probe(const ProbeVector& from, const ProbeVector& to,
                             const ProbeCollectionHost& host) {
    require_host(host, "Water probe: complete collection and source refresh host required");
    check4(from);
    check4(to);
    // Starts 6 above `from`, so a surface somewhat higher than that point can still be met. With
    // `from` at z 1 and `to` at z 0 the sweep starts at 7 and moves by -7.
    const std::array<float, 3> start{from[0], from[1], P.add(from[2], 6.0f)};
    const FaceQuery query = request(start, minus(xyz(to), start), 0.1f, 0x80, 0);
    WaterProbeResult result;
    CollisionCandidateBatch* batch =
        host_slot(host.candidate_batch, kResponseProbesBundle, "candidate_batch")();
    if (batch == nullptr) return result;
    if (batch->candidates.size() > kResponseProbesMaxCandidates)
        response_probes_fail("Water probe: candidate bound exceeded");
    const FaceContact contact = sweep("Water probe: ", *batch, query);
    if (!contact.found) return result;
    const CollisionTriangleSource source =
        CollisionCandidateBatch::contact_source(*batch, {contact.source});
    result.surface =
        refresh_collision_source_triangle(source, host.geometry_bytes, host.geometry_matrix);
    // The height comes from the contact point, not from the refreshed triangle.
    result.surface_z = P(contact.point[2]);
    result.found = 1;
    return result;
}

ProbeVector advance_probe_point(const ProbeVector& point, const ProbeVector& vector, float factor,
                                float gate) {
    // A zero or negative gate returns the point unchanged. Otherwise a point z of 3, vector z of
    // -2 and factor 0.5 give 2, and w is advanced in the same way.
    if (!(P(gate) > 0.0f)) return point;
    ProbeVector out{};
    for (int k = 0; k < 4; ++k) out[k] = P.add(P.mul(factor, vector[k]), point[k]);
    return out;
}

}  // namespace tovik
