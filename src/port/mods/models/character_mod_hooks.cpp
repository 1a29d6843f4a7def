#include "character_mod_hooks.h"

#include "character_replacements.h"
#include "model_overrides.h"

namespace tovik::mods {

CharacterModHooks character_mod_hooks() {
    CharacterModHooks hooks;
    hooks.model_overrides = [](const CharacterOverrideRequest& request)
        -> std::shared_ptr<const CharacterReplacementModel> {
        if (request.skeleton == nullptr) return nullptr;
        const LevelShapeTables level{request.face_table, request.hand_tables};
        const std::vector<const ShapeNameTable*> tables =
            part_shape_tables(request.parts, 0, {level, level});
        std::vector<const SkmModel*> meshes;
        for (const CharacterPart& part : request.parts) meshes.push_back(&part.mesh);
        return load_character_model_overrides(*request.skeleton, request.model_name, request.mesh_keys,
                                              request.lod1_mesh_keys, tables, meshes);
    };
    hooks.apply_replacements = [](const CharacterReplacementModel& model, std::vector<Texture>& textures,
                                  std::vector<bool>& textured,
                                  std::vector<std::optional<Texture>>& lod1_textures) {
        apply_character_replacements(model, textures, textured, lod1_textures);
    };
    return hooks;
}

}  // namespace tovik::mods
