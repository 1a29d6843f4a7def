/*
 * Files each geometry index under the hash-grid cells its box covers, in a list that joins every
 * query, or nowhere, and answers box queries from those places. Placing an index first takes it
 * out of its earlier place by the cell range kept in its entry, so entry, cells and list must
 * change together. A query stamps each index it takes, so a geometry met in several cells is
 * reported once.
 */
#include "collision_broadphase.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// Four units a side: a standing body's queries touch one to four cells.
constexpr float kCellSize = 4.0f;
// A box covering more cells than this is cheaper as everyone's candidate.
constexpr std::int64_t kMaxCells = 256;
constexpr float kCellLimit = 1.0e6f;

}  // namespace

// Floor, unlike truncation, keeps the two sides of zero apart: -0.5 gives cell -1, 3.9 gives 0 and
// 4.0 gives 1. The clamp keeps the integer conversion in range even for an infinite coordinate.
std::int32_t CollisionBroadphase::cell_of(float v) {
    const float c = std::floor(v / kCellSize);
    return static_cast<std::int32_t>(std::clamp(c, -kCellLimit, kCellLimit));
}

// The step through unsigned 32 bits stops a negative y from sign-extending over the x half: cell
// (1, -1) becomes 0x00000001FFFFFFFF.
std::uint64_t CollisionBroadphase::key_of(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 |
           static_cast<std::uint32_t>(y);
}

// Growing the vector moves the entries, so a reference from here holds only until a call with a
// larger index.
CollisionBroadphase::Entry& CollisionBroadphase::entry(std::uint32_t i) {
    if (entries_.size() <= i) entries_.resize(i + 1);
    return entries_[i];
}

void CollisionBroadphase::remove(std::uint32_t i) {
    Entry& e = entry(i);
    if (e.kind == Entry::Kind::grid) {
        for (std::int32_t x = e.x0; x <= e.x1; ++x)
            for (std::int32_t y = e.y0; y <= e.y1; ++y) {
                auto it = cells_.find(key_of(x, y));
                if (it == cells_.end()) continue;
                std::erase(it->second, i);
                // Dropping emptied cells keeps the map from growing as geometries move about.
                if (it->second.empty()) cells_.erase(it);
            }
    } else if (e.kind == Entry::Kind::everywhere) {
        std::erase(everywhere_, i);
    }
    e.kind = Entry::Kind::none;
}

void CollisionBroadphase::place(std::uint32_t i, const CollisionReach& r) {
    // A NaN, infinite or inverted box has no usable cell range; making it a candidate of every
    // query keeps the answer a superset.
    const bool finite = std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) &&
                        std::isfinite(r.max_y) && r.min_x <= r.max_x && r.min_y <= r.max_y;
    if (!finite) return place_everywhere(i);
    const std::int32_t x0 = cell_of(r.min_x), x1 = cell_of(r.max_x);
    const std::int32_t y0 = cell_of(r.min_y), y1 = cell_of(r.max_y);
    // The count is 64-bit because clamped sides can span 2,000,001 cells each. A box from 0 to 60
    // on both axes covers 16 x 16 = 256 cells and stays in the grid; one from 0 to 64 covers 289
    // and does not.
    if ((std::int64_t{x1} - x0 + 1) * (std::int64_t{y1} - y0 + 1) > kMaxCells) return place_everywhere(i);
    remove(i);
    Entry& e = entry(i);
    e = {Entry::Kind::grid, x0, y0, x1, y1, r};
    for (std::int32_t x = x0; x <= x1; ++x)
        for (std::int32_t y = y0; y <= y1; ++y) cells_[key_of(x, y)].push_back(i);
}

void CollisionBroadphase::place_everywhere(std::uint32_t i) {
    remove(i);
    entry(i).kind = Entry::Kind::everywhere;
    everywhere_.push_back(i);
}

void CollisionBroadphase::place_nowhere(std::uint32_t i) {
    remove(i);
}

void CollisionBroadphase::gather(const CollisionReach& q, std::vector<std::uint32_t>& out) {
    out.clear();
    if (seen_.size() < entries_.size()) seen_.resize(entries_.size(), 0);
    // A new stamp voids all old marks without clearing them. When it wraps to 0, marks of long ago
    // could match again, so they are wiped and counting restarts at 1.
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    const auto add = [&](std::uint32_t i) {
        if (seen_[i] == stamp_) return;
        seen_[i] = stamp_;
        out.push_back(i);
    };
    for (const std::uint32_t i : everywhere_) add(i);
    const std::int32_t x0 = cell_of(q.min_x), x1 = cell_of(q.max_x);
    const std::int32_t y0 = cell_of(q.min_y), y1 = cell_of(q.max_y);
    // Past 1024 cells a scan of the entries replaces the lookups. It compares no boxes, so the
    // result may include geometries outside the query.
    if ((std::int64_t{x1} - x0 + 1) * (std::int64_t{y1} - y0 + 1) > std::int64_t{4} * kMaxCells) {
        // A query over much of the level: every placed geometry.
        for (std::uint32_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].kind != Entry::Kind::none) add(i);
    } else {
        for (std::int32_t x = x0; x <= x1; ++x)
            for (std::int32_t y = y0; y <= y1; ++y) {
                const auto it = cells_.find(key_of(x, y));
                if (it == cells_.end()) continue;
                for (const std::uint32_t i : it->second) {
                    const CollisionReach& r = entries_[i].reach;
                    // Sharing a cell is not yet overlapping. The comparisons are strict, so boxes
                    // that only touch are kept.
                    if (r.max_x < q.min_x || r.min_x > q.max_x || r.max_y < q.min_y || r.min_y > q.max_y)
                        continue;
                    add(i);
                }
            }
    }
    std::sort(out.begin(), out.end());
}

}  // namespace tovik
