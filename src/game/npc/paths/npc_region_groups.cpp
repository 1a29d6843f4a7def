/*
 * Reads the level's node groups, checks them against the node graph and answers which group's
 * region a position lies in. A region number is simply an index into the groups, so their file
 * order matters. The boxes are built from node positions on the first region_at call and kept,
 * which means groups changed afterwards need build_bounds again. Boxes give the quick answer, and
 * node distances settle positions that several boxes hold.
 */
#include "npc_region_groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "npc_path_math.h"
#include "population.h"

namespace tovik {

namespace {

// Assembles a little-endian word byte by byte, so alignment and host byte order play no part:
// bytes 34 12 00 00 give 0x1234. It checks no bounds, so the caller must have established that
// four bytes remain.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

[[noreturn]] void outside_groups(std::int32_t region) {
    throw std::runtime_error("NPC route: region " + std::to_string(region) + " outside the groups");
}

// The w component is ignored, and a point exactly on a face is inside: with x from 8 to 22, x = 22
// leaves a difference of +0.0, whose sign bit is clear.
bool inside(const std::array<NpcVec4, 2>& box, const NpcVec4& p) {
    for (int i = 0; i < 3; ++i) {
        // A difference of -0.0 counts as outside, as the console's sign test.
        if (std::signbit(p[i] - box[0][i]) || std::signbit(box[1][i] - p[i])) return false;
    }
    return true;
}

}  // namespace

// Just the first section tagged GRP is read. Its layout is a four-byte tag, a group count, then
// for each group a size followed by that many node indices, all 32-bit words.
std::vector<std::vector<std::uint32_t>> read_grp_sections(std::span<const std::uint8_t> bytes,
                                                          const Population& population) {
    const auto section = std::find_if(population.sections.begin(), population.sections.end(),
                                      [](const PopulationSection& s) { return s.tag == "GRP"; });
    std::vector<std::vector<std::uint32_t>> groups;
    if (section == population.sections.end()) return groups;
    const std::uint64_t size = bytes.size();
    const std::uint64_t end = section->end;
    if (section->start + 8 > size) throw std::runtime_error("GRP: truncated section");
    const std::uint32_t count = read_u32(bytes, section->start + 4);
    // The count comes from the file: reserve no more than the section can hold.
    groups.reserve(std::min<std::uint64_t>(count, size / 4));
    std::uint64_t p = section->start + 8;
    // A tag right after GRP's own ends the section inside its header: no
    // group can lie in it, and its sizes would wrap below.
    if (p > end) throw std::runtime_error("GRP: groups beyond the section");
    for (std::uint32_t g = 0; g < count; ++g) {
        if (p + 4 > size) throw std::runtime_error("GRP: truncated section");
        // The division counts whole indices: with 10 bytes left in the section, a size of 2 passes
        // and 3 is refused.
        const std::uint32_t n = read_u32(bytes, p);
        p += 4;
        // Unsigned like the console: a group start already past the section
        // wraps to a huge room here and is caught after the last group.
        if (n > (end - p) / 4) throw std::runtime_error("GRP: a group larger than its section");
        std::vector<std::uint32_t> group;
        // The size comes from the file: reserve no more than the file holds.
        group.reserve(std::min<std::uint64_t>(n, (size - p) / 4));
        for (std::uint32_t i = 0; i < n; ++i) {
            if (p + 4 > size) throw std::runtime_error("GRP: truncated section");
            const std::uint32_t node = read_u32(bytes, p);
            p += 4;
            // An accepted index also fits a signed 32-bit integer, which the later casts to int32
            // in this file rely on.
            if ((node & 0x80000000u) != 0 || node >= population.nodes.size()) {
                throw std::runtime_error("GRP: a node index outside the node collection");
            }
            group.push_back(node);
        }
        groups.push_back(std::move(group));
    }
    // Ending before the section's end is accepted, so padding after the last group does no harm.
    // With end at 100 and a size word read at 98, p reaches 102 and the group is refused here.
    if (p > end) throw std::runtime_error("GRP: groups beyond the section");
    return groups;
}

void check_node_regions(const NpcNodeGraph& graph, const NpcRegionGroups& regions) {
    // Without groups the level has no regions and the searches treat the
    // nodes' region numbers as none.
    if (regions.groups.empty()) return;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const std::int32_t region = graph.node(i).region;
        // Region numbers are zero-based, so with three groups 2 passes and 3 is refused. A
        // negative region means the node belongs to none and passes too.
        if (region >= regions.region_count()) {
            throw std::runtime_error("GRP: path node " + std::to_string(i) + " names region " +
                                     std::to_string(region) + ", which the level's " +
                                     std::to_string(regions.region_count()) +
                                     " node groups do not hold");
        }
    }
}

void NpcRegionGroups::build_bounds(const NpcNodeGraph& graph) {
    // Returning before the flag is set leaves bounds_built false, which region_at takes as a level
    // without regions.
    if (groups.empty()) return;
    constexpr float kMax = std::numeric_limits<float>::max();
    bounds.clear();
    for (const auto& group : groups) {
        // The box starts inverted so the first node replaces both corners. A group with no nodes
        // stays inverted and so holds no position, yet still gets an entry, keeping bounds and
        // groups on the same index.
        std::array<NpcVec4, 2> box{NpcVec4{kMax, kMax, kMax, 1.0f},
                                   NpcVec4{-kMax, -kMax, -kMax, 1.0f}};
        for (std::uint32_t node : group) {
            const NpcVec4 p = graph.node_position(static_cast<std::int32_t>(node));
            for (int i = 0; i < 3; ++i) {
                box[0][i] = std::min(box[0][i], p[i]);
                box[1][i] = std::max(box[1][i], p[i]);
            }
        }
        // Widening lets a position slightly off the nodes still count: nodes at x 10 and 20 give a
        // box from 8 to 22.
        for (int i = 0; i < 3; ++i) {
            box[0][i] -= 2.0f;
            box[1][i] += 2.0f;
        }
        bounds.push_back(box);
    }
    bounds_built = true;
}

// Scans the whole group for nodes sharing at least one bit with the mask. The distance returned is
// squared, and on equal distances the node listed first wins. When nothing qualifies it is the
// largest float, or 0.0 for a negative region or no groups, so callers must test the node before
// using the distance.
std::pair<std::int32_t, float> NpcRegionGroups::nearest_node_in_region(
    const NpcNodeGraph& graph, std::int32_t region, const NpcVec4& position, std::uint32_t mask,
    std::int32_t excluded) const {
    // A level without groups has no regions: whatever region its nodes name,
    // there is no node to find in it (as `region_at` answers -1 there).
    if (region < 0 || groups.empty()) return {-1, 0.0f};
    if (region >= region_count()) outside_groups(region);
    std::int32_t best_node = -1;
    float best = std::numeric_limits<float>::max();
    for (std::uint32_t n : groups[static_cast<std::size_t>(region)]) {
        const auto node = static_cast<std::int32_t>(n);
        if (node == excluded || (graph.node(node).flags & mask) == 0) continue;
        const float d = npc_distance3_squared(graph.node_position(node), position);
        if (d < best) {
            best = d;
            best_node = node;
        }
    }
    return {best_node, best};
}

std::int32_t NpcRegionGroups::region_at(const NpcNodeGraph& graph, const NpcVec4& position,
                                        std::int32_t hint, std::optional<float> fallback,
                                        std::string_view caller) {
    if (!bounds_built) build_bounds(graph);
    if (!bounds_built) return -1;
    // The hint wins whenever its box still holds the position, even if other boxes do too. This
    // spares the scan and keeps a region from flipping where boxes overlap.
    if (hint >= 0) {
        if (hint >= region_count()) outside_groups(hint);
        if (inside(bounds[static_cast<std::size_t>(hint)], position)) return hint;
    }
    std::int32_t result = -1;
    float best = 0.0f;
    int found = 0;
    for (std::int32_t r = 0; r < region_count(); ++r) {
        if (!inside(bounds[static_cast<std::size_t>(r)], position)) continue;
        ++found;
        if (found == 1) {
            result = r;
            continue;
        }
        // The first region's distance is worked out when a second box matches, so a position in a
        // single box costs no node search.
        if (found == 2) {
            const auto first = nearest_node_in_region(graph, result, position, 0x88, -1);
            if (first.first >= 0) {
                best = first.second;
            } else if (fallback) {
                best = *fallback;
            } else {
                throw std::runtime_error(
                    "NPC route: 0015d790 with a first region without a Nav or Path node compares "
                    "the caller's f20, which this call site does not host (" +
                    std::string(caller.empty() ? "unnamed caller" : caller) + ")");
            }
        }
        const auto here = nearest_node_in_region(graph, r, position, 0x88, -1);
        // Strictly closer is required, so a tie keeps the lower region number. For squared
        // distances 9, 4 and 4 in regions 1, 3 and 5 the answer is 3. A region without a
        // qualifying node cannot take over.
        if (here.first >= 0 && here.second < best) {
            result = r;
            best = here.second;
        }
    }
    return result;
}

}  // namespace tovik
