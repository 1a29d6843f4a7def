/*
 * Builds the level's sound layer from the mission scripts, effects, actors and HUD that earlier
 * steps left in the shared setup state, then publishes it there for the steps that follow. The
 * level's objects own the layer, while the teardown services, the script handlers and the
 * generators' callback receive links into it.
 */
#include "level_setup_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "lan_actor_keys.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "level_generators.h"
#include "level_end.h"
#include "level_hud.h"
#include "level_lan_session.h"
#include "level_lan_sound.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_sound_layer.h"
#include "play_hosts.h"
#include "script_world_handlers.h"

namespace tovik::play {
namespace {

bool set_up_sound_layer_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    const LevelSetupServices& services = s.services;
    MissionScriptLevel& mission = *s.made.scripts;
    LevelMissionEffects& effects = *s.made.effects;
    SoundLayerInputs sound{*services.disc, options, load.population.population,
                           load.roster.entries, *load.actors->world, load.actors->player,
                           mission.host.get(), effects.ni_world.get(), &effects.sound_manager,
                           {load.actors->player},
                           mission_actor_event_services(effects, mission.materials)};
    // A figure without an actor is skipped; the others are listed twice, by actor alone and paired
    // with their object ID.
    for (const auto& figure : load.npc_figures) {
        if (figure && figure->actor) {
            sound.actors_at_setup.push_back(*figure->actor);
            sound.npc_actors.push_back({true, figure->actor_id, *figure->actor});
        }
    }
    if (s.made.hud != nullptr && s.made.hud->hud) sound.hud = &*s.made.hud->hud;
    // This local backs the pointer handed over below, so that pointer is good only until the step
    // returns.
    std::optional<snd743::VolumeState> frontend_sound;
    if (services.front_end != nullptr) frontend_sound = services.front_end->level_sound_state();
    if (frontend_sound) sound.frontend_sound = &*frontend_sound;
    LevelSoundLayer& layer = s.objects.own("sound layer", set_up_level_sound_layer(sound, s.out));
    s.made.sound = &layer;
    if (services.teardown != nullptr) services.teardown->sound_host = &layer.hosts->sound_host();
    if (s.lan != nullptr) s.objects.own("LAN sound", std::make_unique<LevelLanSound>(layer, *s.lan));
    if (mission.world && layer.sound_objects) {
        install_sound_object_handler(*mission.world, *layer.sound_objects, s.out);
        layer.script_world = mission.world.get();
    }
    // NPCs the generators make later missed the list above, so this callback hooks each one up. It
    // copies the hooks but holds the layer by address, and the two calls take actor and object in
    // opposite order.
    s.made.generators->actor_made = [hooks = layer.actor_hooks, held = &layer](std::uint64_t actor,
                                                                         std::uint32_t object) {
        install_actor_hooks(hooks, actor, object);
        add_sound_owner_actor(*held, object, actor);
    };
    return true;
}

}  // namespace

void add_sound_setup_steps(LevelSetupSteps& steps) {
    // The scripts need no entry of their own: particle_state and generators both already wait for
    // mission_scripts.
    steps.add("sound_layer", set_up_sound_layer_step, {"particle_state", "generators", "hud"});
}

}  // namespace tovik::play
