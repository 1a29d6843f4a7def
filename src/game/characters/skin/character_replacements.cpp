/*
 * Poses a character's replacement models for one frame and writes the result over the character's
 * own part geometry. Preparation turns the override list of one level into draws that hold the
 * model, the skin palette and, at level 0, morph offsets; skinning then fills a part mesh from one
 * draw. Index i means the same part in the override list, the shape maps, the character's parts
 * and the geometry. Draws point at models held by the overrides, so those must outlive them.
 */
#include "character_replacements.h"

#include <stdexcept>

#include "animated_character.h"
#include "morph_shapes.h"

namespace tovik::mods {

std::vector<const ShapeNameTable*> part_shape_tables(std::span<const CharacterPart> parts, int level,
                                                     const std::array<LevelShapeTables, 2>& tables) {
    std::vector<const ShapeNameTable*> out(parts.size(), nullptr);
    // A level outside 0..1 gives all nulls here, where prepare_replacement_draws throws.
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



void prepare_replacement_draws(const CharacterModelOverrides& overrides, int level,
                               const AnimatedCharacter& character,
                               std::vector<gfx::ReplacementDraw>& draws) {
    if (level < 0 || level > 1)
        throw std::runtime_error("model replacement: level of detail outside 0..1");
    const auto& models = overrides.lods[static_cast<std::size_t>(level)];
    // The caller's list is reused between calls, so the loop resets what an entry still holds from
    // an earlier character.
    draws.resize(models.size());
    bool palette_ready = false;
    std::vector<SkmPaletteEntry> palette;
    for (std::size_t i = 0; i < models.size(); ++i) {
        gfx::ReplacementDraw& draw = draws[i];
        draw.model = models[i].get();
        draw.morph = nullptr;
        if (!draw.model) {
            draw.palette.clear();
            continue;
        }
        if (level == 0 && !draw.model->shapes.empty() && i < character.parts().size() &&
            character.parts()[i].binding != 0 && i < overrides.shape_maps.size() &&
            !overrides.shape_maps[i].empty()) {
            // The offsets live in this thread's scratch until its next draw.
            thread_local std::vector<std::vector<float>> offsets;
            // One list per model, so a later part of this loop does not overwrite the offsets of
            // an earlier one.
            if (offsets.size() < models.size()) offsets.resize(models.size());
            const MorphTargets weights =
                part_morph_weights(character.parts()[i].binding, character.morph_state());
            log_shapes_drawn(overrides, i, weights);
            draw.morph = morph_deltas(*draw.model, overrides.shape_maps[i], weights, offsets[i]);
        }
        // The palette is computed once, at the first entry with a model, and not at all when there
        // is none.
        if (!palette_ready) {
            palette = character.world_palette();
            palette_ready = true;
        }
        draw.palette.assign(palette.begin(), palette.end());
    }
}

void skin_replacement_into(const gfx::ReplacementDraw& draw, SkmMesh& mesh) {
    const gfx::ReplacementModel& model = *draw.model;
    mesh.vertices.resize(model.vertices.size());
    mesh.triangles.resize(model.triangles.size());
    for (std::size_t t = 0; t < model.triangles.size(); ++t)
        for (int c = 0; c < 3; ++c)
            mesh.triangles[t][c] = static_cast<std::int32_t>(model.triangles[t][c]);
    mesh.triangle_chunks.assign(model.triangles.size(), 0);
    model.skin_vertices(draw.palette, draw.morph, mesh.vertices);
}

void submit_replacement_draw(const CharacterModelOverrides& overrides, int level,
                             const AnimatedCharacter& character,
                             std::vector<AnimatedCharacterGeometry>& geometry) {
    thread_local std::vector<gfx::ReplacementDraw> draws;
    prepare_replacement_draws(overrides, level, character, draws);
    // Draws past the geometry are dropped, and parts without a model keep the geometry they came
    // with.
    for (std::size_t i = 0; i < draws.size() && i < geometry.size(); ++i)
        if (draws[i].model) skin_replacement_into(draws[i], geometry[i].mesh);
}

}  // namespace tovik::mods
