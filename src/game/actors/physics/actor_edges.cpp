/*
 * Turns collision candidates into a list of flagged edges, and tests the open space around one
 * anchor point. Gathering goes back from each candidate to its COL triangle record, filters by
 * flag byte and slope, and only then reads the vertices and fills in an edge. The clearance test
 * builds a local frame at the anchor and sweeps seven probes past the candidates one by one,
 * setting bits as they hit. Both work through the edge_math wrappers, so a nonfinite value throws
 * instead of reaching a result.
 */
#include "actor_edges.h"

#include <cmath>
#include <stdexcept>

#include "binary_reader.h"
#include "checked_arithmetic.h"
#include "response_probes.h"

namespace tovik {
namespace {

[[noreturn]] void actor_edges_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr std::size_t kMaxCandidates = 1000000;
// Smallest buffer accepted before any field is read; it covers the count at offset 20 and the
// table offset at 24.
constexpr std::uint64_t kColHeaderBytes = 48;
constexpr std::uint64_t kTriangleRecordBytes = 16;

}  // namespace

namespace edge_math {

constexpr CheckedArithmetic kEdge{"Actor edge detection: nonfinite arithmetic", true};

float checked(float v) {
    return kEdge(v);
}
float add(float a, float b) {
    return kEdge.add(a, b);
}
float sub(float a, float b) {
    return kEdge.sub(a, b);
}
float mul(float a, float b) {
    return kEdge.mul(a, b);
}
// Both operands go through checked first, so a subnormal divisor has already become zero and takes
// the division by zero error.
float div(float a, float b) {
    a = checked(a);
    b = checked(b);
    if (b == 0.0f) actor_edges_fail("Actor edge detection: division by zero");
    return checked(a / b);
}
float root(float v) {
    v = checked(v);
    if (v < 0.0f) actor_edges_fail("Actor edge detection: square root of a negative value");
    return checked(std::sqrt(v));
}
EdgeVector add(const EdgeVector& a, const EdgeVector& b) {
    return kEdge.add(a, b);
}
EdgeVector sub(const EdgeVector& a, const EdgeVector& b) {
    return kEdge.sub(a, b);
}
EdgeVector negate(const EdgeVector& a) {
    return kEdge.sub({0, 0, 0, 0}, a);
}
EdgeVector scale(const EdgeVector& a, float s) {
    return kEdge.scale(a, s);
}
float dot(const EdgeVector& a, const EdgeVector& b) {
    return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]));
}
EdgeVector cross(const EdgeVector& a, const EdgeVector& b) {
    return {sub(mul(a[1], b[2]), mul(a[2], b[1])), sub(mul(a[2], b[0]), mul(a[0], b[2])),
            sub(mul(a[0], b[1]), mul(a[1], b[0])), 0.0f};
}
// Very short vectors count as zero too: with x = 1e-20 the square is subnormal, is flushed to
// zero, and the call throws. w is passed on unscaled.
EdgeVector normalize(const EdgeVector& a) {
    const float sq = dot(a, a);
    if (sq == 0.0f) actor_edges_fail("Actor edge detection: normalizing a zero vector");
    const float k = div(1.0f, root(sq));
    return {mul(a[0], k), mul(a[1], k), mul(a[2], k), checked(a[3])};
}
// The order of the three steps fixes the rounding, so regrouping them can change the low bits of
// the result.
EdgeVector lerp(const EdgeVector& a, const EdgeVector& b, float t) {
    EdgeVector out{};
    for (int i = 0; i < 4; ++i) out[i] = sub(add(mul(t, b[i]), a[i]), mul(t, a[i]));
    return out;
}
void check(const EdgeVector& a) {
    kEdge.check(a);
}

}  // namespace edge_math

std::vector<ActorEdge> gather_actor_edges(const CollisionCandidateBatch& batch,
                                          const CollisionBytesResolver& geometry,
                                          const CollisionOwnerResolver& owner) {
    using namespace edge_math;
    if (!geometry || !owner)
        actor_edges_fail("Actor edges: geometry and owner resolvers are required");
    if (batch.sources.size() != batch.candidates.size() || batch.candidates.size() > kMaxCandidates)
        actor_edges_fail("Actor edges: malformed gathered batch");
    std::vector<ActorEdge> edges;
    for (std::size_t k = 0; k < batch.candidates.size(); ++k) {
        const FaceCandidate& candidate = batch.candidates[k];
        const CollisionTriangleSource& source = batch.sources[k];
        // sources and candidates are parallel arrays; a batch that was sorted or filtered on one
        // side only stops here.
        if (candidate.source_index != k || source.geometry == 0)
            actor_edges_fail("Actor edges: candidate source mapping lost");
        const ByteSpan bytes = geometry(source.geometry);
        if (bytes.size() < kColHeaderBytes) actor_edges_fail(kBinaryFieldOutsideInput);
        if (bytes[0] != 'C' || bytes[1] != 'O' || bytes[2] != 'L')
            actor_edges_fail("Actor edges: geometry is not COL");
        if (bytes[3] != 5)
            actor_edges_fail("Actor edges: only COL version 5 triangles are supported");
        const std::uint32_t count = read_u32_at(bytes, 20);
        const std::uint32_t table = read_u32_at(bytes, 24);
        if (source.triangle >= count)
            actor_edges_fail("Actor edges: triangle outside the COL table");
        // Computed in 64 bits, so a large table offset or triangle number cannot wrap round to a
        // valid position.
        const std::uint64_t record =
            std::uint64_t(table) + kTriangleRecordBytes * std::uint64_t(source.triangle);
        read_bytes_at(bytes, record, kTriangleRecordBytes);  // the whole record must be there
        const std::array<std::uint16_t, 3> vertex{read_u16_at(bytes, record + 4),
                                                  read_u16_at(bytes, record + 6),
                                                  read_u16_at(bytes, record + 8)};
        // For a unit normal, 0.5 accepts slopes up to 60 degrees from level.
        const bool upward = checked(candidate.normal[2]) >= 0.5f;
        for (int e = 2; e >= 0; --e) {
            const std::uint8_t kind = read_u8_at(bytes, record + 11 + std::uint64_t(e));
            // Only the low seven bits decide: 0x80 alone is skipped, 0x81 is kept, and edge_kind
            // then stores the whole byte.
            if ((kind & 0x7F) == 0 || !upward) continue;
            const std::array<std::uint16_t, 2> pair{vertex[std::size_t(e)],
                                                    vertex[std::size_t((e + 1) % 3)]};
            // Vertex pairs are compared in both orders, because neighbouring triangles may run
            // along a shared edge in opposite directions. The first one kept supplies the triangle
            // and the opposite vertex, so candidate order matters.
            bool seen = false;
            for (const ActorEdge& other : edges)
                if (other.geometry == source.geometry && other.owner == source.owner &&
                    ((other.vertex_pair[0] == pair[0] && other.vertex_pair[1] == pair[1]) ||
                     (other.vertex_pair[0] == pair[1] && other.vertex_pair[1] == pair[0]))) {
                    seen = true;
                    break;
                }
            if (seen) continue;
            const RawCollisionTriangle raw =
                read_col_triangle(bytes, source, [&] { return owner(source.owner); });
            for (const auto& v : raw.vertices) check(v);
            ActorEdge edge;
            edge.start = raw.vertices[std::size_t(e)];
            edge.end = raw.vertices[std::size_t((e + 1) % 3)];
            // The corner that is not on the edge: for e = 2 the edge runs from vertex 2 to vertex
            // 0 and this is vertex 1.
            edge.opposite = raw.vertices[std::size_t((e + 2) % 3)];
            edge.edge_kind = kind;
            const EdgeVector d = sub(edge.end, edge.start);
            edge.length = root(dot(d, d));
            // An edge whose end points coincide has length 0, so div throws and the whole
            // gathering ends.
            const float inverse = div(1.0f, edge.length);
            edge.direction = {mul(d[0], inverse), mul(d[1], inverse), mul(d[2], inverse), d[3]};
            edge.triangle = source.triangle;
            edge.edge_number = std::uint32_t(e);
            edge.geometry = source.geometry;
            edge.owner = source.owner;
            edge.vertex_pair = pair;
            edges.push_back(edge);
        }
    }
    return edges;
}

namespace {

// One of the seven clearance probes: its start, what is left of its sweep and
// whether it has hit anything yet.
struct ClearanceProbe {
    EdgeVector start{};
    EdgeVector remaining{};
    bool hit = false;
    EdgeVector point{};

    // Returns whether the probe has hit anything so far, not whether this candidate was hit. After
    // a hit the next candidate is tested against the remaining sweep, and point follows the latest
    // hit.
    bool probe(FaceCandidate& candidate) {
        const FaceSegmentHit h =
            probe_face_segment(start, remaining, std::span<FaceCandidate>(&candidate, 1), 0, 0);
        if (h.hit) {
            hit = true;
            point = h.point;
            remaining = h.remaining;
        }
        return hit;
    }
};

}  // namespace

std::uint32_t edge_clearance_probe(const EdgeVector& anchor, const EdgeVector& outward,
                                   const EdgeVector& direction,
                                   std::span<FaceCandidate> candidates) {
    using namespace edge_math;
    check(anchor);
    check(outward);
    check(direction);
    const EdgeVector inward = negate(outward);
    // Picks the sign so that an edge given in either direction yields the same side vector, as
    // long as the cross product has a nonzero z.
    const EdgeVector side = cross(inward, direction)[2] > 0.0f ? negate(direction) : direction;
    // a runs along the edge, b straight up and c inward, so a negative c lies outside the ledge.
    const auto frame = [&](float a, float b, float c) {
        return add(add(add(anchor, scale(inward, c)), EdgeVector{0, 0, b, 0}), scale(side, a));
    };
    const auto down = [](float k) {
        return EdgeVector{mul(0.0f, k), mul(0.0f, k), mul(1.0f, k), mul(0.0f, k)};
    };
    const EdgeVector across = scale(inward, 4.0f);
    // With a level outward and the anchor at z = 10, a and b fall from 12 to 8 and c from 12 to
    // 2.5, all 0.25 outside. The other four start 2 outside and end 2 inside, d and e at z = 12, f
    // and g at z = 8.
    ClearanceProbe a{frame(-1, 2, -0.25f), down(-4.0f)};
    ClearanceProbe b{frame(1, 2, -0.25f), down(-4.0f)};
    ClearanceProbe c{frame(0, 2, -0.25f), down(sub(-7.5f, 2.0f))};
    ClearanceProbe d{frame(-1, 2, -2), across};
    ClearanceProbe e{frame(1, 2, -2), across};
    ClearanceProbe f{frame(-1, -2, -2), across};
    ClearanceProbe g{frame(1, -2, -2), across};
    std::uint32_t flags = 0;
    for (FaceCandidate& candidate : candidates) {
        if (candidate.flags & 0x80) continue;
        // A set bit retires its probes. Setting 0x07 here also stops probe c, whose two bits are
        // included.
        if (!(flags & 0x01) && (a.probe(candidate) || b.probe(candidate))) flags |= 0x07;
        // Start height minus 2 is the ledge height: from 10, a hit at z = 8 is 2 down and gives
        // 0x06, while one at z = 4 is 6 down and gives 0x04. After 0x04 the probe goes on, so a
        // nearer face later in the list can still add 0x02.
        if ((flags & 0x06) != 0x06 && c.probe(candidate))
            flags |= sub(sub(c.start[2], 2.0f), c.point[2]) <= 2.5f ? 0x06 : 0x04;
        if (!(flags & 0x08) && (d.probe(candidate) || e.probe(candidate))) flags |= 0x08;
        if (!(flags & 0x10) && (f.probe(candidate) || g.probe(candidate))) flags |= 0x10;
    }
    return flags;
}

}  // namespace tovik
