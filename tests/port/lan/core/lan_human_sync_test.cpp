/*
 * Exercises the routines that carry a human's state through its network record, using raw words in
 * the core's memory and a host that logs the calls it forwards. The fixture lays out a human,
 * controller, inventory and record, and stubs the console routines the synchronisation reaches. A
 * sync on the controlling side is checked by reading the record, and one on a mirror by the
 * human's fields and the logged calls. Further tests cover taking up a parked record, departure,
 * and the setters that write through addresses cached in the controls block.
 */
#include "human_sync.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"
#include "player_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <vector>

namespace lan_human_sync_test {

using tovik::lan::test::ForwardingHost;
namespace lan = tovik::lan;

constexpr std::uint32_t kHuman = 0x00600000;
constexpr std::uint32_t kHumanClass = 0x00640000;
constexpr std::uint32_t kRecord = 0x00641000;
constexpr std::uint32_t kController = 0x00642000;
constexpr std::uint32_t kControllerClass = 0x00643000;
constexpr std::uint32_t kInventory = 0x00644000;
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kKey = 0x02050001;  // owned by client 1
constexpr std::uint32_t kDeparted = 0x00700084;
constexpr std::uint32_t kOwned = 0x00700088;
constexpr std::uint32_t kDying = 0x00700092;

// Floats are stored in the core's memory as their 32-bit patterns, so expected values are compared
// as words, with no rounding tolerance.
std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// The host is built on the core that BuiltCore holds. As a member of the derived class it is
// destroyed before that base, so its reference to the core stays valid.
class HumanSync : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        host = std::make_unique<ForwardingHost>(*core);
        // The handler address spells the decimal entry offset in hex digits: 84 + (84 / 10) * 6 =
        // 132 = 0x84, giving 0x00700084. This is how the three entries land on kDeparted, kOwned
        // and kDying.
        for (const std::uint32_t entry : {84u, 88u, 92u}) {
            word(kControllerClass + entry, 0x00700000 + entry + (entry / 10) * 6);
            host->handlers[0x00700000 + entry + (entry / 10) * 6] =
                [this, entry](const std::vector<std::uint32_t>&) { return answers[entry]; };
        }
        // Stubbed to return 0, so that a call to one of them has no effect beyond its entry in the
        // host's log.
        for (const std::uint32_t a : {0x003CC990u, 0x003C9420u, 0x001439B0u, 0x002EC3C8u})
            host->handlers[a] = [](const std::vector<std::uint32_t>&) { return 0u; };
        // The weapon step as a host without a held-weapon callback runs it:
        // the console's own item selection.
        host->handlers[0x001B2D20] = [this](const std::vector<std::uint32_t>& a) {
            lan::sync_human_weapon(core->memory, *host, a.at(0), {});
            return 0u;
        };
        word(kController, kControllerClass);
        word(kHuman, kHumanClass);
        word(kHuman + 12, kKey);
        word(kHuman + 88, kController);
        word(kHuman + 13604, kInventory);
        word(kHuman + 13700, kRecord);
        // Slot 1 being current makes the word at +24 the current item, 44, which the first test
        // expects in the record.
        core->memory.write(kInventory + 132, 1, 1);  // slot 1 current
        word(kInventory + 24, 44);
        core->memory.write(0x005721C8, 1, 1);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    // The value comes before the size here, the reverse of memory.write; a swapped pair would
    // still compile.
    void word(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    void sync() { lan::sync_human_state(core->memory, *host, kHuman, kFrame); }
    // Returns the argument lists of the logged calls to one address, in call order. The log grows
    // until a test clears it, so a count covers everything since the last clear.
    std::vector<std::vector<std::uint32_t>> calls_to(std::uint32_t address) {
        std::vector<std::vector<std::uint32_t>> found;
        for (const auto& c : host->calls)
            if (c.first == address) found.push_back(c.second);
        return found;
    }
    std::unique_ptr<ForwardingHost> host;
    // Read with operator[], so an entry no test has set answers 0.
    std::map<std::uint32_t, std::uint32_t> answers;
};

TEST_F(HumanSync, TheControllingConsoleWritesAndMirrorsRead) {
    core->memory.write(0x005721C8, 1, 0);
    sync();
    EXPECT_TRUE(host->calls.empty());  // outside a network game nothing
    core->memory.write(0x005721C8, 1, 1);

    // Controlled here: health, stance and current weapon into the record.
    word(kHuman + 20, 1, 1);
    // The fraction is dropped on the way into the record: 35.7 arrives as 35.0.
    word(kHuman + 64, bits(35.7f));
    word(kHuman + 13221, 9, 1);
    sync();
    EXPECT_EQ(rd(kRecord + 56), bits(35.0f));
    EXPECT_EQ(rd(kRecord + 53, 1), 9u);
    EXPECT_EQ(rd(kRecord + 34, 2), 44u);
    EXPECT_TRUE(calls_to(0x003C9420).empty());

    // A mirror: health 0 in the record against 35 here.
    struct Case {
        std::uint32_t dying;
        bool applied;
    };
    // Zero health is applied only while entry 92 answers 0. The stub leaves the human's own health
    // at 35.7, so the second pass starts from the same difference and only the answer decides.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        word(kHuman + 20, 0, 1);
        word(kRecord + 56, bits(0.0f));
        answers[92] = c.dying;
        // Without this the second pass would also count the call logged by the first.
        host->calls.clear();
        sync();
        EXPECT_EQ(calls_to(0x003CC990).size(), c.applied ? 1u : 0u) << c.dying;
        if (c.applied) {
            EXPECT_EQ(calls_to(0x003CC990)[0], (std::vector<std::uint32_t>{kHuman, 0, 1}));
        }
    }
    answers[92] = 0;
    // The record's flags: bits 0, 1 into the flags word, 2, 3, 5 into the
    // state bytes, the stance kind into bits 30-31; bit 6 as action 67.
    word(kHuman + 12872, 0xFFFFFFFF);
    // 0x6D is 0110 1101, so bit 1 is clear. Starting from all ones, the flags word keeps bit 0 and
    // loses bit 1, and stance 11 gives kind 1 in bits 30-31, hence 0x7FFFFFFD.
    word(kRecord + 80, 0x6D, 1);  // bits 0, 2, 3, 5, 6
    word(kRecord + 81, 11, 1);
    word(kRecord + 34, 7, 2);  // the controlling console took item 7
    host->calls.clear();
    std::vector<std::uint32_t> posted;
    // The log keeps only the arguments, and the first is the address of a message, so its fields
    // are copied out while the call is running.
    host->handlers[0x003C9420] = [&](const std::vector<std::uint32_t>& a) {
        posted = {rd(a.at(0) + 36), rd(a.at(0) + 40, 1), rd(a.at(0)), rd(a.at(0) + 44, 1), a.at(1),
                  a.at(2)};
        return 1u;
    };
    sync();
    EXPECT_EQ(rd(kHuman + 12872), 0x7FFFFFFDu);
    EXPECT_EQ(rd(kHuman + 12723, 1), 1u);
    EXPECT_EQ(rd(kHuman + 12724, 1), 1u);
    EXPECT_EQ(rd(kHuman + 12725, 1), 1u);
    EXPECT_EQ(posted, (std::vector<std::uint32_t>{67, 1, 0x004D9320, 0, kHuman, 1}));
    // The weapon step runs once, through the dispatch, and selects the item.
    EXPECT_EQ(calls_to(0x001B2D20), (std::vector<std::vector<std::uint32_t>>{{kHuman}}));
    // The inventory's current item is still 44 while the record names 7; that difference is what
    // leads to the selection.
    ASSERT_EQ(calls_to(0x001439B0).size(), 1u);
    EXPECT_EQ(calls_to(0x001439B0)[0], (std::vector<std::uint32_t>{kInventory, 7}));
}

TEST_F(HumanSync, AMirrorTakesItsParkedRecordAndLeavesOnlyWhenItsClientLeft) {
    word(kHuman + 13700, 0);
    core->memory.write(0x005721C8, 1, 1);
    // Park the record as the created callback does.
    host->handlers[0x002EB650] = [this](const std::vector<std::uint32_t>& a) {
        // The result goes back through the address in the first argument; the record is then
        // reached through the word at +28 of that object.
        word(a.at(0), 0x00645000);
        return 0u;
    };
    word(0x00645000 + 28, kRecord);
    word(kRecord + 44, kKey);
    host->handlers[0x0040C540] = [](const std::vector<std::uint32_t>&) { return 0u; };
    word(kRecord + 34, 0xFFFF, 2);
    // Nothing is parked yet, so the human's record pointer stays 0.
    lan::sync_human_weapon(core->memory, *host, kHuman, {});
    EXPECT_EQ(rd(kHuman + 13700), 0u);
    lan::net_human_created(core->memory, *host, 1, 7, kFrame);
    // The human's creation binds it under its key; the record stays parked.
    core->call(core->memory, 0x003FB650, std::vector<std::uint32_t>{kKey, 1, kHuman});
    std::vector<std::uint32_t> hooked;
    // Now that the human is bound under the key the record carries, the same step finds the parked
    // record and caches it at +13700.
    lan::sync_human_weapon(core->memory, *host, kHuman,
                           [&](std::uint32_t inventory, std::uint32_t wanted) {
                               hooked = {inventory, wanted};
                           });
    EXPECT_EQ(rd(kHuman + 13700), kRecord);
    // The 16-bit 0xFFFF in the record reaches the callback widened to 0xFFFFFFFF, so no item does
    // not read as item 65535.
    EXPECT_EQ(hooked, (std::vector<std::uint32_t>{kInventory, 0xFFFFFFFF}));

    // The departure: a controller that reports it is not enough.
    answers[84] = 1;
    EXPECT_EQ(lan::remove_departed_human(core->memory, *host, kHuman, kFrame), 0u);
    // A key without an owner byte has no departure byte to read.
    word(kHuman + 12, 0x00050001);
    word(0x00572417, 1, 1);
    EXPECT_EQ(lan::remove_departed_human(core->memory, *host, kHuman, kFrame), 0u);
}

TEST_F(HumanSync, TheLocalPlayersSettersWriteThroughTheCachedRecords) {
    constexpr std::uint32_t controls = 0x00646000;
    word(controls + 316, 0);
    word(controls + 320, 0);
    // Slot 6 counts as no current slot, so 0xFFFF is published even though slot 1 still holds item
    // 44.
    core->memory.write(kInventory + 132, 1, 6);  // no current slot
    lan::state_publish_current_weapon(core->memory, controls, kHuman);
    EXPECT_EQ(rd(kRecord + 34, 2), 0xFFFFu);
    EXPECT_EQ(rd(controls + 316), kRecord + 28);
    // The request counter is 16 bits wide, so one more request after 0xFFFF gives 0.
    word(kRecord + 28, 0xFFFF, 2);
    lan::state_count_weapon_request(core->memory, controls, kHuman);
    EXPECT_EQ(rd(kRecord + 28, 2), 0u);  // wraps
    const float position[] = {1.0f, 2.0f, 3.0f};
    for (std::uint32_t i = 0; i < 3; ++i) word(0x00647000 + 4 * i, bits(position[i]));
    lan::state_set_position_target(core->memory, controls, kHuman, 0x00647000);
    EXPECT_EQ(rd(kRecord, 1), 1u);
    EXPECT_EQ(rd(kRecord + 20), bits(2.0f));
    word(0x00648000, 0x00090001);
    // The object's key is read through the pointer, and the last argument is cut to its low byte:
    // 0x1FF is stored as 0xFF.
    lan::state_set_object_target(core->memory, controls, kHuman, 5, 0x00648000, 0x1FF);
    EXPECT_EQ(rd(kRecord + 8), 0x00090001u);
    EXPECT_EQ(rd(kRecord + 12, 1), 0xFFu);
    lan::state_set_weapon_flag(core->memory, controls, kHuman, 1);
    EXPECT_EQ(rd(kRecord + 33, 1), 1u);
    // This byte was 1 after the position target, so the later setters must have replaced that
    // value.
    EXPECT_EQ(rd(kRecord, 1), 0u);
    // Without a record nothing is written.
    word(kHuman + 13700, 0);
    // The cached addresses are cleared along with the human's pointer, because +316 still holds
    // kRecord + 28 from the earlier calls.
    word(controls + 316, 0);
    word(controls + 320, 0);
    lan::state_set_position_target(core->memory, controls, kHuman, 0x00647000);
    EXPECT_EQ(rd(controls + 320), 0u);
}

}  // namespace lan_human_sync_test
