/*
 * Loads the sky entry picked by index: each layer's model is read from the level's archive,
 * offered for replacement and appended to the shared scene tables, while the result notes where
 * its parts begin. The layers are then laid out from the models' boxes and one summary line is
 * written. A throw midway doesn't take back the layers already appended and leaves the result half
 * built.
 */
#include "skybox.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "draw_order.h"
#include "hog_archive.h"
#include "host_slot.h"
#include "mod_set.h"
#include "static_overrides.h"
#include "terrain_aggregate.h"

namespace tovik {

std::vector<std::uint32_t> colour_patch_keys(const WxmModel& scene) {
    std::vector<std::uint32_t> keys;
    keys.reserve(scene.colour_patches.size());
    for (const WxmColourPatch& patch : scene.colour_patches) keys.push_back(patch.key);
    return keys;
}

void replace_sky_model(const std::vector<std::string>& disc_path, const std::string& member,
                       WxmModel& model, std::uint64_t scene_material_count,
                       std::vector<StaticReplacementRecord>* kept) {
    const std::string key = mods::member_key(disc_path, member);
    std::shared_ptr<const gfx::StaticReplacement> replacement = mods::load_static_replacement(key, model);
    if (!replacement) return;
    // The mesh is copied out before the pointer moves into the record, so the model stands on its
    // own whether or not a list is kept.
    model = replacement->mesh;
    if (kept != nullptr) kept->push_back({scene_material_count, key, std::move(replacement)});
}

Skybox& build_skybox(Skybox& result, const SkyboxSources& sources, std::size_t entry_index,
                     std::int32_t environment_category) {
    // Checked before the result is reset, so a bad index leaves the skybox passed in as it was.
    if (entry_index >= sources.entries.size())
        throw std::runtime_error("003bbdc0: skybox entry " + std::to_string(entry_index) +
                                 " outside the level's " + std::to_string(sources.entries.size()) +
                                 " entries");
    const Sky& entry = sources.entries[entry_index];
    // The struct holds references, so this copy still appends to the caller's own tables although
    // the sources are const.
    SkySceneTables scene = sources.scene;
    result = Skybox{};
    result.key = static_cast<std::int32_t>(entry.key);
    std::vector<SkyModelBox> boxes;
    const ColMesh no_collision;

    for (const SkyLayer& layer : entry.layers) {
        // Only what follows the last dot is dropped: a layer named clouds.tga gives the base
        // CLOUDS, read as CLOUDS.WXM inside CLOUDS.HOG.
        const std::size_t dot = layer.name.rfind('.');
        if (dot == std::string::npos)
            throw std::runtime_error("003bbdc0: sky layer " + layer.name +
                                     " has no extension (00129088)");
        const std::string base = mods::upper_ascii(std::string_view(layer.name).substr(0, dot));
        const std::vector<std::string> archive = {"GAMEDATA", sources.level_folder, "DATA.HOG"};
        const std::vector<std::uint8_t> hog = host_slot(sources.read_member, "SkyboxSources",
                                                        "read_member", 0x003bbdc0)(archive, base + ".HOG");
        const std::string member = base + ".WXM";
        WxmModel model = parse_wxm_model(hog_member_span(hog, member));

        std::vector<std::string> path = archive;
        path.push_back(base + ".HOG");
        host_slot(sources.replace_model, "SkyboxSources", "replace_model", 0x003bbdc0)(path, member, model);

        // Taken after the replacement call, so the layout and the lit model record use the box of
        // the model that is really appended.
        boxes.push_back({model.declared_min[0], model.declared_min[1], model.declared_min[2],
                         model.declared_min_w, model.declared_max[0], model.declared_max[1],
                         model.declared_max[2], model.declared_max_w});

        // The table sizes before the append are the first indices of this layer's parts, so they
        // must be read ahead of build_terrain_aggregate. With 40 surfaces before and 43 after, the
        // layer starts at surface 40 and has 3.
        const std::uint64_t first_texture = scene.mesh.textures.size();
        const std::uint64_t first_surface = scene.mesh.meshes.size();
        const std::uint64_t patch_start = scene.mesh.colour_patches.size();
        result.layer_names.push_back(base);
        result.vertex_starts.push_back(scene.mesh.vertices.size());
        result.material_starts.push_back(scene.mesh.materials.size());

        build_terrain_aggregate(scene.mesh, scene.collision, model, no_collision);
        const std::vector<std::uint32_t> keys = colour_patch_keys(scene.mesh);
        // The binding for this layer is pushed further down, so the current size is the index it
        // will get. The keys cover the whole scene, with patch_start marking where this layer's
        // own begin.
        apply_colour_patches(scene.patches, scene.bindings.size(), base, keys, patch_start, true,
                             model.meshes.size(), model.materials.size());

        const std::uint64_t surface_count = scene.mesh.meshes.size() - first_surface;
        scene.bindings.push_back({first_texture, scene.mesh.textures.size() - first_texture,
                                  "TEX.HOG", nullptr, first_surface, surface_count,
                                  model.materials.size()});
        result.surface_starts.push_back(first_surface);
        result.surface_counts.push_back(surface_count);
        scene.lit_models.push_back(
            {first_surface, surface_count,
             light_mode_code(static_cast<std::uint8_t>(model.model_word & 0xFFu)),
             {boxes.back()[0], boxes.back()[1], boxes.back()[2], boxes.back()[3]},
             {boxes.back()[4], boxes.back()[5], boxes.back()[6], boxes.back()[7]},
             1});
        // Moved last, because the steps above still read the model's meshes, materials and word.
        result.layer_models.push_back(std::move(model));
    }
    // An entry without layers skips the layout and gives a skybox that has its key and empty
    // lists.
    if (!entry.layers.empty()) result.layers = draw_sky_layers(entry.layers, boxes);

    // Built in a stream of its own, so the switches to hex never touch the number format of the
    // caller's stream.
    std::ostringstream line;
    line << "Skybox: key 0x" << std::hex << static_cast<std::uint32_t>(result.key) << std::dec
         << " present with environment category " << environment_category << " (00178630 +a4):";
    for (std::size_t i = 0; i < result.layers.size(); ++i) {
        line << ' ' << result.layer_names[i] << " flags 0x" << std::hex
             << static_cast<unsigned>(result.layers[i].flags) << std::dec << " extent "
             << result.layers[i].wrap_limit << " speed " << result.layers[i].phase_rate << " ("
             << result.surface_counts[i] << " surfaces)";
    }
    line << '\n';
    (sources.summary != nullptr ? *sources.summary : std::cout) << line.str();
    return result;
}

}  // namespace tovik
