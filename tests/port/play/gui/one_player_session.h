#pragma once
// A one-player combat session for the play host's tests: what the player
// slots and the kick need of the player's side.

#include <memory>
#include <optional>
#include <utility>

#include "combat_play.h"
#include "combat_world_fixture.h"

namespace tovik::test {

// A combat session of one player (actor 0, object 100) with nothing in
// hand, over the combat world fixture's actor world.
struct OnePlayerSession {
    tovik::ActorWorld world = tovik::test::empty_world();
    tovik::test::NodeAnimation animation;
    WeaponDatabase database = tovik::test::combat_weapons(1);
    tovik::TeamTable teams{};
    std::unique_ptr<CombatPlaySession> session;
    // `agent`: the callouts' name of the player's agent.
    explicit OnePlayerSession(CalloutAgent agent = {}) {
        animation.blend.node = 1;
        animation.blend.has_node = true;
        tovik::ActorAnimationTuning tuning;
        tuning.duration = 1.0f;
        world.add_player(tovik::test::npc_config(), &animation, tuning, {}, true);
        world.actor(0).status_record().inventory_view = 1;
        tovik::default_team_table(teams);
        CombatPlayConfig c;
        c.player = 0;
        c.callout_agent = std::move(agent);
        c.object_ids = {100};
        tovik::ActorHitModel model = tovik::test::hand_model();
        model.inverse_binds.assign(21, kConsoleIdentity);
        c.models.push_back(model);
        c.inventory_flags = {true};
        c.loadouts.push_back({-1, -1, 0});
        c.frame_counter_start = 50;
        c.increased_ammo_unlock = false;
        c.neck_snap_unlock = false;
        c.effect_id = [](std::int32_t n) { return n; };
        c.static_object_generation = [](std::uint64_t) { return 0; };
        c.bullet_static_hit = [](const CombatPoint&, const std::optional<BulletStaticHit>&, std::uint64_t) {
            return std::optional<BulletStaticHit>();
        };
        c.team_of = [](std::uint64_t) { return 0; };
        c.team_matrix = &teams;
        c.target_blocker = [](std::uint64_t, std::int32_t, bool) { return std::uint64_t{0}; };
        c.aim_view_camera = [] { return combat_matrix(kConsoleIdentity); };
        session = std::make_unique<CombatPlaySession>(world, database, c);
    }
};

}  // namespace tovik::test
