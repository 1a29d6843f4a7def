// Control transfer of NPCs between consoles on a hand-driven deadline
// clock, with the NPC, its controller and the senders played by the test.
#include "console_map.h"
#include "lan_npc_console.h"
#include "npc_control.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace lan_npc_control_test {

namespace lan = tovik::lan;
using lan::test::NpcConsole;
using lan::test::NpcEngine;
using tovik::test::error_of;

constexpr std::uint32_t kNpc = 0x00681000;
constexpr std::uint32_t kController = 0x00680000;
constexpr std::uint32_t kNpcClass = 0x00683000;
constexpr std::uint32_t kControllerClass = 0x00682000;
constexpr std::uint32_t kMessageClass = 0x00684000;
constexpr std::uint32_t kRoutines = 0x00F00000;
constexpr std::uint32_t kRoot = 0x00690000;
constexpr std::uint32_t kDeadlineWord = 0x00572538;
constexpr std::uint32_t kSend = 0x003FB020;

class NpcControl : public ::testing::Test {
protected:
    NpcControl() {
        engine.consoles = {&c};
        c.wr(kNpc, kNpcClass);
        c.wr(kNpc + 12, c.rd(c.key(1)));
        c.wr(kNpc + 16, 0x77);
        c.wr(kNpc + 88, kController);
        c.wr(kController, kControllerClass);
        c.wr(kController + 48, kNpc);
        for (std::uint32_t s = 0; s < 256; s += 4) {
            c.wr(kNpcClass + s, kRoutines + 0x1000 + s);
            c.wr(kControllerClass + s, kRoutines + s);
            c.wr(kMessageClass + s, kRoutines + 0x2000 + s);
        }
        for (std::uint32_t s = 0; s < 256; s += 4) {
            answer(kRoutines + s, 1);
            answer(kRoutines + 0x1000 + s, 0);
            answer(kRoutines + 0x2000 + s, 0);
        }
        answer(kRoutines + 136, 2);
        // A message's clone (+12) is a new heap block of the same class.
        c.handlers[kRoutines + 0x2000 + 12] = [this](const std::vector<std::uint32_t>&) {
            return message();
        };
        for (const std::uint32_t stub : {0x003FB4B0u, kSend, 0x003C9420u, 0x003C9D60u, 0x0042D910u,
                                         0x004344C0u, 0x0042D790u, 0x003FB340u})
            c.handlers[stub] = [](const std::vector<std::uint32_t>&) { return 0u; };
        c.handlers[0x0040B6D0] = [this](const std::vector<std::uint32_t>& a) {
            const auto found = objects.find(c.rd(a[1]));
            return found == objects.end() ? 0u : found->second;
        };
        c.handlers[0x0040C540] = [this](const std::vector<std::uint32_t>& a) {
            const auto found = objects.find(c.rd(a[0]));
            return found == objects.end() ? 0u : found->second;
        };
        c.wr(0x00571740, kRoot);
        c.wr(kNpc + 28, kRoot);
        c.run(0x004355D0, {0});
        c.run(0x00435F30, {0, c.key(1), 0});
    }
    void answer(std::uint32_t routine, std::uint32_t value) {
        c.handlers[routine] = [value](const std::vector<std::uint32_t>&) { return value; };
    }
    std::uint32_t message() {
        const std::uint32_t block = c.run(0x0036B180, {0, 48, 0, 0});
        c.wr(block, kMessageClass);
        return block;
    }
    std::uint32_t count(std::uint32_t address) {
        std::uint32_t n = 0;
        for (const auto& call : c.calls) n += call.first == address;
        return n;
    }
    std::uint32_t deadline_of(std::uint32_t key) {
        const std::uint32_t node = lan::map_find_unsigned(c.m, lan::kNpcDeadlineMap, key);
        return node == lan::kNpcDeadlineMap + 4 ? 0 : c.rd(node + 16);
    }
    std::uint32_t key() { return c.rd(c.key(1)); }

    NpcEngine engine;
    NpcConsole c{engine, 0};
    std::map<std::uint32_t, std::uint32_t> objects;  // key -> NPC block
};

TEST_F(NpcControl, AddCopyMsgKeepsTheFirstCopy) {
    const std::uint32_t first = message();
    const std::uint32_t second = message();
    const std::size_t blocks = c.live_blocks.size();
    c.run(0x0042D310, {c.key(1), first});
    const std::uint32_t stored = c.rd(lan::map_find_unsigned(c.m, lan::kNpcCopyMap, key()) + 16);
    c.run(0x0042D310, {c.key(1), second});
    EXPECT_EQ(c.rd(lan::map_find_unsigned(c.m, lan::kNpcCopyMap, key()) + 16), stored);
    EXPECT_EQ(c.rd(lan::kNpcCopyMap), 1u);
    // The first clone and the copy map's node stay; the second clone went.
    EXPECT_EQ(c.live_blocks.size(), blocks + 2);
    EXPECT_EQ(error_of([&] {
                  c.run(0x0042D310, {c.key(1), 0});
              }),
              "0042d310: AddCopyMsg of a null message (the original calls its +0xc through null)");

    // The stored copy goes with the next state sent to the new owner.
    objects[key()] = kNpc;
    c.run(0x0042D360, {c.key(1), 0x10002});
    EXPECT_EQ(c.rd(lan::kNpcCopyMap), 0u);
    EXPECT_EQ(count(kSend), 1u);
    EXPECT_EQ(c.live_blocks.size(), blocks);
}

TEST_F(NpcControl, ADeadlineExpiresOnceTheClockPassesIt) {
    struct Case {
        std::int32_t t;
        std::uint32_t d;
    };
    // D = t - (float)t / 16, truncated.
    for (const Case k : {Case{16000, 15000}, Case{-16, 0xFFFFFFF1u}, Case{33, 30}}) {
        c.wr(kDeadlineWord, static_cast<std::uint32_t>(k.t));
        EXPECT_EQ(lan::transfer_deadline_clock(c.m), k.d) << k.t;
    }
    c.wr(kDeadlineWord, 16000);
    c.run(0x0042D1B0, {c.key(1)});
    EXPECT_EQ(deadline_of(key()), 15000u + 45000u);
    // 45000 later the deadline is not below the clock yet.
    c.wr(kDeadlineWord, 64000);  // D = 60000
    c.run(0x0042CF30);
    EXPECT_EQ(deadline_of(key()), 60000u);
    c.wr(kDeadlineWord, 64016);  // D = 60015
    c.run(0x0042CF30);
    EXPECT_EQ(deadline_of(key()), 0u);
    EXPECT_EQ(count(0x004344C0), 0u);  // the NPC is not here: only erased

    // An NPC that is here loses its owner and is resolved again.
    objects[key()] = kNpc;
    c.run(0x00434600, {0, c.key(1), 2});
    c.run(0x0042D1B0, {c.key(1)});
    c.wr(kDeadlineWord, 200000);
    std::vector<std::uint32_t> resolved;
    c.handlers[0x0042DA30] = [&](const std::vector<std::uint32_t>& a) {
        resolved = a;
        return 0u;
    };
    c.run(0x0042CF30);
    EXPECT_EQ(c.run(0x00434440, {0, c.key(1)}), 0xFFFFFFFFu);
    EXPECT_EQ(count(0x004344C0), 1u);
    EXPECT_EQ(resolved, (std::vector<std::uint32_t>{kNpc, 0, 2}));
    EXPECT_EQ(c.rd(lan::kNpcDeadlineMap), 0u);
}

TEST_F(NpcControl, AnAcknowledgementCancelsOnTheHostAndIsSentByAClient) {
    c.wr(kDeadlineWord, 16000);
    c.run(0x0042D1B0, {c.key(1)});
    c.run(0x0042CE10, {c.key(1)});
    EXPECT_EQ(c.rd(lan::kNpcDeadlineMap), 0u);
    EXPECT_EQ(count(kSend), 0u);

    c.run(0x0042D1B0, {c.key(1)});
    c.wr(0x005721C0, 0, 1);  // now a client
    c.run(0x0042CE10, {c.key(1)});
    EXPECT_EQ(c.rd(lan::kNpcDeadlineMap), 1u);
    ASSERT_EQ(count(kSend), 1u);
}

TEST_F(NpcControl, HandOverRegistersAndActivatesForTheNewOwner) {
    c.run(0x0042E180, {kNpc, 0xFFFFFFFFu});
    EXPECT_EQ(c.rd(lan::kNpcControlMap), 1u);
    EXPECT_EQ(count(0x003C9420), 0u);
    EXPECT_EQ(count(0x003FB4B0), 0u);

    // The table owner 0 is the new owner: one activate-and-control message.
    c.run(0x00434600, {0, c.key(1), 0});
    c.run(0x0042E180, {kNpc, 0});
    EXPECT_EQ(c.rd(lan::kNpcControlMap), 1u);
    EXPECT_EQ(count(0x003FB4B0), 1u);
    EXPECT_EQ(count(0x003C9420), 1u);

    // Resolving the claim of owner 0 for client 2 on the host: the table
    // says 2, and the state goes to client 2.
    objects[key()] = kNpc;
    c.handlers[kRoutines + 144] = [this](const std::vector<std::uint32_t>&) { return message(); };
    c.run(0x0042DA30, {kNpc, 0, 2});
    EXPECT_EQ(c.run(0x00434440, {0, c.key(1)}), 2u);
    EXPECT_EQ(count(kSend), 1u);

    c.run(0x0042DF20, {c.key(1)});
    EXPECT_EQ(c.rd(lan::kNpcControlMap), 0u);
}

// Client 2 runs the NPC and the host claims it for client 1: the claim
// tells client 2 with the take-over notice, which goes out only where its
// class has a pack routine. Without one the NPC stays with client 2 and
// nothing is sent (the old claim called console address 0 and ended the
// level); with one the owner changes and the notice is sent.
TEST_F(NpcControl, ANpcAnotherConsoleRunsIsClaimedOnlyWhereTheTakeOverNoticePacks) {
    c.run(0x0042E180, {kNpc, 0xFFFFFFFFu});
    c.run(0x00434600, {0, c.key(1), 2});
    objects[key()] = kNpc;
    struct Case {
        std::uint32_t pack;
        std::uint32_t owner;
        std::uint32_t sends;
    };
    for (const Case k : {Case{0, 2, 0}, Case{kRoutines + 0x3000, 1, 1}}) {
        SCOPED_TRACE(k.pack);
        c.wr(0x004E0F30, k.pack);
        c.calls.clear();
        c.run(0x0042DA30, {kNpc, 2, 1});
        EXPECT_EQ(c.run(0x00434440, {0, c.key(1)}), k.owner);
        EXPECT_EQ(count(kSend), k.sends);
    }
}

TEST_F(NpcControl, PendingActivationsDropRecordsWhoseKeyChanged) {
    // Registered while the NPC had key 1; its key then changed.
    ASSERT_EQ(lan::register_global_map_entry(c.m, c, kNpc), 1u);
    c.wr(kNpc + 12, c.rd(c.key(9)));
    const std::size_t before = c.calls.size();
    c.run(0x0042EB20);
    EXPECT_EQ(c.rd(lan::kNpcActivationMap), 0u);
    for (std::size_t i = before; i < c.calls.size(); ++i)
        EXPECT_NE(c.calls[i].first, kRoutines + 0x1000 + 32u);

    // A record of an NPC under network control whose control arrived: it
    // is activated and dropped.
    c.wr(kNpc + 12, c.rd(c.key(1)));
    ASSERT_EQ(lan::register_global_map_entry(c.m, c, kNpc), 1u);
    c.run(0x0042EB20);
    EXPECT_EQ(count(kRoutines + 0x1000 + 32), 1u);
    EXPECT_EQ(c.rd(lan::kNpcActivationMap), 0u);
}

TEST_F(NpcControl, TheHostRefusesToSendTheStateOfAnAbsentNpc) {
    EXPECT_EQ(error_of([&] {
                  c.run(0x0042D360, {c.key(1), 1});
              }),
              "0042d360: the host's message for an object that is not here (the original reads "
              "its controller through null)");
    c.wr(lan::kNpcShortValueMap, 1);
    EXPECT_EQ(error_of([&] { c.run(0x0042E6D0); }),
              "0042e6d0: a nonempty short-value map 0x005826c0 is not ported");
}

}  // namespace lan_npc_control_test
