// The level's authored NPCs in the console network state: constructed
// early, registered on a joiner, and named NPC records.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"

#include "error_text.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace lan_authored_npcs_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::test::error_of;
using Calls = std::vector<std::vector<std::uint32_t>>;

// Object ID that named() gives its record, so a test that needs a second NPC has to set another
// key itself.
constexpr std::uint32_t kKey = 0x0A000001;
// The tests write only the low byte here: 1 puts the console after SetNetReady and 0 takes it back
// before it.
constexpr std::uint32_t kReady = 0x005721D0;

// The console routines the entries run, recorded with their arguments.
Calls network_registrations;
// Each entry is a pair of block address and object ID, in call order.
Calls key_settings;
Calls character_sends;
// Each entry holds three words; the joiner test expects the word at block + 0x10, the owner's
// client number and the block address.
Calls netmap_entries;
// Like the other recorders, this keeps only the leading words a test compares and drops the rest
// of the span. The span must hold at least that many words, since the copy does not check its
// length.
std::uint32_t record_registration(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                  std::span<const std::uint32_t> words) {
    network_registrations.emplace_back(words.begin(), words.begin() + 1);
    return 0;
}
std::uint32_t record_key(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                         std::span<const std::uint32_t> words) {
    key_settings.emplace_back(words.begin(), words.begin() + 2);
    return 0;
}
std::uint32_t record_netmap(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                           std::span<const std::uint32_t> words) {
    netmap_entries.emplace_back(words.begin(), words.begin() + 3);
    return 0;
}
std::uint32_t record_send(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                          std::span<const std::uint32_t> words) {
    character_sends.emplace_back(words.begin(), words.begin() + 2);
    return 0;
}

// Builds a core on the translated routines, then binds four of them by name to the recorders
// above, so a test sees which calls the NPC code makes and with which words. The rest of the NPC
// code runs against the core's memory, which rd and wr reach directly.
class AuthoredNpcs : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        // The recorders write to namespace-scope vectors that outlive a fixture object. Without
        // these clears, calls from an earlier test in the same process would be counted again.
        network_registrations.clear();
        key_settings.clear();
        character_sends.clear();
        netmap_entries.clear();
        // This console is client 1. The expected netmap owner of 1 and the expected sends to
        // clients 0 and 3, but not 1, both rest on this value.
        library.local_index = 1;
        build_with(lan::lan_translated_routines());
        core->bind_routine("tovik::lan::register_network_object", record_registration);
        core->bind_routine("tovik::lan::set_network_key", record_key);
        core->bind_routine("tovik::lan::send_character_to_client", record_send);
        core->bind_routine("tovik::lan::netmap_bind", record_netmap);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    // The value comes before the size here, while memory.write takes the size first. So wr(kReady,
    // 1, 1) writes the value 1 as one byte, and leaving the size out writes four bytes.
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    tovik::lan::NamedNpcRecord named(std::string name) {
        tovik::lan::NamedNpcRecord r;
        r.key = kKey;
        // Steps of 0.5 from 0 to 7.5 are exact in a float, so the block can be compared bit for
        // bit.
        for (std::uint32_t i = 0; i < 16; ++i) r.placement[i] = static_cast<float>(i) * 0.5f;
        // Slot 0 is negative on purpose: the held byte depends on it, and the two negative values
        // show that the sign survives the copy into 32-bit words.
        r.weapons = {-1, 3, -2, 40, 0, 7};
        r.name = std::move(name);
        r.health = -5;
        r.state_byte = 0x21;
        r.named_flag = 1;
        r.first_live_byte = 9;
        r.third_live_byte = 0;
        return r;
    }
};

// Construction returns true the first time for a key and false after that. The byte at +0x3268
// follows the second argument, and early_authored_order keeps the keys in the order they were
// constructed.
TEST_F(AuthoredNpcs, EarlyConstructionOwnsTheNpcOnce) {
    core->log_lines.clear();
    EXPECT_TRUE(core->npc_control().construct_early_authored_npc(kKey, false));
    const std::uint32_t block = core->object_manager().npc_blocks.at(kKey);
    const std::uint32_t controller = rd(block + 0x58);
    EXPECT_EQ(rd(block + 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(rd(block + 0x14, 1), 1u);
    EXPECT_EQ(rd(controller + 0x14, 1), 1u);
    EXPECT_EQ(rd(controller + 0x159, 1), 1u);
    EXPECT_EQ(rd(block + 0x3268, 1), 0u);  // not spawned
    EXPECT_EQ(core->log_lines, std::vector<std::string>{
                                   "001b5fe0: NPC +c 0x0a000001 cNPCInfoObject_Add(client 2): "
                                   "entry, owner 255"});
    // The repeat asks for a spawned NPC but is turned down on the key alone, and the order list
    // checked below gains no second entry for it.
    EXPECT_FALSE(core->npc_control().construct_early_authored_npc(kKey, true));
    EXPECT_TRUE(core->npc_control().construct_early_authored_npc(0x0A000002, true));
    EXPECT_EQ(rd(core->object_manager().npc_blocks.at(0x0A000002) + 0x3268, 1), 1u);  // spawned
    EXPECT_EQ(core->npc_control().early_authored_order, (std::vector<std::uint32_t>{kKey, 0x0A000002}));

    struct Case {
        const char* what;
        std::uint32_t key;
        bool ready;
        bool pump;
        const char* error;
    };
    core->object_manager().register_npc(0x0A000003, 4);  // a generator's NPC
    const Case cases[] = {
        {"another path", 0x0A000003, false, false,
         "Early authored NPC already constructed by another path"},
        {"after SetNetReady", 0x0A000004, true, false,
         "Early authored NPC construction after SetNetReady"},
        {"during the load pump", 0x0A000004, false, true,
         "LAN authored NPC construction during background load pump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written on every pass, so the 1 from the SetNetReady case is back to 0 before the load
        // pump case and each refusal has a single cause.
        wr(kReady, c.ready ? 1 : 0, 1);
        if (c.pump) core->start_load_pump();
        const std::string error = error_of([&] { core->npc_control().construct_early_authored_npc(c.key, false); });
        // error_of has already caught the exception, so the pump is stopped even when the call
        // throws and does not run on into the next case.
        if (c.pump) core->stop_load_pump();
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(core->npc_control().early_authored.contains(c.key));
        // The fixed key is deliberate: 0x0A000003 does have a block, made by register_npc above,
        // while 0x0A000004 must get none from either refused call.
        EXPECT_FALSE(core->object_manager().npc_blocks.contains(0x0A000004));
    }
}

// Registration sets the network key, makes the netmap entry and logs, once for a block. A key that
// was constructed early or came from register_npc returns false and does none of this, but a
// running load pump throws instead.
TEST_F(AuthoredNpcs, AJoinerRegistersEachAuthoredBlockOnce) {
    core->npc_control().construct_early_authored_npc(0x0A000002, false);
    core->log_lines.clear();
    EXPECT_FALSE(core->npc_control().register_authored_npc(0x0A000002));
    EXPECT_TRUE(key_settings.empty());
    EXPECT_TRUE(core->log_lines.empty());

    EXPECT_TRUE(core->npc_control().register_authored_npc(kKey));
    const std::uint32_t block = core->object_manager().npc_blocks.at(kKey);
    EXPECT_EQ(key_settings, (Calls{{block, kKey}}));
    // The first word is compared with what the block holds at +0x10 after the call; the 1 is this
    // console as owner.
    EXPECT_EQ(netmap_entries, (Calls{{rd(block + 0x10), 1, block}}));
    EXPECT_EQ(core->log_lines,
              (std::vector<std::string>{
                  "001b5fe0: NPC +c 0x0a000001 cNPCInfoObject_Add(client 2): entry, owner 255",
                  "001856d0 (134lt9): authored NPC +c 0x0a000001 registered (00185940, 003fb650 "
                  "owner 1), AI controller 0x004d9380"}));
    EXPECT_FALSE(core->npc_control().register_authored_npc(kKey));
    core->object_manager().register_npc(0x0A000003, 4);
    EXPECT_FALSE(core->npc_control().register_authored_npc(0x0A000003));
    // Still one key setting after two more attempts, the repeat and the generator's NPC, so a
    // false return means nothing was written.
    EXPECT_EQ(key_settings.size(), 1u);
    EXPECT_EQ(core->npc_control().authored_registered, (std::set<std::uint32_t>{kKey}));

    core->start_load_pump();
    const std::string error = error_of([&] { core->npc_control().register_authored_npc(0x0A000004); });
    core->stop_load_pump();
    EXPECT_EQ(error, "LAN authored NPC registration during the background load pump");
}

TEST_F(AuthoredNpcs, ANamedRecordFillsTheBlock) {
    // 31 characters and the terminating zero exactly fill the 32-byte name field, which is the
    // longest name accepted.
    const std::string longest(31, 'n');
    core->npc_control().apply_named_npc(named(longest));
    const std::uint32_t b = core->object_manager().npc_blocks.at(kKey);
    // The record carries 9 as its first live byte, yet these three bytes read 1, 1 and 0, so the 9
    // is not copied as it stands.
    EXPECT_EQ(rd(b + 0x2C, 1), 1u);
    EXPECT_EQ(rd(b + 0x2D, 1), 1u);
    EXPECT_EQ(rd(b + 0x2E, 1), 0u);
    // The block points into itself: +0x50 holds the address of its own area at +0x3A40. The
    // sixteen placement floats start 0x10 into that area and end just before +0x3A90.
    EXPECT_EQ(rd(b + 0x50), b + 0x3A40);
    EXPECT_EQ(rd(b + 0x3A90, 1), 0u);
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(rd(b + 0x3A50 + 4 * i), std::bit_cast<std::uint32_t>(static_cast<float>(i) * 0.5f));
    for (std::uint32_t i = 0; i < 31; ++i) EXPECT_EQ(rd(b + 0x3318 + i, 1), 'n') << i;
    EXPECT_EQ(rd(b + 0x3318 + 31, 1), 0u);
    // Health is a whole number in the record and a float in the block.
    EXPECT_EQ(rd(b + 0x40), std::bit_cast<std::uint32_t>(-5.0f));
    EXPECT_EQ(rd(b + 0x3590, 1), 0x21u);
    const std::uint32_t weapons[] = {0xFFFFFFFFu, 3, 0xFFFFFFFEu, 40, 0, 7};
    for (std::uint32_t j = 0; j < 6; ++j) EXPECT_EQ(rd(b + 0x3C08 + 16 * j), weapons[j]) << j;
    // With -1 in slot 0 the held byte is 6, one past the last slot index, even though slot 1 holds
    // weapon 3.
    EXPECT_EQ(rd(b + 0x3C84, 1), 6u);
    // Before SetNetReady the block is all.
    EXPECT_TRUE(network_registrations.empty());
    EXPECT_TRUE(core->npc_control().named_after_ready.empty());
    EXPECT_TRUE(core->npc_control().named_npc_flags.empty());

    // A shorter name leaves no trace of the longer one; a weapon in slot 0
    // leaves the held byte 0.
    tovik::lan::NamedNpcRecord shorter = named("Ada");
    shorter.weapons[0] = 12;
    core->npc_control().apply_named_npc(shorter);
    // Read as a little-endian word, 41 64 61 00 is "Ada" and its terminator. The next byte held an
    // 'n' before, so its zero shows that the old tail was cleared too.
    EXPECT_EQ(rd(b + 0x3318, 4), 0x00616441u);
    EXPECT_EQ(rd(b + 0x331C, 1), 0u);
    EXPECT_EQ(rd(b + 0x3C84, 1), 0u);

    struct Case {
        const char* what;
        std::uint32_t key;
        std::string name;
        bool pump;
        const char* error;
    };
    // A name of 32 characters would need 33 bytes with its terminator. The refusals come before a
    // block is made, which is why 0x0A000005 must stay out of npc_blocks.
    const Case cases[] = {
        {"zero key", 0, "x", false, "LAN named NPC: zero object ID"},
        {"32 characters", 0x0A000005, std::string(32, 'x'), false,
         "LAN named NPC: name exceeds the retail 32-byte field"},
        {"during the load pump", 0x0A000005, "x", true,
         "LAN named NPC access during background load pump; defer until stop_load_pump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tovik::lan::NamedNpcRecord r = named(c.name);
        r.key = c.key;
        if (c.pump) core->start_load_pump();
        const std::string error = error_of([&] { core->npc_control().apply_named_npc(r); });
        if (c.pump) core->stop_load_pump();
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(core->object_manager().npc_blocks.contains(0x0A000005));
    }
}

TEST_F(AuthoredNpcs, AfterSetNetReadyANamedNpcIsAnnouncedAndToldToThePeersOnce) {
    // Applied once before the ready byte is set, only to get a block whose fields the test can
    // then prepare.
    core->npc_control().apply_named_npc(named("Ada"));
    const std::uint32_t b = core->object_manager().npc_blocks.at(kKey);
    wr(b + 0x14, 1, 1);  // this console runs it
    wr(b + 0x3584, 0x00690000);
    wr(kReady, 1, 1);
    // Clients 0 and 3 are in the game, 2 is joining; this console is 1.
    const std::uint32_t states[] = {2, 2, 1, 2};
    // One state byte for each client. Client 1 has state 2 as well but is this console, and client
    // 2 has state 1, which leaves 0 and 3 to be told.
    for (std::uint32_t k = 0; k < 4; ++k) wr(0x0055C780 + k, states[k], 1);
    core->npc_control().apply_named_npc(named("Ada"));
    EXPECT_EQ(network_registrations, (Calls{{b}}));
    EXPECT_EQ(rd(0x01D43D80), kKey);
    EXPECT_TRUE(core->npc_control().named_after_ready.contains(kKey));
    EXPECT_EQ(character_sends, (Calls{{b, 0}, {b, 3}}));
    EXPECT_TRUE(core->npc_control().named_npc_flags.at(kKey));
    // Again: neither announced nor told again.
    core->npc_control().apply_named_npc(named("Ada"));
    EXPECT_EQ(network_registrations.size(), 1u);
    EXPECT_EQ(character_sends.size(), 2u);
    // Cleared and set again, it is told again.
    tovik::lan::NamedNpcRecord cleared = named("Ada");
    cleared.named_flag = 0;
    core->npc_control().apply_named_npc(cleared);
    EXPECT_FALSE(core->npc_control().named_npc_flags.at(kKey));
    EXPECT_EQ(rd(b + 0x2D, 1), 0u);
    core->npc_control().apply_named_npc(named("Ada"));
    // Two more sends on top of the first two. The peers are told when the flag goes from clear to
    // set, so the clearing record itself adds none.
    EXPECT_EQ(character_sends.size(), 4u);

    // An NPC constructed early was announced then; another console's NPC
    // is told to nobody.
    wr(kReady, 0, 1);
    core->npc_control().construct_early_authored_npc(0x0A000002, false);
    wr(kReady, 1, 1);
    tovik::lan::NamedNpcRecord early = named("Bo");
    early.key = 0x0A000002;
    core->npc_control().apply_named_npc(early);
    EXPECT_EQ(network_registrations.size(), 1u);
    EXPECT_FALSE(core->npc_control().named_after_ready.contains(0x0A000002));
    EXPECT_EQ(character_sends.size(), 6u);
    const std::uint32_t early_block = core->object_manager().npc_blocks.at(0x0A000002);
    // Early construction left this byte at 1, which is why the peers were told just above. With 0
    // the same clear and set sends nothing and the total stays at 6.
    wr(early_block + 0x14, 0, 1);
    tovik::lan::NamedNpcRecord cleared_early = early;
    cleared_early.named_flag = 0;
    core->npc_control().apply_named_npc(cleared_early);
    core->npc_control().apply_named_npc(early);
    EXPECT_EQ(character_sends.size(), 6u);

    // A named NPC that nobody runs yet is activated here first, and then
    // this console tells the peers about it.
    wr(kReady, 0, 1);
    tovik::lan::NamedNpcRecord idle = named("Cy");
    idle.key = 0x0A000006;
    core->npc_control().apply_named_npc(idle);
    const std::uint32_t idle_block = core->object_manager().npc_blocks.at(0x0A000006);
    wr(idle_block + 0x3584, 0x00691000);
    wr(kReady, 1, 1);
    core->npc_control().apply_named_npc(idle);
    EXPECT_EQ(rd(idle_block + 0x3268, 1), 1u);
    EXPECT_EQ(rd(idle_block + 0x14, 1), 1u);
    EXPECT_EQ(character_sends.size(), 8u);
    // The new pair of sends ends with client 3, so clients are told in rising order.
    EXPECT_EQ(character_sends.back(), (std::vector<std::uint32_t>{idle_block, 3}));
}

}  // namespace lan_authored_npcs_test
