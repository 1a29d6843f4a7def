#include "level_setup_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "disguise_registry.h"
#include "frame_draw.h"
#include "lan_game_transport.h"
#include "level_body_switches.h"
#include "level_bullet_draw.h"
#include "level_character_host.h"
#include "level_combat.h"
#include "level_coronas.h"
#include "level_frame_loop.h"
#include "level_hud.h"
#include "level_lan_session.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_particle_draw.h"
#include "level_scores_display.h"
#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_shadow_frame.h"
#include "level_shatter.h"
#include "level_vision.h"
#include "level_vision_draw.h"
#include "level_zone_hooks.h"
#include "named_effects.h"
#include "npc_world_queries.h"
#include "particle_renderer.h"
#include "play_gui_overlay.h"
#include "player_appearance.h"
#include "player_look.h"
#include "port_settings_page.h"
#include "player_camera_step.h"
#include "script_world_handlers.h"

namespace tovik::play {
namespace {

// The level's frame overlay as the Port Settings page sees it, for as long
// as the level's draw lives.
class FrameOverlaySwitch {
public:
    FrameOverlaySwitch(PortSettingsPage& page, FrameDraw& draw)
        : page_(page),
          id_(page.set_frame_overlay_switch([&draw] { return draw.overlay_on; },
                                            [&draw](bool on) { draw.overlay_on = on; })) {}
    ~FrameOverlaySwitch() { page_.clear_frame_overlay_switch(id_); }
    FrameOverlaySwitch(const FrameOverlaySwitch&) = delete;
    FrameOverlaySwitch& operator=(const FrameOverlaySwitch&) = delete;

private:
    PortSettingsPage& page_;
    std::uint64_t id_;
};

void draw_level_vision_modes(LevelVision& vision, const MissionSetUp& mission, FrameDraw* draw) {
    if (draw == nullptr) return;
    const Texture* noise =
        mission.effects != nullptr && mission.effects->vision ? &mission.effects->vision->image : nullptr;
    draw->set_vision_draw(make_level_vision_draw(vision, noise));
}

bool set_up_frame_draw_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    const LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    LevelBodySwitches* looks = s.looks;
    std::ostream& out = s.out;
    FrameDraw* draw = set_up_frame_draw(options, load, s.objects, s.window, loop, s.camera, out);
    s.draw = draw;
    // The Port Settings page's FRAME OVERLAY row shows and turns the level's
    // overlay while the level draws.
    if (draw != nullptr && services.settings_page != nullptr)
        draw->kept_with_draw = std::make_shared<FrameOverlaySwitch>(*services.settings_page, *draw);
    // A switched body is drawn in its own parts' textures.
    if (draw != nullptr && draw->characters && looks != nullptr) {
        draw->characters->follow_look(looks->player_look());
        // The characters' parts are drawn in the Man sort's order of their
        // looks, the player's from the packing its look was built from, or
        // from its part list's names when the level knows no such look.
        draw->characters->sort_parts(
            [looks] { return BodyPackingRecord{&player_body(looks->look_session()).packing, true}; },
            [looks] { return read_man_sort_file(looks->session()); },
            [&player = load.player] { return part_list_packing(player.parts, player.textures); });
    }
    // The weapons in the characters' hands and holsters are drawn from the
    // combat's attached models, each from the level's weapon model library.
    if (draw != nullptr && draw->characters && mission.combat != nullptr &&
        mission.combat->session && load.weapons && load.weapons->models &&
        services.disc != nullptr) {
        // A backpack's zone region is active as the level's zone tracker
        // sees it from where the player stands.
        std::function<bool(std::uint32_t)> zone_active;
        if (LevelGobPresence* presence = mission.combat->gob_presence.get())
            zone_active = [presence, &world = *load.actors->world, player = load.actors->player](std::uint32_t region) {
                const auto at = world.actor(player).position();
                return gob_present(*presence, {at[0], at[1], at[2]}, region);
            };
        draw->characters->attach_gear(*load.weapons->models, *mission.combat->session,
                                      std::move(zone_active),
                                      level_character_host(*services.disc, out), options.mission);
    }
    // The goggles' thermal and night vision shade the characters.
    if (draw != nullptr && draw->characters && services.disc != nullptr && s.vision->state != nullptr)
        draw->characters->follow_vision(*s.vision->state, level_character_host(*services.disc, out),
                                        options.mission);
    if (draw != nullptr && mission.ni_world != nullptr) attach_nie_models(*draw, *mission.ni_world, load.containers);
    // An object the scripts disable, or whose zone is not active where the
    // player stands, is not drawn; without the scripts' host or without
    // terrain zones every object is drawn.
    if (draw != nullptr && mission.scripts != nullptr && mission.scripts->host && mission.scripts->zones) {
        const MissionScriptHost* host = mission.scripts->host.get();
        const ZoneView* view = &mission.scripts->zones->world.view;
        attach_gob_filing(
            *draw, load.population.population, load.containers,
            [host](std::uint32_t id) { return host->object_enabled(id); },
            [view](std::uint32_t id) { return ZoneTracker::is_active(*view, id); });
    }
    const LevelTextures* textures = load.textures ? &*load.textures : nullptr;
    if (draw != nullptr) {
        // The level's kind-4 and kind-6 objects glow, with the goggles'
        // first flare where a glow has no texture of its own.
        draw->gob_glows.records = level_gob_glow_records(load.containers.lit_objects, textures);
        // Filed once: every frame then clips only the glows near its view.
        index_gob_glows(draw->gob_glows, draw->scene_objects, moving_scene_records(*draw));
        if (mission.effects != nullptr && mission.effects->vision)
            draw->gob_glows.flare = mission.effects->vision->flares[0];
    }
    if (LevelCoronas* coronas =
            attach_level_coronas(draw, mission.effects, services.disc, options, s.objects, textures))
        coronas->glare_factor = flashlight_glare_factor(
            mission.combat != nullptr ? mission.combat->session.get() : nullptr);
    s.particles = attach_level_particle_draw(draw, mission.effects, services.disc, options, &load.sky.lights,
                                             loop.render_thread, s.objects, out);
    // The combat's rounds: their tracer prisms and trails.
    if (mission.combat != nullptr)
        attach_level_bullet_draw(draw, mission.combat, mission.effects, services.disc, out);
    draw_level_vision_modes(*s.vision, mission, draw);
    return true;
}

// The broken panes', the named effects', the decals' and the water's draws,
// and the level reset's hold of the decals.
bool set_up_effect_draws(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    const LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    FrameDraw* draw = s.draw;
    LevelParticleDraw* particles = s.particles;
    std::ostream& out = s.out;
    // The panes' counts close the pass in a level with the particle world.
    if (mission.shatter != nullptr && mission.shatter->particles != nullptr) {
        const LevelShatter* shatter = mission.shatter;
        loop.test_hooks.effects_pass_end = [shatter](std::ostream& o) { report_level_shatter(*shatter, o); };
    }
    // The broken panes draw with the scheduled effects, each at its place.
    if (particles != nullptr && mission.shatter != nullptr) {
        LevelShatter* shatter = mission.shatter;
        // A pane's sprites go with the scheduled effects; its shards follow
        // as textured triangles, showing the picture of the pane its break
        // made (the renderer's white where it has none).
        auto panes = std::make_shared<std::vector<ShatterDraw>>();
        particles->components.more_draws = [shatter, panes](std::vector<particle::EffectDraw>& draws) {
            *panes = draw_level_shatter(*shatter);
            for (ShatterDraw& pane : *panes) draws.push_back({std::move(pane.batches), pane.placement});
        };
        particles->components.piece_draws = [shatter, panes](ParticleRenderer& renderer) {
            EffectComponentsDraw::PieceCount count;
            hand_shatter_pictures(*shatter, renderer);
            for (const ShatterDraw& pane : *panes) {
                std::vector<ShatterPieceBatch> batches;
                for (const particle::PrimitiveBatch& shards : pane.shards)
                    batches.push_back(shatter_piece_batch(shards));
                if (batches.empty()) continue;
                shatter->shard_draws += batches.size();
                ++shatter->piece_draws;
                // The shards stand about the pane's centre, where its asset is placed.
                std::array<float, 16> model{};
                for (std::size_t row = 0; row < 4; ++row)
                    for (std::size_t column = 0; column < 4; ++column)
                        model[row * 4 + column] = pane.placement[row][column];
                const std::uint64_t triangles = renderer.draw_shatter(batches, model);
                shatter->triangles += triangles;
                count.triangles += triangles;
                ++count.panes;
            }
            panes->clear();
            return count;
        };
    }
    // The combat's named effects (a burning actor's flames) draw with the
    // scheduled effects too.
    if (particles != nullptr && mission.combat != nullptr && mission.effects != nullptr &&
        mission.effects->particles) {
        PlayParticleState* state = mission.effects->particles.get();
        EffectComponentsDraw* components = &particles->components;
        particles->components.more_draws = [before = std::move(particles->components.more_draws), state,
                                            components](std::vector<particle::EffectDraw>& draws) {
            if (before) before(draws);
            const std::size_t first = draws.size();
            draw_named_effects(*state, draws);
            components->combat_range = {first, draws.size()};
        };
        // The air tasers' wires follow, as untextured strips.
        CombatThrows* throws = mission.combat->session ? mission.combat->session->combat_throws() : nullptr;
        if (throws != nullptr && draw != nullptr) {
            const ActorWorld* world = load.actors->world.get();
            const SceneRenderer* scene = &draw->renderer();
            particles->components.combat_draws = [particles, throws, world, state, scene](ParticleRenderer& renderer) {
                return draw_level_taser_wires(*particles, *throws, world->size(), state->combat_instances.size(),
                                              renderer, *scene);
            };
        }
    }
    // The shadow pass projects the blood the combat's hits place.
    if (mission.combat != nullptr && draw != nullptr && draw->shadows) {
        draw->shadows->share_decals(mission.combat->decals, mission.combat->blood_owners);
        if (mission.effects != nullptr && mission.effects->specfx_members && services.disc != nullptr) {
            draw->shadows->set_blood_textures(level_decal_textures(*mission.effects, *services.disc),
                                              draw->renderer());
        }
    }
    // The combat's bullet holes and blast marks, drawn at their hook.
    if (particles != nullptr && mission.combat != nullptr) {
        attach_level_decal_draw(
            *particles, *draw, mission.combat->decals, mission.combat->frame_effects.decal_objects,
            level_decal_textures(*mission.effects, *services.disc), options, out);
    }
    // The world's water effects, drawn by the same renderer with its textures.
    if (particles != nullptr && particles->decal_renderer && mission.effects != nullptr &&
        mission.effects->water != nullptr) {
        attach_level_water_draw(*particles, *draw, load.actors->world->water_effects(), options,
                                out);
    }
    // ResetLevel kills the combat's decals (the ones the frame draw's shadow
    // pass projects). The frame draw goes before the combat session takes the
    // handler off, but no script runs once the frame loop is over.
    if (mission.combat != nullptr && mission.scripts != nullptr && mission.scripts->world &&
        mission.hud != nullptr) {
        install_level_reset_handler(
            *mission.scripts->world, *mission.combat->session,
            mission.hud->hud ? &*mission.hud->hud : nullptr,
            [combat = mission.combat]() -> DecalLists* { return &combat->decals; }, out);
    }
    return true;
}

bool set_up_scores_display_step(LevelSetup& s) {
    FrameLoop& loop = *s.loop;
    loop.test_entries.scores_display =
        set_up_scores_display(s.load, s.lan, loop.gui_overlay != nullptr ? loop.gui_overlay->figures() : nullptr, s.out);
    return true;
}

}  // namespace

void add_draw_setup_steps(LevelSetupSteps& steps) {
    steps.add("frame_draw", set_up_frame_draw_step, {"player_camera", "frame_records"});
    steps.add("effect_draws", set_up_effect_draws, {"frame_draw"});
    steps.add("scores_display", set_up_scores_display_step, {"frame_loop"});
}

}  // namespace tovik::play
