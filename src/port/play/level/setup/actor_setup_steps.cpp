#include "level_setup_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "body_change_pump.h"
#include "figure_builder.h"
#include "frame_draw.h"
#include "frontend_session.h"
#include "lan_actor_keys.h"
#include "lan_game_transport.h"
#include "level_body_switches.h"
#include "level_combat.h"
#include "level_coop.h"
#include "level_lan_session.h"
#include "level_method_targets.h"
#include "level_mission_scripts.h"
#include "level_npc_reset.h"
#include "level_remote_look.h"
#include "level_stealth_pass.h"
#include "model_light_gather.h"
#include "level_setup.h"
#include "level_setup_steps.h"

namespace tovik::play {
namespace {

// Step 16: every AI actor takes part from the start.
void activate_all(const PlayOptions& options, LevelLoad& load) {
    if (!options.activate_all) return;
    for (const LevelAiActor& actor : load.actors->ai_actors) load.actors->world->activate(actor.actor);
}

// The player's model at the level start: the --motion set plays (replacing
// whatever is installed) and the default actor context's channel values are
// set, so the body has a motion that drives its floor root from the first
// step on; without one the root pose stays at the world's origin.
void start_player_model(const PlayOptions& options, LevelLoad& load) {
    if (!load.body.character) return;
    load.body.character->play(options.motion, MotionInstallMode::replace);
    const auto commands = default_actor_context();
    load.body.character->apply_commands(commands);
}

// ResetNpc rebuilds an authored NPC through the level's figure builders.
bool set_up_npc_reset_step(LevelSetup& s) {
    if (std::unique_ptr<LevelNpcReset> reset =
            install_level_npc_reset(s.load, *s.made.scripts, s.made.combat, s.options, s.out)) {
        // A rebuilt NPC starts unlit in the stealth pass's light levels, once
        // the pass has made them (an actor it has no level for yet keeps
        // none).
        if (s.made.combat != nullptr && s.made.combat->stealth)
            reset->level.clear_light_level = [stealth = s.made.combat->stealth.get()](std::uint64_t actor) {
                if (stealth->host && actor < stealth->host->levels.size())
                    clear_light_level_entry(*stealth->host, static_cast<std::size_t>(actor));
            };
        // In a LAN level another console's agent is rebuilt here in the
        // look its console sent, as a reset NPC is.
        if (s.lan != nullptr && s.load.figure_builders)
            s.lan->lend_remote_look(
                {[reset = reset.get(), builders = s.load.figure_builders.get(),
                  script_npcs = s.load.script_npcs.get()](
                     std::uint64_t actor, std::uint32_t key, const AppearanceManifest& manifest,
                     std::string_view why, const netbind::Point4& at) -> NpcAiController* {
                     Matrix16 placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
                     return rebuild_remote_human_look(*reset, *builders, script_npcs, actor, key,
                                                      manifest, why, placement)
                         .controller;
                 },
                 remote_look_names(s.load.figure_builders->archives)});
        s.objects.own("NPC reset", std::move(reset));
    }
    return true;
}

bool set_up_coop_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    const LevelSetupServices& services = s.services;
    LevelCoop* coop = set_up_level_coop(options, s.pass.partner, s.load, s.objects, s.out);
    s.coop = coop;
    // After a front end the partners draw from the agent's unlocked weapons.
    if (coop != nullptr && options.frontend && services.frontend != nullptr &&
        services.frontend->services().boot != nullptr) {
        coop->loadout.pool =
            agent_loadout_pool(services.frontend->agent().data, services.frontend->services().boot->registries);
    }
    return true;
}

bool activate_all_step(LevelSetup& s) {
    activate_all(s.options, s.load);
    return true;
}

bool start_player_model_step(LevelSetup& s) {
    start_player_model(s.options, s.load);
    return true;
}

}  // namespace

// The scripts' body switches, with the level's appearance registry: an
// NPC's (or a remote human's) in every level with mission scripts, the
// player's outside a LAN game, whose own queue tells the other consoles and
// takes their changes; the queued requests dress the figures after the
// world step.
LevelBodySwitches* install_body_switches(LevelLoad& load, const MissionSetUp& mission,
                                         netbind::LevelLanSession* lan, LevelObjects& objects) {
    if (mission.scripts == nullptr || !mission.scripts->world || !load.figure_builders ||
        load.figure_builders->looks.empty() || !load.body.character)
        return nullptr;
    LevelBodySwitches& looks = objects.own(
        "body switches",
        std::make_unique<LevelBodySwitches>(LevelBodySwitchInputs{
            *load.figure_builders, load.npc_figures, *load.actors->world, load.player, load.body,
            body_roster_records(load.roster.entries)}));
    if (lan != nullptr && mission.body_changes != nullptr) {
        const netbind::WorldActorStates& states = objects.own(
            "body switch actors", std::make_unique<netbind::WorldActorStates>(*load.actors->world));
        const netbind::LanActorKeys& keys = objects.own(
            "body switch keys",
            std::make_unique<netbind::LanActorKeys>(lan->rosters(), &lan->core(), states));
        BodyNativeLan network = netbind::body_native_lan(keys, lan->core());
        const netbind::NetworkRosters* rosters = &lan->rosters();
        looks.lend_lan(
            [rosters] {
                std::vector<BodyTargetHuman> humans;
                for (const netbind::LanRemote& slot : rosters->lan_remotes)
                    humans.push_back(BodyTargetHuman{slot.figure != nullptr,
                                                     slot.figure != nullptr ? slot.figure->actor : 0,
                                                     slot.key, static_cast<std::uint8_t>(slot.retired)});
                return humans;
            },
            std::move(network), mission.body_changes->queue());
        // What the other consoles announce runs here too.
        mission.body_changes->check_costume = [&looks](std::uint32_t costume) {
            return looks.costume_word(costume);
        };
        mission.body_changes->run_requests = [&looks](std::vector<BodyRequest>& requests) {
            looks.run(requests);
        };
    }
    objects.own("script body switches",
                std::make_unique<ScriptBodySwitches>(*mission.scripts->world, looks, lan == nullptr));
    return &looks;
}

void add_actor_setup_steps(LevelSetupSteps& steps) {
    steps.add("npc_reset", set_up_npc_reset_step, {"mission_scripts"});
    steps.add("activate_all", activate_all_step);
    steps.add("coop", set_up_coop_step);
    steps.add("player_model", start_player_model_step);
}

}  // namespace tovik::play
