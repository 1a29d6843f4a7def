/*
 * Connects script tanks to the level: it fills a table of callbacks for event objects, combat,
 * weapons, treads and network sends, lends that table and the tank list to the script world, and
 * then steps the tanks and prints their reports. The callbacks hold references to the one
 * LevelTanks object, so it has to stay at the same address while they can be called. Optional
 * parts such as the combat session are checked when a callback needs them, not at installation.
 */
#include "level_tanks.h"

#include <bit>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "actor_world.h"
#include "combat_object_keys.h"
#include "combat_play.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "ni_event_world.h"
#include "simulation_script_world.h"
#include "tank_create_body.h"
#include "weapon_database.h"

namespace tovik::play {
namespace {

// The record offsets a tank reads of its weapon: the range, the tracer
// interval and the rate of fire.
constexpr std::uint64_t kWeaponRange = 60;
constexpr std::uint64_t kWeaponTracerInterval = 160;
constexpr std::uint64_t kWeaponRate = 164;

// A tank's report comes with its enemy's change and every 300th frame.
constexpr std::uint32_t kTankReportPeriod = 300;

// Checks at the moment of use, so a level without a combat session can still be set up and fails
// only when a tank needs combat.
CombatPlaySession& tank_combat(CombatPlaySession* session) {
    if (session == nullptr)
        throw std::runtime_error("Tank 00285810 without the combat session (--combat)");
    return *session;
}

// A tank without a turret and a turret whose enemy reference is 0 both count as having no enemy;
// otherwise the result is the enemy's object ID, not its reference.
std::optional<std::uint32_t> tank_enemy(const ScriptTank& tank) {
    if (!tank.turret || tank.turret->enemy.ref == 0) return std::nullopt;
    return tank.turret->enemy.object;
}

// The shot context a tank's bullet carries: only its authority byte is ever
// set, the client's shots in a network game leave it clear.
BulletObjectShooter tank_shooter(bool networked, bool is_host) {
    const TankShotOptions options = tank_shot_options(networked, is_host);
    BulletObjectShooter shooter;
    shooter.data[0] = options.authoritative ? 1 : 0;
    return shooter;
}

void fill_nie_services(LevelTanks& t) {
    ScriptTankHost& h = t.host;
    // Every NI event service asks for the world before its argument.
    h.nie_world = [&t](std::uint32_t nie) { return tank_body_position(t, nie); };
    h.nie_parent = [&t](std::uint32_t nie) {
        // A missing parent stops with an error, since there is no ID that could stand for "none"
        // in the plain integer returned.
        const std::optional<std::uint32_t> parent = tank_nie_world(t.ni_world).parent_id(nie);
        if (!parent)
            throw std::runtime_error("Tank 00286a3c: NIE " + std::to_string(nie) +
                                     " has no parent (+94 null)");
        return *parent;
    };
    h.set_nie_rotation = [&t](std::uint32_t nie, const TankRows& rows) {
        tank_nie_world(t.ni_world).set_local_rotation_rows(nie, {rows[0], rows[1], rows[2]});
    };
    h.nie_rotation_angle = [&t](std::uint32_t nie) {
        return tank_nie_world(t.ni_world).rotation_value(nie, 0);
    };
    h.set_nie_speed = [&t](std::uint32_t nie, float speed) {
        tank_nie_world(t.ni_world).set_rate(nie, speed);
    };
    h.play_nie = [&t](std::uint32_t nie) { tank_nie_world(t.ni_world).play(nie); };
    h.stop_nie = [&t](std::uint32_t nie) { tank_nie_world(t.ni_world).stop(nie); };
    h.reset_nie = [&t](std::uint32_t nie) { tank_nie_world(t.ni_world).reset(nie); };
}

// Besides the tanks, the callbacks keep references to the population and the output stream, so
// both must live as long as the callbacks can be called.
void fill_combat_services(LevelTanks& t, const Population& population, std::ostream& out) {
    ScriptTankHost& h = t.host;
    h.object_id = [&t](std::uint64_t object) { return tank_combat(t.combat).object_id(object); };
    h.enemy_valid = [&t](const TankObjectRef& enemy) {
        if (enemy.ref == 0) return false;
        // A nonzero reference is not enough: the object it names must also still carry the ID
        // remembered with it.
        return tank_combat(t.combat).object_has_id(enemy.ref,
                                                   static_cast<std::int32_t>(enemy.object));
    };
    h.object_position = [&t](std::uint64_t object) {
        return tank_combat(t.combat).object_point(object);
    };
    h.candidates = [&t] {
        // Called only for its check. The candidates come from the actor world, but without a
        // combat session the search must fail instead of returning targets.
        tank_combat(t.combat);
        std::vector<TankCandidate> found;
        const ActorWorld& world = *t.actors;
        for (std::uint64_t i = 0; i < world.size(); ++i) {
            // Deleted and non-traversable slots are passed over, so positions in the result need
            // not match actor indices.
            if (world.deleted(i) || !world.traversable(i)) continue;
            const SoloActorSimulation& actor = world.actor(i);
            const std::array<std::uint8_t, 3> root = actor.root();
            // The five bytes are the actor's three root bytes, a constant 1 and the player flag,
            // so a player's entry ends in 1 and another actor's in 0.
            found.push_back({actor.handle(),
                             {root[0], root[1], root[2], 1,
                              static_cast<std::uint8_t>(actor.is_player() ? 1 : 0)}});
        }
        return found;
    };
    h.register_body = [&t, &population, &out](std::uint32_t nie) {
        // Combat registers objects by population key, so the event object's number is translated
        // first, and a number without a record is refused.
        const std::optional<std::uint64_t> key = event_object_key(population, nie);
        if (!key)
            throw std::runtime_error("Tank 002841d8: the body " + std::to_string(nie) +
                                     " is not an NIE record");
        tank_combat(t.combat).register_host_object(*key);
        out << "Tank body NIE " << nie << ": 0022c650(004f77c0) (00284100)\n";
    };
    h.fire_shot = [&t, &out](const ShotRequest& shot) {
        // The network flags are read from the host at each shot, not captured when the callback is
        // made.
        tank_combat(t.combat).fire_object_bullet(tank_shooter(t.host.networked, t.host.is_host),
                                                 shot);
        const CombatPoint& from = shot.frame[3];
        out << "Tank shot (00286690 -> 00277e20): item " << shot.weapon_id << ", range "
            << shot.range << (shot.tracer != 0 ? ", tracer" : "") << ", from (" << from[0] << ", "
            << from[1] << ", " << from[2] << ")\n";
    };
}

void fill_level_services(LevelTanks& t, const LevelTankInputs& in) {
    ScriptTankHost& h = t.host;
    // The database pointer is copied into the callback, because the inputs struct need not outlive
    // installation; the database itself must.
    h.weapon = [weapons = in.weapons](std::int32_t id) {
        if (weapons == nullptr)
            throw std::runtime_error("Tank: not hosted: the weapon record +a4 (002858fc)");
        const WeaponRecord& record = weapons->record(id);
        return TankWeapon{weapon_record_i32(record, kWeaponRange),
                          weapon_record_i32(record, kWeaponTracerInterval),
                          weapon_record_f32(record, kWeaponRate)};
    };
    h.turret_sound = in.turret_sound;
    h.tread_model_loaded = [&t](std::uint32_t nie) { return t.treads.tread_model_check(nie); };
    h.tread_scroll_speeds = [&t](std::uint32_t nie) { return t.treads.tread_speeds(nie); };
    h.set_tread_scroll = [&t](std::uint32_t nie, std::uint64_t index, float u, float v) {
        t.treads.set_tread_speed(nie, index, u, v);
    };
    // The two announcements are a LAN game's; outside one nothing is built.
    h.networked = in.core != nullptr;
    h.is_host = in.session_host;
    h.send_create = [&t](std::uint32_t network_id, std::uint32_t tank) {
        send_tank_create_field(t.sends, static_cast<std::int32_t>(network_id),
                               static_cast<std::int32_t>(tank));
    };
    h.send_update = [&t](std::uint32_t tank, std::uint8_t subtype, std::int32_t value,
                         float number) {
        lan::LanNetCore* core = t.sends.core;
        // Without a core this returns before looking at run_or_defer, so a level outside a LAN
        // game need not supply one.
        if (core == nullptr) return;
        if (!t.sends.run_or_defer)
            throw std::runtime_error("Tank: the update send has no run-or-defer");
        // The body is built now and moved into the deferred call, so a late send still carries the
        // values of this moment. The core is held by pointer and must still exist when the call
        // runs.
        std::vector<std::uint8_t> body =
            write_tank_update_body({subtype, static_cast<std::uint32_t>(value), number});
        t.sends.run_or_defer(
            [core, tank, body = std::move(body)] { tovik::lan::send_tank_update(*core, tank, body); });
    };
    // A received enemy ID names a runtime object, which the script world
    // answers as a tank target.
    h.resolve_object = [&t](std::int32_t id) -> TankObjectRef {
        // The script world pointer is set after the callbacks are filled, so it is read at call
        // time. An ID of -1, or one the script world cannot resolve, yields reference 0, which
        // enemy_valid rejects.
        if (id != -1 && t.scripts != nullptr)
            if (const std::optional<TankObjectRef> target =
                    t.scripts->tank_target(static_cast<std::uint32_t>(id)))
                return *target;
        return {0, 0xFFFFFFFFu};
    };
}

}  // namespace

LevelTanks::~LevelTanks() {
    // The pointer is null if installation never got as far as lending anything; otherwise both
    // loans are withdrawn so the script world keeps no pointer into freed memory.
    if (scripts != nullptr) {
        scripts->tanks = nullptr;
        scripts->tank_host = nullptr;
    }
}

std::unique_ptr<LevelTanks> install_level_tanks(const LevelTankInputs& in) {
    if (in.ni_world == nullptr) return nullptr;
    // Allocated on the heap before the callbacks are filled, so the references they capture stay
    // good when ownership passes to the caller.
    auto tanks = std::make_unique<LevelTanks>();
    LevelTanks& t = *tanks;
    t.combat = in.combat;
    t.actors = &in.actors;
    t.ni_world = in.ni_world;
    t.treads.world = in.ni_world;
    t.sends.core = in.core;
    t.sends.tanks = &t.list;
    t.sends.run_or_defer = in.run_or_defer;
    fill_nie_services(t);
    fill_combat_services(t, in.population, in.out);
    fill_level_services(t, in);
    // Set only after all callbacks are filled: should a fill throw, the destructor finds null here
    // and leaves the script world untouched.
    t.scripts = &in.scripts;
    in.scripts.tanks = &t.list;
    in.scripts.tank_host = &t.host;
    return tanks;
}

CombatMatrix tank_body_position(const LevelTanks& tanks, std::uint32_t id) {
    const NiEventWorld& world = tank_nie_world(tanks.ni_world);
    const std::optional<ZhMatrix> placed = world.node_world(id);
    if (!placed)
        throw std::runtime_error("Tank: the +50 world of NIE " + std::to_string(id) +
                                 " is not established: " + world.node_reason(id));
    return *placed;
}

std::string tank_report_line(const ScriptTank& tank, std::uint32_t frame,
                             const CombatMatrix& body) {
    std::ostringstream line;
    // Only the tank ID is hexadecimal; the stream goes back to decimal at once for the frame and
    // the enemy ID.
    line << "Tank 0x" << std::hex << tank.id << std::dec << " at frame " << frame << ": enemy ";
    if (const std::optional<std::uint32_t> enemy = tank_enemy(tank)) {
        line << *enemy;
    } else {
        line << "none";
    }
    // A tank without a turret prints a default turret's values, so the line keeps the same fields.
    const ScriptTankTurret turret = tank.turret.value_or(ScriptTankTurret{});
    line << ", yaw " << turret.heading << " (" << turret.heading_speed << "/s), pitch "
         << turret.pitch_angle << " (" << turret.pitch_speed << "/s), shots " << turret.shots;
    if (tank.turret && tank.turret->hold_fire) line << ", stopped";
    if (tank.auto_target) line << ", auto-target";
    line << ", body (" << body[3][0] << ", " << body[3][1] << ", " << body[3][2] << ")\n";
    return line.str();
}

void step_level_tanks(LevelTanks& tanks, float dt, std::uint32_t frame, std::ostream& out) {
    // Leaves before the combat check, so a level without tanks runs without a combat session.
    if (tanks.list.tanks().empty()) return;
    tank_combat(tanks.combat);
    // All tanks step before any is reported, so a line shows the state after this pass.
    tanks.list.update(dt, tanks.host);
    for (const ScriptTank& tank : tanks.list.tanks()) {
        const std::optional<std::uint32_t> enemy = tank_enemy(tank);
        const auto last = tanks.reported.find(tank.id);
        // A tank with no entry counts as changed and is reported at once, even with no enemy.
        // After that, none against none compares equal and stays quiet until a frame such as 300
        // or 600.
        const bool changed = last == tanks.reported.end() || last->second != enemy;
        if (changed || frame % kTankReportPeriod == 0)
            out << tank_report_line(tank, frame, tank_body_position(tanks, tank.body));
        tanks.reported[tank.id] = enemy;
    }
}

}  // namespace tovik::play
