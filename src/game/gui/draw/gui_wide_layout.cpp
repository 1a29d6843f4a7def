/*
 * Records a frame's draws and, in a wide frame, moves their vertices from 4:3 positions to their
 * final places. add_draw turns the vertices appended since `first` into a draw call and, in a wide
 * frame, mostly into a layout group holding the current batch's values too. apply_wide_layout
 * later derives offsets from those groups and rewrites x and y in place, so it must run after the
 * draws it should move, and once for them. mirror_sides appends reflected copies of a batch's
 * vertices and sends them through add_draw. The shared state is frame_vertices and the
 * FrameScratch, whose groups refer to vertices by index.
 */
#include "gui_wide_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "display_aspect.h"
#include "display_settings.h"

namespace tovik {

namespace {

constexpr float kEmptyLow = 1e30f;
constexpr std::uint32_t kPrivateGroupBit = 0x80000000u;

// Starts inside out, so the first point sets all four limits and merging an empty box changes
// nothing.
struct Bounds {
    float x0 = kEmptyLow, x1 = -kEmptyLow, y0 = kEmptyLow, y1 = -kEmptyLow;
    bool empty() const { return x0 > x1 || y0 > y1; }
    void merge(const Bounds& o) {
        x0 = std::min(x0, o.x0);
        x1 = std::max(x1, o.x1);
        y0 = std::min(y0, o.y0);
        y1 = std::max(y1, o.y1);
    }
};

// Projected bounds of a vertex range, over the vertices with w > 0.
Bounds range_bounds(const std::vector<GuiDeviceVertex>& v, std::uint64_t first, std::uint64_t end) {
    Bounds b;
    for (std::uint64_t i = first; i < end; ++i) {
        // Written as a negated test so that a NaN w is skipped as well; a range with no usable
        // vertex gives an empty box.
        if (!(v[i].w > 0)) continue;
        const float x = v[i].x / v[i].w, y = v[i].y / v[i].w;
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

// y grows upwards here. An empty box passes both band tests, since its limits are inverted, so
// qualifies checks empty() first.
bool is_top_band(const Bounds& b) {
    return b.y0 >= 168.0f;
}
bool is_bottom_band(const Bounds& b) {
    return b.y1 <= -165.0f;
}

// The whole box must lie in one band, be narrower than 360 and stay clear of both 4:3 side edges.
// x from -100 to 100 with y from 180 to 200 qualifies; the same box reaching x = 320 does not.
bool qualifies(const Bounds& b) {
    return !b.empty() && (is_top_band(b) || is_bottom_band(b)) && b.x1 - b.x0 < 360.0f &&
           b.x0 > -319.5f && b.x1 < 319.5f;
}

bool spread_candidate(const GuiLayoutGroup& g) {
    return g.group != 0 && g.anchor == 0 && g.kind == 0;
}

// Unites the boxes of the entries that share a group number. A group with nothing but empty boxes
// still gets an entry, which qualifies then refuses.
std::map<std::uint32_t, Bounds> group_bounds(const std::vector<GuiLayoutGroup>& groups,
                                             const std::vector<Bounds>& own) {
    std::map<std::uint32_t, Bounds> result;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (spread_candidate(groups[i])) result[groups[i].group].merge(own[i]);
    return result;
}

// Moves clusters of one band's groups outwards in proportion to their place.
void spread_band(bool top, const std::map<std::uint32_t, Bounds>& bounds, float half_width,
                 std::map<std::uint32_t, float>& offsets) {
    struct Entry {
        std::uint32_t group;
        float x0, x1;
    };
    std::vector<Entry> entries;
    for (const auto& [group, b] : bounds) {
        if (!qualifies(b) || (top ? !is_top_band(b) : !is_bottom_band(b))) continue;
        entries.push_back({group, b.x0, b.x1});
    }
    // Sorting by left edge lets the single sweep below find the clusters.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.x0 < b.x0; });
    for (std::size_t start = 0; start < entries.size();) {
        float largest = entries[start].x1;
        std::size_t end = start + 1;
        // Boxes less than 12 units apart join one cluster. The running maximum matters because a
        // wide early box can reach past later ones. With -200..-150, -140..-100 and 50..80, the
        // second joins (-140 < -138) and the third starts a new cluster (50 >= -88).
        while (end < entries.size() && entries[end].x0 < largest + 12.0f) {
            largest = std::max(largest, entries[end].x1);
            ++end;
        }
        // A bottom cluster moves in any case; a top cluster moves if at least one of its groups
        // still has a number without the private bit.
        bool moves = !top;
        for (std::size_t k = start; k < end && !moves; ++k)
            moves = (entries[k].group & kPrivateGroupBit) == 0;
        if (moves) {
            // One offset for the whole cluster keeps the spacing inside it. With a centre at -150
            // and a half width of 480 the factor is 0.5 and the offset -75; a centred cluster
            // stays put.
            const float offset =
                (entries[start].x0 + largest) / 2.0f * (half_width / 320.0f - 1.0f);
            for (std::size_t k = start; k < end; ++k) offsets[entries[k].group] = offset;
        }
        start = end;
    }
}

// A vertex of the mirroring source with its distance inside an edge.
struct Corner {
    GuiDeviceVertex v;
    float d = 0;
};

// Mixes x and y linearly and sets w to 1 and depth to 0, so it is right just for vertices with w =
// 1, which mirror_sides checks beforehand.
GuiDeviceVertex lerp(const GuiDeviceVertex& a, const GuiDeviceVertex& b, float t) {
    auto mix = [t](float p, float q) { return p + (q - p) * t; };
    GuiDeviceVertex r;
    r.x = mix(a.x, b.x);
    r.y = mix(a.y, b.y);
    r.u = mix(a.u, b.u);
    r.v = mix(a.v, b.v);
    r.r = mix(a.r, b.r);
    r.g = mix(a.g, b.g);
    r.b = mix(a.b, b.b);
    r.a = mix(a.a, b.a);
    r.depth = 0;
    r.w = 1;
    return r;
}

// Clips a polygon to value(v) >= limit (keep_above) or <= limit.
void clip_polygon(const std::vector<GuiDeviceVertex>& in, std::vector<GuiDeviceVertex>& out,
                  float (*value)(const GuiDeviceVertex&, float), float param, float limit,
                  bool keep_above) {
    // The output is emptied before the input is read, so `in` and `out` must be different vectors.
    out.clear();
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const GuiDeviceVertex& a = in[i];
        const GuiDeviceVertex& b = in[(i + 1) % n];
        const float da = (value(a, param) - limit) * (keep_above ? 1.0f : -1.0f);
        const float db = (value(b, param) - limit) * (keep_above ? 1.0f : -1.0f);
        if (da >= 0) out.push_back(a);
        // The two ends lie on different sides, so da - db cannot be zero. With da = 3 and db = -1
        // the cut is at t = 0.75 from a to b.
        if ((da >= 0) != (db >= 0)) out.push_back(lerp(a, b, da / (da - db)));
    }
}

// g is -1 for the left edge and 1 for the right one; the result is positive inside the 4:3 area. x
// = 300 with g = 1 gives 20, and so does x = -300 with g = -1.
float inside_distance(const GuiDeviceVertex& v, float g) {
    return (v.x - 320.0f * g) * -g;
}
// The unused parameter gives it the signature clip_polygon takes.
float vertex_y(const GuiDeviceVertex& v, float) {
    return v.y;
}

// Step 3 of the mirroring: the reflected, repeated copies of every source
// triangle near the two edges, as triangles.
void mirror_triangles(const std::vector<GuiDeviceVertex>& source, float extra,
                      std::vector<GuiDeviceVertex>& out) {
    out.clear();
    // Scratch reused by every frame of this thread.
    thread_local std::vector<GuiDeviceVertex> triangle, clipped;
    for (std::size_t t = 0; t + 2 < source.size(); t += 3) {
        for (float g : {-1.0f, 1.0f}) {
            bool near = false;
            // A triangle counts when a corner is within half a unit of the edge or beyond it;
            // others have nothing to continue into the side area.
            for (int k = 0; k < 3; ++k) near = near || inside_distance(source[t + k], g) <= 0.5f;
            if (!near) continue;
            triangle.assign(source.begin() + t, source.begin() + t + 3);
            clip_polygon(triangle, clipped, inside_distance, g, 0.0f, true);
            if (clipped.size() < 3) continue;
            // j is the triangle's reach inwards from the edge and so the width of one copy.
            // Reaches under 0.5 are dropped, which also keeps the division below away from tiny
            // values.
            float j = 0;
            for (const GuiDeviceVertex& v : clipped) j = std::max(j, inside_distance(v, g));
            if (j < 0.5f) continue;
            // An extra width of 160 with j = 60 needs 3 copies; the last may run past the side
            // area. The cap of 64 bounds the vertices added for shallow triangles.
            const int copies = static_cast<int>(std::min(64.0f, std::ceil(extra / j)));
            for (int i = 1; i <= copies; ++i) {
                auto copied = [&](std::size_t k) {
                    GuiDeviceVertex v = clipped[k];
                    const float d = std::max(0.0f, inside_distance(v, g));
                    // Odd copies are reflected and even ones are not, so neighbours meet without a
                    // jump. For j = 60, d = 10 and g = 1 the copies lie at 330, 430 and 450, and
                    // the point with d = 60 lies at 380 in both copy 1 and copy 2.
                    v.x = i % 2 == 1 ? 320.0f * g + g * ((i - 1) * j + d)
                                     : 320.0f * g + g * (i * j - d);
                    v.depth = 0;
                    v.w = 1;
                    return v;
                };
                for (std::size_t k = 1; k + 1 < clipped.size(); ++k) {
                    out.push_back(copied(0));
                    out.push_back(copied(k));
                    out.push_back(copied(k + 1));
                }
            }
        }
    }
}

// Needs a convex polygon, which clipping a triangle yields. Four corners give 0 1 2 and 0 2 3;
// fewer than three give nothing.
void append_fan(const std::vector<GuiDeviceVertex>& polygon, std::vector<GuiDeviceVertex>& out) {
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        out.push_back(polygon[0]);
        out.push_back(polygon[k]);
        out.push_back(polygon[k + 1]);
    }
}

// The band's source: the rows outside the band as they are, the rows inside
// it with the texture coordinates of the band's nearer edge row.
void band_source(const std::vector<GuiDeviceVertex>& source, float low, float high,
                 std::vector<GuiDeviceVertex>& out) {
    out.clear();
    const float mid = (low + high) / 2.0f;
    thread_local std::vector<GuiDeviceVertex> triangle, part, piece, fan;
    for (std::size_t t = 0; t + 2 < source.size(); t += 3) {
        triangle.assign(source.begin() + t, source.begin() + t + 3);
        clip_polygon(triangle, part, vertex_y, 0, low, false);
        if (part.size() >= 3) append_fan(part, out);
        clip_polygon(triangle, part, vertex_y, 0, high, true);
        if (part.size() >= 3) append_fan(part, out);

        // The triangle's affine texture mapping u, v = f(x, y).
        const GuiDeviceVertex &a = triangle[0], &b = triangle[1], &c = triangle[2];
        // Twice the signed area. For a triangle of almost no area the mapping cannot be solved,
        // and its vertices keep their own texture coordinates.
        const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        const bool mappable = std::fabs(det) / 2.0f >= 1e-6f;
        auto texture_at = [&](GuiDeviceVertex& v, float y) {
            if (!mappable) return;
            // p and q are the weights of b and c at the vertex's own x but at row y. The mapping
            // is affine, so it also holds where that row lies outside the triangle. Colours are
            // not remapped.
            const float p = ((v.x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
            const float q = ((b.x - a.x) * (y - a.y) - (v.x - a.x) * (b.y - a.y)) / det;
            v.u = a.u + p * (b.u - a.u) + q * (c.u - a.u);
            v.v = a.v + p * (b.v - a.v) + q * (c.v - a.v);
        };
        // The upper half takes the texture of row `high`, the lower half that of row `low`. For a
        // band from -20 to 40 the rows 10 to 40 sample row 40, and the rows -20 to 10 sample row
        // -20.
        for (int half = 0; half < 2; ++half) {
            const float from = half == 0 ? mid : low, to = half == 0 ? high : mid;
            const float edge = half == 0 ? high : low;
            clip_polygon(triangle, part, vertex_y, 0, from, true);
            clip_polygon(part, piece, vertex_y, 0, to, false);
            if (piece.size() < 3) continue;
            fan.clear();
            append_fan(piece, fan);
            for (GuiDeviceVertex& v : fan) texture_at(v, edge);
            out.insert(out.end(), fan.begin(), fan.end());
        }
    }
}

}  // namespace

std::array<float, 4> gui_43_transform(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {1, 1, 0, 0};
    const std::int64_t w = width, h = height;
    // The 4:3 height for this width and the 4:3 width for this height, rounded in integers; 64
    // bits keep the products from overflowing. 1920 x 1080 gives w43 = 1440 and so sx = 0.75.
    const std::int64_t h43 = (w * 6 + 4) / 8, w43 = (h * 8 + 3) / 6;
    if (h * 4 >= w * 3) {
        // 0 when the bars split evenly, -1 when one pixel is left over, which shifts the picture
        // by half a pixel. The width case below works alike: width 1921 with w43 = 1440 gives 2 *
        // 240 - 481 = -1.
        const std::int64_t odd = 2 * ((h - h43) / 2) + h43 - h;
        return {1.0f, static_cast<float>(h43) / static_cast<float>(h), 0.0f,
                static_cast<float>(odd) * -224.0f / static_cast<float>(h)};
    }
    const std::int64_t odd = 2 * ((w - w43) / 2) + w43 - w;
    return {static_cast<float>(w43) / static_cast<float>(w), 1.0f,
            static_cast<float>(odd) * 320.0f / static_cast<float>(w), 0.0f};
}

void add_draw(GuiRenderer& r, gfx::Texture* texture, bool opaque, bool linear, std::uint64_t first,
              bool wrap) {
    GuiRenderer::FrameScratch& f = *r.scratch;
    const std::uint64_t end = r.frame_vertices.size();
    // Nothing was appended. A pending depth clear stays pending for the next draw.
    if (first == end) return;
    const GuiBatchLayout& b = f.batch;
    bool ungrouped = false;
    if (f.wide) {
        // These vertices get no layout group, so apply_wide_layout leaves them alone and the draw
        // is marked ungrouped instead.
        const bool no_group = b.anchor == 0 && !b.layout_element &&
                              ((b.kind == 0 && !f.groups_on) || (b.kind == 1 && b.fill == 1));
        if (no_group) {
            ungrouped = true;
        } else {
            f.groups.push_back({first, end, b.anchor, b.kind, b.picture_aspect, b.fill, b.group,
                                b.plain && texture != r.untextured_texture.get()});
        }
    }
    const bool depth = f.figure_run;
    // A pending clear needs a draw of its own to carry it. Otherwise the last draw is extended if
    // its states match and its vertices end exactly where these begin. The layout group above was
    // recorded separately, so merging loses no layout.
    if (!f.draws.empty() && !f.pending_clear) {
        GuiDrawCall& last = f.draws.back();
        if (last.buffer == nullptr && last.texture == texture && last.opaque == opaque &&
            last.linear == linear && last.wrap == wrap && last.depth == depth &&
            last.figure == depth && last.full_target == b.full_target &&
            last.ungrouped == ungrouped && std::uint64_t(last.first) + last.count == first) {
            last.count += static_cast<std::uint32_t>(end - first);
            return;
        }
    }
    GuiDrawCall call;
    call.first = static_cast<std::uint32_t>(first);
    call.count = static_cast<std::uint32_t>(end - first);
    call.texture = texture;
    call.opaque = opaque;
    call.linear = linear;
    call.wrap = wrap;
    call.depth = depth;
    call.figure = depth;
    call.clear_depth = f.pending_clear;
    call.full_target = b.full_target;
    call.ungrouped = ungrouped;
    f.draws.push_back(call);
    f.pending_clear = false;
}

void apply_wide_layout(GuiRenderer& r, std::uint32_t width, std::uint32_t height) {
    GuiRenderer::FrameScratch& f = *r.scratch;
    std::vector<GuiLayoutGroup>& groups = f.groups;
    std::vector<GuiDeviceVertex>& v = r.frame_vertices;
    const float half_width = gui_virtual_width(width, height);
    const auto [sx, sy, tx, ty] = gui_43_transform(width, height);

    // 1. Anchor offsets.
    const float margin =
        half_width - 320.0f -
        static_cast<float>(std::min(hud_margin(), 20)) * 2.0f * half_width / 100.0f;
    std::map<std::uint32_t, Bounds> anchor_bounds;
    for (const GuiLayoutGroup& g : groups) {
        if (g.anchor == 0 || (g.anchor & kFollowAnchorBit) != 0 || g.kind != 0) continue;
        const Bounds b = range_bounds(v, g.first, g.end);
        if (!b.empty()) anchor_bounds[g.anchor].merge(b);
    }
    std::map<std::uint32_t, float> anchors;
    for (const auto& [tag, b] : anchor_bounds) {
        // The tag's groups are judged by their common centre and share one offset, so an element
        // made of several batches stays together. A centre from -80 to 80 does not move.
        const float centre = (b.x0 + b.x1) / 2.0f;
        float offset = 0;
        if (margin > 0 && centre < -80.0f) offset = -margin;
        if (margin > 0 && centre > 80.0f) offset = margin;
        anchors[tag] = offset;
    }
    // A second pass, because the offset to follow must be known first. Following a tag that was
    // not measured gives 0.
    for (const GuiLayoutGroup& g : groups) {
        if ((g.anchor & kFollowAnchorBit) == 0) continue;
        const auto found = anchors.find(g.anchor & ~kFollowAnchorBit);
        anchors[g.anchor] = found == anchors.end() ? 0.0f : found->second;
    }

    // 2. Groups.
    std::map<std::uint32_t, float> group_offset_map;
    std::vector<bool> full_screen(groups.size(), false);
    if (f.groups_on) {
        std::vector<Bounds> own(groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i].kind == 0 && groups[i].anchor == 0)
                own[i] = range_bounds(v, groups[i].first, groups[i].end);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const GuiLayoutGroup& g = groups[i];
            if (!g.plain_textured || g.kind != 0 || g.anchor != 0) continue;
            Bounds u = own[i];
            // A background may be cut into tiles, so the boxes of its group are united before the
            // test; four quarter tiles then count as full screen. This must come before the
            // renumbering below, which changes group numbers.
            if (g.group != 0)
                for (std::size_t k = 0; k < groups.size(); ++k)
                    if (groups[k].plain_textured && groups[k].group == g.group &&
                        groups[k].kind == 0 && groups[k].anchor == 0)
                        u.merge(own[k]);
            full_screen[i] = u.x0 <= -312.0f && u.x1 >= 312.0f && u.y0 <= -212.8f && u.y1 >= 212.8f;
        }
        std::map<std::uint32_t, Bounds> bounds = group_bounds(groups, own);
        bool renumbered = false;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            GuiLayoutGroup& g = groups[i];
            if (!spread_candidate(g)) continue;
            // A member that fits a band leaves a group that as a whole does not, and gets a number
            // from its index: entry 5 becomes 0x80000005. `bounds` stays unchanged during the
            // loop, so the members are judged against the same union.
            if (!qualifies(bounds[g.group]) && qualifies(own[i])) {
                g.group = static_cast<std::uint32_t>(i) | kPrivateGroupBit;
                renumbered = true;
            }
        }
        // The groups that lost members have smaller boxes now and may qualify themselves.
        if (renumbered) bounds = group_bounds(groups, own);
        if (half_width > 320.0f) {
            spread_band(true, bounds, half_width, group_offset_map);
            spread_band(false, bounds, half_width, group_offset_map);
        }
    }

    // 3. Positions.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const GuiLayoutGroup& g = groups[i];
        // Kind 2 keeps its positions as they are.
        if (g.kind == 2) continue;
        float offset = 0;
        const auto anchor = anchors.find(g.anchor);
        if (g.anchor != 0 && anchor != anchors.end()) {
            offset = anchor->second;
        } else if (g.group != 0 && g.kind == 0) {
            const auto group = group_offset_map.find(g.group);
            if (group != group_offset_map.end()) offset = group->second;
        }
        for (std::uint64_t k = g.first; k < g.end; ++k) {
            GuiDeviceVertex& p = v[k];
            // Positions are still multiplied by w, so each shift below is multiplied by w too.
            const float x = p.x, y = p.y, w = p.w;
            if (full_screen[i] || (g.kind == 1 && g.fill == 2)) {
                p.x = x + tx * w;
                p.y = sy * y + ty * w;
            } else if (g.kind == 1 && g.fill == 0) {
                // x keeps the full width and y grows by the same ratio, so the picture keeps its
                // shape and overruns at top and bottom: at 1920 x 1080, y = 224 goes to about
                // 298.7.
                p.x = x + tx * w;
                p.y = sy * y / sx + ty * w;
            } else if (g.kind == 4) {
                // An aspect of 4/3 at 1920 x 1080 gives a = 0.75, which narrows x to 0.75 and
                // leaves y at 1 / 0.75 * 0.75 = 1.
                const float a = g.fill == 1
                                    ? std::min(1.0f, static_cast<float>(height) * g.picture_aspect /
                                                         static_cast<float>(width))
                                    : 1.0f;
                p.x = a * x + tx * w;
                p.y = ty * w + (g.fill == 2 ? g.picture_aspect * 0.75f * y * sy : sy * y / sx * a);
            } else if (g.kind == 3) {
                // Vertices on a 4:3 side edge go to the target's edge and the rest stay in place,
                // so the fill widens without moving its inner points.
                p.x = x >= 319.5f * w    ? 320.0f * w
                      : x <= -319.5f * w ? -320.0f * w
                                         : sx * x + tx * w;
                p.y = sy * y + ty * w;
            } else {
                // Offsets are in 4:3 units and so are added before scaling: x = -300 with offset
                // -60 and sx = 0.75 lands at -270.
                p.x = (x + offset * w) * sx + tx * w;
                p.y = sy * y + ty * w;
            }
        }
    }

    // 4. What the owner reads back.
    ++r.wide_layouts;
    r.anchor_offsets = anchors;
    r.group_offsets = group_offset_map;
}

void mirror_sides(GuiRenderer& r, const GuiBatch& batch, std::uint64_t first, std::uint32_t width,
                  std::uint32_t height, gfx::Texture* texture, bool opaque, bool linear) {
    GuiRenderer::FrameScratch& f = *r.scratch;
    if (!f.wide || !r.side_mirroring || f.groups_on || batch.perspective || batch.own_clip ||
        batch.anchor != 0 || batch.picture || batch.layout_element)
        return;
    std::vector<GuiDeviceVertex>& v = r.frame_vertices;
    if (first >= v.size()) return;
    // The reflection works on plain x and y, so one vertex with another w rules out the whole
    // batch.
    for (std::uint64_t k = first; k < v.size(); ++k)
        if (v[k].w != 1.0f) return;
    const float extra = gui_virtual_width(width, height) - 320.0f;
    if (extra <= 0) return;
    f.mirror_source.assign(v.begin() + static_cast<std::ptrdiff_t>(first), v.end());
    // The first pass shows whether anything touches an edge. If so and there is a band, the result
    // is replaced by copies of the banded source.
    mirror_triangles(f.mirror_source, extra, f.mirrored);
    if (batch.band_low < batch.band_high && !f.mirrored.empty()) {
        band_source(f.mirror_source, batch.band_low, batch.band_high, f.banded);
        mirror_triangles(f.banded, extra, f.mirrored);
    }
    if (f.mirrored.empty()) return;
    const std::uint64_t start = v.size();
    v.insert(v.end(), f.mirrored.begin(), f.mirrored.end());
    r.mirrored_triangles += f.mirrored.size() / 3;
    const GuiBatchLayout saved = f.batch;
    // Marking the copies as a layout element makes add_draw give them a group, so that
    // apply_wide_layout places them. The batch values are put back afterwards.
    f.batch.layout_element = true;
    f.batch.group = 0;
    add_draw(r, texture, opaque, linear, start, false);
    f.batch = saved;
}

}  // namespace tovik
