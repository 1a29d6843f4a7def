#pragma once
// One console's play side of a LAN game for the NPC binding's tests: its
// core (the session host or client 1), an actor world with the player and
// one authored NPC "guard" (population record 0, key 0x00010007) whose AI
// controller has a weapon inventory, the rosters, the key map and the
// binding with the NPC hooks installed. Its remote link is made of the
// test's callables.

#include <memory>
#include <sstream>
#include <string>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_network_control.h"
#include "solo_npc_actor_host.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

namespace tovik::play_lan_test {




inline constexpr std::uint32_t kGuardKey = 0x00010007u;

// One console's play side: its core, an actor world with the player and the
// authored NPC "guard" (population record 0, key 0x00010007), the rosters,
// the key map and the binding with the hooks installed.
struct NpcBindingConsole {
    tovik::lan::test::BuiltCore own;
    tovik::lan::test::BuiltCore& built;
    tovik::test::RecordingAnimation player_animation, npc_animation;
    tovik::ActorWorld world = tovik::test::empty_world();
    std::uint64_t player =
        world.add_player(tovik::test::npc_config(), &player_animation, tovik::ActorAnimationTuning{}, {}, true);
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::uint64_t random = 1;
    tovik::WeaponDatabase database = tovik::WeaponDatabase::parse(tovik::test::wdb_file({tovik::test::weapon(0)}));
    tovik::WeaponInventory inventory;
    play::netbind::NetworkRosters rosters;
    play::netbind::WorldActorStates states{world};
    std::unique_ptr<play::netbind::LanActorKeys> keys;
    std::ostringstream out;
    std::unique_ptr<play::netbind::NpcNetworkBinding> binding;
    std::uint64_t guard = 0;
    std::uint64_t figure = 0;
    int links_made = 0;

    // With `peer`, the play side of a core built already (one of
    // PeerCores'); else of a core of its own.
    explicit NpcBindingConsole(bool host, tovik::lan::test::BuiltCore* peer = nullptr)
        : built(peer != nullptr ? *peer : own) {
        if (peer == nullptr) {
            built.library.local_index = host ? 0 : 1;
            built.build(host);
        }
        ai.actors = &actor_host;
        play::netbind::NpcFigure made;
        made.record_id = 0;
        made.name = "guard";
        made.key = kGuardKey;
        made.controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, 0x20, random);
        tovik::NpcCombatLink combat;
        combat.inventory = [this] { return &inventory; };
        combat.weapon_database = &database;
        made.controller->set_combat_link(combat);
        tovik::SoloActorController controller;
        controller.ai = made.controller.get();
        guard = world.add_ai_actor(tovik::test::npc_config(), &npc_animation, tovik::ActorAnimationTuning{},
                                   controller, false, {});
        made.actor = guard;
        figure = rosters.add_figure(std::move(made));
        // What the level start does for an authored figure on each side.
        if (host)
            rosters.map_figure_actor(guard, figure);
        else
            rosters.authored_npc_keys.insert(kGuardKey);
        built.core->object_manager().register_npc(kGuardKey, 0);
        keys = std::make_unique<play::netbind::LanActorKeys>(rosters, built.core.get(), states);
        binding.reset(new play::netbind::NpcNetworkBinding{
            rosters, *keys, built.core.get(), world, out, {}, {}, nullptr, {}});
        binding->filter.population_records = 1;
        binding->remote_link_for_key = [this](std::uint32_t key) {
            ++links_made;
            tovik::NpcRemoteLink link;
            link.aim = [] { return std::optional<tovik::NpcRemoteAim>{}; };
            link.motion = [] { return std::optional<tovik::NpcRemoteMotion>{}; };
            link.teleport = [](const std::array<float, 4>&) {};
            link.owner_key = [] { return 0x01000000u; };
            link.owner_present = [](std::uint32_t) { return true; };
            link.object_of_key = [](std::uint32_t) { return std::uint64_t{0}; };
            link.release_owner = [](std::uint32_t) {};
            EXPECT_EQ(key, kGuardKey);
            return link;
        };
        play::netbind::install_npc_activation_network_hooks(*binding);
        play::netbind::install_npc_control_network_hooks(*binding);
    }
    lan::LanNetCore& core() { return *built.core; }
    tovik::NpcAiController& controller() { return *rosters.figure(figure).controller; }
    std::string take_out() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

}  // namespace tovik::play_lan_test
