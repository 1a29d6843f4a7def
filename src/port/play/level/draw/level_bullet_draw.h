#pragma once
// The bullets of a combat level's frame, drawn once the scene is: the
// tracer prism of every flying round whose weapon marks it a tracer, in
// the effect 0x1a texture, and the trail effect a weapon's bullet effect
// leaves behind each of its rounds, through the frame's particle tails;
// then the arc an aimed throw would fly, a fading green ribbon.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bullet_pool.h"
#include "hud_values.h"
#include "tdx_texture.h"

namespace tovik {
struct DiscImage;
class SceneRenderer;
}  // namespace tovik

namespace tovik::play {

class FrameDraw;
struct LevelCombat;
struct LevelMissionEffects;
struct LevelParticleDraw;
struct PlayParticleState;

struct CombatFrameStage;

struct LevelBulletDraw {
    const BulletPool* pool = nullptr;        // the combat world's
    PlayParticleState* trails = nullptr;     // the rounds' trail instances (none: no trails drawn)
    // The effect 0x1a texture the prisms sample, under its SPECFX.HOG
    // list index (none: the level has no effect table).
    std::int32_t tracer_handle = -1;
    std::optional<Texture> tracer_texture;
    const SceneRenderer* scene = nullptr;    // whose camera the prisms' listing projects through
    bool reported = false;
    std::uint64_t frames_drawn = 0;
    std::uint64_t prisms_drawn = 0;
    std::uint64_t trail_sprites = 0;
    // The combat frame's stage, whose throw arc the frame draws and clears.
    CombatFrameStage* throws = nullptr;
    bool arc_reported = false;
    // A level without the effect table (no weapon models) has no texture
    // for the prisms: they are left out, said once.
    bool untextured_reported = false;
    std::ostream* out = nullptr;
};

// What the prism of each of the pool's records reads: a record in use and
// still flying shows its prism when its weapon marked it a tracer, in its
// trail texture and UV phase.
std::array<BulletTracerInput, kBulletPoolSize> bullet_tracer_inputs(const BulletPool& pool);

// The frame's bullets (`particles`: the level's particle draw, none without
// --textured, when the prisms are counted and not drawn). On the first frame
// with a prism, and on capture frames with one, "Bullet draw (002755f0 /
// 002757a0) at frame F: ..." and, when drawn, "Bullet tracer prisms
// (port-only) at frame F (sixteenths of a pixel): ..." with each prism's
// eight corners on the scene target ("behind" for one at or behind the eye);
// on capture frames whose rounds' trails were drawn, "Bullet trails
// (port-only) at frame F: N trail(s) drawn, S sprites".
void draw_level_bullets(LevelBulletDraw& bullets, LevelParticleDraw* particles, std::uint32_t frame,
                        bool capture_frame);

// The throw arc the combat frame kept (none: nothing is aimed), drawn as a
// ribbon of triangles in the default particle texture when the scene was
// drawn with the level's particle renderer (`particles`, none without
// --textured), and then cleared. On the first frame with an arc, and on
// capture frames with one, "Throw arc draw (0025c650) at frame F: P points,
// V strip vertices, T triangles", with " (not drawn without --textured)"
// when there is no renderer.
void draw_level_throw_arc(LevelBulletDraw& bullets, LevelParticleDraw* particles, bool scene_drawn,
                          std::uint32_t frame, bool capture_frame);

// The bullet draw of a combat level's frame draw (none without one): the
// rounds of the combat world's pool, their trails in the mission's particle
// state and the prisms' texture, effect 0x1a of the effect table, read from
// SPECFX.HOG. Owned by the frame draw.
LevelBulletDraw* attach_level_bullet_draw(FrameDraw* draw, LevelCombat* combat,
                                          LevelMissionEffects* effects, DiscImage* disc,
                                          std::ostream& out);

}  // namespace tovik::play
