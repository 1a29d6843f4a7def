/*
 * Checks the port's unlock cheat by building string pools, registries and agent records by hand,
 * running the unlock functions on them and reading the record back as a set of bit numbers. The
 * cases go from one pool key, to one bit, to the weapon list, to a whole unlock run. A refused bit
 * surfaces as an error text caught by error_of, and the record is read again afterwards to see
 * what had been written before the refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "port_unlocks.h"

namespace port_unlocks_test {

using tovik::test::error_of;

// Copies exactly size bytes and no terminator, which lets a test build a sixteen-character key.
// The copy is unchecked, so size must not exceed the entry's key array.
tovik::StringPoolEntry key(const char* text, std::size_t size) {
    tovik::StringPoolEntry entry;
    std::memcpy(entry.key.data(), text, size);
    return entry;
}

tovik::StringPoolEntry key(const char* text) {
    return key(text, std::strlen(text));
}

// Bit n lives in byte 0xB08 + n / 8, lowest bit first: bit 30 is bit 6 of byte 0xB0B. The 576 bits
// fill 72 bytes, 0xB08 to 0xB4F.
std::set<std::uint32_t> unlock_bits(const tovik::AgentData& record) {
    std::set<std::uint32_t> bits;
    for (std::uint32_t n = 0; n < 576; ++n)
        if ((record.record[0xB08 + n / 8] >> (n % 8)) & 1) bits.insert(n);
    return bits;
}

TEST(PortUnlockKey, OnlyAKeyThePoolAnswersWithTheSameIndexNamesARegistration) {
    tovik::StringPool pool;
    pool.entries = {key("lvla"),     key("lvla"), key(""), key("sixteen-chars-xx", 16),
                    key("tab\tkey"), key("medal")};
    struct Case {
        std::int32_t index;
        std::optional<std::string> key;
    };
    for (const Case& c : {Case{0, "lvla"}, Case{1, std::nullopt} /* the pool answers 0 */,
                          Case{2, std::nullopt}, Case{3, std::nullopt}, Case{4, std::nullopt},
                          Case{5, "medal"}, Case{6, std::nullopt}, Case{-1, std::nullopt}})
        EXPECT_EQ(tovik::port_unlock_key(pool, c.index), c.key) << c.index;
}

// Bit 575 is byte 71 of the field, 0xB08 + 71 = 0xB4F, and bit 7 there, hence 0x80.
TEST(PortUnlockBits, TheLastBitBeforeTheRankWordIs575) {
    tovik::AgentData record;
    tovik::set_port_unlock_bit(record, 0);
    tovik::set_port_unlock_bit(record, 575);
    EXPECT_EQ(record.record[0xB08], 1);
    EXPECT_EQ(record.record[0xB4F], 0x80);
    for (const std::uint32_t bit : {576U, 0xFFFFFFFFU})
        EXPECT_EQ(error_of([&] { tovik::set_port_unlock_bit(record, bit); }),
                  "port cheat: an unlock bit past +b4f");
    EXPECT_EQ(record.record[0xB50], 0);  // the rank word is untouched
}

TEST(PortUnlockWeapons, AFailingBitKeepsTheBitsBeforeIt) {
    tovik::ProfileAwards awards;
    // The second field is the unlock bit. The third row's 576 is refused, so row four's 41 is not
    // reached, while 6 and 40 stay set: nothing is rolled back.
    awards.registries.weapons = {{-1, 6, 0}, {-1, 40, 1}, {-1, 576, 2}, {-1, 41, 3}};
    tovik::AgentData record;
    EXPECT_EQ(error_of([&] { tovik::port_unlock_weapons(record, awards); }),
              "port cheat: an unlock bit past +b4f");
    EXPECT_EQ(unlock_bits(record), (std::set<std::uint32_t>{6, 40}));
}

// Two levels (one named by a pool key, one by no key at all), a
// weapon, two parts and a medal whose second and third requirements are
// pool keys.
tovik::ProfileAwards every_kind() {
    tovik::ProfileAwards awards;
    awards.pool.entries = {key("lvla"), key("gun"), key("req0"), key("req1"), key("req1")};
    awards.weapon_names = {"gun"};
    awards.registries.weapons = {{1, 30, 0}};
    awards.registries.levels = {{0, 100, -1, 0, 0}, {-1, 120, -1, 0, 0}};
    tovik::AwardListRow medal;
    medal.name_key = -1;
    medal.second_key = 3;  // req1, then index 4 (a repeated key), then 5 (past the pool)
    medal.third_value = 3;
    awards.registries.award_lists[2] = {medal};
    awards.parts = {{"hat", 1}, {"coat", 2}};
    return awards;
}

TEST(PortUnlockAll, UnlocksEveryKindAndClearsTheLevelLock) {
    const tovik::ProfileAwards awards = every_kind();
    tovik::AgentData record;
    tovik::AgentLoadState state;
    record.initialize(state, awards.registries);
    bool level_lock = true;
    tovik::port_unlock_all(record, state, awards, level_lock);
    EXPECT_EQ(unlock_bits(record), (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 30, 100, 120}));
    EXPECT_EQ(state.parts, (std::vector<std::int32_t>{0, 1}));
    ASSERT_EQ(state.award_lists[2].size(), 1U);
    // Of the pool indexes 3, 4 and 5 that the medal asks for, 3 alone is answered with its own
    // index, so the first requirement is met and the other two stay 0.
    EXPECT_EQ(state.award_lists[2][0].requirements, (std::vector<std::uint8_t>{1, 0, 0}));
    EXPECT_FALSE(level_lock);

    // A level bit past the record stops the run with the lock kept.
    tovik::ProfileAwards broken = every_kind();
    broken.registries.levels.push_back({-1, 576, -1, 0, 0});
    tovik::AgentData other;
    tovik::AgentLoadState other_state;
    other.initialize(other_state, broken.registries);
    level_lock = true;
    EXPECT_EQ(error_of([&] { tovik::port_unlock_all(other, other_state, broken, level_lock); }),
              "port cheat: an unlock bit past +b4f");
    // The weapon's bit 30 is missing, so levels are unlocked before weapons, and the lock flag is
    // cleared at some point after the levels.
    EXPECT_EQ(unlock_bits(other), (std::set<std::uint32_t>{100, 120}));
    EXPECT_TRUE(level_lock);
}

}  // namespace port_unlocks_test
