/*
 * Checks the accessors that read and write an agent's fixed-size byte record, together with the
 * lists kept beside it. Each test sets words at byte offsets in the record, fills small award
 * registries and a string pool, then compares the answers. Registry rows name strings by their
 * position in the pool, and counts in the record must agree with the lists beside it. Input that
 * an accessor refuses is checked through error_of against the full error text, whose address tells
 * which routine refused it. Several tests change one agent step by step, so the order of their
 * statements matters.
 */
#include "agent_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent_file_names.h"
#include "error_text.h"

#ifdef TOVIK_HAVE_AGENT_PROFILE_MODEL
#include "agent_profile_model.h"
#endif

namespace agent_profile_test {
using tovik::test::error_of;

// A key's position in the list becomes its pool id, which the tests then put in registry rows. The
// copy is cut to the size of the key array, so a key that fills it would have no NUL at its end.
tovik::StringPool pool_of(const std::vector<std::string>& keys) {
    tovik::StringPool pool;
    for (const std::string& key : keys) {
        tovik::StringPoolEntry entry;
        std::memcpy(entry.key.data(), key.data(), std::min(key.size(), entry.key.size()));
        entry.text = "text of " + key;
        pool.entries.push_back(entry);
    }
    return pool;
}

// Sets just the count word at 0xD8. The entries it counts start at 0xDC, four bytes each, and are
// left as they were, so a test can claim any count without building entries.
tovik::AgentData agent_with_states(std::int32_t count) {
    tovik::AgentData agent;
    agent.set_word(0xD8, count);
    return agent;
}

// The angle brackets let an expected value tell looked-up text from text taken straight from the
// record.
std::string lookup_text(std::string_view key) {
    return "<" + std::string(key) + ">";
}

#ifdef TOVIK_HAVE_AGENT_PROFILE_MODEL
// Rebuilds the model's registries once, then gives each modelled record to the real accessors and
// compares the total and the rating percentages.
TEST(AgentProfile, ClpAndRatingsMatchThePythonModel) {
    using namespace tovik::test;
    tovik::AwardRegistries awards;
    for (const auto& o : kAgentProfileModelObjectives)
        awards.objectives.push_back({o.key, o.bit, o.points});
    for (const auto& r : kAgentProfileModelRatings)
        awards.ratings.push_back(
            {r.id, r.points, static_cast<std::uint8_t>(r.statistic), r.low, r.threshold, r.extra});
    // The outer index is the award kind, and the order of points within a kind is kept because
    // earned entries pair with registry rows by position.
    for (std::size_t k = 0; k < kAgentProfileModelAwardPoints.size(); ++k)
        for (const std::int32_t points : kAgentProfileModelAwardPoints[k])
            awards.award_lists[k].push_back({0, -1, 0, -1, points});
    for (const AgentProfileModelCase& c : kAgentProfileModel) {
        SCOPED_TRACE(c.name);
        tovik::AgentData agent;
        agent.record = c.record;
        tovik::AgentAwardLists lists;
        for (std::size_t k = 0; k < c.earned.size(); ++k)
            for (const std::uint8_t earned : c.earned[k])
                lists[k].push_back({earned, {}});
        EXPECT_EQ(tovik::profile_clp(agent, lists, awards), c.clp);
        // One byte per rating row, in registry order. A registry with more rows than bytes would
        // be refused, as RatingRefusals shows.
        const std::vector<std::uint8_t> rating_bytes{1, 2, 0, 2, 1};
        const auto rows = tovik::agent_rating_rows(agent, rating_bytes, awards);
        // Must stop the test on a mismatch, since the loop below uses the row index on the
        // percentages too.
        ASSERT_EQ(rows.size(), c.percentages.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], (tovik::ProfileRatingRow{awards.ratings[i].name_key, rating_bytes[i],
                                                        awards.ratings[i].extra, c.percentages[i]}));
    }
}
#endif

TEST(AgentProfile, LevelStateListsAndTheirRefusals) {
    // 500 entries fill the room before the name: no add, but readers accept.
    tovik::AgentData full = agent_with_states(500);
    // Entry 500 would start at 0xDC + 4 * 500 = 0x8AC, the first byte of the name, so entry 499 is
    // the last that fits below it.
    EXPECT_EQ(error_of([&] { tovik::profile_add_level_state(full, 1, 1, 1); }),
              "agent profile 00332a10: a level-state entry reaching the name at +8ac is not hosted");
    // The number passed here is the address that appears in profile_level_state_unlocked's error
    // text below.
    EXPECT_EQ(tovik::profile_level_state_count(full, 0x003329B0), 500);
    EXPECT_EQ(tovik::profile_level_state_unlocked(full, 9, 9, 9), 0);

    struct Case {
        std::int32_t count;
        std::string reader_error;  // "" when readers answer 0
        std::string add_error;
    };
    // Readers are bounded by the record's end, not by the name: 0xDC + 4 * 679 = 2936 is exactly
    // the record size, and one entry more runs past it. The last count is negative as a signed
    // word, so readers find nothing and answer 0 while an add is refused. An empty add_error means
    // no add is tried for that row.
    const std::vector<Case> cases{
        {679, "", ""},
        {680, "agent profile 003329b0: a level-state count past the record is not hosted",
         "agent profile 00332a10: a level-state entry reaching the name at +8ac is not hosted"},
        {static_cast<std::int32_t>(0x80000001u), "",
         "agent profile 00332a10: a negative level-state count (the entry lands below +dc) is not hosted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        tovik::AgentData agent = agent_with_states(c.count);
        if (c.reader_error.empty()) {
            EXPECT_EQ(tovik::profile_level_state_unlocked(agent, 1, 2, 3), 0);
        } else {
            EXPECT_EQ(error_of([&] { tovik::profile_level_state_unlocked(agent, 1, 2, 3); }),
                      c.reader_error);
        }
        // The copy shows that a refused add throws before it has written anything, the count
        // included.
        const auto before = agent.record;
        if (!c.add_error.empty()) {
            EXPECT_EQ(error_of([&] { tovik::profile_add_level_state(agent, 1, 2, 3); }), c.add_error);
        }
        EXPECT_EQ(agent.record, before);
    }
    // The same bad count goes through the other accessors, to show that each one checks it and
    // reports its own address.
    tovik::AgentData past = agent_with_states(680);
    EXPECT_EQ(error_of([&] { tovik::profile_set_level_state_flag(past, 1, 1, 1, 1); }),
              "agent profile 003328d0: a level-state count past the record is not hosted");
    EXPECT_EQ(error_of([&] { tovik::profile_level_bonus(past, 1, -1); }),
              "agent profile 00332860: a level-state count past the record is not hosted");
    EXPECT_EQ(error_of([&] { tovik::profile_level_state_viewed(past, 1, 1, 1); }),
              "agent profile 00332950: a level-state count past the record is not hosted");
}

TEST(AgentProfile, AddingAndFlaggingLevelStates) {
    tovik::AgentData agent;
    // An add takes the level as it is but lowers both keys by one, so (5, 1, 1) is stored as (5,
    // 0, 0) with a flag byte of 0.
    tovik::profile_add_level_state(agent, 5, 1, 1);
    EXPECT_EQ(agent.word(0xD8), 1);
    EXPECT_EQ(agent.word(0xDC), 5);  // bytes 5, 0, 0, 0
    // The byte at 0xB72 is set when an add or a flag change alters the entries.
    EXPECT_EQ(agent.record[0xB72], 1);

    // Cleared by hand so that the next calls can show whether they set it again.
    agent.record[0xB72] = 0;
    const auto before = agent.record;
    // The duplicate is found by its lowered keys (5, 0, 0). Count, entries and the byte at 0xB72
    // all stay as they were.
    tovik::profile_add_level_state(agent, 5, 1, 1);  // present already
    EXPECT_EQ(agent.record, before);

    // Readers compare the stored bytes directly: the entry is (5, 0, 0).
    EXPECT_EQ(tovik::profile_level_state_unlocked(agent, 5, 0, 0), 1);
    // Passing the keys given to the add finds nothing, because the readers do not lower them.
    EXPECT_EQ(tovik::profile_level_state_unlocked(agent, 5, 1, 1), 0);
    EXPECT_EQ(tovik::profile_level_state_viewed(agent, 5, 0, 0), 0);

    // Writing the flag value already stored does not count as a change.
    tovik::profile_set_level_state_flag(agent, 5, 0, 0, 0);  // same value
    EXPECT_EQ(agent.record[0xB72], 0);
    tovik::profile_add_level_state(agent, 5, 8, 1);  // (5, 7, 0), flag 0
    tovik::profile_set_level_state_flag(agent, 5, 0, 0, 3);
    // The flag is the fourth byte of an entry, after the level and the two keys.
    EXPECT_EQ(agent.record[0xDC + 3], 3);
    EXPECT_EQ(agent.record[0xB72], 1);
    // The answer is 1 although the stored flag is 3: the reader reports whether the flag is set,
    // not its value.
    EXPECT_EQ(tovik::profile_level_state_viewed(agent, 5, 0, 0), 1);

    // The flagged first entry is skipped; -1 matches the second's key1 of 7.
    EXPECT_EQ(tovik::profile_level_bonus(agent, 5, -1), 1);
    // Key 0 belongs to the first entry alone, and that one is flagged, so nothing is left to
    // count.
    EXPECT_EQ(tovik::profile_level_bonus(agent, 5, 0), 0);
    EXPECT_EQ(tovik::profile_level_bonus(agent, 5, 7), 1);
    EXPECT_EQ(tovik::profile_level_bonus(agent, 4, -1), 0);
    // Negative keys live as signed bytes.
    tovik::profile_add_level_state(agent, -2, -1, 0);
    // The keys -1 and 0 went in lowered to -2 and -1, while the level -2 was kept. They are found
    // again because the bytes are read back with their sign.
    EXPECT_EQ(tovik::profile_level_state_unlocked(agent, -2, -2, -1), 1);
}

TEST(AgentProfile, ObjectiveAndLevelFlags) {
    // The ids follow the list order: zero is 0, abc_exit 1, fifteen_chars_x 2 and level01 3.
    const tovik::StringPool pool = pool_of({"zero", "abc_exit", "fifteen_chars_x", "level01"});
    tovik::AwardRegistries awards;
    // Each row holds a pool id, a bit number and points. Id 1 uses bit 40, id 2 uses bit 3, and
    // the row for id -1 uses bit 77, which stays clear.
    awards.objectives = {{1, 40, 0}, {2, 3, 0}, {-1, 77, 0}};
    awards.levels = {{3, 70, -1, 0, 0}};
    tovik::AgentData agent;
    // Objective bits start at 0x84 and level bits at 0xB08, 32 to a word. Bit 40 is bit 8 of the
    // second word, and level bit 70 is bit 6 of the third.
    agent.set_word(0x84, 1);                    // bit 0
    agent.set_word(0x84 + 4, 1 << 8);          // bit 40
    agent.set_word(0xB08 + 8, 1 << 6);         // level bit 70

    // The pool spells this key in lower case, so the match depends on the case fold.
    EXPECT_TRUE(tovik::profile_flag(agent, awards, pool, "ABC_EXIT"));
    EXPECT_FALSE(tovik::profile_flag(agent, awards, pool, "FIFTEEN_CHARS_X"));  // 15 accepted
    // A key the pool lacks interns to -1, which the third row holds.
    EXPECT_FALSE(tovik::profile_flag(agent, awards, pool, "absent"));
    // With the -1 row gone, no row matches the unknown key and the answer falls back to bit 0,
    // which is set above. An unknown key can therefore answer true.
    awards.objectives.pop_back();
    EXPECT_TRUE(tovik::profile_flag(agent, awards, pool, "absent"));  // bit 0
    EXPECT_TRUE(tovik::profile_level_completed(agent, awards, pool, "level01"));
    EXPECT_FALSE(tovik::profile_level_completed(agent, awards, pool, "zero"));

    EXPECT_EQ(error_of([&] { tovik::profile_flag(agent, awards, pool, "sixteen_chars_xy"); }),
              "agent profile 003fda40: a key of 16 or more characters (no NUL for 003fdb40) is not hosted");
    EXPECT_EQ(error_of([&] { tovik::profile_flag(agent, awards, pool, "ab\xC3"); }),
              "agent profile 003fda40: a byte >= 0x80 (tolower's table) is not hosted");
    // Word 28 from 0xB08 starts at 2824 + 112 = 2936, just past the record.
    EXPECT_EQ(error_of([&] { tovik::profile_bit(agent, 0xB08, 32 * 28); }),
              "agent profile: a bit past the record");
    // Bit -33 lies in a word before the start of the record, so the lower end is checked as well.
    EXPECT_EQ(error_of([&] { tovik::profile_bit(agent, 0, -33); }),
              "agent profile: a bit past the record");
    EXPECT_FALSE(tovik::profile_bit(agent, 0xB08, 32 * 27 + 31));  // the record's last word
}

TEST(AgentProfile, ClpRefusals) {
    tovik::AgentData agent;
    tovik::AwardRegistries awards;
    tovik::AgentAwardLists lists;
    awards.objectives = {{0, -32, 1}};
    EXPECT_EQ(error_of([&] { tovik::profile_clp(agent, lists, awards); }),
              "agent profile 00330870: a negative objective bit is not hosted");
    // The word for bit 32 * 700 + 31 is at 0x84 + 2800 = 2932, the last one in the record. It is
    // read without error and, being clear, earns no points. Bit 32 * 701 would need the word at
    // 2936.
    awards.objectives = {{0, 32 * 700 + 31, 1}};
    EXPECT_EQ(tovik::profile_clp(agent, lists, awards), 0);
    awards.objectives = {{0, 32 * 701, 1}};
    EXPECT_EQ(error_of([&] { tovik::profile_clp(agent, lists, awards); }),
              "agent profile 00330870: an objective bit past the record is not hosted");
    // The bad objective has to go first, or its error would hide the one from the award lists.
    awards.objectives.clear();
    // The agent now has one award of kind 2 while the registry has none, so there is no row to
    // take its points from.
    lists[2].push_back({1, {}});
    EXPECT_EQ(error_of([&] { tovik::profile_clp(agent, lists, awards); }),
              "agent profile 003334c0: an agent list longer than the registry is not hosted");
}

TEST(AgentProfile, AwardListsAndTheirItems) {
    const tovik::StringPool pool = pool_of({"medal", "req_a", "req_b", "req_c"});
    tovik::AwardRegistries awards;
    // The second field is the pool id of the first requirement, the third the number of
    // requirements and the last the points. The first row covers ids 1 to 3, which are req_a,
    // req_b and req_c.
    awards.award_lists[2] = {{0, 1, 3, 55, 9}, {0, 4, 0, -1, 1}};
    awards.tovik_requirements = {{0, "first", 1, 2, 3, -1}, {0, std::nullopt, 4, 5, 6, 7}};
    tovik::AgentAwardLists lists;
    // The bytes 2, 0 and 1 are the states of those three requirements, in the same order.
    lists[2] = {{1, {2, 0, 1}}, {0, {}}};
    // The second element has three bytes against two requirement rows, which one of the refusals
    // below needs.
    lists[4] = {{0, {1, 2}}, {0, {1, 1, 1}}};

    // Each result joins the agent's earned byte with fields of the registry row at the same
    // position.
    EXPECT_EQ(tovik::profile_bonus_vector(lists, awards, 2),
              (std::vector<tovik::ProfileBonusEntry>{{0, 1, 55}, {0, 0, -1}}));
    EXPECT_EQ(tovik::profile_bonus_items(lists, awards, pool, 2, 0),
              (std::vector<tovik::ProfileBonusItem>{{"req_a", 2}, {"req_b", 0}, {"req_c", 1}}));
    // Byte k of the element is paired with requirement row k, so both rows are used here. A row
    // without a name still yields an item.
    EXPECT_EQ(tovik::profile_tovik_items(lists[4], awards, 0),
              (std::vector<tovik::ProfileTovikItem>{{"first", 1, {1, 2, 3, -1}},
                                                    {std::nullopt, 2, {4, 5, 6, 7}}}));
    // No agent list is passed: the item comes from the last requirement row and carries the state
    // 2.
    EXPECT_EQ(tovik::last_tovik_requirement_item(awards),
              (tovik::ProfileTovikItem{std::nullopt, 2, {4, 5, 6, 7}}));

    struct Case {
        std::function<void()> run;
        std::string error;
    };
    // The lambdas refer to lists, awards and pool, which stay unchanged while the cases run. Kind
    // 4 fails in profile_bonus_vector because the agent has two elements and the registry list is
    // empty. The index cases sit just outside a list of two, at 2 and -1, and kind 0xFFFFFFFF
    // shows that a huge unsigned kind is refused too.
    const std::vector<Case> cases{
        {[&] { tovik::profile_bonus_vector(lists, awards, 5); },
         "agent profile 003334c0: an award kind past the lists is not hosted"},
        {[&] { tovik::profile_bonus_vector(lists, awards, 4); },
         "agent profile 003334c0: an agent list longer than the registry is not hosted"},
        {[&] { tovik::profile_bonus_items(lists, awards, pool, 4, 0); },
         "agent profile 00333300: the tovik requirement items (kind 4) is not hosted"},
        {[&] { tovik::profile_bonus_items(lists, awards, pool, 0xFFFFFFFFu, 0); },
         "agent profile 00333260: an award kind past the lists is not hosted"},
        {[&] { tovik::profile_bonus_items(lists, awards, pool, 2, 2); },
         "agent profile 00333260: an award index past the list is not hosted"},
        {[&] { tovik::profile_bonus_items(lists, awards, pool, 2, -1); },
         "agent profile 00333260: an award index past the list is not hosted"},
        {[&] { tovik::profile_tovik_items(lists[4], awards, 2); },
         "agent profile 003332c4: an tovik element past the list is not hosted"},
        {[&] { tovik::profile_tovik_items(lists[4], awards, 1); },
         "agent profile 00333324: an tovik element byte past the requirement rows is not hosted"},
        {[&] { tovik::last_tovik_requirement_item(tovik::AwardRegistries{}); },
         "agent profile 00333460: no tovik requirement rows (row -1) is not hosted"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(error_of(cases[i].run), cases[i].error);
    }
}

TEST(AgentProfile, NamesAndRankText) {
    tovik::AwardRegistries awards;
    awards.ranks.resize(5);
    awards.ranks[0].name = "ROOKIE";
    awards.ranks[1].name = std::nullopt;
    awards.ranks[2].name = "AGENT";
    awards.ranks[3].name = "FIELD_MARSHAL";   // S_ + 13 characters + NUL = 16
    awards.ranks[4].name = "FIELD_MARSHALL";  // one more
    // The record stores a rank as the address of its row, not as an index. With rows 36 bytes
    // apart, row 2 is at 0x01000048, row 3 at 0x0100006C and row 4 at 0x01000090.
    const tovik::RankRowAddress front_end = [](std::size_t i) {
        return 0x01000000u + 36u * static_cast<std::uint32_t>(i);
    };
    tovik::AgentData agent;
    // Eight bytes take in the NUL after the seven letters, which the name reader needs to find the
    // end.
    std::memcpy(agent.record.data() + 0x8AC, "Kestrel", 8);
    const tovik::ProfileLevelContext menus;
    // Index 6 replaces the agent's name with a looked-up one, but not when the second flag is set,
    // as the excluded context shows.
    const tovik::ProfileLevelContext level6{true, false, 6};
    const tovik::ProfileLevelContext excluded{true, true, 6};

    EXPECT_EQ(tovik::profile_agent_name(agent, menus, lookup_text), "Kestrel");
    EXPECT_EQ(tovik::profile_agent_name(agent, level6, lookup_text), "<Player_Sefa>");
    EXPECT_EQ(tovik::profile_agent_name(agent, excluded, lookup_text), "Kestrel");
    EXPECT_EQ(tovik::profile_agent_name(agent, {true, false, 7}, lookup_text), "Kestrel");
    // The rank word at 0xB50 has not been set yet, so this text comes from the level index and not
    // from a rank row.
    EXPECT_EQ(tovik::profile_rank_string(agent, {true, false, 15}, lookup_text, awards, front_end),
              "<S_RANK_22>");

    agent.set_word(0xB50, 0x01000048);  // row 2
    EXPECT_EQ(tovik::profile_rank_string(agent, menus, lookup_text, awards, front_end), "<S_AGENT>");
    // This is row 3, whose key with prefix and NUL takes exactly 16 bytes and is still accepted.
    agent.set_word(0xB50, 0x0100006C);
    EXPECT_EQ(tovik::profile_rank_string(agent, menus, lookup_text, awards, front_end),
              "<S_FIELD_MARSHAL>");

    struct Case {
        std::uint32_t rank_word;
        tovik::ProfileLevelContext context;
        std::string error;
    };
    // 0x01000001 lies between two rows, 0x01000024 is the row without a name and 0x01000090 the
    // row whose key needs 17 bytes. The last two cases use the valid row 0, so their error can
    // come only from the level index.
    const std::vector<Case> cases{
        {0, menus,
         "agent profile 00336140: a +b50 of 0 (a record no full AgentData or card load filled: "
         "the original loads from address 0) is not hosted"},
        {0x01000001, menus, "agent profile 00336140: a +b50 that is no rank row is not hosted"},
        {0x01000024, menus,
         "agent profile 0033614c: a rank row with a null name (sprintf of NULL) is not hosted"},
        {0x01000090, menus,
         "agent profile 00336150: a rank key overflowing the 16-byte stack buffer is not hosted"},
        {0x01000000, {true, false, 18},
         "agent profile 002c9070: a level index outside the table is not hosted"},
        {0x01000000, {true, false, -2},
         "agent profile 002c9070: a level index outside the table is not hosted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank_word);
        agent.set_word(0xB50, static_cast<std::int32_t>(c.rank_word));
        EXPECT_EQ(error_of([&] {
                      tovik::profile_rank_string(agent, c.context, lookup_text, awards, front_end);
                  }),
                  c.error);
    }
    EXPECT_EQ(error_of([&] { tovik::profile_agent_name(agent, {true, false, 18}, lookup_text); }),
              "agent profile 002c90f0: a level index outside the table is not hosted");
    // The fill runs to the end of the record, so the name has no NUL anywhere after it. It also
    // overwrites the rank word, which is why this check comes last.
    std::fill(agent.record.begin() + 0x8AC, agent.record.end(), std::uint8_t{'x'});
    EXPECT_EQ(error_of([&] { tovik::profile_agent_name(agent, menus, lookup_text); }),
              "agent profile 00336170: an agent name without a NUL is not hosted");
}

TEST(AgentProfile, RatingRefusals) {
    tovik::AwardRegistries awards;
    awards.ratings = {{1, 0, 0, 0, 10, -1}, {2, 0, 0, 0, 10, -1}};
    tovik::AgentData agent;
    agent.set_word(8, 5);
    // One byte for two ratings: the first row has its byte, the second does not.
    const std::vector<std::uint8_t> one{1};
    EXPECT_EQ(error_of([&] { tovik::agent_rating_rows(agent, one, awards); }),
              "agent profile 00333790: a rating row past the agent's +b00 bytes is not hosted");
}

TEST(AgentProfile, LevelKeysAndObjectiveNames) {
    struct Case {
        std::string name;
        std::string key_or_error;
    };
    // A key is the first three characters, plus the last character when that is a digit. In AB1
    // the digit serves twice and gives AB11. A NUL ends the name early, so the 9 behind it is not
    // seen and E counts as the last character.
    const std::vector<Case> cases{
        {"ABCDE", "ABC"},
        {"ABCD7", "ABC7"},
        {"AB1", "AB11"},
        {std::string("ABCDE\0" "9", 7), "ABC"},
        {"AB", "agent profile 00336060: a name under 3 characters is not hosted"},
        {"ABC\xE9", "agent profile 00336060: a last byte >= 0x80 (lb before the ctype table) is not hosted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first call only finds out whether the name is refused. If no error came back, the
        // second call supplies the key to compare.
        const std::string error = error_of([&] { (void)tovik::level_key(c.name); });
        EXPECT_EQ(error.empty() ? tovik::level_key(c.name) : error, c.key_or_error);
    }

    const tovik::StringPool pool =
        pool_of({"abc_exit", "abc_completed", "abd_exit", "abc_boss", "abcd"});
    // The objectives name pool ids 0 to 3 and -1, so abcd, with id 4, is in the pool but belongs
    // to no objective.
    tovik::AwardRegistries awards;
    for (std::int32_t key : {0, 1, 2, 3, -1})
        awards.objectives.push_back({key, 0, 0});
    // The name ABCDE gives the prefix abc. The list leaves out abc_completed for its ending,
    // abd_exit for its prefix, and the row with id -1.
    EXPECT_EQ(tovik::level_objective_names(awards, pool, "ABCDE"),
              (std::vector<std::string>{"abc_exit", "abc_boss"}));
    EXPECT_EQ(error_of([&] { tovik::level_objective_names(awards, pool, "AB"); }),
              "agent profile 00335454: a level name under 3 characters (reads past it) is not hosted");
    EXPECT_EQ(error_of([&] { tovik::level_objective_names(awards, pool, "AB\x80"); }),
              "agent profile 00335488: a last byte >= 0x80 (lb before the ctype table) is not hosted");

    // The walks stop at the shorter text.
    EXPECT_TRUE(tovik::profile_pattern_match("ABC_*", "ab"));
    EXPECT_TRUE(tovik::profile_pattern_match("*_COMPLETED", "eted"));
    // A leading star makes the comparison run from the end, so the t of abc_exit already fails
    // against the final D.
    EXPECT_FALSE(tovik::profile_pattern_match("*_COMPLETED", "abc_exit"));

    tovik::StringPool broken = pool_of({"ok"});
    broken.entries.push_back({});
    // A key filled to its last byte has no NUL, so reading id 1 is refused, while a negative id
    // gives an empty text. Id 2 equals the number of rows and is the first one past them.
    broken.entries.back().key.fill('k');
    EXPECT_EQ(tovik::pool_key_text(broken, -5), "");
    EXPECT_EQ(error_of([&] { tovik::pool_key_text(broken, 1); }),
              "agent profile 003fdae0: a pool key with no NUL is not hosted");
    EXPECT_EQ(error_of([&] { tovik::pool_key_text(broken, 2); }),
              "agent profile 003fdae0: a pool id past the pool's rows is not hosted");
}

TEST(AgentProfile, CardQuestionsOfTheSaveScreens) {
    struct Size {
        std::int32_t bytes;
        bool formatted;
        std::int32_t kb;
    };
    // Bytes are rounded up to whole KB before the overhead is added: 1025 on a formatted card
    // gives 2 + 1 = 3, and 1024 on an unformatted one gives 1 + 47 = 48. Zero bytes cost nothing
    // when formatted, but still 47 when not.
    for (const Size& s : std::vector<Size>{{0, true, 0}, {1, true, 2}, {1024, false, 48},
                                           {1025, true, 3}, {0, false, 47}}) {
        SCOPED_TRACE(s.bytes);
        EXPECT_EQ(tovik::save_size_kb(s.bytes, s.formatted), s.kb);
    }

    // Spelled by the real encoder with the range passed below, so the name is sure to be one that
    // decodes.
    const std::optional<std::string> save = tovik::encode_agent_file_name("Kes", 3, true, 95);
    ASSERT_TRUE(save);
    const std::vector<std::string> with_save{"", "OPTIONS.DAT", "junk", *save};
    // None of these decodes as a coded name, and a name with the older suffix does not count as a
    // save either.
    const std::vector<std::string> without{"", "9x", "x.agt"};
    EXPECT_TRUE(tovik::card_has_agent_save(true, true, true, with_save, true, 95));
    EXPECT_FALSE(tovik::card_has_agent_save(true, true, false, with_save, true, 95));
    EXPECT_FALSE(tovik::card_has_agent_save(true, true, true, without, true, 95));
    // With the code switched off the same entry no longer decodes, so no save is found.
    EXPECT_FALSE(tovik::card_has_agent_save(true, true, true, with_save, false, 95));
    // The valid save stands behind the bad name, which shows that the bad byte stops the search
    // instead of being skipped.
    const std::vector<std::string> high{"\xC4name", *save};
    EXPECT_EQ(error_of([&] { tovik::card_has_agent_save(true, true, true, high, true, 95); }),
              "agent profile 002885d4: a card name byte >= 0x80 (before the ctype table) is not hosted");
}

TEST(AgentProfile, InitializeSetsUpANewAgent) {
    tovik::AwardRegistries awards;
    // The third field is the requirement count: kind 0 has two awards, the first with two
    // requirements, and kind 4 has one award with three.
    awards.award_lists[0] = {{0, 0, 2, 0, 0}, {0, 0, 0, 0, 0}};
    awards.award_lists[4] = {{0, 0, 3, 0, 0}};
    awards.ratings.resize(3);
    awards.levels.resize(4);
    tovik::AgentData agent;
    // The filler makes sure that the values checked below were written by initialize and were not
    // there by chance.
    agent.record.fill(0xAB);
    tovik::AgentLoadState state;
    // Leftovers from an earlier agent, which initialize has to clear.
    state.parts = {1, 2};
    state.appearance.fill(9);
    agent.initialize(state, awards);

    EXPECT_EQ(agent.word(0), -1);
    EXPECT_EQ(agent.word(4), 0);
    EXPECT_EQ(agent.record[0xD0], 1);
    EXPECT_EQ(agent.word(0x99C), -1);
    EXPECT_EQ(agent.word(0x9A0), -1);
    // The list counts lie 16 bytes apart, one for each award kind, so kind 4 has its count at
    // 0xAAC + 64.
    EXPECT_EQ(agent.word(0xAAC), 2);
    EXPECT_EQ(agent.word(0xAAC + 16 * 4), 1);
    EXPECT_EQ(agent.record[0xAB4 + 16 * 3], 1);
    EXPECT_EQ(agent.record[0xB04], 1);
    // The rating and level counts follow the registry sizes, and rating_bytes and level_records
    // get the same lengths. The reset further down refuses a record where they differ.
    EXPECT_EQ(agent.word(0xAFC), 3);
    EXPECT_EQ(agent.word(0xC8), 4);
    EXPECT_EQ(agent.word(2924), -1);
    EXPECT_EQ(agent.record[0x8AC], 0);
    // Each award gets one zero byte per requirement, so the second award of this kind has none.
    EXPECT_EQ(state.award_lists[0][0].requirements, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(state.award_lists[4][0].requirements.size(), 3u);
    EXPECT_EQ(state.rating_bytes, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(state.level_records.size(), 4u);
    EXPECT_EQ(state.level_records[0].best_time_mode0, -1);
    EXPECT_TRUE(state.parts.empty());
    EXPECT_EQ(state.appearance[0], 0);

    // A count of -1 cannot be the length of a requirement list, so initialize refuses it.
    awards.award_lists[1] = {{0, 0, -1, 0, 0}};
    EXPECT_EQ(error_of([&] { agent.initialize(state, awards); }),
              "agent profile 00336900: a negative award requirement count is not hosted");

    // This state has empty lists, so any count other than 0 in the record is a mismatch. Each
    // count goes back to 0 before the next is set, which leaves one cause for each error.
    tovik::AgentLoadState mismatched;
    tovik::AgentData other;
    other.set_word(0xAAC, 1);
    EXPECT_EQ(error_of([&] { tovik::reset_agent_profile(other, mismatched); }),
              "Agent reset: an award list does not match its count word");
    other.set_word(0xAAC, 0);
    other.set_word(0xAFC, 2);
    EXPECT_EQ(error_of([&] { tovik::reset_agent_profile(other, mismatched); }),
              "Agent reset: the +b00 bytes do not match the +afc count");
    other.set_word(0xAFC, 0);
    other.set_word(0xC8, 1);
    EXPECT_EQ(error_of([&] { tovik::reset_agent_profile(other, mismatched); }),
              "Agent reset: the level records do not match the +c8 count");
    other.set_word(0xC8, 0);
    // The count word at 0xC8 agrees with the empty list again, so this refusal comes from the size
    // of level_count itself.
    mismatched.level_count = 0x300001;
    EXPECT_EQ(error_of([&] { tovik::reset_agent_profile(other, mismatched); }),
              "Agent reset: the level count aborts the vector insert");
}

}  // namespace agent_profile_test
