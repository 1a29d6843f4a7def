/*
 * Tests the views a front end session gives the GUI of the agent's profile: level records,
 * objectives, awards, ratings, personnel and unlock bits, along with disc file and server profile
 * requests. view_awards builds small registries and a string pool, and ViewSession hands them to a
 * session by pointer, so a test may change registries or agent state and see the result in the
 * next call. Rows join registry data, which says what exists, with agent state, which says what
 * was achieved. Handles other than the agent's and indices past a list are expected to fail with
 * an exact message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "awards_registration.h"
#include "error_text.h"
#include "frontend_session.h"
#include "string_pool.h"
#include "temp_dir.h"

namespace frontend_session_profile_views_test {

using tovik::FrontendSession;
using tovik::gui::RequirementRecord;
using tovik::test::error_of;

// The handle of the agent's profile. The tests pass 4095, one below it, as a handle that must be
// refused.
constexpr std::uint32_t kAgent = 0x1000;

// Pool ids of the keys below, in order.
enum Key : std::int32_t { YemA, YemB, YemDone, MinA, ReqOne, ReqTwo, Medal, Tovik };

// Builds the registries that the tests share. An entry's place in the pool is its id, so the key
// list has to stay in the order of the Key enum: medal is the seventh key and Medal is 6.
tovik::ProfileAwards view_awards() {
    tovik::ProfileAwards awards;
    for (const char* key : {"yem1_a", "yem1_b", "yem1_completed", "min2_a", "req_one", "req_two", "medal", "tovik"}) {
        tovik::StringPoolEntry entry;
        std::copy_n(key, std::char_traits<char>::length(key), entry.key.begin());
        awards.pool.entries.push_back(entry);
    }
    // The second number is the objective's bit. min2_a shares bit 3 with yem1_a on purpose:
    // setting that bit meets both, so a min2_a row would show up in the yemen1 list if the level
    // were not checked.
    awards.registries.objectives = {{YemA, 3, 5}, {YemB, 40, 5}, {YemDone, 4, 0}, {MinA, 3, 5}};
    // Commendations: one award with the two requirements req_one, req_two.
    awards.registries.award_lists[1] = {{Medal, ReqOne, 2, 12, 50}};
    // The Tovik award unlocks special bit 7 (10000 + 16 + 7 - 16).
    awards.registries.award_lists[4] = {{Tovik, -1, 2, 10007, 0}};
    // The first two rows are the requirements of the Tovik award. The third is its reward row,
    // which appears in the list only after both are met. ReqTwo has no text key, so its row must
    // come out without key and text.
    awards.registries.tovik_requirements = {{ReqOne, std::string("T_ONE"), 1, 2, 3, 4},
                                            {ReqTwo, std::nullopt, 5, 6, 7, -1},
                                            {Tovik, std::string("T_REWARD"), 8, 9, 10, 11}};
    // After the id and a second number come the statistic, the bottom and top of its band and the
    // preview id. The medal row rates statistic 5 between 10 and 60 and previews 33.
    awards.registries.ratings = {{Medal, 10, 5, 10, 60, 33}, {Tovik, 10, 6, 0, 100, -1}};
    // Comes last because the tables are built from the registries and the pool filled in above.
    awards.tables = tovik::build_award_tables(awards.registries, awards.pool, awards.weapon_names);
    return awards;
}

// A session on view_awards with its own temporary card folder. The session holds a pointer to
// boot, so it is declared after boot and destroyed before it, and a ViewSession must not be moved.
struct ViewSession {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = view_awards();
    std::unique_ptr<FrontendSession> session;

    explicit ViewSession(bool texts = true) {
        tovik::FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        // Without this callback the session has no text source, and rows are expected to carry a
        // key but no text.
        if (texts)
            s.text_for_key = [](const std::string& key) -> std::optional<std::string> {
                // The reward's key deliberately has no text, so its row shows a key that is
                // present next to a text that is missing.
                if (key == "T_REWARD") return std::nullopt;
                return "text of " + key;
            };
        session = std::make_unique<FrontendSession>(std::move(s));
    }
    tovik::AgentLoadState& state() { return session->agent().state; }
};

TEST(FrontendProfileViews, LevelRecordsAreTheEightWordsOfEachRecordInOrder) {
    ViewSession s;
    s.state().level_records = {{-1, 7, 100, 200, -5, 6, 3, 2}, {}};
    const std::vector<tovik::gui::LevelRecord> views = s.session->agent_level_records(kAgent);
    ASSERT_EQ(views.size(), 2U);
    EXPECT_EQ(views[0].words, (std::array<std::int32_t, 8>{-1, 7, 100, 200, -5, 6, 3, 2}));
    // An untouched record is not all zero: words 0, 1, 4 and 5 start at -1.
    EXPECT_EQ(views[1].words, (std::array<std::int32_t, 8>{-1, -1, 0, 0, -1, -1, 0, 0}));
}

TEST(FrontendProfileViews, ObjectiveRowsOfALevelAreMetOrNot) {
    for (const bool texts : {true, false}) {
        ViewSession s(texts);
        // Meets yem1_a, whose row then has status 2. The bit of yem1_b, 40, stays clear and gives
        // status 1.
        s.session->profile_byte_store(kAgent, 0x84, 1 << 3);  // objective bit 3: yem1_a
        const auto text = [&](const char* key) -> std::optional<std::string> {
            if (!texts) return std::nullopt;
            return std::string("text of ") + key;
        };
        // yem1_completed also starts with yem1 but is not among the expected rows, and neither is
        // min2_a.
        const std::vector<RequirementRecord> expected = {{"yem1_a", 2, text("yem1_a"), 0, 0, 0, -1},
                                                         {"yem1_b", 1, text("yem1_b"), 0, 0, 0, -1}};
        EXPECT_EQ(s.session->level_objective_rows(kAgent, "YEMEN1"), expected);
        // The same rows come back through the general requirement call, and with the level name in
        // lower case.
        EXPECT_EQ(s.session->award_requirements(kAgent, "yemen1"), expected);
        // Two characters are refused with an error rather than giving an empty list.
        EXPECT_EQ(error_of([&] { s.session->level_objective_rows(kAgent, "YE"); }),
                  "agent profile 00335454: a level name under 3 characters (reads past it) is not hosted");
    }
}

// The screens reach these views through the GUI host's operations: each
// answers from the agent, not with the unhosted default.
TEST(FrontendProfileViews, TheScreensHostOperationsAnswerFromTheAgent) {
    ViewSession s;
    // The calls go through the GuiHost interface, as a screen would make them, so an operation the
    // session failed to override would show up here.
    tovik::gui::GuiHost& host = *s.session;
    s.state().level_records = {{-1, 7, 100, 200, -5, 6, 3, 2}};
    const std::vector<tovik::gui::LevelRecord> results = host.level_results(kAgent);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].words, (std::array<std::int32_t, 8>{-1, 7, 100, 200, -5, 6, 3, 2}));

    s.session->profile_byte_store(kAgent, 0x84, 1 << 3);  // objective bit 3: yem1_a
    const std::optional<std::string> key = host.level_award_key(kAgent, "YEMEN1");
    ASSERT_EQ(key, std::optional<std::string>("YEMEN1"));
    // The key that level_award_key returned is passed straight on, so this checks that the two
    // calls fit together.
    EXPECT_EQ(host.award_requirements(kAgent, *key),
              (std::vector<RequirementRecord>{{"yem1_a", 2, "text of yem1_a", 0, 0, 0, -1},
                                              {"yem1_b", 1, "text of yem1_b", 0, 0, 0, -1}}));

    // One award that is earned, with requirement states 0 and 2. The states reach the rows
    // unchanged and in the same order.
    s.state().award_lists[1] = {{1, {0, 2}}};
    EXPECT_EQ(host.award_list(kAgent, 1), (std::vector<tovik::gui::AwardRecord>{{Medal, 1, 12, 0}}));
    EXPECT_EQ(host.requirement_list(kAgent, 1, 0),
              (std::vector<RequirementRecord>{{"req_one", 0, "text of req_one", 0, 0, 0, -1},
                                              {"req_two", 2, "text of req_two", 0, 0, 0, -1}}));

    const std::function<void()> others[] = {
        [&] { host.level_results(4095); },
        [&] { host.level_award_key(4095, "YEMEN1"); },
        [&] { host.award_requirements(4095, "YEMEN1"); },
    };
    for (const auto& call : others) EXPECT_EQ(error_of(call), "Front end: profile 4095 is not the agent");
}

TEST(FrontendProfileViews, AwardListsRequirementsAndRatings) {
    ViewSession s;
    s.state().award_lists[1] = {{1, {2, 0}}};
    EXPECT_EQ(s.session->award_list(kAgent, 1), (std::vector<tovik::gui::AwardRecord>{{Medal, 1, 12, 0}}));
    // The same award flattened to plain integers: id, earned flag and the registry's 12.
    EXPECT_EQ(s.session->profile_bonus_vector(kAgent, 1), (std::vector<std::int32_t>{Medal, 1, 12}));
    // List 0 has no registry rows and no agent entries, which gives an empty result and no error.
    EXPECT_TRUE(s.session->award_list(kAgent, 0).empty());
    EXPECT_EQ(s.session->requirement_list(kAgent, 1, 0),
              (std::vector<RequirementRecord>{{"req_one", 2, "text of req_one", 0, 0, 0, -1},
                                              {"req_two", 0, "text of req_two", 0, 0, 0, -1}}));
    const std::vector<tovik::gui::BonusItem> items = s.session->profile_bonus_items(kAgent, 1, 0);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].name, "req_one");
    EXPECT_EQ(items[0].status, 2);
    EXPECT_EQ(items[1].status, 0);
    // The list holds one award, so index 1 is the first one past its end.
    EXPECT_EQ(error_of([&] { s.session->requirement_list(kAgent, 1, 1); }),
              "agent profile 00333260: an award index past the list is not hosted");

    // Statistic 5 is 30 of the 10 to 60 band; statistic 6 is past the top.
    s.session->profile_word_store(kAgent, 0x08 + 4 * 5, 30);
    s.session->profile_word_store(kAgent, 0x08 + 4 * 6, 500);
    s.state().rating_bytes = {1, 0};
    const std::vector<tovik::gui::RatingRow> ratings = s.session->agent_rating_rows(kAgent);
    ASSERT_EQ(ratings.size(), 2U);
    // The value is the position in the band as a percentage: (30 - 10) / (60 - 10) gives 40. The
    // state comes from the rating byte of the same row.
    EXPECT_EQ((std::array<std::int32_t, 4>{ratings[0].id, ratings[0].state, ratings[0].preview_id, ratings[0].value}),
              (std::array<std::int32_t, 4>{Medal, 1, 33, 40}));
    // A statistic of 500 in a band of 0 to 100 is held at 100.
    EXPECT_EQ((std::array<std::int32_t, 4>{ratings[1].id, ratings[1].state, ratings[1].preview_id, ratings[1].value}),
              (std::array<std::int32_t, 4>{Tovik, 0, -1, 100}));
    // One byte for two registered ratings. The view needs a byte for each row and raises an error
    // when the second one is missing.
    s.state().rating_bytes = {1};
    EXPECT_EQ(error_of([&] { s.session->agent_rating_rows(kAgent); }),
              "agent profile 00333790: a rating row past the agent's +b00 bytes is not hosted");

    const std::function<void()> others[] = {
        [&] { s.session->agent_level_records(4095); },  [&] { s.session->level_objective_rows(4095, "yemen1"); },
        [&] { s.session->requirement_list(4095, 4, 0); }, [&] { s.session->award_list(4095, 1); },
        [&] { s.session->profile_bonus_vector(4095, 1); }, [&] { s.session->agent_rating_rows(4095); },
    };
    for (const auto& call : others) EXPECT_EQ(error_of(call), "Front end: profile 4095 is not the agent");
}

TEST(FrontendProfileViews, TovikRequirementsGrantTheirRewardOnceAllAreMet) {
    ViewSession s;
    const RequirementRecord one{"T_ONE", 2, "text of T_ONE", 1, 2, 3, 4};
    // The first requirement is met (2) and the second is not (1), so the call must return two rows
    // and change nothing in the profile.
    s.state().award_lists[4] = {{0, {2, 1}}};
    EXPECT_EQ(s.session->requirement_list(kAgent, 4, 0),
              (std::vector<RequirementRecord>{one, {std::nullopt, 1, std::nullopt, 5, 6, 7, -1}}));
    EXPECT_EQ(s.state().award_lists[4][0].earned, 0);
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB08), 0);

    s.state().award_lists[4][0].requirements[1] = 2;
    const std::vector<RequirementRecord> granted = {one,
                                                    {std::nullopt, 2, std::nullopt, 5, 6, 7, -1},
                                                    {"T_REWARD", 2, std::nullopt, 8, 9, 10, 11}};
    // Reading the list is what grants the reward: once both states are 2, this call sets the
    // earned flag, sets the unlock bit and adds the reward row. It is a view with a side effect,
    // so callers cannot treat it as a pure read.
    EXPECT_EQ(s.session->requirement_list(kAgent, 4, 0), granted);
    EXPECT_EQ(s.state().award_lists[4][0].earned, 1);
    // Reward 10007 is special bit 7, which is 0x80 in the first unlock byte.
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB08), 0x80);  // unlock bit 7
    EXPECT_EQ(s.session->requirement_list(kAgent, 4, 0), granted);  // granted once, shown every time

    // The agent still has its entry but the registry row it refers to is gone, which is a
    // different error from a missing entry.
    s.boot.registries.award_lists[4].clear();
    EXPECT_EQ(error_of([&] { s.session->requirement_list(kAgent, 4, 0); }),
              "Front end 00333408: 00335350 with no tovik registry row is not hosted");
    // Both sides are now empty, and the message is about the agent's list, so that check comes
    // before the one on the registry.
    s.state().award_lists[4].clear();
    EXPECT_EQ(error_of([&] { s.session->requirement_list(kAgent, 4, 0); }),
              "agent profile 003332c4: an tovik element past the list is not hosted");
}

// Ranks as the registration leaves them: rookie 0 points, ace 40 (with a
// voice and a weapon), chief 90; dossiers name a rank by its points.
tovik::AwardRankRecord rank_record(std::optional<std::string> name, std::int32_t position, std::int32_t value,
                                   std::int32_t extra, const char* voice) {
    tovik::AwardRankRecord record{std::move(name), position, value, extra, {}, false, -1};
    // A null voice leaves the text empty and text_present false, which the views report as
    // has_voice 0.
    if (voice) {
        std::copy_n(voice, std::char_traits<char>::length(voice), record.text.begin());
        record.text_present = true;
    }
    return record;
}

// Called after the session is built; this works because the session reads the registries through
// its pointer to boot. Three dossiers use the points of a rank (0, 40 and 90), while lost uses 55,
// which lies between two ranks and matches neither.
void register_personnel(tovik::ProfileAwards& boot) {
    boot.registries.ranks = {rank_record("rookie", 0, 0, -1, nullptr), rank_record("ace", 1, 40, 1, "VO_ACE"),
                             rank_record("chief", 2, 90, 10003, nullptr)};
    boot.registries.dossiers = {rank_record("self", 0, 0, -1, nullptr), rank_record("tavel", 0, 40, -1, nullptr),
                                rank_record(std::nullopt, 0, 90, -1, nullptr),
                                rank_record("lost", 0, 55, -1, nullptr)};
}

// One expected row. The what text only labels a failure, and a null voice stands for has_voice 0
// with an empty name.
struct PersonnelCase {
    const char* what;
    std::optional<std::string> key;
    std::int32_t number, required_rank, preview_id;
    const char* voice;
};

void expect_personnel(const std::vector<tovik::gui::PersonnelRecord>& rows, const std::vector<PersonnelCase>& cases) {
    // Stops this helper when the sizes differ, since the loop below indexes both vectors by the
    // number of cases.
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(rows[i].key, cases[i].key);
        EXPECT_EQ(rows[i].number, cases[i].number);
        EXPECT_EQ(rows[i].required_rank, cases[i].required_rank);
        EXPECT_EQ(rows[i].preview_id, cases[i].preview_id);
        EXPECT_EQ(rows[i].has_voice, cases[i].voice ? 1 : 0);
        // The name is read up to 16 characters at most, so a name that fills its field without a
        // terminator is not read past that.
        EXPECT_EQ(std::string(rows[i].voice_name.data(), strnlen(rows[i].voice_name.data(), 16)),
                  cases[i].voice ? cases[i].voice : "");
    }
}

TEST(FrontendPersonnelViews, RankAndDossierListsCountRankRows) {
    ViewSession s;
    register_personnel(s.boot);
    tovik::gui::GuiHost& host = *s.session;
    expect_personnel(host.rank_list(), {{"rookie", "rookie", 0, 0, -1, nullptr},
                                        {"ace: a voice and a weapon", "ace", 1, 1, 1, "VO_ACE"},
                                        {"chief: a special bonus", "chief", 2, 2, 10003, nullptr}});
    // The points are matched exactly and turned into the rank's row: 40 is ace, row 1, and 90 is
    // chief, row 2. The 55 of lost is not rounded down to ace but gives 0.
    expect_personnel(host.dossier_list(), {{"the agent's own row", "self", 0, 0, -1, nullptr},
                                           {"needs ace", "tavel", 0, 1, -1, nullptr},
                                           {"needs chief, no key", std::nullopt, 0, 2, -1, nullptr},
                                           {"points of no rank need none", "lost", 0, 0, -1, nullptr}});

    // Takes effect in the next call, because the lists are made from the registry each time and
    // not kept.
    s.boot.registries.ranks.clear();
    EXPECT_TRUE(host.rank_list().empty());
    EXPECT_EQ(host.dossier_list()[1].required_rank, 0);  // no ranks registered: every dossier opens
}

TEST(FrontendPersonnelViews, TheAgentsRankNumberIsItsRankRow) {
    struct Case {
        std::int32_t rank_word;
        std::int32_t number;  // -1: the word names no rank row
    };
    // The rank word is an address in a table of 36-byte rows that starts at 0x1000000. Adding 72
    // gives row 2, adding 16 lands inside row 0 and is refused, and 0 lies below the table.
    const Case cases[] = {{0x1000000, 0}, {0x1000000 + 36, 1}, {0x1000000 + 72, 2}, {0x1000000 + 16, -1}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank_word);
        // A new session for each case, so no profile word carries over from the one before.
        ViewSession s;
        register_personnel(s.boot);
        s.session->profile_word_store(kAgent, 0xB50, c.rank_word);
        tovik::gui::GuiHost& host = *s.session;
        if (c.number >= 0)
            EXPECT_EQ(host.agent_rank_number(kAgent), c.number);
        else
            EXPECT_EQ(error_of([&] { host.agent_rank_number(kAgent); }),
                      "Front end 0045fb40: a +b50 that is no rank row is not hosted");
    }
    ViewSession s;
    register_personnel(s.boot);
    EXPECT_EQ(error_of([&] { s.session->agent_rank_number(4095); }), "Front end: profile 4095 is not the agent");
}

// A level's registry row names its unlock bit, and the bit is looked up in the bytes from 0xB08
// on. Bit 41 is byte 5, mask 0x02, and bit 47 is byte 5, mask 0x80. A name without a level row
// falls back to bit 0.
TEST(FrontendPersonnelViews, LevelPlayedReadsTheLevelsUnlockBit) {
    struct Case {
        const char* level;
        std::int32_t unlock_byte;  // agent byte +0xB08 + 5: unlock bits 40 to 47
        std::int32_t played;
    };
    const Case cases[] = {
        {"yem1_a", 0x00, 0},          // registered at bit 41, not unlocked
        {"yem1_a", 0x02, 1},          // bit 41 set
        {"yem1_b", 0x02, 0},          // bit 47 clear
        {"yem1_b", 0x80, 1},          // bit 47 set
        {"min2_a", 0xFF, 0},          // not a level: unlock bit 0, as the level select reads it
        {"0123456789abcdef", 0xFF, 0},  // 16 characters name no pool key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + std::to_string(c.unlock_byte));
        ViewSession s;
        s.boot.registries.levels = {{YemA, 41, -1, 0, 0}, {YemB, 47, -1, 0, 0}};
        // Sets byte 5 and leaves byte 0 alone, so the min2_a case reads bit 0 as clear even though
        // byte 5 is 0xFF.
        s.session->profile_byte_store(kAgent, 0xB08 + 5, c.unlock_byte);
        tovik::gui::GuiHost& host = *s.session;
        EXPECT_EQ(host.level_played(kAgent, c.level), c.played);
        // The 16-character name is left out of the comparison and has its own expected value in
        // the table.
        if (std::strlen(c.level) < 16) {  // the level select reads the same bit
            EXPECT_EQ(host.level_played(kAgent, c.level), host.profile_level_completed(kAgent, c.level));
        }
    }
    ViewSession s;
    s.session->profile_byte_store(kAgent, 0xB08, 1);  // bit 0: what an unregistered name reads
    EXPECT_EQ(s.session->level_played(kAgent, "nowhere"), 1);
    // Bit 0 is set here, so this 0 shows that a 16-character name does not take the fallback to
    // bit 0 that a shorter unknown name takes.
    EXPECT_EQ(s.session->level_played(kAgent, "0123456789abcdef"), 0);
    // Length has three outcomes: below 16 characters the name is looked up, at exactly 16 the
    // answer is 0, and at 17 the call fails.
    EXPECT_EQ(error_of([&] { s.session->level_played(kAgent, "0123456789abcdefg"); }),
              "Front end: a level name of more than 16 characters asks whether it was played");
    EXPECT_EQ(error_of([&] { s.session->level_played(4095, "yem1_a"); }), "Front end: profile 4095 is not the agent");
}

TEST(FrontendPersonnelViews, AnAwardIdsNameKeyIsItsPoolKey) {
    ViewSession s;
    tovik::gui::GuiHost& host = *s.session;
    const std::pair<std::int32_t, const char*> keys[] = {{YemA, "yem1_a"}, {Medal, "medal"}, {Tovik, "tovik"}};
    for (const auto& [id, key] : keys) EXPECT_EQ(host.award_name_key(id), key) << id;
    // The rating rows' ids name their keys the same way.
    s.state().rating_bytes = {0, 0};
    // Two rating bytes were set first because two ratings are registered; with fewer,
    // agent_rating_rows would raise an error before any id could be checked.
    for (const tovik::gui::RatingRow& row : s.session->agent_rating_rows(kAgent))
        EXPECT_FALSE(host.award_name_key(row.id).empty()) << row.id;
    // Covers both ends of the pool: -1 lies before it, Tovik + 1 is 8 and the first id past its
    // eight keys, and 1 << 30 is far outside.
    for (const std::int32_t bad : {-1, Tovik + 1, 1 << 30})
        EXPECT_EQ(error_of([&] { host.award_name_key(bad); }),
                  "Front end: award id " + std::to_string(bad) + " names no string-pool key");
}

TEST(FrontendDiscFileAndServers, DiscFilesAndServerProfilesGoThroughTheServices) {
    // This session has no disc or server services. A disc read then raises an error, while the
    // server calls quietly answer false or empty.
    ViewSession bare;
    EXPECT_EQ(error_of([&] { bare.session->read_disc_file("GAMEDATA\\FRONTEND\\MALE.SKL"); }),
              "Front end 0028f760: the disc file GAMEDATA\\FRONTEND\\MALE.SKL without the disc is not hosted");
    EXPECT_FALSE(bare.session->has_server_profiles());
    EXPECT_TRUE(bare.session->server_profiles().empty());
    EXPECT_FALSE(bare.session->remove_server_profile(0));
    EXPECT_FALSE(bare.session->edit_server_profile(0, "Home", "example.org:10080"));

    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = view_awards();
    // Filled by the callbacks through references. The session f is declared after this vector,
    // boot and the folder, so it is destroyed before them.
    std::vector<std::string> calls;
    tovik::FrontendServices s;
    s.boot = &boot;
    s.card_folder = folder.path();
    s.frontend_file = [&](const std::string& path) {
        calls.push_back("file " + path);
        return std::vector<std::uint8_t>{1, 2, 3};
    };
    s.online_servers = [] {
        return std::vector<tovik::gui::OnlineServerProfile>{{"Home", "example.org", 1}, {"Lab", "lab:9", 0}};
    };
    // remove_server_profile ends up in this callback and returns its answer, so accepting index 1
    // alone makes the two results below differ.
    s.select_online_server = [&](std::int32_t index) {
        calls.push_back("select " + std::to_string(index));
        return index == 1;
    };
    s.edit_online_server = [&](std::int32_t index, const std::string& name, const std::string& address) {
        calls.push_back("edit " + std::to_string(index) + " " + name + " " + address);
        return true;
    };
    FrontendSession f(std::move(s));
    // Drops the messages from construction, so the empty log checked after the read can be put
    // down to the read.
    f.take_messages();
    EXPECT_EQ(f.read_disc_file("GAMEDATA\\FRONTEND\\FEMALE.SKL"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(f.take_messages().empty());  // a plain disc read, not a skeleton load
    EXPECT_TRUE(f.has_server_profiles());
    const std::vector<tovik::gui::OnlineServerProfile> profiles = f.server_profiles();
    ASSERT_EQ(profiles.size(), 2U);
    EXPECT_EQ(profiles[1].address, "lab:9");
    EXPECT_FALSE(f.remove_server_profile(0));
    EXPECT_TRUE(f.remove_server_profile(1));
    // Index 2 is one past the two listed profiles and still reaches the callback, so the session
    // leaves judging the index to the service.
    EXPECT_TRUE(f.edit_server_profile(2, "New", "new.example:10080"));
    // Checks the order as well as the content, and that listing the profiles triggered neither a
    // select nor an edit.
    EXPECT_EQ(calls, (std::vector<std::string>{"file GAMEDATA\\FRONTEND\\FEMALE.SKL", "select 0", "select 1",
                                               "edit 2 New new.example:10080"}));
}

TEST(FrontendDiscFileAndServers, TheSubMenusSoundHeapIsOnlyNoted) {
    ViewSession s;
    s.session->take_messages();
    // Two rounds of waking and sleeping, yet one opened and one closed message are expected: the
    // second round must add nothing to the log.
    for (int i = 0; i < 2; ++i) {
        s.session->options_wake();
        s.session->options_sleep();
    }
    EXPECT_EQ(s.session->take_messages(),
              (std::vector<std::string>{"0036b250(1) + 0036b3b0(1, 0x100000, 0x800) heap 1 opened",
                                        "003eb750 + 0036b250(1) heap 1 closed"}));
}

}  // namespace frontend_session_profile_views_test
