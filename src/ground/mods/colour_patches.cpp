/*
 * Carries per-vertex colour changes from one model to another whose vertices differ. The first
 * model's vertices are sorted into a uniform grid, and each vertex of the second looks up its
 * nearest one there, once for all patch sets. Each set is then expanded into a change per disc
 * vertex, rescaled to the colour of the receiving vertex and packed again into spans of
 * consecutive vertices. Building and querying the grid both go through grid_cell, so a position
 * maps to the same cell in either step.
 */
#include "colour_patches.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace tovik::mods {

namespace {

constexpr std::int64_t kMaxCells = 1024;

std::int32_t cells_along(double extent, double cell) {
    const double count = std::ceil(extent / cell);
    // Written as a negation so that a NaN count also gives one cell, as a flat axis with zero
    // extent does.
    if (!(count >= 1)) return 1;
    return static_cast<std::int32_t>(std::min<double>(count, kMaxCells));
}

bool same_uv(const WxmVertex& a, const WxmVertex& b) { return a.u == b.u && a.v == b.v; }

// `change` is a byte added modulo 256, turned here into a signed amount and scaled by own / disc.
// With disc 100, change 236 (that is, -20) and own 50: taken_off is 120, delta -20, q -10, and the
// result is 246. A disc value of 0 has no ratio, so delta is used unscaled. The clamp keeps own -
// q within 0 to 255.
std::uint8_t channel_byte(int disc, int change, int own) {
    const int taken_off = ((disc - change) % 256 + 256) % 256;
    const int delta = disc - taken_off;
    const long q = disc != 0 ? std::lround(static_cast<double>(own) * delta / disc) : delta;
    const long clamped = std::clamp<long>(q, own - 255, own);
    return static_cast<std::uint8_t>(((clamped % 256) + 256) % 256);
}

}  // namespace

std::array<std::uint8_t, 3> vertex_colour_bytes(const WxmVertex& vertex) {
    std::array<std::uint8_t, 3> bytes{};
    const float values[3] = {vertex.red, vertex.green, vertex.blue};
    for (int c = 0; c < 3; ++c)
        bytes[c] = static_cast<std::uint8_t>(std::clamp<long>(std::lroundf(values[c] * 128.0f), 0, 255));
    return bytes;
}

VertexGrid build_vertex_grid(std::span<const WxmVertex> vertices) {
    VertexGrid grid;
    grid.vertices = vertices;
    if (vertices.empty()) {
        // One empty cell, which still needs two offsets to match the default counts of 1 by 1 by
        // 1.
        grid.starts.assign(2, 0);
        return grid;
    }
    std::array<float, 3> lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const WxmVertex& v : vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    grid.origin = lo;
    const double ex = static_cast<double>(hi[0]) - lo[0], ey = static_cast<double>(hi[1]) - lo[1],
                 ez = static_cast<double>(hi[2]) - lo[2];
    // Each extent counts as at least a thousandth of the largest, so a flat model does not give a
    // zero volume and with it a zero cell size.
    const double floor = std::max({ex, ey, ez, 0.000001}) * 0.001;
    // The edge of a cube holding one vertex on average, if they were spread evenly through the
    // box.
    double cell = std::cbrt(std::max(floor, ex) * std::max(floor, ey) * std::max(floor, ez) /
                            static_cast<double>(vertices.size()));
    grid.cell = static_cast<float>(cell);
    const auto count_cells = [&] {
        grid.nx = cells_along(ex, grid.cell);
        grid.ny = cells_along(ey, grid.cell);
        grid.nz = cells_along(ez, grid.cell);
    };
    count_cells();
    const auto limit = 8 * static_cast<std::uint64_t>(vertices.size()) + 64;
    // Rounding up on each axis can give far more cells than vertices. 1.26 is about the cube root
    // of 2, so a step roughly halves the count where all three axes shrink.
    while (static_cast<std::uint64_t>(grid.nx) * grid.ny * grid.nz > limit) {
        grid.cell *= 1.26f;
        count_cells();
    }
    const std::size_t cells = static_cast<std::size_t>(grid.nx) * grid.ny * grid.nz;
    // A counting sort. Cell sizes are counted one place to the right, so the running sum turns
    // them into start offsets: sizes 2, 0, 3 give 0, 2, 2, 5. `fill` is a copy used as write
    // cursors, and going through the vertices in order keeps indices increasing within a cell.
    grid.starts.assign(cells + 1, 0);
    std::vector<std::size_t> cell_of(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto c = grid_cell(grid, {vertices[i].x, vertices[i].y, vertices[i].z});
        cell_of[i] = (static_cast<std::size_t>(c[2]) * grid.ny + c[1]) * grid.nx + c[0];
        ++grid.starts[cell_of[i] + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) grid.starts[c + 1] += grid.starts[c];
    std::vector<std::uint64_t> fill(grid.starts.begin(), grid.starts.end() - 1);
    grid.members.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) grid.members[fill[cell_of[i]]++] = static_cast<std::uint32_t>(i);
    return grid;
}

std::array<std::int32_t, 3> grid_cell(const VertexGrid& grid, const std::array<float, 3>& position) {
    const std::int32_t counts[3] = {grid.nx, grid.ny, grid.nz};
    std::array<std::int32_t, 3> cell{};
    for (int a = 0; a < 3; ++a) {
        // Positions outside the box land in the nearest border cell, and a position that is not
        // finite in cell 0, so the result is always a valid index.
        const double f = std::floor((static_cast<double>(position[a]) - grid.origin[a]) / grid.cell);
        const double at = std::isfinite(f) ? f : 0.0;
        cell[a] = static_cast<std::int32_t>(std::clamp<double>(at, 0, counts[a] - 1));
    }
    return cell;
}

std::int64_t nearest_disc_vertex(const VertexGrid& grid, const WxmVertex& query) {
    if (grid.vertices.empty()) return -1;
    const auto [bx, by, bz] = grid_cell(grid, {query.x, query.y, query.z});
    const auto query_bytes = vertex_colour_bytes(query);
    std::int64_t best = -1;
    double best_d = 0;
    int best_k = 0;
    const auto visit = [&](std::int32_t x, std::int32_t y, std::int32_t z) {
        const std::size_t c = (static_cast<std::size_t>(z) * grid.ny + y) * grid.nx + x;
        for (std::uint64_t m = grid.starts[c]; m < grid.starts[c + 1]; ++m) {
            const std::uint32_t i = grid.members[m];
            const WxmVertex& v = grid.vertices[i];
            const double dx = v.x - query.x, dy = v.y - query.y, dz = v.z - query.z;
            const double d = dx * dx + dy * dy + dz * dz;
            // k counts mismatches, 0 to 2: one for the colour bytes, one for the texture
            // coordinates. It only decides between equal distances.
            const int k = (vertex_colour_bytes(v) != query_bytes ? 1 : 0) + (same_uv(v, query) ? 0 : 1);
            if (best < 0 || d < best_d || (d == best_d && (k < best_k || (k == best_k && i < best)))) {
                best = i;
                best_d = d;
                best_k = k;
            }
        }
    };
    const std::int32_t rings = std::max({grid.nx, grid.ny, grid.nz});
    // Ring r is the shell of cells exactly r steps away on at least one axis. Columns on its x or
    // y border are visited in full, inner ones only at their two z ends, so no cell is visited
    // twice.
    for (std::int32_t r = 0; r <= rings; ++r) {
        for (std::int32_t x = std::max(bx - r, 0); x <= std::min(bx + r, grid.nx - 1); ++x)
            for (std::int32_t y = std::max(by - r, 0); y <= std::min(by + r, grid.ny - 1); ++y) {
                if (std::abs(x - bx) == r || std::abs(y - by) == r) {
                    for (std::int32_t z = std::max(bz - r, 0); z <= std::min(bz + r, grid.nz - 1); ++z) visit(x, y, z);
                } else {
                    if (bz - r >= 0) visit(x, y, bz - r);
                    if (r > 0 && bz + r < grid.nz) visit(x, y, bz + r);
                }
            }
        // Cells not yet visited are more than r steps away and hold nothing closer than r cell
        // widths. The comparison is strict so that a vertex at exactly that distance still takes
        // part in the tie-break.
        const double reach = static_cast<double>(grid.cell) * r;
        if (best >= 0 && best_d < reach * reach) break;
    }
    return best;
}

ColourPatchTransfer transfer_colour_patches(const WxmModel& disc, const WxmModel& replacement) {
    ColourPatchTransfer result;
    if (disc.colour_patches.empty()) return result;
    const std::size_t disc_count = disc.vertices.size();
    const std::size_t count = replacement.vertices.size();
    std::vector<std::array<std::uint8_t, 3>> disc_bytes(disc_count), own_bytes(count);
    for (std::size_t i = 0; i < disc_count; ++i) disc_bytes[i] = vertex_colour_bytes(disc.vertices[i]);
    for (std::size_t i = 0; i < count; ++i) own_bytes[i] = vertex_colour_bytes(replacement.vertices[i]);
    std::vector<std::int64_t> nearest(count, -1);
    if (disc_count > 0) {
        const VertexGrid grid = build_vertex_grid(disc.vertices);
        for (std::size_t i = 0; i < count; ++i) nearest[i] = nearest_disc_vertex(grid, replacement.vertices[i]);
    }
    std::vector<std::uint8_t> marked(count, 0);
    std::vector<std::array<std::uint8_t, 3>> change(disc_count);
    for (const WxmColourPatch& set : disc.colour_patches) {
        std::fill(change.begin(), change.end(), std::array<std::uint8_t, 3>{});
        for (const WxmColourPatchSpan& span : set.spans) {
            // Subtracting only after the first test avoids the overflow that first_vertex plus the
            // size could have.
            if (span.first_vertex > disc_count || span.deltas.size() > disc_count - span.first_vertex)
                throw std::runtime_error("a colour patch span is outside the vertices");
            for (std::size_t k = 0; k < span.deltas.size(); ++k)
                for (int c = 0; c < 3; ++c)
                    change[span.first_vertex + k][c] = static_cast<std::uint8_t>(
                        change[span.first_vertex + k][c] + ((span.deltas[k] >> (8 * c)) & 0xFF));
        }
        WxmColourPatch built{set.key, {}};
        bool open = false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t d = nearest[i];
            if (d < 0 || change[d] == std::array<std::uint8_t, 3>{}) {
                open = false;
                continue;
            }
            std::uint32_t w = 0;
            for (int c = 0; c < 3; ++c)
                w |= static_cast<std::uint32_t>(channel_byte(disc_bytes[d][c], change[d][c], own_bytes[i][c]))
                     << (8 * c);
            // Rescaling can round a change away: 1 on a disc value of 200 is 0.05 for an own value
            // of 10. Such a vertex ends the span.
            if (w == 0) {
                open = false;
                continue;
            }
            marked[i] = 1;
            WxmColourPatchSpan* last = open ? &built.spans.back() : nullptr;
            if (last != nullptr && i == last->first_vertex + last->deltas.size()) {
                last->deltas.push_back(w);
            } else {
                built.spans.push_back({0, static_cast<std::uint32_t>(i), {w}});
                open = true;
            }
        }
        // A set is kept with its key even when no vertex took a change, so the result has one set
        // per disc set, in the same order.
        result.sets.push_back(std::move(built));
    }
    // Counted from marks, so a vertex changed by several sets counts once.
    result.patched_vertices = static_cast<std::uint64_t>(std::count(marked.begin(), marked.end(), 1));
    return result;
}

}  // namespace tovik::mods
