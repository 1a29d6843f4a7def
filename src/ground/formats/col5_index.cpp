// The COL5 gather index: one validation of the whole tree, then box queries
// that need no range checks on addresses.

#include <algorithm>
#include <cfloat>
#include <stdexcept>
#include <utility>

#include "col5_collision.h"
#include "col5_tables.h"

namespace tovik {
namespace {

constexpr std::uint32_t kMaxNodes = 65536;
constexpr std::uint32_t kMaxLeaves = 1000000;
constexpr std::uint64_t kMaxReferences = 1000000;
constexpr std::uint32_t kMaxDepth = 256;
// The three visit limits bound a single query. A node may have several parents and is walked again
// through each: if all 8 slots of every node lead to one next node, the seventh level down alone
// takes 8^7 = 2097152 visits.
constexpr std::uint64_t kMaxNodeVisits = 1000000;
constexpr std::uint64_t kMaxLeafVisits = 1000000;
constexpr std::uint64_t kMaxReferenceVisits = 1000000;
// A node is 32 bytes of bounds and eight 32-bit child addresses. A leaf has the same bounds, then
// its reference count at 32 and the file offset of its index list at 36.
constexpr std::uint64_t kNodeBytes = 64;
constexpr std::uint64_t kLeafBytes = 48;
constexpr std::uint64_t kCol5IndexRecordBytes = kCol5RecordBytes;

constexpr const char* kCoordinates = "COL gather requires finite normal-or-zero coordinates";
constexpr const char* kReversed = "Reversed COL node/leaf bounds outside supported domain";

[[noreturn]] void col5_index_fail(const char* message) {
    throw std::runtime_error(message);
}

// Keeps NaN, infinities and subnormals out of the index, so later comparisons of bounds never meet
// a NaN.
float coordinate(ByteSpan file, std::uint64_t offset) {
    const float value = read_f32_at(file, offset);
    if (!is_normal_or_zero(value)) col5_index_fail(kCoordinates);
    return value;
}

// Bounds of a node or leaf record: minimum at 0, maximum at 16.
Col5Box read_box(ByteSpan file, std::uint64_t record) {
    Col5Box box;
    // Each corner takes 16 bytes but only three floats are read; the words at 12 and 28 are
    // ignored.
    for (std::uint64_t a = 0; a < 3; ++a) box.min[a] = coordinate(file, record + 4 * a);
    for (std::uint64_t a = 0; a < 3; ++a) box.max[a] = coordinate(file, record + 16 + 4 * a);
    return box;
}

bool reversed(const Col5Box& box) {
    return box.min[0] > box.max[0] || box.min[1] > box.max[1] || box.min[2] > box.max[2];
}

// Matches the exact inverted box that a node without children may carry instead of real bounds.
bool is_empty_bounds(const Col5Box& box) {
    return box.min == std::array<float, 3>{FLT_MAX, FLT_MAX, FLT_MAX} &&
           box.max == std::array<float, 3>{-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

// Fails instead of returning an infinite or subnormal difference: FLT_MAX minus -FLT_MAX overflows
// and throws. A plain comparison of a and b would answer where this raises an error.
float checked_difference(float a, float b) {
    const float d = a - b;
    if (!is_normal_or_zero(d)) col5_index_fail(kCoordinates);
    return d;
}

// Boxes that only touch overlap.
bool overlaps(const Col5Box& b, const Col5Box& q) {
    // The first separated axis ends the test, so differences on later axes are not computed and
    // cannot raise an error. A maximum of 5 against a minimum of 5 gives 0, which is not negative
    // and counts as contact.
    for (int a = 0; a < 3; ++a)
        if (checked_difference(q.max[a], b.min[a]) < 0) return false;
    for (int a = 0; a < 3; ++a)
        if (checked_difference(b.max[a], q.min[a]) < 0) return false;
    return true;
}

bool overlaps_any(const std::vector<Col5TableRange>& sorted, std::uint64_t start,
                  std::uint64_t end) {
    // The ranges are sorted and apart: only the last one starting before `end`
    // can reach into [start, end).
    auto it =
        std::lower_bound(sorted.begin(), sorted.end(), end,
                         [](const Col5TableRange& r, std::uint64_t e) { return r.start < e; });
    // With tables at [64, 128) and [256, 320), a list at [128, 140) is free: the last table
    // starting before 140 ends at 128, which is not past the start of the list.
    return it != sorted.begin() && std::prev(it)->end > start;
}

// Every internal node is walked depth first over its node children; a node met
// again on the current path is a cycle.
void check_tree(const Col5Index& index) {
    // A finished node is not entered again, so each node is expanded once however many parents it
    // has.
    enum : std::uint8_t { kNew, kOnPath, kFinished };
    std::vector<std::uint8_t> state(index.nodes.size(), kNew);
    struct Frame {
        std::uint32_t node;
        std::uint32_t next_child;
    };
    std::vector<Frame> path;
    // A push happens only while the path holds at most kMaxDepth frames, so this capacity is never
    // exceeded.
    path.reserve(kMaxDepth + 1);
    // Starts from every node, so a cycle that node 0 cannot reach is refused as well.
    for (std::uint32_t root = 0; root < index.nodes.size(); ++root) {
        if (state[root] == kFinished) continue;
        state[root] = kOnPath;
        path.push_back({root, 0});
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next_child == 8) {
                state[frame.node] = kFinished;
                path.pop_back();
                continue;
            }
            // The child counter moves on before any push, so that the frame resumes at its next
            // slot when the child is done.
            const std::uint32_t address = index.nodes[frame.node].children[frame.next_child++];
            // Leaves have no children and cannot close a cycle, so only node addresses are
            // followed.
            if (address == 0 || address >= index.leaf_table) continue;
            const std::uint32_t child = (address - index.node_table) / kNodeBytes;
            if (state[child] == kFinished) continue;
            // Depth is counted along the current path, and finished children are not descended
            // again; Walker::node therefore keeps a depth check of its own.
            if (state[child] == kOnPath || path.size() > kMaxDepth)
                col5_index_fail("COL gather cyclic or excessive-depth tree");
            state[child] = kOnPath;
            path.push_back({child, 0});
        }
    }
}

// State of one query, held by reference: the walk goes depth first in child slot order, which is
// also the order in which triangles are listed. Addresses become table indices without checks
// because build_col5_index has verified each of them.
struct Walker {
    const Col5Index& index;
    const Col5Box& box;
    std::uint8_t exclude;
    Col5QueryResult& result;

    void leaf(std::uint32_t l) {
        // Counted before the bounds test, so leaves that turn out not to touch the box use up the
        // limit too.
        if (++result.leaves_visited > kMaxLeafVisits)
            col5_index_fail("COL gather expanded leaf traversal exceeds bound");
        const Col5Leaf& leaf = index.leaves[l];
        if (!overlaps(leaf.bounds, box)) return;
        for (const std::uint32_t t : leaf.triangles) {
            if (++result.references_visited > kMaxReferenceVisits)
                col5_index_fail("COL gather expanded references exceed bound");
            if (!overlaps(index.triangle_bounds[t], box)) continue;
            // Counts masked triangles as well, so after a complete query triangle_hits equals
            // masked_hits plus the length of the list.
            ++result.triangle_hits;
            if (index.surface_flags[t] & exclude)
                ++result.masked_hits;
            else
                result.triangles.push_back(t);
        }
    }

    void node(std::uint32_t n, std::uint32_t depth) {
        // The root has depth 0, so a path may hold 257 nodes, the same as in check_tree.
        if (depth > kMaxDepth || ++result.nodes_visited > kMaxNodeVisits)
            col5_index_fail("COL gather expanded traversal exceeds bound");
        const Col5Node& node = index.nodes[n];
        // The empty test comes first because such a node may hold the inverted FLT_MAX box, which
        // must not enter the arithmetic of overlaps.
        if (node.empty || !overlaps(node.bounds, box)) return;
        for (const std::uint32_t address : node.children) {
            if (address == 0) continue;
            if (address < index.leaf_table)
                this->node((address - index.node_table) / kNodeBytes, depth + 1);
            else
                leaf((address - index.leaf_table) / kLeafBytes);
        }
    }
};

}  // namespace

// Works in a fixed order: counts, table ranges, nodes, leaves, tree shape, then triangle bounds.
// Each stage indexes with values that the earlier ones have checked, so moving a stage ahead can
// lead to reads outside a table. The index is handed out only once it is complete; an error on the
// way discards it.
std::shared_ptr<const Col5Index> build_col5_index(ByteSpan file) {
    check_col5_input(file);
    auto index = std::make_shared<Col5Index>();
    const Col5Header header = read_col5_header(file);
    index->node_count = header.nodes;
    index->node_table = header.node_table;
    index->leaf_count = header.leaves;
    index->leaf_table = header.leaf_table;
    const auto [triangles, triangle_table] = std::pair(header.triangles, header.triangle_table);
    const auto [vertices, vertex_table] = std::pair(header.vertices, header.vertex_table);
    const auto [surfaces, surface_table] = std::pair(header.surfaces, header.surface_table);
    // The counts are capped before they size any vector or enter an offset calculation.
    if (index->node_count > kMaxNodes || index->leaf_count > kMaxLeaves ||
        triangles > kCol5MaxTriangles || vertices > kCol5MaxVertices || surfaces > kCol5MaxSurfaces)
        col5_index_fail("COL gather table count exceeds bound");

    constexpr const char* kAlignment = "COL gather table alignment/header overlap";
    // The header is entered as a range of its own, so that leaf index lists are kept out of it
    // too.
    std::vector<Col5TableRange> ranges{{0, kCol5HeaderBytes}};
    add_col5_table(file, index->node_table, index->node_count, kNodeBytes, kAlignment, ranges);
    add_col5_table(file, index->leaf_table, index->leaf_count, kLeafBytes, kAlignment, ranges);
    add_col5_table(file, triangle_table, triangles, kCol5IndexRecordBytes, kAlignment, ranges);
    add_col5_table(file, vertex_table, vertices, kCol5IndexRecordBytes, kAlignment, ranges);
    add_col5_table(file, surface_table, surfaces, kCol5IndexRecordBytes, kAlignment, ranges);
    // Also sorts the ranges, which overlaps_any needs for its binary search further down.
    check_col5_tables_apart(ranges, "COL gather structural tables overlap");

    // Child addresses below the leaf table are nodes, the rest leaves.
    if (index->node_count != 0 &&
        index->leaf_table < std::uint64_t(index->node_table) + kNodeBytes * index->node_count)
        col5_index_fail("COL gather node/leaf address classifier would be ambiguous");
    // Queries find triangles only through leaves, so these could never be listed.
    if (index->leaf_count == 0 && triangles != 0)
        col5_index_fail("COL gather triangles have no leaf table");

    index->nodes.resize(index->node_count);
    for (std::uint64_t n = 0; n < index->node_count; ++n) {
        const std::uint64_t record = index->node_table + kNodeBytes * n;
        Col5Node& node = index->nodes[n];
        for (std::uint64_t c = 0; c < 8; ++c) {
            const std::uint32_t address = read_u32_at(file, record + 32 + 4 * c);
            node.children[c] = address;
            if (address == 0) continue;
            node.empty = false;
            // The address must hit the start of an existing record. With two nodes at 256 and the
            // leaf table at 512, 320 is node 1, 288 is not on a record start and 384 would be node
            // 2, which does not exist.
            if (address < index->leaf_table) {
                if (address < index->node_table || (address - index->node_table) % kNodeBytes ||
                    (address - index->node_table) / kNodeBytes >= index->node_count)
                    col5_index_fail("COL gather child outside internal-node table");
            } else if ((address - index->leaf_table) % kLeafBytes ||
                       (address - index->leaf_table) / kLeafBytes >= index->leaf_count) {
                col5_index_fail("COL gather child outside leaf table");
            }
        }
        node.bounds = read_box(file, record);
        // Reversed bounds pass only for a node without children and only as the exact FLT_MAX box;
        // leaves get no such exception.
        if (reversed(node.bounds) && !(node.empty && is_empty_bounds(node.bounds)))
            col5_index_fail(kReversed);
    }

    index->leaves.resize(index->leaf_count);
    std::uint64_t references = 0;
    for (std::uint64_t l = 0; l < index->leaf_count; ++l) {
        const std::uint64_t record = index->leaf_table + kLeafBytes * l;
        Col5Leaf& leaf = index->leaves[l];
        const std::uint32_t count = read_u32_at(file, record + 32);
        const std::uint64_t list = read_u32_at(file, record + 36);
        // The limit covers all leaves together: after 900000 references a leaf with 100001 more is
        // refused. The sum never passes the limit, so the subtraction cannot wrap.
        if (count > kMaxReferences || count > kMaxReferences - references)
            col5_index_fail("COL gather leaf references exceed bound");
        references += count;
        const ByteSpan indices = read_bytes_at(file, list, 4ull * count);
        if (count != 0) {
            if (list % 4 != 0) col5_index_fail("Unaligned COL leaf index list");
            // Lists are compared with the tables only and are not added to the ranges, so two
            // leaves may share one list.
            if (overlaps_any(ranges, list, list + 4ull * count))
                col5_index_fail("COL leaf indices overlap a structural table");
        }
        leaf.bounds = read_box(file, record);
        if (reversed(leaf.bounds)) col5_index_fail(kReversed);
        leaf.triangles.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t t = read_u32_at(indices, 4 * i);
            // Lets Walker::leaf index the triangle arrays directly.
            if (t >= triangles) col5_index_fail("COL leaf triangle index outside table");
            leaf.triangles[i] = t;
        }
    }

    // Must follow the node loop, as the walk turns child addresses into indices without checking
    // them.
    check_tree(*index);

    index->triangle_bounds.resize(triangles);
    index->surface_flags.resize(triangles);
    for (std::uint64_t t = 0; t < triangles; ++t) {
        const std::uint64_t record = triangle_table + kCol5IndexRecordBytes * t;
        Col5Box& box = index->triangle_bounds[t];
        for (std::uint64_t k = 0; k < 3; ++k) {
            const std::uint32_t v = read_u16_at(file, record + 4 + 2 * k);
            if (v >= vertices) col5_index_fail("COL triangle vertex outside table");
            for (std::uint64_t a = 0; a < 3; ++a) {
                const float p = coordinate(file, vertex_table + kCol5IndexRecordBytes * v + 4 * a);
                // The first vertex sets both ends. Starting from the zeroed box would pull the
                // origin in: x values 5, 7 and 6 must give 5 to 7, not 0 to 7.
                box.min[a] = k == 0 ? p : std::min(box.min[a], p);
                box.max[a] = k == 0 ? p : std::max(box.max[a], p);
            }
        }
        // The upper seven bits of byte 10 are the surface index and the lowest bit is dropped, so
        // a byte of 7 means surface 3.
        const std::uint32_t surface = read_u8_at(file, record + 10) >> 1;
        if (surface >= surfaces) col5_index_fail("COL gather surface index outside table");
        index->surface_flags[t] = read_u8_at(file, surface_table + kCol5IndexRecordBytes * surface);
    }
    return index;
}

void check_col5_query(const Col5Box& box) {
    for (int a = 0; a < 3; ++a) {
        if (!is_normal_or_zero(box.min[a]) || !is_normal_or_zero(box.max[a]))
            col5_index_fail(kCoordinates);
        // Equal ends are allowed, so a query may be flat or a single point.
        if (box.min[a] > box.max[a]) col5_index_fail("Reversed COL query bounds");
    }
}

void query_col5(const Col5Index& index, const Col5Box& box, std::uint8_t exclude,
                Col5QueryResult& result) {
    // Cleared before the box is checked, so a refused query leaves an empty result and not the one
    // from the query before.
    result.triangles.clear();
    result.nodes_visited = result.leaves_visited = result.references_visited = 0;
    result.triangle_hits = result.masked_hits = 0;
    check_col5_query(box);
    Walker walker{index, box, exclude, result};
    // Node 0 is the root. In a file without nodes only leaf 0 is tested, and if there are no
    // leaves either the result stays empty.
    if (index.node_count != 0)
        walker.node(0, 0);
    else if (index.leaf_count != 0)
        walker.leaf(0);
}

}  // namespace tovik
