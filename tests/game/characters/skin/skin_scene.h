/*
 * Builds the characters, gore and replacement models that the skinning tests feed to the pass. The
 * constructor fills one entry per slot and a gore list indexed by actor number, and characters()
 * then makes the pass's input from them. That input points into the scene, so the scene must
 * outlive it and its list of people must not be resized meanwhile.
 */
#pragma once
// A frame of characters for the skinning pass: the animation tests' small
// characters (four parts: a blended body, a face and two hands), posed one
// frame in, with LOD-1 meshes, gore records and mod replacement models.

#include <memory>
#include <vector>

#include "character_scene.h"
#include "character_skinning_pass.h"

namespace tovik::test {

inline std::shared_ptr<gfx::ReplacementModel> replacement_part(std::uint32_t seed,
                                                               std::uint32_t morph_shapes) {
    auto model = std::make_shared<gfx::ReplacementModel>();
    for (std::uint32_t i = 0; i < 6; ++i) {
        gfx::ReplacementVertex v;
        const float f = static_cast<float>(i + seed);
        // With seed 1, vertex 2 has f = 3 and lands at (0.375, 0.8125, 1.0). Different seeds
        // therefore give different geometry, which keeps mixed-up parts from comparing equal.
        v.position = {f * 0.125f, 1.0f - f * 0.0625f, 0.5f * static_cast<float>(i % 3)};
        v.normal = {0.0f, 0.6f, 0.8f};
        v.uv = {f / 8.0f, 1.0f - f / 16.0f};
        v.influences = 2;
        v.bones = {static_cast<std::uint8_t>((seed + i) % 16), static_cast<std::uint8_t>(i % 4)};
        // The two weights add up to 1, as blending over two bones needs.
        v.weights = {0.75f, 0.25f};
        model->vertices.push_back(v);
    }
    model->triangles = {{0, 1, 2}, {2, 3, 4}, {4, 5, 0}};
    model->shapes.resize(morph_shapes);
    // The filler box has its minimum x above its maximum, so it encloses nothing; only the bones
    // set below have a real box. For seed 1 both assignments hit bone 1 and the second one stays.
    model->bone_boxes.resize(16, {{1, 0, 0}, {0, 0, 0}});
    model->bone_boxes[seed % 16] = {{-0.5f, -0.25f, 0.0f}, {0.5f, 0.75f, 1.0f}};
    model->bone_boxes[1] = {{0.0f, 0.0f, -1.0f}, {0.25f, 0.5f, 0.0f}};
    return model;
}

// Owns what the pass only points at. The scene sits behind a unique_ptr, so the character keeps
// its address when this struct is moved into the list, and moving lod1_meshes keeps its elements
// in place, so the pointers in lod1_parts stay valid.
struct SkinSceneCharacter {
    std::unique_ptr<CharacterScene> scene;
    std::vector<SkmModel> lod1_meshes;
    std::vector<const SkmModel*> lod1_parts;
    std::vector<bool> textured;
    std::vector<std::uint32_t> lod1_ids;
    mods::CharacterModelOverrides overrides;
};

struct SkinSceneOptions {
    bool npc_replacements = false;
    bool player_replacement = false;
};

// Slot 0 the player (actor 0, LOD 0, gore); slot 1 actor 3 at LOD 1 with two
// texture ids; slot 2 actor 4, not enabled; slot 3 actor 5 at LOD 0 with gore;
// slot 4 actor 6 at LOD 1; slot 5 actor 7 at LOD 0.
struct SkinScene {
    std::vector<SkinSceneCharacter> people;
    std::vector<ActorGoreState> gore;

    explicit SkinScene(const SkinSceneOptions& options = {}) {
        for (std::size_t slot = 0; slot < 6; ++slot) {
            SkinSceneCharacter c;
            c.scene = std::make_unique<CharacterScene>();
            // Runs one to three frames depending on the slot, so neighbouring slots are in
            // different poses.
            for (std::size_t f = 0; f <= slot % 3; ++f) c.scene->frame();
            for (std::uint32_t p = 0; p < 4; ++p)
                c.lod1_meshes.push_back(
                    blended_mesh(16, 7 * static_cast<std::uint32_t>(slot) + p, 1));
            // Taken only once all four meshes are in, since a growing vector would move them and
            // leave earlier pointers dangling.
            for (const SkmModel& m : c.lod1_meshes) c.lod1_parts.push_back(&m);
            // Three flags and two texture ids for four parts: the last parts have no entry, which
            // exercises the fallback for short lists.
            c.textured = {true, slot % 2 == 0, true};
            c.lod1_ids = {100 + static_cast<std::uint32_t>(slot), 200};
            const bool replaced = slot == 0 ? options.player_replacement
                                            : options.npc_replacements && (slot == 3 || slot == 4);
            if (replaced) {
                const auto s = static_cast<std::uint32_t>(slot);
                // Body: morph shapes keep it on the processor; hand: GPU-fit.
                c.overrides.lods[0] = {replacement_part(s + 1, 1), nullptr, nullptr,
                                       replacement_part(s + 2, 0)};
                c.overrides.lods[1] = {nullptr, replacement_part(s + 3, 0)};
            }
            people.push_back(std::move(c));
        }
        // Indexed by actor number, not slot: 8 entries cover actors 0 to 7, and those not filled
        // below keep the default state without gore.
        gore.resize(8);
        for (std::uint64_t actor : {std::uint64_t{0}, std::uint64_t{5}}) {
            ActorGoreState& state = gore[actor];
            state.counter = actor == 0 ? 3 : -1;
            // Actor 5 sits in slot 3, so its parts come from people[3].
            const auto& parts = people[actor == 0 ? 0 : 3].scene->character.parts();
            for (std::size_t p = 0; p < parts.size(); ++p) {
                GoreArray array;
                array.bytes.resize(kGoreBytesPerChunk * parts[p].mesh.chunks.size());
                for (std::size_t k = 0; k < array.bytes.size(); ++k)
                    array.bytes[k] =
                        static_cast<std::uint8_t>((k * 7 + actor) % 5 == 0 ? 0 : (k * 13) % 60);
                // The third part keeps its bytes but is marked absent, so a reader that ignores
                // the flag would show up.
                array.present = p != 2;
                state.arrays.push_back(array);
            }
        }
    }

    std::vector<SkinCharacter> characters() {
        const std::uint64_t actors[] = {0, 3, 4, 5, 6, 7};
        const std::int32_t lods[] = {0, 1, 0, 0, 1, 0};
        std::vector<SkinCharacter> out;
        for (std::size_t slot = 0; slot < people.size(); ++slot) {
            SkinSceneCharacter& c = people[slot];
            SkinCharacter who;
            who.character = &c.scene->character;
            who.actor_index = actors[slot];
            who.lod = lods[slot];
            who.enabled = slot != 2;
            who.textured = &c.textured;
            who.lod1_parts = c.lod1_parts;
            who.lod1_texture_ids = &c.lod1_ids;
            // Decided from the overrides themselves, so a character without any gets null rather
            // than an empty set.
            const bool replaced = !c.overrides.lods[0].empty() || !c.overrides.lods[1].empty();
            who.replacement = replaced ? &c.overrides : nullptr;
            out.push_back(who);
        }
        return out;
    }
};

}  // namespace tovik::test
