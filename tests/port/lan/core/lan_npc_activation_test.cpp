// NPC activation masks and the host's takeover pass, on a console whose NPC
// classes, clients and control routines are played by the test.
#include "lan_npc_console.h"
#include "npc_activation.h"
#include "npc_table_users.h"
#include "npc_tables.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <vector>

namespace lan_npc_activation_test {

namespace lan = tovik::lan;
using lan::test::NpcConsole;
using lan::test::NpcEngine;
using tovik::test::error_of;

constexpr std::uint32_t kController = 0x00680000;
constexpr std::uint32_t kBlock = 0x00681000;
constexpr std::uint32_t kControllerClass = 0x00682000;
constexpr std::uint32_t kBlockClass = 0x00683000;
constexpr std::uint32_t kCopyClass = 0x00684000;
constexpr std::uint32_t kRoutines = 0x00F00000;  // class slot s answers through + s

// Builds one controller and its block by hand in console memory, with class tables whose slots
// lead to handlers. Tests set owner, presence and flags, run activation calls or ticks, and then
// look at the recorded calls.
class NpcActivation : public ::testing::Test {
protected:
    NpcActivation() {
        engine.consoles = {&c};
        c.wr(kController, kControllerClass);
        // Controller and block point at each other, through +48 and +88, and the block names its
        // NPC by the key at +12.
        c.wr(kController + 48, kBlock);
        c.wr(kBlock, kBlockClass);
        c.wr(kBlock + 88, kController);
        c.wr(kBlock + 12, c.rd(c.key(1)));
        // Each class gets 64 slots with routine addresses of its own, 0x1000 apart, so a call
        // shows which class and slot it came through.
        for (std::uint32_t s = 0; s < 256; s += 4) {
            c.wr(kControllerClass + s, kRoutines + s);
            c.wr(kBlockClass + s, kRoutines + 0x1000 + s);
            c.wr(kCopyClass + s, kRoutines + 0x2000 + s);
        }
        const auto answer = [this](std::uint32_t routine, std::function<std::uint32_t()> f) {
            c.handlers[routine] = [f](const std::vector<std::uint32_t>&) { return f(); };
        };
        answer(kRoutines + 68, [] { return 1u; });
        answer(kRoutines + 240, [] { return 0u; });
        // Slot +144 makes the copy. It is a real heap block with a class of its own, because its
        // destructor is later called through slot +8 of that class.
        answer(kRoutines + 144, [this] {
            if (null_copy) return 0u;
            const std::uint32_t copy = c.run(0x0036B180, {0, 64, 0, 0});
            c.wr(copy, kCopyClass);
            copies.push_back(copy);
            return copy;
        });
        answer(kRoutines + 0x2000 + 8, [] { return 0u; });  // the copy's destructor
        answer(kRoutines + 0x1000 + 124, [] { return 0u; });
        // Presence is looked up at call time, so a test can make a client leave between two ticks.
        c.handlers[0x003FB8D0] = [this](const std::vector<std::uint32_t>& a) {
            return present.count(a[0]) != 0 ? 1u : 0u;
        };
        for (const std::uint32_t stub :
             {0x0042E180u, 0x0042DA30u, 0x003C9420u, 0x003C9D60u, 0x00148CD0u})
            c.handlers[stub] = [](const std::vector<std::uint32_t>&) { return 0u; };
        // AddCopyMsg keeps the copy: released by the test's teardown.
        c.handlers[0x0042D310] = [this](const std::vector<std::uint32_t>& a) {
            kept.push_back(a[1]);
            return 0u;
        };
    }
    std::uint32_t count(std::uint32_t address) {
        std::uint32_t n = 0;
        for (const auto& call : c.calls) n += call.first == address;
        return n;
    }
    // Searches from the newest call back. The result is empty if the routine was never called, so
    // be sure of a call before indexing it.
    std::vector<std::uint32_t> last(std::uint32_t address) {
        for (auto it = c.calls.rbegin(); it != c.calls.rend(); ++it)
            if (it->first == address) return it->second;
        return {};
    }
    // One bit for each client: clients 0 and 2 together give 1 + 4 = 5.
    std::uint32_t mask() { return c.run(0x0015B060, {kController}); }
    // The record is found by the key now in the block, so changing that key switches to another
    // NPC's record.
    std::uint32_t record() { return lan::npc_find_activation_record(c.m, c.rd(kBlock + 12)); }
    // Local tables holding the NPC with the owner; clients 0..3 present.
    void owned_by(std::uint32_t owner) {
        // The entry has to be in the table before an owner can be given to it. Presence is reset
        // too, so a test removes clients after this call.
        c.run(0x00435F30, {0, c.key(1), 0});
        c.run(0x00434600, {0, c.key(1), owner});
        present = {0, 1, 2, 3};
    }
    void flags(std::uint32_t client, std::uint32_t active, std::uint32_t second) {
        // Two runs of one byte per client lie side by side: client 3 has its active byte at +9 and
        // its second flag at +13.
        const std::uint32_t e = c.entry(1);
        c.wr(e + 6 + client, active, 1);
        c.wr(e + 10 + client, second, 1);
    }
    void tick(float elapsed) {
        // The tick needs stack space below the address it is given, so it runs inside a reserved
        // frame; the 0 only satisfies the wrapper.
        c.framed(1152, [&](std::uint32_t top) {
            lan::npc_takeover_tick(c.m, c, kController, elapsed, top);
            return 0u;
        });
    }
    // The time is stored as float bits in record word +8, so a record must exist before this is
    // read.
    float accumulated() { return std::bit_cast<float>(c.rd(record() + 8)); }

    // The engine is declared before the console that refers to it, so it is built first and
    // destroyed last.
    NpcEngine engine;
    NpcConsole c{engine, 0};
    std::set<std::uint32_t> present;
    std::vector<std::uint32_t> copies;
    std::vector<std::uint32_t> kept;
    bool null_copy = false;
};

TEST_F(NpcActivation, MasksAndTheFirstHandOver) {
    c.run(0x00157940, {kController, 2});
    EXPECT_EQ(mask(), 4u);
    EXPECT_EQ(count(0x0042E180), 1u);
    EXPECT_EQ(last(0x0042E180), (std::vector<std::uint32_t>{kBlock, 2}));
    c.run(0x00157940, {kController, 0});
    EXPECT_EQ(mask(), 5u);
    // The mask was already non-empty when client 0 joined, so control is not handed over a second
    // time.
    EXPECT_EQ(count(0x0042E180), 1u);
    EXPECT_EQ(c.rd(lan::kNpcActivationRecords), 1u);  // one record for the NPC

    // DeactivateLocal: a bit already clear with others left, then the last.
    struct Case {
        std::uint32_t client;
        std::uint32_t none_left;
        std::uint32_t mask;
    };
    // The mask starts at 5. Client 1 has no bit, so nothing changes; removing client 0 leaves 4;
    // removing client 2 leaves 0, and only then is the answer 1.
    for (const Case k : {Case{1, 0, 5}, Case{0, 0, 4}, Case{2, 1, 0}}) {
        const std::uint32_t r = c.framed(0x200, [&](std::uint32_t top) {
            return lan::npc_deactivate_local(c.m, c, kController, k.client, top);
        });
        EXPECT_EQ(r, k.none_left) << k.client;
        EXPECT_EQ(mask(), k.mask) << k.client;
    }

    // Another NPC activated for everyone: the controller names no client,
    // so control goes to this console (client 0).
    c.wr(kBlock + 12, c.rd(c.key(2)));
    c.run(0x00157940, {kController, 0xFFFFFFFFu});
    EXPECT_EQ(mask(), 255u);
    EXPECT_EQ(last(0x0042E180), (std::vector<std::uint32_t>{kBlock, 0}));
    // 0xFFFFFFFF stands for all clients here too, and the last argument chooses between clearing
    // (0) and setting (1) bits.
    c.run(0x0015B220, {kController, 0xFFFFFFFFu, 0});
    EXPECT_EQ(mask(), 0u);
    c.run(0x0015B220, {kController, 3, 1});
    EXPECT_EQ(mask(), 8u);
}

TEST_F(NpcActivation, AnOwnerThatKeepsTheNpcWithoutItsFlagLosesItAfterTwo) {
    owned_by(2);
    c.run(0x0015B220, {kController, 1, 1});  // client 1 in the mask
    // The owner is active but lacks its second flag, which is what lets the time run. Clients 1
    // and 3 have both flags, but only client 1 is in the mask.
    flags(2, 1, 0);
    flags(1, 1, 1);
    flags(3, 1, 1);
    tick(1.0f);
    tick(1.0f);
    // Exactly 2.0 is not enough; the hand-over needs more, and the next 0.25 brings it to 2.25.
    EXPECT_EQ(accumulated(), 2.0f);
    EXPECT_EQ(count(0x0042DA30), 0u);
    tick(0.25f);
    EXPECT_EQ(count(0x0042DA30), 1u);
    // The arguments are the block, the old owner and the new one. The handler changes no table, so
    // client 2 is still the owner for the ticks that follow.
    EXPECT_EQ(last(0x0042DA30), (std::vector<std::uint32_t>{kBlock, 2, 1}));
    EXPECT_EQ(accumulated(), 0.0f);
    EXPECT_EQ(count(0x0042D310), 0u);  // the owner is not this console
    // The owner's flag back: the time starts again.
    tick(1.5f);
    flags(2, 1, 1);
    tick(1.5f);
    // Without the restart the two ticks would add up to 3.0 and pass the limit.
    EXPECT_EQ(accumulated(), 0.0f);
}

TEST_F(NpcActivation, ALeftOwnerGoesToTheHostThenToAWaitingClient) {
    owned_by(2);
    c.run(0x0015B220, {kController, 2, 1});
    c.run(0x0015B220, {kController, 3, 1});
    // Client 2 still owns the NPC and has its mask bit, but is no longer present.
    present = {0, 1, 3};
    tick(0.1f);
    EXPECT_EQ(c.run(0x00434440, {0, c.key(1)}), 0u);
    // Byte +361 marks that the host holds the NPC for a departed owner; it stays set until a
    // client takes over.
    EXPECT_EQ(c.rd(kController + 361, 1), 1u);
    // The mask was 4 + 8 = 12, and only the departed client's bit was removed.
    EXPECT_EQ(mask(), 8u);

    // Block byte +20 still 0: the transfer notice and the copy restore.
    tick(0.1f);
    EXPECT_EQ(count(0x003C9420), 1u);
    EXPECT_EQ(last(0x003C9420)[1], kBlock);
    EXPECT_EQ(count(0x00148CD0), 1u);
    // The state is restored from 48 bytes into the copy, not from its start.
    EXPECT_EQ(last(0x00148CD0), (std::vector<std::uint32_t>{kController, copies[0] + 48}));
    EXPECT_EQ(c.rd(kBlock + 20, 1), 1u);
    EXPECT_EQ(c.rd(kController + 361, 1), 1u);

    // Then client 3 takes over, no sooner than 250 ms after the last one.
    c.wr(lan::kNpcTakeoverNotBefore, 1000);
    tick(0.1f);
    EXPECT_EQ(count(0x0042DA30), 0u);
    c.clock = 1001;
    tick(0.1f);
    EXPECT_EQ(last(0x0042DA30), (std::vector<std::uint32_t>{kBlock, 0, 3}));
    EXPECT_EQ(c.rd(kController + 361, 1), 0u);
    // The next limit counts from the moment of this takeover: 1001 + 250 = 1251.
    EXPECT_EQ(c.rd(lan::kNpcTakeoverNotBefore), 1251u);
    // This console was the owner that gave the NPC away, so one copy went into a message.
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(NpcActivation, ANullTransferCopyIsRefusedAndTheUserClosed) {
    owned_by(0);
    c.run(0x0015B220, {kController, 0, 1});
    // Setting the byte directly stands for an earlier tick in which the owner left, so the
    // transfer is tried at once.
    c.wr(kController + 361, 1, 1);
    null_copy = true;
    const std::uint32_t users = c.rd(lan::kNpcTableUsers);
    EXPECT_EQ(error_of([&] { tick(0.1f); }),
              "0015a440: the takeover's transfer (00158350) answered null");
    // The error leaves in the middle of the tick, yet the table user opened for it must be closed,
    // or the count would stay raised.
    EXPECT_EQ(c.rd(lan::kNpcTableUsers), users);
}

TEST_F(NpcActivation, NoTakeoverOnAClientOrWithoutARecord) {
    owned_by(2);
    // The owner is absent, so the missing record alone holds the takeover back.
    present = {0};
    tick(0.1f);  // no activation record yet
    EXPECT_EQ(c.rd(kController + 361, 1), 0u);
    c.run(0x0015B220, {kController, 2, 1});
    // Now a record exists, and clearing this byte makes the console a client, which must leave the
    // takeover to the host.
    c.wr(0x005721C0, 0, 1);
    tick(0.1f);
    EXPECT_EQ(c.rd(kController + 361, 1), 0u);
}

}  // namespace lan_npc_activation_test
