#pragma once
// The command list: the only way to draw. A flat array of fixed-size command
// records plus a byte payload that the records point into by offset, handed
// to the device in one execute call.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik::gfx {

class Resource;

enum class CommandKind : std::uint8_t {
    set_targets = 0,
    set_viewport = 1,
    clear_color = 2,
    clear_depth = 3,
    clear_rects = 4,
    set_raster = 5,
    set_depth = 6,
    set_blend = 7,
    set_program = 8,
    set_vertex_buffer = 9,
    set_index_buffer = 10,
    set_constant_buffers = 11,
    set_textures = 12,
    set_sampler = 13,
    update_buffer = 14,
    update_texture = 15,
    draw = 16,
    draw_indexed = 17,
    copy_texture = 18,
    copy_region = 19,
    flush = 20,
    clear_state = 21,
};

inline constexpr std::uint8_t command_kind_count = 22;

// One command record. Which fields a command reads depends on its kind; the
// resource pointers do not own, so a resource must outlive the execute of the
// list that names it.
struct Command {
    CommandKind kind = CommandKind::flush;
    std::uint8_t count = 0;
    std::uint8_t flags = 0;
    std::uint8_t program = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::uint32_t d = 0;
    std::uint32_t e = 0;
    std::array<Resource*, 4> resources{};
    std::array<std::uint32_t, 2> layers{};
    std::array<float, 4> values{};
    float min_depth = 0.0f;
    float max_depth = 1.0f;
};

// Flags of clear_depth.
inline constexpr std::uint8_t clear_depth_flag = 0x01;
inline constexpr std::uint8_t clear_stencil_flag = 0x02;
// Flag of set_blend: values hold the constant blend factor.
inline constexpr std::uint8_t blend_factor_flag = 0x01;
// Stage flags of set_constant_buffers.
inline constexpr std::uint8_t stage_vertex = 0x01;
inline constexpr std::uint8_t stage_geometry = 0x02;
inline constexpr std::uint8_t stage_pixel = 0x04;
// Flag of update_buffer: write at byte offset d instead of replacing from 0.
inline constexpr std::uint8_t update_at_offset_flag = 0x01;
// Flag of copy_region: the source box is in the payload at offset a.
inline constexpr std::uint8_t copy_box_flag = 0x01;

struct CommandList {
    std::vector<Command> commands;
    std::vector<std::uint8_t> payload;

    bool empty() const { return commands.empty(); }

    Command& push(const Command& command) {
        commands.push_back(command);
        return commands.back();
    }

    // Appends bytes to the payload and returns their offset, which stays
    // valid while the payload grows. Throws when the payload would outgrow
    // the 32-bit offsets of the records.
    std::uint32_t append_payload(std::span<const std::uint8_t> bytes);
    std::uint32_t append_payload(const void* data, std::size_t size);
};

}  // namespace tovik::gfx
