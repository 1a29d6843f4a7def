/*
 * Holds the parts of the vision-mode shading that don't depend on the mesh type: the thermal
 * projection, the change of points to and from camera-relative form, the report texts and the
 * refusals. The thermal and ghost passes in the header call these for each vertex or surface and
 * keep the state themselves; nothing here stores anything between calls. Matrices hold one axis
 * per row, with the translation in elements 12 to 14. The refusals throw std::runtime_error, which
 * ends the pass that asked.
 */
#include "vision_mode_shading.h"

#include <cmath>
#include <sstream>

namespace tovik {

// The normal is used as given, not normalised. With unit vectors both results lie in 0..1: a
// normal along `a` gives s = 1, one at right angles to it 0.5, one against it 0.
std::array<float, 2> ThermalProjection::st(float x, float y, float z) const {
    const float na = x * a[0] + y * a[1] + z * a[2];
    const float nb = x * b[0] + y * b[1] + z * b[2];
    return {0.5f + 0.5f * na, 0.5f + 0.5f * nb};
}

ThermalProjection thermal_projection(const ConsoleMatrix& camera_inverse) {
    // Inverting the inverse gives the camera back, so its axes can be read off; the w of 0 below
    // keeps the translation out of them.
    const ConsoleMatrix camera = invert_rigid_matrix(camera_inverse);
    const ConsoleVector a = transform_vector_flushed(camera, {-1, 0, 0, 0});
    const ConsoleVector b = transform_vector_flushed(camera, {0, -1, 0, 0});
    return ThermalProjection{{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
}

ConsoleMatrix rigid_camera(const ConsoleMatrix& camera) {
    ConsoleMatrix m = camera;
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    return m;
}

// Dotting with the rows undoes the rotation only while the three axes are orthonormal. The second
// axis is the view depth and is not divided; `tangent` must not be 0.
std::array<float, 3> camera_relative_point(const ConsoleMatrix& camera, float tangent,
                                           const std::array<float, 3>& point) {
    const float d[3] = {point[0] - camera[12], point[1] - camera[13], point[2] - camera[14]};
    const auto dot = [&](std::size_t row) {
        return d[0] * camera[4 * row] + d[1] * camera[4 * row + 1] + d[2] * camera[4 * row + 2];
    };
    return {dot(0) / tangent, dot(1), dot(2) / tangent};
}

// Undoes camera_relative_point when given the same camera and tangent. Ghosts pass the current
// ones instead, so they move with the view: a sideways offset of 2 stored at tangent 0.5 is kept
// as 4 and comes back as 1 at tangent 0.25.
std::array<float, 3> world_point_from_camera(const ConsoleMatrix& camera, float tangent,
                                             const std::array<float, 3>& point) {
    const float x = tangent * point[0];
    const float y = point[1];
    const float z = tangent * point[2];
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = x * camera[c] + y * camera[4 + c] + z * camera[8 + c] + camera[12 + c];
    }
    return out;
}

std::string night_ghost_report(const NightGhostCounters& counters) {
    return "Night ghosts (0038804c, 0053b350 set): " + std::to_string(counters.frames) +
           " frames (" + std::to_string(counters.first) + ".." + std::to_string(counters.last) +
           "), " + std::to_string(counters.drawn) + " ghosts drawn\n";
}

// Also the key that decides whether thermal_line is printed: the pass prints only when this text
// changes. Adding the frame, axes or ST range here would print a line nearly every frame.
std::string thermal_text(const ThermalTally& tally) {
    std::string text = std::to_string(tally.ranges) + " actors";
    for (const std::uint64_t count : tally.classes) text += " " + std::to_string(count);
    return text + "; " + std::to_string(tally.attachments) + " attachment parts, " +
           std::to_string(tally.flares) + " flare";
}

// The vertex count covers actors only, while the class counts include gear parts. If no vertex was
// shaded, the ST limits still show their starting values, 1e+09..-1e+09.
std::string thermal_line(const ThermalTally& tally, const ThermalProjection& projection,
                         std::uint32_t frame) {
    std::ostringstream line;
    line << "Thermal shading at frame " << frame
         << " (00387c00, microprogram set 4): " << tally.ranges << " actors, " << tally.vertices
         << " vertices, rows r0 (" << projection.a[0] << ", " << projection.a[1] << ", "
         << projection.a[2] << ") r1 (" << projection.b[0] << ", " << projection.b[1] << ", "
         << projection.b[2] << "), ST u " << tally.s_min << ".." << tally.s_max << " v "
         << tally.t_min << ".." << tally.t_max
         << "; parts per class (0038a918, texman[D_0053B360 + 2 class]): BLA " << tally.classes[0]
         << ", COO " << tally.classes[1] << ", WAR " << tally.classes[2] << ", HOT "
         << tally.classes[3] << ", FLA " << tally.classes[4] << " (of them " << tally.attachments
         << " attachment / holster / shell parts, " << tally.flares
         << " on flare programs 12 / 14)\n";
    return line.str();
}

void check_thermal_class(std::uint32_t thermal_class, const std::vector<ThermalImage>* images) {
    // Must come first: the name lookup below and the caller's five class counters are both indexed
    // by this number.
    if (thermal_class >= 5) {
        throw std::runtime_error("0038a918: thermal class " + std::to_string(thermal_class) +
                                 " reads D_0053B360 + " + std::to_string(2 * thermal_class) +
                                 " past the five handles");
    }
    const bool bound = images != nullptr && thermal_class < images->size() &&
                       (*images)[thermal_class].texture.has_value();
    if (!bound) {
        throw std::runtime_error("0038a918: thermal class " + std::to_string(thermal_class) +
                                 " binds " + std::string(thermal_image_names()[thermal_class]));
    }
}

// Entries count from 0, so with 4 entries number 4 is already refused.
void refuse_part_entry(std::uint64_t surface, std::uint64_t entry, std::uint64_t entries) {
    throw std::runtime_error("0038a918: surface " + std::to_string(surface) + " names part entry " +
                             std::to_string(entry) + " past the mesh's " + std::to_string(entries) +
                             " part entries");
}

// Draws count from 1; number 0 and a missing list, reported as 0 draws, end here too.
void refuse_gpu_draw(std::uint64_t number, std::uint64_t draws) {
    throw std::runtime_error("0038a918: a surface names GPU draw " + std::to_string(number) +
                             " of the frame's " + std::to_string(draws));
}

// Compared with the previous text to decide on printing, so it carries no frame number. `ranges`
// includes actors the pass skipped, and the player's alphas run from the oldest ghost to the
// newest.
std::string ghost_text(std::uint64_t ranges, const GhostTally& tally, std::uint8_t mode) {
    std::ostringstream text;
    text << ranges << " actors, " << tally.ghosts << " ghosts (player RGBAQ.A "
         << (tally.player_alphas.empty() ? std::string("-") : tally.player_alphas) << ", PTI tag 0x"
         << std::hex << ghost_tag_word(mode) << std::dec << "), " << tally.surfaces << " surfaces, "
         << tally.vertices << " vertices, " << tally.copied_indices << " copied indices; "
         << tally.translucent_npc_ghosts << " translucent NPC ghosts, " << tally.past_stamp
         << " slots past their stamp, " << tally.lod_mismatches << " LOD mismatches";
    return text.str();
}

}  // namespace tovik
