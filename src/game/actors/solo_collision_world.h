#pragma once
// The level's collision geometry as actors and their neighbours see it: every
// terrain piece's and collidable object's COL5 block, each with an optional
// transform, a velocity, an owner and a terrain key, answering which
// triangles lie in an axis-aligned box, in world coordinates.
//
// A client that queries every frame keeps an ExpandScratch: most of the level
// does not move, so a triangle already expanded in the previous query on the
// same scratch is copied instead of being decoded and transformed again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "col5_collision.h"
#include "collision_broadphase.h"
#include "collision_candidates.h"

namespace tovik {

// Minimum x, y, z, then maximum x, y, z.
struct Bounds {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    bool operator==(const Bounds&) const = default;
};

// Rows 0 to 2 (elements 0..3, 4..7, 8..11) are the images of the local axes,
// elements 12 to 14 the translation: the layout the COL reader places by.
using CollisionTransform = ColumnMatrix4;
using CollisionVelocity = std::array<float, 4>;

// The box in the local space of a geometry placed by `transform`; "Singular
// object owner matrix" when the transform cannot be inverted.
Bounds local_bounds(const Bounds& world, const CollisionTransform& transform);

class SoloCollisionWorld {
public:
    // A geometry's gather index and transform as one query saw them.
    struct GeometryState {
        std::shared_ptr<const Col5Index> index;
        std::optional<CollisionTransform> transform;
    };

    static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

    struct ExpandScratch {
        Col5QueryResult query;  // candidates and the index query's counters
        std::vector<RawCollisionTriangle> gathered;
        std::vector<ExpandedCollisionTriangle> results;
        bool reuse = true;
        std::uint64_t hits = 0;
        std::vector<GeometryState> previous_states;
        std::vector<GeometryState> current_states;
        std::vector<std::uint32_t> slot_table;
        std::vector<std::uint32_t> filled_slots;  // the slots of slot_table in use
        std::vector<std::uint32_t> cache_slots;
        std::vector<ExpandedCollisionTriangle> previous_results;
        std::vector<std::uint32_t> near;  // the geometries the query can reach
        std::uint64_t control_bits = 0;
        bool valid = false;
    };

    using OwnerFilter = std::function<bool(std::uint64_t owner)>;
    using TerrainKeyFilter = std::function<bool(std::uint32_t key)>;

    // ---- Building ----
    // Returns the new geometry's handle (the geometry count after the call).
    std::uint64_t add_geometry(std::vector<std::uint8_t> bytes, std::string name,
                               std::optional<CollisionTransform> transform);
    void set_terrain_key(std::uint64_t handle, std::int32_t key);
    void set_geometry_owner(std::uint64_t handle, std::uint64_t owner);
    void set_owner_filter(OwnerFilter filter) { owner_filter_ = std::move(filter); }
    void set_terrain_key_filter(TerrainKeyFilter filter) {
        terrain_key_filter_ = std::move(filter);
    }

    // ---- Reading ----
    std::uint64_t geometry_count() const { return geometry_bytes_.size(); }
    const std::optional<CollisionTransform>& geometry(std::uint64_t handle) const;
    std::uint64_t geometry_owner(std::uint64_t handle) const;
    ByteSpan geometry_bytes(std::uint64_t handle) const;
    const std::string& geometry_name(std::uint64_t handle) const;
    const std::optional<CollisionVelocity>& geometry_velocity(std::uint64_t handle) const;
    const std::vector<std::int32_t>& terrain_keys() const { return terrain_keys_; }
    // How many added or moved geometries wait for the next query to place them.
    std::size_t unplaced_count() const { return moved_.size(); }

    // ---- Moving ----
    void set_transform(std::uint64_t handle, const CollisionTransform& matrix);
    void set_velocity(std::uint64_t handle, std::optional<CollisionVelocity> velocity);
    void clear_velocities();

    // ---- Querying ----
    // Every visible triangle the gather index of its geometry reports for the
    // bounds, leaving out those whose flag byte shares a bit with `flags`. The
    // list lives in the scratch until its next expand.
    const std::vector<ExpandedCollisionTriangle>& expand(const Bounds& bounds,
                                                         ExpandScratch& scratch,
                                                         std::uint8_t flags) const;
    // A fresh query that never reuses.
    std::vector<ExpandedCollisionTriangle> gather(const Bounds& bounds) const;
    // Expands with the world's own scratch into the world's own batch.
    void query_candidates(const Bounds& bounds);
    const CollisionCandidateBatch& candidates() const { return batch_; }
    ExpandedCollisionTriangle refresh(const CollisionTriangleSource& source) const;

    CollisionBytesResolver bytes_resolver() const;
    CollisionOwnerResolver owner_resolver() const;

private:
    std::size_t checked_index(std::uint64_t handle) const;
    const std::shared_ptr<const Col5Index>& gather_index(std::size_t i) const;
    // Places every geometry added or moved since the last query in the grid.
    void place_geometries() const;
    void place_geometry(std::size_t i) const;
    void note_moved(std::size_t i);

    std::vector<std::vector<std::uint8_t>> geometry_bytes_;
    std::vector<std::string> geometry_names_;
    std::vector<std::optional<CollisionTransform>> transforms_;
    std::vector<std::optional<CollisionVelocity>> velocities_;
    std::vector<std::uint64_t> owners_;
    OwnerFilter owner_filter_;
    std::vector<std::int32_t> terrain_keys_;
    TerrainKeyFilter terrain_key_filter_;
    CollisionCandidateBatch batch_;
    // Built on the first query that reaches a geometry, then shared by every
    // scratch; filling it is the one change a query makes to the world.
    mutable std::vector<std::shared_ptr<const Col5Index>> gather_indexes_;
    ExpandScratch scratch_;
    // The grid of where each geometry can be found, and how far a query box
    // can reach beyond itself through the geometries' turns and scales (per
    // world axis, from each query half-extent): the largest any geometry
    // has had.
    mutable CollisionBroadphase broadphase_;
    mutable std::vector<std::uint32_t> moved_;
    mutable std::vector<bool> moving_;  // whether each geometry is in moved_
    mutable std::vector<std::optional<Bounds>> local_boxes_;  // each index's triangles' box
    mutable std::array<std::array<float, 3>, 3> reach_scale_{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

}  // namespace tovik
