// Remote humans on a core: their creation from a creation record, their
// removal when their client leaves, and the local player's accessors.
#include "agent_part_cache.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_net_library.h"

#include "camera_view.h"
#include "console_address.h"
#include "error_text.h"
#include "host_slot.h"
#include "peer_message_rejected.h"
#include "zh_math.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lan_remote_humans_test {

using tovik::lan::LanNetCore;
using tovik::test::error_of;
namespace lan = tovik::lan;

constexpr std::uint32_t kRecord = 0x00630000;
constexpr std::uint32_t kKey = 0x02000001;  // client 1's human

class RemoteHumans : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build_with(lan::lan_translated_routines()); }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    void real(std::uint32_t a, float v) { wr(a, std::bit_cast<std::uint32_t>(v)); }
    // A creation record: angles, position, health 80 and the items.
    void record(std::uint32_t key, std::vector<std::uint16_t> items) {
        wr(kRecord + 4, key);
        const float angles[] = {0.25f, -1.5f, 3.0f};
        const float position[] = {10.0f, -2.5f, 7.75f};
        for (std::uint32_t i = 0; i < 3; ++i) {
            real(kRecord + 8 + 4 * i, angles[i]);
            real(kRecord + 20 + 4 * i, position[i]);
        }
        wr(kRecord + 32, 80);
        for (std::uint32_t i = 0; i < 6; ++i) wr(kRecord + 36 + 2 * i, items[i], 2);
    }
};

TEST_F(RemoteHumans, ACreationRecordBuildsOneRegisteredHuman) {
    record(kKey, {7, 0xFFFF, 9, 0xFFFF, 0xFFFF, 0xFFFF});
    const std::uint32_t sp = core->stack_pointer;
    EXPECT_EQ(call(0x002C6B70, {kRecord, 1}), 0u);
    EXPECT_EQ(core->stack_pointer, sp);
    ASSERT_EQ(core->humans().remote_humans.size(), 1u);
    const tovik::lan::RemoteHuman& human = core->humans().remote_humans[0];
    const std::uint32_t h = human.block;
    EXPECT_EQ(human.key, kKey);
    EXPECT_EQ(human.items,
              (std::array<std::uint16_t, 6>{7, 0xFFFF, 9, 0xFFFF, 0xFFFF, 0xFFFF}));
    // The journal has the creation, then the first item taken in hand, a
    // change the play's actor follows.
    ASSERT_EQ(core->journal().remote_records.size(), 2u);
    EXPECT_EQ(core->journal().remote_records[0].kind, 0u);
    EXPECT_EQ(core->journal().remote_records[0].human.items, human.items);
    EXPECT_EQ(core->journal().remote_records[1].kind, 19u);
    const tovik::lan::HeldItemChange held{core->object_manager().incarnations.at(kKey), kKey, human.block, 7, false};
    EXPECT_EQ(core->journal().remote_records[1].held_item, held);
    EXPECT_EQ(core->humans().take_held_item_changes(), std::vector<tovik::lan::HeldItemChange>{held});
    EXPECT_EQ(core->journal().remote_records.size(), 1u);
    EXPECT_EQ(core->object_manager().key_of_object(h), kKey);
    EXPECT_EQ(rd(h + 12), kKey);
    EXPECT_EQ(rd(h + 13208), 80u);
    EXPECT_EQ(std::bit_cast<float>(rd(h + 64)), 80.0f);
    EXPECT_EQ(rd(h + 28), 0x01D38500u);
    EXPECT_EQ(rd(h + 20, 1), 0u);
    // Both items are in the inventory and the first is held.
    const std::uint32_t inventory = rd(h + 13604);
    EXPECT_EQ(rd(inventory + 8), 7u);
    EXPECT_EQ(rd(inventory + 24), 9u);
    EXPECT_EQ(rd(inventory + 132, 1), 0u);
    // The replica has the console's whole layout, unlocked, with its side
    // record naming the human.
    EXPECT_EQ(core->c_library().heap_allocated.at(inventory), 256u);
    const std::uint32_t side = rd(inventory);
    ASSERT_NE(side, 0u);
    EXPECT_EQ(core->c_library().heap_allocated.at(side), 16u);
    EXPECT_EQ(rd(side + 4), h);
    EXPECT_EQ(rd(side + 8), 0u);
    const std::uint32_t slot_bytes[] = {1, 1, 1, 1, 0, 0, 1, 1};
    for (std::uint32_t s = 0; s < 8; ++s)
        EXPECT_EQ(rd(inventory + 4 + 16 * s, 1), slot_bytes[s]) << s;
    EXPECT_EQ(rd(inventory + 0x78), 103u);
    EXPECT_EQ(rd(inventory + 0x85, 1), 6u);
    EXPECT_EQ(rd(inventory + 0x88), h);
    EXPECT_EQ(rd(inventory + 0x94), 0xFFFFFFFFu);
    EXPECT_EQ(rd(inventory + 0xB4), std::bit_cast<std::uint32_t>(10000.0f));
    EXPECT_EQ(rd(inventory + 0xE8), std::bit_cast<std::uint32_t>(180.0f));
    for (const std::uint32_t lock : {0xA0u, 0xEFu}) EXPECT_EQ(rd(inventory + lock, 1), 0u);
    for (const std::uint32_t lock : {0xBCu, 0xC0u}) EXPECT_EQ(rd(inventory + lock), 0u);
    // The remote controller steers it.
    EXPECT_NE(rd(h + 88), 0u);
    EXPECT_EQ(rd(rd(h + 88) + 76), h);
    // Its transform: the console's rotation of the three angles, then the
    // position, with the position also kept as the human's stored position.
    const float cx = tovik::zh_math::cosf(0.25f), sx = tovik::zh_math::sinf(0.25f);
    const float cy = tovik::zh_math::cosf(-1.5f), sy = tovik::zh_math::sinf(-1.5f);
    const float cz = tovik::zh_math::cosf(3.0f), sz = tovik::zh_math::sinf(3.0f);
    const std::uint32_t node = rd(h + 80);
    EXPECT_EQ(std::bit_cast<float>(rd(node + 16)), cz * cy - sz * sy * sx);
    EXPECT_EQ(std::bit_cast<float>(rd(node + 24)), -cx * sy);
    EXPECT_EQ(std::bit_cast<float>(rd(node + 16 + 36)), sz * sy - cz * cy * sx);
    EXPECT_EQ(std::bit_cast<float>(rd(node + 16 + 52)), -2.5f);
    EXPECT_EQ(core->humans().remote_human_set.at(h)[2], std::bit_cast<std::uint32_t>(7.75f));

    // The position service answers the stored position and 1.0.
    EXPECT_EQ(call(0x01D38F1C, {0x00670000, h}), 0x00670000u);
    EXPECT_EQ(rd(0x00670000), std::bit_cast<std::uint32_t>(10.0f));
    EXPECT_EQ(rd(0x0067000C), 0x3F800000u);
}

TEST_F(RemoteHumans, ARecreatedKeyReleasesTheOldHumanFirst) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    const std::uint32_t first = core->humans().remote_humans[0].block;
    call(0x002C6B70, {kRecord, 1});
    // The old human left the character list (so the frames update only the
    // new one) and waits for its delete; the key names the new one. Both
    // creations are queued for the play, which is how the second one counts
    // as one new human.
    ASSERT_EQ(core->humans().remote_humans.size(), 1u);
    EXPECT_EQ(core->journal().remote_human_record_count(), 2u);
    const std::uint32_t second = core->humans().remote_humans[0].block;
    EXPECT_NE(second, first);
    EXPECT_EQ(core->object_manager().human_block_of_key(kKey), second);
    EXPECT_EQ(core->object_manager().key_of_object(first), 0u);
    EXPECT_EQ(core->object_manager().key_of_object(second), kKey);
    EXPECT_FALSE(core->humans().remote_human_set.contains(first));
    // Without items nothing is held.
    EXPECT_EQ(rd(rd(second + 13604) + 132, 1), 6u);
}

TEST_F(RemoteHumans, RemovalKeepsALifecycleRecordAndTheBackpackReleaseChecksIt) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    const std::uint32_t h = core->humans().remote_humans[0].block;
    wr(h + 0x10, 0x00AB0001);
    core->humans().last_hud_message = "Player 2 left";
    EXPECT_EQ(call(0x01D38F0C, {h}), 0u);
    ASSERT_EQ(core->humans().remote_human_lifecycles.size(), 1u);
    const auto& gone = core->humans().remote_human_lifecycles[0];
    EXPECT_EQ(gone.client, 1u);
    EXPECT_EQ(gone.key, 0x00AB0001u);
    EXPECT_EQ(gone.object, h);
    EXPECT_EQ(gone.entry, core->humans().remote_humans[0].entry());
    EXPECT_EQ(gone.text, "Player 2 left");
    EXPECT_FALSE(core->humans().remote_humans_by_object.contains(h));
    // The creation the play had not taken yet went with the player: the
    // removal is all that is queued of that human.
    ASSERT_EQ(core->journal().remote_records.size(), 1u);
    ASSERT_EQ(core->journal().remote_records.back().kind, 1u);
    EXPECT_EQ(core->journal().next_world_message_order, core->journal().remote_records.back().order + 1);
    EXPECT_EQ(core->log_lines.back(),
              "001b2e90: remote human key 00ab0001 of client 1 removed (its client left)");

    EXPECT_EQ(error_of([&] { call(0x00257040, {2}); }),
              "unhosted(0x00257040): a backpack release for a client whose human 001b2e90 did "
              "not release");
    EXPECT_EQ(call(0x00257040, {1}), 0u);
    EXPECT_EQ(core->humans().remote_human_lifecycles[0].backpack_released, 1u);
    EXPECT_EQ(core->journal().remote_records.back().lifecycle.backpack_released, 1u);
}

// A player who leaves while its creation is still queued for the play is
// never built there; another human's creation and events queued with it
// stay, in their order.
TEST_F(RemoteHumans, APlayerWhoLeavesBeforeThePlayTookItsCreationIsNeverBuilt) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    const std::uint32_t leaving = core->humans().remote_humans[0].block;
    record(kKey + 0x01000000u, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 2});
    const std::uint32_t staying = core->humans().remote_humans[1].block;
    ASSERT_NE(staying, leaving);
    EXPECT_EQ(call(0x01D38F0C, {leaving}), 0u);

    const auto journal = core->journal().take_remote_human_lifecycle();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].kind, 0u);
    EXPECT_EQ(journal[0].human.block, staying);
    EXPECT_EQ(journal[1].kind, 1u);
    EXPECT_EQ(journal[1].lifecycle.object, leaving);
    EXPECT_LT(journal[0].order, journal[1].order);

    // Once the play took a creation, a later departure leaves the journal
    // its removal only.
    EXPECT_EQ(call(0x01D38F0C, {staying}), 0u);
    const auto later = core->journal().take_remote_human_lifecycle();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].kind, 1u);
    EXPECT_EQ(later[0].lifecycle.object, staying);
}

// The human of a client that left is removed by the frame's update that
// first sees the departure; the frames after it neither update it again nor
// remove it a second time (one HUD notice, one release of its engine object,
// one deferred delete for the play).
TEST_F(RemoteHumans, ADepartedClientsHumanIsRemovedOnceOverTheFollowingFrames) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    const std::uint32_t h = core->humans().remote_humans[0].block;
    const std::uint64_t entry = core->humans().remote_humans[0].entry();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> deletes;
    core->session().bind_remote_delete([&](std::uint32_t o, std::uint64_t v) { deletes.push_back({o, v}); });
    core->level_network().level_network_ready = true;
    core->humans().update_remote_humans_frame();
    ASSERT_EQ(core->humans().take_remote_human_frame_states().size(), 1u);
    EXPECT_TRUE(core->humans().remote_human_lifecycles.empty());

    wr(0x00572418 + 1, 1, 1);  // client 1 left
    const auto removals = [&] {
        std::size_t n = 0;
        for (const std::string& line : core->log_lines)
            n +=
                line == "001b2e90: remote human key 02000001 of client 1 removed (its client left)";
        return n;
    };
    for (int frame = 0; frame < 3; ++frame) {
        core->humans().update_remote_humans_frame();
        EXPECT_TRUE(core->humans().take_remote_human_frame_states().empty()) << frame;
        EXPECT_EQ(removals(), 1u) << frame;
        EXPECT_EQ(core->humans().remote_human_lifecycles.size(), 1u) << frame;
        EXPECT_TRUE(core->humans().remote_humans.empty()) << frame;
        EXPECT_EQ(core->object_manager().pending_remote_deletes.size(), 1u) << frame;
    }
    EXPECT_EQ(core->humans().remote_human_lifecycles[0].entry, entry);
    std::size_t notices = 0;
    for (const std::string& line : core->log_lines)
        notices += line.find("HUD message") != std::string::npos;
    EXPECT_EQ(notices, 1u);
    // The one delete reaches the play with the human's entry.
    call(0x003E9E30, {1000, 1000});
    EXPECT_EQ(deletes, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{h, entry}}));
}

TEST_F(RemoteHumans, TheLocalPlayersAccessors) {
    for (std::uint32_t i = 0; i < 16; ++i) wr(0x01D43610 + 4 * i, 0x100 + i);
    for (std::uint32_t i = 0; i < 3; ++i) wr(0x01D43640 + 4 * i, 0x200 + i);
    EXPECT_EQ(call(0x00132280, {0x00680000, 0x01D40000}), 0x00680000u);
    EXPECT_EQ(rd(0x0068003C), 0x10Fu);
    EXPECT_EQ(call(0x01D38F1C, {0x00680000, 0x01D40000}), 0x00680000u);
    EXPECT_EQ(rd(0x00680008), 0x202u);
    EXPECT_EQ(rd(0x0068000C), 0x3F800000u);
    // No floor published yet: no record, no plane, and no error.
    EXPECT_EQ(call(0x0013E020, {0x01D40000}), 0u);
    EXPECT_EQ(call(0x0014D3D0, {0x01D40000, 0x00690000}), 0u);
    core->humans().local_floor_record = std::array<std::uint32_t, 4>{1, 2, 3, 4};
    EXPECT_EQ(call(0x0013E020, {0x01D40000}), 0x01D44000u);
    EXPECT_EQ(call(0x0014D3D0, {0x01D40000, 0x00690000}), 1u);
    EXPECT_EQ(rd(0x0069000C), 4u);
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        const char* text;
    };
    const Case cases[] = {
        {0x00132280,
         {0x00680000, 0x01D40004},
         "unhosted(0x00132280): the placement of an actor other than the local player"},
        {0x0013E020,
         {0x01D40004},
         "unhosted(0x0013e020): the floor record of an actor other than the local player"},
        {0x0014D3D0,
         {0x01D40004, 0},
         "unhosted(0x0014d3d0): the floor plane of an actor other than the local player"},
        {0x01D38F1C,
         {0x00680000, 0x00123450},
         "unhosted(0x003ce850): the position of a human that is not a player"},
        {0x001AE450,
         {0x00123450, 2, 0, 9},
         "unhosted(0x001ae450): a controller hand-over of a mode other than 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { call(c.address, c.args); }), c.text);
}

// The creation expands the message's compact bytes into its frame and the
// constructor keeps that block as the human's appearance, but only with a
// part cache and only when the expansion rebuilt it: a block the peer's
// bytes could not rebuild is the stack's old content.
TEST_F(RemoteHumans, AHumansAppearanceIsTheBlockItsCreationExpanded) {
    struct Case {
        const char* name;
        bool codec;
        bool readable;
        bool cache;
        bool kept;
    };
    const Case cases[] = {
        {"codec and cache", true, true, true, true},
        {"no cache", true, true, false, false},
        {"bytes not readable here", true, false, true, false},
        {"no codec", false, true, true, false},
    };
    std::uint32_t client_key = kKey;
    for (const Case& c : cases) {
        core->humans().compact_appearance_files = {};
        if (c.codec)
            core->humans().compact_appearance_files = [readable = c.readable](
                                                 std::span<const std::uint8_t> compact,
                                                 std::span<std::uint8_t> block) {
                if (!readable) return false;
                for (std::size_t i = 0; i < block.size(); ++i)
                    block[i] = static_cast<std::uint8_t>(compact[i % 16] + i / 16);
                return true;
            };
        core->humans().appearance_cache =
            c.cache ? std::make_shared<const tovik::AgentPartCache>() : nullptr;
        record(client_key, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
        for (std::uint32_t i = 0; i < 16; ++i) wr(kRecord + 48 + i, 0x10 + i, 1);
        ASSERT_EQ(call(0x002C6B70, {kRecord, (client_key >> 24) - 1}), 0u) << c.name;
        const tovik::lan::RemoteHuman& human = core->humans().remote_humans.back();
        ASSERT_EQ(human.key, client_key) << c.name;
        ASSERT_EQ(human.appearance.has_value(), c.kept) << c.name;
        ASSERT_FALSE(core->journal().remote_records.empty()) << c.name;
        EXPECT_EQ(core->journal().remote_records.back().human.appearance.has_value(), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ((*human.appearance)[0], 0x10u) << c.name;
            EXPECT_EQ((*human.appearance)[17], 0x12u) << c.name;
            EXPECT_EQ((*human.appearance)[1087], static_cast<std::uint8_t>(0x1F + 67)) << c.name;
        }
        client_key += 0x01000000;
        if (client_key >> 24 > 3) client_key = kKey + 1;
    }
}

TEST_F(RemoteHumans, CompactingAnAppearanceUsesOneScratchArea) {
    // Without the play's codec no bytes come out.
    EXPECT_EQ(call(0x004073C0, {0x00600000, 0x00610000}), 0x00600000u);
    EXPECT_EQ(rd(0x00610000), 0u);
    core->humans().appearance_file_list = [](std::span<const std::uint8_t> block) {
        return std::vector<std::uint8_t>(block.begin(), block.begin() + block[0]);
    };
    for (const std::uint32_t n : {5u, 3u}) {
        wr(0x00600000, n, 1);
        EXPECT_EQ(call(0x004073C0, {0x00600000, 0x00610000}), 0x70000000u);
        EXPECT_EQ(rd(0x00610000), n);
        EXPECT_EQ(rd(0x70000000, 1), n);
    }
    core->humans().compact_appearance_files = [](std::span<const std::uint8_t> compact,
                                        std::span<std::uint8_t> block) {
        block[1087] = compact[1023];
        return true;
    };
    wr(0x00620000 + 1023, 0x5A, 1);
    EXPECT_EQ(call(0x00406EC0, {0x00600000, 0x00620000}), 0u);
    EXPECT_EQ(rd(0x00600000 + 1087, 1), 0x5Au);
}

}  // namespace lan_remote_humans_test

namespace lan_remote_humans_test {

TEST_F(RemoteHumans, HudMessageCameraViewAndWeaponSlots) {
    // The HUD message replaces the last text; an empty text logs two quotes.
    core->memory.write_string(0x00600000, "PLAYER_LEFTGAME");
    EXPECT_EQ(call(0x003FA3F0, {0, 0x00600000}), 0u);
    EXPECT_EQ(core->humans().last_hud_message, "PLAYER_LEFTGAME");
    wr(0x00600100, 0, 1);
    call(0x003FA3F0, {0, 0x00600100});
    EXPECT_EQ(core->humans().last_hud_message, "");
    EXPECT_EQ(core->log_lines.back(), "003fa3f0: HUD message \"\"");

    // The camera's view of a 3x4 matrix of words.
    const float rows[3][4] = {
        {0.0f, 1.0f, 0.0f, 9.0f}, {-1.0f, 0.0f, 0.0f, 9.0f}, {0.0f, 0.0f, 1.0f, 9.0f}};
    tovik::CameraRows3 expected_rows{};
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) {
            real(0x00610000 + r * 16 + c * 4, rows[r][c]);
            expected_rows[r][c] = rows[r][c];
        }
    const tovik::Float4 view = tovik::player_camera_view(expected_rows);
    wr(0x0062000C, 0xABCD);
    EXPECT_EQ(call(0x001BD590, {0x00620000, 0x00610000}), 0x00620000u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(rd(0x00620000 + 4 * i), std::bit_cast<std::uint32_t>(view[i])) << i;
    EXPECT_EQ(rd(0x0062000C), 0xABCDu);

    // Weapon classes go into the first free slot of 0 to 5, once; the held
    // slot follows the class, and no item is no held slot.
    const std::uint32_t inventory = 0x00630000 + 0x1000;
    for (std::uint32_t s = 0; s < 8; ++s) wr(inventory + 16 * s + 8, 0xFFFFFFFFu);
    wr(inventory + 8, 4);
    wr(inventory + 132, 6, 1);
    call(0x00143DF0, {inventory, 7, 1});
    call(0x00143DF0, {inventory, 7, 1});
    EXPECT_EQ(rd(inventory + 24), 7u);
    EXPECT_EQ(rd(inventory + 40), 0xFFFFFFFFu);
    EXPECT_EQ(call(0x001439B0, {inventory, 7}), 1u);
    EXPECT_EQ(rd(inventory + 132, 1), 1u);
    EXPECT_EQ(call(0x001439B0, {inventory, 0xFFFFFFFFu}), 1u);
    EXPECT_EQ(rd(inventory + 132, 1), 6u);
    // A class the inventory does not hold is refused and changes nothing.
    EXPECT_EQ(call(0x001439B0, {inventory, 99}), 0u);
    EXPECT_EQ(rd(inventory + 40), 0xFFFFFFFFu);
    EXPECT_EQ(rd(inventory + 132, 1), 6u);
    // A full inventory takes nothing more; a held slot past the eight is the
    // replica's fault.
    for (std::uint32_t s = 0; s < 6; ++s) wr(inventory + 16 * s + 8, 10 + s);
    call(0x00143DF0, {inventory, 3, 1});
    for (std::uint32_t s = 0; s < 6; ++s) EXPECT_EQ(rd(inventory + 16 * s + 8), 10 + s);
    wr(inventory + 132, 9, 1);
    EXPECT_EQ(error_of([&] {
                  call(0x001439B0, {inventory, 12});
              }),
              "unhosted(0x001439b0): held slot outside inventory");
}

TEST_F(RemoteHumans, TheFrameSynchronisationSkipsMarkedHumansAndRestoresItsState) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    record(0x03000001, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 2});
    ASSERT_EQ(core->humans().remote_humans.size(), 2u);
    wr(core->humans().remote_humans[1].block + 12905, 1, 1);
    wr(0x005721C8, 1, 1);
    const std::uint32_t sp = core->stack_pointer;
    core->humans().sync_human_states();
    EXPECT_EQ(core->humans().humans_skipped, 1u);
    // The local player is one of the humans once the play has bound it.
    core->humans().local_human_bound = true;
    wr(0x01D40000 + 12905, 1, 1);
    core->humans().sync_human_states();
    EXPECT_EQ(core->humans().humans_skipped, 3u);
    wr(0x01D40000 + 12905, 0, 1);
    core->humans().local_human_bound = false;
    EXPECT_EQ(core->humans().stepped_human, 0u);
    EXPECT_EQ(core->stack_pointer, sp);
    // A human whose synchronisation raises leaves both as they were.
    wr(core->humans().remote_humans[0].block + 88, 0x00700000);  // a controller with no class table
    EXPECT_FALSE(error_of([&] { core->humans().sync_human_states(); }).empty());
    EXPECT_EQ(core->humans().stepped_human, 0u);
    EXPECT_EQ(core->stack_pointer, sp);
}

TEST_F(RemoteHumans, NpcTableUsersCountInPairs) {
    wr(0x00582778, 1, 1);  // the tables exist
    EXPECT_EQ(call(0x00436C00, {0x00680000}), 0x00680000u);
    EXPECT_EQ(call(0x00436C00, {0x00680004}), 0x00680004u);
    EXPECT_EQ(rd(0x00582A68), 2u);
    EXPECT_EQ(call(0x00436BA0, {0x00680000, 0xFFFFFFFF}), 0x00680000u);
    EXPECT_EQ(call(0x00436BA0, {0, 0xFFFFFFFF}), 0u);
    EXPECT_EQ(rd(0x00582A68), 1u);
    // Without tables a user in a network game first makes the five.
    wr(0x00582778, 0, 1);
    wr(0x005721C8, 1, 1);
    EXPECT_EQ(call(0x00436C00, {0x00680000}), 0x00680000u);
    EXPECT_EQ(rd(0x00582778, 1), 1u);
    for (std::uint32_t slot = 0; slot < 5; ++slot) EXPECT_NE(rd(0x005827F0 + 8 * slot), 0u);
    EXPECT_EQ(rd(0x00582A68), 2u);
    // The give-back marks are cleared whether or not the object was owned.
    wr(0x005827A0, 1, 1);
    wr(0x005827A8 + 8, 1, 1);
    call(0x004352C0, {});
    EXPECT_EQ(rd(0x005827A0, 1), 0u);
    EXPECT_EQ(rd(0x005827B0, 1), 0u);
}

}  // namespace lan_remote_humans_test

namespace lan_remote_humans_test {

TEST_F(RemoteHumans, AMessageToARegisteredHumanIsRelayedInOrderUnlessSuppressed) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    const std::uint32_t h = core->humans().remote_humans[0].block;
    const std::uint32_t message = 0x00690000;
    wr(message, 0x004E0000);  // a class the console does not deliver itself
    wr(message + 0x24, 0x21);
    for (const bool suppressed : {false, true}) {
        core->journal().relay_suppressed = suppressed;
        const std::size_t before = core->journal().remote_records.size();
        EXPECT_EQ(call(0x003C9420, {message, h, 0}), 0u);
        EXPECT_EQ(core->journal().captured_actor_messages.back().target_key, kKey);
        EXPECT_EQ(core->journal().remote_records.size(), before + (suppressed ? 0 : 1));
        if (!suppressed) {
            EXPECT_EQ(core->journal().remote_records.back().kind, 16u);
            EXPECT_EQ(core->journal().remote_records.back().captured.kind, 0x21u);
        }
    }
    // The handled purge drops the relayed action the play delivers in order
    // and keeps the human's construction, unless the raw global list holds
    // something the core never took.
    EXPECT_EQ(call(0x003C8C70, {}), 0u);
    ASSERT_FALSE(core->journal().remote_records.empty());
    for (const auto& event : core->journal().remote_records) EXPECT_NE(event.kind, 16u);
    wr(0x005435C0, 1);
    EXPECT_EQ(error_of([&] { call(0x003C8C70, {}); }),
              "unhosted(0x003c8c70): a raw queued-message list outside the retained "
              "actor-message adapter");
}

// The actions captured for remote humans: the journal's take drops the ones
// its events carry, the queue's take moves the rest out and erases kind 16.
TEST_F(RemoteHumans, TheTakesOfCapturedActionsAndOfTheJournalShareNothing) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    const std::uint32_t h = core->humans().remote_humans[0].block;
    const std::uint32_t message = 0x00690000;
    wr(message, 0x004E0000);
    const auto post = [&](std::uint32_t action, bool suppressed) {
        core->journal().relay_suppressed = suppressed;
        wr(message + 0x24, action);
        call(0x003C9420, {message, h, 0});
    };
    post(0x21, false);
    post(0x22, true);
    const auto journal = core->journal().take_remote_human_lifecycle();
    ASSERT_EQ(journal.back().kind, 16u);
    EXPECT_TRUE(journal.back().captured.journaled);
    ASSERT_EQ(core->journal().captured_actor_messages.size(), 1u);
    EXPECT_EQ(core->journal().captured_actor_messages[0].kind, 0x22u);
    post(0x23, false);
    const auto actions = core->journal().take_remote_human_actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, 0x22u);
    EXPECT_EQ(actions[1].kind, 0x23u);
    EXPECT_TRUE(core->journal().captured_actor_messages.empty());
    for (const auto& event : core->journal().remote_records) EXPECT_NE(event.kind, 16u);
}

// A body event (console 0x0022f5b0) about a registered remote human goes to
// its queue and, unless relays are suppressed, to the journal as kind 17;
// the journal's take drops the journalled ones, the queue's take moves the
// rest out and erases kind 17. One about an object of no remote human is
// queued without an event.
TEST_F(RemoteHumans, BodyEventsOfRemoteHumansAreQueuedAndJournalledOnce) {
    record(kKey, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    call(0x002C6B70, {kRecord, 1});
    EXPECT_EQ(core->journal().remote_human_record_count(), 1u);
    const std::uint32_t h = core->humans().remote_humans[0].block;
    const std::uint64_t token = core->object_manager().registered_npc_object(kKey);
    ASSERT_NE(token, 0u);
    const std::uint32_t object = 0x00690000;
    const std::uint32_t stranger = 0x00691000;
    wr(object + 0x4C, h);
    wr(stranger + 0x4C, 0x00692000);
    const auto event = [&](std::uint32_t from, std::int32_t weapon, std::int32_t aim,
                           bool suppressed) {
        core->journal().relay_suppressed = suppressed;
        EXPECT_EQ(call(0x0022F5B0, {from, 0x01D40000, static_cast<std::uint32_t>(weapon),
                                    static_cast<std::uint32_t>(aim)}),
                  0u);
    };
    event(object, 3, 40, false);
    event(object, 4, 41, true);
    event(stranger, 5, 42, false);
    ASSERT_EQ(core->journal().remote_human_body_events.size(), 3u);
    const tovik::lan::RemoteHumanBodyEvent first = core->journal().remote_human_body_events[0];
    EXPECT_EQ(first.key, kKey);
    EXPECT_EQ(first.token, token);
    EXPECT_EQ(first.object_word, h);
    EXPECT_EQ(first.target_object, core->object_manager().local_player_key());
    EXPECT_EQ(first.weapon, 3);
    EXPECT_EQ(first.aim_value, 40);
    EXPECT_TRUE(first.journaled);
    EXPECT_FALSE(core->journal().remote_human_body_events[1].journaled);
    EXPECT_EQ(core->journal().remote_human_body_events[2].key, 0u);
    EXPECT_EQ(core->journal().remote_human_body_events[2].token, 0u);
    EXPECT_FALSE(core->journal().remote_human_body_events[2].journaled);

    const auto journal = core->journal().take_remote_human_lifecycle();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].kind, 0u);
    EXPECT_EQ(journal[1].kind, 17u);
    EXPECT_EQ(journal[1].body_event, first);
    EXPECT_EQ(core->journal().remote_human_record_count(), 0u);
    ASSERT_EQ(core->journal().remote_human_body_events.size(), 2u);
    event(object, 6, 43, false);
    const auto taken = core->journal().take_remote_human_body_events();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].aim_value, 41);
    EXPECT_EQ(taken[1].aim_value, 42);
    EXPECT_EQ(taken[2].aim_value, 43);
    EXPECT_TRUE(core->journal().remote_human_body_events.empty());
    for (const auto& e : core->journal().remote_records) EXPECT_NE(e.kind, 17u);
    EXPECT_TRUE(core->journal().take_remote_human_body_events().empty());
}

// A remote human is live from its construction (tag 0xbebaafde at +4, its
// key at +12 and +16): a weapon message about it reaches its inventory
// replica; once the tag is gone the message is dropped.
TEST_F(RemoteHumans, AWeaponMessageReachesALiveRemoteHumansReplica) {
    record(kKey, {7, 0xFFFF, 9, 0xFFFF, 0xFFFF, 0xFFFF});
    ASSERT_EQ(call(0x002C6B70, {kRecord, 1}), 0u);
    const std::uint32_t h = core->humans().remote_humans.at(0).block;
    EXPECT_EQ(rd(h + 4), 0xBEBAAFDEu);
    EXPECT_EQ(rd(h + 16), kKey);
    const std::uint32_t inventory = rd(h + 13604);
    wr(0x005721D0, 1, 1);
    constexpr std::uint32_t kBody = 0x00690000;
    const auto weapon_message = [&](std::int32_t rounds) {
        wr(kBody, 0x40);
        wr(kBody + 4, kKey);
        wr(kBody + 8, 3);  // set the loaded rounds
        wr(kBody + 12, 0);
        wr(kBody + 16, 1);  // of slot 1
        wr(kBody + 20, static_cast<std::uint32_t>(rounds));
        EXPECT_EQ(call(0x00316D10, {0, 0, 1, kBody}), 24u);
        return core->humans().take_received_weapon_messages().size();
    };
    EXPECT_EQ(weapon_message(12), 1u);
    EXPECT_EQ(rd(inventory + 16 + 12), 12u);
    wr(h + 4, 0);
    EXPECT_EQ(weapon_message(5), 1u);
    EXPECT_EQ(rd(inventory + 16 + 12), 12u);
}

TEST_F(RemoteHumans, CharacterActions42OfKind2AreCountedAndUnhandledOnesNoted) {
    struct Case {
        std::uint32_t action;
        std::uint32_t kind;
        std::uint32_t running;
        std::uint32_t counted;
        std::size_t noted;
    };
    const Case cases[] = {
        {0x42, 2, 1, 1, 1},  // the game runs and no human went: noted
        {0x42, 2, 0, 2, 1},  // before the game runs: only counted
        {0x42, 3, 1, 2, 1},  // another kind
        {0x41, 2, 1, 2, 1},  // another action
    };
    const std::uint32_t payload = 0x006A0000;
    for (const Case& c : cases) {
        wr(0x005721D0, c.running, 1);
        wr(payload + 4, 0x02000001);
        wr(payload + 8, c.action, 1);
        wr(payload + 9, c.kind, 1);
        EXPECT_EQ(call(0x003E4F70, {0, 0, 1, payload}), 16u);
        EXPECT_EQ(core->char_action_42_count, c.counted);
        EXPECT_EQ(core->unhandled_char_action_keys.size(), c.noted);
    }
    EXPECT_EQ(core->unhandled_char_action_keys[0], 0x02000001u);
}

}  // namespace lan_remote_humans_test

namespace lan_remote_humans_test {

// A peer's creation message whose placement is not finite, whose health no
// actor holds or whose key is no human the sender may create is refused as
// the peer's fault before anything is built; a sound one builds the human.
TEST_F(RemoteHumans, ACreationMessageWithANonfinitePlacementOrAHealthNoActorHoldsIsThePeersFault) {
    wr(0x005721D0, 1, 1);
    const std::uint32_t body = 0x006B0000;
    struct Case {
        std::uint32_t offset;
        float value;
        const char* field;
    };
    // Beyond finite: a position no level reaches would overflow the sight
    // and navigation sums it reaches.
    const Case cases[] = {{8, std::numeric_limits<float>::quiet_NaN(), "first angle out of range (nan)"},
                          {16, std::numeric_limits<float>::infinity(), "third angle out of range (inf)"},
                          {28, -std::numeric_limits<float>::infinity(), "position z out of range (-inf)"},
                          {20, 1.7e38f, "position x out of range (1.7e+38)"}};
    for (const Case& c : cases) {
        for (std::uint32_t offset = 8; offset < 32; offset += 4) real(body + offset, 1.0f);
        wr(body + 4, kKey);
        real(body + c.offset, c.value);
        try {
            call(0x002C7810, {0, 0, 1, body});
            ADD_FAILURE() << "accepted a nonfinite word at +" << c.offset;
        } catch (const lan::PeerMessageRejected& refusal) {
            EXPECT_EQ(refusal.what(),
                      std::string("unhosted(0x002c7810): a NetCreateCompactAppearanceMsg with its ") +
                          c.field);
        }
        EXPECT_TRUE(core->humans().remote_humans.empty());
    }
    for (std::uint32_t offset = 8; offset < 32; offset += 4) real(body + offset, 1.0f);
    real(body + 28, 2.0f);
    for (std::uint32_t i = 0; i < 6; ++i) wr(body + 36 + 2 * i, 0xFFFF, 2);
    // The health becomes the human's health record, which holds no health
    // below 0 and none past the whole numbers a float holds exactly.
    for (const std::uint32_t health : {0x7FFFFFFFu, 16777217u, 0xFFFFFFF6u}) {
        wr(body + 32, health);
        try {
            call(0x002C7810, {0, 0, 1, body});
            ADD_FAILURE() << "accepted the health " << health;
        } catch (const lan::PeerMessageRejected& refusal) {
            EXPECT_EQ(refusal.what(),
                      "unhosted(0x002c7810): a NetCreateCompactAppearanceMsg with its health out of range (" +
                          std::to_string(static_cast<std::int32_t>(health)) + ")");
        }
        EXPECT_TRUE(core->humans().remote_humans.empty());
    }
    wr(body + 32, 100);
    // A joiner creates its own humans only: not under an NPC's key, another
    // client's or no client's.
    for (const std::uint32_t key : {0x00070003u, 0x04000001u, 0x7F00FFFFu, 0x82000001u}) {
        wr(body + 4, key);
        try {
            call(0x002C7810, {0, 0, 1, body});
            ADD_FAILURE() << "built a human for key " << tovik::hex8(key);
        } catch (const lan::PeerMessageRejected& refusal) {
            EXPECT_EQ(refusal.what(), "unhosted(0x002c7810): a NetCreateCompactAppearanceMsg from client 1 "
                                      "for key 0x" + tovik::hex8(key) + ", which is no player key it may create");
        }
        EXPECT_TRUE(core->humans().remote_humans.empty());
    }
    wr(body + 4, kKey);
    EXPECT_EQ(call(0x002C7810, {0, 0, 1, body}), 1072u);
    EXPECT_EQ(core->humans().remote_humans.size(), 1u);
    // The same creation again, while its human is here, is the sender's
    // repeat: refused, and the human built first stays the one listed.
    const std::uint32_t first_block = core->humans().remote_humans.front().block;
    try {
        call(0x002C7810, {0, 0, 1, body});
        ADD_FAILURE() << "a repeated creation built a second human";
    } catch (const lan::PeerMessageRejected& refusal) {
        EXPECT_EQ(refusal.what(), "unhosted(0x002c7810): a repeated NetCreateCompactAppearanceMsg "
                                  "for key 0x" + tovik::hex8(kKey) + ", whose human is here already");
    }
    ASSERT_EQ(core->humans().remote_humans.size(), 1u);
    EXPECT_EQ(core->humans().remote_humans.front().block, first_block);
}

}  // namespace lan_remote_humans_test

namespace lan_remote_humans_test {

// The engine library's game-message send goes straight to the engine's
// session layer; a core whose library has no sender says so.
TEST_F(RemoteHumans, TheEngineLibrarysSendNeedsTheSessionLayersSender) {
    EXPECT_EQ(error_of([&] {
                  call(0x002DE398, {0, 0, 0xFFFFFFFF, 2, 7, 20, 0x00600000});
              }),
              tovik::test::error_of([] {
                  tovik::raise_unfilled_host_slot("LanNetLibrary", "send_game_message", 0x002DE398);
              }));
    std::vector<std::uint32_t> seen;
    tovik::lan::test::RecordingTransport transport2;
    tovik::lan::LanNetLibrary library2 = library.library();
    library2.send_game_message = [&](lan::LanHne*, tovik::LevelLoadMemory&,
                                     std::span<const std::uint32_t> a) {
        seen.assign(a.begin(), a.end());
        return 0u;
    };
    LanNetCore other(
        transport2, [] { return std::uint64_t{0}; }, true, std::move(library2));
    const std::vector<std::uint32_t> words{0, 0, 0xFFFFFFFF, 2, 7, 20, 0x00600000};
    EXPECT_EQ(other.call(other.memory, 0x002DE398, words), 0u);
    EXPECT_EQ(seen, words);
}

}  // namespace lan_remote_humans_test

namespace lan_remote_humans_test {

// A human built from another console's creation record takes the record's
// health without telling anyone: its owner alone tells its health, and a
// told copy of the greeting's value would undo the owner's later change.
TEST_F(RemoteHumans, ACreatedHumanTakesItsHealthWithoutTellingTheOtherConsoles) {
    // A running network game whose NPC tables count as made, so that a
    // message to the other consoles would go out.
    wr(0x005721C8, 1, 1);
    wr(0x005721D0, 1, 1);
    wr(0x00582778, 1, 1);
    record(kKey, {7, 0xFFFF, 9, 0xFFFF, 0xFFFF, 0xFFFF});
    const std::size_t before = library.routes.size();
    call(0x002C6B70, {kRecord, 1});
    ASSERT_EQ(core->humans().remote_humans.size(), 1u);
    EXPECT_EQ(std::bit_cast<float>(rd(core->humans().remote_humans[0].block + 64)), 80.0f);
    // Nothing reached the engine: no health message went out.
    EXPECT_EQ(std::vector<std::string>(library.routes.begin() + static_cast<std::ptrdiff_t>(before),
                                       library.routes.end()),
              std::vector<std::string>{});
}

}  // namespace lan_remote_humans_test
