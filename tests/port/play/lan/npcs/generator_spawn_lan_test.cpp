// A generator spawn's LAN side over a real core: the spawned NPC registered
// under its generator, its spawn virtual and its NPC info object.

#include "generator_spawn_lan.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "generator_spawn_host.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_net_received.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace generator_spawn_lan_test {

using tovik::test::error_of;

constexpr std::uint32_t kSpawnedKey = 0x01450002u;
constexpr std::uint32_t kNetworkGameByte = 0x005721C8u;

struct SpawnCore {
    tovik::lan::test::BuiltCore built;
    tovik::GeneratorSpawnSession session;
    SpawnCore() {
        built.build_with(tovik::lan::lan_translated_routines(), true);
        built.core->memory.write(kNetworkGameByte, 1, 1);
        tovik::play::netbind::bind_generator_spawn_core(session, *built.core);
    }
    tovik::lan::LanNetCore& core() { return *built.core; }
};

TEST(GeneratorSpawnLan, TheSpawnedNpcIsRegisteredUnderItsGeneratorAndGetsItsInfoObject) {
    SpawnCore c;
    c.session.lan_register_npc(kSpawnedKey, 20);
    EXPECT_EQ(c.core().object_manager().spawn_generators.at(kSpawnedKey), 20u);
    ASSERT_TRUE(c.core().object_manager().npc_blocks.contains(kSpawnedKey));

    // The +fc: no owner yet, active nowhere, in every terrain; no line.
    EXPECT_FALSE(c.core().npc_transfer().npc_info_record(kSpawnedKey));
    c.core().log_lines.clear();
    c.session.lan_take_key(kSpawnedKey);
    const std::array<std::uint8_t, 10> fresh = {255, 255, 0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(c.core().npc_transfer().npc_info_record(kSpawnedKey), fresh);
    EXPECT_TRUE(c.core().log_lines.empty());

    // The +5c marks the NPC object spawned.
    const std::uint32_t block = c.core().npc_control().npc_block_of_key(kSpawnedKey);
    c.session.lan_spawn_virtual(kSpawnedKey);
    EXPECT_EQ(c.core().memory.read(block + 0x3268, 1), 1u);
}

// The spawn message goes out through the core as its spawn record, the
// message's fields in order; the core's stack is as it was.
TEST(GeneratorSpawnLan, TheSpawnMessageGoesOutAsTheCoresSpawnRecord) {
    tovik::GeneratorSpawnMessage message;
    message.generator = 20;
    message.key = kSpawnedKey;
    message.health = 75;
    message.serial = -1;
    message.node = 3;
    for (std::size_t i = 0; i < message.basis.size(); ++i)
        message.basis[i] = 0.5f * static_cast<float>(i);
    message.x = 1.0f;
    message.y = -2.0f;
    message.z = 3.5f;
    const tovik::lan::NpcSpawnRecord record =
        tovik::play::netbind::npc_spawn_record(message);
    EXPECT_EQ(record.words[0], 20u);
    EXPECT_EQ(record.words[1], kSpawnedKey);
    EXPECT_EQ(record.words[2], 75u);
    EXPECT_EQ(record.words[3], 0xFFFFFFFFu);
    EXPECT_EQ(record.words[4], 3u);
    for (std::size_t i = 0; i < message.basis.size(); ++i)
        EXPECT_EQ(record.words[5 + i], std::bit_cast<std::uint32_t>(0.5f * static_cast<float>(i)))
            << i;
    EXPECT_EQ(record.words[17], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(record.words[18], std::bit_cast<std::uint32_t>(-2.0f));
    EXPECT_EQ(record.words[19], std::bit_cast<std::uint32_t>(3.5f));

    SpawnCore c;
    c.core().object_manager().register_generator(20, 0.0f, 0.0f, 0.0f);
    c.session.lan_register_npc(kSpawnedKey, 20);
    const std::uint32_t before = c.core().stack_pointer;
    c.session.lan_send_spawn(message);
    EXPECT_EQ(c.core().stack_pointer, before);
    EXPECT_EQ(c.core().object_manager().spawn_generators.at(kSpawnedKey), 20u);
}

// A received NPC's word: the core's object-ID registry answers for the IDs
// the play made, and the word recorded for its generator gets its NPC block
// there (a second record only names the generator again).
TEST(GeneratorSpawnLan, TheReceivedWordIsRecordedForItsGeneratorAndTheRegistryAnswersItsIds) {
    SpawnCore c;
    constexpr std::uint32_t kReceived = 0x02450001u;
    EXPECT_FALSE(c.session.console_ids(0x00450001u));
    tovik::GeneratorFrameNetwork network =
        tovik::play::netbind::generator_frame_network(c.core(), {});
    network.console_object(0x00450001u, true);
    EXPECT_TRUE(c.session.console_ids(0x00450001u));
    EXPECT_FALSE(c.session.console_ids(kReceived));
    network.console_object(0x00450001u, false);
    EXPECT_FALSE(c.session.console_ids(0x00450001u));

    c.session.lan_record_word(20, kReceived);
    EXPECT_EQ(c.core().object_manager().spawn_generators.at(kReceived), 20u);
    const std::uint32_t block = c.core().npc_control().npc_block_of_key(kReceived);
    EXPECT_EQ(c.core().memory.read(block + 0x0C, 4), kReceived);
    c.session.lan_record_word(21, kReceived);
    EXPECT_EQ(c.core().object_manager().spawn_generators.at(kReceived), 21u);
    EXPECT_EQ(c.core().npc_control().npc_block_of_key(kReceived), block);
}

// A spawn message as the core received it: the position, the rotation rows
// its three angles give (no angles: the identity), the key, health, serial
// and node; the NetMap word between them is not the step's.
TEST(GeneratorSpawnLan, TheReceivedSpawnBecomesTheStepsMessage) {
    tovik::lan::GeneratorSpawn spawn;
    spawn.generator_key = 20;
    spawn.words = {std::bit_cast<std::uint32_t>(1.0f),
                   std::bit_cast<std::uint32_t>(-2.0f),
                   std::bit_cast<std::uint32_t>(3.5f),
                   0x3F800000u,
                   0,
                   0,
                   0,
                   kSpawnedKey,
                   0x99u,
                   80u,
                   0xFFFFFFFFu,
                   4u};
    const tovik::GeneratorSpawnMessage m = tovik::play::netbind::received_spawn_message(spawn);
    EXPECT_EQ(m.generator, 20u);
    EXPECT_EQ(m.key, kSpawnedKey);
    EXPECT_EQ(m.health, 80u);
    EXPECT_EQ(m.serial, -1);
    EXPECT_EQ(m.node, 4);
    EXPECT_EQ(m.x, 1.0f);
    EXPECT_EQ(m.y, -2.0f);
    EXPECT_EQ(m.z, 3.5f);
    const std::array<float, 12> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(m.basis, identity);
}

// The pending messages as the step takes them: a despawn names the NPC by
// its key (the message's first word), a health message for the local
// player's key carries the local-player flag.
TEST(GeneratorSpawnLan, TheStepTakesThePendingMessagesOfTheCore) {
    SpawnCore c;
    c.core().system_messages().generator_despawns.push_back({20, kSpawnedKey, 0x99u});
    c.core().humans().received_health.push_back({c.core().object_manager().local_player_key(), 0, 40});
    c.core().humans().received_health.push_back({kSpawnedKey, 0, 7});
    tovik::GeneratorFrameMessages messages;
    tovik::play::netbind::generator_frame_network(c.core(), {}).take_messages(messages);
    ASSERT_EQ(messages.despawns.size(), 1u);
    EXPECT_EQ(messages.despawns[0].generator, 20u);
    EXPECT_EQ(messages.despawns[0].word, kSpawnedKey);
    ASSERT_EQ(messages.healths.size(), 2u);
    EXPECT_EQ(messages.healths[0].local_player, 1);
    EXPECT_EQ(messages.healths[0].health, 40);
    EXPECT_EQ(messages.healths[1].local_player, 0);
    EXPECT_EQ(messages.healths[1].word, kSpawnedKey);
    EXPECT_TRUE(c.core().system_messages().generator_despawns.empty());
    EXPECT_TRUE(c.core().humans().received_health.empty());
}

// A spawned NPC's deletion through the step's network side: the order its
// generator's release takes names the NPC's incarnation then; when the
// release comes due the order is current while the block keeps its tag, and
// the deletion runs the teardown once, which runs the controller's and the
// network's cleanups, and unregisters the NPC. An order of an incarnation
// since released and registered again is refused without running the
// teardown, and a block that lost its tag is not current.
TEST(GeneratorSpawnLan, ASpawnedNpcsDeletionOrderIsCheckedAndAppliedOnce) {
    SpawnCore c;
    c.core().object_manager().register_generator(20, 0.0f, 0.0f, 0.0f);
    c.session.lan_register_npc(kSpawnedKey, 20);
    const std::uint32_t block = c.core().npc_control().npc_block_of_key(kSpawnedKey);
    tovik::GeneratorFrameNetwork network =
        tovik::play::netbind::generator_frame_network(c.core(), {});
    const std::uint64_t order = network.capture_deletion(kSpawnedKey);
    EXPECT_NE(order, 0u);
    EXPECT_TRUE(network.deletion_current(order));

    // The tag gone (the block freed under the order): not current.
    const std::uint32_t tag = c.core().memory.read(block + 4, 4);
    c.core().memory.write(block + 4, 4, 0);
    EXPECT_FALSE(network.deletion_current(order));
    c.core().memory.write(block + 4, 4, tag);

    std::vector<std::string> phases;
    const tovik::GeneratorFrameNetwork::SpawnedTeardown teardown =
        [&](std::function<void()> controller, std::function<void()> cleanup) {
            phases.push_back("teardown");
            controller();
            cleanup();
        };
    c.core().log_lines.clear();
    EXPECT_TRUE(network.delete_spawned(order, teardown));
    EXPECT_EQ(phases, std::vector<std::string>{"teardown"});
    EXPECT_FALSE(c.core().object_manager().npc_blocks.contains(kSpawnedKey));
    ASSERT_FALSE(c.core().log_lines.empty());
    EXPECT_EQ(
        c.core().log_lines.back().rfind("Spawned network deletion key 0x01450002 block 0x", 0), 0u)
        << c.core().log_lines.back();
    // Applied once: the NPC is no longer the core's to delete again.
    EXPECT_EQ(error_of([&] { network.delete_spawned(order, teardown); }),
              "Spawned deletion requires a registered generator NPC");
    EXPECT_EQ(phases.size(), 1u);

    // The key spawned again: the first order names a released incarnation.
    c.session.lan_register_npc(kSpawnedKey, 20);
    const std::uint64_t again = network.capture_deletion(kSpawnedKey);
    EXPECT_NE(again, order);
    EXPECT_TRUE(network.deletion_current(again));
    EXPECT_EQ(error_of([&] { network.deletion_current(order); }),
              "Stale spawned NPC deletion incarnation");
    EXPECT_EQ(error_of([&] { network.delete_spawned(order, teardown); }),
              "Stale spawned NPC deletion incarnation");
    EXPECT_EQ(phases.size(), 1u);
    EXPECT_TRUE(c.core().object_manager().npc_blocks.contains(kSpawnedKey));

    // Orders the bundle never handed out.
    for (const std::uint64_t unknown : {std::uint64_t{0}, again + 1})
        EXPECT_EQ(error_of([&] { network.deletion_current(unknown); }),
                  "LAN: no spawned NPC deletion order " + std::to_string(unknown));
}

// While a level loads the core's load pump owns the core: the order a
// release takes and the release itself run as load transactions, with the
// pump stopped, and leave it running.
TEST(GeneratorSpawnLan, TheDeletionOrderAndTheReleaseRunWithTheLoadPumpStopped) {
    SpawnCore c;
    c.core().object_manager().register_generator(20, 0.0f, 0.0f, 0.0f);
    c.session.lan_register_npc(kSpawnedKey, 20);
    tovik::GeneratorFrameNetwork network =
        tovik::play::netbind::generator_frame_network(c.core(), {});
    c.core().start_load_pump();
    const std::uint64_t order = network.capture_deletion(kSpawnedKey);
    EXPECT_TRUE(c.core().load_pump_running());
    std::vector<bool> pump_during;
    network.load_transaction([&] {
        pump_during.push_back(c.core().load_pump_running());
        pump_during.push_back(network.deletion_current(order));
    });
    EXPECT_EQ(pump_during, (std::vector<bool>{false, true}));
    EXPECT_TRUE(c.core().load_pump_running());
    c.core().stop_load_pump();
}

TEST(GeneratorSpawnLan, Refusals) {
    struct Case {
        const char* name;
        std::function<void(SpawnCore&)> call;
        std::string text;
    };
    const Case cases[] = {
        {"an NPC registered twice",
         [](SpawnCore& c) {
             c.session.lan_register_npc(kSpawnedKey, 20);
             c.session.lan_register_npc(kSpawnedKey, 20);
         },
         "unhosted(0x0040b790): an NPC registered twice (0x01450002)"},
        {"the +fc of an NPC the core does not know",
         [](SpawnCore& c) { c.session.lan_take_key(kSpawnedKey); },
         "unhosted(0x0040c540): an NPC the port did not register (0x01450002)"},
        {"the +5c of an NPC the core does not know",
         [](SpawnCore& c) { c.session.lan_spawn_virtual(kSpawnedKey); },
         "unhosted(0x0040c540): an NPC the port did not register (0x01450002)"},
        {"the spawn message of a generator the core does not know",
         [](SpawnCore& c) {
             tovik::GeneratorSpawnMessage message;
             message.generator = 8;
             message.key = kSpawnedKey;
             c.session.lan_send_spawn(message);
         },
         "unhosted(0x003fb650): a generator the port did not register (8)"},
    };
    for (const Case& k : cases) {
        SpawnCore c;
        EXPECT_EQ(error_of([&] { k.call(c); }), k.text) << k.name;
    }
}

}  // namespace generator_spawn_lan_test
