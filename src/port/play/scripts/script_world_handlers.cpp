/*
 * Fills the script world's handler slots with lambdas that forward to the combat session, the HUD,
 * the decal store, the particle placements and the sound objects. The lambdas hold plain pointers,
 * so they keep nothing alive and read the frame number at the time of the call. A script that
 * names something the level does not host mostly ends in a runtime_error, while an action that
 * merely had no effect is reported in the output and still counts as served. The remove functions
 * empty the slots again.
 */
#include "script_world_handlers.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "combat_play.h"
#include "decals.h"
#include "hud_object.h"
#include "play_particle_state.h"
#include "simulation_script_world.h"
#include "sound_objects.h"

namespace tovik::play {
namespace {

// The throws hold the fire zones and the stuns; a session made without them
// hosts neither.
CombatThrows& script_throws(CombatPlaySession& session, const std::string& what) {
    // The caller supplies the whole error text, so that the message names the native or object
    // that needed the throws.
    CombatThrows* throws = session.combat_throws();
    if (throws == nullptr) throw std::runtime_error(what);
    return *throws;
}

// The first PLR placement of the ID; `native` names the call in the error.
PlrParticleRecord& plr_placement(PlayParticleState& particles, std::uint32_t object,
                                 const char* native) {
    // Returns a reference into the particle state, so the callers change the placement itself.
    // With duplicate IDs only the first is ever reached.
    for (PlrParticleRecord& placement : particles.plr)
        if (placement.id == object) return placement;
    throw std::runtime_error(std::string(native) + "(PARTICLE_GOBJ) on " + std::to_string(object) +
                             ": not a loaded PLR: placement");
}

// The actor a native names: the player's (actor 0) without an NPC number,
// else the script NPC's; `native` names the call in the error.
std::uint64_t script_actor(const SimulationScriptWorld& world, SimulationScriptWorld::NpcArgument npc,
                           const std::string& native) {
    if (!npc) return 0;
    // Two failures are kept apart here: no lookup installed at all, and a lookup that knows no
    // actor for this NPC. Neither falls back to actor 0, which would apply the native to the
    // player.
    if (!world.npc_actor_key) throw std::runtime_error(native + " on an NPC without the NPC hosting");
    const std::optional<std::uint64_t> key = world.npc_actor_key(*npc);
    if (!key)
        throw std::runtime_error(native + " on NPC " + std::to_string(*npc) + ", which has no actor");
    return *key;
}

}  // namespace

void install_combat_script_handlers(SimulationScriptWorld& world, CombatPlaySession& session,
                                    std::ostream& out) {
    // The lambdas copy these pointers, and the objects behind them are used at each later call,
    // not during the installation.
    CombatPlaySession* s = &session;
    std::ostream* o = &out;
    SimulationScriptWorld* w = &world;
    world.player_weapons_handler = [s](std::int32_t first, std::int32_t second) {
        return s->set_player_weapons(first, second);
    };
    // The held weapon's record ID; -1 (all bits) when nothing is held.
    world.active_weapon_handler = [s] {
        return static_cast<std::uint32_t>(s->player_inventory().held_weapon_id());
    };
    world.add_weapon_handler = [s](std::int32_t weapon) { return s->add_player_weapon(weapon); };
    world.remove_weapon_handler = [s](std::int32_t weapon) {
        return s->remove_player_weapon(weapon);
    };
    // The session's removal of every backpack (002570c0) keeps the crates,
    // restored from their snapshot; false without the backpack world.
    world.remove_backpacks_handler = [s] { return s->restore_after_reset(); };
    world.steal_weapons_handler = [s](std::uint32_t backpack,
                                      const MissionScriptWorld::WeaponSlots& slots) {
        return s->steal_player_weapons(backpack, slots);
    };
    // An inventory already holstered stays as it is.
    world.force_holster_handler = [s] {
        // The result is true whether or not a weapon was held, so a script sees the call as served
        // either way.
        s->holster_player_if_held();
        return true;
    };
    world.hardpoint_handler = [s, o, w](SimulationScriptWorld::NpcArgument npc, std::uint8_t slot,
                                        bool visible) {
        // The actor is resolved before anything is changed or printed, so a bad NPC number throws
        // without leaving a trace line.
        const std::uint64_t actor = script_actor(*w, npc, "game::SetHardpointVis");
        s->set_hardpoint_visible(actor, slot, visible);
        *o << "SetHardpointVis: actor " << actor << " slot " << static_cast<int>(slot)
           << (visible ? " shown" : " hidden") << " (00142e40) at frame " << w->frame << "\n";
        return true;
    };
    world.radar_blip_handler = [s, o](std::uint32_t object, bool on) {
        // The session takes a signed ID, hence the cast; its answer only decides whether the line
        // says there was no change.
        const bool changed = s->set_radar_blip(static_cast<std::int32_t>(object), on);
        *o << "Radar blip " << (on ? "set" : "cleared") << " for " << object
           << (changed ? "" : " (no change)") << "\n";
    };
    world.fire_enable_handler = [s, o, w](std::uint32_t object, bool on) {
        // The same text serves both failures: a session without throws, and throws that do not
        // know this fire object.
        const std::string missing = "Enable/Disable(FireObj) on fire " + std::to_string(object) +
                                    " the combat session does not host";
        if (!script_throws(*s, missing).enable_fire_object(object, on ? 1 : 0))
            throw std::runtime_error(missing);
        *o << "FireObj " << std::hex << object << std::dec << (on ? " enabled" : " disabled")
           << " (+2c = " << (on ? 1 : 0) << ") at frame " << w->frame << "\n";
        return true;
    };
    world.shock_to_death_handler = [s, o, w](SimulationScriptWorld::NpcArgument npc) {
        // The NPC is resolved first, so an unknown NPC is reported ahead of missing throws.
        const std::uint64_t actor = script_actor(*w, npc, "game::ShockToDeath");
        const bool started =
            script_throws(*s, "game::ShockToDeath needs the combat session's throws")
                .shock_to_death(actor);
        *o << "ShockToDeath: actor " << actor
           << (started ? ", lethal stun 00184ce0 started" : ", no stun (dying, dead or stunned)")
           << " at frame " << w->frame << "\n";
        // True also when no stun started: the native was carried out, and the line tells the two
        // cases apart.
        return true;
    };
}

// An empty std::function marks a slot as not served. The level reset slot is cleared here too,
// although another function fills it, because its lambda uses the same session.
void remove_combat_script_handlers(SimulationScriptWorld& world) {
    world.player_weapons_handler = {};
    world.active_weapon_handler = {};
    world.add_weapon_handler = {};
    world.remove_weapon_handler = {};
    world.steal_weapons_handler = {};
    world.force_holster_handler = {};
    world.hardpoint_handler = {};
    world.radar_blip_handler = {};
    world.fire_enable_handler = {};
    world.shock_to_death_handler = {};
    world.remove_backpacks_handler = {};
    world.reset_level_handler = {};
}

void install_level_reset_handler(SimulationScriptWorld& world, CombatPlaySession& session,
                                 HudObject* hud, std::function<DecalLists*()> decals,
                                 std::ostream& out) {
    CombatPlaySession* s = &session;
    std::ostream* o = &out;
    SimulationScriptWorld* w = &world;
    world.reset_level_handler = [s, hud, decals = std::move(decals), o, w] {
        // This test comes before any change, so a refused reset leaves the session, the decals and
        // the output untouched.
        if (hud == nullptr) return false;
        // The menu goes first: the removal refuses the backpack of an open menu.
        s->close_pickup_menu();
        s->restore_after_reset();
        // The throws are optional here, unlike in the fire and stun handlers: a session without
        // them simply has no areas to finish.
        if (CombatThrows* throws = s->combat_throws()) throws->finish_areas();
        const bool statistics = s->reset_agent_statistics();
        hud->pda_messages.clear();
        hud->clear_ticker();
        std::int32_t killed = 0;
        // The store is asked for at each reset, so the handler follows a store that is created or
        // replaced after the installation. Both an empty callback and a null answer skip the
        // decals and report 0 killed.
        if (DecalLists* lists = decals ? decals() : nullptr) {
            // Counted before the kill, so the line tells how many there were: 12 marks and 5 blood
            // decals report 17.
            killed = lists->marks.count + lists->blood.count;
            kill_all_decals(*lists);
        }
        *o << "game::ResetLevel at frame " << w->frame
           << " (0012f700): pickup menu closed, backpacks reset, areas finished, "
           << (statistics ? "level statistics reset" : "no agent statistics")
           << ", PDA and ticker cleared, " << killed << " decals killed\n";
        return true;
    };
}

void install_particle_object_handlers(SimulationScriptWorld& world, PlayParticleState& particles) {
    // The placement is looked up by ID at every call, so the lambdas hold no reference to a single
    // placement.
    PlayParticleState* p = &particles;
    world.particle_object_enable_handler = [p](std::uint32_t object, bool on) {
        plr_placement(*p, object, "Enable/Disable").asset.set_enabled(on);
        return true;
    };
    world.particle_object_scale_handler = [p](std::uint32_t object, float scale) {
        // The scale is set outright, not multiplied: scaling by 2 twice leaves 2.
        plr_placement(*p, object, "ScaleBBox").asset.scale = scale;
        return true;
    };
}

void remove_particle_object_handlers(SimulationScriptWorld& world) {
    world.particle_object_enable_handler = {};
    world.particle_object_scale_handler = {};
}

void install_sound_object_handler(SimulationScriptWorld& world, SoundGOBJ& sounds,
                                  std::ostream& out) {
    SoundGOBJ* s = &sounds;
    std::ostream* o = &out;
    SimulationScriptWorld* w = &world;
    // The line goes out before the object is touched, so that it precedes
    // what the trigger or the kill prints.
    world.sound_object_handler = [s, o, w](std::uint32_t object, bool trigger) {
        *o << (trigger ? "Trigger" : "KillSnd") << "(SoundGOBJ " << object << ") ("
           << (trigger ? "00210940" : "00210890") << ") at frame " << w->frame << "\n";
        // Trigger and kill share one handler and differ only by this flag.
        if (trigger)
            s->trigger(object);
        else
            s->kill(object);
        return true;
    };
}

}  // namespace tovik::play
