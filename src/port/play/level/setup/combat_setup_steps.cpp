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
#include "combat_object_keys.h"
#include "combat_play.h"
#include "frontend_session.h"
#include "inventory_view.h"
#include "lan_actor_keys.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "level_body_switches.h"
#include "level_combat.h"
#include "level_damage_rules.h"
#include "level_end.h"
#include "level_generators.h"
#include "level_host_objects.h"
#include "level_hud.h"
#include "level_lan_session.h"
#include "level_method_targets.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_mission_timers.h"
#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_shared_endings.h"
#include "level_sound_layer.h"
#include "level_tanks.h"
#include "level_world_pump.h"
#include "script_object_positions.h"
#include "lift_riders.h"
#include "npc_ai_system.h"
#include "remote_combat_session.h"
#include "zone_presence.h"
#include "lan_net_generic_messages.h"

namespace tovik::play {
namespace {

// Another console's shocks, melee strikes, tasers, combat actions, weapon
// operations and damage messages reach this level's combat (and its blast
// objects), and the combat's weapon changes reach the other consoles; the
// session takes them back before the combat goes.
// The received NPC messages name host objects through the combat's lookup
// and queue the remote NPCs' head looks with its actions; the objects
// without it come back with the combat's end.
struct LentRemoteCombat {
    netbind::LevelLanSession& lan;
    MethodTargets without_combat;
    LentRemoteCombat(netbind::LevelLanSession& session, LevelCombat& combat, MethodTargets with_combat,
                     MethodTargets without)
        : lan(session), without_combat(std::move(without)) {
        lan.lend_combat(netbind::session_remote_combat(*combat.session));
        lan.damage().combat = &combat.session->combat_actors();
        lan.damage().blast_objects = combat.blasts ? &combat.blasts->objects : nullptr;
        lan.lend_method_targets(std::move(with_combat));
        lan.lend_npc_action_queue([actions = combat.session.get()](std::uint64_t actor, const NpcAiSend& action) {
            actions->queue_remote_actor_action(actor, action);
        });
        lan.lend_combat_world(&combat.session->combat_world());
        lan.lend_combat_positions([session = combat.session.get()](std::uint64_t handle)
                                      -> std::optional<std::array<float, 4>> {
            return session->object_point(handle);
        });
        lan.lend_player_targeted([session = combat.session.get()] { return target_record_set(*session, 0); });
    }
    ~LentRemoteCombat() {
        lan.lend_player_targeted(nullptr);
        lan.lend_combat_positions(nullptr);
        lan.lend_combat_world(nullptr);
        lan.lend_npc_action_queue(nullptr);
        lan.lend_method_targets(std::move(without_combat));
        lan.damage().combat = nullptr;
        lan.damage().blast_objects = nullptr;
        lan.lend_combat(std::nullopt);
    }
    LentRemoteCombat(const LentRemoteCombat&) = delete;
    LentRemoteCombat& operator=(const LentRemoteCombat&) = delete;
};

// What a received tank create or update names in a LAN level: the tank's
// body, an NI event object of the level, by its key (the sender's body ID);
// the answer is the event object's combat host-object key. The receive may
// ask on the load pump's thread: the lookup reads only the population,
// which stays as loaded. Taken off the core when the record goes.
class LanTankBodies {
public:
    LanTankBodies(lan::LanNetCore& core, const Population& population) : core_(core) {
        core.generic_messages().set_object_lookup([held = &population](std::uint32_t key, bool) -> std::uint64_t {
            return event_object_key(*held, key).value_or(0);
        });
    }
    ~LanTankBodies() { core_.generic_messages().set_object_lookup({}); }
    LanTankBodies(const LanTankBodies&) = delete;
    LanTankBodies& operator=(const LanTankBodies&) = delete;

private:
    lan::LanNetCore& core_;
};

// The script tanks of a level with NI event objects: they reach its event
// objects, its combat session, its weapon records, the turret sound and, in
// a LAN game, the other consoles.
LevelTanks* install_mission_tanks(LevelLoad& load, MissionScriptLevel& mission, const MissionSetUp& made,
                                  netbind::LevelLanSession* lan, LevelObjects& objects, std::ostream& out) {
    if (!mission.world || made.ni_world == nullptr) return nullptr;
    LevelTankInputs inputs{*mission.world, load.population.population, *load.actors->world, made.ni_world,
                           made.combat != nullptr ? made.combat->session.get() : nullptr,
                           load.weapons ? load.weapons->database.get() : nullptr,
                           level_turret_sound(*made.sound),
                           lan != nullptr ? &lan->core() : nullptr, false, made.timers->bindings.run_or_defer, out};
    if (inputs.core != nullptr) inputs.session_host = inputs.core->transport.is_host();
    return &objects.own("script tanks", install_level_tanks(inputs));
}

bool set_up_damage_rules(LevelSetup& s) {
    const PlayOptions& options = s.options;
    if (!s.load.actors) level_setup_fail("The level setup needs the level's actor world");
    s.load.actors->world->set_damage_rules(level_damage_rules());
    s.shared_endings = lan_end_results_on(options.lan_end_results, s.pass.network_level, options.frontend,
                                          options.gui_overlay, options.native_flow);
    if (s.shared_endings) check_lan_end_results(options.frontend, options.gui_overlay, options.native_flow);
    return true;
}

bool set_up_combat_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    LevelObjects& objects = s.objects;
    const LevelSetupServices& services = s.services;
    MissionScriptLevel& mission = *s.scripts;
    LevelMissionEffects& effects = *s.effects;
    LevelGenerators& generators = *s.generators;
    MissionSetUp& made = s.made;
    netbind::LevelLanSession* lan = s.lan;
    std::ostream& out = s.out;
    const AgentData* agent = services.frontend != nullptr ? &services.frontend->agent().data : nullptr;
    // In a LAN level the combat tells other consoles of their players' kills here.
    std::optional<CombatConfigLan> combat_lan;
    if (lan != nullptr) {
        const netbind::LanActorKeys* keys = &lan->keys();
        combat_lan = CombatConfigLan{
            &lan->core(), [keys](std::uint64_t actor) { return keys->lan_key_of_actor(actor); },
            [keys](std::uint32_t key) { return keys->actor_of_lan_key(key); },
            [rosters = &lan->rosters(), world = load.actors->world.get()] {
                std::vector<std::pair<std::uint32_t, std::uint64_t>> humans;
                for (const netbind::LanRemote& slot : rosters->lan_remotes)
                    if (!slot.retired && slot.figure != nullptr && !world->deleted(slot.figure->actor))
                        humans.emplace_back(slot.client, slot.figure->actor);
                return humans;
            },
            netbind::network_ammo_perk_resolver(
                lan->rosters(), [frontend = services.frontend](std::uint32_t client) -> const AgentData* {
                    if (frontend == nullptr) return nullptr;
                    const AgentSlot* slot = frontend->agent_data_client(static_cast<std::uint8_t>(client));
                    return slot != nullptr ? &slot->data : nullptr;
                })};
    }
    made.combat = &objects.own(
        "combat", set_up_mission_combat(load, mission, *services.disc, options, out, s.hud,
                                        &effects, agent, std::move(combat_lan)));
    // The agent's level start and end hand the statistics over between the
    // front end's record and what the combat counts.
    if (services.teardown != nullptr && made.combat->session)
        services.teardown->agent_statistics = &made.combat->session->agent_statistics();
    // The last of the combat set-up: the level's crates, which the
    // terrain zones then show and hide.
    mission.zone_content.crates =
        build_level_crates(*made.combat->session, load.population.population, out);
    // The NPC copies of a LAN level name the objects they track through
    // the combat's lookup, which its NPCs perceive through.
    if (lan != nullptr && made.combat->perception) lan->lend_combat_lookup(made.combat->perception->object_by_id);
    if (lan != nullptr) {
        lan->lend_actor_object_ids(made.combat->object_ids);
        lan->lend_combat_inventories(
            [session = made.combat->session.get(),
             world = load.actors->world.get()](std::uint64_t actor) -> std::optional<WeaponInventory> {
                if (actor >= world->size() || world->deleted(actor)) return std::nullopt;
                WeaponInventory carried = session->inventory(actor);
                apply_inventory_view(world->actor(actor).status_record(), carried);
                return carried;
            });
    }
    if (lan != nullptr) {
        // A received method names an actor or a node through the perception's
        // lookup, and any other object through the level's host objects.
        std::function<std::uint64_t(std::int32_t)> by_perception;
        if (made.combat->perception) by_perception = made.combat->perception->object_by_id;
        std::function<std::uint64_t(std::int32_t)> host_object =
            [by_perception, combat = made.combat](std::int32_t id) -> std::uint64_t {
            if (by_perception)
                if (const std::uint64_t handle = by_perception(id); handle != 0) return handle;
            return combat->host_objects ? combat->host_objects->key_of_id(id) : 0;
        };
        objects.own("LAN remote combat",
                    std::make_unique<LentRemoteCombat>(
                        *lan, *made.combat,
                        level_method_targets(load, effects.ni_world.get(), lan->keys(), std::move(host_object)),
                        level_method_targets(load, effects.ni_world.get(), lan->keys(), {})));
    }
    link_lift_riders(mission.lifts.world, made.combat->session.get());
    // A released spawned NPC lets go of what the combat session holds for it.
    generators.teardown_steps = combat_teardown_steps(*made.combat->session);
    // A spawned NPC joins the combat as the world adds it.
    generators.join_combat(spawned_npc_combat_join(*made.combat));
    if (options.loadout)
        made.combat->accepted_loadout =
            accept_level_loadout(*made.combat->session, *options.loadout, out, made.combat->unlock_all.get());
    if (options.goggles_item)
        out << give_goggles_item(*made.combat->session, *options.goggles_item);
    return true;
}

bool set_up_tanks_step(LevelSetup& s) {
    s.made.tanks = install_mission_tanks(s.load, *s.scripts, s.made, s.lan, s.objects, s.out);
    if (s.lan != nullptr)
        s.objects.own("LAN tank bodies",
                      std::make_unique<LanTankBodies>(s.lan->core(), s.load.population.population));
    return true;
}

// The combat's host objects: the level's placed objects, NI event objects,
// the player's hotboxes and the sound objects, as the world pump, the sound
// layer and the scripts' places keep them.
bool set_up_host_objects_step(LevelSetup& s) {
    LevelCombat* combat = s.made.combat;
    LevelLoad& load = s.load;
    if (combat == nullptr || !combat->session || !load.actors) return true;
    LevelHostObjectInputs in{load.population.population};
    LevelMissionEffects* effects = s.effects;
    if (effects != nullptr) {
        in.ni_world = effects->ni_world.get();
        if (effects->object_positions) in.places = &effects->object_positions->places;
    }
    in.nie_bounds = &load.containers.nie_headers;
    if (s.scripts != nullptr && s.scripts->host) in.hit_points = &s.scripts->host->hit_points;
    if (load.actors->player < load.actors->world->size())
        in.hotboxes = &load.actors->world->actor(load.actors->player).hotboxes();
    if (s.made.sound != nullptr) in.sound_objects = s.made.sound->sound_objects.get();
    if (s.made.world_pump != nullptr) in.interact_states = &s.made.world_pump->interact_states;
    in.gob_present = player_gob_presence(combat->gob_presence.get(), *load.actors->world, load.actors->player);
    combat->host_objects = std::make_unique<LevelHostObjects>(*combat->session, std::move(in));
    return true;
}

}  // namespace

void add_combat_setup_steps(LevelSetupSteps& steps) {
    steps.add("damage_rules", set_up_damage_rules);
    steps.add("combat", set_up_combat_step, {"hud", "particle_state", "generators"});
    steps.add("tanks", set_up_tanks_step, {"hud_report", "mission_timers"});
    steps.add("host_objects", set_up_host_objects_step, {"combat", "world_pump", "sound_layer", "ni_event_world"});
}

}  // namespace tovik::play
