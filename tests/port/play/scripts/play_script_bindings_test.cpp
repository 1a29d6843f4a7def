/*
 * Checks how level names and float quadruples are formatted, and how a question about a named
 * objective is answered from an agent record. A question turns the name into a bit through the
 * awards tables, then reads that bit from the agent a callback supplies, or from a new game's
 * agent when the callback gives null, and writes one line to the stream. The tables come from a
 * loader callback that runs once per record, while the agent is fetched again at each question. A
 * refused name throws before its line is written.
 */
#include "play_script_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace play_script_bindings_test {
namespace {

using tovik::AgentData;
using tovik::ProfileAwards;
using tovik::play::ObjectiveAgentRecord;

TEST(PlayScriptBindings, LevelNamesAndFourFloatsAsTheReportsPrintThem) {
    EXPECT_EQ(tovik::play::upper_level_name("testlvl_2b"), "TESTLVL_2B");
    // Only the very small value takes an exponent, with two digits; 100000 stays in full.
    EXPECT_EQ(tovik::play::format_float4(1.0f, 0.5f, 0.0f, 255.0f), "(1, 0.5, 0, 255)");
    EXPECT_EQ(tovik::play::format_float4(-0.25f, 1e-7f, 3.5f, 100000.0f),
              "(-0.25, 1e-07, 3.5, 100000)");
}

// Two objectives in the pool, registered with bits 3 and 40 (the second
// lands in the record's second objective word).
void two_objectives(ProfileAwards& awards) {
    for (const char* key : {"obj_exit", "obj_safe"}) {
        tovik::StringPoolEntry entry;
        std::strncpy(entry.key.data(), key, entry.key.size() - 1);
        entry.text = key;
        awards.pool.entries.push_back(entry);
    }
    // The first number matches the key's position in the pool, so the order of the names in the
    // loop decides which objective gets which bit.
    awards.registries.objectives.push_back({0, 3, 10});
    awards.registries.objectives.push_back({1, 40, 10});
}

// The agent record's objective bit n (the bit array at +84).
void set_objective_bit(AgentData& agent, std::int32_t n) {
    // Each word holds 32 bits: bit 3 is value 8 in the word at 0x84, and bit 40 is bit 8 (0x100)
    // of the word at 0x88.
    const std::size_t offset = 0x84 + 4 * static_cast<std::size_t>(n / 32);
    agent.set_word(offset, agent.word(offset) | static_cast<std::int32_t>(1u << (n % 32)));
}

struct ObjectiveCase {
    const char* name;
    bool front_end;
    bool completed_bit_40;
    bool expected;
    const char* line;
};

TEST(ObjectiveAgentRecord, AnswersFromTheFrontEndsAgentOrANewGamesWithItsLine) {
    // The pool's keys are lower case, so OBJ_SAFE also checks that case is ignored, while the line
    // repeats the name as asked. The obj_exit row sets only bit 40 and must still read 0 from bit
    // 3.
    const ObjectiveCase cases[] = {
        {"OBJ_SAFE", false, false, false,
         "game::IsObjectiveComplete(player, OBJ_SAFE) (0032f5c0 -> 00333b10, a new game's "
         "agent): 0\n"},
        {"OBJ_SAFE", true, true, true,
         "game::IsObjectiveComplete(player, OBJ_SAFE) (0032f5c0 -> 00333b10, the front end's "
         "agent): 1\n"},
        {"obj_exit", true, true, false,
         "game::IsObjectiveComplete(player, obj_exit) (0032f5c0 -> 00333b10, the front end's "
         "agent): 0\n"},
        // An unlisted name reads bit 0, which a new game has clear.
        {"OBJ_NONE", false, false, false,
         "game::IsObjectiveComplete(player, OBJ_NONE) (0032f5c0 -> 00333b10, a new game's "
         "agent): 0\n"},
    };
    for (const ObjectiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        AgentData front;
        if (c.completed_bit_40) set_objective_bit(front, 40);
        std::ostringstream out;
        int loads = 0;
        ObjectiveAgentRecord record(
            [&](ProfileAwards& awards) {
                ++loads;
                two_objectives(awards);
            },
            [&]() -> const AgentData* { return c.front_end ? &front : nullptr; }, out);
        EXPECT_EQ(record.is_objective_complete(c.name), c.expected);
        EXPECT_EQ(out.str(), c.line);
        // The tables are built once for every later question.
        EXPECT_EQ(record.is_objective_complete(c.name), c.expected);
        EXPECT_EQ(loads, 1);
    }
}

TEST(ObjectiveAgentRecord, TheFrontEndsAgentIsReadAtEachQuestion) {
    AgentData front;
    const AgentData* current = nullptr;
    std::ostringstream out;
    // The lambda captures the pointer by reference, so the assignment below reaches a record that
    // is already built.
    ObjectiveAgentRecord record(two_objectives, [&] { return current; }, out);
    EXPECT_FALSE(record.is_objective_complete("OBJ_EXIT"));
    current = &front;
    set_objective_bit(front, 3);
    EXPECT_TRUE(record.is_objective_complete("OBJ_EXIT"));
    EXPECT_EQ(out.str(),
              "game::IsObjectiveComplete(player, OBJ_EXIT) (0032f5c0 -> 00333b10, a new game's "
              "agent): 0\n"
              "game::IsObjectiveComplete(player, OBJ_EXIT) (0032f5c0 -> 00333b10, the front "
              "end's agent): 1\n");
}

TEST(ObjectiveAgentRecord, RefusesNamesTheAgentRecordsTestCannotTake) {
    std::ostringstream out;
    ObjectiveAgentRecord record(two_objectives, {}, out);
    // Sixteen characters is the shortest length refused. In the second name the hex escape ends at
    // T, which is no hex digit, leaving the single byte 0xC9.
    const std::pair<std::string, const char*> refused[] = {
        {std::string(16, 'a'), "a key of 16 or more characters (no NUL for 003fdb40)"},
        {std::string("OBJ_\xC9T"), "a byte >= 0x80 (tolower's table)"},
    };
    for (const auto& [name, reason] : refused) {
        SCOPED_TRACE(reason);
        try {
            record.is_objective_complete(name);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(out.str(), "");
    // Without a way to build the awards tables the question names them.
    ObjectiveAgentRecord bare({}, {}, out);
    EXPECT_THROW(
        {
            try {
                bare.is_objective_complete("OBJ_EXIT");
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find("awards tables"), std::string::npos);
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
}  // namespace play_script_bindings_test
