#pragma once
// A fight over a small node graph: one armed NPC with its controller, the
// level's route manager and line-of-sight service, an enemy player whose
// sight the test scripts (the perception stand-in), and a play-session frame
// that runs the message pass, the think step, the route manager and the
// line-of-sight service in the session's order.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "npc_ai_dispatch.h"
#include "npc_look_slots.h"
#include "npc_los_service.h"
#include "npc_region_groups.h"
#include "npc_route_manager.h"
#include "npc_test_fight.h"

namespace tovik::test {

inline constexpr std::uint64_t kBattleEnemy = 0x100002;
inline constexpr std::int32_t kBattleEnemyId = 5;

inline NpcPathNode battle_node(float x, float y, std::uint32_t flags,
                               std::vector<std::int32_t> links, std::int32_t region = 0,
                               std::uint32_t id = 0) {
    NpcPathNode n;
    n.position = {x, y, 0.0f};
    n.flags = flags;
    for (std::int32_t t : links) n.links.push_back({t, 0});
    n.region = region;
    n.id_word = id;
    return n;
}

// Node 0 the start (0, 0); node 1 a crouch cover node (10, 0); node 2 a
// firing node (10, 10); node 3 a cover node of region 1 (-10, 0); node 4 a
// plain node (0, 30) near where the enemy stands.
inline NpcNodeGraph battle_graph() {
    NpcNodeGraph g;
    g.nodes = {battle_node(0, 0, 0x80, {1, 2, 3, 4}, 0, 100),
               battle_node(10, 0, 0x04, {0, 2}, 0, 101),
               battle_node(10, 10, 0x40, {1, 0, 4}, 0, 102),
               battle_node(-10, 0, 0x02, {0}, 1, 103),
               battle_node(0, 30, 0x80, {0, 2}, 0, 104)};
    return g;
}

struct Battle : Fight {
    NpcRegionGroups regions;
    NpcLosService los;
    float global_radius = 100.0f;
    std::unique_ptr<NpcRouteManager> routes;
    // Nodes whose segments from anywhere end blocked (hidden from the enemy).
    std::vector<std::int32_t> hidden{1, 3};
    std::vector<NpcLosQuery> queries;
    std::array<float, 2> aim{0.6f, 1.0f};
    std::int32_t counter = 0;
    std::vector<std::uint64_t> aimed_at;

    explicit Battle(std::uint32_t seed = 0, NpcNodeGraph graph = battle_graph())
        : Fight(seed, std::move(graph)) {
        for (std::int32_t i = 0; i < nodes.node_count(); ++i) {
            const auto r = static_cast<std::size_t>(nodes.nodes[static_cast<std::size_t>(i)].region);
            if (r >= regions.groups.size()) regions.groups.resize(r + 1);
            regions.groups[r].push_back(static_cast<std::uint32_t>(i));
        }
        routes = std::make_unique<NpcRouteManager>(&nodes, &regions);
        routes->los = &los;
        routes->global_radius = &global_radius;
        routes->node_reserved_by = [](std::int32_t) { return std::nullopt; };
        system.routes = routes.get();
        system.los = &los;
        system.counters = {&counter, &counter, &counter};
        system.secondary_state_entry = [](std::uint8_t) { return false; };
        system.default_firing_threshold = 0.3f;
        system.can_fire_current = [](WeaponInventory& inv, const WeaponDatabase&) {
            return inv.active_slot != kNoSlot;
        };
        NpcCombatLink l = link();
        l.aim_block = [this] { return aim; };
        l.aim = [this](std::uint64_t t, std::int32_t, std::int32_t, float) {
            aimed_at.push_back(t);
        };
        l.secondary = [] { return std::optional<std::array<std::uint8_t, 2>>{}; };
        l.secondary_slot1_415 = [] { return false; };
        l.eye_c0_of = [this](std::uint64_t key, std::int32_t) {
            if (key == kBattleEnemy) return objects[kBattleEnemy].position;
            const NpcMatrix m = actors.of(*actor).matrix;
            return NpcVec4f{m[12], m[13], m[14] + 5.0f, 1.0f};
        };
        l.position_f4_of = [this](std::uint64_t key) { return objects[key].position; };
        l.weapon_rating_of = [](std::uint64_t) { return 10; };
        npc->set_combat_link(l);
        // The enemy: a player standing at (0, 40).
        NpcSenseObject enemy;
        enemy.id = kBattleEnemyId;
        enemy.present = enemy.enabled = enemy.is_actor = 1;
        enemy.controller_kind = 1;
        enemy.team = 0;
        enemy.position = enemy.world_position = {0.0f, 40.0f, 0.0f, 1.0f};
        objects[kBattleEnemy] = enemy;
        for (std::int32_t i = 0; i < nodes.node_count(); ++i) {
            objects[kNpcNodeHandleBase + static_cast<std::uint32_t>(i)] =
                node_sense_object(static_cast<std::int32_t>(nodes.node(i).id_word),
                                  nodes.node_position(i));
        }
        NpcAiComponent& c = npc->component;
        c.mode_change_pending = 0;
        c.grounded = 1;
        c.burst_count = 3;
        c.reaction_delay = 0.1f;
        c.path.route_capacity = 32;
        c.path.resume_route(nullptr);
        npc->perception.sight_range = 200.0f;
        npc->perception.view_half_angle = 0.5f;
        sense.self = actors.handle(*actor);
        sense.body_forward = {0.0f, 1.0f, 0.0f, 0.0f};
        acquire_look_slot(c, system);
        actors.of(*actor).held_class = 0;
        place(0);
    }

    NpcAiComponent& c() { return npc->component; }

    // The NPC stands on node n, facing +y.
    void place(std::int32_t n) {
        const NpcVec4 p = nodes.node_position(n);
        NpcMatrix& m = actors.of(*actor).matrix;
        m[12] = p[0];
        m[13] = p[1];
        m[14] = p[2];
        sense.self_position = p;
        sense.head_matrix = m;
        sense.head_matrix[14] += 5.0f;
        c().path.current_node = n;
        c().path.region = nodes.node(n).region;
    }

    // The perception stand-in: the enemy seen (in the cone, a clear line) or
    // only remembered where it was.
    void see(bool seen) {
        npc->perception.target = kBattleEnemy;
        npc->perception.target_id = kBattleEnemyId;
        if (npc->perception.entries.empty()) {
            NpcAwarenessEntry e;
            e.object = kBattleEnemy;
            e.id = kBattleEnemyId;
            npc->perception.entries.push_back(e);
        }
        npc->perception.last_known_position = objects[kBattleEnemy].position;
        npc->perception.last_known_region = 0;
        c().perception_flags = static_cast<std::uint8_t>(seen ? 0x15 : 0x10);
    }

    NpcLosProvider provider() {
        return [this](const NpcLosQuery& q) -> std::optional<NpcLosTraceHit> {
            queries.push_back(q);
            for (std::int32_t n : hidden) {
                const NpcVec4 p = nodes.node_position(n);
                if (std::abs(q.from[0] + q.delta[0] - p[0]) < 0.01f &&
                    std::abs(q.from[1] + q.delta[1] - p[1]) < 0.01f) {
                    return NpcLosTraceHit{};
                }
            }
            return std::nullopt;
        };
    }

    NpcAiHost host_now() { return npc->host(*actor); }

    // One frame of the play session.
    void frame(float dt = 0.1f) {
        npc->begin_message_pass();
        npc->flush_messages(*actor);
        npc->think(*actor, dt);
        routes->update({0, std::nullopt, [](std::int32_t) { return std::nullopt; }});
        los.update(provider());
        actors.of(*actor).serial += 1;
        frame_count_up();
    }
    void frame_count_up() {
        ++Fight::frame;
        system.frame_count = Fight::frame;
    }
    // Frames until `done` holds or `limit` frames ran; the frames it took.
    template <class Pred>
    int frames_until(Pred done, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            frame();
        }
        return done() ? limit : -1;
    }
    bool route_queued() const {
        return routes->find_queued_request(npc->route_client->id, NpcRouteRequest::kRoute)
            .has_value();
    }
    // A route request waits in the queue or was answered at once (a route
    // between regions is searched on the spot).
    bool route_requested() const {
        if (route_queued()) return true;
        for (const NpcAiSend& s : npc->frame_record.sends) {
            if (s.kind == 0 && s.message.category == 1 && (s.message.type == 2 || s.message.type == 3))
                return true;
        }
        return false;
    }
    bool search_queued() const {
        return routes->find_queued_request(npc->route_client->id, NpcRouteRequest::kNodeSearch)
            .has_value();
    }
};

}  // namespace tovik::test
