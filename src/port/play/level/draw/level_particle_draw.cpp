/*
 * Builds a level's particle drawing state and runs its draws each frame: effect sprites, taser
 * wires, decals, water quads and particle objects. attach_level_particle_draw makes the shared
 * LevelParticleDraw and gives it to the level's objects; attach_level_decal_draw then adds a
 * second renderer, which attach_level_water_draw requires and shares. Within a frame,
 * file_level_particle_objects opens the particle tails, draw_level_particle_object feeds them, and
 * end_level_particle_objects draws the leftovers and closes them. On capture frames the wire and
 * water draws also print their shapes, projected to the scene target by scene_target_point.
 */
#include "level_particle_draw.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "air_taser.h"
#include "combat_throws.h"
#include "disc_image.h"
#include "frame_draw.h"
#include "level_mission_effects.h"
#include "level_objects.h"
#include "mod_set.h"
#include "ni_event_world.h"
#include "play_options.h"
#include "scene_renderer.h"
#include "tdx_decoder.h"
#include "tesk_rendering_mode.h"
#include "water_draw_list.h"
#include "worker_pool.h"
#include "worker_pool_scope.h"

namespace tovik::play {

// The lookup is exact after upper-casing, so `members` must already be upper case: "smoke.tdx" is
// found only as "SMOKE.TDX". A missing name throws here, unlike a missing decal texture, which
// gets an empty image.
std::string par_texture_member(const std::string& name, const std::set<std::string>& members) {
    const std::string upper = mods::upper_ascii(name);
    if (members.count(upper) == 0) {
        throw std::runtime_error("00380a40: particle texture " + upper + " is not in PAR.HOG");
    }
    return upper;
}

// Without particle state the list is empty. Otherwise the result is exactly as long as the name
// list, because decals and water address these images by position.
std::vector<Texture> level_decal_textures(const LevelMissionEffects& effects, DiscImage& disc) {
    std::vector<Texture> textures;
    if (!effects.particles) return textures;
    for (const std::string& name : effects.particles->specfx_textures) {
        // A missing name still takes up a place. With names A, B, C and B absent, the result is A,
        // empty, C, and C keeps index 2. Skipping B would shift every later index. With no member
        // set at all, every entry is empty.
        if (!effects.specfx_members || effects.specfx_members->count(mods::upper_ascii(name)) == 0) {
            textures.emplace_back();
            continue;
        }
        textures.push_back(decode_tdx(disc.read_hog_member({"GAMEDATA", "COMMON", "SPECFX.HOG"}, name)));
    }
    return textures;
}

void draw_level_effects(LevelParticleDraw& particles, std::uint32_t frame) {
    EffectComponentsDraw& draw = particles.components;
    draw.frame = frame;
    // This counts frames, not sprites: a frame adds one however many sprites it drew, and nothing
    // when the draw returns zero.
    if (draw_effect_components(draw) != 0) ++particles.effect_frames;
}

// The wires are drawn on every call and their triangles summed into the count. The text listing
// after that is extra output and leaves the returned count unchanged.
EffectComponentsDraw::CombatCount draw_level_taser_wires(LevelParticleDraw& particles, const CombatThrows& throws,
                                                         std::size_t actors, std::uint64_t instances,
                                                         ParticleRenderer& renderer, const SceneRenderer& scene) {
    // The wire pieces are already in world space, so the model matrix must leave them where they
    // are.
    constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EffectComponentsDraw::CombatCount count;
    count.instances = instances;
    const std::vector<ShatterPieceBatch> wires = taser_wire_pieces(throws, actors, particles.wire_camera);
    // Handle -1 stands for "no texture" on the wire pieces. It is registered with a null image the
    // first time a wire appears, and later frames find it already there.
    if (!wires.empty() && !renderer.has_handle_texture(-1)) renderer.texture_for_handle(-1, nullptr);
    for (const ShatterPieceBatch& wire : wires) count.wire_triangles += renderer.draw_shatter({wire}, kIdentity);
    const EffectComponentsDraw& draw = particles.components;
    // The drawing is finished by this point, so leaving here skips only the listing. A capture
    // frame with no wires prints no line.
    if (draw.out == nullptr || draw.capture.count(draw.frame) == 0 || wires.empty()) return count;
    std::vector<std::vector<std::array<float, 3>>> shown;
    // The points are read again from the taser states, since the listing wants each wire's centre
    // nodes and not the triangles built around them. The same actor range is used as for the draw.
    for (std::size_t actor = 0; actor < actors; ++actor) {
        const AirTaserState& taser = throws.air_taser(actor);
        if (!taser_wire_shown(taser)) continue;
        std::vector<std::array<float, 3>>& points = shown.emplace_back();
        for (const WireNode& node : taser.wire) points.push_back({node.world[0], node.world[1], node.world[2]});
    }
    list_scene_target_shapes(*draw.out, "Taser wires (port-only) at frame " + std::to_string(draw.frame), scene,
                             renderer.target_snapshot(), shown);
    return count;
}

// Needs attach_level_decal_draw to have run, because the log pointer is dereferenced without a
// test and is null until then.
void draw_level_decals(LevelParticleDraw& particles, std::uint32_t frame) {
    particles.decals.frame = frame;
    draw_decal_frame(particles.decals, *particles.decal_log);
}

namespace {

// Each water quad's corners on the scene target in sixteenths of a pixel
// (the viewport the particle sprites are placed with), then its corners'
// alphas and texture handle. The records are gathered again over a copy of
// the frame map, so the listing changes nothing the draw keeps.
void list_level_water_quads(const LevelParticleDraw& particles, const WaterEffectDraw& draw,
                            std::ostream& out) {
    WaterTextureFrames frames = particles.water_frames;
    const std::vector<WaterDrawRecord> records = gather_water_draw_records(*draw.water, frames);
    // The snapshot supplies the target's width and height for the projection. The caller has
    // already checked the renderer, water and scene pointers used here.
    const ParticleDrawList target = draw.renderer->target_snapshot();
    out << "Water quads (port-only) at frame " << draw.frame << " (sixteenths of a pixel):";
    const char* separator = " ";
    for (const WaterDrawRecord& record : records) {
        out << separator;
        for (const WaterDrawVertex& v : record.corners) {
            const std::optional<std::array<long, 2>> at = scene_target_point(
                *particles.water_scene, target, {v.position[0], v.position[1], v.position[2], 1.0f});
            // A corner at or behind the eye has no place on the target.
            if (!at) {
                out << "behind behind ";
                continue;
            }
            out << (*at)[0] << ' ' << (*at)[1] << ' ';
        }
        // The alphas follow in the same corner order once all positions are written. A corner
        // printed as "behind behind" still has its alpha listed, so every quad has the same number
        // of fields.
        for (const WaterDrawVertex& v : record.corners) out << v.colour[3] << ' ';
        out << record.texture;
        separator = "; ";
    }
    out << "\n";
}

}  // namespace

// Points are row vectors, multiplied by view and then projection, and the result is divided by its
// w before being scaled to the target.
std::optional<std::array<long, 2>> scene_target_point(const SceneRenderer& scene,
                                                     const ParticleDrawList& target,
                                                     const std::array<float, 4>& point) {
    // Must start at zero, since the loops below add into each element.
    std::array<float, 16> m{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            for (std::size_t k = 0; k < 4; ++k)
                m[r * 4 + c] += scene.view()[r * 4 + k] * scene.projection()[k * 4 + c];
    // Half the target size in sixteenths: width * 16 / 2 is width * 8. For a width of 640 this is
    // 5120, so a projected x of -1 gives 0, 0 gives 5120 (pixel 320) and 1 gives 10240 (pixel
    // 640).
    const float w = static_cast<float>(target.width) * 8.0f;
    const float h = static_cast<float>(target.height) * 8.0f;
    std::array<float, 4> clip{};
    for (std::size_t c = 0; c < 4; ++c)
        clip[c] = point[0] * m[c] + point[1] * m[4 + c] + point[2] * m[8 + c] + point[3] * m[12 + c];
    // Tested before the division, so w is never zero there. Written as a negated comparison, it
    // also turns away a NaN w.
    if (!(clip[3] > 0.0f)) return std::nullopt;
    // y is negated because clip space points up while target rows count down: a projected y of 1
    // lands on row 0.
    return std::array<long, 2>{std::lround(clip[0] / clip[3] * w + w),
                               std::lround(-clip[1] / clip[3] * h + h)};
}

void list_scene_target_shapes(std::ostream& out, const std::string& head, const SceneRenderer& scene,
                              const ParticleDrawList& target,
                              const std::vector<std::vector<std::array<float, 3>>>& shapes) {
    out << head << " (sixteenths of a pixel):";
    const char* separator = " ";
    for (const std::vector<std::array<float, 3>>& shape : shapes) {
        out << separator;
        // Reset for each shape, so that points are separated by single spaces with none before a
        // shape's first point. A shape without points adds only its separator.
        const char* space = "";
        for (const std::array<float, 3>& point : shape) {
            const std::optional<std::array<long, 2>> at =
                scene_target_point(scene, target, {point[0], point[1], point[2], 1.0f});
            if (at)
                out << space << (*at)[0] << ' ' << (*at)[1];
            else
                out << space << "behind behind";
            space = " ";
        }
        separator = "; ";
    }
    out << "\n";
}

// The water optional must hold a value, which attach_level_water_draw sets. The frame number is
// stored before the draw so that the draw sees the current one.
void draw_level_water(LevelParticleDraw& particles, std::uint32_t frame) {
    WaterEffectDraw& draw = *particles.water;
    draw.frame = frame;
    draw_water_effects(draw);
    // The listing follows the draw and runs only when the frame is a capture frame and every
    // pointer it dereferences is set.
    if (draw.out != nullptr && draw.capture.count(frame) != 0 && draw.renderer != nullptr &&
        draw.water != nullptr && particles.water_scene != nullptr) {
        list_level_water_quads(particles, draw, *draw.out);
    }
}

// Call this after attach_level_decal_draw, whose renderer and textures it borrows. The state keeps
// pointers to `water`, `out` and the frame draw's scene renderer, so all three must outlive it.
void attach_level_water_draw(LevelParticleDraw& particles, FrameDraw& draw,
                             const WaterEffectSet& water, const PlayOptions& options,
                             std::ostream& out) {
    if (!particles.decal_renderer) {
        throw std::runtime_error("002b1cb0: the water draw needs the decal particle renderer");
    }
    // Emplacing discards an earlier water draw, so attaching again starts from fresh settings.
    WaterEffectDraw& made = particles.water.emplace();
    made.renderer = particles.decal_renderer.get();
    made.water = &water;
    made.texture_frames = &particles.water_frames;
    made.effect_textures = &particles.decal_textures;
    made.capture.insert(options.capture.begin(), options.capture.end());
    made.out = &out;
    made.particles_on = true;
    // The level files no particle objects in its draw list, so none waits
    // for this hook.
    made.objects_in_draw_list = false;
    particles.water_scene = &draw.renderer();
    out << "Water effect draw (002b1cb0): the actor world's " << WaterEffectSet::kSlots
        << " water-effect slots through the decal renderer's " << particles.decal_textures.size()
        << " SPECFX.HOG textures\n";
    draw.set_particle_draw(&particles);
}

// `decals`, `objects` and `out` are kept by address and must outlive `particles`, while the
// textures are moved in. Since the decal renderer is replaced here, the water draw has to be
// attached afterwards to point at the new one.
void attach_level_decal_draw(LevelParticleDraw& particles, FrameDraw& draw, DecalLists& decals,
                             const DecalObjectHost& objects, std::vector<Texture> textures,
                             const PlayOptions& options, std::ostream& out) {
    particles.decal_renderer = std::make_unique<ParticleRenderer>(draw.renderer());
    // Stored before registration, so the loop below hands out addresses of the kept images and not
    // of the emptied parameter.
    particles.decal_textures = std::move(textures);
    // A name SPECFX.HOG does not hold keeps its index with no image.
    for (std::size_t i = 0; i < particles.decal_textures.size(); ++i) {
        const Texture& image = particles.decal_textures[i];
        particles.decal_renderer->texture_for_handle(static_cast<std::int32_t>(i),
                                                     image.rgba.empty() ? nullptr : &image);
    }
    DecalDrawContext& context = particles.decals;
    context.decals_enabled = true;
    context.draw = particle_renderer_decal_draw(*particles.decal_renderer);
    context.decals = &decals;
    context.objects = &objects;
    context.report_frames.insert(options.capture.begin(), options.capture.end());
    particles.decal_log = &out;
    draw.set_particle_draw(&particles);
}

// Last frame's keys and tails go first, so every early return leaves nothing that could be drawn
// by mistake. After such a return draw_level_particle_object throws and end_level_particle_objects
// does nothing.
void file_level_particle_objects(LevelParticleDraw& particles, const ConsoleMatrix* clip,
                                 std::uint32_t frame) {
    particles.object_keys.clear();
    // The guard was built on the tails object, so it has to go before the tails do.
    particles.tail_guard.reset();
    particles.tails.reset();
    if (!particles.objects) return;
    ParticleObjectFrame& objects = *particles.objects;
    // The filed list must be emptied as well as the keys, or the previous frame's objects would
    // remain in it.
    if (clip == nullptr) {
        objects.objects.clear();
        return;
    }
    // No fog fades a particle object here: the scene's own fog covers them.
    objects.base_view = ParticleCullView{*clip, std::numeric_limits<float>::max()};
    objects.file_frame(particles.nie);
    // Key i belongs to object i, and that same index is what draw_level_particle_object takes, so
    // the two lists must stay in step.
    for (const ParticleObject& object : objects.objects) particles.object_keys.push_back(object.depth);
    // Statistics start again each frame, while `totals` is not reset here.
    particles.stats = ParticleDrawStats{};
    ParticleTailSettings settings;
    settings.particle_tail = particles.particle_tail;
    settings.no_heat_haze = particles.heat_haze_off;
    settings.capture = particles.capture.count(frame) != 0;
    settings.frame = frame;
    // The render thread can be dereferenced because attach_level_particle_draw creates `objects`
    // only when it was given one.
    particles.tails = std::make_unique<ParticleTailFrame>(
        *particles.renderer, *particles.components.pool, *particles.render_thread, particles.programs,
        settings, particles.stats, particles.totals, *particles.log);
    particles.tail_guard.emplace(*particles.tails);
}

// Valid only between file_level_particle_objects and end_level_particle_objects, while the tails
// are open. A call at another time throws instead of drawing into a closed frame.
void draw_level_particle_object(LevelParticleDraw& particles, std::uint32_t index) {
    if (!particles.objects || !particles.tails)
        throw std::runtime_error("0013eee0: particle object " + std::to_string(index) +
                                 " drawn outside its frame");
    particles.objects->draw_particle_objects(index, *particles.tails, particles.stats,
                                             *particles.renderer, particles.nie);
}

// Even when the scene was not drawn, the tails are finished and released; only the leftover
// objects and the report are skipped.
void end_level_particle_objects(LevelParticleDraw& particles, bool scene_drawn, std::uint32_t frame,
                                const std::array<float, 4>& camera) {
    if (!particles.objects || !particles.tails) return;
    ParticleObjectFrame& objects = *particles.objects;
    if (scene_drawn) {
        for (std::size_t i = 0; i < objects.objects.size(); ++i) {
            // State 2 marks an object that needs no further draw, so one already handled in the
            // walk is not drawn twice.
            if (objects.objects[i].draw_state != 2)
                draw_level_particle_object(particles, static_cast<std::uint32_t>(i));
        }
    }
    // Comes after the last object has been added and before the report, while the tails and their
    // guard still exist.
    particles.tails->finish_particle_tails();
    if (scene_drawn && particles.capture.count(frame) != 0 && !objects.objects.empty()) {
        objects.report_particle_draw_frame(*particles.log, frame, particles.stats,
                                           particles.heat_haze_off, camera, particles.nie);
    }
    particles.tail_guard.reset();
    particles.tails.reset();
}

// Returns null, having built nothing, when a needed part is absent. Otherwise the result belongs
// to `objects`, and the returned pointer is only a borrowed view of it.
LevelParticleDraw* attach_level_particle_draw(FrameDraw* draw, LevelMissionEffects* effects,
                                              DiscImage* disc, const PlayOptions& options,
                                              const LevelLights* lights, gfx::RenderThread* render_thread,
                                              LevelObjects& objects, std::ostream& out) {
    if (draw == nullptr || effects == nullptr || disc == nullptr || !options.textured ||
        !effects->particles || !effects->library || !effects->ni_world) {
        return nullptr;
    }
    ParticleAssetLibrary& library = *effects->library;
    // Without definitions the particle world has nothing to draw with.
    if (library.size() == 0) return nullptr;
    auto made = std::make_unique<LevelParticleDraw>();
    made->renderer = std::make_unique<ParticleRenderer>(draw->renderer());
    made->definitions = library.size();
    const std::vector<particle::ParticleDefinition*> definitions = library.definition_list();
    const std::vector<std::string>& textures = library.textures();
    // Definitions and texture names are matched by index, so the loop stops at the shorter list.
    for (std::size_t i = 0; i < definitions.size() && i < textures.size(); ++i) {
        // A definition with no texture name is passed over and not counted. Five definitions with
        // two empty names are reported as "3 of 5".
        if (textures[i].empty()) continue;
        const std::string member = par_texture_member(textures[i], effects->par_members);
        const std::vector<std::uint8_t> bytes =
            disc->read_hog_member({"GAMEDATA", "COMMON", "PAR.HOG"}, member);
        made->renderer->set_definition_texture(definitions[i], decode_tdx(bytes));
        ++made->textures_bound;
    }
    made->heat_haze_off = options.no_heat_haze || tovik::tesk_heat_haze_off();
    WorkerPool* pool = current_worker_pool();
    // When the thread has no pool, one is made and stored in the draw state, then pointed to. It
    // therefore lives as long as the components that use it.
    if (pool == nullptr) pool = &*(made->own_pool = std::make_unique<WorkerPool>(0));
    // The components point at the renderer and totals inside the same heap object. Those addresses
    // stay valid when ownership moves below, since only the unique_ptr moves.
    EffectComponentsDraw& components = made->components;
    components.particles_on = true;
    components.effects = &effects->effect_service;
    components.renderer = made->renderer.get();
    components.pool = pool;
    components.heat_haze_off = made->heat_haze_off;
    components.totals = &made->totals;
    components.capture = options.capture;
    components.out = &out;
    components.list_sprites = true;
    out << "Particle draw: " << made->textures_bound << " of " << made->definitions
        << " definition textures (PAR.HOG, frame 0); sprites drawn over the scene (type-1 003a0050 "
           "/ WX1 0x29c and type-0 00398590 / WX1 0x170), heat haze (WX1 0x1cc8) "
        << (options.no_heat_haze  ? "not drawn (port-only --no-heat-haze)"
            : made->heat_haze_off ? "not drawn (Tesk performance mode)"
                                  : "over the ScreenFxBuf copy 0037bd40")
        << "\n";
    // The level's particle sources become the frame's particle objects.
    if (render_thread != nullptr)
        made->objects = std::make_unique<ParticleObjectFrame>(*effects->particles, lights);
    // The queries hold this raw pointer, so the mission effects that own the event world must
    // outlive the particle draw.
    const NiEventWorld* world = effects->ni_world.get();
    made->nie.particle_world = [world](std::uint32_t id) { return world->particle_world(id); };
    made->nie.present = [world](std::uint32_t id) { return world->present(id); };
    made->nie.switched_on = [world](std::uint32_t id) { return world->switched_on(id); };
    made->nie.node_position = [world](std::uint32_t id) { return world->node_position(id); };
    made->render_thread = render_thread;
    made->particle_tail = options.particle_tail;
    made->capture.insert(options.capture.begin(), options.capture.end());
    made->log = &out;
    // `made` is empty after this move, so the hooks and the return value use the reference to the
    // kept object.
    LevelParticleDraw& kept = objects.own("particle draw", std::move(made));
    draw->set_particle_draw(&kept);
    return &kept;
}

}  // namespace tovik::play
