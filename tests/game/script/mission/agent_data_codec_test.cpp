/*
 * Checks how an agent's profile is packed into a network packet, unpacked and applied to a
 * receiving slot, and how creation, refill, naming and the end of a level change the same profile.
 * The profile is a raw byte record addressed by offset plus a load state with one record per
 * level, and the level count at offset 200 has to agree with that state. Small award tables and
 * host callbacks stand in for the game's data and scripts. Refusals are compared by their exact
 * message, so both the wording and the order of the checks are part of what is tested.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_data_codec.h"
#include "agent_refill.h"
#include "error_text.h"

namespace agent_data_codec_test {

using tovik::AgentData;
using tovik::AgentLoadState;
using tovik::decode_agent_data;
using tovik::encode_agent_data;
using tovik::test::error_of;

// An agent with `levels` level records, statistics i * 3 and the name.
struct Agent {
    // The record holds raw bytes at fixed offsets, while the state holds the level records whose
    // best times go into a full packet.
    AgentData record;
    AgentLoadState state;
    Agent(std::size_t levels, const std::string& name) {
        state.level_records.resize(levels);
        for (std::size_t i = 0; i < levels; ++i)
            state.level_records[i].best_time_mode0 = static_cast<std::int32_t>(100 + i);
        // Offset 200 (0xc8) repeats the number of level records; the encoder refuses an agent
        // whose two counts differ.
        record.set_word(200, static_cast<std::int32_t>(levels));
        // Statistic i lives at 8 + 4 * i, so the 31 words fill bytes 8 to 131 and objective set A
        // starts right after them at 132.
        for (int i = 0; i < 31; ++i) record.set_word(8 + 4 * static_cast<std::size_t>(i), i * 3);
        record.set_word(132, 0x11);
        // These are the bits of 100.0f; the level time travels as a raw word, so the round trip
        // can be compared exactly.
        record.set_word(212, 0x42c80000);
        record.record[2932] = 1;
        // The terminator is not copied, so the name ends properly only because the bytes after it
        // in a fresh record are zero. A name needs to stay under 16 characters to be encodable.
        std::memcpy(record.record.data() + 2220, name.data(), name.size());
    }
};

// Encoder and decoder errors share this prefix; the apply step reports under a different one.
std::string codec(const std::string& reason) {
    return "AgentData network codec: " + reason;
}

TEST(AgentDataCodec, StatisticsAndFullPacketsRoundTrip) {
    const Agent agent(12, "Hawke");
    // The second argument, 1, selects the short statistics packet: a 3-byte header and the 17
    // words for statistics 14 to 30, so 3 + 17 * 4 = 71 bytes. Index 0 is then statistic 14, worth
    // 14 * 3 = 42, and index 16 is statistic 30, worth 90.
    const auto stats = encode_agent_data(2, 1, 0, agent.record, agent.state);
    ASSERT_EQ(stats.size(), 71u);
    const auto short_update = decode_agent_data(stats, 12);
    EXPECT_EQ(short_update.client, 2);
    EXPECT_EQ(short_update.statistics_14_to_30[0], 42);
    EXPECT_EQ(short_update.statistics_14_to_30[16], 90);
    auto longer = stats;
    longer.push_back(0);
    EXPECT_EQ(error_of([&] { decode_agent_data(longer, 12); }), codec("trailing packet bytes"));
    // One byte short and one byte long are both refused, so a short packet has to be exactly 71
    // bytes.
    EXPECT_EQ(error_of([&] { decode_agent_data(std::span(stats).first(70), 12); }),
              codec("truncated packet"));

    // With 0 as the second argument the full record is sent, and the third argument arrives as the
    // continuing flag. The terms of the sum below are header, objective set A, 31 statistics, 12
    // level times, name length, "Hawke" with its NUL, level time and success byte.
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
    // The level count is not taken from the packet but from the caller. For 16 levels the times
    // need 64 bytes, while 220 - 159 = 61 remain after the statistics.
    EXPECT_EQ(error_of([&] { decode_agent_data(full, 16); }), codec("level records exceed packet"));
}

TEST(AgentDataCodec, RefusesMalformedPackets) {
    const Agent agent(2, "Ana");
    const auto full = encode_agent_data(0, 0, 0, agent.record, agent.state);
    // Header, objective set A, 31 statistics and two level times come first, which puts the length
    // at 167 and the name at 169. "Ana" is sent with length 4, so its NUL is at name_length_at +
    // 5.
    const std::size_t name_length_at = 3 + 32 + 124 + 8;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> edit;
        std::string message;
    };
    // The messages also pin the order of checks. Length 17 is refused for its range although too
    // few bytes follow it, and 257 bytes are refused for size rather than as trailing data.
    // Setting the high byte turns length 4 into 260, since the length is a little-endian 16-bit
    // value.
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
        // Edits work on a copy, so one case's damage does not reach the next.
        auto packet = full;
        c.edit(packet);
        EXPECT_EQ(error_of([&] { decode_agent_data(packet, 2); }), codec(c.message)) << c.what;
    }

    EXPECT_EQ(error_of([&] { encode_agent_data(4, 1, 0, agent.record, agent.state); }),
              codec("client outside four slots"));
    Agent unnamed(2, "");
    // Filling the whole 16-byte name field leaves no room for a NUL, which the encoder has to
    // notice instead of reading on.
    std::memset(unnamed.record.record.data() + 2220, 'a', 16);
    EXPECT_EQ(error_of([&] { encode_agent_data(0, 0, 0, unnamed.record, unnamed.state); }),
              codec("name lacks NUL in 16 bytes"));
    Agent mismatched(2, "A");
    mismatched.record.set_word(200, 3);
    EXPECT_EQ(error_of([&] { encode_agent_data(0, 0, 0, mismatched.record, mismatched.state); }),
              codec("+c8 level count differs from state"));
    // Sixty level times take 240 bytes, and with the 159 bytes before them the packet already
    // stands at 399, over the 256 limit.
    Agent many(60, "A");
    EXPECT_EQ(error_of([&] { encode_agent_data(0, 0, 0, many.record, many.state); }),
              codec("stream exceeds 256-byte packet data"));
}

}  // namespace agent_data_codec_test

namespace agent_data_codec_test {

using tovik::AgentRefillHost;
using tovik::AwardTables;

// Objectives pair with levels by name, as lev1_a does with level01. The numbers after an
// objective's name are its bit and its points; a rank row holds the points it needs and an extra,
// where 10001 stands for bit 1.
AwardTables two_level_tables() {
    AwardTables t;
    t.levels = {{"level01", 500, 0}, {"level02", 600, 700}};
    t.objectives = {{"lev1_a", 0, 10}, {"lev1_completed", 1, 5}, {"lev2_a", 2, 7}};
    t.ranks = {{0, -1}, {10, 10001}};
    return t;
}

// A receiving slot whose profile shows something a failed apply must keep.
struct Slot {
    AgentData record;
    AgentLoadState state;
    bool updated = false;
    // The count at offset 200, the level count and the level records agree, as an apply requires.
    // The 0x55 in objective set B and the name "Shown", copied with its NUL, are markers that a
    // successful apply replaces.
    Slot() {
        state.level_count = 2;
        state.level_records.resize(2);
        record.set_word(200, 2);
        record.set_word(164, 0x55);
        std::memcpy(record.record.data() + 2220, "Shown", 6);
    }
};

// The returned host keeps a reference to log, so log has to outlive it. Its rank key is 0x1000
// plus the row, which lets a test read the chosen rank row back from the record.
AgentRefillHost host(std::vector<std::string>& log) {
    AgentRefillHost h;
    h.refill = [&log](std::span<std::uint8_t, tovik::kAgentRecordSize>, AgentLoadState&) {
        log.push_back("SetAwardsAndBonuses");
    };
    h.rank_key = [](std::uint64_t row) { return static_cast<std::uint32_t>(0x1000 + row); };
    return h;
}

// The level times fit the two levels of the tables and the Slot; continuing is left unset, which
// makes this the fresh-level case.
tovik::AgentDataUpdate full_update() {
    tovik::AgentDataUpdate u;
    u.client = 1;
    u.objective_set_a[0] = 0b011;  // lev1_a and lev1_completed
    u.statistics[20] = 9;
    u.level_times = {450, 800};
    u.name = "Peer";
    u.level_time_word = 0x42000000;
    u.success = 5;
    return u;
}

TEST(AgentDataApply, FullRecordRefillsAndStartsAFreshLevel) {
    Slot slot;
    std::vector<std::string> log;
    const AwardTables tables = two_level_tables();
    tovik::apply_agent_data_update(full_update(), slot.record, slot.state, tables, host(log),
                                   slot.updated);
    EXPECT_TRUE(slot.updated);
    EXPECT_EQ(log.size(), 2u);  // the awards script runs twice
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot.record.record.data() + 2220)), "Peer");
    EXPECT_EQ(slot.record.word(164), 0);  // objective set B emptied
    // These are the bits of -1.0f: a fresh level drops the time that was sent, just as it clears
    // statistic 20, sent as 9.
    EXPECT_EQ(static_cast<std::uint32_t>(slot.record.word(212)), 0xBF800000u);
    EXPECT_EQ(slot.record.stat(20), 0);
    // The update carried a success value of 5, yet the stored byte reads 1.
    EXPECT_EQ(slot.record.record[2932], 1);
    // Level 1: lev1_a counted and done; its *_COMPLETED objective left out.
    EXPECT_EQ(slot.state.level_records[0].objective_count, 1);
    EXPECT_EQ(slot.state.level_records[0].completed_objectives, 1);
    EXPECT_EQ(slot.state.level_records[0].best_time_mode0, 450);
    EXPECT_EQ(slot.state.level_records[0].best_time_mode1, -1);  // no second par
    // 15 points reach rank row 1, whose extra 10001 unlocks bit 1.
    EXPECT_EQ(tovik::agent_rank_points(slot.record, slot.state, tables), 15);
    // Objectives lev1_a and lev1_completed give 10 + 5 = 15 points, enough for row 1, and the
    // host's key for that row is 0x1001.
    EXPECT_EQ(slot.record.word(2896), 0x1001);
    EXPECT_EQ(slot.record.word(2900), 0x1001);
    EXPECT_EQ(slot.record.word(2824), 2);
    EXPECT_EQ(slot.record.word(2860), 2);

    // Continuing keeps the level time and the statistics.
    Slot next;
    // Just the continuing flag differs from the first update, so any difference in the kept values
    // comes from it.
    auto continuing = full_update();
    continuing.continuing = 1;
    tovik::apply_agent_data_update(continuing, next.record, next.state, tables, host(log),
                                   next.updated);
    EXPECT_EQ(next.record.word(212), 0x42000000);
    EXPECT_EQ(next.record.stat(20), 9);
}

TEST(AgentDataApply, AFailureLeavesTheSlotAsItWas) {
    const AwardTables tables = two_level_tables();
    std::vector<std::string> log;
    struct Case {
        const char* what;
        std::function<void(tovik::AgentDataUpdate&, AgentRefillHost&, Slot&)> edit;
        std::string message;
    };
    // The edits cover the update, the host and the slot itself. A refill that throws is the
    // hardest case, since it fails after work has begun, and a 16-character name is one too long
    // because the NUL needs the last byte.
    const std::vector<Case> cases = {
        {"refill fails",
         [](auto&, AgentRefillHost& h, Slot&) {
             h.refill = [](auto, AgentLoadState&) {
                 throw std::runtime_error("AWARDS agent natives: the script failed");
             };
         },
         "AWARDS agent natives: the script failed"},
        {"no rank lookup", [](auto&, AgentRefillHost& h, Slot&) { h.rank_key = nullptr; },
         "AgentData network receive: AWARDS refill services are unavailable"},
        {"registry differs", [](auto&, AgentRefillHost&, Slot& s) { s.state.level_count = 3; },
         "AgentData network receive: level count differs from receiving registry"},
        {"16-character name",
         [](tovik::AgentDataUpdate& u, AgentRefillHost&, Slot&) { u.name = std::string(16, 'n'); },
         "AgentData network receive: name does not fit the 16-byte field"},
        {"client 4", [](tovik::AgentDataUpdate& u, AgentRefillHost&, Slot&) { u.client = 4; },
         "AgentData network receive: client outside four slots"},
    };
    for (const Case& c : cases) {
        Slot slot;
        auto update = full_update();
        auto refill = host(log);
        c.edit(update, refill, slot);
        // The snapshot is taken after the edit, so a change the case makes to the slot is not
        // mistaken for one made by the apply.
        const AgentData before = slot.record;
        const auto records_before = slot.state.level_records.size();
        EXPECT_EQ(error_of([&] {
                      tovik::apply_agent_data_update(update, slot.record, slot.state, tables,
                                                     refill, slot.updated);
                  }),
                  c.message)
            << c.what;
        EXPECT_EQ(slot.record.record, before.record) << c.what;
        EXPECT_EQ(slot.state.level_records.size(), records_before) << c.what;
        EXPECT_FALSE(slot.updated) << c.what;
    }
}

}  // namespace agent_data_codec_test

namespace agent_data_codec_test {

TEST(AgentRefill, UnlocksLevelsCreationAndNames) {
    AwardTables tables;
    tables.levels = {{"train01", 0, 0}, {"tokyo2", 0, 0}, {"base3", 0, 0}};
    tables.objectives = {{"tra1_a", 0, 3}, {"tok2_a", 1, 4}, {"bas3_a", 2, 5}};
    tables.weapons = {{"pistol", 6, 0}, {"rifle", 7, 1}};
    tables.weapon_keys = {"pistol", "rifle"};
    tables.award_lists[2] = {{"medal", 99, 40}};
    tables.ratings = {{0, 14, 0, 10003}};
    AgentData record;
    AgentLoadState state;
    state.level_count = 3;
    // State lists run parallel to the table lists by index, so the one medal and the one rating
    // need an entry each.
    state.award_lists[2].resize(1);  // a medal without requirements
    state.rating_bytes.resize(1);
    record.set_word(2732 + 32, 1);
    record.set_word(2812, 1);
    std::vector<std::string> log;
    AgentRefillHost refill = host(log);
    tovik::AgentSaveHost save;
    // The result depends on word 4, so 102 below shows that create_agent had already stored its
    // argument 2 there when it called save.
    save.save = [](AgentData& r, AgentLoadState&) { return r.word(4) + 100; };
    EXPECT_EQ(tovik::create_agent(record, state, tables, 2, 0, 0, refill, save), 102);
    EXPECT_EQ(record.record[2928], 1);
    EXPECT_EQ(state.award_lists[2][0].earned, 1);
    // The medal's extra 99 is past the weapon list: weapon 0's bit 6; the
    // rating's 10003 is bit 3.
    EXPECT_EQ(record.word(2824), (1 << 6) | (1 << 3));
    // The 40 points come from the medal alone; the objectives' 3, 4 and 5 do not count because
    // none is completed.
    EXPECT_EQ(tovik::agent_rank_points(record, state, tables), 40);
    // Objectives are counted for every level but the last.
    EXPECT_EQ(state.level_records[0].objective_count, 1);
    EXPECT_EQ(state.level_records[1].objective_count, 1);
    EXPECT_EQ(state.level_records[2].objective_count, 0);
    // With 1 as the fifth argument the empty save host is accepted and the result is 0; with 0
    // there the same empty host is an error.
    EXPECT_EQ(tovik::create_agent(record, state, tables, 2, 1, 0, refill, tovik::AgentSaveHost{}),
              0);
    EXPECT_EQ(error_of([&] { tovik::create_agent(record, state, tables, 2, 0, 0, refill, {}); }),
              "Agent create: no save");
    // The state now says 2 levels while the tables list 3, which creation refuses.
    state.level_count = 2;
    EXPECT_EQ(error_of([&] { tovik::create_agent(record, state, tables, 2, 0, 0, refill, save); }),
              "Agent create: *00532af4 is the level table's count");
    refill.refill = nullptr;
    EXPECT_EQ(error_of([&] { tovik::refill_agent(record, state, tables, false, false, refill); }),
              "Agent refill: awards::SetAwardsAndBonuses is not hosted");

    // Starting from true shows that the call itself writes false. One trailing NUL in the given
    // name is accepted, but a NUL between characters is not.
    bool changed = true;
    tovik::set_agent_name(record, std::string_view("Nadia\0", 6), changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(record.record[2930], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.record.data() + 2220)), "Nadia");
    EXPECT_EQ(
        error_of([&] { tovik::set_agent_name(record, std::string_view("a\0b", 3), changed); }),
        "Agent name: a NUL inside the name");
    // The name starts at 2220 and the pointer at 0x9a4 = 2468, leaving 248 bytes. With the NUL,
    // 248 characters need 249 bytes and are refused, while the 247 below fit exactly.
    EXPECT_EQ(error_of([&] { tovik::set_agent_name(record, std::string(248, 'n'), changed); }),
              "Agent name: the name overruns the appearance pointer +9a4");
    tovik::set_agent_name(record, std::string(247, 'n'), changed);
}

}  // namespace agent_data_codec_test

namespace agent_data_codec_test {

TEST(AgentEndLevel, BestTimesCompletionAndTheCompletedObjective) {
    AwardTables tables;
    tables.levels = {{"train01", 0, 0}, {"tokyo2", 0, 0}};
    tables.objectives = {{"tra1_a", 3, 10}, {"tra1_completed", 5, 0}};
    struct Case {
        const char* what;
        bool achieved_new;  // the run achieved tra1_a, which set B lacks
        std::int32_t best;
        std::uint8_t completion;
    };
    for (const Case& c : {Case{"nothing new", false, 80, 1}, Case{"new objective", true, -1, 0}}) {
        AgentData record;
        AgentLoadState state;
        state.level_records.resize(2);
        record.set_word(200, 2);
        // This is the same -1.0f that a fresh level leaves at offset 212.
        record.set_word(212, std::bit_cast<std::int32_t>(-1.0f));
        record.set_word(8 + 4 * 26, 4);
        std::vector<std::string> calls;
        tovik::AgentEndLevelHost host;
        // A clock of 80.75 is stored as a best time of 80, so the fraction is dropped.
        host.mission_clock = [] { return 80.75f; };
        host.refill = [&](AgentData&, AgentLoadState&) { calls.push_back("refill"); };
        host.parts_tail = [&](AgentData&, AgentLoadState&) { calls.push_back("parts"); };
        // The upper-case name still finds train01 in the tables, so level names match whatever
        // their case.
        tovik::AgentLevelResult result{"TRAIN01", true, false, {}, {}};
        // Bit 3 is tra1_a. Achieving it for the first time leaves the best time at -1 and the
        // completion byte at 0.
        if (c.achieved_new) result.first_objectives[0] = 1u << 3;
        tovik::end_agent_level(record, state, tables, result, host);
        EXPECT_EQ(record.stat(13), 1) << c.what;
        EXPECT_EQ(state.level_records[0].best_time_mode0, c.best) << c.what;
        EXPECT_EQ(record.record[2929], c.completion) << c.what;
        EXPECT_EQ(state.level_records[0].min_stat26, 4) << c.what;
        // The exact value also shows that bit 3 of the run's new objective has not entered either
        // set.
        EXPECT_EQ(record.word(132), 1 << 5) << c.what;  // TRA1_COMPLETED in both sets
        EXPECT_EQ(record.word(164), 1 << 5) << c.what;
        // The order matters here: the refill has to run before the parts step.
        EXPECT_EQ(calls, (std::vector<std::string>{"refill", "parts"})) << c.what;
    }
    AgentData record;
    AgentLoadState state;
    // No callback is set, so the errors below show which check is reached first. With the second
    // field true the one-letter name fails before the refill is needed; with it false the name
    // passes and the refill is asked for.
    tovik::AgentEndLevelHost none;
    tables.levels = {{"t", 0, 0}};
    state.level_records.resize(1);
    record.set_word(200, 1);
    EXPECT_EQ(error_of([&] {
                  tovik::end_agent_level(record, state, tables, {"T", true, false, {}, {}}, none);
              }),
              "Agent end level 00335830: a level name under 2 characters (the prefix reads past "
              "its NUL)");
    EXPECT_EQ(error_of([&] {
                  tovik::end_agent_level(record, state, tables, {"T", false, false, {}, {}}, none);
              }),
              "Agent end level 00335830: the refill 00335e50 is not hosted");
    // These are the bits of positive infinity. The time is checked before the refill, since its
    // message now replaces the one about hosting.
    record.set_word(212, 0x7f800000);
    EXPECT_EQ(error_of([&] {
                  tovik::end_agent_level(record, state, tables, {"T", false, false, {}, {}}, none);
              }),
              "Agent end level 00335830: a +d4 with exponent 255 or a denormal (ZH FPU operand) is "
              "not hosted");
}

}  // namespace agent_data_codec_test
