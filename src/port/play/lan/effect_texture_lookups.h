#pragma once
// Three small level-load helpers of the play session: the texture handle of
// an effect-table texture name (its place in the particle world's list of
// SPECFX.HOG names), one 16-bit field of a TDX member's header, and the draw
// record of one model of the level's scene mesh.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovik::play {

// The effect-table builder's texture callable over `texture_names` (the
// particle world's list, extended) and `members` (SPECFX.HOG's member names
// exactly as its index lists them). A name is upper-cased byte by byte
// (a-z only) and must then equal a member: a member listed in lower case
// never matches. A match is appended, without looking for an earlier copy,
// and its new position answered; no match answers -1 and changes nothing.
// Both references must outlive the callable.
std::function<std::int32_t(const std::string& name)> specfx_texture_handle(
    std::vector<std::string>& texture_names, const std::set<std::string>& members);

// The little-endian 16-bit value at `offset` of a TDX member. No bound is
// checked: the caller has made sure the member holds offset + 2 bytes (a
// member under 36 bytes has no header at all).
std::uint16_t tdx_header_u16(const std::vector<std::uint8_t>& member, std::uint64_t offset);

// How the frame draws one model of the level: its surfaces in the scene
// mesh, its light mode, its declared bounds in model space and, for placed
// objects, its model-to-world matrix row by row.
struct SceneDrawBatch {
    std::int32_t first_surface = 0;
    std::int32_t surface_count = 0;
    std::uint16_t light_mode = 0;
    std::array<float, 3> bounds_min{};
    std::array<float, 3> bounds_max{};
    std::optional<std::array<float, 16>> placement;
    bool hidden = false;
    bool operator==(const SceneDrawBatch&) const = default;
};

// A new record, never hidden.
SceneDrawBatch make_scene_draw_batch(std::int32_t first_surface, std::int32_t surface_count,
                                     std::uint16_t light_mode, const float& min_x,
                                     const float& min_y, const float& min_z, const float& max_x,
                                     const float& max_y, const float& max_z,
                                     const std::optional<std::array<float, 16>>& placement);

}  // namespace tovik::play
