#pragma once
// The level frame's particle draws: with --textured and the NI event world
// the frame draw has the particle renderer, its definitions bound to their
// PAR.HOG textures, and the scene draw's hooks draw through it: the heat-haze
// frame copy and, at hook 003ec300, the effects the particle world's
// scheduled components run (wound effects, impact and muzzle effects,
// scripts' SpawnParticle).

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "combat_particle_draw.h"
#include "console_matrix.h"
#include "decal_draw_frame.h"
#include "effect_components_draw.h"
#include "particle_renderer.h"
#include "play_particle_objects.h"
#include "particle_tail_frame.h"
#include "tdx_texture.h"
#include "water_effect_draw.h"

namespace tovik {
struct DiscImage;
class NiEventWorld;
class SceneRenderer;
class WorkerPool;
namespace gfx {
class RenderThread;
}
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
    // The camera of the frame being drawn, none before the game camera has
    // a frame: the air tasers' wires turn toward its eye.
    std::optional<TaserWireCamera> wire_camera;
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
    // The frame's particle objects (the PLR placements, the NIE assets, the
    // scripts' smoke field and weather record): filed each frame the game
    // camera has view planes, entered in the draw order's list 5120 and
    // drawn at their place in its walk, or after the scene when the walk
    // missed them. Their batches go through the frame's particle tails.
    std::unique_ptr<ParticleObjectFrame> objects;
    NieParticleQueries nie;
    std::vector<float> object_keys;  // the sort key of each filed object, in list order
    std::vector<particle::DeferredProgram> programs;
    gfx::RenderThread* render_thread = nullptr;
    bool particle_tail = false;  // --particle-tail
    ParticleDrawStats stats;
    std::unique_ptr<ParticleTailFrame> tails;
    std::optional<ParticleTailGuard> tail_guard;
    std::set<std::uint32_t> capture;
    std::ostream* log = nullptr;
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

// The combat's draws of hook 003ec300 after the sprites: the wires of the
// air tasers of `throws`'s first `actors` actors that are out, each one
// untextured piece under the identity matrix, turned toward the frame's
// wire camera; `instances` is the combat particle instances' count to
// report. On capture frames also "Taser wires (port-only) at frame F
// (sixteenths of a pixel): x y x y ...; ..." with each drawn wire's points
// on the scene target through `scene`'s camera, for the capture's check.
EffectComponentsDraw::CombatCount draw_level_taser_wires(LevelParticleDraw& particles, const CombatThrows& throws,
                                                         std::size_t actors, std::uint64_t instances,
                                                         ParticleRenderer& renderer, const SceneRenderer& scene);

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

// A world point (w 1) on the scene target in sixteenths of a pixel, the
// viewport the particle sprites are placed with, through the scene's
// camera; none at or behind the eye.
std::optional<std::array<long, 2>> scene_target_point(const SceneRenderer& scene,
                                                     const ParticleDrawList& target,
                                                     const std::array<float, 4>& point);

// "<head> (sixteenths of a pixel):" and each shape's points on the scene
// target as "x y" pairs ("behind behind" for one at or behind the eye), the
// shapes apart by "; ", as one line: what a capture's check reads.
void list_scene_target_shapes(std::ostream& out, const std::string& head, const SceneRenderer& scene,
                              const ParticleDrawList& target,
                              const std::vector<std::vector<std::array<float, 3>>>& shapes);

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

// The particle objects of the level frame `frame`, filed against the wide
// view `clip` (none: the frame has no view planes, and nothing is filed):
// their sort keys are left in `object_keys` and the frame's particle tails
// are opened.
void file_level_particle_objects(LevelParticleDraw& particles, const ConsoleMatrix* clip,
                                 std::uint32_t frame);
// Particle object `index` of the frame, drawn at its place in the walk.
void draw_level_particle_object(LevelParticleDraw& particles, std::uint32_t index);
// After the scene: the filed objects the walk did not reach (when the scene
// was drawn), the frame's tails finished, and on capture frames the
// particle draw report with the camera point `camera`.
void end_level_particle_objects(LevelParticleDraw& particles, bool scene_drawn, std::uint32_t frame,
                                const std::array<float, 4>& camera);

// The frame draw's particle renderer, when the level was loaded with
// --textured and has the NI event world and particle definitions; none
// otherwise. Prints "Particle draw: ..." once. `lights` fade the particle
// objects by the environment; `render_thread` takes their tails.
LevelParticleDraw* attach_level_particle_draw(FrameDraw* draw, LevelMissionEffects* effects,
                                              DiscImage* disc, const PlayOptions& options,
                                              const LevelLights* lights, gfx::RenderThread* render_thread,
                                              LevelObjects& objects, std::ostream& out);

}  // namespace tovik::play
