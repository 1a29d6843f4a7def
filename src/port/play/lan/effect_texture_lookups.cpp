#include "effect_texture_lookups.h"

namespace tovik::play {

std::function<std::int32_t(const std::string& name)> specfx_texture_handle(
    std::vector<std::string>& texture_names, const std::set<std::string>& members) {
    return [&texture_names, &members](const std::string& name) -> std::int32_t {
        std::string key = name;
        for (char& c : key) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (!members.contains(key)) return -1;
        texture_names.push_back(std::move(key));
        return static_cast<std::int32_t>(texture_names.size() - 1);
    };
}

std::uint16_t tdx_header_u16(const std::vector<std::uint8_t>& member, std::uint64_t offset) {
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(member[at] + 256u * member[at + 1]);
}

SceneDrawBatch make_scene_draw_batch(std::int32_t first_surface, std::int32_t surface_count,
                                     std::uint16_t light_mode, const float& min_x,
                                     const float& min_y, const float& min_z, const float& max_x,
                                     const float& max_y, const float& max_z,
                                     const std::optional<std::array<float, 16>>& placement) {
    SceneDrawBatch batch;
    batch.first_surface = first_surface;
    batch.surface_count = surface_count;
    batch.light_mode = light_mode;
    batch.bounds_min = {min_x, min_y, min_z};
    batch.bounds_max = {max_x, max_y, max_z};
    batch.placement = placement;
    batch.hidden = false;
    return batch;
}

}  // namespace tovik::play
