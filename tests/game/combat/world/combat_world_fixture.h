#pragma once
// A small actor world for the combat world's tests: actor 0 the player,
// then NPCs with recording AI controllers, each over an animation model whose
// skeleton nodes are unit matrices at x = node index.

#include <memory>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world_combat.h"
#include "combat_world.h"

namespace tovik::test {

class NodeAnimation : public RecordingAnimation {
public:
    NodeAnimation() {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i] = kConsoleIdentity;
            nodes[i][12] = static_cast<float>(i);
        }
    }
    Float4 node_position(std::int32_t index) const override {
        return {static_cast<float>(index), 0.0f, 0.0f, 1.0f};
    }
    Float4 node0_rotation() const override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
};

struct CombatActorsWorld {
    ActorWorld world = empty_world();
    std::vector<std::unique_ptr<NodeAnimation>> animations;
    std::vector<std::unique_ptr<RecordingController>> controllers;

    explicit CombatActorsWorld(std::size_t npcs = 2) {
        animations.push_back(std::make_unique<NodeAnimation>());
        world.add_player(npc_config(), animations.back().get(), ActorAnimationTuning{}, {}, true);
        for (std::size_t i = 0; i < npcs; ++i) add_npc();
    }

    std::uint64_t add_npc(const Float4& position = {0.0f, 0.0f, 0.0f, 1.0f}) {
        animations.push_back(std::make_unique<NodeAnimation>());
        controllers.push_back(std::make_unique<RecordingController>());
        SoloActorConfig config = npc_config();
        config.position = position;
        return world.add_ai_actor(config, animations.back().get(), {},
                                  SoloActorController{controllers.back().get()}, true, {});
    }

    // Object IDs 100, 101, ...; no hit models.
    ActorWorldCombatConfig config() const {
        ActorWorldCombatConfig c;
        for (std::uint64_t i = 0; i < world.size(); ++i)
            c.object_ids.push_back(static_cast<std::uint32_t>(100 + i));
        c.models.resize(world.size());
        return c;
    }
};

inline constexpr std::int32_t kDefaultItem = 103;  // what every constructed inventory receives

// Weapon 0 a gun (hold class 0) with the given clip; weapon 103 the default
// item, with a model handle when `model` is not 0.
inline WeaponDatabase combat_weapons(std::uint32_t clip, std::uint32_t model = 0) {
    WeaponDatabase database;
    database.records.resize(104);
    WeaponRecord& gun = database.records[0];
    set_weapon_record_u8(gun, weapon_field::kHoldClass, 0);
    set_weapon_record_u32(gun, weapon_field::kPower, 100);
    set_weapon_record_u32(gun, weapon_field::kRangeFar, 500);
    set_weapon_record_u32(gun, weapon_field::kClip, clip);
    set_weapon_record_u8(gun, weapon_field::kFireSound, 'G');
    WeaponRecord& item = database.records[kDefaultItem];
    set_weapon_record_u8(item, weapon_field::kClass, 9);
    set_weapon_record_u32(item, weapon_field::kModelHandle, model);
    return database;
}

// A static query that always hits: at the point, with the second record's
// point as its normal and the ignored object as its object, so tests see what
// reached it.
inline std::optional<BulletStaticHit> echo_static_collision(
    const CombatPoint& point, const std::optional<BulletStaticHit>& previous,
    std::uint64_t ignore) {
    BulletStaticHit hit;
    hit.point = point;
    hit.normal = previous ? previous->point : CombatPoint{};
    hit.object = ignore;
    return hit;
}

// Tracer services that make every trail (handle 1), always visible, at the
// default scale.
inline void install_quiet_tracers(CombatEffectServices& e) {
    e.tracer_create = [](std::int32_t, const CombatMatrix&, float) { return std::uint64_t{1}; };
    e.tracer_width = [](std::uint64_t, float) {};
    e.tracer_move = [](std::uint64_t, const CombatMatrix&, float) {};
    e.tracer_stop = [](std::uint64_t) {};
    e.tracer_visible = [](std::uint64_t) { return true; };
    e.tracer_destroy = [](std::uint64_t) {};
    e.tracer_scale = [] { return BulletTracerScale{}; };
}

// A present hit model without parts whose hands (0, 1) and point 7 are
// written on nodes 3, 4 and 7, each offset by (0, 0, 1).
inline ActorHitModel hand_model() {
    ActorHitModel model;
    model.present = 1;
    model.attach_built = 1;
    for (const std::uint32_t p : {0u, 1u, 7u}) {
        AttachSlot& slot = model.attach_points[p];
        slot.node_word = p == 0 ? 3 : p == 1 ? 4 : 7;
        slot.frame = kConsoleIdentity;
        slot.frame[14] = 1.0f;
        slot.present = 1;
    }
    return model;
}

}  // namespace tovik::test
