/*
 * Traces a straight segment against the collision triangles near it and reports the nearest hit.
 * world_los_query and world_bullet_los share one path: check the input, collect candidates from
 * the segment's box, hand them to a test reached through NpcLosWorld, then use the index it
 * returns to find the triangle's source. That lookup relies on the two lists in LosCandidates
 * staying in step. exclude_npc_los_objects wraps the query as a provider for the NPC service, and
 * answer_los_request runs that provider at once without a slot.
 */
#include "world_los.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host_slot.h"

namespace tovik {

namespace {

constexpr std::string_view kBundle = "NpcLosWorld";

void check_finite(const LosVec4& from, const LosVec4& delta) {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(from[i]) || !std::isfinite(delta[i])) {
            throw std::runtime_error("World LOS: nonfinite query");
        }
    }
}

bool zero_segment(const LosVec4& delta) {
    return delta[0] == 0.0f && delta[1] == 0.0f && delta[2] == 0.0f;
}

// The geometry's owner wins; geometry without one falls back to the owner recorded in the
// triangle's source, so the result is 0 when neither is set.
std::uint64_t object_of(const NpcLosWorld& world, const CollisionTriangleSource& source) {
    const std::uint64_t owner =
        host_slot(world.geometry_owner, kBundle, "geometry_owner")(source.geometry);
    return owner != 0 ? owner : source.owner;
}

}  // namespace

LosCandidates gather_los_candidates(const NpcLosWorld& world, const LosVec4& from,
                                    const LosVec4& delta,
                                    const std::array<std::uint64_t, 2>& exclusions) {
    std::array<float, 3> lo{};
    std::array<float, 3> hi{};
    for (int i = 0; i < 3; ++i) {
        const float end = from[i] + delta[i];
        // Sorting the two ends handles negative deltas, and the margin gives the box of an
        // axis-aligned segment some thickness: from 5 with delta -3 spans 1.99 to 5.01.
        lo[i] = std::min(from[i], end) - 0.01f;
        hi[i] = std::max(from[i], end) + 0.01f;
    }
    const std::vector<ExpandedCollisionTriangle> gathered =
        host_slot(world.gather, kBundle, "gather")(lo, hi);
    const bool any_exclusion = exclusions[0] != 0 || exclusions[1] != 0;
    LosCandidates out;
    out.triangles.reserve(gathered.size());
    out.sources.reserve(gathered.size());
    for (const ExpandedCollisionTriangle& t : gathered) {
        if (any_exclusion) {
            const std::uint64_t owner =
                host_slot(world.geometry_owner, kBundle, "geometry_owner")(t.source.geometry);
            // An unused exclusion is 0 and so is the owner of unowned geometry. Without the zero
            // test, exclusions {7, 0} would also drop every unowned triangle.
            if (owner != 0 && (owner == exclusions[0] || owner == exclusions[1])) continue;
        }
        LosTriangle c;
        c.vertices = t.vertices;
        c.normal = t.normal;
        std::copy_n(t.surface.begin(), 4, c.surface.begin());
        c.identity = {static_cast<std::uint32_t>(t.source.geometry), t.source.triangle,
                      static_cast<std::uint32_t>(t.source.owner), 0};
        c.tail = 0.0f;
        out.triangles.push_back(c);
        // Pushed together with the triangle, and skipped together with it above, so that one index
        // fits both lists.
        out.sources.push_back(t.source);
    }
    return out;
}

WorldLosHit world_los_query(const NpcLosWorld& world, const WorldLosQuery& query) {
    LosVec4 from = query.from;
    LosVec4 delta = query.delta;
    // Both w components are fixed before the check, so whatever the caller left there can neither
    // fail it nor reach the candidate test.
    from[3] = 1.0f;
    delta[3] = 0.0f;
    check_finite(from, delta);
    WorldLosHit out;
    if (zero_segment(delta)) return out;
    LosCandidates candidates = gather_los_candidates(world, from, delta, query.exclusions);
    LosSegmentQuery q;
    q.start = from;
    q.vector = delta;
    q.required = query.required_material;
    q.excluded = query.excluded_material;
    const LosQueryResult r =
        host_slot(world.nearest_hit, kBundle, "nearest_hit")(q, candidates.triangles);
    if (!r.hit) return out;
    out.point = r.point;
    out.normal = r.normal;
    // at() turns an index outside the candidates into an exception instead of a stray read.
    out.source = candidates.sources.at(static_cast<std::size_t>(r.triangle));
    out.hit = 1;
    return out;
}

// Takes no exclusions and fixes its own masks: material 0x10 is excluded and 0x80 is the crossing
// mask. Besides point and normal, the result names the object hit and carries the identity that
// the candidate test returned.
BulletLosHit world_bullet_los(const NpcLosWorld& world, const LosVec4& from_in,
                              const LosVec4& delta, const BulletCrossing& crossing) {
    LosVec4 from = from_in;
    from[3] = 1.0f;
    check_finite(from, delta);
    BulletLosHit out;
    if (zero_segment(delta)) return out;
    LosCandidates candidates = gather_los_candidates(world, from, delta, {0, 0});
    LosSegmentQuery q;
    q.start = from;
    q.vector = delta;
    q.required = 0;
    q.excluded = 0x10;
    const LosQueryResult r = host_slot(world.nearest_hit_with_crossings, kBundle,
                                       "nearest_hit_with_crossings")(q, 0x80, candidates.triangles);
    // Crossings are delivered before the hit is looked at, so a shot that strikes nothing solid
    // still reports them. A missing callback matters only once there is a crossing.
    for (const LosCrossing& c : r.crossings) {
        if (!crossing) {
            throw std::runtime_error(
                "World LOS: the bullet crossed a water surface (0x80); its callback 00278160 is "
                "not hosted");
        }
        crossing(c, candidates.sources.at(static_cast<std::size_t>(c.triangle)));
    }
    if (!r.hit) return out;
    const CollisionTriangleSource& source =
        candidates.sources.at(static_cast<std::size_t>(r.triangle));
    out.point = r.point;
    out.normal = r.normal;
    out.object = object_of(world, source);
    out.surface = r.identity;
    out.hit = 1;
    return out;
}

std::optional<NpcLosTraceHit> exclude_npc_los_objects(const NpcLosWorld& world,
                                                      const NpcLosQuery& query) {
    // Both exclusion arrays have two elements, so a larger count would run past them in the copy
    // below.
    if (query.exclusion_count > 2) {
        throw std::runtime_error("NPC LOS exclusion count exceeds provider capacity");
    }
    WorldLosQuery q;
    q.from = query.from;
    q.delta = query.delta;
    q.required_material = 0;
    q.excluded_material = query.material_mask;
    for (std::uint8_t i = 0; i < query.exclusion_count; ++i) q.exclusions[i] = query.exclusions[i];
    const WorldLosHit hit = world_los_query(world, q);
    if (!hit.hit) return std::nullopt;
    NpcLosTraceHit out;
    out.point = hit.point;
    // The query's hit carries only the triangle's source, so refresh supplies the expanded
    // triangle from it.
    out.triangle = host_slot(world.refresh, kBundle, "refresh")(hit.source);
    out.object_known = 1;
    out.object = object_of(world, hit.source);
    return out;
}

// The closure holds a reference, so world must outlive every copy of the returned provider.
NpcLosProvider npc_los_provider(const NpcLosWorld& world) {
    return [&world](const NpcLosQuery& query) { return exclude_npc_los_objects(world, query); };
}

LosServiceResult answer_los_request(const NpcLosWorld& world, const LosServiceRequest& request) {
    if (request.mode != 0) {
        throw std::runtime_error("World LOS: queued requests (+5c nonzero) are not hosted");
    }
    NpcLosRequest r;
    r.from = request.from;
    r.delta = request.delta;
    r.exclusions = request.exclusions;
    r.flags = request.flags;
    r.mode = 0;
    // The provider is a temporary that ends with this statement, so its reference to world is not
    // kept. No ticket is involved, hence serial 0.
    const NpcLosResult result = answer_npc_los(r, 0, npc_los_provider(world));
    LosServiceResult out;
    out.hit = result.hit;
    if (result.point_valid) out.point = result.point;
    out.object = result.object;
    out.triangle = result.triangle;
    out.object_known = result.object_known;
    return out;
}

}  // namespace tovik
