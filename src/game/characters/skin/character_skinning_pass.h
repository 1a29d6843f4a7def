#pragma once
// The frame's character skinning pass: every drawn character (slot 0 the
// local player, slot i the NPC figure at position i - 1) is skinned into the
// frame's character mesh at its level of detail, with its gore cut-outs at
// LOD 0 and the parts a mod replaces, and its placement in the mesh handed
// to the draw order. Weapon models and gear follow through their hook, then
// one summary line of the replacement parts skinned.
//
// Without worker threads everything runs in slot order on the calling
// thread (replacement parts all on the processor). With workers each
// character is built into a mesh of its own by a job of the pool and the
// meshes are joined afterwards; characters with a replacement model are
// built first, on the calling thread, since only they may hand parts to the
// GPU. Both ways give the same bytes for what they both draw.
//
// The pass keeps its work buffers from frame to frame and only grows them.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actor_pieces.h"
#include "character_gore.h"
#include "replacement_model.h"
#include "scene_mesh.h"

namespace tovik {

class AnimatedCharacter;
class WorkerPool;
struct NpcFigure;

// What the play session knows of one character slot this frame.
struct SkinCharacter {
    AnimatedCharacter* character = nullptr;
    std::uint64_t actor_index = 0;  // 0 for the player
    std::int32_t lod = 0;           // 1: the LOD-1 form, anything else LOD 0
    // NPCs: enabled, present and not retired (the player is always drawn).
    bool enabled = true;
    const std::vector<bool>* textured = nullptr;  // null: nothing textured
    std::span<const SkmModel* const> lod1_parts;  // one per part
    const std::vector<std::uint32_t>* lod1_texture_ids = nullptr;
    const mods::CharacterModelOverrides* replacement = nullptr;
};

// The slot of an NPC figure: its character, textured flags, LOD-1 parts and
// replacement model, with what the play session keeps beside the figure.
SkinCharacter figure_skin_character(NpcFigure& figure, std::uint64_t actor_index, std::int32_t lod,
                                    bool enabled,
                                    const std::vector<std::uint32_t>* lod1_texture_ids);

// Where one drawn character's vertices and surfaces lie in the frame mesh.
struct CharacterPlacement {
    std::uint64_t actor = 0;
    std::uint64_t first_vertex = 0;
    std::uint64_t vertex_end = 0;
    std::uint64_t first_surface = 0;
    bool operator==(const CharacterPlacement&) const = default;
};

struct GoreTotals {
    std::uint64_t vertices = 0;
    std::uint64_t characters = 0;
    bool operator==(const GoreTotals&) const = default;
};

struct CharacterLodChoice {
    std::optional<float> distance;
    bool valid = false;
    std::int32_t lod = 0;
};

class CharacterSkinningPass;

// What the pass needs of the port: whether the scene renderer holds a
// graphics device that skins on the GPU (empty: no device), and the log
// (empty: standard output).
struct SkinPassHost {
    std::function<bool()> gpu_skinning;
    std::function<void(std::string_view)> log_line;
};

// Called right after each drawn character's surfaces are in the frame mesh,
// with every placement of this pass so far (the last is that character's);
// it may reorder that character's surfaces.
using DrawOrderHook = std::function<void(Mesh& frame, std::span<const CharacterPlacement> placed)>;
// Called once after the characters: weapon models and gear append to the
// frame mesh and may add GPU draws and to both counts.
using GearHook = std::function<void(Mesh& frame, CharacterSkinningPass& pass)>;

class CharacterSkinningPass {
public:
    CharacterSkinningPass(WorkerPool& pool, SkinPassHost host);

    // Inputs, set by the play loop before each pass.
    std::vector<SkinCharacter> characters;  // slot 0 the player
    // The combat actors' gore, one per actor index; null outside combat.
    const std::vector<ActorGoreState>* combat_gore = nullptr;
    bool activate_all = false;       // --activate-all
    bool mods_cpu_skinning = false;  // --mods-cpu-skinning
    DrawOrderHook draw_order;
    GearHook gear;

    // Outputs of the last pass.
    std::vector<gfx::GpuReplacementDraw> gpu_draws;
    std::vector<CharacterPlacement> placements;
    std::uint64_t gpu_count = 0;
    std::uint64_t cpu_count = 0;
    GoreTotals gore_totals;  // over the level

    WorkerPool& pool() { return pool_; }
    bool gpu_skinning() const;

    // The pass itself.
    void operator()(Mesh& frame);

    // Builds one slot into its own mesh (the parallel way's job).
    void skin_slot(std::size_t slot);

    // Empties `target` and builds the character into it, its replaced parts
    // on the GPU where allowed, else through processor sources.
    void replacement_character_mesh(Mesh& target, const SkinCharacter& who, bool lod1,
                                    const std::vector<AnimatedCharacterGeometry>& geometry,
                                    GoreArrays* clear_gore,
                                    const std::vector<std::uint32_t>* texture_ids,
                                    const GoreArrays* gore);

private:
    const std::vector<bool>& textured_of(const SkinCharacter& who) const;
    void place(Mesh& frame, const CharacterPlacement& placement);
    void serial_way(Mesh& frame);
    void parallel_way(Mesh& frame);
    void summary();
    // The character's geometry to draw in its LOD 0 or LOD 1 form, gore
    // arrays into `gore` and counted into `totals` at LOD 0.
    const std::vector<AnimatedCharacterGeometry>& form_geometry(const SkinCharacter& who,
                                                                std::size_t slot, GoreArrays& gore,
                                                                GoreTotals& totals,
                                                                const GoreArrays*& gore_out);

    WorkerPool& pool_;
    SkinPassHost host_;
    std::string last_summary_;

    // Work buffers, kept and grown.
    std::vector<std::vector<AnimatedCharacterGeometry>> cpu_skin_;
    std::vector<std::vector<AnimatedCharacterGeometry>> geometry_copies_;
    std::vector<Mesh> meshes_;
    std::vector<GoreArrays> slot_gore_;
    GoreArrays player_gore_;
    std::vector<std::uint8_t> done_;
    std::vector<std::uint8_t> active_;
    std::vector<GoreTotals> slot_totals_;
    std::vector<const Mesh*> piece_list_;
    std::vector<std::uint64_t> texture_counts_;
    std::vector<PartSource> sources_;
    std::vector<std::vector<gfx::ReplacementDraw>> replacement_draws_;
};

// Runs the pass on the frame mesh.
void skin_character_parts(CharacterSkinningPass& pass, Mesh& frame);

// The per-character job of the parallel way.
void skin_character_job(CharacterSkinningPass& pass, std::size_t slot);

// CharacterSkinningPass::replacement_character_mesh on the pass's buffers.
void replacement_character_mesh(CharacterSkinningPass& pass, Mesh& target, const SkinCharacter& who,
                                bool lod1, const std::vector<AnimatedCharacterGeometry>& geometry,
                                GoreArrays* clear_gore,
                                const std::vector<std::uint32_t>* texture_ids,
                                const GoreArrays* gore);

// LOD from the actor's camera-relative position: 0 closer than 12 / scale,
// else 1; always 0 while gore grows or has settled; 1 when forced.
CharacterLodChoice choose_character_lod(float x, float y, float z, float scale,
                                        std::int32_t gore_counter, std::uint8_t force);

// The character's gore words per part into `out`, adding to `totals`; null
// when the character has no gore (or there is no combat session).
GoreArrays* character_gore_arrays(const std::vector<ActorGoreState>* combat_gore,
                                  AnimatedCharacter& character, std::uint64_t actor,
                                  GoreArrays& out, GoreTotals& totals);

// The geometry to draw: `geometry` itself without a replacement model, else
// `copy` with the replaced parts skinned into it (and their gore dropped).
const std::vector<AnimatedCharacterGeometry>& apply_replacement_parts(
    const AnimatedCharacter& character, const mods::CharacterModelOverrides* replacement, bool lod1,
    const std::vector<AnimatedCharacterGeometry>& geometry,
    std::vector<AnimatedCharacterGeometry>& copy, GoreArrays* gore);

}  // namespace tovik
