/*
 * Feeds agent save streams through read_agent_stream and load_agent_profile and checks the status,
 * the position and the bytes that land in the record. Slot gives each load a fresh record and
 * state whose level counts agree, and card_buffer turns a plain stream into the buffer a card
 * would yield. The stream cases call the parser directly, while the profile cases go through a
 * card status and a reader callback. Status 0 is a load, 1 means nothing was read and 2 means a
 * corrupt file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent_load.h"
#include "error_text.h"

#ifdef TOVIK_HAVE_AGENT_STREAMS
namespace tovik::test {
// When error is not empty the read is expected to throw that text, and status, position and the
// values after it are not looked at.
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

// The level count stands in three places, level_count, the size of level_records and the record
// word at byte 200, and all are set to 2 here so that they agree before a load.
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
    // The plain stream must hold at least the 4 version bytes and at most the buffer's size, since
    // neither copy checks a length. Bytes after the stream stay zero.
    std::vector<std::uint8_t> buffer(tovik::kAgentSaveBufferSize, 0);
    std::copy(plain.begin(), plain.end(), buffer.begin());
    std::int32_t version = 0;
    std::memcpy(&version, plain.data(), 4);
    // The version is taken from the plain bytes before this step, as it cannot be read from them
    // once scrambled. The whole buffer is handed over, zero tail included.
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
        // A stream refused with a status has no expected field values, so the record is compared
        // only after status 0.
        if (c.status != 0) continue;
        EXPECT_EQ(slot.record.stat(0), c.stat0) << c.name;
        // Read as text up to the first NUL, so bytes after the terminator do not matter.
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
        // The bit is flipped before card_buffer scrambles the stream, so the damage is in the
        // plain content that the check word covers and not in the scrambled bytes.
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
    // The callback notes each name it is asked for and returns false, as a card that fails to
    // deliver the file would.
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
    // Two loads were made but the reader was asked once: with has_agents false the load returns
    // before it reaches the card.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], result.file_name);
    // has_agents is still true here, so the load gets as far as needing a reader and throws
    // because there is none.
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

// A damaged save file is told as a corrupt card file (status 2, the game's
// load-failed popup) and leaves the profile unloaded; no reader refusal
// reaches the caller. The card's reader fills the buffer with the file and
// zeros after it.
TEST(AgentLoad, ADamagedFileIsACorruptCardFileAndLoadsNothing) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> file;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"1 byte", {0x11}},
        {"100 bytes", std::vector<std::uint8_t>(100, 0x41)},
        {"a short old version", {3, 0, 0, 0, 9, 9, 9, 9}},
        {"garbage", std::vector<std::uint8_t>(tovik::kAgentSaveBufferSize, 0xA5)},
    };
#ifdef TOVIK_HAVE_AGENT_STREAMS
    for (const auto& c : tovik::test::kAgentStreams) {
        if (!c.error.empty() || c.status != 0) continue;
        const std::vector<std::uint8_t> whole = card_buffer(c.stream);
        // The offsets are hit in the scrambled bytes for version 12 and later, unlike the flip in
        // the version 17 test. The buffer is first cut back to the stream's length, which is what
        // the card's file holds.
        for (const std::size_t at : {std::size_t{9}, std::size_t{40}, std::size_t{100}}) {
            std::vector<std::uint8_t> flipped(
                whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.stream.size()));
            if (at >= flipped.size()) continue;
            flipped[at] ^= 0xFF;
            cases.push_back({std::string(c.name) + " flipped at " + std::to_string(at), flipped});
        }
    }
#endif
    tovik::AgentCardStatus card;
    card.has_agents = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot slot;
        std::vector<std::uint8_t> buffer(tovik::kAgentSaveBufferSize,
                                         0x5A);  // an earlier load's bytes
        // The reader clears all of its output before copying, so a short file leaves zeros after
        // it and none of the 0x5A bytes.
        const tovik::AgentCardReader reader = [&](std::string_view, std::span<std::uint8_t> out) {
            std::fill(out.begin(), out.end(), std::uint8_t{0});
            std::copy(c.file.begin(), c.file.end(), out.begin());
            return true;
        };
        tovik::AgentLoadResult result;
        // An empty text from error_of means that nothing was thrown, so damage has to come back as
        // a status.
        EXPECT_EQ(error_of([&] {
                      result = tovik::load_agent_profile(buffer, slot.record, std::string("Hawke"),
                                                         0, slot.state, card, reader);
                  }),
                  "");
        // A flip the stream's own checks cannot see may load.
        if (result.status == 0 && c.name.find("flipped") != std::string::npos) continue;
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.attempted);
        EXPECT_EQ(slot.record.record[2928], 0);  // not marked loaded
    }
}

}  // namespace agent_load_test
