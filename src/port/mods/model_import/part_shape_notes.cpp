/*
 * Measures a replacement against the disc part it stands for: skm_rest_points gathers the part's
 * vertices, and part_shape_note reduces both point sets to box sides and lets shape_note word the
 * result. Only side lengths are compared, so a replacement that merely sits elsewhere gets no
 * note.
 */
#include "part_shape_notes.h"

#include "shape_check.h"

namespace tovik::mods {

std::vector<std::array<float, 3>> skm_rest_points(const SkmModel& part, std::span<const SkeletonBindBone> bind,
                                                  bool bone_local) {
    std::vector<std::array<float, 3>> points;
    for (const SkmChunk& chunk : part.chunks) {
        std::array<float, 3> offset{};
        if (bone_local) {
            // A chunk with no bone to stand on is not drawn where a person
            // would look for it: it leaves the box alone.
            if (chunk.influences.empty()) continue;
            // The first influence stands for the whole chunk.
            const std::int32_t bone = chunk.influences.front().bone;
            if (bone < 0 || static_cast<std::size_t>(bone) >= bind.size()) continue;
            const auto& m = bind[static_cast<std::size_t>(bone)].bind;
            // Only the bone's translation is added: for a bone at (0, 0, 5), vertex (1, 0, 0)
            // lands at (1, 0, 5).
            offset = {m[12], m[13], m[14]};
        }
        for (const SkmVertex& v : chunk.vertices)
            points.push_back({v.position[0] + offset[0], v.position[1] + offset[1], v.position[2] + offset[2]});
    }
    return points;
}

std::optional<std::string> part_shape_note(const gfx::ReplacementModel& model, const SkmModel& disc,
                                           std::span<const SkeletonBindBone> bind, bool bone_local) {
    const std::vector<std::array<float, 3>> want = skm_rest_points(disc, bind, bone_local);
    // Without points on both sides there is nothing to compare.
    if (want.empty() || model.vertices.empty()) return std::nullopt;
    std::vector<std::array<float, 3>> got;
    got.reserve(model.vertices.size());
    for (const gfx::ReplacementVertex& v : model.vertices) got.push_back(v.position);
    return shape_note(box_sides(want), box_sides(got), kPartSizeNote);
}

}  // namespace tovik::mods
