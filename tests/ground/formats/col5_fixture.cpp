#include "binary_writer.h"
#include "col5_fixture.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace tovik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_box(Bytes& b, std::uint64_t record, const std::array<float, 3>& lo,
             const std::array<float, 3>& hi) {
    for (int a = 0; a < 3; ++a) {
        put_f32_at(b, record + 4 * a, lo[a]);
        put_f32_at(b, record + 16 + 4 * a, hi[a]);
    }
}

constexpr std::array<float, 3> kEmptyMin{FLT_MAX, FLT_MAX, FLT_MAX};
constexpr std::array<float, 3> kEmptyMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};

void grow(std::array<float, 3>& lo, std::array<float, 3>& hi, const std::array<float, 3>& plo,
          const std::array<float, 3>& phi) {
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], plo[a]);
        hi[a] = std::max(hi[a], phi[a]);
    }
}

}  // namespace

Col5File write_col5(const Col5Desc& desc) {
    Col5File file;
    Bytes& b = file.bytes;
    Col5Layout& L = file.layout;
    L.node_table = 48;
    L.leaf_table = L.node_table + 64 * desc.nodes.size();
    L.triangle_table = L.leaf_table + 48 * desc.leaves.size();
    L.vertex_table = L.triangle_table + 16 * desc.triangles.size();
    L.surface_table = L.vertex_table + 16 * desc.vertices.size();
    std::uint64_t end = L.surface_table + 16 * desc.surfaces.size();
    for (const Col5LeafDesc& leaf : desc.leaves) {
        L.lists.push_back(leaf.raw_list_offset ? *leaf.raw_list_offset : end);
        if (!leaf.raw_list_offset) end += 4 * leaf.triangles.size();
    }
    b.assign(end, 0);
    std::memcpy(b.data(), "COL\x05", 4);
    const std::uint64_t header[] = {desc.nodes.size(),    L.node_table,          desc.leaves.size(),
                                    L.leaf_table,         desc.triangles.size(), L.triangle_table,
                                    desc.vertices.size(), L.vertex_table,        0,
                                    desc.surfaces.size(), L.surface_table};
    for (int i = 0; i < 11; ++i) put_u32_at(b, 4 + 4 * i, std::uint32_t(header[i]));

    for (std::size_t n = 0; n < desc.nodes.size(); ++n) {
        const std::uint64_t r = L.node_table + 64 * n;
        put_box(b, r, desc.nodes[n].min, desc.nodes[n].max);
        for (std::size_t c = 0; c < desc.nodes[n].children.size(); ++c) {
            const Col5ChildDesc& child = desc.nodes[n].children[c];
            const std::uint64_t address = child.raw_address ? *child.raw_address
                                          : child.leaf      ? L.leaf_table + 48 * child.index
                                                            : L.node_table + 64 * child.index;
            put_u32_at(b, r + 32 + 4 * c, std::uint32_t(address));
        }
    }
    for (std::size_t l = 0; l < desc.leaves.size(); ++l) {
        const std::uint64_t r = L.leaf_table + 48 * l;
        const Col5LeafDesc& leaf = desc.leaves[l];
        put_box(b, r, leaf.min, leaf.max);
        put_u32_at(b, r + 32, std::uint32_t(leaf.triangles.size()));
        put_u32_at(b, r + 36, std::uint32_t(L.lists[l]));
        if (!leaf.raw_list_offset)
            for (std::size_t i = 0; i < leaf.triangles.size(); ++i)
                put_u32_at(b, L.lists[l] + 4 * i, leaf.triangles[i]);
    }
    for (std::size_t t = 0; t < desc.triangles.size(); ++t) {
        const std::uint64_t r = L.triangle_table + 16 * t;
        const Col5TriangleDesc& tri = desc.triangles[t];
        put_f32_at(b, r, tri.coefficient);
        for (int k = 0; k < 3; ++k) put_u16_at(b, r + 4 + 2 * k, tri.vertices[k]);
        b[r + 10] = std::uint8_t(tri.surface << 1);
        b[r + 11] = tri.first_flag ? 0x80 : 0;
        b[r + 12] = tri.second_flag ? 0x80 : 0;
    }
    for (std::size_t v = 0; v < desc.vertices.size(); ++v)
        for (int a = 0; a < 4; ++a) put_f32_at(b, L.vertex_table + 16 * v + 4 * a, desc.vertices[v][a]);
    for (std::size_t s = 0; s < desc.surfaces.size(); ++s)
        std::memcpy(&b[L.surface_table + 16 * s], desc.surfaces[s].data(), 16);
    return file;
}

Col5Desc one_leaf_col5(std::vector<std::array<float, 4>> vertices,
                       std::vector<Col5TriangleDesc> triangles) {
    Col5Desc desc;
    desc.vertices = std::move(vertices);
    desc.triangles = std::move(triangles);
    Col5LeafDesc leaf;
    for (std::uint32_t t = 0; t < desc.triangles.size(); ++t) leaf.triangles.push_back(t);
    desc.leaves = {leaf};
    Col5ChildDesc child;
    child.leaf = true;
    Col5NodeDesc node;
    node.children = {child};
    desc.nodes = {node};
    desc.surfaces = {{}};
    fit_col5_bounds(desc);
    return desc;
}

void fit_col5_bounds(Col5Desc& desc) {
    for (Col5LeafDesc& leaf : desc.leaves) {
        if (leaf.triangles.empty()) continue;
        std::array<float, 3> lo = kEmptyMin, hi = kEmptyMax;
        for (std::uint32_t t : leaf.triangles)
            for (std::uint16_t v : desc.triangles.at(t).vertices) {
                const auto& p = desc.vertices.at(v);
                grow(lo, hi, {p[0], p[1], p[2]}, {p[0], p[1], p[2]});
            }
        leaf.min = lo;
        leaf.max = hi;
    }
    for (std::size_t n = desc.nodes.size(); n-- > 0;) {
        Col5NodeDesc& node = desc.nodes[n];
        std::array<float, 3> lo = kEmptyMin, hi = kEmptyMax;
        bool any = false;
        for (const Col5ChildDesc& c : node.children) {
            if (c.raw_address) continue;
            const auto& child_lo =
                c.leaf ? desc.leaves.at(c.index).min : desc.nodes.at(c.index).min;
            const auto& child_hi =
                c.leaf ? desc.leaves.at(c.index).max : desc.nodes.at(c.index).max;
            if (child_lo[0] > child_hi[0]) continue;  // an empty node
            grow(lo, hi, child_lo, child_hi);
            any = true;
        }
        node.min = any ? lo : kEmptyMin;
        node.max = any ? hi : kEmptyMax;
    }
}

Col5Desc lattice_col5(std::uint32_t side, std::uint32_t triangles, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Col5Desc desc;
    for (std::uint32_t z = 0; z < side; ++z)
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x)
                desc.vertices.push_back({float(x), float(y), float(z), 1.0f});
    for (int s = 0; s < 4; ++s) desc.surfaces.push_back({std::uint8_t(1u << s)});
    const std::uint32_t cells_a_side = side - 1;
    const std::uint32_t cells = cells_a_side * cells_a_side * cells_a_side;
    desc.leaves.resize(cells);
    const auto vertex = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return std::uint16_t((z * side + y) * side + x);
    };
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const auto cell = std::uint32_t(std::uint64_t(t) * cells / triangles);
        const std::uint32_t cx = cell % cells_a_side, cy = cell / cells_a_side % cells_a_side,
                            cz = cell / cells_a_side / cells_a_side;
        std::array<std::uint32_t, 8> corners{0, 1, 2, 3, 4, 5, 6, 7};
        std::shuffle(corners.begin(), corners.end(), rng);
        Col5TriangleDesc tri;
        for (int k = 0; k < 3; ++k)
            tri.vertices[k] = vertex(cx + (corners[k] & 1), cy + (corners[k] >> 1 & 1),
                                     cz + (corners[k] >> 2 & 1));
        tri.surface = std::uint8_t(rng() % 4);
        desc.triangles.push_back(tri);
        desc.leaves[cell].triangles.push_back(t);
    }
    // An octree over the cells: the root is node 0 and parents come first.
    std::function<Col5ChildDesc(std::array<std::uint32_t, 3>, std::array<std::uint32_t, 3>)> build =
        [&](std::array<std::uint32_t, 3> lo, std::array<std::uint32_t, 3> hi) -> Col5ChildDesc {
        if (hi[0] - lo[0] == 1 && hi[1] - lo[1] == 1 && hi[2] - lo[2] == 1)
            return {true, (lo[2] * cells_a_side + lo[1]) * cells_a_side + lo[0], std::nullopt};
        const auto index = std::uint32_t(desc.nodes.size());
        desc.nodes.emplace_back();
        std::vector<Col5ChildDesc> children;
        for (int octant = 0; octant < 8; ++octant) {
            std::array<std::uint32_t, 3> a = lo, b = hi;
            bool empty = false;
            for (int axis = 0; axis < 3; ++axis) {
                const std::uint32_t mid = lo[axis] + (hi[axis] - lo[axis] + 1) / 2;
                if (octant >> axis & 1) {
                    a[axis] = mid;
                } else {
                    b[axis] = mid;
                }
                empty = empty || a[axis] >= b[axis];
            }
            if (!empty) children.push_back(build(a, b));
        }
        desc.nodes[index].children = std::move(children);
        return {false, index, std::nullopt};
    };
    build({0, 0, 0}, {cells_a_side, cells_a_side, cells_a_side});
    fit_col5_bounds(desc);
    return desc;
}

Col5Desc random_col5(std::mt19937& rng, std::uint32_t triangles) {
    Col5Desc desc;
    // Sixteenths of a unit, so no difference of two coordinates is subnormal.
    const auto coordinate = [&](float centre) {
        return std::round((centre + std::uniform_real_distribution<float>(-2, 2)(rng)) * 16) / 16;
    };
    for (int s = 0; s < 8; ++s) desc.surfaces.push_back({std::uint8_t(rng() & 0xFF)});
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const float cx = std::uniform_real_distribution<float>(2, 98)(rng);
        const float cy = std::uniform_real_distribution<float>(2, 98)(rng);
        const float cz = std::uniform_real_distribution<float>(2, 98)(rng);
        Col5TriangleDesc tri;
        for (int k = 0; k < 3; ++k) {
            tri.vertices[k] = std::uint16_t(desc.vertices.size());
            desc.vertices.push_back({coordinate(cx), coordinate(cy), coordinate(cz), 1.0f});
        }
        tri.surface = std::uint8_t(rng() % 8);
        desc.triangles.push_back(tri);
    }
    std::vector<std::uint32_t> order(triangles);
    for (std::uint32_t t = 0; t < triangles; ++t) order[t] = t;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i = 0; i < order.size();) {
        Col5LeafDesc leaf;
        const std::size_t take = std::min<std::size_t>(1 + rng() % 8, order.size() - i);
        leaf.triangles.assign(order.begin() + std::ptrdiff_t(i),
                              order.begin() + std::ptrdiff_t(i + take));
        i += take;
        if (rng() % 10 == 0) leaf.triangles.push_back(order[rng() % order.size()]);
        desc.leaves.push_back(std::move(leaf));
    }
    std::function<Col5ChildDesc(std::uint32_t, std::uint32_t)> build =
        [&](std::uint32_t first, std::uint32_t count) -> Col5ChildDesc {
        if (count == 1) return {true, first, std::nullopt};
        const auto index = std::uint32_t(desc.nodes.size());
        desc.nodes.emplace_back();
        const std::uint32_t parts = std::min<std::uint32_t>(2 + rng() % 7, count);
        std::vector<Col5ChildDesc> children;
        for (std::uint32_t p = 0; p < parts; ++p) {
            const std::uint32_t a = first + count * p / parts, b = first + count * (p + 1) / parts;
            children.push_back(build(a, b - a));
        }
        if (children.size() < 8 && rng() % 8 == 0) {
            children.push_back({false, std::uint32_t(desc.nodes.size()), std::nullopt});
            desc.nodes.emplace_back();  // an empty node
        }
        std::shuffle(children.begin(), children.end(), rng);
        desc.nodes[index].children = std::move(children);
        return {false, index, std::nullopt};
    };
    build(0, std::uint32_t(desc.leaves.size()));
    fit_col5_bounds(desc);
    return desc;
}

}  // namespace tovik::test
