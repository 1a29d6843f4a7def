#pragma once
// The level frame's particle draws: with --textured and the NI event world
// the frame draw has the particle renderer, its definitions bound to their
// PAR.HOG textures, and the scene draw's hooks draw through it: the heat-haze
// frame copy and, at hook 003ec300, the effects the particle world's
// scheduled components run (wound effects, impact and muzzle effects,
// scripts' SpawnParticle).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decal_draw_frame.h"
#include "effect_components_draw.h"
#include "particle_renderer.h"
#include "particle_tail_frame.h"
#include "tdx_texture.h"
#include "water_effect_draw.h"

namespace tovik {
struct DiscImage;
class SceneRenderer;
class WorkerPool;
}  // namespace tovik

namespace tovik::play {

class FrameDraw;
class LevelObjects;
struct LevelMissionEffects;
struct PlayOptions;

struct LevelParticleDraw {
    LevelParticleDraw() = default;
    LevelParticleDraw(const LevelParticleDraw&) = delete;
    LevelParticleDraw& operator=(const LevelParticleDraw&) = delete;

    std::unique_ptr<ParticleRenderer> renderer;
    // The pool the sprite programs run on when the thread has none.
    std::unique_ptr<WorkerPool> own_pool;
    bool heat_haze_off = false;
    // The effect components' draw of hook 003ec300 (its frame and capture
    // set kept current by the frame draw).
    EffectComponentsDraw components;
    ParticleSpriteTotals totals;
    std::uint64_t definitions = 0;
    std::uint64_t textures_bound = 0;
    // Over the level pass: frames whose effect draw drew sprites, and the
    // sprites.
    std::uint64_t effect_frames = 0;
    // The second particle renderer, which draws the combat's decals at hook
    // 00278650 with the level's SPECFX.HOG textures under their list
    // indices; none in a level without the combat's decal lists.
    std::unique_ptr<ParticleRenderer> decal_renderer;
    std::vector<Texture> decal_textures;
    DecalDrawContext decals;
    std::ostream* decal_log = nullptr;
    // The water effects' draw of hook 002b1cb0 through the decal renderer
    // with the same textures (their animation frames registered as they are
    // first drawn); none in a level without the water sink.
    std::optional<WaterEffectDraw> water;
    WaterTextureFrames water_frames;
    const SceneRenderer* water_scene = nullptr;  // whose camera the quads' listing projects through
};

// The names of the particle definitions' textures as PAR.HOG holds them:
// each non-empty name upper-cased, "00380a40: particle texture <name> is
// not in PAR.HOG" for one that `members` (upper case) lacks.
std::string par_texture_member(const std::string& name, const std::set<std::string>& members);

// The level's decal textures, one per name of the particle state's
// SPECFX.HOG list in list order (an empty image for a name the archive does
// not hold): the textures the blood and decal draws index.
std::vector<Texture> level_decal_textures(const LevelMissionEffects& effects, DiscImage& disc);

// Hook 003ec300 of the level frame `frame`: the effect components' sprites.
void draw_level_effects(LevelParticleDraw& particles, std::uint32_t frame);

// Hook 00278650 of the level frame `frame`: the decal lists' marks.
void draw_level_decals(LevelParticleDraw& particles, std::uint32_t frame);

// The decal draw of a textured level's combat: a second particle renderer
// on the frame draw's scene holding `textures` (the level's decal textures)
// under their indices, drawing the marks of `decals` that stick to
// `objects`, with "Decal draw frame F: ..." on capture frames. The frame
// draw's hooks are bound anew.
void attach_level_decal_draw(LevelParticleDraw& particles, FrameDraw& draw, DecalLists& decals,
                             const DecalObjectHost& objects, std::vector<Texture> textures,
                             const PlayOptions& options, std::ostream& out);

// Hook 002b1cb0 of the level frame `frame`: the water effects' ripples and
// splash rings; on capture frames also "Water quads (port-only) at frame F
// (sixteenths of a pixel): ..." with each quad's corners on the scene
// target and its corner alphas, for the capture's check.
void draw_level_water(LevelParticleDraw& particles, std::uint32_t frame);

// The water draw of a textured level with the decal renderer: the actor
// world's water effects `water` drawn with the decal renderer's textures.
// The frame draw's hooks are bound anew.
void attach_level_water_draw(LevelParticleDraw& particles, FrameDraw& draw,
                             const WaterEffectSet& water, const PlayOptions& options,
                             std::ostream& out);

// The frame draw's particle renderer, when the level was loaded with
// --textured and has the NI event world and particle definitions; none
// otherwise. Prints "Particle draw: ..." once.
LevelParticleDraw* attach_level_particle_draw(FrameDraw* draw, LevelMissionEffects* effects,
                                              DiscImage* disc, const PlayOptions& options,
                                              LevelObjects& objects, std::ostream& out);

}  // namespace tovik::play
