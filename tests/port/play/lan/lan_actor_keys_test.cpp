// The lookups between the play session's actors and the LAN keys, over
// small rosters and a made-up actor world.

#include "lan_actor_keys.h"

#include "agent_data.h"
#include "body_switch.h"
#include "disguise_native.h"
#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lan_actor_keys_test {

using tovik::play::netbind::LanActorKeys;
using tovik::play::netbind::LanActorStates;
using tovik::play::netbind::LanRemote;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::play::netbind::SpawnedNpc;
using tovik::test::error_of;

// Actors by index: deleted ones, ones that cannot be traversed, and each
// actor's handle (its index + 0x100000).
class MadeUpWorld final : public LanActorStates {
public:
    bool deleted(std::uint64_t actor) const override { return gone.contains(actor); }
    bool traversable(std::uint64_t actor) const override { return !blocked.contains(actor); }
    std::uint64_t handle(std::uint64_t actor) const override { return 0x100000 + actor; }
    std::set<std::uint64_t> gone;
    std::set<std::uint64_t> blocked;
};

NpcFigure figure(std::uint32_t key, std::uint64_t actor, const char* name = "npc") {
    NpcFigure f;
    f.key = key;
    f.actor = actor;
    f.name = name;
    return f;
}

// Client 1's console (local key 0x02000001) with client 2's remote slot.
class ActorKeys : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        library.local_index = 1;
        build(false);
        ASSERT_EQ(core->object_manager().local_player_key(), kLocal);
    }
    LanActorKeys keys() { return LanActorKeys(rosters, core.get(), world); }
    LanActorKeys keys_without_core() { return LanActorKeys(rosters, nullptr, world); }
    void spawn(std::uint32_t actor, std::uint32_t key) {
        SpawnedNpc s;
        s.key = key;
        rosters.add_spawned_npc(actor, s);
    }

    static constexpr std::uint32_t kLocal = 0x02000001;
    NetworkRosters rosters;
    MadeUpWorld world;
};

TEST_F(ActorKeys, EachRosterGivesItsKeyInItsTurn) {
    // figure 0: a level NPC with a world actor; figure 1: a late authored
    // figure; figure 2: a late figure the core never registered; figure 3:
    // the remote slot's proxy.
    rosters.add_figure(figure(0x00000101, 5));
    rosters.map_figure_actor(5, 0);
    rosters.add_figure(figure(0x00000102, 6));
    rosters.authored_npc_keys.insert(0x00000102);
    rosters.add_figure(figure(0x00000103, 7));
    rosters.add_figure(figure(0x03000001, 8, "proxy"));
    LanRemote slot;
    slot.client = 2;
    slot.key = 0x03000001;
    slot.figure = &rosters.figure(3);
    rosters.lan_remotes.push_back(slot);
    // actor 0 is also listed as a spawned NPC and a mapped figure; actor 5
    // both as a figure's actor and a spawned NPC.
    spawn(0, 0x00000201);
    spawn(5, 0x00000202);
    rosters.map_figure_actor(0, 2);

    struct Case {
        const char* name;
        bool with_core;
        std::uint64_t actor;
        std::uint32_t key;
    };
    const Case cases[] = {
        {"actor 0 without a core", false, 0, 0},
        {"an NPC without a core", false, 6, 0},
        {"actor 0 with a core, though listed elsewhere", true, 0, kLocal},
        {"spawned and mapped: the spawned key", true, 5, 0x00000202},
        {"a late authored figure", true, 6, 0x00000102},
        {"a late figure the core never registered", true, 7, 0},
        {"a remote slot's proxy", true, 8, 0x03000001},
        {"an actor no roster lists", true, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LanActorKeys k = c.with_core ? keys() : keys_without_core();
        EXPECT_EQ(k.lan_key_of_actor(c.actor), c.key);
    }
    // A retired slot, or one before activation, gives its proxy no key.
    rosters.lan_remotes[0].key = 0;
    EXPECT_EQ(keys().lan_key_of_actor(8), 0u);
    rosters.lan_remotes[0].key = 0x03000001;
    rosters.lan_remotes[0].retired = true;
    EXPECT_EQ(keys().lan_key_of_actor(8), 0u);
    // Without a core the pending lookup still finds authored figures.
    EXPECT_EQ(keys_without_core().lan_key_of_actor_or_pending(6), 0x00000102u);
    EXPECT_EQ(keys_without_core().lan_key_of_actor_or_pending(7), 0u);
    EXPECT_EQ(keys().actor_key_lookup()(5), 0x00000202u);
}

TEST_F(ActorKeys, KeysFindTheirActorsByRosterAndState) {
    rosters.add_figure(figure(0x00000101, 5));
    rosters.add_figure(figure(0x00000101, 4));
    rosters.map_figure_actor(5, 0);
    rosters.map_figure_actor(4, 1);
    rosters.add_figure(figure(0x00000102, 6));
    rosters.add_figure(figure(0x00000102, 7));
    rosters.authored_npc_keys.insert(0x00000102);
    rosters.add_figure(figure(0x00000103, 8));  // late and not authored
    spawn(12, 0x00000201);
    spawn(11, 0x00000201);
    rosters.add_figure(figure(0x03000001, 9, "proxy"));
    LanRemote slot;
    slot.client = 2;
    slot.key = 0x03000001;
    slot.figure = &rosters.figure(5);
    rosters.lan_remotes.push_back(slot);
    rosters.human_actor_of_block[0x01D50000] = 9;
    world.gone = {11, 6};
    world.blocked = {4, 9};

    struct Case {
        const char* name;
        std::uint32_t key;
        bool any_state;
        std::uint32_t hint;
        std::optional<std::uint64_t> actor;
    };
    const Case cases[] = {
        {"the local key", kLocal, false, 0, 0},
        {"spawned: the lowest live actor", 0x00000201, false, 0, 12},
        {"mapped: the lowest traversable actor", 0x00000101, false, 0, 5},
        {"mapped, any state: the lowest actor", 0x00000101, true, 0, 4},
        {"authored: the first live figure", 0x00000102, false, 0, 7},
        {"a late figure that is not authored", 0x00000103, false, 0, std::nullopt},
        {"a remote slot, with no state test", 0x03000001, false, 0, 9},
        {"a block hint, whatever the key", 0x12345678, false, 0x01D50000, 9},
        {"a hint not found falls through", kLocal, false, 0x01D60000, 0},
        {"a key no roster lists", 0x00000999, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys().actor_of_lan_key(c.key, c.any_state, c.hint), c.actor);
    }
    // A hinted actor that was deleted is nothing, not a further search.
    world.gone.insert(9);
    EXPECT_EQ(keys().actor_of_lan_key(kLocal, false, 0x01D50000), std::nullopt);
    // A retired slot is skipped.
    world.gone.erase(9);
    rosters.lan_remotes[0].retired = true;
    EXPECT_EQ(keys().actor_of_lan_key(0x03000001), std::nullopt);
    // Without a core the local key is no one's.
    EXPECT_EQ(keys_without_core().actor_of_lan_key(kLocal), std::nullopt);
}

TEST_F(ActorKeys, ARemovedOrReplacedEntryLeavesTheIndexes) {
    rosters.add_figure(figure(0x00000101, 5));
    rosters.add_figure(figure(0x00000102, 5));
    rosters.map_figure_actor(5, 0);
    rosters.map_figure_actor(5, 1);  // the actor's figure changed
    EXPECT_EQ(keys().actor_of_lan_key(0x00000101), std::nullopt);
    EXPECT_EQ(keys().actor_of_lan_key(0x00000102), 5u);
    spawn(3, 0x00000201);
    spawn(3, 0x00000202);  // replaced under the same actor
    EXPECT_EQ(keys().actor_of_lan_key(0x00000201), std::nullopt);
    EXPECT_EQ(keys().actor_of_lan_key(0x00000202), 3u);
    rosters.remove_spawned_npc(3);
    EXPECT_EQ(keys().actor_of_lan_key(0x00000202), std::nullopt);
    EXPECT_EQ(keys().lan_key_of_actor(3), 0u);
    EXPECT_EQ(error_of([&] { rosters.map_figure_actor(7, 2); }),
              "LAN rosters: the world actor 7 names figure 2 of 2");
    EXPECT_EQ(error_of([&] { rosters.figure(2); }).empty(), false);
}

TEST_F(ActorKeys, TargetHandlesAndAiFiguresOfNpcKeys) {
    rosters.add_figure(figure(0x00000101, 5));
    rosters.map_figure_actor(5, 0);
    spawn(12, 0x00000201);
    spawn(11, 0x00000201);
    rosters.add_figure(figure(0x03000001, 9, "proxy"));
    LanRemote slot;
    slot.client = 2;
    slot.key = 0x03000001;
    slot.figure = &rosters.figure(1);
    slot.retired = true;  // the target handle does not skip retired slots
    rosters.lan_remotes.push_back(slot);
    world.gone = {11};

    const LanActorKeys k = keys();
    EXPECT_EQ(k.spawned_npc_target_handle(0), 0u);
    EXPECT_EQ(k.spawned_npc_target_handle(0xFFFFFFFFu), 0u);
    EXPECT_EQ(k.spawned_npc_target_handle(kLocal), 0x100000u);
    EXPECT_EQ(k.spawned_npc_target_handle(0x00000201), 0x100000u + 12);
    EXPECT_EQ(k.spawned_npc_target_handle(0x03000001), 0x100000u + 9);
    EXPECT_EQ(error_of([&] { k.spawned_npc_target_handle(0x00000101); }),
              "LAN: 0040c540 of the remote NPC's target key 0x00000101: no object of this console");

    EXPECT_EQ(error_of([&] { k.ai_actor_of_npc_key(0x00000999, "002d7290"); }),
              "002d7290: an NPC key with no actor here");
    EXPECT_EQ(error_of([&] { k.ai_actor_of_npc_key(0x00000101, "002d7290"); }),
              "002d7290: an NPC key without the play's AI controller");
}

// A generator's NPC entered in the rosters: its key names its actor and its
// AI figure (the level keeps the controller; the figure only borrows it),
// its actor names its key, and its figure names no population record.
TEST_F(ActorKeys, ASpawnedNpcEnteredInTheRostersIsFoundByItsKey) {
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    nodes.nodes.emplace_back();
    std::uint64_t random = 3;
    auto controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, 0x01450001, random);
    rosters.add_figure(figure(0x00070002, 1, "guard.skm"));
    rosters.map_figure_actor(1, 0);
    const std::uint64_t index = tovik::play::netbind::enter_spawned_npc(
        rosters, {3, 917505, 0x450001, 0x01450001, 0x7777, "GUARD", controller.get()});
    EXPECT_EQ(index, 1u);
    const SpawnedNpc& record = rosters.spawned_npcs().at(3);
    EXPECT_EQ(record.figure, 1u);
    EXPECT_EQ(record.generator, 917505u);
    EXPECT_EQ(record.npc_id, 0x450001u);
    EXPECT_EQ(record.console_object, 0x7777u);
    const NpcFigure& entered = rosters.figure(1);
    EXPECT_EQ(entered.name, "GUARD");
    EXPECT_EQ(entered.record_id, ~std::uint64_t{0});
    const LanActorKeys k = keys();
    EXPECT_EQ(k.lan_key_of_actor(3), 0x01450001u);
    EXPECT_EQ(k.actor_of_lan_key(0x01450001), std::optional<std::uint64_t>(3));
    EXPECT_EQ(k.ai_actor_of_npc_key(0x01450001, "00157a40").controller.get(), controller.get());
    EXPECT_EQ(k.spawned_npc_target_handle(0x01450001), 0x100000u + 3);
    // The controller stays the level's: the rosters' end leaves it alone.
    rosters = NetworkRosters{};
    EXPECT_EQ(controller->remote, 0);
    // A spawn without its controller is refused.
    EXPECT_EQ(error_of([&] {
                  tovik::play::netbind::enter_spawned_npc(
                      rosters, {4, 1, 2, 0x01450002, 0, "GUARD", nullptr});
              }),
              "LAN rosters: the spawned NPC +c 0x01450002 (actor 4) has no AI controller");
    EXPECT_TRUE(rosters.spawned_npcs().empty());
}

// A generator's NPC that another console runs follows it through the
// generator NPCs' link: its targets are found as a spawned NPC's are, and
// the core's terrain activation is told the NPC is generator-spawned (it
// does nothing for one), where the named NPCs' link registers the NPC in
// the console's global map.
TEST_F(ActorKeys, ASpawnedNpcsRemoteLinkTargetsAndActivatesAsAGeneratorNpc) {
    spawn(12, 0x00000201);
    const LanActorKeys k = keys();
    const tovik::NpcRemoteLink link = k.make_spawned_npc_remote_link(0x01450001);
    EXPECT_EQ(link.object_of_key(0x00000201), 0x100000u + 12);
    EXPECT_EQ(link.object_of_key(kLocal), 0x100000u);
    EXPECT_EQ(link.object_of_key(0), 0u);
    EXPECT_EQ(error_of([&] { link.object_of_key(0x00000101); }),
              "LAN: 0040c540 of the remote NPC's target key 0x00000101: no object of this console");
    core->object_manager().npc_blocks[0x01450001] = 0x01D70000;
    link.terrain_activation();
    ASSERT_FALSE(core->log_lines.empty());
    EXPECT_EQ(core->log_lines.back(), "0042d790: NPC +c 0x01450001 is generator-spawned (+7c answers): nothing");
}

TEST_F(ActorKeys, TheLandedUsersReadTheRosters) {
    rosters.add_figure(figure(0x03000001, 9, "proxy"));
    rosters.add_spawned_npc(4, SpawnedNpc{0, 1, 40, 0x00000201, 0});
    LanRemote active;
    active.client = 2;
    active.key = 0x03000001;
    active.figure = &rosters.figure(0);
    active.appearance[0] = 0x41;
    active.appearance[1087] = 0x42;
    active.appearance_present = true;
    LanRemote waiting;
    waiting.client = 3;
    rosters.lan_remotes = {active, waiting};
    EXPECT_TRUE(active.belongs_to(0x03000001));
    EXPECT_FALSE(waiting.belongs_to(0x04000001));
    EXPECT_FALSE(active.belongs_to(0x04000001));

    const std::vector<tovik::LanHumanRosterEntry> roster =
        tovik::play::netbind::lan_human_roster(rosters);
    ASSERT_EQ(roster.size(), 2u);
    ASSERT_TRUE(roster[0].figure);
    EXPECT_EQ(roster[0].figure->name, "proxy");
    EXPECT_EQ(roster[0].figure->actor_key, 9u);
    EXPECT_EQ(roster[0].slot, 2);
    EXPECT_EQ(roster[0].object_id, 0x03000001u);
    EXPECT_EQ(roster[0].block_arrived, 1u);
    EXPECT_EQ(roster[0].block.bytes[0], 0x41u);
    EXPECT_EQ(roster[0].block.bytes[1087], 0x42u);
    EXPECT_FALSE(roster[1].figure);
    EXPECT_EQ(roster[1].object_id, 0u);
    EXPECT_EQ(roster[1].block_arrived, 0u);

    const LanActorKeys k = keys();
    const tovik::BodyNativeLan lan = tovik::play::netbind::body_native_lan(k, *core);
    ASSERT_TRUE(lan.running());
    EXPECT_EQ(lan.lan_key_of_actor(4), 0x00000201u);
    EXPECT_EQ(lan.lan_key_of_actor(0), kLocal);

    const std::map<std::uint32_t, std::uint64_t> support{{7, 70}};
    const auto resolve = tovik::play::netbind::network_support_resolver(support);
    EXPECT_EQ(resolve(7), 70u);
    EXPECT_EQ(resolve(8), std::nullopt);
}

// A remote human's position as the translated code asks for it: the
// combat's position of the key's actor (by its handle), only while the key
// still names the incarnation the core registered and the level has its
// combat.
TEST_F(ActorKeys, ARemoteHumansPositionIsWhereTheCombatStandsItsFigure) {
    constexpr std::uint32_t kHuman = 0x03000001;
    rosters.add_figure(figure(kHuman, 9, "proxy"));
    LanRemote slot;
    slot.client = 2;
    slot.key = kHuman;
    slot.figure = &rosters.figure(0);
    rosters.lan_remotes.push_back(slot);
    core->humans().remote_humans.push_back({kHuman, 0x01D50000, {}, 0, {}, 0});
    const std::uint64_t token = core->object_manager().bind_incarnation(kHuman);
    tovik::play::netbind::CombatPositionOf combat;
    std::uint64_t asked = 0;
    const LanActorKeys k = keys();
    const auto where = tovik::play::netbind::network_target_position(k, *core, world, [&] { return combat; });
    using Position = std::optional<std::array<float, 4>>;
    // No combat yet: nothing, so the core keeps the position the peer sent.
    EXPECT_EQ(where(kHuman, token), std::nullopt);
    combat = [&asked](std::uint64_t handle) -> Position {
        asked = handle;
        return std::array<float, 4>{1.5f, -2.0f, 0.25f, 1.0f};
    };
    EXPECT_EQ(where(kHuman, token), (Position{{1.5f, -2.0f, 0.25f, 1.0f}}));
    EXPECT_EQ(asked, 0x100009u);
    struct Case {
        const char* name;
        std::uint32_t key;
        std::uint64_t object;
    };
    for (const Case& c : {Case{"another incarnation", kHuman, token + 1}, Case{"no object", kHuman, 0},
                          Case{"a key with no human", 0x04000001, token}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(where(c.key, c.object), std::nullopt);
    }
    // A slot that retired has no actor here.
    rosters.lan_remotes[0].retired = true;
    EXPECT_EQ(where(kHuman, token), std::nullopt);
}

// Another console's player's increased-ammunition perk is unlock 5 of its
// client's agent: the first slot still in play whose figure is the actor
// answers, false without that client's agent (no front end); an actor no
// slot has gets nothing, so the combat keeps its own answer.
TEST_F(ActorKeys, ARemotePlayersAmmoPerkIsItsClientsUnlockFive) {
    rosters.add_figure(figure(0x03000001, 9, "proxy"));
    rosters.add_figure(figure(0x04000001, 10, "proxy"));
    for (const std::uint32_t client : {2u, 3u}) {
        LanRemote slot;
        slot.client = client;
        slot.key = (client + 1) << 24 | 1;
        slot.figure = &rosters.figure(client - 2);
        rosters.lan_remotes.push_back(slot);
    }
    tovik::AgentData perked;
    perked.set_word(0xB08, 0x20);  // flag 5
    const tovik::AgentData plain;
    const auto perk = tovik::play::netbind::network_ammo_perk_resolver(
        rosters, [&](std::uint32_t client) -> const tovik::AgentData* {
            if (client == 2) return &perked;
            if (client == 3) return &plain;
            return nullptr;
        });
    struct Case {
        const char* name;
        std::uint64_t actor;
        std::optional<bool> perk;
    };
    for (const Case& c : {Case{"client 2's figure", 9, true}, Case{"client 3's figure", 10, false},
                          Case{"the local player", 0, std::nullopt}, Case{"an NPC", 5, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(perk(c.actor), c.perk);
    }
    rosters.lan_remotes[0].retired = true;
    EXPECT_EQ(perk(9), std::nullopt);
    const auto without_front_end = tovik::play::netbind::network_ammo_perk_resolver(rosters, {});
    EXPECT_EQ(without_front_end(10), std::optional<bool>(false));
}

}  // namespace lan_actor_keys_test
