// The solo collision world: geometry list, world-to-local boxes, visibility
// filters and the per-scratch reuse of the previous answer.

#include "solo_collision_world.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "fp_control.h"

namespace tovik {
namespace {

// Above this count expand neither records nor reuses, which bounds the per-geometry state lists a
// scratch keeps.
constexpr std::uint64_t kMaxCachedGeometries = 4096;
constexpr std::size_t kMaxCachedTriangles = 4096;
// Must stay a power of two, since kSlotMask wraps by masking, and larger than kMaxCachedTriangles.
// With at most 4096 keys in 8192 slots a probe always meets an empty slot, which is what ends the
// search loops in expand.
constexpr std::uint32_t kSlotCount = 8192;
constexpr std::uint32_t kSlotMask = kSlotCount - 1;
// Below this many geometries a query visits them all: the grid would cost more.
constexpr std::uint64_t kVisitAllBelow = 16;

[[noreturn]] void solo_collision_world_fail(const char* message) {
    throw std::runtime_error(message);
}

// Hashes the handle and the triangle number into the table. Handle 1, triangle 0 starts at slot
// 6585; triangle 5 of the same geometry flips low bits and starts at 6588. The owner is left out,
// which is harmless because same_key compares it on every probe.
std::uint32_t start_slot(const CollisionTriangleSource& key) {
    const std::uint32_t low = static_cast<std::uint32_t>(key.geometry);
    return ((low * static_cast<std::uint32_t>(-1607)) ^ key.triangle) & kSlotMask;
}

bool same_key(const CollisionTriangleSource& a, const CollisionTriangleSource& b) {
    return a.geometry == b.geometry && a.triangle == b.triangle && a.owner == b.owner;
}

// Decides whether triangles expanded earlier may be copied. The index is compared by pointer and
// the transform bit for bit, so 0.0 against -0.0 counts as a change and merely costs a fresh
// expansion, while a NaN with the same bits counts as equal.
bool same_state(const SoloCollisionWorld::GeometryState& state,
                const std::shared_ptr<const Col5Index>& index,
                const std::optional<CollisionTransform>& transform) {
    if (state.index != index || state.transform.has_value() != transform.has_value()) return false;
    return !transform ||
           std::memcmp(state.transform->data(), transform->data(), sizeof(CollisionTransform)) == 0;
}

// "0x1.8p+1"-style text for each element, the same on every platform.
std::string hex_float(float value) {
    char digits[48];
    const float magnitude = std::fabs(value);
    const auto end =
        std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::hex).ptr;
    // The sign is taken from the sign bit and the digits from the magnitude, so the prefix lands
    // between them and negative zero reads "-0x0p+0". Infinities and NaNs get no prefix.
    std::string text = std::signbit(value) ? "-" : "";
    if (std::isfinite(magnitude)) text += "0x";
    return text + std::string(digits, end);
}

// Builds the tail that expand adds to a decoding error, such as " (COL handle 3 triangle 12,
// object 7)". A null owner or an absent transform drops its part; the matrix is printed in hex so
// the exact floats can be restored from the message.
std::string gather_context(std::uint64_t handle, std::uint32_t triangle, const std::uint64_t* owner,
                           const std::optional<CollisionTransform>& transform) {
    std::string text =
        " (COL handle " + std::to_string(handle) + " triangle " + std::to_string(triangle);
    if (owner) text += ", object " + std::to_string(*owner);
    if (transform) {
        text += ", owner";
        for (const float element : *transform) text += " " + hex_float(element);
    }
    return text + ")";
}

}  // namespace

// Undoes world = local * M + translation for the eight corners and boxes the results. With x
// scaled by 2 and moved by 10, world x from 12 to 14 becomes 2 to 4 after the subtraction and 1 to
// 2 after the inverse. Under rotation the local box is larger than the turned world box, so it can
// admit extra triangles but does not cut off the region asked for.
Bounds local_bounds(const Bounds& world, const CollisionTransform& m) {
    // M[r][c] is element 4r + c: row r is the image of local axis r.
    auto M = [&](int r, int c) { return m[4 * r + c]; };
    const float det = M(0, 0) * (M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1)) -
                      M(1, 0) * (M(0, 1) * M(2, 2) - M(0, 2) * M(2, 1)) +
                      M(2, 0) * (M(0, 1) * M(1, 2) - M(0, 2) * M(1, 1));
    // Written as a negated comparison so that a NaN determinant fails too. place_geometry makes
    // the same test with the same single precision formula, and the two need to agree on which
    // transforms are singular.
    if (!(std::fabs(det) > 1e-12f)) solo_collision_world_fail("Singular object owner matrix");
    float inv[3][3];
    inv[0][0] = (M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1)) / det;
    inv[0][1] = (M(0, 2) * M(2, 1) - M(0, 1) * M(2, 2)) / det;
    inv[0][2] = (M(0, 1) * M(1, 2) - M(0, 2) * M(1, 1)) / det;
    inv[1][0] = (M(1, 2) * M(2, 0) - M(1, 0) * M(2, 2)) / det;
    inv[1][1] = (M(0, 0) * M(2, 2) - M(0, 2) * M(2, 0)) / det;
    inv[1][2] = (M(0, 2) * M(1, 0) - M(0, 0) * M(1, 2)) / det;
    inv[2][0] = (M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0)) / det;
    inv[2][1] = (M(0, 1) * M(2, 0) - M(0, 0) * M(2, 1)) / det;
    inv[2][2] = (M(0, 0) * M(1, 1) - M(0, 1) * M(1, 0)) / det;

    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = world.min[a] - m[12 + a];
        hi[a] = world.max[a] - m[12 + a];
    }
    Bounds local;
    for (int k = 0; k < 3; ++k) {
        float least = 3.4028235e38f, greatest = -3.4028235e38f;
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of the corner number choose low or high for x, y and z: corner 5
            // takes high x, low y, high z.
            const float x = corner & 1 ? hi[0] : lo[0];
            const float y = corner & 2 ? hi[1] : lo[1];
            const float z = corner & 4 ? hi[2] : lo[2];
            const float value = x * inv[0][k] + y * inv[1][k] + z * inv[2][k];
            if (value < least) least = value;
            if (value > greatest) greatest = value;
        }
        local.min[k] = least;
        local.max[k] = greatest;
    }
    return local;
}

// Handles start at 1, so handle 1 is index 0 and handle 0 never names a geometry.
std::size_t SoloCollisionWorld::checked_index(std::uint64_t handle) const {
    if (handle == 0 || handle > geometry_bytes_.size())
        solo_collision_world_fail("Unknown COL geometry handle");
    return static_cast<std::size_t>(handle - 1);
}

// The five lists grow together because one index addresses them all. The terrain keys, gather
// indexes and local boxes are instead resized when first needed, so their readers check the size.
// The new piece is noted as moved so that the next grid query places it.
std::uint64_t SoloCollisionWorld::add_geometry(std::vector<std::uint8_t> bytes, std::string name,
                                               std::optional<CollisionTransform> transform) {
    geometry_bytes_.push_back(std::move(bytes));
    geometry_names_.push_back(std::move(name));
    transforms_.push_back(transform);
    velocities_.emplace_back();
    owners_.push_back(0);
    note_moved(geometry_bytes_.size() - 1);
    return geometry_bytes_.size();
}

void SoloCollisionWorld::set_terrain_key(std::uint64_t handle, std::int32_t key) {
    const std::size_t i = checked_index(handle);
    // Geometries without a key of their own get 0 here, which expand treats as not subject to the
    // terrain filter.
    if (terrain_keys_.size() < geometry_bytes_.size()) terrain_keys_.resize(geometry_bytes_.size());
    terrain_keys_[i] = key;
}

void SoloCollisionWorld::set_geometry_owner(std::uint64_t handle, std::uint64_t owner) {
    const std::size_t i = checked_index(handle);
    if (owners_.size() != geometry_bytes_.size())
        solo_collision_world_fail("COL geometry list without game objects");
    owners_[i] = owner;
}

// The reference points into transforms_, so a later add_geometry may invalidate it.
const std::optional<CollisionTransform>& SoloCollisionWorld::geometry(std::uint64_t handle) const {
    return transforms_[checked_index(handle)];
}

std::uint64_t SoloCollisionWorld::geometry_owner(std::uint64_t handle) const {
    const std::size_t i = checked_index(handle);
    return i < owners_.size() ? owners_[i] : 0;
}

ByteSpan SoloCollisionWorld::geometry_bytes(std::uint64_t handle) const {
    return geometry_bytes_[checked_index(handle)];
}

const std::string& SoloCollisionWorld::geometry_name(std::uint64_t handle) const {
    return geometry_names_[checked_index(handle)];
}

const std::optional<CollisionVelocity>& SoloCollisionWorld::geometry_velocity(
    std::uint64_t handle) const {
    return velocities_[checked_index(handle)];
}

// Only a geometry added with a transform can be moved. Its index and local box are in local space
// and stay valid; just its place in the grid is redone, and expand notices the new matrix through
// same_state.
void SoloCollisionWorld::set_transform(std::uint64_t handle, const CollisionTransform& matrix) {
    std::optional<CollisionTransform>& transform = transforms_[checked_index(handle)];
    if (!transform)
        solo_collision_world_fail("COL geometry without a transform component cannot move");
    *transform = matrix;
    note_moved(static_cast<std::size_t>(handle - 1));
}

// Velocity plays no part in where triangles are found, so unlike set_transform this does not queue
// the geometry for placing.
void SoloCollisionWorld::set_velocity(std::uint64_t handle,
                                      std::optional<CollisionVelocity> velocity) {
    const std::size_t i = checked_index(handle);
    if (!transforms_[i])
        solo_collision_world_fail(
            "COL geometry without a transform component cannot have velocity");
    velocities_[i] = velocity;
}

void SoloCollisionWorld::clear_velocities() {
    for (auto& velocity : velocities_) velocity.reset();
}

// Builds the index once and keeps it, which holds because the bytes are not changed after
// add_geometry. If the build throws, the entry stays null and the next call tries again, so the
// error is raised anew each time.
const std::shared_ptr<const Col5Index>& SoloCollisionWorld::gather_index(std::size_t i) const {
    if (gather_indexes_.size() < geometry_bytes_.size())
        gather_indexes_.resize(geometry_bytes_.size());
    if (!gather_indexes_[i]) gather_indexes_[i] = build_col5_index(geometry_bytes_[i]);
    return gather_indexes_[i];
}

// Gives the grid a conservative x and y rectangle for one geometry. The triangles' local box is
// worked out once, then carried to world space as a centre and half-extents. Too large a rectangle
// costs a wasted visit, while too small a one would lose triangles, so the rounding goes outwards
// throughout.
void SoloCollisionWorld::place_geometry(std::size_t i) const {
    const auto where = static_cast<std::uint32_t>(i);
    try {
        if (local_boxes_.size() < geometry_bytes_.size()) local_boxes_.resize(geometry_bytes_.size());
        if (!local_boxes_[i]) {
            const std::vector<Col5Box>& triangles = gather_index(i)->triangle_bounds;
            if (triangles.empty()) return broadphase_.place_nowhere(where);
            Bounds box{triangles[0].min, triangles[0].max};
            for (const Col5Box& t : triangles)
                for (int a = 0; a < 3; ++a) {
                    box.min[a] = std::min(box.min[a], t.min[a]);
                    box.max[a] = std::max(box.max[a], t.max[a]);
                }
            local_boxes_[i] = box;
        }
        const Bounds& g = *local_boxes_[i];
        double centre[3], half[3];
        for (int a = 0; a < 3; ++a) {
            centre[a] = (double{g.min[a]} + g.max[a]) / 2;
            half[a] = (double{g.max[a]} - g.min[a]) / 2;
        }
        double world_centre[3], world_half[3];
        if (!transforms_[i]) {
            std::copy(centre, centre + 3, world_centre);
            std::copy(half, half + 3, world_half);
        } else {
            const CollisionTransform& m = *transforms_[i];
            auto M = [&](int r, int c) { return double{m[4 * r + c]}; };
            const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                              m[8] * (m[1] * m[6] - m[2] * m[5]);
            // A transform the query cannot invert is visited by every query,
            // which then reports it as it always has.
            if (!(std::fabs(det) > 1e-12f)) return broadphase_.place_everywhere(where);
            const double d = det;
            const double inv[3][3] = {
                {(M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1)) / d, (M(0, 2) * M(2, 1) - M(0, 1) * M(2, 2)) / d,
                 (M(0, 1) * M(1, 2) - M(0, 2) * M(1, 1)) / d},
                {(M(1, 2) * M(2, 0) - M(1, 0) * M(2, 2)) / d, (M(0, 0) * M(2, 2) - M(0, 2) * M(2, 0)) / d,
                 (M(0, 2) * M(1, 0) - M(0, 0) * M(1, 2)) / d},
                {(M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0)) / d, (M(0, 1) * M(2, 0) - M(0, 0) * M(2, 1)) / d,
                 (M(0, 0) * M(1, 1) - M(0, 1) * M(1, 0)) / d}};
            for (int a = 0; a < 3; ++a) {
                world_centre[a] = M(3, a);
                world_half[a] = 0;
                for (int k = 0; k < 3; ++k) {
                    // The centre goes through the matrix as a point, but the half-extents use
                    // absolute values, so a mirrored or turned axis still adds to the size. A
                    // half-extent of 2 under a scale of -3 gives 6.
                    world_centre[a] += centre[k] * M(k, a);
                    world_half[a] += half[k] * std::fabs(M(k, a));
                }
                // A query box's local box is its corners' box: its reach in
                // world axis a from each query half-extent b.
                for (int b = 0; b < 3; ++b) {
                    double scale = 0;
                    // Measures how far the query's box grows in world axis a, per unit of
                    // half-extent b, on its way into this local space and back. Plain scales
                    // cancel out. A 45 degree turn about z gives 0.5 + 0.5 = 1 for x from y, so a
                    // query there reaches sideways by its x and y half-extents together.
                    for (int k = 0; k < 3; ++k) scale += std::fabs(M(k, a)) * std::fabs(inv[b][k]);
                    const float widened = static_cast<float>(scale * 1.001);
                    // Only ever raised, also when the geometry that caused it turns back. One
                    // table serves all geometries, so it has to cover the worst of them.
                    if (widened > reach_scale_[a][b]) reach_scale_[a][b] = widened;
                }
            }
        }
        // The world box, widened past the float rounding of the query's own
        // local boxes.
        CollisionReach reach;
        // The margin grows with the coordinates because float spacing does: a centre at 100 with
        // half-extent 9 is widened by 0.11. Height is not given to the grid; the index query sorts
        // that out.
        const auto widen = [&](int a) { return 1e-3 * (1 + std::fabs(world_centre[a]) + world_half[a]); };
        reach.min_x = static_cast<float>(world_centre[0] - world_half[0] - widen(0));
        reach.max_x = static_cast<float>(world_centre[0] + world_half[0] + widen(0));
        reach.min_y = static_cast<float>(world_centre[1] - world_half[1] - widen(1));
        reach.max_y = static_cast<float>(world_centre[1] + world_half[1] + widen(1));
        broadphase_.place(where, reach);
    } catch (const std::exception&) {
        // Its index cannot be built: every query visits it and reports why.
        broadphase_.place_everywhere(where);
    }
}

void SoloCollisionWorld::note_moved(std::size_t i) {
    // Listed once however often it moves before the next query places it: a
    // level that never asks the grid (too few pieces) keeps no growing list.
    if (moving_.size() < geometry_bytes_.size()) moving_.resize(geometry_bytes_.size(), false);
    if (moving_[i]) return;
    moving_[i] = true;
    moved_.push_back(static_cast<std::uint32_t>(i));
}

// Although const, this writes the grid, reach_scale_ and both move lists without a lock, so
// queries on one world must not overlap between threads.
void SoloCollisionWorld::place_geometries() const {
    for (const std::uint32_t i : moved_) {
        // Cleared along with the list; a flag left set would make note_moved ignore every later
        // move of this geometry.
        moving_[i] = false;
        place_geometry(i);
    }
    moved_.clear();
}

// Works in three stages: index the previous answer by triangle key, gather raw triangles from each
// reachable geometry while noting which were answered before, then expand the new ones and copy
// the rest. Reuse changes the cost and not the order, since the output follows the gathering
// order.
const std::vector<ExpandedCollisionTriangle>& SoloCollisionWorld::expand(const Bounds& bounds,
                                                                         ExpandScratch& s,
                                                                         std::uint8_t flags) const {
    const std::uint64_t count = geometry_bytes_.size();
    bool reusing = false, recording = false;
    std::uint64_t control = 0;
    if (s.reuse && count <= kMaxCachedGeometries) {
        control = current_fp_control();
        recording = true;
        // The previous answer seeds this one only when it was complete and
        // made under the same rounding and denormal modes.
        reusing = s.valid && s.results.size() <= kMaxCachedTriangles && control == s.control_bits;
    }
    // Set back to true only at the very end, so an exception on the way leaves a scratch that the
    // next query will not reuse.
    s.valid = false;
    s.hits = 0;
    if (reusing) {
        // Only the slots the last answer filled are emptied: a query of a
        // few triangles does not clear the whole table.
        if (s.slot_table.size() != kSlotCount) {
            s.slot_table.assign(kSlotCount, kEmptySlot);
        } else {
            // Has to run before the list of filled slots is emptied, as that list is the only
            // record of which entries are stale.
            for (const std::uint32_t slot : s.filled_slots) s.slot_table[slot] = kEmptySlot;
        }
        s.filled_slots.clear();
        for (std::uint32_t k = 0; k < s.results.size(); ++k) {
            const CollisionTriangleSource& key = s.results[k].source;
            std::uint32_t slot = start_slot(key);
            // Linear probing: step past slots held by other keys until an empty one or the same
            // key turns up. The lookup further down walks the same path, so both loops must change
            // together.
            while (s.slot_table[slot] != kEmptySlot &&
                   !same_key(s.results[s.slot_table[slot]].source, key))
                slot = (slot + 1) & kSlotMask;
            s.slot_table[slot] = k;
            s.filled_slots.push_back(slot);
        }
    }
    if (recording) {
        // Resizing keeps old entries, so a geometry that yields nothing now may hold a state from
        // an earlier query. That is harmless: the last answer then has no triangle under its
        // handle, and the lookup misses.
        s.current_states.resize(count);
        s.cache_slots.clear();
    }
    s.gathered.clear();

    // A query of a finite box visits only the geometries the grid places
    // within its reach; the others have no triangle in it.
    bool near_only = count > kVisitAllBelow;
    // A box with an infinite, NaN or inverted side falls back to visiting everything, because
    // centre and half-extent arithmetic would mean nothing for it. With 16 geometries all are
    // visited; with 17 the grid is used.
    for (int a = 0; a < 3 && near_only; ++a)
        near_only = std::isfinite(bounds.min[a]) && std::isfinite(bounds.max[a]) && bounds.min[a] <= bounds.max[a];
    if (near_only) {
        // Must come before the reach is computed, since placing can raise reach_scale_ as well as
        // update the grid.
        place_geometries();
        double half[3], centre[3];
        for (int a = 0; a < 3; ++a) {
            half[a] = (double{bounds.max[a]} - bounds.min[a]) / 2;
            centre[a] = (double{bounds.max[a]} + bounds.min[a]) / 2;
        }
        // Half-extents of 1 in x and y, in a world that has held a piece turned 45 degrees about
        // z, reach about 2 in x, plus the rounding margin.
        const auto reach = [&](int a) {
            double r = 0;
            for (int b = 0; b < 3; ++b) r += reach_scale_[a][b] * half[b];
            return r + 1e-3 * (1 + std::fabs(centre[a]) + half[a]);
        };
        const CollisionReach query{static_cast<float>(centre[0] - reach(0)), static_cast<float>(centre[1] - reach(1)),
                                   static_cast<float>(centre[0] + reach(0)), static_cast<float>(centre[1] + reach(1))};
        broadphase_.gather(query, s.near);
    }
    const std::size_t visits = near_only ? s.near.size() : count;

    const Col5Box everywhere{bounds.min, bounds.max};
    for (std::size_t n = 0; n < visits; ++n) {
        const std::size_t i = near_only ? s.near[n] : n;
        const std::uint64_t h = i + 1;
        // A geometry without an owner, or a world without a filter, passes. Both filters run
        // before the index query, so a hidden geometry adds no triangles to the answer.
        if (owner_filter_ && i < owners_.size() && owners_[i] != 0 && !owner_filter_(owners_[i]))
            continue;
        if (terrain_key_filter_ && i < terrain_keys_.size() && terrain_keys_[i] != 0 &&
            !terrain_key_filter_(static_cast<std::uint32_t>(terrain_keys_[i])))
            continue;
        const std::shared_ptr<const Col5Index>& index = gather_index(i);
        const std::optional<CollisionTransform>& transform = transforms_[i];
        Col5Box box = everywhere;
        if (transform) {
            const Bounds local = local_bounds(bounds, *transform);
            box = {local.min, local.max};
        }
        query_col5(*index, box, flags, s.query);

        // Checked per geometry: when one piece moves, only its own triangles are expanded again.
        const bool unchanged = reusing && i < s.previous_states.size() &&
                               same_state(s.previous_states[i], index, transform);
        if (recording && !s.query.triangles.empty()) s.current_states[i] = {index, transform};

        const ByteSpan bytes = geometry_bytes_[i];
        for (const std::uint32_t t : s.query.triangles) {
            // The owner in the key is the geometry's own handle and not the game object from
            // owners_. owner_resolver relies on this when it looks the transform up by that
            // number.
            const CollisionTriangleSource key{h, t, h};
            std::uint32_t cache_slot = kEmptySlot;
            if (unchanged) {
                std::uint32_t slot = start_slot(key);
                while (s.slot_table[slot] != kEmptySlot &&
                       !same_key(s.results[s.slot_table[slot]].source, key))
                    slot = (slot + 1) & kSlotMask;
                cache_slot = s.slot_table[slot];
            }
            if (cache_slot != kEmptySlot) {
                // Stored in the raw list, which keeps the two lists in step; the expanded form is
                // copied later through cache_slots.
                s.gathered.push_back(s.results[cache_slot]);
                ++s.hits;
            } else {
                try {
                    s.gathered.push_back(read_col_triangle(bytes, key, [&] { return transform; }));
                } catch (const std::exception& e) {
                    throw std::runtime_error(
                        e.what() + gather_context(h, t, i < owners_.size() ? &owners_[i] : nullptr,
                                                  transform));
                }
            }
            // cache_slots matches gathered entry for entry up to 4096. From the 4097th triangle on
            // it stops growing, and the branch below that reads it is then not taken.
            if (recording && s.gathered.size() <= kMaxCachedTriangles)
                s.cache_slots.push_back(cache_slot);
        }
    }

    if (recording && s.gathered.size() <= kMaxCachedTriangles) {
        // The old answer moves aside first, because cache_slots holds positions in it and clearing
        // results would destroy the triangles about to be copied.
        std::swap(s.results, s.previous_results);
        s.results.clear();
        for (std::size_t j = 0; j < s.gathered.size(); ++j) {
            if (s.cache_slots[j] == kEmptySlot)
                s.results.push_back(expand_collision_triangle(s.gathered[j]));
            else
                s.results.push_back(s.previous_results[s.cache_slots[j]]);
        }
        // An earlier oversized answer can leave a large buffer here; it is released so that one
        // huge query does not hold its memory for good.
        if (s.previous_results.capacity() > kMaxCachedTriangles)
            std::vector<ExpandedCollisionTriangle>().swap(s.previous_results);
        std::swap(s.previous_states, s.current_states);
        s.control_bits = control;
        s.valid = true;
        return s.results;
    }
    // Reached when recording is off or the answer is too large. Everything is expanded afresh and
    // the scratch stays invalid, so the next query starts without a cache.
    std::vector<ExpandedCollisionTriangle>().swap(s.previous_results);
    expand_collision_triangles(s.gathered, s.results);
    return s.results;
}

// The scratch dies with the call, so the result is moved out and nothing would be gained by
// recording.
std::vector<ExpandedCollisionTriangle> SoloCollisionWorld::gather(const Bounds& bounds) const {
    ExpandScratch scratch;
    scratch.reuse = false;
    expand(bounds, scratch, 0);
    return std::move(scratch.results);
}

// Uses the world's own scratch, so successive calls reuse each other's triangles and each call
// overwrites the list behind the previous one.
void SoloCollisionWorld::query_candidates(const Bounds& bounds) {
    CollisionCandidateBatch::xyz_query(expand(bounds, scratch_, 0), batch_);
}

// The function holds a plain pointer to this world and must not outlive it.
CollisionBytesResolver SoloCollisionWorld::bytes_resolver() const {
    return [this](std::uint64_t handle) { return geometry_bytes(handle); };
}

CollisionOwnerResolver SoloCollisionWorld::owner_resolver() const {
    return [this](std::uint64_t object) { return geometry(object); };
}

// Rebuilds one triangle from its source key with the geometry's present transform, without
// touching any scratch.
ExpandedCollisionTriangle SoloCollisionWorld::refresh(const CollisionTriangleSource& source) const {
    return refresh_collision_source_triangle(source, bytes_resolver(), owner_resolver());
}

}  // namespace tovik
