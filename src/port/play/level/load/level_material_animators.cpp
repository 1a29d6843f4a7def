/*
 * Builds the texture table and the packet list first, then walks the texture groups in order. A
 * group without a template registers its own animators; one with a template draws with the earlier
 * group's packets and takes over its animator range. Ranges are looked up by group number, so the
 * loop pushes one per group. The two tables get their full size before the loop, because the
 * animators made in it point into them.
 */
#include "level_material_animators.h"

#include <ostream>
#include <stdexcept>
#include <string>

namespace tovik::play {

std::unique_ptr<LevelMaterialAnimation> build_level_material_animation(
    const WxmModel& scene, std::span<const SceneTextureBinding> groups,
    const std::map<std::uint64_t, std::uint64_t>& templates, std::span<const Texture> textures,
    const MaterialRandomSource& random, std::ostream& out) {
    auto made = std::make_unique<LevelMaterialAnimation>();
    LevelMaterialAnimation& level = *made;
    for (const Texture& texture : textures) {
        // The texman's frame count is 16 bits wide.
        const std::uint64_t frames = texture.frames.size() + 1;
        // 65,534 stored frames give 65,535, which fits; one more would wrap to 0 in the 16-bit
        // cast below.
        if (frames > 0xFFFFu) {
            throw std::runtime_error("Material animators (00376ad0): a texture with " +
                                     std::to_string(frames) + " frames");
        }
        level.texman.push_back({0, static_cast<std::uint16_t>(frames), 1, 1});
    }
    const std::uint64_t meshes = scene.meshes.size();
    level.packets.assign(2 * meshes, SurfacePacket{});
    level.sources = identity_surface_sources(meshes);

    for (std::uint64_t g = 0; g < groups.size(); ++g) {
        const SceneTextureBinding& group = groups[g];
        AnimatorRange range;
        const auto templ = templates.find(g);
        if (templ != templates.end()) {
            // At this point level.ranges holds entries for groups 0 to g - 1, so an index of g or
            // above would read past its end.
            if (templ->second >= g) {
                throw std::runtime_error(
                    "Material animators (00376ad0): a template placement after its instance");
            }
            const SceneTextureBinding& source = groups[templ->second];
            if (source.surface_count != group.surface_count) {
                throw std::runtime_error(
                    "Material animators (00376ad0): a placement's surfaces differ from its "
                    "template's");
            }
            build_shared_wxm_packets(scene, group.first_surface, source.first_surface,
                                     group.surface_count, level.sources);
            range = level.ranges[templ->second];
            level.avoided += range.count;
        } else {
            // The size before the call is the index of the first animator appended: 5 entries and
            // 3 new ones give the range [5, 8).
            range.first = level.animators.entries.size();
            range.count =
                build_material_animators(scene, group.first_surface, group.surface_count,
                                         level.packets, level.animators, level.texman, random);
        }
        level.ranges.push_back(range);
        if (group.surface_count != 0) level.model_ranges[g] = range;
    }

    for (std::uint64_t i = 0; i < level.animators.entries.size(); ++i) {
        // Whatever is not a UV scroll animator is counted as texture frame.
        if (dynamic_cast<UvScrollAnimator*>(&material_animator_at(level.animators, i))) {
            ++level.uv_scroll;
        } else {
            ++level.texture_frame;
        }
    }
    out << "Material animators (00376ad0): " << level.uv_scroll << " UV scroll, "
        << level.texture_frame << " texture frame\n";
    out << "Shared WXM material packets: " << level.avoided
        << " duplicate animator registrations avoided\n";
    return made;
}

}  // namespace tovik::play
