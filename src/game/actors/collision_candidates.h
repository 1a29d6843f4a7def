#pragma once
// The flat triangle list the collision routines walk, rebuilt from the
// expanded triangles of one box query, with a parallel list that remembers
// where each candidate came from so that a hit can re-read its triangle.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "col5_collision.h"

namespace tovik {

// One candidate triangle in world space.
struct FaceCandidate {
    static constexpr std::uint8_t kTwoSided = 0x02;
    static constexpr std::uint8_t kWater = 0x80;

    std::array<float, 3> vertex0{};
    std::array<float, 3> vertex1{};
    std::array<float, 3> vertex2{};
    std::array<float, 3> normal{};  // unit length
    std::uint8_t flags = 0;         // byte 0 of the COL surface record
    std::uint32_t source_index = 0;  // the entry's own position in its batch
    std::uint8_t transformed = 0;
    bool operator==(const FaceCandidate&) const = default;
};

// What a face query of the collision routines reports about the candidate it
// hit.
struct CollisionContact {
    std::uint32_t candidate = 0;
};

struct CollisionCandidateBatch {
    std::vector<FaceCandidate> candidates;
    std::vector<CollisionTriangleSource> sources;  // entry k belongs to candidate k

    // Rebuilds `batch` from a run of expanded triangles; a failure part-way
    // leaves the entries appended so far.
    static void xyz_query(std::span<const ExpandedCollisionTriangle> triangles,
                          CollisionCandidateBatch& batch);
    static CollisionTriangleSource contact_source(const CollisionCandidateBatch& batch,
                                                  const CollisionContact& contact);
};

// A geometry handle to its COL bytes; an object identity to its transform.
using CollisionBytesResolver = std::function<ByteSpan(std::uint64_t geometry)>;
using CollisionOwnerResolver = std::function<std::optional<ColumnMatrix4>(std::uint64_t object)>;

// Re-reads the one triangle a source names, placed by its owner's current
// transform, with its normal.
ExpandedCollisionTriangle refresh_collision_source_triangle(const CollisionTriangleSource& source,
                                                            const CollisionBytesResolver& bytes,
                                                            const CollisionOwnerResolver& owner);

}  // namespace tovik
