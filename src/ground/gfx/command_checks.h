#pragma once
// The one place where a command record is checked before a device acts on
// it. Records come from renderers written against the interface, and their
// counts, slots, offsets and resource pointers are never trusted: every back
// end (and the recording device) validates a record here and reads its
// payload only through these accessors, so a bad record is a clear error and
// never a read outside the payload or a call on the wrong kind of resource.

#include <array>
#include <cstdint>
#include <span>

#include "command_list.h"
#include "gfx_resources.h"

namespace tovik::gfx {

// "set_targets", ... ; "unknown" for codes above 21.
const char* command_kind_name(CommandKind kind);

// A box of texels, right/bottom/back exclusive.
struct TextureBox {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t front = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    std::uint32_t back = 0;
};

struct ClearRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct ClearRects {
    std::uint8_t count = 0;  // 0 clears the whole target
    std::array<ClearRect, 2> rects{};
};

struct BufferUpdate {
    Buffer* buffer = nullptr;
    std::uint64_t offset = 0;  // byte offset in the buffer
    std::span<const std::uint8_t> bytes;
};

struct TextureUpdate {
    Texture* texture = nullptr;
    TextureBox box;
    std::uint32_t row_pitch = 0;
    std::uint32_t rows = 0;       // rows of texels, or of blocks
    std::uint64_t row_bytes = 0;  // bytes a row of the box holds
    // From the first row to the end of the last row.
    std::span<const std::uint8_t> texels;
};

struct RegionCopy {
    Texture* destination = nullptr;
    std::uint32_t destination_subresource = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    Texture* source = nullptr;
    std::uint32_t source_subresource = 0;
    TextureBox box;  // within the source subresource
};

// `size` bytes at `offset` of the list's payload; throws when any of them
// lies outside it.
std::span<const std::uint8_t> payload_bytes(const CommandList& list, std::uint32_t offset,
                                            std::uint64_t size, CommandKind kind);
// The six unsigned 32-bit values of a box at `offset` of the payload.
TextureBox payload_box(const CommandList& list, std::uint32_t offset, CommandKind kind);

// Typed reads of a record's resource slot; a null slot gives null when
// `required` is false, a slot of another kind always fails.
Texture* command_texture(const Command& command, std::size_t slot, bool required);
Buffer* command_buffer(const Command& command, std::size_t slot, bool required);
template <class State>
State* command_state(const Command& command, bool required);

// Accessors of the kinds that read the payload; each checks what it reads.
ClearRects clear_rects_of(const Command& command, const CommandList& list);
BufferUpdate buffer_update_of(const Command& command, const CommandList& list);
TextureUpdate texture_update_of(const Command& command, const CommandList& list);
RegionCopy region_copy_of(const Command& command, const CommandList& list);

// Checks everything a record of its kind carries: the kind itself, counts,
// slots, program numbers, resource kinds and bind flags, array layers,
// payload ranges, boxes and copy extents. Throws a runtime error that names
// the command's kind and its fault.
void check_command(const Command& command, const CommandList& list);

}  // namespace tovik::gfx
