/*
 * Prepares and runs the drawing of a level's particle effects and decals. Attaching builds a
 * renderer, binds decoded textures to it and fills a draw context with pointers to the effects,
 * pool and output stream; the per-frame functions then only set the frame number and draw from
 * that context. What the contexts point to must therefore outlive the draw record.
 */
#include "level_particle_draw.h"

#include <ostream>
#include <stdexcept>

#include "disc_image.h"
#include "frame_draw.h"
#include "level_mission_effects.h"
#include "level_setup.h"
#include "mod_set.h"
#include "play_options.h"
#include "tdx_decoder.h"
#include "tesk_rendering_mode.h"
#include "worker_pool.h"
#include "worker_pool_scope.h"

namespace tovik::play {

// Returns the upper-cased name, which callers use to read the member, so `members` must hold
// upper-case names. An absent name throws.
std::string par_texture_member(const std::string& name, const std::set<std::string>& members) {
    const std::string upper = mods::upper_ascii(name);
    if (members.count(upper) == 0) {
        throw std::runtime_error("00380a40: particle texture " + upper + " is not in PAR.HOG");
    }
    return upper;
}

std::vector<Texture> level_decal_textures(const LevelMissionEffects& effects, DiscImage& disc) {
    std::vector<Texture> textures;
    if (!effects.particles) return textures;
    for (const std::string& name : effects.particles->specfx_textures) {
        // A missing image still takes a slot, because decals refer to textures by index: if the
        // second of three names is absent, the third must stay at index 2.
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
    // Counts frames in which something was drawn, not the number of effects.
    if (draw_effect_components(draw) != 0) ++particles.effect_frames;
}

void draw_level_decals(LevelParticleDraw& particles, std::uint32_t frame) {
    particles.decals.frame = frame;
    // The log pointer is set when the decal draw is attached, so attaching has to come before the
    // first call.
    draw_decal_frame(particles.decals, *particles.decal_log);
}

void attach_level_decal_draw(LevelParticleDraw& particles, FrameDraw& draw, DecalLists& decals,
                             const DecalObjectHost& objects, std::vector<Texture> textures,
                             const PlayOptions& options, std::ostream& out) {
    particles.decal_renderer = std::make_unique<ParticleRenderer>(draw.renderer());
    particles.decal_textures = std::move(textures);
    // A name SPECFX.HOG does not hold keeps its index with no image.
    for (std::size_t i = 0; i < particles.decal_textures.size(); ++i) {
        const Texture& image = particles.decal_textures[i];
        // The handle is the position in the list, and a null image registers a handle that has no
        // picture.
        particles.decal_renderer->texture_for_handle(static_cast<std::int32_t>(i),
                                                     image.rgba.empty() ? nullptr : &image);
    }
    DecalDrawContext& context = particles.decals;
    context.decals_enabled = true;
    // Built over the renderer made above, which therefore has to exist first and stay in place
    // while the context is used.
    context.draw = particle_renderer_decal_draw(*particles.decal_renderer);
    context.decals = &decals;
    context.objects = &objects;
    // Adds the capture frames to those already in the set instead of replacing them.
    context.report_frames.insert(options.capture.begin(), options.capture.end());
    particles.decal_log = &out;
    draw.set_particle_draw(&particles);
}

LevelParticleDraw* attach_level_particle_draw(FrameDraw* draw, LevelMissionEffects* effects,
                                              DiscImage* disc, const PlayOptions& options,
                                              LevelObjects& objects, std::ostream& out) {
    // Each part tested here is dereferenced or needed below; without one of them nothing is
    // attached and the caller gets null.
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
    // Definitions and texture names are paired by index, and the loop stops at the end of the
    // shorter list.
    for (std::size_t i = 0; i < definitions.size() && i < textures.size(); ++i) {
        // A definition without a texture name stays unbound and uncounted, so the log can report,
        // say, 5 of 7.
        if (textures[i].empty()) continue;
        const std::string member = par_texture_member(textures[i], effects->par_members);
        const std::vector<std::uint8_t> bytes =
            disc->read_hog_member({"GAMEDATA", "COMMON", "PAR.HOG"}, member);
        made->renderer->set_definition_texture(definitions[i], decode_tdx(bytes));
        ++made->textures_bound;
    }
    made->heat_haze_off = options.no_heat_haze || tovik::tesk_heat_haze_off();
    WorkerPool* pool = current_worker_pool();
    // Without a current pool the record creates and owns one, so the raw pointer kept in the
    // components lasts as long as the record.
    if (pool == nullptr) pool = &*(made->own_pool = std::make_unique<WorkerPool>(0));
    EffectComponentsDraw& components = made->components;
    components.particles_on = true;
    // The renderer and totals pointers lead into the record itself; handing over its unique_ptr
    // below does not move the record, so they stay valid.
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
    // Ownership passes to `objects` before the frame draw gets its pointer, and `made` is empty
    // from here on, so only `kept` may be used.
    LevelParticleDraw& kept = objects.own("particle draw", std::move(made));
    draw->set_particle_draw(&kept);
    return &kept;
}

}  // namespace tovik::play
