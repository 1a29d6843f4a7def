#include "character_replacements.h"

#include <stdexcept>

#include "animated_character.h"

namespace tovik::mods {

void prepare_replacement_draws(const CharacterModelOverrides& overrides, int level,
                               const AnimatedCharacter& character,
                               std::vector<gfx::ReplacementDraw>& draws) {
    if (level < 0 || level > 1)
        throw std::runtime_error("model replacement: level of detail outside 0..1");
    const auto& models = overrides.lods[static_cast<std::size_t>(level)];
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
            character.parts()[i].binding != 0)
            throw std::runtime_error(
                "model replacement: morph shapes of a replaced part need the shape weights of "
                "replacement models, which are not built yet");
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
    for (std::size_t v = 0; v < model.vertices.size(); ++v) {
        const gfx::SkinnedReplacementVertex s = model.skin_vertex(draw.palette, draw.morph, v);
        mesh.vertices[v] = {s.position[0],
                            s.position[1],
                            s.position[2],
                            1.0f,
                            s.normal[0],
                            s.normal[1],
                            s.normal[2],
                            0.0f,
                            model.vertices[v].uv[0],
                            model.vertices[v].uv[1]};
    }
}

void submit_replacement_draw(const CharacterModelOverrides& overrides, int level,
                             const AnimatedCharacter& character,
                             std::vector<AnimatedCharacterGeometry>& geometry) {
    thread_local std::vector<gfx::ReplacementDraw> draws;
    prepare_replacement_draws(overrides, level, character, draws);
    for (std::size_t i = 0; i < draws.size() && i < geometry.size(); ++i)
        if (draws[i].model) skin_replacement_into(draws[i], geometry[i].mesh);
}

}  // namespace tovik::mods
