#include "character_mod_hooks.h"

#include "model_overrides.h"

namespace tovik::mods {

std::vector<const ShapeNameTable*> part_shape_tables(std::span<const CharacterPart> parts, int level,
                                                     const std::array<LevelShapeTables, 2>& tables) {
    std::vector<const ShapeNameTable*> out(parts.size(), nullptr);
    if (level < 0 || level > 1) return out;
    const LevelShapeTables& at = tables[static_cast<std::size_t>(level)];
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].morph == nullptr) continue;
        switch (parts[i].binding) {
        case 1: out[i] = at.face; break;
        case 2: out[i] = at.hands[0]; break;
        case 3: out[i] = at.hands[1]; break;
        default: break;
        }
    }
    return out;
}

MorphTargets part_morph_weights(std::int32_t kind, const MorphHostState& state) {
    if (kind == 1) return state.active_targets();
    return state.hand_shapes(kind == 2 ? 0 : 1);
}


CharacterModHooks character_mod_hooks() {
    CharacterModHooks hooks;
    hooks.model_overrides = [](const CharacterOverrideRequest& request)
        -> std::shared_ptr<const CharacterReplacementModel> {
        if (request.skeleton == nullptr) return nullptr;
        const LevelShapeTables level{request.face_table, request.hand_tables};
        const std::vector<const ShapeNameTable*> tables =
            part_shape_tables(request.parts, 0, {level, level});
        return load_character_model_overrides(*request.skeleton, request.model_name, request.mesh_keys,
                                              request.lod1_mesh_keys, tables);
    };
    hooks.apply_replacements = [](const CharacterReplacementModel& model, std::vector<Texture>& textures,
                                  std::vector<bool>& textured,
                                  std::vector<std::optional<Texture>>& lod1_textures) {
        apply_character_replacements(model, textures, textured, lod1_textures);
    };
    return hooks;
}

}  // namespace tovik::mods
