/*
 * Walks the node tree of an IE screen and turns the faces it meets into batches of a GuiDrawList.
 * draw_ie_node draws a child node with elements once per shown element, through
 * draw_ie_node_elements, and another node once if it is active; both ways lead to draw_ie_strips,
 * which emits the node's batch and recurses into its children. IeDrawState carries matrix, flags,
 * texture slot and anchor down the tree, so resolve_ie_texture must set the flags before strips
 * are drawn, and pushes are matched by pops on normal return. Inconsistent data ends in an
 * exception.
 */
#include "ie_screen_draw.h"

#include <bit>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "console_address.h"
#include "console_float.h"
#include "zh_math.h"

namespace tovik {
namespace {

// These values just label error texts, except kStripFlush, which goes into the batch's flush
// field.
constexpr std::uint32_t kElementsCaller = 0x003ed3e4;
constexpr std::uint32_t kDrawableCaller = 0x003ed6e4;
constexpr std::uint32_t kSingleElementCaller = 0x003ecd98;
constexpr std::uint32_t kPushedElement = 0x003ecd60;
constexpr std::uint32_t kStripIndex = 0x003ed880;
constexpr std::uint32_t kTextOperand = 0x003e81c4;
constexpr std::uint32_t kBoundsHook = 0x003e8254;
constexpr std::uint32_t kBoundsOperand = 0x003e8264;
constexpr std::uint32_t kBoundsExtent = 0x003e8398;
constexpr std::uint32_t kDrawHook = 0x003e8784;
constexpr std::uint32_t kStripFlush = 0x00371200;
constexpr int kTrianglesPerStrip = 13;
constexpr float kByteUnit = 0.003921568f;  // 1/255 as the console keeps it

float ie_screen_draw_add(float a, float b) {
    return add_flush_denormal(a, b);
}
float ie_screen_draw_sub(float a, float b) {
    return sub_flush_denormal(a, b);
}
float ie_screen_draw_mul(float a, float b) {
    return mul_flush_denormal(a, b);
}

// The console's floats have no infinities or NaNs: an all-ones exponent
// stands for an operand it would have misread.
bool exponent_255(float x) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0x7F800000u;
}

ConsoleMatrix to_console(const IeMatrix& m) {
    ConsoleMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = m[r][c];
    return out;
}

// Must match one earlier push. The level left behind keeps its old contents, which the next push
// overwrites.
void pop(IeDrawState& state) {
    --state.depth;
    state.matrix_dirty = 1;
}

std::string named(const char* before, const std::string& name, const char* after) {
    return std::string(before) + name + after;
}

// Per thread and only ever grown: a node's colours and texture coordinates
// after the multiplier and the texture offset and scale.
thread_local std::vector<std::array<float, 4>> colour_scratch;
thread_local std::vector<std::array<float, 2>> uv_scratch;

// The node lists a draw walks, copied first because drawing may start or
// remove elements: kept on one per-thread stack that nested draws grow and
// shrink, so that a steady frame allocates nothing.
thread_local std::vector<std::int32_t> walk_stack;

// Copies `indices` onto the walk stack for the life of the object.
class WalkCopy {
public:
    // Copies nest like the calls that own them: the destructor cuts the stack back to its own
    // start, so they have to be destroyed in reverse order of creation.
    explicit WalkCopy(const std::vector<std::int32_t>& indices)
        : start_(walk_stack.size()), size_(indices.size()) {
        walk_stack.insert(walk_stack.end(), indices.begin(), indices.end());
    }
    ~WalkCopy() { walk_stack.resize(start_); }
    WalkCopy(const WalkCopy&) = delete;
    WalkCopy& operator=(const WalkCopy&) = delete;
    std::size_t size() const { return size_; }
    // Read afresh each time: nested draws may move the stack's storage.
    std::int32_t operator[](std::size_t i) const { return walk_stack[start_ + i]; }

private:
    std::size_t start_;
    std::size_t size_;
};

}  // namespace

void throw_ie_draw_error(std::uint32_t address, const std::string& text) {
    throw std::runtime_error("IE draw " + hex8(address) + ": " + text);
}

// Passes the operands on in swapped order. The callers here give the matrix that acts on the
// vertices first as `a`, as in zh_matrix_product(scale, placed).
ConsoleMatrix zh_matrix_product(const ConsoleMatrix& a, const ConsoleMatrix& b) {
    return multiply_matrices_flushed(b, a);
}

// With row vectors this turns about x first, then y, then z. The grouping of the products is part
// of the result, since each step rounds and flushes by itself.
ConsoleMatrix ie_rotation_matrix(const std::array<float, 3>& angles) {
    const float cx = zh_math::cosf(angles[0]), sx = zh_math::sinf(angles[0]);
    const float cy = zh_math::cosf(angles[1]), sy = zh_math::sinf(angles[1]);
    const float cz = zh_math::cosf(angles[2]), sz = zh_math::sinf(angles[2]);
    return {ie_screen_draw_mul(cz, cy),
            ie_screen_draw_mul(sz, cy),
            -sy,
            0.0f,
            ie_screen_draw_sub(ie_screen_draw_mul(ie_screen_draw_mul(cz, sx), sy),
                               ie_screen_draw_mul(sz, cx)),
            ie_screen_draw_add(ie_screen_draw_mul(ie_screen_draw_mul(sz, sx), sy),
                               ie_screen_draw_mul(cz, cx)),
            ie_screen_draw_mul(cy, sx),
            0.0f,
            ie_screen_draw_add(ie_screen_draw_mul(ie_screen_draw_mul(cz, cx), sy),
                               ie_screen_draw_mul(sz, sx)),
            ie_screen_draw_sub(ie_screen_draw_mul(ie_screen_draw_mul(sz, cx), sy),
                               ie_screen_draw_mul(cz, sx)),
            ie_screen_draw_mul(cy, cx),
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            1.0f};
}

// Returns the new flags word, which the callers store in state.flags. For a textured node it also
// records the slot and its mode, which draw_ie_strips looks up later.
std::int32_t resolve_ie_texture(IeDrawState& state, const IeNode& node, std::uint32_t address) {
    if (!node.texture_bound)
        throw_ie_draw_error(address,
                            named("node '", node.name, "' without a resolved texture slot (+18)"));
    // A negative texture means untextured: the result lacks 0x1, so draw_ie_strips writes no
    // texture coordinates. 0x204 is returned for a node that is not translucent and has a diffuse
    // alpha of exactly 1.
    if (node.texture < 0) {
        if (!node.translucency_known)
            throw_ie_draw_error(address, named("node '", node.name, "' without a resolved +63"));
        if (node.translucent) return 4;
        return node.diffuse[3] == 1.0f ? 0x204 : 4;
    }
    // Bit 5 (0x20) of a slot mode selects filtering.
    std::int32_t mode = 0x80;
    // This reads the flags left by what was drawn before. The values returned here all contain
    // 0x4, so once one is stored, the next textured node gets 0x120 unless the flags are changed
    // in between.
    if (state.flags & 0x4)
        mode = 0x120;
    else if (state.flags & 0x8)
        mode = 0x160;
    state.slot_modes[node.texture] = mode;
    state.texture_slot = node.texture;
    return 5;
}

// Changes the current level in place, so the caller must have pushed one first.
void apply_ie_node_matrix(IeDrawState& state, const IeNode& node) {
    ConsoleMatrix& top = state.top_matrix();
    // An absolute node drops the inherited matrix for the clip matrix. screen_space = 0 makes its
    // batches perspective until draw_ie_node sets it back to 1.
    if (node.absolute) {
        top = state.clip_matrix;
        state.screen_space = 0;
        state.clip_used = 1;
    }
    // With a clip matrix present, an absolute node's own matrix is left out; its rotation below
    // still applies.
    if (!(node.absolute && state.has_clip)) top = zh_matrix_product(to_console(node.matrix), top);
    if (node.rotation[0] != 0.0f || node.rotation[1] != 0.0f || node.rotation[2] != 0.0f)
        top = zh_matrix_product(ie_rotation_matrix(node.rotation), top);
}

// Leaves one pushed level behind, which draw_ie_node_elements pops at its end.
void apply_ie_element_transform(IeDrawState& state, IeScreen& screen, const IeElement& element) {
    const bool offset_first =
        screen.node(static_cast<std::int32_t>(element.node)).offset_order != 0;
    ConsoleMatrix& top = state.push_matrix();
    ConsoleMatrix t = kConsoleIdentity;
    // All four components are copied, so offset[3] replaces the 1 in the matrix's last corner.
    for (std::size_t k = 0; k < 4; ++k) t[12 + k] = element.offset[k];
    // The order decides the space of the offset: after the inherited matrix it is a plain shift in
    // the outer space, before it the offset is scaled and turned by that matrix.
    top = offset_first ? zh_matrix_product(top, t) : zh_matrix_product(t, top);
    const ConsoleMatrix e = to_console(element.matrix);
    if (e != kConsoleIdentity) top = zh_matrix_product(e, top);
}

void propagate_ie_colour(IeScreen& screen, std::int32_t node, const std::array<float, 4>& colour) {
    const WalkCopy children(screen.node(node).children);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const std::int32_t child = children[i];
        IeNode& c = screen.node(child);
        // A child with elements of its own is skipped with its whole subtree, because its colour
        // comes from those elements when it is drawn.
        if (!c.elements.empty()) continue;
        c.diffuse = colour;
        propagate_ie_colour(screen, child, colour);
    }
}

// Unlike propagate_ie_colour this includes the node itself. It also stops at children that have
// elements, which run on their own playheads. Nodes are looked up anew on each pass, so no
// reference is held across set_track_time.
void set_ie_subtree_time(IeScreen& screen, std::int32_t node, float time) {
    const std::size_t tracks = screen.node(node).tracks.size();
    for (std::size_t t = 0; t < tracks; ++t)
        if (screen.nodes[static_cast<std::size_t>(node)].tracks[t].kind == 0)
            screen.set_track_time(node, t, time);
    const WalkCopy children(screen.nodes[static_cast<std::size_t>(node)].children);
    for (std::size_t i = 0; i < children.size(); ++i)
        if (screen.node(children[i]).elements.empty())
            set_ie_subtree_time(screen, children[i], time);
}

void draw_ie_node(GuiDrawList& list, IeDrawState& state, IeScreen& screen, std::int32_t node) {
    if (node == state.band_node) {
        // The band's node is drawn as any other; its batches carry the band.
        struct Restore {
            IeDrawState& state;
            std::int32_t band_node;
            ~Restore() { state.band_node = band_node; }
        } restore{state, state.band_node};
        // Without this the call below would take the same branch again and never end. Restore puts
        // the node back even when drawing throws.
        state.band_node = -1;
        const std::size_t start = list.batches.size();
        draw_ie_node(list, state, screen, node);
        // Covers the batches of the whole subtree, since the children are drawn inside the call
        // above.
        for (std::size_t i = start; i < list.batches.size(); ++i) {
            list.batches[i].band_low = state.band[0];
            list.batches[i].band_high = state.band[1];
        }
        return;
    }
    const IeNode& n = screen.node(node);
    if (n.is_child && !n.elements.empty()) {
        state.push_matrix();
        apply_ie_node_matrix(state, n);
        // Copied: drawing an instance may start or remove elements.
        const WalkCopy elements(n.elements);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const IeElement element = screen.element(elements[i]);
            if (!element.shown) continue;
            // Looked up again for each element, because the drawing of the one before may have
            // changed the screen's nodes.
            const IeNode& current = screen.node(node);
            state.flags = resolve_ie_texture(state, current, kElementsCaller);
            draw_ie_node_elements(list, state, screen, node, element);
            const IeNode& after = screen.node(node);
            // The shift adds up on the node's own level, so instances line up one after another:
            // with next_offset (0, -20, 0) the third shown element sits 40 lower than the first.
            // Hidden elements leave no gap.
            if (after.has_next) {
                ConsoleMatrix& top = state.top_matrix();
                for (std::size_t k = 0; k < 3; ++k)
                    top[12 + k] = ie_screen_draw_add(top[12 + k], after.next_offset[k]);
                state.matrix_dirty = 1;
            }
        }
        if (screen.node(node).absolute) {
            state.screen_space = 1;
            state.clip_used = 1;
        }
        pop(state);
        return;
    }
    // An inactive node hides its children too, as they are drawn from draw_ie_strips.
    if (!n.active) return;
    state.flags = resolve_ie_texture(state, n, kDrawableCaller);
    state.push_matrix();
    apply_ie_node_matrix(state, n);
    // Copied because it is passed by reference through a call that can change the node's diffuse
    // colour.
    const std::array<float, 4> colour = n.diffuse;
    draw_ie_strips(list, state, screen, node, colour);
    if (screen.node(node).absolute) {
        state.screen_space = 1;
        state.clip_used = 1;
    }
    pop(state);
}

void draw_ie_node_elements(GuiDrawList& list, IeDrawState& state, IeScreen& screen,
                           std::int32_t node, const IeElement& element) {
    // Pushes the element's matrix level. The strips and the text below both use it, so the pop
    // comes last.
    apply_ie_element_transform(state, screen, element);
    std::array<float, 4> c{};
    for (std::size_t k = 0; k < 4; ++k)
        c[k] = ie_screen_draw_mul(static_cast<float>(element.colour[k]), kByteUnit);
    // Written into the nodes on each draw, because elements share the same child nodes and the
    // previous one left its colour and time there.
    propagate_ie_colour(screen, node, c);
    set_ie_subtree_time(screen, node, element.playhead.time);
    // Children received the element's bare colour, while the node's own faces get it times the
    // node's diffuse: a byte of 128 is about 0.502, and with a diffuse of 0.5 about 0.251.
    const std::array<float, 4> diffuse = screen.node(node).diffuse;
    std::array<float, 4> m{};
    for (std::size_t k = 0; k < 4; ++k) m[k] = ie_screen_draw_mul(c[k], diffuse[k]);
    draw_ie_strips(list, state, screen, node, m);

    const IeNode& n = screen.node(node);
    if (n.has_text_box && element.text_object >= 0) {
        const std::array<float, 4> corner = n.text_corner;
        const std::array<float, 4> far_corner = n.text_far_corner;
        IeTextObject& object = screen.text_object(element.text_object);
        // Text is not a batch, so it gets the tag of the anchored child being drawn through this
        // word.
        object.anchor_word = static_cast<std::uint32_t>(state.anchor);
        const ConsoleMatrix& top = state.top_matrix();
        if (exponent_255(top[12]) || exponent_255(top[13]) || exponent_255(top[14]) ||
            exponent_255(corner[0]) || exponent_255(corner[1]))
            throw_ie_draw_error(kTextOperand, "exponent-255 operand (the ZH has no Inf / NaN)");
        // Text at a z of 0 or less is put at the fixed place 1000, 1000 and keeps its colour.
        if (top[14] <= 0.0f) {
            object.x = 1000;
            object.y = 1000;
        } else {
            object.x = cvt_w_s(ie_screen_draw_add(corner[0], top[12]));
            object.y = cvt_w_s(ie_screen_draw_add(corner[1], top[13]));
            if (element.follows_screen_colour) object.set_colour(screen.text_colour);
        }
        if (element.bounds_id != 0)
            fit_ie_bounds(list, state, corner, far_corner, element.bounds_id);
    }
    pop(state);
}

void draw_ie_strips(GuiDrawList& list, IeDrawState& state, IeScreen& screen, std::int32_t node,
                    const std::array<float, 4>& multiplier) {
    const IeNode& n = screen.node(node);
    // A node without faces emits no batch but still has its children drawn below.
    if (!n.faces.empty()) {
        const bool textured = (state.flags & 0x1) != 0;
        GuiBatch batch = list.pop_batch();
        batch.flush = kStripFlush;
        batch.primitive[0] = textured ? 3u : 2u;
        batch.primitive[1] = textured ? 64u : 98u;
        // `strips` holds vertex counts; the last entry is the strip being filled.
        batch.strips.push_back(0);

        // One pair of buffers per thread is enough, because they are finished with before the
        // recursion into the children.
        colour_scratch.resize(n.colours.size());
        for (std::size_t k = 0; k < n.colours.size(); ++k)
            for (std::size_t ch = 0; ch < 4; ++ch)
                colour_scratch[k][ch] = ie_screen_draw_mul(
                    multiplier[ch],
                    div_flush_denormal(static_cast<float>(n.colours[k][ch]), 255.0f));
        // The offset is added first, then the result is scaled about 0.5, the middle of the
        // texture. A coordinate of 0.75 with offset 0.25 and scale 2 becomes (1.0 - 0.5) * 2 + 0.5
        // = 1.5.
        uv_scratch.resize(n.uvs.size());
        for (std::size_t k = 0; k < n.uvs.size(); ++k)
            for (std::size_t ch = 0; ch < 2; ++ch)
                uv_scratch[k][ch] = ie_screen_draw_add(
                    ie_screen_draw_mul(
                        ie_screen_draw_sub(ie_screen_draw_add(n.uv_offset[ch], n.uvs[k][ch]), 0.5f),
                        n.uv_scale[ch]),
                    0.5f);

        int in_strip = 0;
        // A face holds nine indices: three positions, then three texture coordinates, then three
        // colours.
        for (const auto& face : n.faces) {
            for (std::size_t corner = 0; corner < 3; ++corner) {
                const std::uint16_t p = face[corner];
                const std::uint16_t uv = face[3 + corner];
                const std::uint16_t col = face[6 + corner];
                if (p >= n.positions.size())
                    throw_ie_draw_error(kStripIndex,
                                        named("position index past +70 in node '", n.name, "'"));
                if (col >= colour_scratch.size())
                    throw_ie_draw_error(
                        kStripIndex,
                        named("colour index past the +68 scratch in node '", n.name, "'"));
                ++state.reserved_count;
                GuiVertex v;
                v.x = n.positions[p][0];
                v.y = n.positions[p][1];
                v.z = n.positions[p][2];
                v.w = 1.0f;
                // 128 stands for full colour: a byte of 255 with a multiplier of 0.5 gives 64.
                v.r = cvt_w_s(ie_screen_draw_mul(colour_scratch[col][0], 128.0f));
                v.g = cvt_w_s(ie_screen_draw_mul(colour_scratch[col][1], 128.0f));
                v.b = cvt_w_s(ie_screen_draw_mul(colour_scratch[col][2], 128.0f));
                v.a = cvt_w_s(ie_screen_draw_mul(colour_scratch[col][3], 128.0f));
                if (textured) {
                    // Checked just for textured nodes, since others never read the index and may
                    // have no coordinates at all.
                    if (uv >= uv_scratch.size())
                        throw_ie_draw_error(
                            kStripIndex,
                            named("uv index past the +66 scratch in node '", n.name, "'"));
                    v.s = ie_screen_draw_add(uv_scratch[uv][0], 2048.0f);
                    v.t = ie_screen_draw_add(uv_scratch[uv][1], 2048.0f);
                    v.extra_word = std::bit_cast<std::uint32_t>(1.0f);
                    v.extra_float = 0.0f;
                    state.batch_words = std::uint64_t{6} << 32;
                } else {
                    state.batch_words = std::uint64_t{2} << 32;
                }
                batch.vertices.push_back(v);
                ++batch.strips.back();
            }
            // A strip closes at 13 triangles, or 39 vertices. 27 triangles give counts of 39, 39
            // and 3; exactly 26 give 39, 39 and a trailing 0.
            if (++in_strip == kTrianglesPerStrip) {
                in_strip = 0;
                batch.strips.push_back(0);
            }
        }
        // Flags with a bit of 0x1400 keep the node's own batch out of the list; its children are
        // drawn all the same.
        if (batch.strips.front() > 0 && (state.flags & 0x1400) == 0) {
            batch.flags = static_cast<std::uint32_t>(state.flags);
            batch.slot = static_cast<std::uint32_t>(state.texture_slot);
            // The low word is 0, the high word 6 for a textured batch and 2 for an untextured one,
            // as set with the last vertex.
            batch.primitive[2] = static_cast<std::uint32_t>(state.batch_words);
            batch.primitive[3] = static_cast<std::uint32_t>(state.batch_words >> 32);
            batch.matrix = state.top_matrix();
            batch.perspective = state.screen_space == 0;
            if (textured) {
                // resolve_ie_texture must have recorded a mode for this slot; a textured batch
                // without one is an error.
                const auto mode = state.slot_modes.find(state.texture_slot);
                if (mode == state.slot_modes.end())
                    throw std::out_of_range("invalid map<K, T> key");
                batch.texture_flags = static_cast<std::uint32_t>(mode->second);
            }
            list.batches.push_back(std::move(batch));
        } else {
            list.spare.push_back(std::move(batch));  // keeps its storage for the next one
        }
    }

    const WalkCopy children(screen.node(node).children);
    // Each direct child of the anchor node gets its own tag from 1 upwards, stamped on the batches
    // its subtree adds. The test for 0 keeps an anchored subtree from being tagged a second time.
    // The anchor node's own batch, added above, gets no tag here.
    if (node == state.anchor_node && state.anchor == 0) {
        for (std::size_t d = 0; d < children.size(); ++d) {
            const auto tag = static_cast<std::int32_t>(d + 1);
            state.anchor = tag;
            const std::size_t start = list.batches.size();
            draw_ie_node(list, state, screen, children[d]);
            for (std::size_t i = start; i < list.batches.size(); ++i)
                list.batches[i].anchor = static_cast<std::uint32_t>(tag);
        }
        state.anchor = 0;
        return;
    }
    for (std::size_t i = 0; i < children.size(); ++i)
        draw_ie_node(list, state, screen, children[i]);
}

// Draws a hooked element so that the centre of its bounds falls on the centre of the text box, at
// one scale for the three axes.
void fit_ie_bounds(GuiDrawList& list, IeDrawState& state, const std::array<float, 4>& corner,
                   const std::array<float, 4>& far_corner, std::uint32_t bounds_id) {
    if (!state.element_bounds)
        throw_ie_draw_error(kBoundsHook, "element data +78 (its vtable +88 bounds)");
    const auto [lo, hi] = state.element_bounds(bounds_id);
    for (std::size_t k = 0; k < 4; ++k)
        if (exponent_255(lo[k]) || exponent_255(hi[k]))
            throw_ie_draw_error(kBoundsOperand,
                                "exponent-255 bounds operand (the ZH has no Inf / NaN)");
    // Bounds inverted in x mean there is nothing to draw; this comes before the extent test, which
    // throws.
    if (hi[0] < lo[0]) return;
    const float cx = ie_screen_draw_mul(ie_screen_draw_add(hi[0], lo[0]), 0.5f);
    const float cy = ie_screen_draw_mul(ie_screen_draw_add(hi[1], lo[1]), 0.5f);
    const float cz = ie_screen_draw_mul(ie_screen_draw_add(hi[2], lo[2]), 0.5f);
    const float dx = ie_screen_draw_sub(hi[0], lo[0]);
    const float dy = ie_screen_draw_sub(hi[1], lo[1]);
    if (dx == 0.0f || dy == 0.0f)
        throw_ie_draw_error(kBoundsExtent, "a zero bounds extent (the ZH's div.s by zero)");
    // The y difference is taken the other way round, because `corner` is the upper one. The
    // smaller ratio wins so that both directions fit: a box of 100 x 50 around bounds of 20 x 25
    // gives 5 and 2, so s = 2.
    const float sx = div_flush_denormal(ie_screen_draw_sub(far_corner[0], corner[0]), dx);
    const float sy = div_flush_denormal(ie_screen_draw_sub(corner[1], far_corner[1]), dy);
    const float s = sy < sx ? sy : sx;

    ConsoleMatrix& top = state.push_matrix();
    const float bx = ie_screen_draw_mul(ie_screen_draw_add(far_corner[0], corner[0]), 0.5f);
    const float by = ie_screen_draw_mul(ie_screen_draw_add(far_corner[1], corner[1]), 0.5f);
    const float bz = ie_screen_draw_mul(ie_screen_draw_add(far_corner[2], corner[2]), 0.5f);
    // Takes just the translation of the current matrix; its rotation and scale do not reach the
    // element. In x the bounds centre maps to cx * s + (bx + top[12] - cx * s), the box centre. z
    // is mirrored by the -1, which is why cz * s is added there.
    const ConsoleMatrix placed = {
        1.0f,
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        1.0f,
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        -1.0f,
        0.0f,
        ie_screen_draw_sub(ie_screen_draw_add(bx, top[12]), ie_screen_draw_mul(cx, s)),
        ie_screen_draw_sub(ie_screen_draw_add(by, top[13]), ie_screen_draw_mul(cy, s)),
        ie_screen_draw_add(ie_screen_draw_add(bz, top[14]), ie_screen_draw_mul(cz, s)),
        top[15]};
    const ConsoleMatrix scale = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    // Assigned after `placed` was built, as that still reads the translation from this level.
    top = zh_matrix_product(scale, placed);
    if (!state.element_draw)
        throw_ie_draw_error(kDrawHook, "element data +78 (its vtable +58 draw)");
    // The hook finds the fitted matrix on top of the stack and must leave the depth as it was, or
    // the pop below removes the wrong level.
    state.element_draw(list, state, bounds_id);
    pop(state);
}

// Draws one element under the matrix the caller left current; unlike draw_ie_node it does not
// apply the node's own matrix. A hidden element also returns 1, before the flags or `pushed` are
// looked at.
std::int32_t draw_ie_element(GuiDrawList& list, IeDrawState& state, IeScreen& screen,
                             std::int32_t node, std::int32_t element, std::int32_t pushed) {
    const IeElement record = screen.element(element);
    if (!record.shown) return 1;
    state.flags = resolve_ie_texture(state, screen.node(node), kSingleElementCaller);
    if (pushed != 0)
        throw_ie_draw_error(kPushedElement,
                            "a2 != 0 (node matrix pushed) is not reached by 00417340");
    draw_ie_node_elements(list, state, screen, node, record);
    return 1;
}

}  // namespace tovik
