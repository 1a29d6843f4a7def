/*
 * Feeds counters, rating bytes and award bytes to tovik::build_online_stats_record and checks the
 * bytes of the record it fills. The builder pulls counters through a callback, which the tests
 * supply from short lists or from the model's table. The model comparison needs
 * TOVIK_HAVE_ONLINE_STATS_MODEL; the other test works out its expected values by hand.
 */
#include "online_stats_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "online_stats_model.h"

namespace online_stats_record_test {
using tovik::OnlineStatsRecord;
using tovik::OnlineStatsSource;

// The list is copied into the closure, which outlives this call. An index that is not listed reads
// as 0, so a case names just the counters it needs.
std::function<std::uint32_t(int)> counters_of(std::vector<std::pair<int, std::uint32_t>> set) {
    return [set](int index) {
        for (const auto& [i, v] : set) {
            if (i == index) return v;
        }
        return 0u;
    };
}

#ifdef TOVIK_HAVE_ONLINE_STATS_MODEL
TEST(OnlineStatsRecord, MatchesThePythonModel) {
    // An empty table would pass the loop without checking anything.
    ASSERT_EQ(tovik::test::kOnlineStatsModel.size(), 4u);
    for (const auto& c : tovik::test::kOnlineStatsModel) {
        OnlineStatsRecord record = c.initial;
        OnlineStatsSource source;
        source.rank = c.rank;
        source.statistic = [&](int i) {
            return i >= 0 && i < 31 ? c.counters[static_cast<std::size_t>(i)] : 0u;
        };
        source.rating_bytes = c.ratings;
        source.award_bytes = c.awards;
        source.profile_block = c.block;
        tovik::build_online_stats_record(record, source);
        EXPECT_EQ(record, c.expected) << c.name;
    }
}
#endif

TEST(OnlineStatsRecord, PercentagesAndFlags) {
    struct Case {
        std::vector<std::pair<int, std::uint32_t>> counters;
        std::uint8_t byte2;
    };
    // Byte 2 is the low byte of counter 12 as a percentage of counter 11: 3 of 4 is 75, while 3 of
    // 1 is 300 = 0x12C and is stored as 0x2C = 44.
    const Case cases[] = {
        {{{12, 3}, {11, 4}}, 75},
        {{{12, 5}, {11, 0}}, 0xFF},  // 2147483647 cut to its low byte
        {{{12, 0}, {11, 9}}, 0},
        {{{12, 3}, {11, 1}}, 44},             // 300
        {{{12, 0xFFFFFFFF}, {11, 0}}, 0x00},  // -1 over 0: INT32_MIN
    };
    for (const auto& c : cases) {
        OnlineStatsRecord record{};
        OnlineStatsSource source;
        source.statistic = counters_of(c.counters);
        tovik::build_online_stats_record(record, source);
        EXPECT_EQ(record[0], 11);
        EXPECT_EQ(record[2], c.byte2) << c.counters[0].second;
    }
    EXPECT_EQ(tovik::stat_percent(counters_of({{12, 0xFFFFFFFF}, {11, 0}}), 12, 11), INT32_MIN);
    EXPECT_EQ(tovik::stat_percent(counters_of({{12, 0x7FFFFFFF}, {11, 1}}), 12, 11), INT32_MAX);

    OnlineStatsRecord record{};
    std::vector<std::uint8_t> ratings(30, 1);
    std::vector<std::uint8_t> awards(12, 1);
    OnlineStatsSource source;
    source.statistic = counters_of({});
    source.rating_bytes = ratings;
    source.award_bytes = awards;
    tovik::build_online_stats_record(record, source);
    EXPECT_EQ(record[36] | record[37] << 8 | record[38] << 16 |
                  static_cast<std::uint32_t>(record[39]) << 24,
              0xFFFFFFFFu);
    // The source views ratings, so the builder sees the new values without another assignment. The
    // record still has its flag bits set from the build above, so reading 0 shows that they are
    // cleared and not just added to. Byte 39 is left out because the awards are still 1.
    ratings.assign(30, 0);
    ratings[24] = 1;  // beyond the 24 rating bits
    tovik::build_online_stats_record(record, source);
    EXPECT_EQ(record[36] | record[37] << 8 | record[38] << 16, 0);

    source.statistic = nullptr;
    EXPECT_EQ(tovik::test::error_of([&] { tovik::build_online_stats_record(record, source); }),
              "Online stats record: the source has no statistic reader.");
}

}  // namespace online_stats_record_test
