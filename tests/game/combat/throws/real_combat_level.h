#pragma once
// The combat throws over a level's real actor world (a player and one NPC,
// skeleton nodes at x = node index), combat adapter and combat world, joined
// by combat_throw_host.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actor_world_combat.h"
#include "combat_throw_host.h"
#include "combat_world.h"
#include "combat_world_fixture.h"

namespace tovik::test {

inline constexpr std::int32_t kRealGrenade = 1;

// Skeleton nodes whose matrices are the unit matrices at x = node index, so
// the hand (node 20) is at x = 20; a retained motion and the stun's loop.
class HandAnimation : public NodeAnimation {
public:
    HandAnimation() {
        retained.has_node = true;
        motion_indexes["tased_loop"] = 3;
    }
    Matrix16 node_matrix(std::int32_t index) const override {
        return nodes.at(static_cast<std::size_t>(index));
    }
};

struct HandWorld {
    ActorWorld world = empty_world();
    HandAnimation player_animation;
    HandAnimation npc_animation;
    RecordingController controller;

    static ActorAnimationTuning tuning() {
        ActorAnimationTuning t;
        t.duration = 1.0f;
        return t;
    }

    HandWorld() {
        world.add_player(npc_config(), &player_animation, tuning(), {}, true);
        SoloActorConfig npc = npc_config();
        npc.position = {3.0f, 0.0f, 0.0f, 1.0f};  // within a knife's reach
        world.add_ai_actor(npc, &npc_animation, tuning(), SoloActorController{&controller},
                           true, {});
    }
};

// The level's real actor world (a player and one NPC), combat adapter and
// combat world; the player and the NPC hold five grenades in slot 0.
struct RealLevel {
    HandWorld w;
    WeaponDatabase database = combat_weapons(5);
    // An empty light pool: the taser's glow and the torch find no light.
    LevelLights lights;
    std::unique_ptr<ActorWorldCombat> adapter;
    std::unique_ptr<CombatWorld> combat;
    std::vector<AreaObjectEntry> registrations{{0x100000, 100}, {0x100001, 101}};
    AgentStatistics statistics;
    std::vector<std::string> notices;
    std::vector<std::string> stun_messages;
    std::function<void(CombatThrowConfig&)> adjust_config;

    RealLevel() {
        WeaponRecord& grenade = database.records[kRealGrenade];
        set_weapon_record_u8(grenade, weapon_field::kHoldClass, 1);
        set_weapon_record_u8(grenade, weapon_field::kDamageType, 5);
        set_weapon_record_u32(grenade, weapon_field::kPower, 20);
        build_combat(plain_model());
        for (std::uint64_t a = 0; a < w.world.size(); ++a) {
            WeaponInventory& inventory = combat->inventory(a);
            inventory.slots[0] = {0, kRealGrenade, 1, 5};
            inventory.active_slot = 0;
        }
    }

    // Written hands and one unit inverse bind per skeleton node, no parts.
    static ActorHitModel plain_model() {
        ActorHitModel model = hand_model();
        model.inverse_binds.assign(21, kConsoleIdentity);
        return model;
    }

    // The adapter and the combat world (empty inventories) built again over
    // the player's plain model and `victim` as the NPC's.
    void build_combat(const ActorHitModel& victim) {
        ActorWorldCombatConfig c;
        c.object_ids = {100, 101};
        c.models = {plain_model(), victim};
        c.agent_unlock_0 = 1;
        c.light_manager = &lights;
        combat.reset();
        adapter = std::make_unique<ActorWorldCombat>(w.world, std::move(c));
        combat = std::make_unique<CombatWorld>(database, *adapter, w.world.random_state());
        combat->construct_inventories({0}, w.world.size());
    }

    // One staged step of the actor world, every message delivered: the
    // actors' frames run the throws' hooks.
    void step_world() {
        std::vector<SoloActorFrameInput> inputs(w.world.size());
        w.world.step_staged(
            inputs,
            [](ActorMessagePump& pump, const std::function<void()>& advance) {
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
    }

    std::unique_ptr<CombatThrows> make(
        const std::function<void(CombatThrowCombatHost&)>& adjust = {}) {
        CombatThrowSession s;
        s.world = &w.world;
        s.adapter = adapter.get();
        s.combat_world = combat.get();
        s.database = &database;
        s.registrations = &registrations;
        s.object_ids = {100, 101};
        s.lookup = [](std::int32_t) { return std::uint64_t{0}; };
        s.fire_notice = [this](std::uint64_t a, std::uint64_t target, bool) {
            notices.push_back(std::to_string(a) + " " + std::to_string(target));
        };
        s.statistics = &statistics;
        s.combat = combat_throw_host(*combat, *adapter);
        if (adjust) adjust(s.combat);
        CombatThrowConfig c;
        c.motion_registry.resize(2);
        c.projectile_tuning = ThrownProjectileTuning{0.5f, 0.2f};
        c.gravity = CombatPoint{0, 0, -20.0f, 0};
        c.none_word = 0xFFFFFFFFu;
        c.first_identity = 0x900;
        c.stun_message = [this](std::uint64_t a, std::uint8_t to_death, float duration,
                                float value) {
            stun_messages.push_back(std::to_string(a) + " " + std::to_string(to_death) + " " +
                                    std::to_string(duration) + " " + std::to_string(value));
        };
        if (adjust_config) adjust_config(c);
        return std::make_unique<CombatThrows>(std::move(s), std::move(c));
    }
};

}  // namespace tovik::test
