#pragma once
// The mission's script tanks in a level: the tank list and the services a
// tank reaches the level through (its NI event objects, the combat session,
// the weapon records, the turret sound and, in a LAN game, the create and
// update sends), made once in the level setup and lent to the script world;
// and the step pass's tank step with its "Tank 0x..." reports.
//
// The level has tanks only with its NI event objects and mission scripts; a
// tank fires and aims through the combat session, so a level without
// --combat refuses a tank at its first step.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "play_host_lan_sends.h"
#include "population.h"
#include "script_tanks.h"
#include "tank_treads.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class NiEventWorld;
class WeaponDatabase;
}  // namespace tovik

namespace tovik::play {

class SimulationScriptWorld;

struct LevelTankInputs {
    SimulationScriptWorld& scripts;
    const Population& population;
    ActorWorld& actors;
    NiEventWorld* ni_world = nullptr;         // null: the level has no NI event objects
    CombatPlaySession* combat = nullptr;      // null without --combat
    const WeaponDatabase* weapons = nullptr;  // null: the level loaded none
    // The turret sound; empty without the sound layer.
    std::function<void(std::uint32_t nie, bool on)> turret_sound;
    // A LAN level's core and whether this console holds the session; the
    // sends wait for the HUD side through run_or_defer.
    lan::LanNetCore* core = nullptr;
    bool session_host = false;
    std::function<void(std::function<void()>)> run_or_defer;
    std::ostream& out;
};

struct LevelTanks {
    LevelTanks() = default;
    LevelTanks(const LevelTanks&) = delete;
    LevelTanks& operator=(const LevelTanks&) = delete;
    // Takes the list and the services off the script world, which outlives
    // them.
    ~LevelTanks();

    ScriptTankList list;
    ScriptTankHost host;
    TankTreadHost treads;
    PlayHostLanSends sends;
    CombatPlaySession* combat = nullptr;
    ActorWorld* actors = nullptr;
    NiEventWorld* ni_world = nullptr;
    SimulationScriptWorld* scripts = nullptr;
    // Each tank's enemy at its last report (none: it had none), by tank ID;
    // a tank not listed was never reported.
    std::map<std::uint32_t, std::optional<std::uint32_t>> reported;
};

// The list and the services, lent to the script world's tanks and
// tank_host; none (and nothing lent) without the NI event objects.
std::unique_ptr<LevelTanks> install_level_tanks(const LevelTankInputs& inputs);

// The world transform of tank `id`'s body NIE, whose translation row is the
// body position; "Tank: the NI event objects are not hosted (--objects
// --mission-scripts)" or "Tank: the +50 world of NIE <id> is not
// established: <reason>".
CombatMatrix tank_body_position(const LevelTanks& tanks, std::uint32_t id);

// "Tank 0x<id> at frame <N>: enemy <id or none>, yaw <y> (<rate>/s), pitch
// <p> (<rate>/s), shots <n>[, stopped][, auto-target], body (x, y, z)".
std::string tank_report_line(const ScriptTank& tank, std::uint32_t frame, const CombatMatrix& body);

// One step pass's tanks: with tanks but without the combat session "Tank
// 00285810 without the combat session (--combat)"; else every tank steps by
// `dt` and a tank whose enemy changed since its last report, or every tank at
// a frame that is a multiple of 300, prints its report.
void step_level_tanks(LevelTanks& tanks, float dt, std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play
