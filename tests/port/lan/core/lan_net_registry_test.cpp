/*
 * Checks how the object manager hands out fixed memory blocks for players, NPCs, generators,
 * objectives, hotboxes and placements, and how keys, blocks and tokens lead back to one another. A
 * registration takes a block from its kind's region, fills in the console's layout and, for some
 * kinds, adds an entry to the netmap; a lookup then goes from key to block or back. Tests compare
 * exact addresses and words because console routines called by address read the same memory. The
 * rest covers what a level end forgets, how placed objects get a mirror block on the game heap,
 * and when a stored target still counts as current.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lan_net_registry_test {

using tovik::lan::LanNetCore;
using tovik::lan::PlacedObjectRecord;
using tovik::test::error_of;

// Protected inheritance is enough, since each TEST_F body is a member of a class derived from this
// one. Building in SetUp gives each test a new core, and a test may call build again to replace
// it.
class Registry : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build(); }
};

TEST_F(Registry, LocalPlayerKeysAndBlocks) {
    struct Case {
        std::uint16_t index;
        std::uint32_t key;
    };
    // The key is the low byte of the index plus one, in the top byte, with 1 at the bottom: index
    // 3 gives 0x04000001. Index 0x0101 gives 0x02000001, so its high byte is ignored. The block
    // stays 0x01D40000 whatever the index.
    for (const Case c : {Case{0, 0x01000001}, Case{3, 0x04000001}, Case{0x0101, 0x02000001}}) {
        library.local_index = c.index;
        EXPECT_EQ(core->object_manager().local_player_key(), c.key);
        EXPECT_EQ(core->object_manager().key_of_block(0x01D40000), c.key);
        EXPECT_EQ(core->object_manager().block_of_key(c.key, false), 0x01D40000u);
        EXPECT_EQ(core->object_manager().human_block_of_key(c.key), 0x01D40000u);
    }
    library.local_index = 1;
    // Before the local player is bound its client's block comes from the
    // remote humans only.
    EXPECT_EQ(core->object_manager().client_player_block(1), 0u);
    // Client 2 maps to key 0x03000001, the key listed here, so its lookup finds this block. Client
    // -1 has no block and yields 0.
    core->humans().remote_humans.push_back({0x03000001, 0x00700000});
    core->memory.write(0x00700000 + 0x0C, 4, 0x03000001);
    EXPECT_EQ(core->object_manager().client_player_block(2), 0x00700000u);
    EXPECT_EQ(core->object_manager().client_player_block(-1), 0u);
    // Only this flag changes, and client 1 now resolves to the local player's fixed block instead
    // of 0.
    core->humans().local_human_bound = true;
    EXPECT_EQ(core->object_manager().client_player_block(1), 0x01D40000u);
    EXPECT_EQ(core->object_manager().key_of_remote_human_block(0x00700000), 0x03000001u);
    // A block missing from the remote list has no key, which is reported as 0.
    EXPECT_EQ(core->object_manager().key_of_remote_human_block(0x00710000), 0u);
    // A listed block without a key falls back to its key word.
    core->humans().remote_humans.push_back({0, 0x00720000});
    core->memory.write(0x00720000 + 0x0C, 4, 0x04000009);
    EXPECT_EQ(core->object_manager().key_of_block(0x00720000), 0x04000009u);
}

TEST_F(Registry, NpcBlocksFillBothRegionsAndAreReused) {
    std::vector<std::uint32_t> blocks;
    // Blocks are 0x4000 apart in two regions: 96 from 0x01D50000, then 256 from 0x02000000. Entry
    // 95 is 0x01D50000 + 95 * 0x4000 = 0x01ECC000, and entry 351 is the 256th of the second
    // region, 0x023FC000.
    for (std::uint32_t i = 0; i < 352; ++i) {
        core->object_manager().register_npc(0x01000100 + i, 0);
        blocks.push_back(core->object_manager().npc_blocks.at(0x01000100 + i));
    }
    EXPECT_EQ(blocks[0], 0x01D50000u);
    EXPECT_EQ(blocks[95], 0x01ECC000u);
    EXPECT_EQ(blocks[96], 0x02000000u);
    EXPECT_EQ(blocks[351], 0x023FC000u);
    EXPECT_EQ(error_of([&] { core->object_manager().register_npc(0x01000001, 0); }),
              "unhosted(0x0021e620): more NPCs than the port's blocks hold");
    // The refused registration must not leave an entry behind, or later lookups would find a key
    // without a block.
    EXPECT_FALSE(core->object_manager().npc_blocks.contains(0x01000001));
    // The regions are still full here, yet the duplicate is what gets reported, so that check
    // comes before the search for a free block.
    EXPECT_EQ(error_of([&] { core->object_manager().register_npc(0x01000100, 0); }),
              "unhosted(0x0040b790): an NPC registered twice (0x01000100)");

    // Released and registered again: the last freed block, a larger token,
    // and the old token no longer matches.
    const std::uint32_t key = 0x01000105;
    // A token names one registration of a key, not the key itself. Holders of an old token can
    // thus tell that the object was replaced, even when key and block are the same again.
    const std::uint64_t old_token = core->object_manager().object_for_key(key);
    ASSERT_NE(old_token, 0u);
    core->object_manager().unregister_npc(key);
    // Releasing an NPC also runs the destroy routine on its block, here the sixth one, as the key
    // is 0x01000100 + 5.
    EXPECT_EQ(library.destroyed, std::vector<std::uint32_t>{blocks[5]});
    EXPECT_EQ(core->object_manager().object_for_key(key), 0u);
    core->object_manager().register_npc(key, 7);
    EXPECT_EQ(core->object_manager().npc_blocks.at(key), blocks[5]);
    const std::uint64_t new_token = core->object_manager().object_for_key(key);
    EXPECT_GT(new_token, old_token);
    EXPECT_FALSE(core->object_manager().object_matches_key(key, old_token, 0, 0));
    // The last two arguments are an expected and an actual number. An expected 0 accepts any
    // actual one; otherwise they must be equal, so 4 against 5 is refused although the token fits.
    EXPECT_TRUE(core->object_manager().object_matches_key(key, new_token, 0, 5));
    EXPECT_FALSE(core->object_manager().object_matches_key(key, new_token, 4, 5));
    EXPECT_TRUE(core->object_manager().object_matches_key(key, new_token, 5, 5));
    core->object_manager().unregister_npc(0x0AAAAAAA);  // never registered: nothing happens
    EXPECT_EQ(library.destroyed.size(), 1u);
}

TEST_F(Registry, AnNpcBlockCarriesTheConsoleLayout) {
    core->object_manager().register_npc(0x01000042, 3);
    const std::uint32_t b = 0x01D50000;
    auto& m = core->memory;
    struct Case {
        std::uint32_t offset;
        std::uint32_t width;
        std::uint32_t value;
    };
    // Several words are addresses inside the same block, so they depend on b. The pair at +0x24
    // and +0x28 holds its own address, +0x58 points to the part at +0x3800, and +0x3830 points
    // back to the block.
    const Case cases[] = {
        {0x0000, 4, 0x004DA690}, {0x0004, 4, 0xBEBAAFDE}, {0x000C, 4, 0x01000042},
        {0x0010, 4, 0x01000042}, {0x0024, 4, b + 0x24},   {0x0028, 4, b + 0x24},
        {0x0049, 1, 2},          {0x0058, 4, b + 0x3800}, {0x3524, 4, b + 0x3C00},
        {0x3598, 1, 1},          {0x3800, 4, 0x004D9380}, {0x3830, 4, b},
        {0x3C08, 4, 0xFFFFFFFF}, {0x3C58, 4, 0xFFFFFFFF}, {0x3C84, 1, 6},
        {0x3C0C, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.read(b + c.offset, c.width), c.value) << std::hex << c.offset;
    // Set before the install because the install copies it: the address appears at +0x39E0, and
    // the same address plus 0x1C at +0x39E4. The first word of the part at +0x3800 changes from
    // 0x004D9380 to 0x004DE2A0.
    m.write(b + 0x3584, 4, 0x00650000);
    core->object_manager().install_remote_controller(b);
    EXPECT_EQ(m.read(b + 0x3800, 4), 0x004DE2A0u);
    EXPECT_EQ(m.read(b + 0x39E0, 4), 0x00650000u);
    EXPECT_EQ(m.read(b + 0x39E4, 4), 0x0065001Cu);
    EXPECT_EQ(m.read(b + 0x14, 1), 0u);
}

TEST_F(Registry, GeneratorsFillTheirRegionAndClearRewinds) {
    // Generators are 0x60 bytes apart from 0x01D39000, so number 298 starts at 0x01D3FF60. One
    // more would end at 0x01D40020, inside the local player's block at 0x01D40000.
    for (std::uint32_t id = 1; id <= 298; ++id) core->object_manager().register_generator(id, 1.0f, 2.0f, -3.5f);
    EXPECT_EQ(core->object_manager().generator_block(298), 0x01D3FF60u);
    // The position is stored as float bits, and not in argument order: the third argument, -3.5,
    // is 0xC0600000 at +0x38, and the first, 1.0, is 0x3F800000 at +0x3C.
    EXPECT_EQ(core->memory.read(0x01D3FF60 + 0x38, 4), 0xC0600000u);
    EXPECT_EQ(core->memory.read(0x01D3FF60 + 0x3C, 4), 0x3F800000u);
    EXPECT_EQ(error_of([&] { core->object_manager().register_generator(299, 0, 0, 0); }),
              "unhosted(0x003fb650): more generators than the port's blocks hold");
    // The region is full at this point as well, so an ID already in use is reported ahead of the
    // lack of space.
    EXPECT_EQ(error_of([&] { core->object_manager().register_generator(12, 0, 0, 0); }),
              "unhosted(0x003fb650): a generator registered twice (12)");
    EXPECT_EQ(error_of([&] { core->object_manager().generator_block(299); }),
              "unhosted(0x003fb650): a generator the port did not register (299)");
    core->memory.write(0x01D39000 + 4, 4, 0);  // a generator no longer owned is not destroyed
    core->object_manager().clear_generators();
    // 298 registered less the one whose word at +0x04 was zeroed. That was the first block, so the
    // list of destroyed ones starts with the second, 0x01D39060.
    EXPECT_EQ(library.destroyed.size(), 297u);
    EXPECT_EQ(library.destroyed.front(), 0x01D39060u);
    // After the clear, ID 5 gets the very first block, so the address follows the order of
    // registration and not the ID.
    core->object_manager().register_generator(5, 0, 0, 0);
    EXPECT_EQ(core->object_manager().generator_block(5), 0x01D39000u);
}

TEST_F(Registry, ObjectivesHotboxesAndPlacementsGoIntoTheNetmap) {
    library.local_index = 1;
    transport.peers = {};
    // Keys and blocks count up in order of registration, whatever the script ID: the third one, ID
    // 30, gets key 0x00F60003 and block 0x01D46100 + 2 * 0x40 = 0x01D46180.
    for (std::uint32_t id : {1u, 2u, 3u}) core->object_manager().register_objective(id * 10);
    EXPECT_EQ(core->object_manager().objective_blocks.at(10).key, 0x00F60001u);
    EXPECT_EQ(core->object_manager().objective_blocks.at(30).key, 0x00F60003u);
    EXPECT_EQ(core->object_manager().objective_blocks.at(30).block, 0x01D46180u);
    EXPECT_EQ(library.netmap.at(0x00F60002),
              (std::pair<std::uint32_t, std::uint32_t>{1, 0x01D46140}));
    EXPECT_EQ(core->memory.read(0x01D46140 + 0x25, 1), 1u);
    // Zero is refused outright, and a script ID can be registered only once per level.
    EXPECT_EQ(error_of([&] { core->object_manager().register_objective(0); }),
              "unhosted(0x00229900): an objective with script ID zero");
    EXPECT_EQ(error_of([&] { core->object_manager().register_objective(20); }),
              "unhosted(0x00229900): an objective registered twice (20)");

    core->object_manager().register_received_hotbox(0x00001234);
    EXPECT_EQ(library.netmap.at(0x1234).second, 0x02400000u);
    EXPECT_EQ(core->memory.read(0x02400000 + 0x90, 4), 3u);
    // Known to the console's network map although no hotbox holds it.
    EXPECT_EQ(error_of([&] { core->object_manager().register_received_hotbox(0x00F60001); }),
              "unhosted(0x00170360): a duplicate or zero received NPC hotbox ID (0x00f60001)");
    EXPECT_EQ(error_of([&] { core->object_manager().register_received_hotbox(0); }),
              "unhosted(0x00170360): a duplicate or zero received NPC hotbox ID (0x00000000)");

    // A placement goes into the netmap under its own ID, with no key made up for it. The first
    // number of its entry equals the word at 0x00494178, 2 in both places.
    core->object_manager().register_particle_placement(77);
    EXPECT_EQ(core->memory.read(0x00494178, 4), 2u);
    EXPECT_EQ(library.netmap.at(77), (std::pair<std::uint32_t, std::uint32_t>{2, 0x01D34000}));
    EXPECT_EQ(error_of([&] { core->object_manager().register_particle_placement(77); }),
              "unhosted(0x003fb650): a particle placement registered twice (77)");
}

// A level end forgets what the level registered; the next level's start
// opens the objective numbering again, while the NPC blocks go on after the
// first level's, so one core never hands a block out twice. The lobby exit
// goes with the level; the lobby query stays.
TEST_F(Registry, CleaningTheLevelForgetsItsRegistriesAndKeepsTheNpcRegion) {
    library.local_index = 1;
    core->level_network().level_network_ready = true;
    core->object_manager().register_objective(10);
    core->object_manager().register_received_hotbox(0x00001234);
    core->object_manager().register_particle_placement(77);
    core->object_manager().register_npc(0x01000005, -1);
    bool kicked = false;
    bool lobby_left = false;
    core->session().bind_kick_receiver([&](const tovik::lan::RemoteKick&) { kicked = true; });
    core->session().bind_lobby_exit([&] { lobby_left = true; });
    core->session().bind_lobby_query([] { return std::optional<std::uint32_t>{}; });
    core->object_manager().placed_object_lookup = [](std::uint32_t) { return std::optional<PlacedObjectRecord>{}; };

    // The second pass cleans a level that is already clean, so cleaning must tolerate empty
    // registries and empty slots. It also shows that room_retained follows the argument each time.
    for (const bool retain : {true, false}) {
        core->level_network().clean_level_network(retain);
        EXPECT_FALSE(core->level_network().level_network_ready);
        EXPECT_EQ(core->level_network().room_retained, retain);
        EXPECT_TRUE(core->object_manager().objective_blocks.empty());
        EXPECT_TRUE(core->object_manager().received_hotbox_blocks.empty());
        EXPECT_TRUE(core->object_manager().placement_blocks.empty());
        EXPECT_TRUE(core->object_manager().npc_blocks.empty());
        EXPECT_FALSE(core->session().kick_receiver);
        EXPECT_FALSE(core->object_manager().placed_object_lookup);
        EXPECT_FALSE(core->session().lobby_exit_service);
        EXPECT_TRUE(core->session().lobby_query_service);
    }
    // The callbacks were dropped without being called: cleaning up is neither a kick nor a lobby
    // exit.
    EXPECT_FALSE(lobby_left);
    EXPECT_FALSE(kicked);
    // Starting the next load is what sets the objective numbering back, so this has to come before
    // the registration below.
    core->level_network().begin_level_network_load(nullptr);
    core->object_manager().register_objective(20);
    EXPECT_EQ(core->object_manager().objective_blocks.at(20).block, 0x01D46100u);
    EXPECT_EQ(core->object_manager().objective_blocks.at(20).key, 0x00F60001u);
    core->object_manager().register_particle_placement(78);
    EXPECT_EQ(core->object_manager().placement_blocks.at(78), 0x01D34000u);
    core->object_manager().register_npc(0x01000006, -1);
    // The second NPC block, although the registry was emptied. Unregistering a single NPC returns
    // its block for reuse, but the level end does not.
    EXPECT_EQ(core->object_manager().npc_blocks.at(0x01000006), 0x01D50000u + 0x4000u);
}

TEST_F(Registry, AGuestsPlacementAsksTheHostsSlot) {
    // Replaces the core that SetUp built with a guest's. The same registration then stores 1 as
    // the first number of the netmap entry, and the bytes at +0x14 and +0x2C read 0 and 1.
    build(false);
    core->object_manager().register_particle_placement(9);
    EXPECT_EQ(library.netmap.at(9), (std::pair<std::uint32_t, std::uint32_t>{1, 0x01D34000}));
    EXPECT_EQ(core->memory.read(0x01D34000 + 0x14, 1), 0u);
    EXPECT_EQ(core->memory.read(0x01D34000 + 0x2C, 1), 1u);
}

TEST_F(Registry, BlockOfKeyWalksItsStepsInOrder) {
    int asked = 0;
    bool present = true;
    core->object_manager().spawned_presence = [&](std::uint32_t, std::uint64_t) {
        // Both callbacks add to one counter, so a count of zero proves that neither was consulted.
        ++asked;
        return present;
    };
    core->object_manager().placed_object_lookup = [&](std::uint32_t key) -> std::optional<PlacedObjectRecord> {
        ++asked;
        if (key == 0x00000500) return PlacedObjectRecord{key};
        return std::nullopt;
    };
    // Zero and all ones mean no object and are answered before any table or callback is reached.
    EXPECT_EQ(core->object_manager().block_of_key(0, true), 0u);
    EXPECT_EQ(core->object_manager().block_of_key(0xFFFFFFFF, true), 0u);
    EXPECT_EQ(asked, 0);

    core->object_manager().register_npc(0x01000077, 4);  // spawned by generator 4
    EXPECT_EQ(core->object_manager().block_of_key(0x01000077, false), 0x01D50000u);
    // From here on the presence callback denies the spawned NPC, and that outweighs its registry
    // entry. The generator further down is still found, so its lookup does not depend on this
    // answer.
    present = false;
    EXPECT_EQ(core->object_manager().block_of_key(0x01000077, false), 0u);  // gone though still registered
    core->object_manager().register_generator(0x00000300, 0, 0, 0);
    EXPECT_EQ(core->object_manager().block_of_key(0x00000300, false), 0x01D39000u);
    EXPECT_EQ(core->object_manager().block_of_key(0x01000500, true), 0u);  // run-time keys have no mirror
    EXPECT_EQ(core->object_manager().block_of_key(0x00000501, true), 0u);  // no record
    // The lookup has a record for this key, but the second argument is false, which rules out a
    // mirror. What remains is activating the placed object, and that is refused with an error
    // instead of a silent 0.
    EXPECT_EQ(error_of([&] { core->object_manager().block_of_key(0x00000500, false); }),
              "unhosted(0x00428ef0): a placed GOB activation without the live ZEZ/Pathed "
              "resource lifecycle adapter");
}

TEST_F(Registry, APlacedObjectLookedUpByKeyIsItsStableFloorMirror) {
    std::array<std::uint32_t, 16> placement{};
    // Gives each of the 16 words its own value, so a copy that is shifted or cut short shows up:
    // word 0 must land at +0x90 and word 15, 0x3F80000F, at +0x90 + 15 * 4 = 0xCC.
    for (std::uint32_t i = 0; i < 16; ++i) placement[i] = 0x3F800000u + i;
    // Captures placement by reference, so a later change to the array is what the next lookup
    // returns.
    core->object_manager().placed_object_lookup = [&](std::uint32_t key) -> std::optional<PlacedObjectRecord> {
        if (key == 0x00000500 || key == 0x00000600) return PlacedObjectRecord{key, placement};
        return std::nullopt;
    };
    auto& m = core->memory;
    // Taken as a baseline, since the heap may already hold blocks; the checks below count only
    // what the mirrors add.
    const std::size_t blocks = core->c_library().heap_allocated.size();
    const std::uint32_t block = core->object_manager().block_of_key(0x00000500, true);
    ASSERT_NE(block, 0u);
    EXPECT_TRUE(core->c_library().heap_allocated.contains(block)) << "a game heap block";
    EXPECT_EQ(core->c_library().heap_allocated.at(block), 256u);
    struct Field {
        std::uint32_t offset;
        std::uint32_t width;
        std::uint32_t value;
    };
    const Field fields[] = {
        {0x00, 4, 0x01D38C00}, {0x0C, 4, 0x00000500}, {0x10, 4, 0x00000500}, {0x2C, 1, 1},
        {0x2D, 1, 1},          {0x2E, 1, 0},          {0x50, 4, block + 0x80}, {0x54, 4, 1},
        {0x80, 4, 0x01D38800}, {0x90, 4, 0x3F800000}, {0xCC, 4, 0x3F80000F}, {0xD0, 1, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(m.read(block + f.offset, f.width), f.value) << "+0x" << std::hex << f.offset;
    // The class is copied from its source once, with its routine at +0x18.
    EXPECT_EQ(m.read(0x01D38C00 + 0x100, 4), m.read(0x01D38800 + 0x100, 4));
    EXPECT_EQ(m.read(0x01D38C18, 4), 0x0021BE50u);

    // The same key keeps its block, refilled from the record; another key
    // gets its own.
    placement[0] = 0x40000000u;
    // Spoils a byte in the mirror, so the checks that follow can tell a block that is refilled on
    // each lookup from one that is merely returned.
    m.write(block + 0x2C, 1, 0);
    EXPECT_EQ(core->object_manager().block_of_key(0x00000500, true), block);
    EXPECT_EQ(m.read(block + 0x90, 4), 0x40000000u);
    EXPECT_EQ(m.read(block + 0x2C, 1), 1u);
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks + 1) << "allocated once";
    const std::uint32_t other = core->object_manager().block_of_key(0x00000600, true);
    EXPECT_NE(other, block);
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks + 2);
    // A lookup by key through the console routine finds the same mirror.
    m.write(0x00600000, 4, 0x00000500);
    // The console routine takes the address of a key, not the key itself, so the key is first
    // written to memory.
    const std::uint32_t pointer[] = {0x00600000};
    EXPECT_EQ(core->call(m, 0x0040C540, pointer), block);
}

TEST_F(Registry, TargetsResolveAndStayCurrentWhileTheirTokenDoes) {
    core->object_manager().target_stamp_source = [](std::uint32_t key) { return std::uint64_t{key} + 100; };
    core->object_manager().register_npc(0x01000010, 0);
    const std::uint32_t block = core->object_manager().npc_blocks.at(0x01000010);
    // The first argument is kept as raw, while the key comes from the block given as receiver, so
    // the odd 0x99 does not affect the result.
    const auto npc = core->object_manager().resolve_target(0x99, block);
    EXPECT_EQ(npc.key, 0x01000010u);
    EXPECT_EQ(npc.token, core->object_manager().object_for_key(0x01000010));
    EXPECT_EQ(npc.human_token, 0u);
    EXPECT_EQ(npc.stamp, 0x01000010u + 100);
    EXPECT_EQ(npc.receiver, block);
    EXPECT_EQ(npc.raw, 0x99u);

    core->humans().remote_humans.push_back({0x02000001, 0x00700000});
    // Gives the remote human a token of its own, which resolve_target then reports as human_token.
    // Its stamp stays 0 although a stamp source is set, unlike the NPC's above.
    const std::uint64_t human_token = core->object_manager().bind_incarnation(0x02000001);
    const auto human = core->object_manager().resolve_target(0, 0x00700000);
    EXPECT_EQ(human.key, 0x02000001u);
    EXPECT_EQ(human.human_token, human_token);
    EXPECT_EQ(human.stamp, 0u);
    EXPECT_EQ(core->object_manager().registered_npc_object(0x02000001), human_token);
    // Without a receiver block, the raw value itself is taken as the key.
    EXPECT_EQ(core->object_manager().resolve_target(0x02000001, 0).key, 0x02000001u);

    struct Case {
        tovik::lan::StoredTarget stored;
        bool current;
    };
    core->humans().check_stamp_source = [](std::uint32_t key) { return std::uint64_t{key} * 2; };
    // A stored target lists key, token, expected number and stamp. With a token, the token must
    // match and the expected number must be 0 or equal to the actual 7. Without one, the stamp
    // decides: key 0x40 has the check stamp 0x80, so 0x81 fails, and a stamp of 0 does not count
    // as a match.
    const Case cases[] = {
        {{0xFFFFFFFF, human_token, 0, 0}, false},
        {{0x02000001, human_token, 0, 0}, true},
        {{0x02000001, human_token, 8, 0}, false},  // expected 8, actual 7
        {{0x02000001, human_token + 1, 0, 0}, false},
        {{0x00000040, 0, 0, 0x80}, true},  // by stamp
        {{0x00000040, 0, 0, 0x81}, false},
        {{0x00000040, 0, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(core->object_manager().target_is_current(c.stored, 7), c.current);
    // The stats check accepts the key 0xFFFFFFFF when its stamp fits. The source widens the key to
    // 64 bits before doubling it, which gives 0x1FFFFFFFE instead of a value cut to 32 bits.
    EXPECT_TRUE(core->object_manager().stats_target_is_current({0xFFFFFFFF, 0, 0, 0x1FFFFFFFE}, 7));

    // The owner differs once the controller is another object than the block.
    core->memory.write(0x00700000 + 0x04, 4, 0xBEBAAFDE);
    EXPECT_EQ(core->object_manager().npc_block_owner_differs(0x02000001, human_token), std::optional<bool>(false));
    core->memory.write(0x00700000 + 0x58, 4, 0x00710000);
    EXPECT_EQ(core->object_manager().npc_block_owner_differs(0x02000001, human_token), std::optional<bool>(true));
    // A token that does not fit the key gives no answer at all, which callers must keep apart from
    // false.
    EXPECT_EQ(core->object_manager().npc_block_owner_differs(0x02000001, 0), std::nullopt);
}

TEST_F(Registry, AReceiveLooksUpKeysWithoutActivatingPlacedObjects) {
    // Returns a record for whatever key is asked, so the refusal below cannot be blamed on a
    // missing record.
    core->object_manager().placed_object_lookup = [](std::uint32_t key) -> std::optional<PlacedObjectRecord> {
        return PlacedObjectRecord{key};
    };
    core->object_manager().register_npc(0x01000020, 0);
    LanNetCore::ReceiveHost receive(*core);
    auto& m = core->memory;
    m.write(0x00600000, 4, 0x01000020);
    const std::uint32_t pointer[] = {0x00600000};
    EXPECT_EQ(receive.call(m, 0x0040C540, pointer), 0x01D50000u);
    m.write(0x00600000, 4, 0x00000321);
    // Through the receive host a placed object gets no mirror block; the lookup ends in the
    // activation error instead.
    EXPECT_EQ(error_of([&] { receive.call(m, 0x0040C540, pointer); }),
              "unhosted(0x00428ef0): a placed GOB activation without the live ZEZ/Pathed "
              "resource lifecycle adapter");
    // Other addresses, and the lookup once the list is the translated
    // code's own, go to the core.
    EXPECT_EQ(receive.call(m, 0x003241C8, {}), 0xFFFFFFFFu);
    // Both steps are needed for the switch: game memory names the list, and the core notes that
    // list as constructed. The same key, 0x321, which raised the error above, is then looked up by
    // the core's own routine.
    m.write(0x00571740, 4, 0x00580000);
    core->object_manager().constructed_lists.insert(0x00580000);
    // The translated lookup finds nothing in the empty global key map.
    EXPECT_EQ(receive.call(m, 0x0040C540, pointer), 0u);
}

}  // namespace lan_net_registry_test
