/*
 * Builds a complete small combat level in one object, so that a test can run real frames of world,
 * NPC AI and combat session together. Linked creates the actors first, fills a session
 * configuration with one entry per actor, lets the test adjust it, and then makes the session. A
 * test that wants the NPCs joined to the session calls link_all, and then frame for each step. The
 * session and the actors hold pointers into Linked, so it has to stay at one address for its whole
 * life.
 */
#pragma once
// A small level for the combat play session's NPC links and backpacks: the
// player and NPCs that the real NPC AI drives, over an empty line of sight.

#include <functional>
#include <memory>
#include <vector>

#include "combat_play.h"
#include "combat_world_fixture.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"
#include "solo_npc_actor_host.h"

namespace tovik::test::linked_level {

using namespace tovik;
namespace field = tovik::weapon_field;

// The item named in the loadout entry of each actor; fields not set below come from
// combat_weapons.
inline constexpr std::int32_t kGun = 0;
inline constexpr std::int32_t kRifle = 1;   // slot 2, clip 10
inline constexpr std::int32_t kDarts = 2;   // slot 1, clip 10, taken by copies (ammunition kind 1)
inline constexpr std::int32_t kPistol = 3;  // slot 0, clip 10

inline WeaponDatabase link_weapons() {
    WeaponDatabase database = ::tovik::test::combat_weapons(5);
    // Only grows the table, so that the IDs above can be indexed; a larger one keeps its records.
    if (database.records.size() < 8) database.records.resize(8);
    set_weapon_record_u8(database.records[kGun], field::kClass, 3);
    set_weapon_record_u32(database.records[kGun], field::kClips, 4);
    const auto set = [&](std::int32_t id, std::uint8_t weapon_class, std::uint8_t kind) {
        WeaponRecord& r = database.records[static_cast<std::size_t>(id)];
        set_weapon_record_u8(r, field::kClass, weapon_class);
        set_weapon_record_u8(r, field::kHoldClass, kind);
        set_weapon_record_u32(r, field::kClip, 10);
    };
    set(kRifle, 2, 0);
    set(kDarts, 1, 1);
    set(kPistol, 0, 0);
    return database;
}

inline ActorHitModel link_hit_model() {
    ActorHitModel model = ::tovik::test::hand_model();
    // Identity matrices change nothing when multiplied in, so a node's matrix alone decides where
    // it is placed.
    model.inverse_binds.assign(21, kConsoleIdentity);
    return model;
}

// Every node of a standing actor is at its place, 1.5 above the ground;
// node matrices face +y.
class PlacedAnimation : public ::tovik::test::NodeAnimation {
public:
    Float4 at{0.0f, 0.0f, 0.0f, 1.0f};
    // Ignores which node is asked for. An actor at {0, 10, 0} has its nodes at {0, 10, 1.5};
    // node_matrix must give the same place in elements 12 to 14.
    Float4 node_position(std::int32_t) const override { return {at[0], at[1], at[2] + 1.5f, 1.0f}; }
    Matrix16 node_matrix(std::int32_t) const override {
        Matrix16 m = kConsoleIdentity;
        m[12] = at[0];
        m[13] = at[1];
        m[14] = at[2] + 1.5f;
        return m;
    }
};

// A session configuration with the throw flow: a motion registry per actor,
// projectile tuning, gravity and a quiet explosion.
inline void with_throws(CombatPlayConfig& c) {
    c.throws = CombatThrowConfig{};
    // Sized from object_ids, so this has to run after that list is filled, as it is when passed to
    // Linked as adjust.
    c.throws->motion_registry.resize(c.object_ids.size());
    c.throws->projectile_tuning = ThrownProjectileTuning{0.5f, 0.2f};
    c.throws->gravity = CombatPoint{0, 0, -20.0f, 0};
    c.throws->none_word = 0xFFFFFFFFu;
    c.throws->explosion = [](const BlastRequest&) {};
    c.throws->first_identity = 0x500;
    c.throws->first_launch_number = 1;
}

// The player (actor 0) stands ten units in front of the NPCs (actors 1..n),
// which the real NPC AI drives; a level line of sight with nothing in it.
struct Linked {
    ActorWorld world = ::tovik::test::empty_world();
    // Held by pointer so that the addresses given to the world stay valid while the vector grows.
    std::vector<std::unique_ptr<PlacedAnimation>> animations;
    NpcAiSystem system;
    SoloNpcActorHost actor_host;
    NpcNodeGraph nodes;
    std::uint64_t rng = 5;
    std::vector<std::unique_ptr<NpcAiController>> npcs;
    WeaponDatabase database = link_weapons();
    TeamTable teams{};
    NpcLosWorld los;
    // Declared after the world, the tables and the line of sight it refers to, so it is destroyed
    // before them.
    std::unique_ptr<CombatPlaySession> session;
    std::int32_t frame_count = 0;

    // Linked keeps ownership; the returned pointer is only lent to the world.
    PlacedAnimation* animation(Float4 at = {0.0f, 0.0f, 0.0f, 1.0f}) {
        animations.push_back(std::make_unique<PlacedAnimation>());
        animations.back()->at = at;
        return animations.back().get();
    }

    // The NPCs stand at the origin unless `npc_at` places them.
    explicit Linked(std::size_t npc_count = 1,
                    const std::function<void(CombatPlayConfig&)>& adjust = {},
                    const std::vector<Float4>& npc_at = {}) {
        default_team_table(teams);
        system.actors = &actor_host;
        // Reads frame_count through this. frame adds one after the step, so the first step sees 0.
        system.actor_frame_counter = [this](SoloActorSimulation&) { return frame_count; };
        for (std::uint32_t n = 0; n < 3; ++n) {
            NpcPathNode node;
            node.position = {static_cast<float>(n), 0.0f, 0.0f};
            node.id_word = 500 + n;
            nodes.nodes.push_back(node);
        }
        ActorAnimationTuning tuning;
        tuning.duration = 1.0f;
        SoloActorConfig player_config = ::tovik::test::npc_config();
        player_config.position = {0.0f, 10.0f, 0.0f, 1.0f};
        // Must be the first actor added: the player index, the team callback and the inventory
        // flags below all take actor 0 for the player.
        world.add_player(player_config, animation(player_config.position), tuning, {}, true);
        for (std::size_t i = 0; i < npc_count; ++i) {
            // The controller has to exist before its actor, which is given its raw pointer.
            // Controller i drives actor i + 1.
            npcs.push_back(std::make_unique<NpcAiController>(system, nodes, 0,
                                                             static_cast<std::uint32_t>(i), rng));
            SoloActorConfig npc_config = ::tovik::test::npc_config();
            if (i < npc_at.size()) npc_config.position = npc_at[i];
            world.add_ai_actor(npc_config, animation(npc_config.position), tuning,
                               SoloActorController{npcs.back().get()}, true, {});
        }
        for (std::uint64_t i = 0; i < world.size(); ++i)
            world.actor(i).status_record().inventory_view = 1;
        los.gather = [](const std::array<float, 3>&, const std::array<float, 3>&) {
            return std::vector<ExpandedCollisionTriangle>{};
        };
        los.nearest_hit = [](const LosSegmentQuery&, std::vector<LosTriangle>&) {
            return LosQueryResult{};
        };
        CombatPlayConfig c;
        c.player = 0;
        // The per-actor lists must match the world in length and order. Object IDs start at 100,
        // so the player is 100 and the first NPC 101.
        for (std::uint64_t i = 0; i < world.size(); ++i) {
            c.object_ids.push_back(static_cast<std::uint32_t>(100 + i));
            c.models.push_back(link_hit_model());
            c.inventory_flags.push_back(i == 0);
            c.loadouts.push_back({kGun, -1, 1});
        }
        c.frame_counter_start = 50;
        c.increased_ammo_unlock = false;
        c.neck_snap_unlock = true;
        c.effect_id = [](std::int32_t n) { return n; };
        c.bullet_static_hit = [](const CombatPoint&, const std::optional<BulletStaticHit>&,
                                 std::uint64_t) { return std::optional<BulletStaticHit>(); };
        c.team_of = [](std::uint64_t actor) { return actor == 0 ? 0 : 4; };
        c.team_matrix = &teams;
        c.stealth_of = [](std::uint64_t) { return 0; };
        c.los_world = &los;
        c.aim_view_camera = [] { return combat_matrix(kConsoleIdentity); };
        // Runs once the lists are full and before the configuration is moved into the session;
        // later changes to c would not reach it.
        if (adjust) adjust(c);
        session = std::make_unique<CombatPlaySession>(world, database, std::move(c));
        ::tovik::test::install_quiet_tracers(session->combat_world().effect_services);
    }

    CombatPerceptionWorld perception() {
        CombatPerceptionWorld p;
        // Actor 1 maps to npcs[0]. The player and numbers past the last NPC have no controller and
        // give null.
        p.controllers = [this](std::uint64_t actor) -> NpcAiController* {
            return actor >= 1 && actor <= npcs.size() ? npcs[actor - 1].get() : nullptr;
        };
        p.ai_system = &system;
        p.node_graph = &nodes;
        return p;
    }

    // One frame of the real loop, which also poses the actors where they stand.
    CombatPlayFrame frame(float dt = 0.1f) {
        std::vector<SoloActorFrameInput> inputs(world.size());
        CombatPlayFrameInput in;
        in.dt = dt;
        // The session begins its frame before messages are delivered, and the actors advance after
        // that. The session's frame is ended only once the whole step has returned.
        world.step_staged(inputs,
                          [&](ActorMessagePump& pump, const std::function<void()>& advance) {
                              session->begin_frame(in);
                              pump.deliver_through(UINT64_MAX);
                              advance();
                          },
                          {});
        ++frame_count;
        return session->end_frame();
    }

    // Not called by the constructor, so a test can also run with unlinked NPCs. Each NPC gets its
    // own combat link, while one perception link is handed to them all.
    void link_all() {
        const NpcPerceptionLink link = session->npc_perception_link(perception());
        for (std::uint64_t i = 1; i <= npcs.size(); ++i) {
            npcs[i - 1]->set_combat_link(session->npc_combat_link(i));
            npcs[i - 1]->set_perception_link(link);
        }
    }
};

}  // namespace tovik::test::linked_level
