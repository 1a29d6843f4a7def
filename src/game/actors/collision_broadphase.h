#pragma once
// Which of the level's collision geometries a query box can reach: a grid
// over the ground plane (x, y) of each geometry's world box, so a query
// visits the geometries near it instead of every crate of the level. A
// geometry too big for the grid, or one whose reach is unknown, is a
// candidate of every query. The answer is a superset: the caller still asks
// each candidate's own index, in ascending order, as it would ask them all.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tovik {

struct CollisionReach {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

class CollisionBroadphase {
public:
    // Geometry `i`'s world box in the ground plane; replaces its earlier place.
    void place(std::uint32_t i, const CollisionReach& reach);
    // Geometry `i` is a candidate of every query.
    void place_everywhere(std::uint32_t i);
    // Geometry `i` is a candidate of none (it has nothing to find).
    void place_nowhere(std::uint32_t i);
    std::size_t placed() const { return entries_.size(); }

    // The geometries whose box overlaps `query`, ascending, without repeats.
    void gather(const CollisionReach& query, std::vector<std::uint32_t>& out);

private:
    struct Entry {
        enum class Kind : std::uint8_t { none, grid, everywhere } kind = Kind::none;
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        CollisionReach reach;
    };
    static std::int32_t cell_of(float v);
    static std::uint64_t key_of(std::int32_t x, std::int32_t y);
    void remove(std::uint32_t i);
    Entry& entry(std::uint32_t i);

    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> everywhere_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
};

}  // namespace tovik
