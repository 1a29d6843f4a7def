#pragma once
// One NPC ready to fight: a held rifle (weapon 1 in slot 2, 30 rounds), a
// perception link whose objects the test sets, and a combat link whose
// members record what the AI asks of combat.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"
#include "npc_test_actors.h"
#include "weapon_database.h"
#include "weapon_fixture.h"

namespace tovik::test {

inline NpcNodeGraph two_nodes() {
    NpcNodeGraph graph;
    for (float x : {0.0f, 10.0f}) {
        NpcPathNode n;
        n.position = {x, 5.0f, 2.0f};
        graph.nodes.push_back(n);
    }
    return graph;
}

// One NPC with a held rifle (weapon 1, slot 2), a perception link and a
// combat link whose members record what the AI asks of combat.
struct Fight {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = two_nodes();
    std::uint64_t rng = 7;
    WeaponDatabase database;
    WeaponInventory inventory;
    NpcPerceptionHost sense;
    std::unique_ptr<SoloActorSimulation> actor = actors.make("N");
    std::unique_ptr<NpcAiController> npc;
    std::vector<NpcAiSend> actions;
    std::vector<std::function<void(std::uint64_t, bool)>> registered;
    std::int32_t frame = 0;

    std::map<std::uint64_t, NpcSenseObject> objects;

    explicit Fight(std::uint32_t seed = 0, NpcNodeGraph graph = two_nodes())
        : nodes(std::move(graph)) {
        sense.object = [this](std::uint64_t o) -> std::optional<NpcSenseObject> {
            const auto it = objects.find(o);
            if (it == objects.end()) return std::nullopt;
            return it->second;
        };
        system.actors = &actors;
        system.actor_frame_counter = [this](SoloActorSimulation&) { return frame; };
        database = WeaponDatabase::parse(test::wdb_file({test::weapon(0), test::weapon(2, 30)}));
        inventory.slots[2].weapon_id = 1;
        inventory.slots[2].loaded = 30;
        inventory.active_slot = 2;
        npc = std::make_unique<NpcAiController>(system, nodes, -1, seed, rng);
        npc->set_perception_link(&sense);
    }

    NpcCombatLink link() {
        NpcCombatLink l;
        l.inventory = [this] { return &inventory; };
        l.weapon_database = &database;
        l.aim = [](std::uint64_t, std::int32_t, std::int32_t, float) {};
        l.aim_block = [] { return std::array<float, 2>{0.5f, 1.0f}; };
        l.actor_action = [this](const NpcAiSend& s) { actions.push_back(s); };
        l.discharge = [] { return std::vector<NpcFireNoticeCall>{{0x100001, 0}}; };
        l.on_fire_notice = [this](std::function<void(std::uint64_t, bool)> f) {
            registered.push_back(std::move(f));
        };
        return l;
    }

    NpcAiHost host() { return npc->host(*actor); }
};

}  // namespace tovik::test
