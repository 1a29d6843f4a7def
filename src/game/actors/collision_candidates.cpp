// Candidate batches and the refresh of one hit triangle.

#include "collision_candidates.h"

#include <bit>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::size_t kMaxCandidates = 1000000;
constexpr const char* kHomogeneous = "XYZ collision query requires homogeneous points and vectors";
constexpr const char* kNonfinite = "Nonfinite world collision candidate";

[[noreturn]] void collision_candidates_fail(const char* message) {
    throw std::runtime_error(message);
}

// An exponent field of all ones marks infinities and NaNs alike, so one test on the bits covers
// both.
bool finite_bits(float value) {
    return (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) != 0x7F800000u;
}

// The w test comes first, so a not-a-number w is reported as not homogeneous.
std::array<float, 3> checked_xyz(const std::array<float, 4>& v, float w) {
    // The caller passes 1 for a point and 0 for a direction. The comparison is exact, with no
    // tolerance for a w that drifted in a transform.
    if (!(v[3] == w)) collision_candidates_fail(kHomogeneous);
    for (const float c : v)
        if (!finite_bits(c)) collision_candidates_fail(kNonfinite);
    return {v[0], v[1], v[2]};
}

}  // namespace

// Builds both lists in step, so that position k means the same triangle in each. The size is
// checked before the clear: an oversized run leaves the old batch as it was, while a bad triangle
// met in the loop does not.
void CollisionCandidateBatch::xyz_query(std::span<const ExpandedCollisionTriangle> triangles,
                                        CollisionCandidateBatch& batch) {
    if (triangles.size() > kMaxCandidates)
        collision_candidates_fail("Collision candidate batch exceeds bounded extent");
    batch.candidates.clear();
    batch.sources.clear();
    batch.candidates.reserve(triangles.size());
    batch.sources.reserve(triangles.size());
    for (const ExpandedCollisionTriangle& t : triangles) {
        if (t.source.owner == 0 || t.source.geometry == 0)
            collision_candidates_fail(
                "World collision candidate lacks object or geometry identity");
        // Taken before either list grows, so it equals the position the candidate is about to get;
        // contact_source depends on that.
        const auto index = static_cast<std::uint32_t>(batch.sources.size());
        // The vertex and normal checks throw while the candidate is still being built, before
        // either list is touched, so a refused triangle leaves the lists equally long.
        batch.candidates.push_back({checked_xyz(t.vertices[0], 1.0f),
                                    checked_xyz(t.vertices[1], 1.0f),
                                    checked_xyz(t.vertices[2], 1.0f), checked_xyz(t.normal, 0.0f),
                                    t.surface[0], index, 0});
        batch.sources.push_back(t.source);
    }
}

// Turns a hit back into the identity of its triangle. A batch whose candidates were reordered
// after the build fails here instead of naming the wrong triangle: a candidate moved from 5 to 2
// still carries source_index 5, which does not match contact 2.
CollisionTriangleSource CollisionCandidateBatch::contact_source(
    const CollisionCandidateBatch& batch, const CollisionContact& contact) {
    if (batch.candidates.size() != batch.sources.size() ||
        contact.candidate >= batch.candidates.size())
        collision_candidates_fail("Collision contact does not belong to this candidate batch");
    const CollisionTriangleSource& source = batch.sources[contact.candidate];
    if (batch.candidates[contact.candidate].source_index != contact.candidate ||
        source.geometry == 0 || source.owner == 0)
        collision_candidates_fail("Collision source mapping was changed or lost");
    // Returned by value, so the caller can keep it after the batch is rebuilt for another query.
    return source;
}

// Both resolvers are passed in on each call and nothing is cached here, so a source kept from an
// earlier query is read against what they answer now.
ExpandedCollisionTriangle refresh_collision_source_triangle(const CollisionTriangleSource& source,
                                                            const CollisionBytesResolver& bytes,
                                                            const CollisionOwnerResolver& owner) {
    if (source.owner == 0 || source.geometry == 0 || !bytes || !owner)
        collision_candidates_fail(
            "Collision source refresh requires retained identities and live resolvers");
    const ByteSpan file = bytes(source.geometry);
    // The owner transform is looked up under the object identity, not the
    // geometry handle: a moved object places every geometry it owns.
    const RawCollisionTriangle raw =
        read_col_triangle(file, source, [&] { return owner(source.owner); });
    // The expansion works on a run of triangles, so the single one is wrapped in an array of one
    // and the first result is taken.
    const RawCollisionTriangle one[1] = {raw};
    return expanded_collision_triangles(one).front();
}

}  // namespace tovik
