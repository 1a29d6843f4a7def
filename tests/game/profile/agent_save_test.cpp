/*
 * Fills an agent record and its side data with known bytes, runs them through
 * tovik::write_agent_save and checks the result fields, the bytes and the file name that reach the
 * writer callback. The save tests make a fresh Fixture, change the input under test and call
 * save(), whose callback keeps copies in written_name and written. The cipher and the file name
 * rule also have tests of their own. The comparison with stored model bytes is compiled only when
 * TOVIK_HAVE_AGENT_SAVE_MODEL is defined.
 */
#include "agent_save.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::test {
#ifdef TOVIK_HAVE_AGENT_SAVE_MODEL
extern const std::vector<std::uint8_t> kAgentSaveModelThreeLevels;
extern const std::vector<std::uint8_t> kAgentSaveModelNoLevels;
#endif
}  // namespace tovik::test

namespace agent_save_test {
using tovik::test::error_of;

struct Fixture {
    tovik::AgentData agent;
    std::vector<std::uint8_t> appearance, levels, extras, default_extra;
    std::vector<std::uint8_t> stream = std::vector<std::uint8_t>(tovik::kAgentSaveBufferSize);
    std::string written_name;
    std::vector<std::uint8_t> written;
    bool answer = true;
    tovik::AgentCardNaming naming{.error = 0, .present = 1, .named_files = true, .char_limit = 95};

    // Every block gets its own byte pattern, so a block copied from the wrong place changes the
    // output.
    explicit Fixture(int level_count) {
        for (std::size_t i = 0; i < agent.record.size(); ++i)
            agent.record[i] = static_cast<std::uint8_t>(i * 13 + 7);
        // These fields are set after the pattern fill, which would otherwise overwrite them. The
        // saved name 0a0b3 comes from this 3 and the AB below, and the word at 200 has to agree
        // with the number of 32-byte level records.
        agent.set_word(4, 3);
        agent.set_word(200, level_count);
        agent.record[2220] = 'A';
        agent.record[2221] = 'B';
        agent.record[2222] = 0;
        for (std::size_t i = 0; i < 1088; ++i)
            appearance.push_back(static_cast<std::uint8_t>(i * 5 + 1));
        // A negative count is clamped before the cast, since -4 as an unsigned size would be a
        // huge loop bound.
        for (std::size_t i = 0; i < 32u * static_cast<std::size_t>(std::max(level_count, 0)); ++i) {
            levels.push_back(static_cast<std::uint8_t>(i * 3));
        }
        for (int r = 0; r < 2; ++r) {
            for (int i = 0; i < 172; ++i) extras.push_back(static_cast<std::uint8_t>(i * 11 + r));
        }
        for (int i = 0; i < 172; ++i) default_extra.push_back(static_cast<std::uint8_t>(0xD0 + i));
    }

    tovik::AgentSaveResult save(std::uint32_t seed) {
        const tovik::AgentSaveSources sources{.appearance = appearance,
                                              .level_records = levels,
                                              .extra_count = 2,
                                              .extra_records = extras,
                                              .default_extra = default_extra,
                                              .seed = seed};
        return tovik::write_agent_save(
            stream, agent, sources, naming,
            [this](std::string_view name, std::span<const unsigned char> bytes) {
                // The name and bytes arrive as views that may end with the call, so both are
                // copied.
                written_name = name;
                written.assign(bytes.begin(), bytes.end());
                return answer;
            });
    }
};

#ifdef TOVIK_HAVE_AGENT_SAVE_MODEL
TEST(AgentSave, MatchesThePythonModel) {
    struct Case {
        int levels;
        std::uint32_t seed;
        const std::vector<std::uint8_t>* expected;
    };
    const Case cases[] = {{3, 0x12343C91, &tovik::test::kAgentSaveModelThreeLevels},
                          {0, 0xFFFF, &tovik::test::kAgentSaveModelNoLevels}};
    for (const auto& c : cases) {
        Fixture f(c.levels);
        f.agent.record[2930] = 1;
        const auto result = f.save(c.seed);
        EXPECT_EQ(result.attempted, 1);
        EXPECT_EQ(result.written, 1);
        EXPECT_EQ(result.writer_answer, 1);
        EXPECT_EQ(result.size, 14776u + 32u * static_cast<std::uint32_t>(c.levels));
        EXPECT_EQ(f.written_name, "0a0b3");
        EXPECT_EQ(f.written, *c.expected) << c.levels;
        EXPECT_EQ(f.agent.record[2930], 0);  // saved: no unsaved changes
        // Unscrambling gives the version and check word back.
        std::vector<std::uint8_t> plain = f.written;
        tovik::agent_save_cipher(plain, tovik::kAgentSaveKey);
        std::uint32_t check = 0;
        // The size is a multiple of 4 (14776 is 3694 words and each level adds 8), so at + 3 stays
        // inside the buffer. The top byte is widened first because 0x80 or more shifted by 24 does
        // not fit a signed int.
        for (std::size_t at = 0; at < plain.size(); at += 4) {
            check ^= plain[at] | plain[at + 1] << 8 | plain[at + 2] << 16 |
                     static_cast<std::uint32_t>(plain[at + 3]) << 24;
        }
        EXPECT_EQ(check, 0u);  // the words XOR with the check word to zero
        EXPECT_EQ(plain[0], 17);
    }
}
#endif

TEST(AgentSave, RefusalsAndLimits) {
    struct Case {
        int levels;
        std::size_t level_bytes;
        std::string error;
    };
    // With 163 levels the stream is 14776 + 163 * 32 = 19992 bytes and fits the 20000-byte buffer;
    // 164 levels need 20024 and must raise. The third case keeps a count of 3 but cuts the records
    // to 2.
    const Case cases[] = {
        {163, 163 * 32, ""},
        {164, 164 * 32, "Agent save: the stream overruns the 0x4e20 buffer"},
        {3, 2 * 32, "Agent save: level records do not match the agent's +c8 count"},
        {-4, 0, ""},  // a negative count counts as 0
    };
    for (const auto& c : cases) {
        Fixture f(c.levels);
        f.levels.resize(c.level_bytes);
        tovik::AgentSaveResult result;
        EXPECT_EQ(error_of([&] { result = f.save(7); }), c.error) << c.levels;
        if (c.error.empty()) {
            EXPECT_EQ(result.size, 14776u + 32u * static_cast<std::uint32_t>(std::max(c.levels, 0)))
                << c.levels;
        }
    }

    Fixture unnamed(0);
    // An empty agent name stops the save before it counts as attempted, and the writer is not
    // called.
    unnamed.agent.record[2220] = 0;
    auto result = unnamed.save(1);
    EXPECT_EQ(result.attempted, 0);
    EXPECT_TRUE(unnamed.written.empty());

    // A card error or an absent card still counts as an attempt, but nothing may reach the writer.
    for (const tovik::AgentCardNaming naming :
         {tovik::AgentCardNaming{.error = 1}, tovik::AgentCardNaming{.present = 0}}) {
        Fixture f(0);
        f.naming = naming;
        result = f.save(1);
        EXPECT_EQ(result.attempted, 1);
        EXPECT_EQ(result.written, 0);
        EXPECT_TRUE(f.written.empty());
    }

    Fixture failing(0);
    failing.answer = false;
    failing.naming.named_files = false;  // the card names the file
    result = failing.save(1);
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(result.writer_answer, 0);
    EXPECT_EQ(failing.written_name, "");
}

TEST(AgentSave, CipherByteRuleAndRoundTrip) {
    std::vector<std::uint8_t> buffer(100);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 37);
    // Bytes 4 and 5 hold the start value and the step of the mask. The header itself is not
    // scrambled, so a second call reads the same two values and its XOR undoes the first.
    buffer[4] = 0xF0;
    buffer[5] = 0x21;
    const std::vector<std::uint8_t> original = buffer;
    tovik::agent_save_cipher(buffer, "abcdefghi");
    for (std::size_t at = 0; at < buffer.size(); ++at) {
        if (at < 8) {
            EXPECT_EQ(buffer[at], original[at]);
            continue;
        }
        // The key has nine characters, so j counts whole passes through it and i is the place in
        // it. Byte 8 is masked with 0xF0 + 0x61, cut to 0x51; byte 17, one pass later, with 0x21
        // more, 0x72.
        const std::size_t j = (at - 8) / 9, i = (at - 8) % 9;
        const auto mask =
            static_cast<std::uint8_t>(0xF0 + j * 0x21 + static_cast<std::uint8_t>("abcdefghi"[i]));
        EXPECT_EQ(buffer[at], original[at] ^ mask) << at;
    }
    tovik::agent_save_cipher(buffer, "abcdefghi");
    EXPECT_EQ(buffer, original);

    std::vector<std::uint8_t> header(8, 9);
    tovik::agent_save_cipher(header, tovik::kAgentSaveKey);
    EXPECT_EQ(header, std::vector<std::uint8_t>(8, 9));
    std::vector<std::uint8_t> short_buffer(7);
    EXPECT_EQ(error_of([&] { tovik::agent_save_cipher(short_buffer, tovik::kAgentSaveKey); }),
              "Agent save cipher: the buffer is shorter than the header");
    EXPECT_EQ(error_of([&] { tovik::agent_save_cipher(header, ""); }),
              "Agent save cipher: empty key");
}

TEST(AgentSave, FileNames) {
    struct Case {
        std::string name;  // NUL-terminated below
        std::int32_t slot;
        bool named;
        std::uint32_t limit;
        std::optional<std::string> expected;
    };
    // A character's number is its code minus 32 and the limit is exclusive: B is 66 - 32 = 34, so
    // 35 accepts it and 34 does not. Slot 10 is refused, while slots 0 and 3 add one digit. Each
    // character becomes two, so 15 of them and the slot make 31 characters; a 16th would make 33
    // and gives no name.
    const Case cases[] = {
        {"AB", 3, true, 35, "0a0b3"},
        {"AB", 3, true, 34, std::nullopt},  // B is character 34
        {"AB", 10, true, 95, std::nullopt},
        {"AB", 3, false, 95, std::nullopt},
        {"AB", 3, true, 0, std::nullopt},
        {std::string(15, 'a'), 0, true, 95,
         [] {  // a = 97: 65 = 1 * 62 + 3
             std::string coded;
             for (int i = 0; i < 15; ++i) coded += "1C";
             return coded + "0";
         }()},
        {std::string(16, 'a'), 0, true, 95, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes(c.name.begin(), c.name.end());
        bytes.push_back(0);
        bytes.push_back('Z');  // past the NUL: not part of the name
        const auto got = tovik::agent_file_name(bytes, c.slot, c.named, c.limit);
        EXPECT_EQ(got, c.expected) << c.name << " " << c.slot;
    }
    const std::vector<std::uint8_t> unterminated(716, 'A');
    EXPECT_EQ(error_of([&] { tovik::agent_file_name(unterminated, 0, true, 95); }),
              "Agent file name: the name has no terminating NUL");
}

}  // namespace agent_save_test
