/*
 * Draws the water effects as textured quads, one draw call per gathered record, and then lets
 * waiting particle objects draw. Each record's texture and frame are checked and turned into a
 * renderer key, and its four corners become two triangles. The triangle count is added to a
 * running total, and capture frames also print a listing. An invalid texture or frame raises,
 * which ends the call before the total and the particle step.
 */
#include "water_effect_draw.h"

#include <bit>
#include <ostream>
#include <stdexcept>
#include <string>

#include "effect_pieces.h"
#include "particle_renderer.h"
#include "water_draw_list.h"
#include "water_effects.h"

namespace tovik::play {
namespace {

constexpr std::array<float, 16> kWaterIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Splits the four corners into two triangles that share the edge from corner 1 to corner 2.
constexpr std::size_t kWaterTriangleCorners[] = {0, 1, 2, 1, 2, 3};

PieceVertex water_piece_vertex(const WaterDrawVertex& v) {
    PieceVertex out;
    out.position = {v.position[0], v.position[1], v.position[2], 1.0f};
    // A colour value of 128 is full strength: 64 becomes 0.5 and 192 becomes 1.5, with no clamping
    // here.
    for (std::size_t c = 0; c < 4; ++c) out.colour[c] = static_cast<float>(v.colour[c]) * (1.0f / 128.0f);
    out.u = v.texture[0];
    out.v = v.texture[1];
    // Carries the reserved word's bits unchanged; a numeric conversion would alter them.
    out.extra = {v.texture[2], std::bit_cast<float>(v.reserved)};
    return out;
}

}  // namespace

// Handle 3 gives 3 for frame 0 and 768 + 65536 + 2 = 66306 for frame 2. The offset keeps frame
// keys clear of plain handles below 0x10000, and the 256 keeps neighbouring handles apart for
// frames below 256.
std::int32_t water_texture_key(std::uint32_t handle, std::int32_t frame) {
    if (frame == 0) return static_cast<std::int32_t>(handle);
    return static_cast<std::int32_t>(handle * 256u + 0x10000u + static_cast<std::uint32_t>(frame));
}

void draw_water_effects(WaterEffectDraw& draw) {
    if (draw.renderer != nullptr && draw.water != nullptr) {
        // Stands in when the caller keeps no texture frames, and is lost when the call ends.
        WaterTextureFrames scratch;
        const std::vector<WaterDrawRecord> flushes =
            gather_water_draw_records(*draw.water, draw.texture_frames ? *draw.texture_frames : scratch);
        const std::vector<Texture> none;
        const std::vector<Texture>& textures = draw.effect_textures ? *draw.effect_textures : none;
        std::uint64_t triangles = 0;
        for (const WaterDrawRecord& flush : flushes) {
            if (flush.texture >= textures.size()) {
                throw std::runtime_error("002b1cb0: a water texture handle outside SPECFX.HOG");
            }
            const Texture& texture = textures[flush.texture];
            // Both the declared frame count and the stored images must cover the frame. Three
            // stored images serve frames 1 to 3, since frame 0 is the base image.
            if (flush.frame < 0 || static_cast<std::uint32_t>(flush.frame) >= texture.frame_count ||
                (flush.frame > 0 && static_cast<std::size_t>(flush.frame) > texture.frames.size())) {
                throw std::runtime_error("002b1cb0: water texture frame " + std::to_string(flush.frame) +
                                         " outside the TDX's frames");
            }
            const std::int32_t key = water_texture_key(flush.texture, flush.frame);
            // An animation frame is handed over the first time its key is missing. Frame 0 isn't,
            // because its key is the handle the base image is already registered under.
            if (flush.frame > 0 && !draw.renderer->has_handle_texture(key)) {
                draw.renderer->texture_for_handle(key, &texture.frames[static_cast<std::size_t>(flush.frame) - 1]);
            }
            ShatterPieceBatch piece;
            piece.texture_handle = key;
            piece.alpha_1 = flush.alpha_blend;
            for (const std::size_t corner : kWaterTriangleCorners) {
                piece.pieces.push_back(water_piece_vertex(flush.corners[corner]));
            }
            triangles += draw.renderer->draw_shatter({piece}, kWaterIdentity);
        }
        draw.triangle_total += triangles;
        if (draw.out != nullptr && draw.capture.count(draw.frame) != 0) {
            std::uint64_t records = 0;
            std::uint64_t ripples = 0;
            for (std::size_t slot = 0; slot < WaterEffectSet::kSlots; ++slot) {
                // Empty slots give null and are not counted.
                if (const WaterEffectRecord* record = draw.water->slot(slot)) {
                    ++records;
                    ripples += record->ripples.size();
                }
            }
            std::ostream& out = *draw.out;
            out << "Water effect draw frame " << draw.frame << " (002b1cb0): " << records << " records, "
                << ripples << " ripples, " << flushes.size() << " flushes, " << triangles << " triangles\n";
            for (const WaterDrawRecord& flush : flushes) {
                out << "  water flush texture " << flush.texture << " frame " << flush.frame << " ALPHA 0x"
                    << std::hex << flush.alpha_blend << std::dec << " v0 (" << flush.corners[0].position[0]
                    << ", " << flush.corners[0].position[1] << ", " << flush.corners[0].position[2]
                    << ") alpha " << flush.corners[0].colour[3] << "/" << flush.corners[1].colour[3] << "\n";
            }
        }
    }
    // Stands outside the water branch, so waiting objects are drawn even without a renderer or a
    // water set.
    if (draw.particles_on && !draw.objects_in_draw_list && draw.draw_waiting_particle_objects) {
        draw.draw_waiting_particle_objects();
    }
}

}  // namespace tovik::play
