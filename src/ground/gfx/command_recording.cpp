/*
 * Turns each drawing call into one command record, with variable-sized data copied into the list's
 * payload and referred to by byte offset. The record functions start from a default record made by
 * add and fill in the fields of their kind; clear rectangles, buffer bytes, texels and boxes go
 * through append_payload first. Resources are kept as plain pointers and nothing is drawn here.
 * Merged indexed draws are the exception to one record per call: they may lengthen the list's last
 * record, under a process-wide switch.
 */
#include "command_recording.h"

#include <atomic>
#include <stdexcept>

namespace tovik::gfx {
namespace {

// The reference points into the list's command vector, so it holds only until the next record is
// pushed. Callers fill the record at once; fields they leave alone keep the defaults of Command.
Command& add(CommandList& list, CommandKind kind) {
    Command command;
    command.kind = kind;
    return list.push(command);
}

// Stores the box as six 32-bit values, 24 bytes, in the order left, top, front, right, bottom,
// back. Readers of the payload depend on this order.
std::uint32_t add_box(CommandList& list, const TextureBox& box) {
    const std::uint32_t values[6] = {box.left, box.top, box.front, box.right, box.bottom, box.back};
    return list.append_payload(values, sizeof values);
}

// The records hold small counts; a caller asking for more is a programming
// fault that would otherwise be silently cut.
void check_count(std::size_t count, std::size_t limit, const char* what) {
    if (count > limit) {
        throw std::runtime_error(std::string("gfx: at most ") + std::to_string(limit) + " " + what +
                                 " fit one command.");
    }
}

}  // namespace

void record_set_targets(CommandList& list, std::span<Texture* const> targets,
                        std::span<const std::uint32_t> layers, Texture* depth) {
    // Checked before the record is added, so a refused call leaves the list unchanged. Two is the
    // limit because layers has two entries and resource slot 2 is kept for the depth target.
    check_count(targets.size(), 2, "colour targets");
    Command& c = add(list, CommandKind::set_targets);
    c.count = static_cast<std::uint8_t>(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        c.resources[i] = targets[i];
        // Layers may be given for fewer targets than there are; the rest use layer 0.
        c.layers[i] = i < layers.size() ? layers[i] : 0;
    }
    c.resources[2] = depth;
}

void record_set_viewport(CommandList& list, float x, float y, float width, float height,
                         float min_depth, float max_depth) {
    Command& c = add(list, CommandKind::set_viewport);
    c.values = {x, y, width, height};
    c.min_depth = min_depth;
    c.max_depth = max_depth;
}

void record_clear_color(CommandList& list, Texture& target, std::uint32_t layer,
                        const std::array<float, 4>& colour) {
    Command& c = add(list, CommandKind::clear_color);
    c.resources[0] = &target;
    c.layers[0] = layer;
    c.values = colour;
}

void record_clear_depth(CommandList& list, Texture& target, bool clear_depth, float depth,
                        bool clear_stencil, std::uint8_t stencil) {
    Command& c = add(list, CommandKind::clear_depth);
    c.resources[0] = &target;
    // The flags alone say which parts to clear. Depth and stencil are stored either way, so a
    // value whose flag is clear means nothing.
    c.flags = static_cast<std::uint8_t>((clear_depth ? clear_depth_flag : 0) |
                                        (clear_stencil ? clear_stencil_flag : 0));
    c.values[0] = depth;
    c.b = stencil;
}

void record_clear_rects(CommandList& list, Texture& target, const std::array<float, 4>& colour,
                        std::span<const ClearRect> rects) {
    check_count(rects.size(), 2, "clear rectangles");
    std::int32_t values[8] = {};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        values[i * 4] = rects[i].left;
        values[i * 4 + 1] = rects[i].top;
        values[i * 4 + 2] = rects[i].right;
        values[i * 4 + 3] = rects[i].bottom;
    }
    // Each rectangle takes 16 bytes, so two take 32 and the second starts at d + 16. With no
    // rectangles nothing is appended and count stays 0, which stands for the whole target.
    const std::uint32_t offset = list.append_payload(values, rects.size() * 16);
    Command& c = add(list, CommandKind::clear_rects);
    c.resources[0] = &target;
    c.values = colour;
    c.count = static_cast<std::uint8_t>(rects.size());
    c.d = offset;
}

void record_set_raster(CommandList& list, RasterState* state) {
    add(list, CommandKind::set_raster).resources[0] = state;
}

void record_set_depth(CommandList& list, DepthState* state) {
    add(list, CommandKind::set_depth).resources[0] = state;
}

void record_set_blend(CommandList& list, BlendState* state, const float* factor) {
    Command& c = add(list, CommandKind::set_blend);
    c.resources[0] = state;
    // The factor must point to four floats, which are copied. Without one the flag stays clear and
    // values stay zero, so a reader must test the flag before using them.
    if (factor) {
        c.flags = blend_factor_flag;
        c.values = {factor[0], factor[1], factor[2], factor[3]};
    }
}

void record_set_program(CommandList& list, std::uint8_t program) {
    add(list, CommandKind::set_program).program = program;
}

void record_set_vertex_buffer(CommandList& list, Buffer* buffer, std::uint32_t stride,
                              std::uint32_t offset) {
    Command& c = add(list, CommandKind::set_vertex_buffer);
    c.resources[0] = buffer;
    c.b = stride;
    c.c = offset;
}

void record_set_index_buffer(CommandList& list, Buffer* buffer) {
    add(list, CommandKind::set_index_buffer).resources[0] = buffer;
}

void record_set_constant_buffers(CommandList& list, std::uint32_t first_slot,
                                 std::span<Buffer* const> buffers, std::uint8_t stages) {
    check_count(buffers.size(), 4, "constant buffers");
    Command& c = add(list, CommandKind::set_constant_buffers);
    c.a = first_slot;
    c.count = static_cast<std::uint8_t>(buffers.size());
    c.flags = stages;
    for (std::size_t i = 0; i < buffers.size(); ++i) c.resources[i] = buffers[i];
}

void record_set_textures(CommandList& list, std::uint32_t first_slot,
                         std::span<Texture* const> textures) {
    check_count(textures.size(), 4, "textures");
    Command& c = add(list, CommandKind::set_textures);
    c.a = first_slot;
    c.count = static_cast<std::uint8_t>(textures.size());
    for (std::size_t i = 0; i < textures.size(); ++i) c.resources[i] = textures[i];
}

void record_set_sampler(CommandList& list, std::uint32_t slot, SamplerState* sampler) {
    Command& c = add(list, CommandKind::set_sampler);
    c.a = slot;
    c.resources[0] = sampler;
}

void record_update_buffer(CommandList& list, Buffer& buffer, std::span<const std::uint8_t> bytes,
                          bool at_offset, std::uint32_t offset) {
    // The size is kept in a 32-bit field, so a larger one would be cut by the cast below.
    if (bytes.size() > 0xFFFFFFFFu) throw std::runtime_error("gfx: a buffer update beyond 4 GiB.");
    // The bytes are copied, so the caller may reuse its buffer right after the call. Appending
    // before the record is added means that a throw leaves no record without its data.
    const std::uint32_t at = list.append_payload(bytes);
    Command& c = add(list, CommandKind::update_buffer);
    c.resources[0] = &buffer;
    c.b = at;
    c.c = static_cast<std::uint32_t>(bytes.size());
    // Without at_offset the offset argument is ignored and d stays 0.
    if (at_offset) {
        c.flags = update_at_offset_flag;
        c.d = offset;
    }
}

void record_update_texture(CommandList& list, Texture& texture, const TextureBox& box,
                           std::span<const std::uint8_t> texels, std::uint32_t row_pitch) {
    // The box precedes the texels in the payload, each with its own offset: on an empty payload e
    // is 0 and b is 24.
    const std::uint32_t box_at = add_box(list, box);
    const std::uint32_t texels_at = list.append_payload(texels);
    Command& c = add(list, CommandKind::update_texture);
    c.resources[0] = &texture;
    c.b = texels_at;
    c.c = row_pitch;
    c.e = box_at;
}

void record_draw(CommandList& list, std::uint32_t vertices, std::uint32_t first_vertex) {
    Command& c = add(list, CommandKind::draw);
    c.b = vertices;
    c.c = first_vertex;
}

void record_draw_indexed(CommandList& list, std::uint32_t indices, std::uint32_t first_index) {
    Command& c = add(list, CommandKind::draw_indexed);
    c.b = indices;
    c.c = first_index;
}

namespace {
// Relaxed order is enough, as the flag publishes no other data.
std::atomic<bool> merge_switch{false};
}  // namespace

void set_draw_merge(bool on) { merge_switch.store(on, std::memory_order_relaxed); }

bool draw_merge() { return merge_switch.load(std::memory_order_relaxed); }

// Looks only at the very last record, so a state change or any other command in between prevents a
// merge and the drawing order is kept. Example: the last draw has c = 30 and b = 12, so it ends at
// 42; a new draw of 6 indices from 42 makes b = 18, while one from 45 gets its own record.
void record_draw_indexed_merged(CommandList& list, std::uint32_t indices,
                                std::uint32_t first_index) {
    if (draw_merge() && !list.commands.empty()) {
        Command& last = list.commands.back();
        // Multiples of three keep the triangle boundaries where separate draws would put them.
        // Both sums are taken in 64 bits, so a range that wraps past 32 bits neither looks
        // adjacent nor overflows the grown count.
        if (last.kind == CommandKind::draw_indexed && last.b != 0 && last.b % 3 == 0 &&
            indices % 3 == 0 && std::uint64_t{last.c} + last.b == first_index &&
            std::uint64_t{last.b} + indices <= 0xFFFFFFFFu) {
            last.b += indices;
            return;
        }
    }
    record_draw_indexed(list, indices, first_index);
}

void record_copy_texture(CommandList& list, Texture& destination, Texture& source) {
    Command& c = add(list, CommandKind::copy_texture);
    c.resources[0] = &destination;
    c.resources[1] = &source;
}

void record_copy_region(CommandList& list, Texture& destination,
                        std::uint32_t destination_subresource, std::uint32_t x, std::uint32_t y,
                        Texture& source, std::uint32_t source_subresource, const TextureBox* box) {
    // A null box gives offset 0, which is also a valid payload offset; copy_box_flag, not a, tells
    // whether a box was given.
    const std::uint32_t box_at = box ? add_box(list, *box) : 0;
    Command& c = add(list, CommandKind::copy_region);
    c.resources[0] = &destination;
    c.resources[1] = &source;
    c.b = destination_subresource;
    c.c = x;
    c.d = y;
    c.e = source_subresource;
    if (box) {
        c.flags = copy_box_flag;
        c.a = box_at;
    }
}

void record_flush(CommandList& list) { add(list, CommandKind::flush); }

void record_clear_state(CommandList& list) { add(list, CommandKind::clear_state); }

}  // namespace tovik::gfx
