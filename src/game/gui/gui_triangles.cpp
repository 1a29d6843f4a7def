/*
 * Expands GUI batches into plain device triangles appended to a caller's vector, and throws
 * std::runtime_error on a batch that breaks its format. There are three paths: gui_triangles for
 * triangle, figure and map batches, gui_line_triangles for a line, and sprite_rectangles followed
 * by append_sprite_vertices for sprite strips. The caller picks the path by the batch's flush.
 * Strip counts are checked before vertices are read through them, and the paths share the same
 * colour scaling and texture offset. Output is only ever added behind what the vector already
 * holds.
 */
#include "gui_triangles.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

constexpr float kTextureOffset = 2048.0f;

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

[[noreturn]] void fail_unknown_flush(std::uint32_t flush) {
    throw std::runtime_error("GUI batch for an unknown flush " + std::to_string(flush));
}

bool is_sprite_flush(std::uint32_t flush) {
    return flush == kGuiSpriteFlush || flush == kSubtitleDraw;
}

struct Position {
    float x, y, z, w;
};

// Row vector times a row-major matrix.
Position transform(const std::array<float, 16>& m, float x, float y, float z, float w) {
    // Translation sits in m[12], m[13] and m[14] and is scaled by the incoming w. The resulting w
    // equals the incoming one when the fourth column is 0, 0, 0, 1.
    return {x * m[0] + y * m[4] + z * m[8] + w * m[12], x * m[1] + y * m[5] + z * m[9] + w * m[13],
            x * m[2] + y * m[6] + z * m[10] + w * m[14],
            x * m[3] + y * m[7] + z * m[11] + w * m[15]};
}

void set_colour(GuiDeviceVertex& out, const GuiVertex& source) {
    out.r = gui_colour_channel(source.r);
    out.g = gui_colour_channel(source.g);
    out.b = gui_colour_channel(source.b);
    out.a = gui_colour_channel(source.a);
}

// Strip counts are never negative and add up to the element count.
void check_strips(const std::vector<std::int32_t>& strips, std::uint64_t elements) {
    // The 64-bit sum keeps many large 32-bit counts from overflowing. A batch without strips
    // passes only when it has no elements either.
    std::uint64_t sum = 0;
    for (std::int32_t count : strips) {
        if (count < 0) fail("GUI batch with a negative strip count");
        sum += static_cast<std::uint64_t>(count);
    }
    if (sum != elements) fail("GUI batch strip counts disagree with its vertices");
}

// The strips are exactly one strip of `count` vertices (no allocation: this
// runs for every batch of every frame).
bool one_strip_of(const std::vector<std::int32_t>& strips, std::uint64_t count) {
    // The sign test comes before the cast because a negative count would turn into a huge unsigned
    // number.
    return strips.size() == 1 && strips[0] >= 0 && std::uint64_t(strips[0]) == count;
}

// Clamped but still whole numbers. append_sprite_vertices scales them later, and the clamp in
// gui_colour_channel then changes nothing.
std::array<std::int32_t, 4> clamped_colour(const GuiVertex& v) {
    auto clamp = [](std::int32_t c) { return std::clamp<std::int32_t>(c, 0, 255); };
    return {clamp(v.r), clamp(v.g), clamp(v.b), clamp(v.a)};
}

}  // namespace

bool is_figure_batch(std::uint32_t flush) {
    return std::find(kGuiFigureFlushes.begin(), kGuiFigureFlushes.end(), flush) !=
           kGuiFigureFlushes.end();
}

bool is_triangle_batch(std::uint32_t flush) {
    if (flush == kGuiTriangleFlush || flush == kGuiSharedFlush || flush == kGuiIamapFlush ||
        is_figure_batch(flush))
        return true;
    if (is_sprite_flush(flush)) return false;
    // Reached by the line flush too. No return is needed here because the call is [[noreturn]].
    fail_unknown_flush(flush);
}

float gui_colour_channel(std::int32_t channel) {
    // Results run from 0 to 1.9921875 (255 / 128), so bright channels exceed 1. For example 64
    // gives 0.5 and -5 gives 0.
    return static_cast<float>(std::clamp<std::int32_t>(channel, 0, 255)) * 0.0078125f;
}

void gui_triangles(const GuiBatch& batch, const GuiViewProjection* camera,
                   std::vector<GuiDeviceVertex>& out, std::vector<std::int64_t>* index_cache) {
    if (is_sprite_flush(batch.flush) || batch.flush == kGuiLineFlush)
        fail("gui_triangles: not a 00371200 batch");
    const bool figure = is_figure_batch(batch.flush);
    if (!is_triangle_batch(batch.flush)) fail_unknown_flush(batch.flush);
    const bool indexed = !batch.indices.empty();
    if (indexed && (!figure || batch.shared_vertices))
        fail("GUI triangle indices require an ordinary figure batch");
    if (batch.perspective && camera == nullptr)
        fail(
            "00371200 batch under the perspective camera record (+61, 003ed240) without its "
            "projection");
    // The flag has to match the flush in both directions: a figure or IAMAP batch without its own
    // clip fails, and so does any other batch that has one.
    if (batch.own_clip != (figure || batch.flush == kGuiIamapFlush))
        fail(
            "GUI batch: a 002bfa90 / 0035b390 / 0028d870 / 00341f00 / 0026ca70 figure batch or "
            "a 0026cdb4 IAMAP batch carries its own camera clip, no other does");

    const std::vector<GuiVertex>& source =
        batch.shared_vertices ? *batch.shared_vertices : batch.vertices;
    const bool textured = (batch.flags & kGuiTexturedFlag) != 0;

    // A bar is a four-vertex strip written out as triangles 0 1 2 and 1 2 3. Its positions skip
    // the batch matrix, and texture coordinates, depth and w keep their defaults.
    if (batch.shape == kSelectionBarShape || batch.shape == kSelectionBarShapeAlt) {
        if (source.size() != 4 || !one_strip_of(batch.strips, 4) || batch.perspective ||
            batch.own_clip)
            fail("002ab2a0 / 00347b40 selection bar batch of an unexpected shape");
        for (int index : {0, 1, 2, 1, 2, 3}) {
            GuiDeviceVertex v;
            v.x = source[index].x;
            v.y = source[index].y;
            set_colour(v, source[index]);
            out.push_back(v);
        }
        return;
    }

    const std::uint64_t elements = indexed ? batch.indices.size() : source.size();
    if (elements % 3 != 0) fail("00371200 batch with a partial triangle");
    check_strips(batch.strips, elements);

    std::vector<std::int64_t> local_cache;
    std::vector<std::int64_t>& cache = index_cache ? *index_cache : local_cache;
    // One entry per source vertex, -1 meaning not emitted yet. Refilling it discards positions
    // left by an earlier batch when the caller reuses the cache.
    if (indexed) cache.assign(source.size(), -1);

    // Only plain triangle batches drop triangles. They are never indexed, so the shrinking of
    // `out` below cannot invalidate a cached position.
    const bool drops = batch.flush == kGuiTriangleFlush && !batch.own_clip && !batch.perspective;
    bool outside = false;  // a vertex of the current triangle lies outside 0..1000
    for (std::uint64_t i = 0; i < elements; ++i) {
        const std::uint64_t index = indexed ? batch.indices[i] : i;
        if (index >= source.size()) fail("GUI triangle index outside the batch's vertices");
        if (indexed) {
            // A vertex already emitted for this batch is copied in its finished form, skipping
            // both transforms. Cached positions count from the start of `out`, including vertices
            // of earlier batches.
            if (cache[index] >= 0) {
                const GuiDeviceVertex copy = out[static_cast<std::size_t>(cache[index])];
                out.push_back(copy);
                continue;
            }
            cache[index] = static_cast<std::int64_t>(out.size());
        }
        const GuiVertex& s = source[index];
        const Position p = transform(batch.matrix, s.x, s.y, s.z, s.w);
        if (!batch.own_clip && p.w != 1.0f)
            fail("00371200 vertex with w != 1 (a projected IE node is not hosted)");
        GuiDeviceVertex v;
        // The batch's own clip matrix wins over the camera, and the camera's x and y scales apply
        // only when the camera is used.
        if (batch.own_clip || batch.perspective) {
            Position c = transform(batch.own_clip ? batch.clip_matrix : camera->projection, p.x,
                                   p.y, p.z, p.w);
            if (!batch.own_clip) {
                c.x = c.x * camera->x_scale;
                c.y = c.y * camera->y_scale;
            }
            // There is no division by w here; w travels with the vertex. A clip x equal to w
            // becomes 320 * w, and the depth line maps z from -w..w to 0..w.
            v.x = c.x * 320.0f;
            v.y = c.y * 224.0f;
            v.depth = (c.z + c.w) * 0.5f;
            v.w = c.w;
        } else {
            v.x = p.x;
            v.y = p.y;
        }
        if (textured) {
            v.u = s.s - kTextureOffset;
            v.v = s.t - kTextureOffset;
        }
        set_colour(v, s);
        out.push_back(v);
        if (drops) {
            // Depth is tested after the batch matrix, and 0 and 1000 themselves count as inside.
            outside = outside || p.z < 0.0f || p.z > 1000.0f;
            if (i % 3 == 2) {
                // One outside vertex removes the whole triangle, so the decision waits for its
                // third vertex. The element count is a multiple of three, so the flag is reset
                // after every triangle.
                if (outside) out.resize(out.size() - 3);
                outside = false;
            }
        }
    }
}

void gui_line_triangles(const GuiBatch& batch, std::vector<GuiDeviceVertex>& out) {
    if (!one_strip_of(batch.strips, 2) || batch.vertices.size() != 2)
        fail("003701b0 batch that is not one two-vertex line");
    std::array<GuiDeviceVertex, 4> corner{};
    // Corners 0 and 1 come from vertex 0, corners 2 and 3 from vertex 1, the odd ones shifted by
    // one in x only. A line from (10, 20) to (10, 50) gives (10, 20), (11, 20), (10, 50), (11,
    // 50).
    for (int k = 0; k < 4; ++k) {
        const GuiVertex& s = batch.vertices[k / 2];
        corner[k].x = s.x + (k % 2 == 1 ? 1.0f : 0.0f);
        corner[k].y = s.y;
        set_colour(corner[k], s);
    }
    for (int k : {0, 1, 2, 2, 1, 3}) out.push_back(corner[k]);
}

void sprite_rectangles(const GuiBatch& batch, std::vector<SpriteRectangle>& out) {
    check_strips(batch.strips, batch.vertices.size());
    std::size_t start = 0;
    for (std::size_t k = 0; k < batch.strips.size(); ++k) {
        const std::size_t count = static_cast<std::size_t>(batch.strips[k]);
        // Each strip after the first skips its leading two vertices; min keeps the unsigned
        // subtraction below from wrapping on shorter strips. With strips {4, 6} the pairs are 0-1,
        // 2-3, 6-7 and 8-9.
        const std::size_t skip = k == 0 ? 0 : std::min<std::size_t>(count, 2);
        if ((count - skip) % 2 != 0) fail("GUI strip with an odd vertex count");
        for (std::size_t i = start + skip; i < start + count; i += 2) {
            const GuiVertex& p = batch.vertices[i];
            const GuiVertex& q = batch.vertices[i + 1];
            out.push_back({batch.slot, p.x, p.y, q.x, q.y, p.s - kTextureOffset,
                           p.t - kTextureOffset, q.s - kTextureOffset, q.t - kTextureOffset,
                           clamped_colour(p), clamped_colour(q)});
        }
        // Advances by the full count, skipped vertices included, so the next strip starts at its
        // own first vertex.
        start += count;
    }
}

void append_sprite_vertices(const SpriteRectangle& r, std::vector<GuiDeviceVertex>& out) {
    auto vertex = [](float x, float y, float u, float v, const std::array<std::int32_t, 4>& c) {
        GuiDeviceVertex d;
        d.x = x;
        d.y = y;
        d.u = u;
        d.v = v;
        d.r = gui_colour_channel(c[0]);
        d.g = gui_colour_channel(c[1]);
        d.b = gui_colour_channel(c[2]);
        d.a = gui_colour_channel(c[3]);
        return d;
    };
    // Colour and s follow x, while t follows y: colour0 fills the x0 edge and colour1 the x1 edge,
    // so a colour change runs across the rectangle.
    const GuiDeviceVertex top_left = vertex(r.x0, r.y0, r.s0, r.t0, r.colour0);
    const GuiDeviceVertex top_right = vertex(r.x1, r.y0, r.s1, r.t0, r.colour1);
    const GuiDeviceVertex bottom_left = vertex(r.x0, r.y1, r.s0, r.t1, r.colour0);
    const GuiDeviceVertex bottom_right = vertex(r.x1, r.y1, r.s1, r.t1, r.colour1);
    out.insert(out.end(), {top_left, top_right, bottom_left, bottom_left, top_right, bottom_right});
}

}  // namespace tovik
