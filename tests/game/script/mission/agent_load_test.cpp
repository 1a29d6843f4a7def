#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent_load.h"
#include "error_text.h"

#ifdef TOVIK_HAVE_AGENT_STREAMS
namespace tovik::test {
struct AgentStreamCase {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::int32_t status;
    std::uint64_t position;
    std::int32_t stat0;
    std::int32_t level0_best;
    std::string error;
};
extern const std::vector<AgentStreamCase> kAgentStreams;
}  // namespace tovik::test
#endif

namespace agent_load_test {

using tovik::AgentData;
using tovik::AgentLoadState;
using tovik::test::error_of;

struct Slot {
    AgentData record;
    AgentLoadState state;
    Slot() {
        state.level_count = 2;
        state.level_records.resize(2);
        record.set_word(200, 2);
    }
};

// The stream as the card reader fills the 20000-byte buffer, scrambled from
// version 12 on.
std::vector<std::uint8_t> card_buffer(const std::vector<std::uint8_t>& plain) {
    std::vector<std::uint8_t> buffer(tovik::kAgentSaveBufferSize, 0);
    std::copy(plain.begin(), plain.end(), buffer.begin());
    std::int32_t version = 0;
    std::memcpy(&version, plain.data(), 4);
    if (version >= 12) tovik::agent_save_cipher(buffer, tovik::kAgentSaveKey);
    return buffer;
}

#ifdef TOVIK_HAVE_AGENT_STREAMS
TEST(AgentLoad, StreamsOfEveryVersionForm) {
    for (const auto& c : tovik::test::kAgentStreams) {
        Slot slot;
        auto buffer = card_buffer(c.stream);
        if (!c.error.empty()) {
            EXPECT_EQ(
                error_of([&] { tovik::read_agent_stream(buffer, slot.record, 1, slot.state); }),
                c.error)
                << c.name;
            continue;
        }
        const auto result = tovik::read_agent_stream(buffer, slot.record, 1, slot.state);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.position, c.position) << c.name;
        if (c.status != 0) continue;
        EXPECT_EQ(slot.record.stat(0), c.stat0) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot.record.record.data() + 2220)),
                  "Hawke")
            << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot.record.record.data() + 2396)),
                  "gamma")
            << c.name;
        EXPECT_EQ(slot.record.word(2464), 0x2464) << c.name;
        EXPECT_EQ(slot.state.level_records[0].best_time_mode0, c.level0_best) << c.name;
        EXPECT_EQ(slot.record.record[2928], 1) << c.name;
        EXPECT_EQ(slot.record.word(4), 1) << c.name;
    }
}

TEST(AgentLoad, AFlippedBitFailsVersion17sCheckWord) {
    for (const auto& c : tovik::test::kAgentStreams) {
        if (std::string(c.name) != "version 17") continue;
        auto plain = c.stream;
        plain[40] ^= 0x10;
        Slot slot;
        auto buffer = card_buffer(plain);
        EXPECT_EQ(tovik::read_agent_stream(buffer, slot.record, 0, slot.state).status, 2);
    }
}
#endif

TEST(AgentLoad, TheCardDecidesWhetherAnythingIsRead) {
    Slot slot;
    std::vector<std::uint8_t> buffer(tovik::kAgentSaveBufferSize, 0);
    tovik::AgentCardStatus card;
    card.has_agents = false;
    std::vector<std::string> asked;
    const tovik::AgentCardReader reader = [&](std::string_view name, std::span<std::uint8_t>) {
        asked.emplace_back(name);
        return false;
    };
    auto result = tovik::load_agent_profile(buffer, slot.record, std::string("Hawke"), 0,
                                            slot.state, card, reader);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.attempted);
    card.has_agents = true;
    result = tovik::load_agent_profile(buffer, slot.record, std::string("Hawke"), 0, slot.state,
                                       card, reader);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.attempted);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], result.file_name);
    EXPECT_EQ(error_of([&] {
                  tovik::load_agent_profile(buffer, slot.record, std::string("Hawke"), 0,
                                            slot.state, card, nullptr);
              }),
              "AgentCardReader: the host has no read service.");
    // A stream cut at the buffer's end.
    std::vector<std::uint8_t> tiny = {3, 0, 0, 0, 1, 2};
    EXPECT_EQ(error_of([&] { tovik::read_agent_stream(tiny, slot.record, 0, slot.state); }),
              "Agent load: the stream overruns the 0x4e20 buffer");
}

}  // namespace agent_load_test
