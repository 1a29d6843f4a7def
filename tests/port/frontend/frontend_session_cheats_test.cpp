#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "frontend_session.h"
#include "port_cheats.h"
#include "rank_awards_fixture.h"
#include "temp_dir.h"

namespace frontend_session_cheats_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::PortCheat;
using tovik::test::error_of;

constexpr int kHealth = 0;
constexpr int kEndLevel = 3;
constexpr int kWeapons = 6;
constexpr int kLevels = 7;
constexpr int kMaxRank = 8;
constexpr int kRankRewards = 9;

// Boot resources with ten rank rows (row 1 adds the knife, bit 40),
// the gun (bit 6) and knife weapons, two levels whose names are pool keys
// (bits 100 and 101) and two PARTS.PRN rows.
tovik::ProfileAwards cheat_awards() {
    tovik::ProfileAwards awards = tovik::frontend_fixture::gun_and_knife_awards(10);
    for (const char* key : {"lvla", "lvlb"}) {
        tovik::StringPoolEntry entry;
        std::copy_n(key, 4, entry.key.begin());
        awards.pool.entries.push_back(entry);
    }
    awards.registries.levels = {{2, 100, -1, 0, 0}, {3, 101, -1, 0, 0}};
    awards.parts = {{"hat", 1}, {"coat", 2}};
    awards.tables = tovik::build_award_tables(awards.registries, awards.pool, awards.weapon_names);
    return awards;
}

// A session on an empty card folder; the process-wide cheat state and its
// listener are put back to off and none afterwards.
struct CheatSession {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    std::unique_ptr<FrontendSession> session;
    std::vector<std::pair<int, bool>> heard;

    explicit CheatSession(tovik::ProfileAwards awards = cheat_awards()) : boot(std::move(awards)) {
        FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        session = std::make_unique<FrontendSession>(std::move(s));
        tovik::AgentSlot& agent = session->agent();
        agent.data.initialize(agent.state, boot.registries);
        session->take_messages();
        tovik::set_port_cheat_listener(
            [this](PortCheat cheat, bool on) { heard.emplace_back(static_cast<int>(cheat), on); });
    }
    ~CheatSession() {
        tovik::set_port_cheat_listener({});
        for (int row = 0; row < tovik::kPortCheatCount; ++row)
            tovik::set_port_cheat(static_cast<PortCheat>(row), false);
    }
    bool bit(std::uint32_t n) {
        return ((session->agent().data.record[0xB08 + n / 8] >> (n % 8)) & 1) != 0;
    }
    std::set<std::uint32_t> bits() {
        std::set<std::uint32_t> set;
        for (std::uint32_t n = 0; n < 576; ++n)
            if (bit(n)) set.insert(n);
        return set;
    }
};

TEST(FrontendPortCheats, TogglesOnlyChangeTheSharedStateForTheNextLevel) {
    CheatSession s;
    FrontendSession& f = *s.session;
    EXPECT_EQ(f.port_cheat_row_count(), 10);
    EXPECT_FALSE(f.select_port_cheat(kHealth));
    EXPECT_EQ(f.port_cheat_state(kHealth), 1);
    EXPECT_TRUE(f.port_cheat_row_state(kHealth));
    EXPECT_FALSE(f.port_cheat_select(kHealth));  // the GUI's slot is the same operation
    EXPECT_EQ(f.port_cheat_state(kHealth), 0);
    EXPECT_FALSE(f.select_port_cheat(kHealth));  // On again: its note was seen already
    EXPECT_EQ(f.take_messages(), (std::vector<std::string>{
                                     "port-only cheat Infinite Health On (from the next level)",
                                     "port-only cheat Infinite Health Off (from the next level)"}));
    EXPECT_EQ(s.heard, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}, {0, true}}));

    // End Level has no level to end: nothing changes.
    const auto before = f.agent().data.record;
    EXPECT_FALSE(f.select_port_cheat(kEndLevel));
    EXPECT_EQ(f.port_cheat_state(kEndLevel), 0);
    EXPECT_EQ(f.agent().data.record, before);
    EXPECT_EQ(
        f.take_messages(),
        std::vector<std::string>{"port-only cheat End Level: no level is running (the front end)"});
    EXPECT_EQ(s.heard.size(), 3U);

    // Rows past the ten fail before anything changes, negative ones too.
    for (const std::int32_t row : {10, -1, 0x7FFFFFFF}) {
        EXPECT_EQ(error_of([&] { f.select_port_cheat(row); }), "port-only Cheats: row out of range")
            << row;
        EXPECT_EQ(error_of([&] { f.port_cheat_state(static_cast<std::uint32_t>(row)); }),
                  "port-only Cheats: row out of range")
            << row;
    }
    struct Case {
        std::int32_t row;
        bool action;
    };
    for (const Case& c : {Case{0, false}, Case{2, false}, Case{3, true}, Case{5, false},
                          Case{6, true}, Case{9, true}, Case{10, false}, Case{-1, false}})
        EXPECT_EQ(f.port_cheat_row_is_action(c.row), c.action) << c.row;
    EXPECT_TRUE(f.take_messages().empty());
}

TEST(FrontendPortCheats, TheCheatsPageExistsOnlyInsideAnOpenPortMenu) {
    for (const bool host : {false, true}) {
        tovik::ProfileAwards boot;
        FrontendServices s;
        s.boot = &boot;
        s.has_port_menu = host;
        FrontendSession f(std::move(s));
        EXPECT_FALSE(f.port_cheats_available()) << host;
        f.runtime().port_menu_open = 1;
        EXPECT_EQ(f.port_cheats_available(), host);
    }
}

// The port menu's buttons ask for their captions while the menu is being
// built, before it counts as open: the port strings answer whenever the
// front end offers the port menu, and the disc's texts answer the rest.
TEST(FrontendPortCheats, ThePortMenusCaptionsAnswerBeforeTheMenuIsOpen) {
    for (const bool host : {false, true}) {
        tovik::ProfileAwards boot;
        FrontendServices s;
        s.boot = &boot;
        s.has_port_menu = host;
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> {
            if (key == "TitleNew") return std::string("NEW AGENT");
            return std::nullopt;
        };
        FrontendSession f(std::move(s));
        EXPECT_EQ(f.GetString("StartMenu7"), host ? std::optional<std::string>("Cheats") : std::nullopt) << host;
        EXPECT_EQ(f.GetString("StartMenu8"), host ? std::optional<std::string>("Port Settings") : std::nullopt)
            << host;
        EXPECT_EQ(f.GetString("TitleNew"), std::optional<std::string>("NEW AGENT"));
    }
}

TEST(FrontendPortCheats, UnlockActionsChangeTheAgentAndStayOnForLaterRefills) {
    struct Case {
        const char* name;
        int row;
        // The boot resources' change before the session is built.
        void (*awards)(tovik::ProfileAwards&);
        std::set<std::uint32_t> bits;
        std::vector<std::string> notes;
        tovik::PortUnlockSwitches switches;
        bool level_lock;
    };
    const auto none = [](tovik::ProfileAwards&) {};
    const std::string refill = "port-only: 00335e50 agent refill (0, 1)";
    const Case cases[] = {
        {"weapons",
         kWeapons,
         none,
         {6, 40},
         {"PORT-ONLY cheat: unlock all weapons in the loadout (port_cheats)",
          "port-only cheat Unlock All Weapons applied (the front end's agent)"},
         {false, true, false, false, false},
         true},
        // A weapon past the record fails after the bits before it were set;
        // the switch stays on.
        {"weapon bit 576",
         kWeapons,
         [](tovik::ProfileAwards& a) {
             a.registries.weapons.push_back({0, 576, 0});
         },
         {6, 40},
         {"port-only cheat Unlock All Weapons not applied: port cheat: an unlock bit past +b4f"},
         {false, true, false, false, false},
         true},
        {"levels",
         kLevels,
         none,
         {100, 101},
         {"PORT-ONLY cheat: unlock all registered levels",
          "port-only cheat Unlock All Levels applied (the front end's agent)"},
         {false, false, true, false, false},
         false},
        {"no levels",
         kLevels,
         [](tovik::ProfileAwards& a) { a.registries.levels.clear(); },
         {},
         {"PORT-ONLY cheat: unlock all registered levels",
          "port-only cheat Unlock All Levels applied (the front end's agent)"},
         {false, false, true, false, false},
         false},
        // A level bit past the record keeps the level lock.
        {"level bit 600",
         kLevels,
         [](tovik::ProfileAwards& a) {
             a.registries.levels.push_back({-1, 600, -1, 0, 0});
         },
         {100, 101},
         {"port-only cheat Unlock All Levels not applied: port unlock levels: a level bit lies "
          "past agent +b4f"},
         {false, false, true, false, false},
         true},
        // The refill runs with the last rank row: the gun for everyone, the
        // knife only for the "ace" row.
        {"max rank",
         kMaxRank,
         none,
         {6},
         {refill, "PORT-ONLY cheat: highest registered rank eligibility (statistics unchanged)",
          "port-only cheat Max Rank applied (the front end's agent)"},
         {false, false, false, true, false},
         true},
        {"no rank rows",
         kMaxRank,
         [](tovik::ProfileAwards& a) { a.registries.ranks.clear(); },
         {},
         {"port-only cheat Max Rank not applied: port max rank: no registered rank rows"},
         {false, false, false, false, false},
         true},
        // The knife is what a rank adds to a fresh agent's unlocks.
        {"rank rewards",
         kRankRewards,
         none,
         {40},
         {"PORT-ONLY cheat: unlock registered rank rewards and authored rank parts",
          "port-only cheat Unlock All Rank Rewards applied (the front end's agent)"},
         {false, false, false, false, true},
         true},
        // The first award list's rewards are granted too (a special bonus
        // 10019 is bit 19).
        {"rank rewards with a special rating",
         kRankRewards,
         [](tovik::ProfileAwards& a) {
             a.registries.award_lists[0] = {{-1, -1, 0, 10019, 0}};
             a.tables = tovik::build_award_tables(a.registries, a.pool, a.weapon_names);
         },
         {19, 40},
         {"PORT-ONLY cheat: unlock registered rank rewards and authored rank parts",
          "port-only cheat Unlock All Rank Rewards applied (the front end's agent)"},
         {false, false, false, false, true},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovik::ProfileAwards awards = cheat_awards();
        c.awards(awards);
        CheatSession s(std::move(awards));
        FrontendSession& f = *s.session;
        EXPECT_FALSE(f.select_port_cheat(c.row));
        EXPECT_EQ(s.bits(), c.bits);
        EXPECT_EQ(f.take_messages(), c.notes);
        const tovik::PortUnlockSwitches& on = f.unlock_switches();
        EXPECT_EQ((std::vector<bool>{on.all, on.weapons, on.levels, on.max_rank, on.rank_rewards}),
                  (std::vector<bool>{c.switches.all, c.switches.weapons, c.switches.levels,
                                     c.switches.max_rank, c.switches.rank_rewards}));
        EXPECT_EQ(f.runtime().level_unlock_check, c.level_lock);
        EXPECT_TRUE(s.heard.empty());  // actions change no cheat state
        EXPECT_EQ(f.port_cheat_state(static_cast<std::uint32_t>(c.row)), 0);
    }
}

TEST(FrontendPortCheats, MaxRankStoresTheLastRankRowAndRefillsAtOnce) {
    CheatSession s;
    FrontendSession& f = *s.session;
    f.refill_hook = [](std::span<std::uint8_t, tovik::kAgentRecordSize>, tovik::AgentLoadState&,
                       const tovik::ProfileAwards&) {};
    f.select_port_cheat(kMaxRank);
    EXPECT_EQ(static_cast<std::uint32_t>(f.agent().data.word(0xB50)),
              0x1000144U);  // rank row 9 of 10
    EXPECT_EQ(f.take_messages().front(),
              "port-only: 00335e50 agent refill (0, 1) with the port agent patch");
    // A new agent is refilled with the switch: it gets the last row too.
    f.agent_create(0x1000, 0, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(f.agent().data.word(0xB50)), 0x1000144U);
}

TEST(FrontendPortCheats, UnlockAllFromBootWaitsForTheNextRefillAndAppliesEverything) {
    CheatSession s;
    FrontendSession& f = *s.session;
    f.unlock_all_from_boot();
    EXPECT_TRUE(f.unlock_switches().all);
    EXPECT_EQ(
        f.take_messages(),
        std::vector<std::string>{
            "PORT-ONLY cheat: unlock all from boot (applied by the agent's refill, port_cheats)"});
    EXPECT_TRUE(s.bits().empty());
    EXPECT_TRUE(f.runtime().level_unlock_check);

    f.agent_create(0x1000, 0, 1);
    // The specials 0 to 5, the gun and knife, and both levels through
    // UnlockLevel; every PARTS.PRN row; the level lock cleared.
    EXPECT_EQ(s.bits(), (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 40, 100, 101}));
    EXPECT_EQ(f.agent().state.parts, (std::vector<std::int32_t>{0, 1}));
    EXPECT_FALSE(f.runtime().level_unlock_check);
}

}  // namespace frontend_session_cheats_test

namespace frontend_session_cheats_test {

constexpr std::uint32_t kAgent = 0x1000;

TEST(FrontendLevelStates, TheListTheMissionListsRead) {
    CheatSession s;
    FrontendSession& f = *s.session;
    auto& record = f.agent().data.record;
    f.add_level_state(kAgent, 3, 2, 5);
    f.agent_level_state(kAgent, 3, 2, 5);  // the GUI's slot: the same entry, nothing added
    EXPECT_EQ(f.agent().data.word(0xD8), 1);
    EXPECT_EQ((std::vector<int>{record[0xDC], record[0xDD], record[0xDE], record[0xDF]}),
              (std::vector<int>{3, 1, 4, 0}));
    EXPECT_EQ(record[0xB72], 1);
    EXPECT_EQ(f.take_messages(), std::vector<std::string>{"00332a10 level state 3 2 5"});

    struct Bonus {
        std::int32_t level, value, answer;
    };
    for (const Bonus& b : {Bonus{3, -1, 1}, Bonus{3, 1, 1}, Bonus{3, 2, 0}, Bonus{4, -1, 0}})
        EXPECT_EQ(f.profile_level_bonus(kAgent, b.level, b.value), b.answer)
            << b.level << " " << b.value;

    // Mission start compares the stored bytes as given.
    record[0xB72] = 0;
    EXPECT_EQ(f.mission_start(kAgent, 3, 1, 4, 7), 7);
    EXPECT_EQ(record[0xDF], 7);
    EXPECT_EQ(record[0xB72], 1);
    EXPECT_EQ(f.profile_level_bonus(kAgent, 3, -1), 0);  // no longer status 0
    EXPECT_EQ(f.mission_start(kAgent, 3, 1, 9, 0), 4);   // the last (3, 1) entry's second value
    EXPECT_EQ(f.mission_start(kAgent, 8, 0, 0, 1), 1);   // none of level 8: the count
    EXPECT_EQ(error_of([&] { f.mission_start(kAgent + 1, 3, 1, 4, 7); }),
              "Front end: profile 4097 is not the agent");
}

TEST(FrontendLevelStates, CountsOutsideTheListFail) {
    CheatSession s;
    FrontendSession& f = *s.session;
    for (int i = 0; i < 500; ++i) f.add_level_state(kAgent, i % 100, i / 100, 1);
    EXPECT_EQ(f.agent().data.word(0xD8), 500);
    const std::string past_name =
        "agent profile 00332a10: a level-state entry reaching the name at +8ac is not hosted";
    EXPECT_EQ(error_of([&] { f.add_level_state(kAgent, 120, 0, 0); }), past_name);
    EXPECT_EQ(error_of([&] { f.add_level_state(kAgent, 0, 0, 1); }),
              past_name);  // also for an entry it holds
    f.agent().data.set_word(0xD8, -1);
    EXPECT_EQ(error_of([&] { f.add_level_state(kAgent, 1, 1, 1); }),
              "agent profile 00332a10: a negative level-state count (the entry lands below +dc) is "
              "not hosted");
    EXPECT_EQ(f.profile_level_bonus(kAgent, 0, -1), 0);  // a negative count reads as none
    EXPECT_EQ(f.mission_start(kAgent, 0, 0, 0, 1), 0);
    f.agent().data.set_word(0xD8, 700);
    EXPECT_EQ(error_of([&] { f.profile_level_bonus(kAgent, 0, -1); }),
              "agent profile 00332860: a level-state count past the record is not hosted");
    EXPECT_EQ(error_of([&] { f.mission_start(kAgent, 0, 0, 0, 1); }),
              "agent profile 003328d0: a level-state count past the record is not hosted");
}

TEST(FrontendLevelStates, LevelCompletionIsTheLevelsUnlockBit) {
    CheatSession s;
    FrontendSession& f = *s.session;
    EXPECT_EQ(f.profile_level_completed(kAgent, "lvlb"), 0);
    f.select_port_cheat(kLevels);
    EXPECT_EQ(f.profile_level_completed(kAgent, "lvlb"), 1);
    EXPECT_EQ(f.profile_level_completed(kAgent, "LVLA"), 1);
    // A name with no registration reads bit 0.
    EXPECT_EQ(f.profile_level_completed(kAgent, "nolevel"), 0);
    f.agent().data.record[0xB08] = 1;
    EXPECT_EQ(f.profile_level_completed(kAgent, "nolevel"), 1);
}

}  // namespace frontend_session_cheats_test
