#pragma once
// game::Shatter in a level: the scripts' shatter of a placed window or panel
// runs in a scripted-effects world of its own, filled with what the level
// has (its population records with their models' bounds in OBJECTS.HOG and
// their moved poses, the particle world with the effect table of
// --weapon-models, the mission host's dynamic object IDs, the player's
// collision world for the shards' landing rays, the sound manager for the
// breaking glass). Each broken pane is a shatter asset the world steps move
// on every frame (its shards' hits sound, and a spent asset is released) and
// the frame draw draws where it stands. A pane's shards show the pane: its
// picture is made from its model as it breaks (pane_capture.h) and handed
// to the particle renderer under the texture slot the break asked for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "effect_pieces.h"
#include "pane_capture.h"
#include "particle_assets.h"
#include "scripted_effects.h"
#include "tdx_texture.h"

namespace tovik {
class GameSoundManager;
class MissionScriptHost;
struct NpcLosWorld;
struct Population;
}  // namespace tovik

namespace tovik {
class ParticleRenderer;
}

namespace tovik::play {

class SimulationScriptWorld;
struct LevelContainers;
struct LevelObjectPositions;
struct LevelTextures;
struct PlayParticleState;

// A broken pane's asset: its ID (category 231), the glass object it broke
// and where its instance stands.
struct ShatterAssetRecord {
    std::uint32_t asset = 0;
    std::uint32_t glass = 0;
    particle::QuadMatrix placement{};
};

struct LevelShatter {
    LevelShatter() = default;
    LevelShatter(const LevelShatter&) = delete;
    LevelShatter& operator=(const LevelShatter&) = delete;
    // Takes the shatter handler back off the script world, which outlives
    // this record.
    ~LevelShatter();

    ScriptedEffectsWorld effects;
    // The shatters' effect instances and their counter.
    std::list<tovik::ParticleObject> instances;
    std::uint64_t instance_counter = 0;
    // The live assets by asset ID, and the glass the shatter under way breaks.
    std::map<std::uint32_t, ShatterAssetRecord> assets;
    std::uint32_t breaking = 0;
    std::size_t breaking_record = 0;
    // Assets made and shatters of objects without a model, shard hits (each
    // an O_GLASS_BREAK_S) and released assets.
    ShatterCounts counts;
    std::uint64_t broken = 0;
    std::uint64_t released = 0;
    // The frame draw's: shard triangles, shard batches drawn (one per pane's
    // ShatterWindow emitter a frame) and the panes' piece draws.
    std::uint64_t triangles = 0;
    std::uint64_t shard_draws = 0;
    std::uint64_t piece_draws = 0;
    PlayParticleState* particles = nullptr;
    GameSoundManager* sounds = nullptr;
    SimulationScriptWorld* script_world = nullptr;
    // The picture of a broken population record's pane, as its shards'
    // frame lies when it stands in the given pose; none: no picture (the
    // level keeps no drawn model of it). Empty: no pane has one.
    std::function<std::optional<PanePicture>(std::size_t record, const particle::QuadMatrix& pose,
                                             const PanePictureFrame& frame)>
        capture;
    // The pictures of the panes broken since the frame draw last took them,
    // by texture slot (none: the pane had no picture), and the ones the
    // particle renderer holds for live shards.
    std::vector<std::pair<std::int32_t, std::optional<Texture>>> new_pictures;
    std::map<std::int32_t, Texture> pictures;
    // The break under way's picture, for its line: its slot, the texels its
    // model covered (0: none) and whether the level draws models to take
    // pictures of.
    struct ShatterPictureNote {
        std::int32_t slot = -1;
        std::uint64_t covered = 0;
        bool drawn = false;
    };
    std::optional<ShatterPictureNote> picture_note;
};

struct LevelShatterInputs {
    SimulationScriptWorld& script_world;
    const Population& population;
    MissionScriptHost* host = nullptr;       // the dynamic object IDs; null: none
    PlayParticleState* particles = nullptr;  // null: the level has no particle world
    bool effect_table = false;               // the particle state holds the effect table
    GameSoundManager* sounds = nullptr;      // null: the level has no sounds
    // The objects' centres, bounds and moved poses; null: no object has its model.
    LevelObjectPositions* positions = nullptr;
    // The player's collision world the shards' landing rays cross; null: none hits.
    const NpcLosWorld* collision = nullptr;
    // The level scene with the objects' drawn triangles, and the textures
    // bound to it, from which a broken pane's picture is made; null scene:
    // no pane has a picture, null textures: its colours alone.
    const LevelContainers* scene = nullptr;
    const LevelTextures* textures = nullptr;
    std::ostream& out;
};

// A pane broken from where the script's point lies: the window a bounds
// placement breaks is the plane through the middle of the model's box
// across its thinnest side, carried by the object's pose, facing the point
// (the thin side's direction when the point is the centre itself).
particle::ShatterQuad bounds_shatter_quad(const WxmBounds& bounds,
                                          const particle::QuadMatrix& placement,
                                          const particle::Quad& centre, const particle::Quad& point,
                                          std::int32_t texture);

// The breakable glass of one world step: each armed, present asset moves on
// (the particle world takes the frame number first); a shard's hit plays
// O_GLASS_BREAK_S where it landed, and an asset whose effect has run out is
// released, its line written and its record gone.
void step_level_shatter(LevelShatter& shatter, float seconds, std::uint32_t frame,
                        std::ostream& out);

// The triangles population record `record` adds to the level scene, moved
// from where the scene holds them (its placement at the load) to `pose`,
// each with the texture bound to its material (null: none bound).
std::vector<PaneTriangle> pane_triangles(const LevelContainers& scene, const LevelTextures* textures,
                                         std::size_t record, const particle::QuadMatrix& pose);

// The particle renderer's share of the pictures, before the frame's shard
// draws: the slots the particle world released lose their textures, then
// each slot it asked for takes the picture made for it (white without one).
// The world's slot lists are emptied.
void hand_shatter_pictures(LevelShatter& shatter, ParticleRenderer& renderer);

// The frame's draw of the live assets into sprite and shard primitives, one
// entry per asset; an asset's draw failure names it.
struct ShatterDraw {
    particle::QuadMatrix placement{};
    std::vector<particle::ParticleBatch> batches;
    std::vector<particle::PrimitiveBatch> sprites;
    std::vector<particle::PrimitiveBatch> shards;
};
std::vector<ShatterDraw> draw_level_shatter(LevelShatter& shatter);

// The texture slot of a pane's shards: one per population record, apart
// from every other handle the particle renderer keys its textures by.
inline constexpr std::int32_t kShatterSlotBase = 0x40000000;

// A shard batch as the particle renderer's textured pieces take it.
ShatterPieceBatch shatter_piece_batch(const particle::PrimitiveBatch& shards);

// The pass end's "Shatter (00230de0): A assets made, M without a model
// (no_wxm), H shard hits (O_GLASS_BREAK_S), R released, L live at exit, T
// shard triangles drawn, D WX1 shard draws (0039c680, program 0x208), B
// batches" line.
void report_level_shatter(const LevelShatter& shatter, std::ostream& out);

// Installs the script world's shatter handler over the level's parts; the
// frame in each line is the script world's.
std::unique_ptr<LevelShatter> install_level_shatter(const LevelShatterInputs& inputs);

}  // namespace tovik::play
