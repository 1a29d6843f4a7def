// The agent statistics between the front end's record and a level's combat:
// the block the combat starts from, its hand-over at the level's start and
// end, and the LAN stats timer.
#include "level_agent_statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edge_requests.h"
#include "error_text.h"
#include "frontend_session.h"
#include "rank_awards_fixture.h"
#include "temp_dir.h"

namespace level_agent_statistics_test {
namespace {

using tovik::play::level_start_statistics;

TEST(LevelAgentStatistics, TheCombatStartsFromTheFrontEndsBlockOnlyWhenTheFrontEndRan) {
    std::vector<std::uint8_t> record(2936, 0);
    // Counter 3 (+08 + 12) and word 46, the last of the block (+08 + 184).
    record[0x08 + 12] = 0x34;
    record[0x08 + 13] = 0x12;
    record[0x08 + 184] = 7;
    // Past the block: not a statistic.
    record[0xC4] = 9;
    const tovik::AgentStatistics ran = level_start_statistics(record, true);
    EXPECT_EQ(ran.words[3], 0x1234u);
    EXPECT_EQ(ran.words[46], 7u);
    std::uint32_t others = 0;
    for (std::size_t w = 0; w < ran.words.size(); ++w)
        if (w != 3 && w != 46) others |= ran.words[w];
    EXPECT_EQ(others, 0u);
    EXPECT_EQ(level_start_statistics(record, false).words, tovik::AgentStatistics{}.words);
    // The block and the words are one another's.
    EXPECT_EQ(tovik::play::agent_statistics_of_block(tovik::play::agent_statistics_block(ran)).words,
              ran.words);
    const std::vector<std::uint8_t> cut(0x08 + 187, 0);
    EXPECT_EQ(tovik::test::error_of([&] { level_start_statistics(cut, true); }),
              "Combat: the front end's agent record is too short for its statistics");
}

// A booted front end on a fresh card folder, its agent's record as the
// card left it after an earlier level: 5 shots in all, all of them that
// level's.
struct AgentFrontend {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = tovik::frontend_fixture::gun_and_knife_awards(3);
    std::unique_ptr<tovik::FrontendSession> session;

    AgentFrontend() {
        tovik::FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> { return key; };
        session = std::make_unique<tovik::FrontendSession>(std::move(s));
        EXPECT_TRUE(session->card().create_save_directory());
        session->runtime().char_map.loaded = true;
        session->runtime().char_map.count = 222;
        session->boot_init();
        tovik::AgentData& agent = session->agent().data;
        agent.set_word(0x08 + 4 * 9, 5);   // shots, all levels
        agent.set_word(0x08 + 4 * 27, 5);  // shots, the level's
    }
    // What the debrief's pages read: the agent's statistic of the local client.
    std::int32_t debrief(std::int32_t statistic) {
        return session->network_debrief_statistic(session->local_client(), statistic);
    }
};

// The counts a level's combat made reach the debrief: the combat's copy of
// the record, taken as the level was set up, counts on from the record the
// agent's level start cleared, and the level's end hands the counts to the
// record before the agent records the level; the combat then holds the
// record as the level end left it, so flushing once more changes nothing.
TEST(LevelAgentStatistics, TheLevelsCountsReachTheAgentsRecordForItsDebrief) {
    AgentFrontend f;
    tovik::FrontendSession& session = *f.session;
    const std::vector<std::uint8_t> at_setup(session.agent().data.record.begin(), session.agent().data.record.end());
    std::optional<tovik::AgentStatistics> counters = level_start_statistics(at_setup, true);
    const tovik::AgentStatistics* held = &*counters;
    EXPECT_EQ(counters->words[27], 5u);
    session.start_agent_level();
    EXPECT_EQ(f.debrief(27), 0);
    tovik::play::seat_level_statistics(counters, session);
    ASSERT_TRUE(counters.has_value());
    EXPECT_EQ(&*counters, held);  // written in place
    EXPECT_EQ(counters->words[27], 0u);
    EXPECT_EQ(counters->words[9], 5u);
    // 7 shots, 4 hits and a kill.
    counters->add(9, 7);
    counters->add(10, 4);
    counters->add(0, 1);
    EXPECT_EQ(f.debrief(27), 0);  // the record has not seen them yet
    std::vector<std::int32_t> recorded;
    tovik::play::hand_level_statistics(session, counters, [&] {
        recorded = {f.debrief(27), f.debrief(28), f.debrief(18)};
        session.agent().data.set_word(0x08 + 4 * 13, 1);  // the agent records a level done
    });
    EXPECT_EQ(recorded, (std::vector<std::int32_t>{7, 4, 1}));
    EXPECT_EQ(f.debrief(27), 7);
    EXPECT_EQ(f.debrief(28), 4);
    EXPECT_EQ(f.debrief(18), 1);
    EXPECT_EQ(f.debrief(9), 12);
    EXPECT_EQ(f.debrief(13), 1);
    EXPECT_EQ(counters->words[13], 1u);
    const auto record = session.agent().data.record;
    tovik::play::flush_play_flow(session, counters);
    EXPECT_EQ(session.agent().data.record, record);
    // Without the combat's counters the agent still records its level.
    std::optional<tovik::AgentStatistics> none;
    bool ran = false;
    tovik::play::hand_level_statistics(session, none, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(none.has_value());
    tovik::play::seat_level_statistics(none, session);
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(session.agent().data.record, record);
}

TEST(LevelAgentStatistics, TheStatsAreDueEachTimeTheStepsPassThreeSecondsInALanGame) {
    struct Case {
        std::string name;
        bool lan = true;
        float dt = 0.0f;
        int steps = 0;
        std::vector<int> due;  // the steps (from 1) that answer true
    };
    const Case cases[] = {
        {"solo never", false, 1.0f, 10, {}},
        {"exactly 3 s is not yet", true, 1.0f, 7, {4}},
        {"quarters", true, 0.25f, 26, {13, 26}},
        {"a long step", true, 5.0f, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float timer = 0.0f;
        std::vector<int> due;
        for (int step = 1; step <= c.steps; ++step)
            if (tovik::accumulate_interval(timer, c.dt, c.lan)) due.push_back(step);
        EXPECT_EQ(due, c.due);
        if (!c.lan) {
            EXPECT_EQ(timer, 0.0f);
        }
    }
}

// A headless LAN loadout sends the whole record whenever a player is first
// seen: the local one at once, then each remote human as it comes.
TEST(LevelAgentStatistics, EachPlayerIsFirstSeenOnceByItsClientSlot) {
    struct Case {
        std::string name;
        std::uint32_t local = 0;
        std::vector<std::vector<std::uint32_t>> frames;  // the humans' keys each frame
        std::vector<bool> marked;                         // per frame
        std::array<bool, 4> seen{};
    };
    const Case cases[] = {
        {"the local player alone, once", 1, {{}, {}}, {true, false}, {false, true, false, false}},
        {"humans as they come", 0, {{0x02000001u}, {0x02000001u}, {0x02000001u, 0x03000001u}},
         {true, false, true}, {true, true, true, false}},
        // A key without a client byte and one past the four name no slot.
        {"no slot of their own", 2, {{0x00000005u, 0x09000001u}}, {true}, {false, false, true, false}},
        {"the local player's own key", 0, {{0x01000001u}}, {true}, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<bool, 4> seen{};
        std::vector<bool> marked;
        for (const std::vector<std::uint32_t>& keys : c.frames)
            marked.push_back(tovik::play::mark_first_seen(seen, c.local, keys));
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(seen, c.seen);
    }
}

}  // namespace
}  // namespace level_agent_statistics_test
