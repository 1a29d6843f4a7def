/*
 * Checks recorded graphics commands against the resources and payload they refer to, and throws a
 * runtime_error naming the command kind at the first breach. check_command switches on the kind:
 * simple kinds are tested in place, while rectangle clears, updates and region copies go through
 * decoders that return a resolved struct. Those decoders do their own checking, so a caller that
 * wants the decoded form gets the same rules. Payload reads pass through one bounds check and
 * resource slots through one typed lookup. No state is kept between calls.
 */
#include "command_checks.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace tovik::gfx {
namespace {

// Indexed by the numeric value of CommandKind, so the order must follow the enumerators. A list
// that is too short still compiles and leaves null pointers at its end.
constexpr std::array<const char*, command_kind_count> kind_names = {
    "set_targets",   "set_viewport",      "clear_color",          "clear_depth",
    "clear_rects",   "set_raster",        "set_depth",            "set_blend",
    "set_program",   "set_vertex_buffer", "set_index_buffer",     "set_constant_buffers",
    "set_textures",  "set_sampler",       "update_buffer",        "update_texture",
    "draw",          "draw_indexed",      "copy_texture",         "copy_region",
    "flush",         "clear_state",
};

// The fault completes a sentence, so it starts with a verb and carries no full stop: "needs a
// texture in resources[0]" becomes "gfx: a clear_color command needs a texture in resources[0]."
[[noreturn]] void fail(CommandKind kind, const std::string& fault) {
    throw std::runtime_error(std::string("gfx: a ") + command_kind_name(kind) + " command " +
                             fault + ".");
}

// Goes through memcpy because a payload offset need not be a multiple of four, and reading through
// a cast pointer would break alignment and aliasing rules. The bytes are taken in the host's
// order, and the caller must have proved that four exist.
std::uint32_t read_u32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::int32_t read_i32(const std::uint8_t* bytes) {
    std::int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Has no range check of its own; typed_resource calls it after testing the slot.
const char* slot_name(std::size_t slot) {
    static constexpr const char* names[] = {"resources[0]", "resources[1]", "resources[2]",
                                            "resources[3]"};
    return names[slot];
}

// An empty slot gives null when optional and throws when required, so callers that pass true may
// dereference the result untested. A resource of the wrong type throws in both cases.
template <class T>
T* typed_resource(const Command& command, std::size_t slot, bool required, const char* what) {
    if (slot >= command.resources.size()) fail(command.kind, "names a resource slot beyond 3");
    Resource* resource = command.resources[slot];
    if (resource == nullptr) {
        if (required) fail(command.kind, std::string("needs a ") + what + " in " + slot_name(slot));
        return nullptr;
    }
    // Null was dealt with above, so a null here can only mean a type mismatch.
    T* typed = dynamic_cast<T*>(resource);
    if (typed == nullptr) {
        fail(command.kind, std::string("holds something other than a ") + what + " in " +
                               slot_name(slot));
    }
    return typed;
}

// Multiplies in 64 bits and caps the result: 65536 mips by 65536 layers would wrap to 0 in 32
// bits, and every index would then be refused.
std::uint32_t subresource_count(const TextureDesc& desc) {
    const std::uint64_t count = std::uint64_t{desc.mip_levels} * desc.array_layers;
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(count);
}

// The box must be non-inverted, lie within the mip's extent and span one
// depth slice; block-compressed boxes start on block edges.
void check_box(CommandKind kind, const TextureBox& box, const TextureDesc& desc,
               std::uint32_t mip, const char* which) {
    const std::uint32_t width = mip_extent(desc.width, mip);
    const std::uint32_t height = mip_extent(desc.height, mip);
    // Equal edges pass, so an empty box is legal. Settling the order first lets the next test look
    // at the far edges alone, and lets callers subtract near from far without wrapping.
    if (box.left > box.right || box.top > box.bottom || box.front > box.back) {
        fail(kind, std::string("has an inverted ") + which + " box");
    }
    if (box.right > width || box.bottom > height || box.back > 1) {
        fail(kind, std::string("has a ") + which + " box outside the texture");
    }
    const FormatLayout layout = format_layout(desc.format);
    // Far edges are not held to the block grid: with a block of 4, a box from 8 to 10 passes and
    // one from 6 to 8 fails.
    if (layout.block > 1 && (box.left % layout.block != 0 || box.top % layout.block != 0)) {
        fail(kind, std::string("has a ") + which + " box that does not start on a block edge");
    }
}

// The slot picks the entry in layers, so it must be the slot the texture came from. Layers count
// from 0: a texture with 6 accepts 0 to 5.
void check_layer(const Command& command, const Texture& texture, std::size_t slot) {
    if (command.layers[slot] >= texture.desc().array_layers) {
        fail(command.kind, std::string("names array layer ") +
                               std::to_string(command.layers[slot]) + " of a texture with " +
                               std::to_string(texture.desc().array_layers));
    }
}

// One shared bit is enough to pass, so the flag should be a single bit; a mask of several would
// not demand them all.
void check_bind(const Command& command, const Texture& texture, std::uint32_t flag,
                const char* role) {
    if ((texture.desc().bind & flag) == 0) {
        fail(command.kind, std::string("uses a texture made without the ") + role + " bind flag");
    }
}

void check_bind(const Command& command, const Buffer& buffer, std::uint32_t flag,
                const char* role) {
    if ((buffer.desc().bind & flag) == 0) {
        fail(command.kind, std::string("uses a buffer made without the ") + role + " bind flag");
    }
}

// Checks the run of slots that starts at a. The count limit also keeps the callers' loops inside
// the command's resources.
void check_slots(const Command& command, std::uint32_t slots) {
    if (command.count > 4) fail(command.kind, "binds more than 4 resources");
    // A start at or past the limit fails even with a count of 0, and testing it first keeps a huge
    // start from wrapping the sum back into range. With 4 slots, start 2 and count 2 pass, while
    // start 2 and count 3 fail.
    if (command.a >= slots || command.a + command.count > slots) {
        fail(command.kind, "binds slots beyond " + std::to_string(slots - 1));
    }
}

}  // namespace

// A value outside the table gives "unknown" instead of reading past the array.
const char* command_kind_name(CommandKind kind) {
    const auto code = static_cast<std::uint8_t>(kind);
    return code < command_kind_count ? kind_names[code] : "unknown";
}

// Returns a view into the list's payload, not a copy, so it must not outlive that storage or a
// reallocation of it. A size of 0 is allowed at any offset up to and including the payload's end.
std::span<const std::uint8_t> payload_bytes(const CommandList& list, std::uint32_t offset,
                                            std::uint64_t size, CommandKind kind) {
    // Widened before adding: offset 0xFFFFFFF0 plus 32 bytes would wrap to 16 in 32 bits and look
    // in range.
    const std::uint64_t end = std::uint64_t{offset} + size;
    if (offset > list.payload.size() || end > list.payload.size()) {
        fail(kind, "reads bytes " + std::to_string(offset) + " to " + std::to_string(end) +
                       " of a payload of " + std::to_string(list.payload.size()));
    }
    return {list.payload.data() + offset, static_cast<std::size_t>(size)};
}

// Proves only that the 24 bytes exist. Order and extent are left to check_box, because they depend
// on the texture and mip.
TextureBox payload_box(const CommandList& list, std::uint32_t offset, CommandKind kind) {
    const auto bytes = payload_bytes(list, offset, 24, kind);
    TextureBox box;
    box.left = read_u32(bytes.data());
    box.top = read_u32(bytes.data() + 4);
    box.front = read_u32(bytes.data() + 8);
    box.right = read_u32(bytes.data() + 12);
    box.bottom = read_u32(bytes.data() + 16);
    box.back = read_u32(bytes.data() + 20);
    return box;
}

Texture* command_texture(const Command& command, std::size_t slot, bool required) {
    return typed_resource<Texture>(command, slot, required, "texture");
}

Buffer* command_buffer(const Command& command, std::size_t slot, bool required) {
    return typed_resource<Buffer>(command, slot, required, "buffer");
}

// These specializations tie each state type to slot 0 and to its name in error messages. When the
// state is optional, null means that the slot was empty.
template <>
BlendState* command_state<BlendState>(const Command& command, bool required) {
    return typed_resource<BlendState>(command, 0, required, "blend state");
}
template <>
DepthState* command_state<DepthState>(const Command& command, bool required) {
    return typed_resource<DepthState>(command, 0, required, "depth state");
}
template <>
RasterState* command_state<RasterState>(const Command& command, bool required) {
    return typed_resource<RasterState>(command, 0, required, "raster state");
}
template <>
SamplerState* command_state<SamplerState>(const Command& command, bool required) {
    return typed_resource<SamplerState>(command, 0, required, "sampler state");
}

// Reads 16 bytes per rectangle, starting at payload offset d. Coordinates are signed and are not
// compared with the target's size. With a count of 0 nothing is read, yet d must still lie within
// the payload.
ClearRects clear_rects_of(const Command& command, const CommandList& list) {
    if (command.count > 2) fail(command.kind, "clears more than 2 rectangles");
    ClearRects result;
    result.count = command.count;
    const auto bytes = payload_bytes(list, command.d, std::uint64_t{command.count} * 16,
                                     command.kind);
    for (std::uint8_t i = 0; i < command.count; ++i) {
        const std::uint8_t* rect = bytes.data() + i * 16;
        result.rects[i] = {read_i32(rect), read_i32(rect + 4), read_i32(rect + 8),
                           read_i32(rect + 12)};
    }
    return result;
}

BufferUpdate buffer_update_of(const Command& command, const CommandList& list) {
    BufferUpdate update;
    update.buffer = command_buffer(command, 0, true);
    // Without the flag, d is ignored and the write starts at the beginning of the buffer.
    update.offset = (command.flags & update_at_offset_flag) ? command.d : 0;
    update.bytes = payload_bytes(list, command.b, command.c, command.kind);
    // A write may end exactly at the buffer's end: 16 bytes at offset 48 fit a buffer of 64, and
    // 17 do not.
    if (update.offset + command.c > update.buffer->desc().size) {
        fail(command.kind, "writes bytes " + std::to_string(update.offset) + " to " +
                               std::to_string(update.offset + command.c) +
                               " of a buffer of " + std::to_string(update.buffer->desc().size));
    }
    return update;
}

// Takes the box from offset e, the texels from offset b and the row pitch from c. The size of the
// texel data is not recorded; it is worked out from the box, the format and the pitch.
TextureUpdate texture_update_of(const Command& command, const CommandList& list) {
    TextureUpdate update;
    update.texture = command_texture(command, 0, true);
    const TextureDesc& desc = update.texture->desc();
    update.box = payload_box(list, command.e, command.kind);
    // The box is measured against mip 0. This has to precede the subtractions below, which would
    // wrap for an inverted box.
    check_box(command.kind, update.box, desc, 0, "destination");
    update.row_pitch = command.c;
    update.rows = format_rows(desc.format, update.box.bottom - update.box.top);
    update.row_bytes = format_row_bytes(desc.format, update.box.right - update.box.left);
    // An empty update is valid and is reported as 0 rows, whichever side is empty. Leaving here
    // also keeps rows - 1 below from wrapping. The texel offset is still checked, but the pitch is
    // not.
    if (update.rows == 0 || update.row_bytes == 0 || update.box.back == update.box.front) {
        update.rows = 0;
        update.texels = payload_bytes(list, command.b, 0, command.kind);
        return update;
    }
    // A single row never advances by the pitch, so any value is accepted then, even 0. With more
    // rows, a shorter pitch would make them overlap.
    if (update.rows > 1 && update.row_pitch < update.row_bytes) {
        fail(command.kind, "has a row pitch of " + std::to_string(update.row_pitch) +
                               " below the " + std::to_string(update.row_bytes) +
                               " bytes of a row");
    }
    // The last row needs no padding after it: 3 rows of 100 bytes at a pitch of 256 take 2 * 256 +
    // 100 = 612 bytes, not 768.
    const std::uint64_t size =
        std::uint64_t{update.rows - 1} * update.row_pitch + update.row_bytes;
    update.texels = payload_bytes(list, command.b, size, command.kind);
    return update;
}

// Slot 0 is the destination and slot 1 the source. The destination is given only as a point, and
// its size comes from the source box.
RegionCopy region_copy_of(const Command& command, const CommandList& list) {
    RegionCopy copy;
    copy.destination = command_texture(command, 0, true);
    copy.source = command_texture(command, 1, true);
    const TextureDesc& dst = copy.destination->desc();
    const TextureDesc& src = copy.source->desc();
    // With one format on both sides, the block size is the same too, so a single box size serves
    // both.
    if (dst.format != src.format) fail(command.kind, "copies between different formats");
    copy.destination_subresource = command.b;
    copy.source_subresource = command.e;
    // A texture with no mips has a count of 0 and is refused by these tests, so the remainders
    // below never divide by zero.
    if (copy.destination_subresource >= subresource_count(dst)) {
        fail(command.kind, "names a destination subresource the texture does not have");
    }
    if (copy.source_subresource >= subresource_count(src)) {
        fail(command.kind, "names a source subresource the texture does not have");
    }
    // Subresources run through the mips of one layer before the next: with 5 mips, index 7 is mip
    // 2 of layer 1. Extents depend on the mip alone.
    const std::uint32_t src_mip = copy.source_subresource % src.mip_levels;
    const std::uint32_t dst_mip = copy.destination_subresource % dst.mip_levels;
    if (command.flags & copy_box_flag) {
        copy.box = payload_box(list, command.a, command.kind);
        check_box(command.kind, copy.box, src, src_mip, "source");
    } else {
        // Without the flag, a is ignored and the whole source mip is copied.
        copy.box = {0, 0, 0, mip_extent(src.width, src_mip), mip_extent(src.height, src_mip), 1};
    }
    copy.x = command.c;
    copy.y = command.d;
    // Added in 64 bits so that a large x or y cannot wrap into range. Once both sums are within
    // the mip, narrowing them below loses nothing.
    const std::uint64_t right = std::uint64_t{copy.x} + (copy.box.right - copy.box.left);
    const std::uint64_t bottom = std::uint64_t{copy.y} + (copy.box.bottom - copy.box.top);
    if (right > mip_extent(dst.width, dst_mip) || bottom > mip_extent(dst.height, dst_mip)) {
        fail(command.kind, "has a destination box outside the texture");
    }
    // The extent is already proved, so what this second pass adds is the rule that x and y sit on
    // block edges.
    const TextureBox placed{copy.x, copy.y, 0, static_cast<std::uint32_t>(right),
                            static_cast<std::uint32_t>(bottom), 1};
    check_box(command.kind, placed, dst, dst_mip, "destination");
    return copy;
}

// Returns normally only when the command passes. The decoders' results are dropped here, as only
// their checks matter.
void check_command(const Command& command, const CommandList& list) {
    const CommandKind kind = command.kind;
    switch (kind) {
        // Colour targets fill slots from 0 and none may be empty below the count. Depth has the
        // fixed slot 2 and may be empty, so a count of 0 with depth alone is valid.
        case CommandKind::set_targets: {
            if (command.count > 2) fail(kind, "sets more than 2 colour targets");
            for (std::size_t i = 0; i < command.count; ++i) {
                const Texture* target = command_texture(command, i, true);
                check_bind(command, *target, bind_render_target, "render-target");
                check_layer(command, *target, i);
            }
            if (const Texture* depth = command_texture(command, 2, false)) {
                check_bind(command, *depth, bind_depth, "depth");
            }
            return;
        }
        // Accepted whatever their fields hold. Each command is judged alone, so whether a program
        // or buffers were set before a draw is not tested.
        case CommandKind::set_viewport:
        case CommandKind::draw:
        case CommandKind::draw_indexed:
        case CommandKind::flush:
        case CommandKind::clear_state:
            return;
        case CommandKind::clear_color: {
            const Texture* target = command_texture(command, 0, true);
            check_bind(command, *target, bind_render_target, "render-target");
            check_layer(command, *target, 0);
            return;
        }
        case CommandKind::clear_depth:
            check_bind(command, *command_texture(command, 0, true), bind_depth, "depth");
            return;
        case CommandKind::clear_rects:
            check_bind(command, *command_texture(command, 0, true), bind_render_target,
                       "render-target");
            clear_rects_of(command, list);
            return;
        // An empty slot passes for the state kinds; only a resource of another type is refused.
        case CommandKind::set_raster:
            command_state<RasterState>(command, false);
            return;
        case CommandKind::set_depth:
            command_state<DepthState>(command, false);
            return;
        case CommandKind::set_blend:
            command_state<BlendState>(command, false);
            return;
        case CommandKind::set_program:
            // Valid programs are 0 to 12, so this limit has to move when the set of programs
            // grows.
            if (command.program >= 13) fail(kind, "selects program " +
                                                      std::to_string(command.program) +
                                                      ", which does not exist");
            return;
        case CommandKind::set_vertex_buffer:
            if (const Buffer* buffer = command_buffer(command, 0, false)) {
                check_bind(command, *buffer, bind_vertex, "vertex");
            }
            return;
        case CommandKind::set_index_buffer:
            if (const Buffer* buffer = command_buffer(command, 0, false)) {
                check_bind(command, *buffer, bind_index, "index");
            }
            return;
        case CommandKind::set_constant_buffers:
            // Must run before the loop, since it caps the count at 4. Empty entries inside the
            // range are allowed and skip the bind check.
            check_slots(command, 4);
            for (std::size_t i = 0; i < command.count; ++i) {
                if (const Buffer* buffer = command_buffer(command, i, false)) {
                    check_bind(command, *buffer, bind_constant, "constant");
                }
            }
            return;
        case CommandKind::set_textures:
            check_slots(command, 4);
            for (std::size_t i = 0; i < command.count; ++i) {
                if (const Texture* texture = command_texture(command, i, false)) {
                    check_bind(command, *texture, bind_sampled, "sampled");
                }
            }
            return;
        case CommandKind::set_sampler:
            if (command.a > 1) fail(kind, "binds sampler slot " + std::to_string(command.a));
            command_state<SamplerState>(command, false);
            return;
        case CommandKind::update_buffer:
            buffer_update_of(command, list);
            return;
        case CommandKind::update_texture:
            texture_update_of(command, list);
            return;
        case CommandKind::copy_texture: {
            // A whole-texture copy carries no box or subresource, so size, layers, mips and format
            // must all agree. Bind flags may differ.
            const TextureDesc& dst = command_texture(command, 0, true)->desc();
            const TextureDesc& src = command_texture(command, 1, true)->desc();
            if (dst.width != src.width || dst.height != src.height ||
                dst.array_layers != src.array_layers || dst.mip_levels != src.mip_levels ||
                dst.format != src.format) {
                fail(kind, "copies between textures of different shapes");
            }
            return;
        }
        case CommandKind::copy_region:
            region_copy_of(command, list);
            return;
    }
    // Reached only by a value that matches no case, since each case returns or throws. With no
    // default label, a compiler that warns about unhandled enumerators can point out a newly added
    // kind.
    throw std::runtime_error("gfx: a command of unknown kind " +
                             std::to_string(static_cast<unsigned>(kind)) + " was recorded.");
}

}  // namespace tovik::gfx
