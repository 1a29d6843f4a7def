// The NPC AI host's transfer step for one NPC: when it does nothing, when
// it refuses, and the owner's hand-over of its NPC to another client.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"

#include "error_text.h"
#include "lan_net_humans.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lan_npc_transfer_requests_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::test::error_of;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kKey = 0x0A000001;
// The table routines take the address of a key, not the key itself, so SetUp writes kKey to this
// word and passes the address on.
constexpr std::uint32_t kKeys = 0x00700000;
constexpr std::uint32_t kPendingCopies = 0x005826E0;

class TransferRequests : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    // The case loop below calls this again for each case, so it has to rebuild everything a case
    // may change: the core, the two flags, the hooks and the NPC's table entry.
    void SetUp() override {
        library.local_index = 2;  // the slot the engine gives this console too
        build_with(lan::lan_translated_routines());
        core->object_manager().register_npc(kKey, 0);
        block = core->object_manager().npc_blocks.at(kKey);
        controller = block + 0x3800;
        // Both flags start set, which is the hosting console in a network game. The "outside a
        // network game" case clears the first and the "a client console" case clears the second.
        wr(0x005721C8, 1, 1);
        wr(0x005721C0, 1, 1);
        core->humans().local_human_bound = true;
        // One marked byte is enough, because these tests look at the message count and not at the
        // payload. What matters is that the hook is there: without it the hand-over refuses.
        core->npc_transfer().copy_fill_hook = [](std::uint32_t, lan::LanNpcTransfer::NpcCopyPayload payload) {
            payload[0] = 0x5A;
        };
        core->npc_transfer().copy_restore_hook = [](std::uint32_t, lan::LanNpcTransfer::NpcCopyView) {};
        core->npc_transfer().authored_npc_swap_hook = [](const tovik::lan::NpcControl&) {};
        // This console (client 2) owns the NPC and its player stands beside
        // it; client 1's player has it in its terrain too.
        tovik::lan::RemoteHuman human;
        human.key = 0x02000001;
        human.block = 0x00690000;
        wr(human.block + 0x0C, human.key);
        core->humans().remote_humans.push_back(human);
        wr(kKeys, kKey);
        // Adding the entry for client 2 doesn't make that client its owner; the second call sets
        // the owner. Without it the entry would have no owner and this console would have no NPC
        // to hand on.
        call(0x00435F30, {0, kKeys, 2});
        call(0x00434600, {0, kKeys, 2});
        call(0x0015B220, {controller, 1, 1});
        call(0x0015B220, {controller, 2, 1});
        // The call returns the address of the NPC's table entry, which has one byte per client in
        // each of two groups. Client 1 ends up active and in terrain, client 2 only active, so
        // client 1 is the one candidate for the hand-over.
        const std::uint32_t info = call(0x004361C0, {block + 0x0C, 0});
        for (std::uint32_t c = 0; c < 4; ++c) {
            wr(info + 0x06 + c, c == 1 || c == 2 ? 1 : 0, 1);  // active
            wr(info + 0x0A + c, c == 1 ? 1 : 0, 1);            // in terrain
        }
    }
    std::uint32_t call(std::uint32_t address, Words args) {
        return core->call(core->memory, address, args);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    std::uint32_t block = 0;
    std::uint32_t controller = 0;
};

TEST_F(TransferRequests, WhenTheStepDoesNothingOrRefuses) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::uint32_t key;
        const char* error;  // none: the step runs without a line
    };
    // The setups capture this, not the block's address, so they act on the block and core that the
    // SetUp call just before them has built.
    const Case cases[] = {
        {"a key the registry lacks", [] {}, 0x0A000009, nullptr},
        {"a block without a controller", [this] { wr(block + 0x58, 0); }, kKey, nullptr},
        {"a client console", [this] { wr(0x005721C0, 0, 1); }, kKey, nullptr},
        {"outside a network game", [this] { wr(0x005721C8, 0, 1); }, kKey, nullptr},
        {"too early to hand it on", [] {}, kKey, nullptr},
        {"the background load pump", [this] { core->start_load_pump(); }, kKey,
         "LAN 0015a440 during the background load pump"},
        {"a hand-over without the play's AI state",
         [this] { core->npc_transfer().copy_fill_hook = nullptr; }, kKey,
         "unhosted(0x00148b50): the NPC copy message's payload without the play's NPC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.setup();
        const std::uint32_t sp = core->stack_pointer;
        core->log_lines.clear();
        // Only the timing case gets the short step. The others use 2.5, which is long enough for a
        // hand-over in the next test, so they stop for their own reason and not for lack of time.
        const float step = std::string(c.what) == "too early to hand it on" ? 1.0f : 2.5f;
        const std::string error = error_of([&] { core->npc_control().run_npc_transfer_requests(c.key, step); });
        // The pump has to be stopped before the next round, which builds a new core in SetUp.
        if (core->load_pump_running()) core->stop_load_pump();
        EXPECT_EQ(error, c.error ? c.error : "");
        // This holds after a refusal too: a step that throws must still give back the stack it
        // took.
        EXPECT_EQ(core->stack_pointer, sp);
        EXPECT_TRUE(core->log_lines.empty() || c.error != nullptr);
        // Even the hand-over that fails for want of the AI state must leave no copy pending and no
        // request counted.
        EXPECT_EQ(rd(kPendingCopies), 0u);
        EXPECT_EQ(core->transfer_request_count(), 0u);
    }
}

TEST_F(TransferRequests, TheOwnerHandsItsNpcToAClientThatHasItInItsTerrain) {
    core->log_lines.clear();
    const std::uint32_t sp = core->stack_pointer;
    core->npc_control().run_npc_transfer_requests(kKey, 2.5f);
    EXPECT_EQ(core->stack_pointer, sp);
    // One copy of the AI state waits for the client, which is asked to
    // take the NPC.
    EXPECT_EQ(rd(kPendingCopies), 1u);
    EXPECT_EQ(core->npc_transfer().copy_messages, 1u);
    // The message is built before the step reports its counts, so the lines come in this order.
    // The message's address is written out, so anything that moves messages in memory changes this
    // text.
    const std::vector<std::string> lines = {
        "00158350: cNetCopyMsg 0x01d00960 for +c 0x0a000001 (00148b50 by the play)",
        "0015a440: NPC +c 0x0a000001: pending copies 1, TransferRequests 0"};
    EXPECT_EQ(core->log_lines, lines);
    // The time in the terrain starts again: the next step asks nothing.
    core->log_lines.clear();
    // If the time were not reset, 2.5 + 0.5 = 3.0 would be past the point where the first step
    // handed over, and a second copy would be made.
    core->npc_control().run_npc_transfer_requests(kKey, 0.5f);
    EXPECT_TRUE(core->log_lines.empty());
    EXPECT_EQ(core->npc_transfer().copy_messages, 1u);
}

}  // namespace lan_npc_transfer_requests_test
