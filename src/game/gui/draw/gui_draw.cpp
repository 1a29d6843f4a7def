/*
 * Draws one GuiDrawList into a target with a single device command list. draw_list resets the
 * scratch state, draw_batches walks the batches in list order and appends vertices and draw calls,
 * apply_wide_layout runs for wide targets, upload_vertices copies the vertices to the device, and
 * record_frame turns the calls into commands. The stages share frame_vertices and the scratch, so
 * their order is fixed: draw calls index into frame_vertices, and the upload may replace the
 * buffer that record_frame binds. Batches with shared_vertices go through retain_vertices instead,
 * which keeps device buffers across frames. A lost device drops the frame quietly; other errors
 * reach the caller.
 */
#include <algorithm>
#include <stdexcept>

#include "command_recording.h"
#include "device_lost.h"
#include "display_aspect.h"
#include "display_settings.h"
#include "gui_renderer.h"
#include "gui_wide_layout.h"

namespace tovik {

namespace {

constexpr std::uint64_t kMinimumVertices = 1536;
constexpr std::uint32_t kStride = sizeof(GuiDeviceVertex);
// With the 0.5 added where it is used, this maps z' from -32768..32768 onto depth 0..1; z' = 16384
// gives 0.75.
constexpr float kSharedDepthScale = 0.0000152587890625f;  // 2^-16

bool textured(const GuiBatch& b) {
    return (b.flags & kGuiTexturedFlag) != 0;
}
bool filtered(const GuiBatch& b) {
    return (b.texture_flags & kGuiFilteredTextureFlag) != 0;
}

// z' of a source vertex under the batch's matrix.
float depth_of(const GuiBatch& b, const GuiVertex& s) {
    // The matrix multiplies a row vector, so z' takes elements 2, 6, 10 and 14. There is no
    // division by w.
    const auto& m = b.matrix;
    return s.x * m[2] + s.y * m[6] + s.z * m[10] + s.w * m[14];
}

// Copies the batch's layout traits into the scratch state. Each path below calls it before it
// records that batch's draw, since add_draw is not handed the batch itself.
void note_layout(GuiRenderer::FrameScratch& f, const GuiBatch& b) {
    GuiBatchLayout& l = f.batch;
    l.anchor = b.anchor;
    // Kind 4 is a picture with a positive aspect, 1 a picture without one, 0 everything else.
    // draw_batches may later change it to 3 for a full-screen fill.
    l.kind = b.picture ? (b.picture_aspect > 0 ? 4 : 1) : 0;
    l.picture_aspect = b.picture_aspect;
    if (b.picture && b.picture_follows_movies)
        l.fill = b.picture_bars ? 1 : movies();
    else
        l.fill = f.wide && movie_fill() == kMovieFillZoom ? 0 : 1;
    // Group 0 stands for no group, so switching groups off needs no other test further on.
    l.group = f.groups_on ? b.group : 0;
    // One of these traits is enough to make the batch not plain.
    l.plain = !(b.perspective || b.own_clip || b.anchor != 0 || b.picture || b.layout_element ||
                b.not_plain);
    l.layout_element = b.layout_element;
    l.full_target = false;
}

// The texture and filtering of a triangle batch.
std::pair<gfx::Texture*, bool> batch_texture(const GuiRenderer& r, const GuiBatch& b) {
    // An untextured batch still gets a texture, because record_frame sets one program for the
    // whole frame and binds a texture for its draws.
    if (!textured(b)) return {r.untextured_texture.get(), true};
    return {r.slot_view(b.slot), filtered(b)};
}

// Returns one past the last consecutive batch with the flush of the batch at start, which must be
// a valid index. Flushes A A B from index 0 give 2. The result is at least start + 1, so callers
// make progress.
std::size_t run_end(const GuiDrawList& list, std::size_t start) {
    std::size_t end = start + 1;
    while (end < list.batches.size() && list.batches[end].flush == list.batches[start].flush) ++end;
    return end;
}

// Draws batches [start, end) in one of two ways. If none has shared vertices, their triangles are
// pooled, sorted by mean z' and drawn without the depth buffer. If one does, its vertices stay in
// a retained buffer and cannot be sorted, so the whole run goes through the depth buffer in list
// order.
void draw_shared_run(GuiRenderer& r, const GuiDrawList& list, std::size_t start, std::size_t end,
                     const GuiViewProjection* camera) {
    GuiRenderer::FrameScratch& f = *r.scratch;
    std::vector<GuiDeviceVertex>& v = r.frame_vertices;
    bool any_shared = false;
    for (std::size_t i = start; i < end; ++i) {
        // The check covers batches up to the first offender before a vertex of this run is
        // appended, so a rejected run leaves no partial draws of its own.
        if (list.batches[i].perspective)
            throw std::runtime_error("003836b0 batch under a perspective camera record");
        any_shared = any_shared || list.batches[i].shared_vertices != nullptr;
    }
    if (!any_shared) {
        // These vectors live in the scratch state so that their capacity carries over from one run
        // to the next.
        std::vector<GuiSortedTriangle>& sorted = f.sorted;
        std::vector<GuiDeviceVertex>& out = f.triangles;
        sorted.clear();
        for (std::size_t i = start; i < end; ++i) {
            const GuiBatch& b = list.batches[i];
            out.clear();
            gui_triangles(b, camera, out);
            const auto [texture, linear] = batch_texture(r, b);
            for (std::size_t t = 0; t + 2 < out.size(); t += 3) {
                // The key reads b.vertices at the index used for out, which relies on
                // gui_triangles emitting one vertex per source vertex, in order. Depths 300, 600
                // and 900 give the key 600.
                const float key = (depth_of(b, b.vertices[t]) + depth_of(b, b.vertices[t + 1]) +
                                   depth_of(b, b.vertices[t + 2])) /
                                  3.0f;
                sorted.push_back({key, {out[t], out[t + 1], out[t + 2]}, texture, linear, i});
            }
        }
        // Larger keys are drawn first. The sort must be stable: triangles of equal depth, common
        // in flat screens, keep their list order. Keys 600, 200, 600 are drawn as first, third,
        // second.
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [](const GuiSortedTriangle& a, const GuiSortedTriangle& b) { return a.key > b.key; });
        // Neighbours after sorting can come from different batches, so layout, texture and
        // filtering are set again for each triangle.
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            note_layout(f, list.batches[sorted[k].batch]);
            // add_draw receives a start index and no count, so the index is taken before the
            // insertion and the new vertices must be the last ones in the vector.
            const std::uint64_t first = v.size();
            v.insert(v.end(), sorted[k].vertices.begin(), sorted[k].vertices.end());
            add_draw(r, sorted[k].texture, false, sorted[k].linear, first, true);
        }
        return;
    }
    // The first call that is really recorded clears the depth buffer. Empty batches leave the loop
    // body before the flag is used, so an empty first batch passes the clear on to the second.
    bool pending = true;
    for (std::size_t i = start; i < end; ++i) {
        const GuiBatch& b = list.batches[i];
        note_layout(f, b);
        const auto [texture, linear] = batch_texture(r, b);
        GuiDrawCall call;
        call.texture = texture;
        call.linear = linear;
        call.wrap = true;
        call.depth = true;
        call.anchor = b.anchor;
        if (b.shared_vertices) {
            // The retained vertices do not enter frame_vertices, so the call names its own buffer
            // and draws it from the start.
            const auto [buffer, count] = retain_vertices(r, b);
            if (count == 0) continue;
            call.count = static_cast<std::uint32_t>(count);
            call.buffer = buffer;
        } else {
            const std::uint64_t first = v.size();
            gui_triangles(b, camera, v);
            if (v.size() == first) continue;
            // Replaces the depths from gui_triangles with the scale used by retain_vertices, so
            // that both sorts of batch compare correctly in one depth buffer. z' = -16384 becomes
            // 0.25.
            for (std::uint64_t k = first; k < v.size(); ++k) {
                v[k].depth = depth_of(b, b.vertices[k - first]) * kSharedDepthScale + 0.5f;
                v[k].w = 1;
            }
            call.first = static_cast<std::uint32_t>(first);
            call.count = static_cast<std::uint32_t>(v.size() - first);
            // Registers the vertex range and its anchor before apply_wide_layout runs. Retained
            // batches get no entry, as record_frame applies their anchor through the viewport.
            if (f.wide) f.groups.push_back({first, v.size(), b.anchor, 0, 0, 1, 0, false});
        }
        call.clear_depth = pending;
        pending = false;
        f.draws.push_back(call);
    }
}

// Translates the scratch draw calls into r.commands. It must run after the upload, because it
// takes the address of the vertex buffer, which the upload may have replaced.
void record_frame(GuiRenderer& r, gfx::Texture& target, std::uint32_t width, std::uint32_t height) {
    GuiRenderer::FrameScratch& f = *r.scratch;
    gfx::CommandList& list = r.commands;
    const std::array<float, 4> narrow = gui_viewport(r, width, height);
    const std::array<float, 4> full{0, 0, float(width), float(height)};
    gfx::Texture* const targets[] = {&target};
    const std::uint32_t layers[] = {0};
    gfx::record_set_targets(list, targets, layers, nullptr);
    gfx::record_set_raster(list, r.raster.get());
    gfx::record_set_depth(list, r.gui_depth_state.get());
    gfx::record_set_program(list, kGuiProgram);
    // Without frame vertices there may be no frame buffer yet. bound then stays null and the first
    // retained draw binds its own buffer.
    gfx::Buffer* bound = nullptr;
    if (!r.frame_vertices.empty()) {
        bound = r.vertex_buffer.get();
        gfx::record_set_vertex_buffer(list, bound, kStride);
    }
    // Bindings are recorded only when they change: a back end may end its
    // render pass on a change of targets.
    std::array<float, 4> last_view{-1, -1, -1, -1};
    // Null and false are also valid states, so these start values cannot show that nothing is set
    // yet; first_call forces the first draw to record its state.
    bool last_depth = false;
    gfx::BlendState* last_blend = nullptr;
    gfx::SamplerState* last_sampler = nullptr;
    gfx::Texture* last_texture = nullptr;
    bool first_call = true;
    for (const GuiDrawCall& call : f.draws) {
        gfx::Buffer* buffer = call.buffer ? call.buffer : r.vertex_buffer.get();
        if (buffer != bound) {
            gfx::record_set_vertex_buffer(list, buffer, kStride);
            bound = buffer;
        }
        std::array<float, 4> view = narrow;
        // Vertices in a retained buffer are not edited per frame, so an anchored batch is moved by
        // shifting its viewport. The GUI is 640 units wide: in a view 1440 pixels wide, an offset
        // of 80 moves it 180 pixels. Anchor 0 and unknown anchors stay in place.
        if (call.buffer && f.wide && !call.full_target) {
            const auto found = r.anchor_offsets.find(call.anchor);
            const float offset =
                call.anchor != 0 && found != r.anchor_offsets.end() ? found->second : 0.0f;
            view[0] += view[2] * offset / 640.0f;
        } else if (call.full_target || (f.wide && !call.ungrouped)) {
            view = full;
        }
        if (first_call || view != last_view)
            gfx::record_set_viewport(list, view[0], view[1], view[2], view[3]);
        if (call.depth) {
            // Created at the first draw that needs depth and again when the target size changes.
            // The size is fixed during the loop, so this happens at most once a frame. If creation
            // throws, the pointer stays null and the next frame tries again.
            if (!r.depth_buffer || r.depth_width != width || r.depth_height != height) {
                r.depth_buffer.reset();
                gfx::TextureDesc desc;
                desc.width = width;
                desc.height = height;
                desc.format = gfx::format_d24s8;
                desc.usage = gfx::usage_default;
                desc.bind = gfx::bind_depth;
                gfx::TextureLabels labels;
                labels.create = "Create GUI depth buffer";
                labels.depth_view = "Create GUI depth view";
                r.depth_buffer = r.device->create_texture(desc, nullptr, labels);
                r.depth_width = width;
                r.depth_height = height;
            }
            // Starting from 1.0 keeps the depths of an earlier run from hiding parts of this one.
            if (call.clear_depth)
                gfx::record_clear_depth(list, *r.depth_buffer, true, 1.0f, false, 0);
            if (first_call || !last_depth) {
                gfx::record_set_targets(list, targets, layers, r.depth_buffer.get());
                gfx::record_set_depth(list, r.figure_depth_state.get());
            }
        } else if (first_call || last_depth) {
            gfx::record_set_targets(list, targets, layers, nullptr);
            gfx::record_set_depth(list, r.gui_depth_state.get());
        }
        gfx::BlendState* blend = call.opaque ? r.opaque_blend.get() : r.gui_blend.get();
        if (first_call || blend != last_blend) gfx::record_set_blend(list, blend);
        // The order of the tests matters: figure wins over wrap, and linear counts when both are
        // off.
        gfx::SamplerState* sampler = call.figure   ? r.figure_sampler.get()
                                     : call.wrap   ? r.wrap_sampler.get()
                                     : call.linear ? r.linear_sampler.get()
                                                   : r.point_sampler.get();
        if (first_call || sampler != last_sampler) gfx::record_set_sampler(list, 0, sampler);
        if (first_call || call.texture != last_texture) {
            gfx::Texture* const textures[] = {call.texture};
            gfx::record_set_textures(list, 0, textures);
        }
        gfx::record_draw(list, call.count, call.first);
        last_view = view;
        last_depth = call.depth;
        last_blend = blend;
        last_sampler = sampler;
        last_texture = call.texture;
        first_call = false;
    }
    // Releases the last texture and the depth buffer and restores the full viewport, so that later
    // work can render to that texture and starts from a known state.
    gfx::Texture* const none[] = {nullptr};
    gfx::record_set_textures(list, 0, none);
    gfx::record_set_targets(list, targets, layers, nullptr);
    gfx::record_set_depth(list, r.gui_depth_state.get());
    gfx::record_set_viewport(list, full[0], full[1], full[2], full[3]);
}

// Appends vertices and draw calls for the list, choosing the path by each batch's flush. Figure
// and shared batches are taken as whole runs and move i themselves; lines, sprites and triangles
// are handled singly and reach the increment at the end.
void draw_batches(GuiRenderer& r, const GuiDrawList& list, std::uint32_t width,
                  std::uint32_t height, const GuiViewProjection* camera) {
    GuiRenderer::FrameScratch& f = *r.scratch;
    std::vector<GuiDeviceVertex>& v = r.frame_vertices;
    float covered = 0;
    for (std::size_t i = 0; i < list.batches.size();) {
        const GuiBatch& b = list.batches[i];
        if (is_figure_batch(b.flush)) {
            const std::size_t end = run_end(list, i);
            // Both flags are scratch state in force while the run's draws are added. They are
            // reset after the loop so that later batches are not taken for part of the figure.
            f.figure_run = true;
            f.pending_clear = true;
            for (; i < end; ++i) {
                const GuiBatch& fb = list.batches[i];
                note_layout(f, fb);
                const std::uint64_t first = v.size();
                gui_triangles(fb, camera, v, &r.index_cache);
                const auto [texture, linear] = batch_texture(r, fb);
                add_draw(r, texture, false, linear, first, false);
            }
            f.figure_run = false;
            f.pending_clear = false;
            continue;
        }
        if (b.flush == kGuiSharedFlush) {
            const std::size_t end = run_end(list, i);
            draw_shared_run(r, list, i, end, camera);
            i = end;
            continue;
        }
        note_layout(f, b);
        const std::uint64_t first = v.size();
        if (b.flush == kGuiLineFlush) {
            gui_line_triangles(b, v);
            add_draw(r, r.untextured_texture.get(), false, true, first, false);
        } else if (!is_triangle_batch(b.flush)) {
            f.rectangles.clear();
            sprite_rectangles(b, f.rectangles);
            for (const SpriteRectangle& rect : f.rectangles) append_sprite_vertices(rect, v);
            gfx::Texture* texture = r.slot_view(b.slot);
            // Subtitle sprites follow the filter flag of their batch; other sprites are filtered
            // regardless of it.
            const bool linear = b.flush != kSubtitleDraw || filtered(b);
            add_draw(r, texture, false, linear, first, false);
            mirror_sides(r, b, first, width, height, texture, false, linear);
        } else {
            gui_triangles(b, camera, v);
            // Bounding box of the new vertices. With no vertices the limits stay inverted, so the
            // full-screen and width tests below fail.
            float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
            for (std::uint64_t k = first; k < v.size(); ++k) {
                x0 = std::min(x0, v[k].x);
                x1 = std::max(x1, v[k].x);
                y0 = std::min(y0, v[k].y);
                y1 = std::max(y1, v[k].y);
            }
            const bool flat = !b.perspective && !b.own_clip;
            bool fill = false;
            // An untextured flat batch whose box covers the field, -320..320 by -224..224, counts
            // as a full-screen fill. In a wide frame it gets its own layout kind, otherwise the
            // call is sent to the full viewport.
            if (r.wide_layout && (f.wide || r.count_full_screen_always) && !textured(b) && flat &&
                x0 <= -320 && x1 >= 320 && y0 <= -224 && y1 >= 224) {
                fill = true;
                if (f.wide)
                    f.batch.kind = 3;
                else
                    f.batch.full_target = true;
                ++r.full_screen_fills;
            }
            // Adds up the heights, cut to the field, of flat textured batches at least 624 units
            // wide. Two strips from -224 to 0 and from 0 to 224 add up to 448.
            if (f.wide && textured(b) && flat && b.anchor == 0 && !b.picture && x0 <= -312 &&
                x1 >= 312)
                covered += std::min(y1, 224.0f) - std::max(y0, -224.0f);
            const auto [texture, linear] = batch_texture(r, b);
            const bool opaque = (b.flags & kGuiOpaqueFlag) != 0;
            add_draw(r, texture, opaque, linear, first, false);
            if (!fill) mirror_sides(r, b, first, width, height, texture, opaque, linear);
        }
        ++i;
    }
    // 425.6 is 95 percent of the field's 448 units, so small gaps at the top or bottom still count
    // as full height.
    r.full_height_pictures = covered >= 425.6f;
}

}  // namespace

// Returns left, top, width and height of the GUI's area: the largest centred 4:3 rectangle, or the
// whole target when the wide layout is off, the aspect is stretched or a side is zero.
std::array<float, 4> gui_viewport(const GuiRenderer& r, std::uint32_t width, std::uint32_t height) {
    if (r.wide_layout && display_aspect() != kAspectStretch && width > 0 && height > 0) {
        const std::uint64_t w = width, h = height;
        // Wider than 4:3, so bars go left and right. Adding 3 before dividing by 6 rounds to
        // nearest: 1920x1080 gives width 1440 and left 240. The 64-bit values keep the products
        // from overflowing.
        if (h * 4 < w * 3) {
            const std::uint64_t w43 = (h * 8 + 3) / 6;
            return {float((w - w43) / 2), 0, float(w43), float(h)};
        }
        // 4:3 or taller, so bars go above and below: 1280x1024 gives height 960 and top 32.
        const std::uint64_t h43 = (w * 6 + 4) / 8;
        return {0, float((h - h43) / 2), float(w), float(h43)};
    }
    return {0, 0, float(width), float(height)};
}

// Copies the vertices into the shared dynamic buffer, which grows but does not shrink: with a
// minimum of 1536, counts of 600, 2000 and 900 give capacities of 1536, 2000 and 2000. Returns
// false on a lost device, and the caller must then skip its draw.
bool upload_vertices(GuiRenderer& r, const GuiDeviceVertex* vertices, std::uint64_t count,
                     std::uint64_t minimum, const char* label) {
    try {
        if (r.vertex_capacity < count || !r.vertex_buffer) {
            r.vertex_capacity = std::max(count, minimum);
            r.vertex_buffer.reset();
            gfx::BufferDesc desc;
            desc.size = r.vertex_capacity * kStride;
            desc.usage = gfx::usage_dynamic;
            desc.bind = gfx::bind_vertex;
            try {
                r.vertex_buffer =
                    r.device->create_buffer(desc, nullptr, "Create GUI vertex buffer");
            } catch (const DeviceLost&) {
                // Zero capacity matches the missing buffer, so the next upload with vertices
                // creates a new one.
                r.vertex_capacity = 0;
                return false;
            }
        }
        r.device->update_buffer(*r.vertex_buffer, vertices, count * kStride, label);
    } catch (const DeviceLost&) {
        return false;
    }
    return true;
}

// Returns a device buffer with the batch's shared vertices already transformed. It is rebuilt when
// the source, the matrix or the textured state differs from the last build, so an unchanged batch
// costs no upload.
std::pair<gfx::Buffer*, std::uint64_t> retain_vertices(GuiRenderer& r, const GuiBatch& b) {
    const std::vector<GuiVertex>& source = *b.shared_vertices;
    const std::uint64_t count = source.size();
    // Accepts one strip entry covering the whole source, in full triangles, with no vertices of
    // the batch's own and no clip: 6 shared vertices need strips {6}.
    if (count % 3 != 0 || b.strips.size() != 1 || b.strips[0] < 0 ||
        std::uint64_t(b.strips[0]) != count || !b.vertices.empty() || b.own_clip)
        throw std::runtime_error("003836b0 shared batch (132md7) of an unexpected shape");
    RetainedVertices& entry = r.retained[b.shared_vertices.get()];
    // Set before the cache test, so that a hit also counts as use and keeps the entry from being
    // dropped in draw_list.
    entry.last_use = r.retained_frame;
    if (entry.buffer && entry.source == b.shared_vertices && entry.matrix == b.matrix &&
        entry.textured == textured(b))
        return {entry.buffer.get(), entry.count};
    std::vector<GuiDeviceVertex> built(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const GuiVertex& s = source[i];
        const auto& m = b.matrix;
        const float w = s.x * m[3] + s.y * m[7] + s.z * m[11] + s.w * m[15];
        // x and y below are stored without a division by w, which is correct just for w = 1.
        if (w != 1.0f)
            throw std::runtime_error(
                "00371200 vertex with w != 1 (a projected IE node is not hosted)");
        GuiDeviceVertex& d = built[i];
        d.x = s.x * m[0] + s.y * m[4] + s.z * m[8] + s.w * m[12];
        d.y = s.x * m[1] + s.y * m[5] + s.z * m[9] + s.w * m[13];
        if (textured(b)) {
            // Source coordinates carry a bias of 2048: 2048.25 becomes 0.25.
            d.u = s.s - 2048.0f;
            d.v = s.t - 2048.0f;
        }
        d.r = gui_colour_channel(s.r);
        d.g = gui_colour_channel(s.g);
        d.b = gui_colour_channel(s.b);
        d.a = gui_colour_channel(s.a);
        d.depth = depth_of(b, s) * kSharedDepthScale + 0.5f;
        d.w = 1;
    }
    if (!entry.buffer || entry.capacity < count) {
        entry.buffer.reset();
        // Room for one triangle at least, so an empty source does not ask for a buffer of size
        // zero. The upload is then skipped, and the caller drops the draw on count 0.
        const std::uint64_t capacity = std::max<std::uint64_t>(count, 3);
        gfx::BufferDesc desc;
        desc.size = capacity * kStride;
        desc.usage = gfx::usage_dynamic;
        desc.bind = gfx::bind_vertex;
        entry.buffer = r.device->create_buffer(desc, nullptr, "Create GUI retained vertex buffer");
        entry.capacity = capacity;
    }
    if (count > 0)
        r.device->update_buffer(*entry.buffer, built.data(), count * kStride,
                                "Map GUI retained vertices");
    // Stored after the upload, so a build that throws is not mistaken for a finished one.
    entry.source = b.shared_vertices;
    entry.matrix = b.matrix;
    entry.textured = textured(b);
    entry.count = count;
    return {entry.buffer.get(), count};
}

void draw_list(GuiRenderer& r, const GuiDrawList& list, const std::shared_ptr<gfx::Texture>& target,
               std::uint32_t width, std::uint32_t height, const GuiViewProjection* camera) {
    if (r.device_unusable()) return;
    GuiRenderer::FrameScratch& f = *r.scratch;
    try {
        r.mirrored_triangles = 0;
        r.group_offsets.clear();
        r.frame_vertices.clear();
        f.draws.clear();
        f.groups.clear();
        // An earlier frame that threw inside a figure run can have left these set.
        f.figure_run = false;
        f.pending_clear = false;
        // Must be set before draw_batches, because note_layout and the batch paths read both
        // flags.
        f.wide = r.wide_layout && is_wide_view(width, height);
        f.groups_on = f.wide && r.groups_enabled;
        draw_batches(r, list, width, height, camera);
        // Leaves before the target is checked, so a list that draws nothing may come without a
        // target.
        if (f.draws.empty()) return;
        if (!target) throw std::runtime_error("GUI draw list without a render target");
        // The last point at which vertices can still be moved: the draws are complete and nothing
        // has been uploaded.
        if (f.wide) apply_wide_layout(r, width, height);
        if (!r.frame_vertices.empty() &&
            !upload_vertices(r, r.frame_vertices.data(), r.frame_vertices.size(), kMinimumVertices,
                             "Map GUI vertices"))
            return;
        r.commands.commands.clear();
        r.commands.payload.clear();
        record_frame(r, *target, width, height);
        r.device->execute(r.commands);
        // Runs after execute, because the commands refer to retained buffers by plain pointer. An
        // entry last used in frame 10 survives until 18 + 1 = 19 is reached, that is, through
        // eight frames without use.
        if (!r.retained.empty()) {
            ++r.retained_frame;
            std::erase_if(r.retained, [&](const auto& entry) {
                return entry.second.last_use + 8 < r.retained_frame;
            });
        }
    } catch (const DeviceLost&) {
        r.commands.commands.clear();
        r.commands.payload.clear();
    } catch (...) {
        r.commands.commands.clear();
        r.commands.payload.clear();
        throw;
    }
}

}  // namespace tovik
