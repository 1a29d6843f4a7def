#pragma once
// A pilot's fight for the combat frame tests: the player (object 100) and one
// NPC (object 101) at the origin, whose body is one hit part from its feet to
// 3 up, and a gun whose shots the aim view sends along +y through the NPC's
// feet.

#include <bit>
#include <memory>
#include <vector>

#include "combat_play.h"
#include "combat_world_fixture.h"
#include "hit_scene.h"
#include "team_table.h"

namespace tovik::test {

inline constexpr std::int32_t kGun = 0;
inline constexpr std::uint64_t kNpc = 1;

// Weapon 0: a gun whose fire sound is "G", a clip of 40, 30 damage at any
// range and a noise heard 25 away.
inline WeaponDatabase pilot_weapons() {
    WeaponDatabase database = combat_weapons(40);
    WeaponRecord& gun = database.records[kGun];
    set_weapon_record_u8(gun, weapon_field::kClass, 3);
    set_weapon_record_u32(gun, weapon_field::kClips, 4);
    set_weapon_record_u32(gun, weapon_field::kRangeNear, 500);
    set_weapon_record_u32(gun, weapon_field::kRangeMid, 500);
    set_weapon_record_u32(gun, weapon_field::kDamageNear, 30);
    set_weapon_record_u32(gun, weapon_field::kDamageMid, 30);
    set_weapon_record_u32(gun, weapon_field::kDamageFar, 30);
    set_weapon_record_u32(gun, weapon_field::kNoiseRadius, std::bit_cast<std::uint32_t>(25.0f));
    return database;
}

// The throw flow of a session over `actors` actors: a projectile tuning and
// a fall, explosions that go nowhere.
inline CombatThrowConfig quiet_throw_config(std::size_t actors) {
    CombatThrowConfig throws;
    throws.motion_registry.resize(actors);
    throws.projectile_tuning = ThrownProjectileTuning{0.5f, 0.2f};
    throws.gravity = CombatPoint{0, 0, -20.0f, 0};
    throws.none_word = 0xFFFFFFFFu;
    throws.explosion = [](const BlastRequest&) {};
    throws.first_identity = 0x500;
    throws.first_launch_number = 1;
    return throws;
}

// The player (object 100) and one NPC (object 101) at the origin; the NPC's
// body is one hit part from its feet to 3 up.
struct PilotLevel {
    ActorWorld world = empty_world();
    std::vector<std::unique_ptr<NodeAnimation>> animations;
    std::unique_ptr<RecordingController> npc_controller =
        std::make_unique<RecordingController>();
    HitScene body;
    WeaponDatabase database = pilot_weapons();
    TeamTable teams{};

    static ActorAnimationTuning tuning() {
        ActorAnimationTuning t;
        t.duration = 1.0f;
        return t;
    }
    NodeAnimation* animation() {
        animations.push_back(std::make_unique<NodeAnimation>());
        animations.back()->blend.node = 1;
        animations.back()->blend.has_node = true;
        return animations.back().get();
    }
    PilotLevel() {
        world.add_player(npc_config(), animation(), tuning(), {}, true);
        world.add_ai_actor(npc_config(0), animation(), tuning(),
                           SoloActorController{npc_controller.get()}, true, {});
        for (std::uint64_t i = 0; i < world.size(); ++i)
            world.actor(i).status_record().inventory_view = 1;
        body.add_part({{0, 0, 0}, {0, 0.5f, 3}}, 8);
        default_team_table(teams);
    }

    // The level has no floor: the NPC is put back on its feet at the origin
    // before each step, where hits and the fall would have moved it.
    void stand_npc() {
        world.actor(kNpc).teleport(
            0, ActorTeleportTarget{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    }

    ActorHitModel model(bool with_body) const {
        ActorHitModel m = hand_model();
        m.inverse_binds.assign(21, kConsoleIdentity);
        if (with_body) m.parts = body.parts;
        return m;
    }

    CombatPlayConfig config() {
        CombatPlayConfig c;
        c.player = 0;
        for (std::uint64_t i = 0; i < world.size(); ++i) {
            c.object_ids.push_back(static_cast<std::uint32_t>(100 + i));
            c.models.push_back(model(i == kNpc));
            c.inventory_flags.push_back(i == 0);
            c.loadouts.push_back({i == 0 ? kGun : -1, -1, static_cast<std::uint8_t>(i == 0)});
        }
        c.frame_counter_start = 50;
        c.increased_ammo_unlock = false;
        c.neck_snap_unlock = false;
        c.agent_statistics = AgentStatistics{};
        c.effect_id = [](std::int32_t n) { return n; };
        c.static_object_generation = [](std::uint64_t) { return 0; };
        c.bullet_static_hit = [](const CombatPoint&,
                                 const std::optional<BulletStaticHit>&, std::uint64_t) {
            return std::optional<BulletStaticHit>();
        };
        c.team_of = [](std::uint64_t actor) { return actor == 0 ? 0 : 4; };
        c.team_matrix = &teams;
        c.target_blocker = [](std::uint64_t, std::int32_t, bool) { return std::uint64_t{0}; };
        // The aim view looks along +y from 10 behind the NPC, at its feet.
        c.aim_view_camera = [] {
            CombatMatrix m{};
            m[0] = {1, 0, 0, 0};
            m[1] = {0, 1, 0, 0};
            m[2] = {0, 0, 1, 0};
            m[3] = {0, -10, 0, 1};
            return m;
        };
        return c;
    }
};

}  // namespace tovik::test
