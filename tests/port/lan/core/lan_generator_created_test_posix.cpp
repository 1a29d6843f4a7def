// A generator's SendCreated (the port's cell 0x01d38f30) on the console
// that owns the generator: its created message, its two GeneratorData
// values and one spawn message per live NPC, each equal to a Python struct
// model of its wire layout, then read back by the receive routines of
// another console.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"

#include "error_text.h"
#include "generator_net.h"
#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include "tovik_test_paths.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace lan_generator_created_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kGenerator = 20;
constexpr std::uint32_t kTarget = 2;
constexpr std::uint32_t kNpcKeys[] = {0x02000005, 0x02000006};

struct Sent {
    std::uint32_t registration = 0;
    std::uint32_t target = 0;
    std::uint32_t flags = 0;
    Bytes bytes;
};
std::vector<Sent> sends;
std::uint32_t owner_answer = 1;

std::uint32_t created_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    Sent s{w[0], w[3], w[4], {}};
    for (std::uint32_t i = 0; i < w[1]; ++i) s.bytes.push_back(static_cast<std::uint8_t>(m.read(w[2] + i, 1)));
    sends.push_back(std::move(s));
    return 1;
}
// The console's pack-and-send of a message object to one client (the
// GeneratorData values): packed by its class's packer as the console does,
// recorded with the client.
std::uint32_t created_pack_and_send(LevelLoadMemory& m, LevelLoadHost& h, std::span<const std::uint32_t> w) {
    constexpr std::uint32_t kCell = 0x00691000;
    constexpr std::uint32_t kBuffer = 0x00691100;
    for (std::uint32_t i = 0; i < 64; ++i) m.write(kBuffer + i, 1, 0xEE);
    const std::uint32_t packer = m.read(m.read(w[1], 4) + 0x10, 4);
    const std::uint32_t pack[] = {w[1], w[0], kCell, 0, 0, 256, kBuffer};
    const auto length = static_cast<std::int32_t>(h.call(m, packer, pack));
    if (length < 0) return 0;
    Sent s{m.read(kCell, 4), w[3], 0, {}};
    for (std::int32_t i = 0; i < length; ++i)
        s.bytes.push_back(static_cast<std::uint8_t>(m.read(kBuffer + static_cast<std::uint32_t>(i), 1)));
    sends.push_back(std::move(s));
    return 1;
}
std::uint32_t created_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 0x10; }
std::uint32_t created_owner(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return owner_answer;
}

// The message's bytes in hex, the bytes the model leaves open as "xx".
std::string masked_hex(const Bytes& bytes, const std::string& model) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (model.size() >= 2 * i + 2 && model.compare(2 * i, 2, "xx") == 0) {
            text += "xx";
            continue;
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

struct ModelRow {
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t target = 0;
    std::string hex;
};

std::vector<ModelRow> created_model() {
    tovik::test::TempDir scratch;
    const std::string out = (scratch.path() / "created.txt").string();
    EXPECT_EQ(tovik::test::run_python_reference(TOVIK_GENERATOR_CREATED_SCRIPT, "\"" + out + "\""), "");
    std::vector<ModelRow> rows;
    std::ifstream model(out);
    for (std::string line; std::getline(model, line);) {
        std::istringstream in(line);
        ModelRow row;
        in >> row.name >> row.size >> row.target >> row.hex;
        rows.push_back(row);
    }
    return rows;
}

// Client 1's console owns generator 20 with two live NPCs, paused, its
// rate beyond what an integer holds.
class GeneratorCreated : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        library.local_index = 1;
        build_with(tovik::lan::lan_translated_routines());
        sends.clear();
        owner_answer = 1;
        core->bind_routine("tovik::lan::send_packet", created_send);
        core->bind_routine("tovik::lan::network_clock", created_clock);
        core->bind_routine("tovik::lan::send_message", created_pack_and_send);
        core->bind_routine("tovik::lan::object_owner", created_owner);
        auto& m = core->memory;
        m.write(0x005721D0, 1, 1);
        m.write(0x00494178, 4, 1);
        core->object_manager().register_generator(kGenerator, 0, 0, 0);
        for (const std::uint32_t key : kNpcKeys) core->object_manager().register_npc(key, kGenerator);
        snapshot.active = 1;
        snapshot.paused = 1;
        snapshot.min_spawn_distance_sq = 3.0e9f;
        for (std::uint32_t i = 0; i < 2; ++i) {
            tovik::lan::NpcSpawnRecord record;
            record.words[0] = kGenerator;
            record.words[1] = kNpcKeys[i];
            record.words[2] = 150;
            record.words[3] = 105 + i;
            record.words[4] = 11 + i;
            // A quarter turn about the vertical axis.
            const float rows[12] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
            for (std::uint32_t w = 0; w < 12; ++w) record.words[5 + w] = std::bit_cast<std::uint32_t>(rows[w]);
            const float position[3] = {1.5f + static_cast<float>(i), 2.5f, -3.5f};
            for (std::uint32_t w = 0; w < 3; ++w)
                record.words[17 + w] = std::bit_cast<std::uint32_t>(position[w]);
            snapshot.npcs.push_back(record);
        }
        core->level_network().generator_snapshot_source = [this](std::uint32_t id) {
            EXPECT_EQ(id, kGenerator);
            return snapshot;
        };
    }
    std::uint32_t send_created() {
        const std::uint32_t args[] = {core->object_manager().generator_block(kGenerator), kTarget};
        return core->call(core->memory, 0x01D38F30, args);
    }
    // The three words the console derives from a spawn record's placement.
    Bytes heading_of(const tovik::lan::NpcSpawnRecord& record) {
        auto& m = core->memory;
        constexpr std::uint32_t kRows = 0x00690000;
        constexpr std::uint32_t kView = 0x00690100;
        for (std::uint32_t w = 0; w < 12; ++w) m.write(kRows + 4 * w, 4, record.words[5 + w]);
        const std::uint32_t args[] = {kView, kRows};
        core->call(m, 0x001BD590, args);
        Bytes bytes;
        for (std::uint32_t i = 0; i < 12; ++i) bytes.push_back(static_cast<std::uint8_t>(m.read(kView + i, 1)));
        return bytes;
    }
    tovik::lan::GeneratorCreatedSnapshot snapshot;
};

TEST_F(GeneratorCreated, EveryMessageEqualsTheStructModelAndTheStackIsRestored) {
    const auto rows = created_model();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(send_created(), 1u);
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    ASSERT_EQ(sends.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ModelRow& row = rows[i];
        EXPECT_EQ(sends[i].bytes.size(), row.size) << row.name;
        EXPECT_EQ(sends[i].target, row.target) << row.name;
        EXPECT_EQ(sends[i].flags, 0u) << row.name;
        EXPECT_EQ(masked_hex(sends[i].bytes, row.hex), row.hex) << row.name;
    }
    // The spawn messages carry the heading the console derives from the
    // placement.
    for (std::size_t i = 0; i < 2; ++i) {
        const Bytes& bytes = sends[3 + i].bytes;
        ASSERT_EQ(bytes.size(), 52u);
        EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 32), heading_of(snapshot.npcs[i])) << i;
    }
}

TEST_F(GeneratorCreated, WhatTheSendSkipsAndRefuses) {
    // A generator another console owns: nothing, not even the snapshot.
    owner_answer = 3;
    core->level_network().generator_snapshot_source = nullptr;
    EXPECT_EQ(send_created(), 1u);
    EXPECT_TRUE(sends.empty());
    owner_answer = 1;
    EXPECT_EQ(error_of([&] { send_created(); }),
              "unhosted(0x0021da70): a generator's SendCreated without live play state");
    // An inactive generator still sends both values and the spawns.
    snapshot.active = 0;
    core->level_network().generator_snapshot_source = [this](std::uint32_t) { return snapshot; };
    send_created();
    EXPECT_EQ(sends.size(), 4u);
    // A NaN rate raises after the created message and the first value.
    snapshot.active = 1;
    snapshot.min_spawn_distance_sq = std::numeric_limits<float>::quiet_NaN();
    sends.clear();
    EXPECT_EQ(error_of([&] { send_created(); }), "unhosted(0x0021da70): generator rate NaN conversion");
    EXPECT_EQ(sends.size(), 2u);
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    // A record of another generator stops the spawns where it stands.
    snapshot.min_spawn_distance_sq = -5.0e9f;
    snapshot.npcs[1].words[0] = 21;
    sends.clear();
    EXPECT_EQ(error_of([&] { send_created(); }),
              "unhosted(0x0021da70): a spawned actor belongs to another generator");
    ASSERT_EQ(sends.size(), 4u);
    EXPECT_EQ(sends[2].bytes[12] | sends[2].bytes[15] << 24, 0x80000000u);
    // The cell refuses an object that is not the generator's block.
    const std::uint32_t args[] = {core->object_manager().npc_blocks.at(kNpcKeys[0]), kTarget};
    core->memory.write(args[0] + 0x0C, 4, kGenerator);
    EXPECT_EQ(error_of([&] { core->call(core->memory, 0x01D38F30, args); }),
              "unhosted(0x0021da70): a non-generator SendCreated object");
}

// What one console sends, another reads with its receive routine: the
// spawn of each NPC reaches the generator there, which the generator's
// network start entered in the NetMap.
TEST_F(GeneratorCreated, TheSpawnMessagesAreReadBackByTheReceive) {
    send_created();
    ASSERT_EQ(sends.size(), 5u);
    tovik::lan::test::BuiltCore receiver;
    receiver.build_with(tovik::lan::lan_translated_routines(), false);
    LanNetCore& r = *receiver.core;
    r.memory.write(0x005721D0, 1, 1);
    r.object_manager().register_generator(kGenerator, 0, 0, 0);
    tovik::generator_net_slot(r.level_network().generator_net_host().netmap_insert_3fb650, "netmap_insert_3fb650")(kGenerator, 1);
    constexpr std::uint32_t kInbox = 0x01E00000;
    for (std::size_t i = 3; i < 5; ++i) {
        for (std::size_t b = 0; b < sends[i].bytes.size(); ++b)
            r.memory.write(kInbox + static_cast<std::uint32_t>(b), 1, sends[i].bytes[b]);
        const std::uint32_t args[] = {0, 0, 1, kInbox};
        std::uint32_t taken = 0;
        EXPECT_EQ(error_of([&] { taken = r.call(r.memory, 0x002D11D0, args); }), "") << i;
        EXPECT_EQ(taken, 52u) << i;
    }
    const auto spawns = r.system_messages().take_generator_spawns();
    ASSERT_EQ(spawns.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& w = snapshot.npcs[i].words;
        EXPECT_EQ(spawns[i].generator_key, kGenerator);
        // +0x30..+0x38 the position, +0x3c 1.0, then the heading, the key,
        // the NetMap word, the health, the serial and the node.
        EXPECT_EQ(spawns[i].words[0], w[17]) << i;
        EXPECT_EQ(spawns[i].words[2], w[19]) << i;
        EXPECT_EQ(spawns[i].words[3], 0x3F800000u) << i;
        EXPECT_EQ(spawns[i].words[7], w[1]) << i;
        EXPECT_EQ(spawns[i].words[9], w[2]) << i;
        EXPECT_EQ(spawns[i].words[10], w[3]) << i;
        EXPECT_EQ(spawns[i].words[11], w[4]) << i;
    }
}

}  // namespace lan_generator_created_test
