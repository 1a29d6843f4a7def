// A generator spawn's LAN side over a real core: the spawned NPC registered
// under its generator, its spawn virtual and its NPC info object.

#include "generator_spawn_lan.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "error_text.h"
#include "generator_spawn_host.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"

namespace generator_spawn_lan_test {

using tovik::test::error_of;

constexpr std::uint32_t kSpawnedKey = 0x01450002u;
constexpr std::uint32_t kNetworkGameByte = 0x005721C8u;

// A session bound to a real core. The core has to be built first, because the byte write and the
// binding both use it. The built core is declared before the session, so the session bound to it
// is destroyed first.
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
    // Registration fills both the generator map and the NPC block map but creates no info record.
    // That record appears only with lan_take_key below.
    c.session.lan_register_npc(kSpawnedKey, 20);
    EXPECT_EQ(c.core().spawn_generators.at(kSpawnedKey), 20u);
    ASSERT_TRUE(c.core().npc_blocks.contains(kSpawnedKey));

    // The +fc: no owner yet, active nowhere, in every terrain; no line.
    EXPECT_FALSE(c.core().npc_info_record(kSpawnedKey));
    // Lines logged while building and registering are cleared, so the empty log checked below
    // speaks for lan_take_key alone.
    c.core().log_lines.clear();
    c.session.lan_take_key(kSpawnedKey);
    const std::array<std::uint8_t, 10> fresh = {255, 255, 0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(c.core().npc_info_record(kSpawnedKey), fresh);
    EXPECT_TRUE(c.core().log_lines.empty());

    // The +5c marks the NPC object spawned.
    const std::uint32_t block = c.core().npc_block_of_key(kSpawnedKey);
    // The block address comes from the key, and the mark is read straight from the core's memory,
    // not from the session.
    c.session.lan_spawn_virtual(kSpawnedKey);
    EXPECT_EQ(c.core().memory.read(block + 0x3268, 1), 1u);
}

// The spawn message goes out through the core as its spawn record, the
// message's fields in order; the core's stack is as it was.
TEST(GeneratorSpawnLan, TheSpawnMessageGoesOutAsTheCoresSpawnRecord) {
    // The leading fields hold different values, so two words written in the wrong order would show
    // up in the comparison.
    tovik::GeneratorSpawnMessage message;
    message.generator = 20;
    message.key = kSpawnedKey;
    message.health = 75;
    // The signed -1 must keep its bit pattern in the unsigned word, giving 0xFFFFFFFF.
    message.serial = -1;
    message.node = 3;
    // Multiples of 0.5 are exact in a float, so the words can be compared bit for bit. The basis
    // starts at word 5 and x sits at word 17, which leaves twelve values, 0.0 to 5.5, in words 5
    // to 16.
    for (std::size_t i = 0; i < message.basis.size(); ++i) message.basis[i] = 0.5f * static_cast<float>(i);
    message.x = 1.0f;
    message.y = -2.0f;
    message.z = 3.5f;
    const tovik::lan::LanNetCore::NpcSpawnRecord record = tovik::play::netbind::npc_spawn_record(message);
    EXPECT_EQ(record.words[0], 20u);
    EXPECT_EQ(record.words[1], kSpawnedKey);
    EXPECT_EQ(record.words[2], 75u);
    EXPECT_EQ(record.words[3], 0xFFFFFFFFu);
    EXPECT_EQ(record.words[4], 3u);
    for (std::size_t i = 0; i < message.basis.size(); ++i)
        EXPECT_EQ(record.words[5 + i], std::bit_cast<std::uint32_t>(0.5f * static_cast<float>(i))) << i;
    EXPECT_EQ(record.words[17], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(record.words[18], std::bit_cast<std::uint32_t>(-2.0f));
    EXPECT_EQ(record.words[19], std::bit_cast<std::uint32_t>(3.5f));

    SpawnCore c;
    // The generator has to be known to the core before the send; without this call lan_send_spawn
    // raises the error in the last refusal case below.
    c.core().register_generator(20, 0.0f, 0.0f, 0.0f);
    c.session.lan_register_npc(kSpawnedKey, 20);
    const std::uint32_t before = c.core().stack_pointer;
    c.session.lan_send_spawn(message);
    EXPECT_EQ(c.core().stack_pointer, before);
    EXPECT_EQ(c.core().spawn_generators.at(kSpawnedKey), 20u);
}

// Each case breaks one precondition of the session's LAN calls and compares the whole error text,
// including the key in hex or the generator number in decimal.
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
             // Neither generator 8 nor the key is registered in this case, and the error names the
             // generator.
             tovik::GeneratorSpawnMessage message;
             message.generator = 8;
             message.key = kSpawnedKey;
             c.session.lan_send_spawn(message);
         },
         "unhosted(0x003fb650): a generator the port did not register (8)"},
    };
    for (const Case& k : cases) {
        // A new core for each case keeps an NPC registered in the first one from satisfying the
        // unknown-key cases, which use the same key.
        SpawnCore c;
        EXPECT_EQ(error_of([&] { k.call(c); }), k.text) << k.name;
    }
}

}  // namespace generator_spawn_lan_test
