/*
 * Runs the translated routines of a 44-byte message by console address through LanNetCore::call:
 * copying, destroying and packing it. The base destructor is replaced by a recorder, so a test can
 * tell from destroyed_bases whether destruction reached the base and for which block.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_c_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lan_local_timer_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;

std::vector<std::uint32_t> destroyed_bases;

// Returns 0, so the message address that the destroying routine answers with cannot have come from
// here.
std::uint32_t record_base_destructor(LevelLoadMemory&, LevelLoadHost&,
                                     std::span<const std::uint32_t> w) {
    destroyed_bases.push_back(w[0]);
    return 0;
}

class LocalTimerMessage : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build();
        // The list is shared by the whole namespace, so entries of an earlier test would upset the
        // count checked below.
        destroyed_bases.clear();
        core->bind_routine("tovik::lan::destroy_message", record_base_destructor);
    }
    std::uint32_t run(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
};

TEST_F(LocalTimerMessage, ACopyKeepsEveryBaseWordButTheClass) {
    auto& m = core->memory;
    const std::uint32_t source = core->c_library().heap_allocate(44);
    m.write(source, 4, 0x12345678);  // whatever class the source has
    // Each word gets its own value, 12 at offset 4 up to 84 at 0x1C, so a skipped or swapped word
    // shows.
    for (std::uint32_t offset = 4; offset <= 0x1C; offset += 4) m.write(source + offset, 4, offset * 3);
    m.write(source + 0x20, 1, 0xA5);
    m.write(source + 0x24, 4, 258);
    m.write(source + 0x28, 4, 5);
    m.write(0x00533880, 1, 1);
    // Read before the call because the copy must leave this word as it found it, whatever its
    // value.
    const std::uint32_t depth = m.read(0x00533888, 4);
    const std::uint32_t copy = run(0x002699F0, {source});
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, source);
    EXPECT_EQ(m.read(copy, 4), 0x004DCB90u);
    for (std::uint32_t offset = 4; offset <= 0x1C; offset += 4)
        EXPECT_EQ(m.read(copy + offset, 4), offset * 3);
    EXPECT_EQ(m.read(copy + 0x20, 1), 0xA5u);
    EXPECT_EQ(m.read(copy + 0x24, 4), 258u);
    EXPECT_EQ(m.read(copy + 0x28, 4), 5u);
    EXPECT_EQ(m.read(0x00533888, 4), depth);
    EXPECT_EQ(core->c_library().heap_allocated.at(copy), 48u);
}

TEST_F(LocalTimerMessage, OnlyAPositiveFlagFreesTheDestroyedMessage) {
    struct Case {
        std::uint32_t flag;
        bool freed;
    };
    // The flag counts as a signed 16-bit value: 0xFFFFFFFF is -1, and 0x00010000 has a zero low
    // half, so neither frees.
    const Case cases[] = {{0, false}, {0xFFFFFFFF, false}, {0x00010000, false}, {1, true}};
    for (const Case& c : cases) {
        const std::uint32_t message = core->c_library().heap_allocate(44);
        EXPECT_EQ(run(0x00267980, {message, c.flag}), message);
        EXPECT_EQ(core->memory.read(message, 4), 0x004DCF10u);
        EXPECT_EQ(destroyed_bases.back(), message);
        EXPECT_EQ(!core->c_library().heap_allocated.contains(message), c.freed) << c.flag;
    }
    // A null message returns 0 without reaching the base destructor, so the count stays at one per
    // case.
    EXPECT_EQ(run(0x00267980, {0, 1}), 0u);
    EXPECT_EQ(destroyed_bases.size(), 4u);
}

TEST_F(LocalTimerMessage, PackingWritesBothWordsLowestByteFirst) {
    auto& m = core->memory;
    const std::uint32_t message = core->c_library().heap_allocate(44);
    m.write(message + 0x24, 4, 258);
    m.write(message + 0x28, 4, 5);
    const std::uint32_t stream = 0x01E10000;
    // This word is the write cursor; packing two 4-byte words moves it on by 8.
    m.write(0x005061D0, 4, stream);
    run(0x00269880, {message});
    const std::uint8_t expected[] = {0x02, 0x01, 0, 0, 0x05, 0, 0, 0};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(m.read(stream + i, 1), expected[i]) << i;
    EXPECT_EQ(m.read(0x005061D0, 4), stream + 8);
}

}  // namespace lan_local_timer_test
