#pragma once
// The textured quads of the level's water effects, as the drawer turns them
// into triangles: one for a splash's expanding ring and one for each ripple
// that spreads around it. The two builders append to a list in drawing order
// and keep each texture's current animation frame in the drawer's map.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace tovik {

struct WaterEffectRecord;

struct WaterDrawVertex {
    std::array<float, 4> position{};
    std::array<std::int32_t, 4> colour{};  // 128 = full
    std::array<float, 3> texture{};        // s + 2048, t + 2048, q = 1
    std::uint32_t reserved = 0;
    bool operator==(const WaterDrawVertex&) const = default;
};

struct WaterDrawRecord {
    std::uint32_t texture = 0;
    std::int32_t frame = 0;
    std::uint64_t alpha_blend = 0;  // the RQ ALPHA register value
    std::array<WaterDrawVertex, 4> corners{};
    bool operator==(const WaterDrawRecord&) const = default;
};

// Texture handle -> its current animation frame; the drawer keeps it from
// frame to frame.
using WaterTextureFrames = std::map<std::uint32_t, std::uint32_t>;

// The quads of one water effect slot; the collector calls the splash first
// and the ripples second for each slot.
struct WaterEffect {
    // The ring of a slot's splash, unless its timer is 0 or its alpha
    // (0.14 x timer) is at most 1/128. Reads (inserting 0) the ring
    // texture's frame.
    static void splash_quad(const WaterEffectRecord& slot, WaterTextureFrames& frames,
                            std::vector<WaterDrawRecord>& list);
    // One quad per ripple whose weight is above 1/128, in the list's order. A
    // ripple's own frame is stored first when it differs and is below the
    // slot's frame count; a variant above 3 then raises "002b3264: ripple
    // variant V indexes past the 004bc1b0 alpha table".
    static void ripple_quads(const WaterEffectRecord& slot, WaterTextureFrames& frames,
                             std::vector<WaterDrawRecord>& list);
};

// One corner: grey 128, alpha x 128 (saturating), the corner's texture
// coordinates plus 2048 and q 1.
WaterDrawVertex ripple_vertex(const std::array<float, 4>& position, float alpha,
                              std::size_t corner);

// The names the actor collector was written against.
inline void append_ring_draw_record(const WaterEffectRecord& slot, WaterTextureFrames& frames,
                                    std::vector<WaterDrawRecord>& list) {
    WaterEffect::splash_quad(slot, frames, list);
}
inline void append_ripple_draw_records(const WaterEffectRecord& slot, WaterTextureFrames& frames,
                                       std::vector<WaterDrawRecord>& list) {
    WaterEffect::ripple_quads(slot, frames, list);
}

}  // namespace tovik
