/*
 * Builds the corona sprite calls from the frame's light records and the camera from the current
 * environment, and words the report of what was drawn. Calls and labels grow together, one of each
 * per record, and the report matches results to them by index, so the three lists must keep one
 * order. An empty status marks a result as probed; any other text is its failure.
 */
#include "light_coronas.h"

#include <ostream>
#include <stdexcept>

#include "light_table.h"

namespace tovik::play {

void append_light_corona_calls(const LevelLights& lights, std::span<const CoronaLightRecord> records,
                               const std::array<std::int32_t, 9>& flares,
                               std::vector<CoronaSpriteCall>& calls, std::vector<std::string>& labels) {
    for (const CoronaLightRecord& record : records) {
        const std::vector<LevelLight>& pool = light_pool(lights, record.pool);
        // The slot picks the light whose id goes into the label, so it must lie inside the pool
        // the record names.
        if (record.slot >= pool.size()) throw std::runtime_error("0025f4c0: a corona light past its pool");
        // Keeps the loop below inside the nine flare handles and the nine-entry offset and scale
        // tables.
        if (record.row_count > kCoronaRows) throw std::runtime_error("0025f4c0: a corona light of more than nine rows");
        CoronaSpriteCall call;
        call.position = {record.position[0], record.position[1], record.position[2]};
        call.element_count = record.row_count;
        // Only the first row_count elements are filled. A one-row record gets offset 0 and scale
        // 1; a four-row record ends with offset 70 and scale 0.4.
        for (std::uint32_t i = 0; i < record.row_count; ++i) {
            call.texture_keys[i] = flares[i];
            call.colours[i] = record.rows[i];
            call.offsets[i] = kFlareElementOffsets[i];
            call.sizes[i] = kFlareElementScales[i];
        }
        call.glare = record.glare != 0;
        call.glare_band = record.ordinary != 0;
        // Stays separate from the element sizes; an element's final size is the product, so scale
        // 0.4 with radius 50 gives 20.
        call.size_scale = record.radius;
        calls.push_back(call);
        labels.push_back(std::string(record.pool == kPointPool ? "point light " : "light ") +
                         std::to_string(pool[static_cast<std::size_t>(record.slot)].id) + " (0025f4c0)");
    }
}

CoronaCamera environment_corona_camera(const LevelLights& lights, float projection_scale) {
    const EnvRecord* environment = lights.current();
    if (environment == nullptr) throw std::runtime_error("003781b0: no current environment for the fog near +0x158");
    // Required whether or not the fog flag ends up on, so a returned camera has defined terms.
    const std::optional<FogTerms> terms = environment_fog(lights);
    if (!terms) {
        throw std::runtime_error(
            "Corona fog: the environment's fog terms are undefined (001339b0: equal near and far, or overflow)");
    }
    // Either of the two mode bits turns fog on: mode 0x100 shifts down to 2 and gives fog, while
    // 0x40 shifts to 0 and gives none.
    CoronaCamera camera;
    camera.near_depth = projection_scale;
    camera.far_depth = lights.far_distance();
    // Bits 7 and 8 of the frame mode: fog with or without the fog pass.
    camera.fog = ((frame_mode(lights) >> 7) & 3u) != 0;
    camera.fog_start = snapshot_near_distance(lights);
    camera.fog_term_x = terms->a;
    camera.fog_term_y = terms->b;
    return camera;
}

std::string corona_draw_summary(std::int32_t mode, std::uint64_t pass1, std::uint64_t pass0,
                                std::uint64_t lights, std::span<const CoronaDrawn> results) {
    std::uint64_t probed = 0;
    std::int64_t sprites = 0;
    for (const CoronaDrawn& drawn : results) {
        // A failed result adds to neither sum, but one that drew no elements still counts as
        // probed. Results of 9 elements, 0 elements and one failure give 2 probed, 9 sprites.
        if (!drawn.status.empty()) continue;
        ++probed;
        sprites += drawn.elements_drawn;
    }
    return "mode " + std::to_string(mode) + ": " + std::to_string(pass1) + " pass-1 + " +
           std::to_string(pass0) + " pass-0 GOB glow, " + std::to_string(lights) + " light coronas; " +
           std::to_string(probed) + " probed, " + std::to_string(sprites) + " sprites";
}

void write_corona_call_lines(std::ostream& out, std::span<const CoronaSpriteCall> calls,
                             std::span<const std::string> labels, std::span<const CoronaDrawn> results) {
    // The calls set the number of lines. A missing label reads "corona", a missing result reads
    // "not drawn", and surplus results are ignored.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const CoronaSpriteCall& call = calls[i];
        out << "  " << (i < labels.size() ? labels[i] : std::string("corona")) << " at (" << call.position[0]
            << ", " << call.position[1] << ", " << call.position[2] << "): ";
        const CoronaDrawn drawn = i < results.size() ? results[i] : CoronaDrawn{"not drawn"};
        if (!drawn.status.empty()) {
            out << drawn.status << "\n";
            continue;
        }
        // Texture and half size are those of element 0 alone, even for a call of nine elements.
        out << "RQ (" << drawn.screen_x << ", " << drawn.screen_y << ") box " << drawn.probe_half_size
            << ", fade " << drawn.fog_factor << ", visibility " << drawn.visibility << ", "
            << drawn.elements_drawn << " sprites of " << call.element_count << " (texture "
            << call.texture_keys[0] << ", half " << call.sizes[0] * call.size_scale << ")";
        // A negative glare leaves this part out, while 0 is still printed.
        if (drawn.glare >= 0) {
            out << ", glare alpha " << drawn.glare << (call.glare_band ? " (full-screen sprite)" : " (no sprite)");
        }
        out << "\n";
    }
}

}  // namespace tovik::play
