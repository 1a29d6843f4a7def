/*
 * Builds a controller that is already remote and lets a test drive it one update at a time. The
 * constructor wires the combat, perception and remote links to lambdas that read the public
 * fields, so changing aim, motion, owner, due or can_fire alters what the next query is told. A
 * test typically sets aim from aiming(), calls update(), then compares calls or actions(). The
 * lambdas capture this, so a Remote has to stay where it was constructed.
 */
#pragma once
// A remote NPC on node 1 of three whose owner publishes what a test sets; its
// combat link and remote link write down what the NPC asks of them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_perception.h"
#include "npc_test_actors.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace tovik::test {

inline NpcNodeGraph remote_nodes() {
    NpcNodeGraph graph;
    for (float x : {0.0f, 10.0f, 20.0f}) {
        NpcPathNode n;
        n.position = {x, 0, 0};
        n.association_kind = 1;  // always reached
        graph.nodes.push_back(n);
    }
    return graph;
}

// The NPC became remote while its actor was disabled, and stands on node 1.
struct Remote {
    // Declaration order matters: body is made from actors, and npc is constructed from system,
    // nodes and rng, so those have to be initialised first.
    RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = remote_nodes();
    std::uint64_t rng = 7;
    WeaponDatabase database = WeaponDatabase::parse(wdb_file({weapon(0)}));
    WeaponInventory inventory;
    std::unique_ptr<SoloActorSimulation> body = actors.make("A");
    NpcAiController npc{system, nodes, 1, 5, rng};
    NpcPerceptionHost sense;
    std::vector<std::string> calls;
    std::optional<NpcRemoteAim> aim;
    std::optional<NpcRemoteMotion> motion;
    std::uint32_t owner = 0x20003;
    bool due = true;
    bool can_fire = true;
    // Counts the aim, motion, teleport, owner_key, object_of_key and fire_counter calls. The other
    // remote link members do not add to it, and update() does not reset it, so compare the value
    // before and after.
    std::uint32_t link_calls = 0;

    Remote() {
        system.actors = &actors;
        system.can_fire_current = [this](WeaponInventory&, const WeaponDatabase&) {
            return can_fire;
        };
        inventory.slots[0].weapon_id = 0;
        inventory.slots[0].loaded = 5;
        inventory.active_slot = 0;
        NpcCombatLink link;
        link.inventory = [this] { return &inventory; };
        link.weapon_database = &database;
        // A constant instead of a random draw keeps the outcome the same from run to run.
        link.random = [] { return 0x40000000u; };
        link.aim = [this](std::uint64_t target, std::int32_t weapon, std::int32_t byte, float) {
            calls.push_back("aim " + std::to_string(target) + " " + std::to_string(weapon) + " " +
                            std::to_string(byte));
        };
        link.actor_action = [this](const NpcAiSend& s) {
            calls.push_back("action " + std::to_string(s.action));
        };
        link.eye_c0_of = [](std::uint64_t, std::int32_t) {
            return NpcVec4f{30.0f, 0.0f, 1.5f, 1.0f};
        };
        link.secondary = [] { return std::optional<std::array<std::uint8_t, 2>>{}; };
        npc.set_combat_link(link);
        sense.object = [](std::uint64_t key) -> std::optional<NpcSenseObject> {
            // The handle is decimal 77 and the id is hexadecimal 0x77, which is 119, so code that
            // mixes up the two does not find the object.
            if (key != 77) return std::nullopt;
            NpcSenseObject v;
            v.id = 0x77;
            v.enabled = v.present = 1;
            return v;
        };
        npc.set_perception_link(&sense);
        NpcRemoteLink& r = npc.remote_link;
        r.aim = [this] {
            ++link_calls;
            return aim;
        };
        r.motion = [this] {
            ++link_calls;
            return motion;
        };
        r.teleport = [this](const std::array<float, 4>&) {
            ++link_calls;
            calls.push_back("teleport");
        };
        r.owner_key = [this] {
            ++link_calls;
            return owner;
        };
        r.owner_present = [](std::uint32_t) { return true; };
        r.object_of_key = [this](std::uint32_t key) {
            ++link_calls;
            // Key 0x501, which aiming() publishes, leads to handle 77, which sense.object knows.
            // Any other key gives 0, meaning no object.
            return key == 0x501 ? std::uint64_t{77} : std::uint64_t{0};
        };
        r.release_owner = [](std::uint32_t) {};
        r.fire_counter = [this] {
            ++link_calls;
            return due;
        };
        r.terrain_activation = [this] { calls.push_back("terrain"); };
        // The actor is disabled just for the become_remote() call and enabled again right after
        // it, so updates run on an enabled actor.
        actors.of(*body).enabled = false;
        npc.become_remote(*body, false);
        actors.of(*body).enabled = true;
        actors.of(*body).matrix[12] = 10.0f;  // on node 1
    }
    // The combat actions the update sent, in order.
    std::vector<std::int32_t> actions() const {
        // Reads the controller's own send record rather than calls, which holds what reached the
        // combat link as "action" lines.
        std::vector<std::int32_t> out;
        for (const NpcAiSend& s : npc.frame_record.sends)
            if (s.kind == 2) out.push_back(s.action);
        return out;
    }
    void update(float elapsed = 0.1f) {
        npc.bind_actor(*body);
        // Cleared after binding and before thinking, so calls holds what this one think step asked
        // for and nothing that binding wrote.
        calls.clear();
        npc.think(*body, elapsed);
    }
    NpcRemoteAim aiming(std::uint8_t firing) const {
        NpcRemoteAim a;
        a.has_target = 1;
        a.firing = firing;
        a.target_key = 0x501;
        a.aim_byte = 0xFE;
        return a;
    }
};

}  // namespace tovik::test
