/*
 * Draws the flying rounds and the aimed throw's arc, and prints a few report lines about them. The
 * attach step gathers borrowed pointers into a LevelBulletDraw that the frame draw owns, and the
 * two draw functions work from it. Pool records become inputs by slot, the inputs become prism
 * meshes, and these go to the particle renderer while trails are handed to the frame's particle
 * tails. Without a renderer the meshes are still built, so the report can count them.
 */
#include "level_bullet_draw.h"

#include <ostream>
#include <vector>

#include "combat_frame_stage.h"
#include "combat_particle_draw.h"
#include "disc_image.h"
#include "frame_draw.h"
#include "level_combat.h"
#include "level_mission_effects.h"
#include "mod_set.h"
#include "level_particle_draw.h"
#include "particle_renderer.h"
#include "play_frame_conversions.h"
#include "play_particle_state.h"
#include "scene_renderer.h"
#include "tdx_decoder.h"
#include "tracer_effects.h"

namespace tovik::play {
namespace {

// The effect table's entry of the prisms' texture.
constexpr std::int32_t kTracerTextureEntry = 0x1a;

// A prism's corners on the scene target, for the capture's check.
void list_prisms(const LevelBulletDraw& bullets, const ParticleRenderer& renderer,
                 const std::vector<BulletTracerMesh>& meshes, std::uint32_t frame) {
    // One corner list per mesh, in mesh order. The fourth component of a position is dropped,
    // since the listing takes plain points.
    std::vector<std::vector<std::array<float, 3>>> prisms;
    for (const BulletTracerMesh& mesh : meshes) {
        std::vector<std::array<float, 3>>& corners = prisms.emplace_back();
        for (const std::array<float, 4>& corner : mesh.positions) corners.push_back({corner[0], corner[1], corner[2]});
    }
    list_scene_target_shapes(*bullets.out, "Bullet tracer prisms (port-only) at frame " + std::to_string(frame),
                             *bullets.scene, renderer.target_snapshot(), prisms);
}

// The arc's ribbon blends over the scene as the particles' first equation.
constexpr std::uint64_t kThrowArcAlpha = 0x8000000044;
// The default particle texture: a white pixel, so the ribbon shows its
// vertex colours.
constexpr std::int32_t kDefaultParticleTexture = -1;
// The arc's vertices are drawn with no placement of their own, so the batch gets the identity.
constexpr std::array<float, 16> kArcIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Takes the kept arc, turns it into a strip and draws the strip as separate triangles. The arc is
// consumed even when nothing can be drawn, so an arc kept on one frame does not show up again on
// the next.
void draw_level_throw_arc(LevelBulletDraw& bullets, LevelParticleDraw* particles, bool scene_drawn,
                          std::uint32_t frame, bool capture_frame) {
    if (bullets.throws == nullptr || !bullets.throws->throw_arc) return;
    CombatFrameStage& stage = *bullets.throws;
    // Moving the value out leaves the optional engaged, so the reset that follows is what really
    // clears the stage's arc.
    const ThrowArc arc = std::move(*stage.throw_arc);
    stage.throw_arc.reset();
    const std::vector<ArcVertex> strip = throw_arc_vertices(arc);
    ParticleRenderer* renderer = particles != nullptr ? particles->renderer.get() : nullptr;
    std::uint64_t triangles = 0;
    // Fewer than three strip vertices make no triangle; such an arc is still counted and reported,
    // with 0 triangles.
    if (renderer != nullptr && scene_drawn && strip.size() >= 3) {
        ShatterPieceBatch batch;
        batch.texture_handle = kDefaultParticleTexture;
        batch.alpha_1 = kThrowArcAlpha;
        // Vertices i, i+1 and i+2 form one triangle: a strip of 5 gives 0-1-2, 1-2-3 and 2-3-4, so
        // 9 piece vertices. Writing the bound as i + 2 < size avoids the unsigned wrap that size -
        // 2 would have on a short strip.
        for (std::size_t i = 0; i + 2 < strip.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k) batch.pieces.push_back(arc_piece_vertex(strip[i + k]));
        // Registers the default texture once, before the draw that samples it; later frames find
        // the handle present.
        if (!renderer->has_handle_texture(kDefaultParticleTexture))
            renderer->texture_for_handle(kDefaultParticleTexture, nullptr);
        triangles = renderer->draw_shatter({batch}, kArcIdentity);
    }
    // Counts arcs taken from the stage, whether or not triangles came of them.
    ++stage.throw_arc_draws;
    if (bullets.out == nullptr || (bullets.arc_reported && !capture_frame)) return;
    bullets.arc_reported = true;
    *bullets.out << "Throw arc draw (0025c650) at frame " << frame << ": " << arc.points.size() << " points, "
                 << strip.size() << " strip vertices, " << triangles << " triangles"
                 << (renderer == nullptr ? " (not drawn without --textured)" : "") << "\n";
}

// Input i always describes pool slot i, unused slots included. The trail loop in
// draw_level_bullets relies on this to pair a prism with its round's trail.
std::array<BulletTracerInput, kBulletPoolSize> bullet_tracer_inputs(const BulletPool& pool) {
    std::array<BulletTracerInput, kBulletPoolSize> inputs{};
    for (std::size_t i = 0; i < kBulletPoolSize; ++i) {
        const PooledBullet& bullet = pool.bullets[i];
        BulletTracerInput& input = inputs[i];
        input.active = bullet.in_use;
        // A round that stopped shows no prism while its trail fades.
        input.visible = bullet.moving;
        input.tracer = bullet.tracer;
        input.frame = bullet.frame;
        // A negative texture wraps here, -1 becoming 0xffffffff; the texture check casts back to a
        // signed handle and so asks for -1 again.
        input.texture = static_cast<std::uint32_t>(bullet.trail_texture);
        input.flags = bullet.trail_phase;
    }
    return inputs;
}

// Builds the frame's prisms, drops those without a texture, then draws either all prisms in one
// call or, when trails can be drawn, slot by slot with the trail after its prism. Counters and the
// report follow from the meshes that survived the drop.
void draw_level_bullets(LevelBulletDraw& bullets, LevelParticleDraw* particles, std::uint32_t frame,
                        bool capture_frame) {
    if (bullets.pool == nullptr) return;
    const std::array<BulletTracerInput, kBulletPoolSize> inputs = bullet_tracer_inputs(*bullets.pool);
    std::vector<BulletTracerMesh> meshes = bullet_tracer_frame(inputs);
    ParticleRenderer* renderer = particles != nullptr ? particles->renderer.get() : nullptr;
    // The upload waits until a frame has a prism, and must come before the texture check below,
    // which would otherwise drop the prisms on their first frame.
    if (renderer != nullptr && !meshes.empty() && bullets.tracer_texture &&
        !renderer->has_handle_texture(bullets.tracer_handle))
        renderer->texture_for_handle(bullets.tracer_handle, &*bullets.tracer_texture);
    // A prism whose texture the level never loaded is not drawn: the shot
    // itself flies and hits as ever.
    const auto textured = [renderer](const BulletTracerMesh& mesh) {
        // With no renderer all meshes pass, so the report still tells how many prisms there were.
        return renderer == nullptr ||
               renderer->has_handle_texture(static_cast<std::int32_t>(mesh.texture));
    };
    const std::size_t before = meshes.size();
    std::erase_if(meshes, [&](const BulletTracerMesh& mesh) { return !textured(mesh); });
    // A change in size means at least one mesh was dropped; the flag keeps the message to one per
    // level draw.
    if (meshes.size() != before && !bullets.untextured_reported && bullets.out != nullptr) {
        bullets.untextured_reported = true;
        *bullets.out
            << "Bullet draw (port-only) at frame " << frame
            << ": the tracer prisms' effect 0x1a texture is not loaded (the level has no effect "
               "table without the weapon models); the prisms are not drawn\n";
    }
    std::uint64_t triangles = 0;
    std::uint64_t trails_drawn = 0;
    std::uint64_t trail_sprites = 0;
    // The rounds' trails go through the frame's particle tails, which the
    // frame has while it draws particle objects.
    const bool trails = bullets.trails != nullptr && particles != nullptr && particles->tails;
    if (!trails) {
        if (renderer != nullptr && !meshes.empty()) triangles = renderer->draw_bullet_tracers(meshes);
    } else {
        ParticleTailFrame& tails = *particles->tails;
        const ParticleHandOver hand_over = [&tails](const std::string& label,
                                                    std::vector<particle::ParticleBatch> batches,
                                                    const std::array<float, 16>& matrix) {
            return tails.queue_particle_tail(label, std::move(batches), matrix, false);
        };
        constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Walks slots, not the mesh list: that list has lost its empty and untextured entries, so
        // its indices no longer match the pool. The mesh is therefore rebuilt from the slot's
        // input and tested again.
        for (std::size_t i = 0; i < kBulletPoolSize; ++i) {
            if (renderer != nullptr) {
                const BulletTracerMesh mesh = bullet_tracer(inputs[i]);
                if (mesh.valid && textured(mesh))
                    triangles += renderer->draw_bullet_tracers({mesh});
            }
            const PooledBullet& bullet = bullets.pool->bullets[i];
            // A trail of 0 means the round has none. Whether the round still moves is not asked,
            // so a stopped round in use keeps its trail while its prism is gone.
            if (bullet.in_use == 0 || bullet.trail == 0) continue;
            trail_sprites +=
                draw_instance_runs(bullets.trails->world, tracer_instance(*bullets.trails, bullet.trail),
                                   "bullet particle tracer", kIdentity, hand_over);
            ++trails_drawn;
        }
        bullets.trail_sprites += trail_sprites;
    }
    if (capture_frame && trails_drawn != 0 && bullets.out != nullptr)
        *bullets.out << "Bullet trails (port-only) at frame " << frame << ": " << trails_drawn
                     << " trail(s) drawn, " << trail_sprites << " sprites\n";
    // Trails are drawn and reported before this point, because a frame can have fading trails and
    // no prism at all. Past it the list has a first element, which the report reads.
    if (meshes.empty()) return;
    if (renderer != nullptr) {
        // Both totals need a renderer, so prisms that were merely counted do not enter them.
        ++bullets.frames_drawn;
        bullets.prisms_drawn += meshes.size();
    }
    if (bullets.reported && !capture_frame) return;
    bullets.reported = true;
    if (bullets.out == nullptr) return;
    std::ostream& out = *bullets.out;
    out << "Bullet draw (002755f0 / 002757a0) at frame " << frame << ": " << meshes.size()
        << " tracer prism(s), " << triangles << " triangles, effect 0x1a texture " << meshes.front().texture
        << ", cBullet::sUvSets phase " << static_cast<unsigned>(meshes.front().kind)
        << ", ALPHA 0x44, nearest" << (renderer == nullptr ? " (not drawn without --textured)" : "") << "\n";
    if (renderer != nullptr && bullets.scene != nullptr) list_prisms(bullets, *renderer, meshes, frame);
}

// Returns null, leaving the frame draw as it was, without a draw, a combat or a session. The pool,
// scene, stage, particle state and output stream are kept as plain pointers and must outlive the
// bullet draw.
LevelBulletDraw* attach_level_bullet_draw(FrameDraw* draw, LevelCombat* combat,
                                          LevelMissionEffects* effects, DiscImage* disc,
                                          std::ostream& out) {
    if (draw == nullptr || combat == nullptr || !combat->session) return nullptr;
    auto made = std::make_unique<LevelBulletDraw>();
    made->pool = &combat->session->combat_world().bullet_pool();
    made->scene = &draw->renderer();
    made->throws = &combat->stage;
    made->out = &out;
    if (effects != nullptr && effects->particles) {
        PlayParticleState& particles = *effects->particles;
        made->trails = &particles;
        // The texture is found in steps: effect table entry, its handle, the name at that index in
        // the texture list, then the archive member. If a step fails, the handle stays -1 and the
        // texture stays empty, while rounds and trails are set up all the same.
        const EffectTableEntry* entry =
            effects->effect_table ? effect_table_entry(particles.table, kTracerTextureEntry) : nullptr;
        if (entry != nullptr && entry->handle >= 0 &&
            static_cast<std::size_t>(entry->handle) < particles.specfx_textures.size() && disc != nullptr) {
            const std::string& name = particles.specfx_textures[static_cast<std::size_t>(entry->handle)];
            // Membership is tested with the upper-cased name before reading, so a listed texture
            // that the archive lacks leaves the prisms without one; the read itself uses the name
            // as listed.
            if (effects->specfx_members && effects->specfx_members->count(mods::upper_ascii(name)) != 0) {
                made->tracer_handle = entry->handle;
                made->tracer_texture = decode_tdx(disc->read_hog_member({"GAMEDATA", "COMMON", "SPECFX.HOG"}, name));
            }
        }
    }
    // Replaces a bullet draw attached earlier, so pointers returned by a previous call become
    // invalid.
    draw->bullets = std::move(made);
    return draw->bullets.get();
}

}  // namespace tovik::play
