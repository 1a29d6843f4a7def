#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent_data_codec.h"
#include "error_text.h"

namespace agent_data_codec_test {

using tovik::AgentData;
using tovik::AgentLoadState;
using tovik::decode_agent_data;
using tovik::encode_agent_data;
using tovik::test::error_of;

// An agent with `levels` level records, statistics i * 3 and the name.
struct Agent {
    AgentData record;
    AgentLoadState state;
    Agent(std::size_t levels, const std::string& name) {
        state.level_records.resize(levels);
        for (std::size_t i = 0; i < levels; ++i)
            state.level_records[i].best_time_mode0 = static_cast<std::int32_t>(100 + i);
        record.set_word(200, static_cast<std::int32_t>(levels));
        for (int i = 0; i < 31; ++i) record.set_word(8 + 4 * static_cast<std::size_t>(i), i * 3);
        record.set_word(132, 0x11);
        record.set_word(212, 0x42c80000);
        record.record[2932] = 1;
        std::memcpy(record.record.data() + 2220, name.data(), name.size());
    }
};

std::string codec(const std::string& reason) {
    return "AgentData network codec: " + reason;
}

TEST(AgentDataCodec, StatisticsAndFullPacketsRoundTrip) {
    const Agent agent(12, "Hawke");
    const auto stats = encode_agent_data(2, 1, 0, agent.record, agent.state);
    ASSERT_EQ(stats.size(), 71u);
    const auto short_update = decode_agent_data(stats, 12);
    EXPECT_EQ(short_update.client, 2);
    EXPECT_EQ(short_update.statistics_14_to_30[0], 42);
    EXPECT_EQ(short_update.statistics_14_to_30[16], 90);
    auto longer = stats;
    longer.push_back(0);
    EXPECT_EQ(error_of([&] { decode_agent_data(longer, 12); }), codec("trailing packet bytes"));
    EXPECT_EQ(error_of([&] { decode_agent_data(std::span(stats).first(70), 12); }),
              codec("truncated packet"));

    const auto full = encode_agent_data(3, 0, 1, agent.record, agent.state);
    ASSERT_EQ(full.size(), 220u);  // 3 + 32 + 124 + 48 + 2 + 6 + 4 + 1
    const auto update = decode_agent_data(full, 12);
    EXPECT_EQ(update.name, "Hawke");
    EXPECT_EQ(update.objective_set_a[0], 0x11u);
    EXPECT_EQ(update.statistics[30], 90);
    EXPECT_EQ(update.level_times.size(), 12u);
    EXPECT_EQ(update.level_times[11], 111);
    EXPECT_EQ(update.level_time_word, 0x42c80000u);
    EXPECT_EQ(update.success, 1);
    EXPECT_EQ(update.continuing, 1);
    EXPECT_EQ(error_of([&] { decode_agent_data(full, 16); }), codec("level records exceed packet"));
}

TEST(AgentDataCodec, RefusesMalformedPackets) {
    const Agent agent(2, "Ana");
    const auto full = encode_agent_data(0, 0, 0, agent.record, agent.state);
    const std::size_t name_length_at = 3 + 32 + 124 + 8;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> edit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"length 0", [&](auto& p) { p[name_length_at] = 0; }, "name length outside 1..16"},
        {"length 17", [&](auto& p) { p[name_length_at] = 17; }, "name length outside 1..16"},
        {"length high byte", [&](auto& p) { p[name_length_at + 1] = 1; },
         "name length outside 1..16"},
        {"inner NUL", [&](auto& p) { p[name_length_at + 3] = 0; },
         "name is not a single NUL-terminated string"},
        {"no NUL", [&](auto& p) { p[name_length_at + 5] = 'x'; },
         "name is not a single NUL-terminated string"},
        {"client 4", [&](auto& p) { p[0] = 4; }, "client outside four slots"},
        {"cut in the name", [&](auto& p) { p.resize(name_length_at + 3); }, "truncated packet"},
        {"two bytes", [&](auto& p) { p.resize(2); }, "truncated packet"},
        {"trailing", [&](auto& p) { p.push_back(9); }, "trailing packet bytes"},
        {"over 256", [&](auto& p) { p.resize(257); }, "stream exceeds 256-byte packet data"},
    };
    for (const Case& c : cases) {
        auto packet = full;
        c.edit(packet);
        EXPECT_EQ(error_of([&] { decode_agent_data(packet, 2); }), codec(c.message)) << c.what;
    }

    EXPECT_EQ(error_of([&] { encode_agent_data(4, 1, 0, agent.record, agent.state); }),
              codec("client outside four slots"));
    Agent unnamed(2, "");
    std::memset(unnamed.record.record.data() + 2220, 'a', 16);
    EXPECT_EQ(error_of([&] { encode_agent_data(0, 0, 0, unnamed.record, unnamed.state); }),
              codec("name lacks NUL in 16 bytes"));
    Agent mismatched(2, "A");
    mismatched.record.set_word(200, 3);
    EXPECT_EQ(error_of([&] { encode_agent_data(0, 0, 0, mismatched.record, mismatched.state); }),
              codec("+c8 level count differs from state"));
    Agent many(60, "A");
    EXPECT_EQ(error_of([&] { encode_agent_data(0, 0, 0, many.record, many.state); }),
              codec("stream exceeds 256-byte packet data"));
}

}  // namespace agent_data_codec_test
