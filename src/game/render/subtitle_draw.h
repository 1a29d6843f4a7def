#pragma once
// Movie subtitles drawn the way the console game drew them: its text
// routines lay the visible lines out in the DEFAULT font and emit one
// textured sprite per glyph into a rasterizer packet (16-byte register
// writes), which is then turned into one batch of the GUI draw list. The
// layout follows the console's float rules; errors are "movie subtitles "
// followed by the console routine's address, ": " and the text.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_draw_list.h"
#include "subtitle_transform.h"

namespace tovik {
class GuiFont;
}  // namespace tovik

namespace tovik::movie {
class SubtitlePlayer;
struct SubtitleFile;
}  // namespace tovik::movie

namespace tovik::render {

using SubtitleColour = std::array<float, 4>;  // red, green, blue, alpha

// The drawing's copy of the player's state.
struct SubtitleRequest {
    std::int32_t active = 1;
    bool visible = false;
    std::int32_t flags = 0;
    std::vector<std::string> lines;
    // Per line: the revealed count of a started typewriter line, else all ones.
    std::vector<std::uint64_t> line_limits;
    SubtitleColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> area{20.0f, 20.0f, 600.0f, 440.0f};  // x, y, width, height
};

inline constexpr std::uint64_t kNoLineLimit = ~std::uint64_t{0};

struct PacketRecord {
    std::uint64_t data = 0;
    std::uint64_t reg = 0;
    bool operator==(const PacketRecord&) const = default;
};

// Rasterizer registers the packet writes.
inline constexpr std::uint64_t kRegPrimitive = 0x00;
inline constexpr std::uint64_t kRegColour = 0x01;
inline constexpr std::uint64_t kRegTexel = 0x03;
inline constexpr std::uint64_t kRegPosition = 0x05;
inline constexpr std::uint64_t kRegTexture = 0x06;
inline constexpr std::uint64_t kRegFilter = 0x14;
inline constexpr std::uint64_t kRegBlend = 0x42;

struct SubtitlePacket {
    std::uint32_t count_plus_one = 0;
    std::uint32_t count = 0;
    std::vector<PacketRecord> records;
};

// The INIT setting "Color" as four numbers; (1, 1, 1, 0.5) without it.
SubtitleColour subtitle_color(const movie::SubtitleFile& file);

SubtitleRequest make_subtitle_request(const movie::SubtitlePlayer& player,
                                      const SubtitleColour& colour);

SubtitlePacket build_subtitle_packet(const SubtitleRequest& request, const GuiFont& font,
                                     std::uint32_t texture_width, std::uint32_t texture_height,
                                     const SubtitleTransform& transform, std::uint64_t filter_bits);

// Appends one sprite corner at layout point (x, y) with texel (u, v): the
// texel, colour and position records.
void append_subtitle_vertex(SubtitlePacket& packet, const SubtitleTransform& transform,
                            const SubtitleColour& colour, float x, float y, float u, float v);

// The texture filter bits of the front end's draw mode.
std::uint64_t subtitle_filter_bits(std::uint32_t mode);

GuiBatch subtitle_packet_to_batch(const SubtitlePacket& packet, std::uint32_t texture_id,
                                  std::uint32_t texture_width, std::uint32_t texture_height);

// The DEFAULT font (id 12) and the texture loaded for it.
struct SubtitleFont {
    const GuiFont* font = nullptr;
    std::uint32_t texture_id = 0;
    std::uint32_t texture_height = 0;
};

// What the subtitle drawing needs from the port: the loaded DEFAULT font.
// An empty slot, or a lookup that finds nothing, is "unhosted(0x4118e0): the
// DEFAULT font is not loaded".
struct SubtitleDrawHost {
    std::function<std::optional<SubtitleFont>()> default_font;
};

// One frame's subtitles: appends a batch to `list` when any glyph is shown.
void draw_movie_subtitles(const SubtitleDrawHost& host, const movie::SubtitlePlayer& player,
                          const SubtitleColour& colour, std::uint32_t draw_mode, GuiDrawList& list);

}  // namespace tovik::render
