/*
 * Exercises a front-end session on temporary card folders: creating, saving and loading the agent,
 * raw access to its record, the card's listing, the refill rules and the exchange of records
 * between network players. Most tests build an AgentSession, act on its session through the handle
 * kAgent, and then compare the record, the files in the folder and the session's notes. Taking the
 * notes empties them, so the place of that call decides which operations a comparison covers. The
 * lookups of other players' records need boot_init() first, and one test checks the behaviour on
 * both sides of that call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_file_names.h"
#include "agent_save.h"
#include "awards_registration.h"
#include "compact_appearance.h"
#include "error_text.h"
#include "frontend_session.h"
#include "rank_awards_fixture.h"
#include "script_image_writer.h"
#include "string_pool.h"
#include "temp_dir.h"
#if defined(TOVIK_AGENT_SAVE_READER_SCRIPT) || defined(TOVIK_AGENT_SAVE_WRITER_SCRIPT)
#include "python_reference.h"
// A build without the tools these tests need gives none of their paths.
#if __has_include("tovik_test_paths.h")
#include "tovik_test_paths.h"
#endif
#endif

namespace frontend_session_agent_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::test::error_of;

// The handle the session accepts for its agent. It is 4096, and the first test tries its
// neighbours 4095 and 4097.
constexpr std::uint32_t kAgent = 0x1000;

// Boot resources whose AWARDS script's SetAwardsAndBonuses does nothing,
// with `ranks` rank rows and `levels` levels "lvl0", "lvl1" and on.
tovik::ProfileAwards quiet_awards(std::size_t ranks, std::size_t levels = 0) {
    tovik::ProfileAwards awards;
    for (std::size_t i = 0; i < levels; ++i) {
        tovik::StringPoolEntry entry;
        const std::string key = "lvl" + std::to_string(i);
        std::copy(key.begin(), key.end(), entry.key.begin());
        awards.pool.entries.push_back(entry);
        tovik::AwardLevelRow level;
        // The name key is an index into the string pool. Entry and level are added in the same
        // turn of the loop, so level i finds the text "lvl" and its own number.
        level.name_key = static_cast<std::int32_t>(i);
        level.unlock_bit = 6 + static_cast<std::int32_t>(i);
        awards.registries.levels.push_back(level);
    }
    for (std::size_t i = 0; i < ranks; ++i)
        awards.registries.ranks.push_back({std::string("R") + std::to_string(i), static_cast<std::int32_t>(i),
                                           static_cast<std::int32_t>(10 * i), -1, {}, false, -1});
    // The tables are derived from the registries and the pool, so both have to be complete before
    // this call.
    awards.tables = tovik::build_award_tables(awards.registries, awards.pool, awards.weapon_names);
    // The script has just the one function, which takes the agent, enters and returns at once.
    // Refills can then run it without changing the record.
    tovik::test::ScriptBuilder b;
    const std::uint32_t agent = b.type(tovik::ScriptType{"AgentData", true, std::nullopt, {}});
    b.function("awards::SetAwardsAndBonuses", {agent});
    b.enter(0).ret(1);
    awards.script = b.build();
    return awards;
}

// A session on a fresh, formatted card folder whose character map spells
// every printable name.
struct AgentSession {
    // The session keeps a pointer to boot and works in folder. Both are declared before it, so
    // they are destroyed after it. Moving the struct would leave the session pointing to the old
    // boot; the tests create it in place.
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    std::unique_ptr<FrontendSession> session;

    explicit AgentSession(std::size_t ranks = 3, std::size_t levels = 0) : boot(quiet_awards(ranks, levels)) {
        FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        // The prefix marks text that came through this service: the rank test expects "text of
        // S_R1", which a bare key could not pass for.
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> { return "text of " + key; };
        session = std::make_unique<FrontendSession>(std::move(s));
        EXPECT_TRUE(session->card().create_save_directory());
        // No character map is passed in, so one is marked as loaded by hand. The count of 222 is
        // also what the card tests give to encode_agent_file_name, so both sides spell a name
        // alike.
        session->runtime().char_map.loaded = true;
        session->runtime().char_map.count = 222;
        session->take_messages();
    }
    // Reads the card itself and not the runtime's copy of the listing, so a test can compare the
    // two.
    std::vector<std::string> entries() { return session->card().list_entries(); }
    // The notes of the agent operations under test, without the boot's.
    std::vector<std::string> notes() { return session->take_messages(); }
};

TEST(FrontendAgent, AnotherHandleFailsBeforeAnythingIsReadOrWritten) {
    AgentSession s;
    // A known name is stored first, so that a create, load or rename that got through would show
    // in the check at the end.
    s.session->profile_string_store(kAgent, 2220, "HK");
    const std::function<void(FrontendSession&, std::uint32_t)> operations[] = {
        [](FrontendSession& f, std::uint32_t h) { f.agent_create(static_cast<std::int32_t>(h), 0, 0); },
        [](FrontendSession& f, std::uint32_t h) { f.agent_load(h, "HK", 0); },
        [](FrontendSession& f, std::uint32_t h) { f.save_agent_profile(h); },
        [](FrontendSession& f, std::uint32_t h) { f.rename_agent(h, "X"); },
        [](FrontendSession& f, std::uint32_t h) { f.agent_loaded(h); },
        [](FrontendSession& f, std::uint32_t h) { f.profile_byte(h, 0); },
        [](FrontendSession& f, std::uint32_t h) { f.profile_word_store(h, 0, 5); },
        [](FrontendSession& f, std::uint32_t h) { f.agent_appearance(h); },
    };
    // Eight operations with two wrong handles make sixteen refused calls. The record, the folder
    // and the notes are examined after all of them.
    for (const std::uint32_t handle : {4095U, 4097U}) {
        for (const auto& operation : operations)
            EXPECT_EQ(error_of([&] { operation(*s.session, handle); }),
                      "Front end: profile " + std::to_string(handle) + " is not the agent");
    }
    EXPECT_TRUE(s.entries().empty());
    EXPECT_TRUE(s.notes().empty());
    EXPECT_EQ(s.session->profile_string(kAgent, 2220), "HK");
    EXPECT_EQ(s.session->profile_word(kAgent, 0), 0);
}

// Follows one agent through its whole life on the card: created without saving, saved, loaded
// back, looked for in a slot without a file, and finally refused because its file was damaged.
TEST(FrontendAgent, CreateSaveAndLoadThroughTheCardFolder) {
    AgentSession s;
    s.session->rename_agent(kAgent, "HK");
    // A create that must not save writes nothing.
    EXPECT_EQ(s.session->agent_create(kAgent, 2, 1), 0U);
    EXPECT_TRUE(s.entries().empty());
    // The byte at 0xB70 marks a loaded record and the word at 4 holds the slot given to the
    // create. Both have to be set although nothing was written.
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB70), 1);
    EXPECT_EQ(s.session->profile_word(kAgent, 4), 2);
    s.session->profile_string_store(kAgent, 2220, "HK");  // the create reset the record
    s.session->profile_string_store(kAgent, 2252, "pw-7Hq2");
    EXPECT_EQ(s.session->save_agent_profile(kAgent), 1);
    const std::vector<std::string> saved = s.entries();
    ASSERT_EQ(saved.size(), 1U);
    const std::filesystem::path file = s.session->card().find_entry_path(saved[0]).value_or("");
    std::vector<std::string> notes = s.notes();
    ASSERT_EQ(notes.size(), 3U);
    EXPECT_EQ(notes[0], "003340b0 agent name 'HK'");
    EXPECT_EQ(notes[1], "00333f60 agent create slot 2 nosave 1: 0");
    // Only the start is compared, since the size that follows is not fixed by this test.
    EXPECT_EQ(notes[2].rfind("00334110 agent save: written 1 result 1 size ", 0), 0U) << notes[2];
    // The text stored at 2252 goes into the save, but must not turn up in a note.
    for (const std::string& note : notes) EXPECT_EQ(note.find("pw-7Hq2"), std::string::npos) << note;
#ifdef TOVIK_AGENT_SAVE_READER_SCRIPT
    EXPECT_EQ(tovik::test::run_python_reference(TOVIK_AGENT_SAVE_READER_SCRIPT,
                                                "\"" + file.string() + "\" HK pw-7Hq2"),
              "");
#endif

    // The same agent loads back; a slot with no file reads nothing and
    // leaves a reset record; a damaged file is refused.
    s.session->profile_string_store(kAgent, 2220, "ZZ");
    // The load returns 0 when it succeeds, 1 when the slot has no file and 2 when the file is
    // damaged. The name was overwritten just before, so finding "HK" again shows that it came from
    // the card.
    EXPECT_EQ(s.session->agent_load(kAgent, "HK", 2), 0);
    EXPECT_EQ(s.session->profile_string(kAgent, 2220), "HK");
    EXPECT_EQ(s.session->profile_string(kAgent, 2252), "pw-7Hq2");
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB70), 1);
    EXPECT_EQ(s.session->agent_load(kAgent, "HK", 2), 0);
    EXPECT_EQ(s.notes(), std::vector<std::string>{"00334790 agent load 'HK' slot 2: 0"});  // logged once

    // Puts a mark into the record. It has to be gone after the failed load, which tells a reset
    // record from one left as it was.
    s.session->profile_byte_store(kAgent, 0x10, 9);
    EXPECT_EQ(s.session->agent_load(kAgent, "HK", 3), 1);
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB70), 0);
    EXPECT_EQ(s.session->profile_byte(kAgent, 0x10), 0);

    std::vector<std::uint8_t> bytes = tovik::test::read_file_bytes(file);
    ASSERT_GT(bytes.size(), 200U);
    // An XOR with a value other than 0 changes the byte whatever it held, while the file's length
    // stays the same. The refusal therefore comes from the contents and not from the size.
    bytes[200] ^= 0x5A;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(s.session->agent_load(kAgent, "HK", 2), 2);
    const std::vector<std::string> load_notes = s.notes();
    // Slot 2 is noted again because its result changed from 0 to 2; a repeat with the same result
    // was left out further up.
    EXPECT_EQ(load_notes, (std::vector<std::string>{"00334790 agent load 'HK' slot 3: 1",
                                                    "00334790 agent load 'HK' slot 2: 2"}));
}

#ifdef TOVIK_AGENT_SAVE_WRITER_SCRIPT
// A save that Python's model of the file wrote loads into the level records
// the statistics screen reads: the model's words (some at both ends of the
// 32-bit range) as the load's refill leaves them, which the model predicts.
TEST(FrontendAgent, LevelResultsAreTheLevelRecordsOfAWrittenSave) {
    // One level and several, so that the size of the level records is checked against the number
    // of registered levels.
    for (const std::size_t levels : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(levels);
        AgentSession s(3, levels);
        s.session->boot_init();  // sizes the agent's level records to the registered levels
        s.session->rename_agent(kAgent, "HK");
        ASSERT_EQ(s.session->agent_create(kAgent, 2, 0), 1U);
        s.session->profile_string_store(kAgent, 2220, "HK");
        // Saves over the file that the create has just written, which is why one entry is still
        // expected.
        ASSERT_EQ(s.session->save_agent_profile(kAgent), 1);
        const std::vector<std::string> saved = s.entries();
        ASSERT_EQ(saved.size(), 1U);
        const std::filesystem::path file = s.session->card().find_entry_path(saved[0]).value_or("");
        // The script replaces the agent's file under its own name and puts the rows it predicts
        // beside it, with .rows added. The load below then goes through the ordinary path.
        ASSERT_EQ(tovik::test::run_python_reference(TOVIK_AGENT_SAVE_WRITER_SCRIPT,
                                                    "\"" + file.string() + "\" " + std::to_string(levels)),
                  "");
        ASSERT_EQ(s.session->agent_load(kAgent, "HK", 2), 0);
        std::string rows;
        // One line for each level, its words separated by single spaces, in the form of the
        // predicted file.
        for (const tovik::gui::LevelRecord& level : s.session->level_results(kAgent)) {
            for (std::size_t i = 0; i < level.words.size(); ++i)
                rows += (i ? " " : "") + std::to_string(level.words[i]);
            rows += "\n";
        }
        std::ifstream expected(file.string() + ".rows");
        EXPECT_EQ(rows, std::string(std::istreambuf_iterator<char>(expected), {}));
        // This test does not store that text itself, so it can only have come from the file the
        // script wrote.
        EXPECT_EQ(s.session->profile_string(kAgent, 2252), "pw-7Hq2");
    }
}
#endif

// A level chosen at the start (the launcher's --level): the level load of
// that level before any frame, with no ring slot and no command centre's
// mission start, played by a new agent whose saves write nothing to the
// card, until the player makes (or loads) an agent of their own.
TEST(FrontendAgent, ALevelChosenAtTheStartPlaysANewAgentTheCardNeverSees) {
    AgentSession s;
    // Has to be called before the front end's first frame. It moves the flow to state 14 and puts
    // the level's name into both the flow and the runtime.
    s.session->hand_off_at_start("FALLLVL");
    EXPECT_EQ(s.session->flow().state, 14);
    EXPECT_EQ(s.session->flow().level_name, "FALLLVL");
    EXPECT_EQ(s.session->runtime().level_name, "FALLLVL");
    EXPECT_FALSE(s.session->runtime().start_requested);
    EXPECT_EQ(s.session->start_state().level_index, -1);
    EXPECT_EQ(s.session->flow().level_start1, 0);
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB70), 1);  // a whole new record
    // The agent gets a name because a save without one is refused anyway, and the test would then
    // not show the rule for a chosen level.
    s.session->profile_string_store(kAgent, 2220, "HK");
    s.notes();
    // Reports 1, as a written save does, although the folder stays empty. A caller cannot tell the
    // two apart by the result; the note says which it was.
    EXPECT_EQ(s.session->save_agent_profile(kAgent), 1);
    EXPECT_TRUE(s.entries().empty());
    EXPECT_EQ(s.notes(), (std::vector<std::string>{"00334110 agent save: none, the agent of a level chosen at the "
                                                   "start (--level) is no agent of the card"}));
    EXPECT_EQ(error_of([&] { s.session->hand_off_at_start("TRAINING"); }),
              "Front end: a level chosen at the start after the front end's first frame");
    // The flow takes the state it is given, 12.
    s.session->resume_after_level_end(12, 0x0e);
    EXPECT_EQ(s.session->flow().state, 12);
    // The player's own new agent saves as any.
    EXPECT_EQ(s.session->agent_create(kAgent, 0, 1), 0U);
    // The create was told not to save, yet it is enough to lift the rule against writing. The
    // record was reset again, so the name has to be stored before the save.
    s.session->profile_string_store(kAgent, 2220, "HK");
    EXPECT_EQ(s.session->save_agent_profile(kAgent), 1);
    EXPECT_EQ(s.entries().size(), 1U);
}

TEST(FrontendAgent, SavesWithoutANameOrCardAndRenameBounds) {
    AgentSession s;
    EXPECT_EQ(s.session->save_agent_profile(kAgent), 0);  // no name: nothing to save
    EXPECT_TRUE(s.entries().empty());
    s.session->rename_agent(kAgent, "AB");
    // With the card simulated as absent the save returns 0. The simulation is switched off
    // afterwards so that the listing shows the real folder.
    s.session->card().simulation = tovik::parse_card_simulation("nocard");
    EXPECT_EQ(s.session->save_agent_profile(kAgent), 0);
    s.session->card().simulation = tovik::parse_card_simulation("off");
    EXPECT_TRUE(s.entries().empty());
    const std::vector<std::string> notes = s.notes();
    // Two saves and the rename between them leave three notes. The first is compared up to its key
    // and the last only up to the result.
    ASSERT_EQ(notes.size(), 3U);
    EXPECT_EQ(notes[0].rfind("00334110 agent save: written 0 result 0 size 0 key 0x", 0), 0U) << notes[0];
    EXPECT_EQ(notes[2].rfind("00334110 agent save: written 0 result 0 ", 0), 0U) << notes[2];

    // The name starts at 2220 and needs a closing NUL: 247 characters fill it up to 2467, just
    // below the field at 0x9A4, which is 2468. One more character would put the NUL into that
    // field.
    s.session->rename_agent(kAgent, std::string(247, 'n'));
    EXPECT_EQ(s.session->profile_string(kAgent, 2220).size(), 247U);
    EXPECT_EQ(error_of([&] { s.session->rename_agent(kAgent, std::string(248, 'n')); }),
              "Agent name: the name overruns the appearance pointer +9a4");
    // The length is given explicitly, since a string built from the literal alone would end at the
    // embedded NUL and be accepted.
    EXPECT_EQ(error_of([&] { s.session->rename_agent(kAgent, std::string("a\0b", 3)); }),
              "Agent name: a NUL inside the name");
    // Both refused names left the earlier one in place, so the check comes before the write.
    EXPECT_EQ(s.session->profile_string(kAgent, 2220).size(), 247U);

    // The appearance of a load reaches the screens' block.
    s.session->agent().state.appearance[5] = 77;
    // Set to 1 so that its clearing by agent_loaded can be seen.
    s.session->runtime().shown_appearance_flag = 1;
    s.session->agent_loaded(kAgent);
    EXPECT_EQ(s.session->runtime().shown_appearance[5], 77);
    EXPECT_EQ(s.session->runtime().shown_appearance_flag, 0);
    EXPECT_EQ(s.session->agent_statistics().size(), 188U);
}

// Each case names one access at the edge of the 2936-byte record, with the error it has to give. A
// refused access must also leave the record unchanged.
TEST(FrontendProfile, RawOffsetsAreCheckedAgainstTheRecord) {
    struct Case {
        const char* what;
        std::function<void(FrontendSession&)> call;
        std::string error;  // empty: succeeds
    };
    const std::string ten(10, 's');
    // A word takes four bytes, so one at 2932 ends exactly at 2936 and one at 2933 runs past. A
    // stored string takes its length and a NUL: ten characters at 2925 end at 2936, and at 2926
    // they are one byte too long. Word stores need no alignment, as 2931 shows.
    const Case cases[] = {
        {"byte 2935", [](FrontendSession& f) { f.profile_byte(kAgent, 2935); }, ""},
        {"byte 2936", [](FrontendSession& f) { f.profile_byte(kAgent, 2936); },
         "Front end: profile byte past the agent record"},
        {"byte -1", [](FrontendSession& f) { f.profile_byte(kAgent, -1); },
         "Front end: profile byte past the agent record"},
        {"word 2932", [](FrontendSession& f) { f.profile_word(kAgent, 2932); }, ""},
        {"word 2933", [](FrontendSession& f) { f.profile_word(kAgent, 2933); }, "Front end: bad profile word offset"},
        {"word 2936", [](FrontendSession& f) { f.profile_word(kAgent, 2936); }, "Front end: bad profile word offset"},
        {"byte store 2935", [](FrontendSession& f) { f.profile_byte_store(kAgent, 2935, 0x1FF); }, ""},
        {"byte store 2936", [](FrontendSession& f) { f.profile_byte_store(kAgent, 2936, 1); },
         "Front end: profile byte store past the agent record"},
        {"word store 2931", [](FrontendSession& f) { f.profile_word_store(kAgent, 2931, 1); }, ""},
        {"word store 2932", [](FrontendSession& f) { f.profile_word_store(kAgent, 2932, 1); }, ""},
        {"word store 2933", [](FrontendSession& f) { f.profile_word_store(kAgent, 2933, 1); },
         "Front end: profile word store past the agent record"},
        {"string store 2925", [&](FrontendSession& f) { f.profile_string_store(kAgent, 2925, ten); }, ""},
        {"string store 2926", [&](FrontendSession& f) { f.profile_string_store(kAgent, 2926, ten); },
         "Front end: profile string store past the agent record"},
        {"string at 2936", [](FrontendSession& f) { f.profile_string(kAgent, 2936); },
         "Front end: a profile string runs past the agent record"},
    };
    for (const Case& c : cases) {
        // A new session for each case, so that the bytes stored by one do not affect the next.
        AgentSession s;
        const auto before = s.session->agent().data.record;
        EXPECT_EQ(error_of([&] { c.call(*s.session); }), c.error) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(s.session->agent().data.record, before) << c.what;
        }
    }
    AgentSession s;
    // Only the low byte of the value is kept: 0x1AB is stored as 0xAB.
    s.session->profile_byte_store(kAgent, 2935, 0x1AB);
    EXPECT_EQ(s.session->profile_byte(kAgent, 2935), 0xAB);
    // No NUL before the end: the record's last bytes are all set.
    for (int at = 2930; at < 2936; ++at) s.session->profile_byte_store(kAgent, at, 'x');
    EXPECT_EQ(error_of([&] { s.session->profile_string(kAgent, 2930); }),
              "Front end: a profile string runs past the agent record");
    EXPECT_EQ(s.session->profile_string(kAgent, 100), "");  // starts on a NUL
    // Words are stored with the lowest byte first, so 1 lands at 2931 and 4 at 2934, the last of
    // the four.
    s.session->profile_word_store(kAgent, 2931, 0x04030201);
    EXPECT_EQ(s.session->profile_byte(kAgent, 2931), 1);
    EXPECT_EQ(s.session->profile_byte(kAgent, 2934), 4);
}

TEST(FrontendProfile, RankRowsStatisticsNamesAndTheUniverseName) {
    AgentSession s(3);
    // Rank rows lie 36 bytes apart from 0x1000000, so an offset of 36 is row 1. quiet_awards gave
    // row i the name R and its number, the number i and the clp 10 times i.
    s.session->profile_word_store(kAgent, 0xB50, 0x1000000 + 36);
    const tovik::gui::RankRow row = s.session->agent_rank_row(kAgent);
    EXPECT_EQ(row.name_key, std::optional<std::string>("R1"));
    EXPECT_EQ(row.number, 1);
    EXPECT_EQ(s.session->profile_rank_string(kAgent), std::optional<std::string>("text of S_R1"));
    // The registry's rows come as the agent's own rank row gives its row.
    const std::vector<tovik::gui::RankRow> ranks = s.session->rank_registry();
    ASSERT_EQ(ranks.size(), 3U);
    EXPECT_EQ(ranks[1].name_key, row.name_key);
    EXPECT_EQ(ranks[1].clp, row.clp);
    EXPECT_EQ(ranks[1].number, row.number);
    EXPECT_EQ(ranks[2].clp, 20);
    tovik::AwardRankRecord dossier;
    dossier.name = "D_AGENT";
    std::copy_n("BIO_AGENT", 9, dossier.text.begin());
    dossier.text_present = true;
    // The rows are put into boot after the session was built. The session keeps a pointer to it,
    // so they are found without a new session.
    s.boot.registries.dossiers = {dossier, tovik::AwardRankRecord{}};
    const std::vector<tovik::gui::DossierRow> dossiers = s.session->dossier_registry();
    ASSERT_EQ(dossiers.size(), 2U);
    EXPECT_EQ(dossiers[0].name_key, "D_AGENT");
    EXPECT_EQ(dossiers[0].text_key, "BIO_AGENT");
    EXPECT_EQ(dossiers[1].name_key, "");  // a row without a name or text
    EXPECT_EQ(dossiers[1].text_key, "");
    // An offset of 16 falls inside row 0 and not on the start of a row, so it is refused and not
    // rounded down.
    s.session->profile_word_store(kAgent, 0xB50, 0x1000000 + 16);
    EXPECT_EQ(error_of([&] { s.session->agent_rank_row(kAgent); }),
              "Front end 0045fb40: a +b50 that is no rank row is not hosted");

    // The statistics are words from offset 8 on. Here they get the values 100 to 130, and the last
    // lies at 8 + 4 x 30 = 128.
    for (int i = 0; i < 31; ++i) s.session->profile_word_store(kAgent, 8 + 4 * i, 100 + i);
    EXPECT_EQ(s.session->agent_statistic_word(kAgent, 30), 130);  // +0x80
    EXPECT_EQ(s.session->agent_statistic_word(kAgent, 31), 0);
    EXPECT_EQ(s.session->agent_statistic_word(kAgent, 255), 0);
    EXPECT_EQ(s.session->agent_statistic_word(kAgent, 256), 100);  // the low byte selects
    EXPECT_EQ(s.session->agent_save_size(7), 16000);

    s.session->rename_agent(kAgent, "Nadia");
    EXPECT_EQ(s.session->profile_agent_name(kAgent), std::optional<std::string>("Nadia"));
    // The first three characters are kept, and a digit at the end is added to them. That is also
    // why a name of fewer than three characters is an error.
    EXPECT_EQ(s.session->profile_lookup(kAgent, "SEWERS2"), "SEW2");
    EXPECT_EQ(s.session->profile_lookup(kAgent, "SEWERS"), "SEW");
    EXPECT_NE(error_of([&] { s.session->profile_lookup(kAgent, "AB"); }).find("a name under 3 characters"),
              std::string::npos);
    s.session->profile_word_store(kAgent, 8 + 4 * 14, 2);
    s.session->profile_word_store(kAgent, 8 + 4 * 15, 1);
    EXPECT_EQ(s.session->profile_clp(kAgent), 15);  // 5 x (statistic 14 + statistic 15)
    EXPECT_EQ(s.session->agent_statistic(0, 14), 2);
    EXPECT_EQ(s.session->agent_statistic(0, 31), 0);
    EXPECT_EQ(error_of([&] { s.session->profile_clp(1); }), "Front end: profile 1 is not the agent");
    // While a level runs, its index can replace the agent's name by that of a fixed character.
    // Both fields have to be set, and the second index tried, 18, lies past the table.
    s.session->runtime().level_running = 1;
    s.session->runtime().level_index = 6;  // a level played as a fixed character
    EXPECT_EQ(s.session->profile_agent_name(kAgent), std::optional<std::string>("text of Player_Sefa"));
    EXPECT_EQ(s.session->agent_name(0), "Nadia");  // the debrief's name has no fixed character
    s.session->runtime().level_index = 18;
    EXPECT_NE(error_of([&] { s.session->profile_agent_name(kAgent); }).find("a level index outside the table"),
              std::string::npos);
    s.session->take_messages();

    // The universe name starts at 2396, which is 0x95C. Storing the same text again adds no note,
    // and neither does a store that begins one byte later, so one line remains from the three
    // calls.
    s.session->profile_string_store(kAgent, 2396, "Europe");
    s.session->profile_string_store(kAgent, 2396, "Europe");
    s.session->profile_string_store(kAgent, 2397, "Asia");
    EXPECT_EQ(s.session->take_messages(),
              std::vector<std::string>{"00129360 agent +95c (the universe name, CMDCENTR's Region) = 'Europe'"});
}

TEST(FrontendCard, SpaceStatusAndEntries) {
    struct Case {
        std::int32_t bytes;
        bool formatted;
        std::int32_t kb;
    };
    // Bytes are rounded up to whole KB and one KB is added: 1025 gives 2 + 1 = 3 and 16000 gives
    // 16 + 1 = 17. Nothing to store on a formatted card needs 0. An unformatted card needs 46
    // more, so 16000 bytes give 63, and there even 0 bytes give 46 + 1 = 47.
    for (const Case& c : {Case{0, true, 0}, Case{1, true, 2}, Case{1024, true, 2}, Case{1025, true, 3},
                          Case{16000, true, 17}, Case{0, false, 47}, Case{16000, false, 63}}) {
        AgentSession s;
        // A card whose folder does not exist reads as unformatted.
        if (!c.formatted) std::filesystem::remove_all(s.folder.path());
        EXPECT_EQ(s.session->card_state(c.bytes), c.kb) << c.bytes << " " << c.formatted;
    }

    AgentSession s;
    ASSERT_TRUE(s.session->card().write_entry("AGENTA", std::vector<unsigned char>{1, 2, 3}));
    // The entry was written directly to the card, so the runtime's copy of the listing and its
    // status fields follow only with this refresh.
    s.session->refresh_card_status();
    tovik::gui::GuiRuntime& r = s.session->runtime();
    EXPECT_EQ(r.card_present, 1);
    EXPECT_EQ(r.card_formatted, 1);
    EXPECT_EQ(r.card_has_save_directory, 1);
    EXPECT_GT(r.card_free_kb, 0);
    EXPECT_EQ(r.card_entries, std::vector<std::string>{"AGENTA"});

    // 2^42 - 1024 bytes free: shown as the largest signed 32-bit KB count.
    s.session->card().simulation = tovik::parse_card_simulation("normal");
    s.session->card().simulation.free_kb = 0xFFFFFFFFU;
    s.session->card().simulation.free_kb_set = true;
    s.session->refresh_card_status();
    EXPECT_EQ(r.card_free_kb, 2147483647);

    s.session->card().simulation = tovik::parse_card_simulation("off");
    EXPECT_TRUE(s.session->card_find_entry("AGENTA"));
    EXPECT_FALSE(s.session->card_find_entry("agenta"));  // differs in case
    // Renaming an entry the stored list lacks renames it on the card only.
    r.card_entries = {"OTHER"};
    s.session->card_rename_entry("AGENTA", "AGENTB");
    EXPECT_EQ(r.card_entries, std::vector<std::string>{"OTHER"});
    // The renamed entry keeps its place in the list, here the second.
    r.card_entries = {"X", "AGENTB"};
    s.session->card_rename_entry("AGENTB", "AGENTC");
    EXPECT_EQ(r.card_entries, (std::vector<std::string>{"X", "AGENTC"}));
    // The second removal finds nothing. It does not throw; it leaves a note with the result 0.
    s.session->card_remove_entry("AGENTC");
    s.session->card_remove_entry("AGENTC");
    s.session->card_wait();
    EXPECT_EQ(s.session->card_create_directory(), 1);
    EXPECT_EQ(s.notes(), (std::vector<std::string>{"0040ddc0 card rename 'AGENTA' -> 'AGENTB': 1",
                                                   "0040ddc0 card rename 'AGENTB' -> 'AGENTC': 1",
                                                   "0040dc80 card remove 'AGENTC': 1",
                                                   "0040dc80 card remove 'AGENTC': 0",
                                                   "0040d5d0 card sync (no card command pending)",
                                                   "0040d740 card directory: 1"}));
    EXPECT_TRUE(s.entries().empty());

    EXPECT_EQ(error_of([&] { s.session->card_format(); }),
              "Front end 0040db10: a card format (the folder card always reads formatted) is not hosted");
    s.session->card().simulation = tovik::parse_card_simulation("unformatted");
    s.session->refresh_card_status();
    EXPECT_EQ(r.card_formatted, 0);
    // Formatting is accepted only on a card simulated as unformatted; the plain folder was refused
    // just above. The runtime's flag changes with the call itself, without another refresh.
    EXPECT_EQ(s.session->card_format(), 1);
    EXPECT_EQ(r.card_formatted, 1);
    EXPECT_EQ(s.notes(), std::vector<std::string>{"0040db10 card format (PORT-ONLY simulated card): 1"});
}

// The title offers the agent load only while the card holds an agent save
// the load screen can name: an entry without a "." that begins with a digit
// and decodes under the character map, on a present, formatted card.
TEST(FrontendCard, TheCardHoldsAnAgentOnlyWhenAnEntryNamesASave) {
    // Encoded with the same count of 222 that AgentSession gives its character map; the listing
    // has to decode the name with that map.
    const std::string kerr = tovik::encode_agent_file_name("KERR", 0, true, 222).value();
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        const char* simulation;
        bool map;
        bool expected;
    };
    const Case cases[] = {
        {"an agent save", {kerr}, "off", true, true},
        {"after other entries", {"QKV.CFG", "AGENTA", kerr}, "off", true, true},
        {"a name with a dot", {kerr + ".bak"}, "off", true, false},
        {"a letter first", {"AGENTA"}, "off", true, false},
        {"a digit that spells nothing", {"0"}, "off", true, false},
        {"no character map", {kerr}, "off", false, false},
        {"no card", {kerr}, "nocard", true, false},
        {"unformatted", {kerr}, "unformatted", true, false},
    };
    for (const Case& c : cases) {
        AgentSession s;
        // The entries are written before the simulation is switched on, because a card simulated
        // as absent takes no saves.
        for (const std::string& entry : c.entries)
            ASSERT_TRUE(s.session->card().write_entry(entry, std::vector<unsigned char>{1})) << entry;
        s.session->card().simulation = tovik::parse_card_simulation(c.simulation);
        s.session->runtime().char_map.loaded = c.map;
        // Copies the listing and the card's state into the runtime, after the simulation and the
        // map of the case are in place.
        s.session->refresh_card_status();
        EXPECT_EQ(s.session->card_has_agents(), c.expected) << c.what;
    }
    AgentSession s;
    s.session->refresh_card_status();
    // The literal is split in two because a hexadecimal escape takes as many digits as follow;
    // written together, the 1 would become part of it.
    s.session->runtime().card_entries = {"\x80" "1"};
    EXPECT_NE(error_of([&] { s.session->card_has_agents(); }).find("a card name byte >= 0x80 (before the ctype table)"),
              std::string::npos);
}

// The screens list the card from the runtime's copy of its entries: the
// session's own save and removal show there at once. (They stayed as the
// status refresh before them read them, and Load agent listed an agent whose
// file a new agent's save had just replaced, then failed to load it.)
TEST(FrontendCard, TheSessionsOwnSavesAndRemovalsShowInTheListedEntries) {
    AgentSession s;
    const std::string kerr = tovik::encode_agent_file_name("KERR", 0, true, 222).value();
    ASSERT_TRUE(s.session->card().write_entry(kerr, std::vector<unsigned char>{1}));
    s.session->refresh_card_status();
    tovik::gui::GuiRuntime& r = s.session->runtime();
    ASSERT_EQ(r.card_entries, std::vector<std::string>{kerr});
    s.session->card_remove_entry(kerr);
    EXPECT_TRUE(r.card_entries.empty());
    s.session->rename_agent(kAgent, "ADA");
    // With 0 as the last argument the create also saves, and the new entry has to be in the
    // runtime's list without a refresh.
    EXPECT_EQ(s.session->agent_create(kAgent, 0, 0), 1U);
    EXPECT_EQ(r.card_entries, std::vector<std::string>{tovik::encode_agent_file_name("ADA", 0, true, 222).value()});
    // A removal that finds nothing leaves the list as it was.
    s.session->card_remove_entry(kerr);
    EXPECT_EQ(r.card_entries, s.entries());
}

// The session reads the disc's character map when it is built: the names
// of agent saves are spelled in its characters. A disc without one, or with
// one the reader refuses, leaves it unloaded.
TEST(FrontendCard, TheSessionLoadsTheDiscsCharacterMap) {
    std::string text = "[CHARACTER_CODE_MAP VERSION(1) CHAR_COUNT(59)]\r\n";
    // The codes from 0x20 to 0x5A are 59 characters, the number announced in the heading and
    // expected from the session.
    for (int code = 0x20; code <= 0x5A; ++code) {
        char line[16];
        // Each line has eight characters and a NUL, so the buffer of 16 is large enough.
        std::snprintf(line, sizeof line, "0x%04X\r\n", code);
        text += line;
    }
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> bytes;
        bool loaded;
    };
    const Case cases[] = {
        {"the disc's map", std::vector<std::uint8_t>(text.begin(), text.end()), true},
        {"no map on the disc", std::nullopt, false},
        {"a map too short to read", std::vector<std::uint8_t>{'A', 'B', 'C'}, false},
    };
    for (const Case& c : cases) {
        // The folder and boot are declared before the session, so they outlive it in each turn of
        // the loop.
        tovik::test::TempDir folder;
        tovik::ProfileAwards boot = quiet_awards(3, 0);
        FrontendServices services;
        services.boot = &boot;
        services.card_folder = folder.path();
        services.char_map = c.bytes;
        FrontendSession session(std::move(services));
        EXPECT_EQ(session.runtime().char_map.loaded, c.loaded) << c.what;
        if (c.loaded) {
            EXPECT_EQ(session.runtime().char_map.count, 59) << c.what;
        }
    }
}

TEST(FrontendRefillHost, TheSwitchesShapeTheHost) {
    // Ten ranks, so the highest row is 9 and its key 0x1000000 + 9 x 36 = 0x1000144.
    AgentSession s(10);
    tovik::AgentRefillHost plain = s.session->refill_host();
    // Row 3 begins at 3 x 36 = 108, which is 0x6C.
    EXPECT_EQ(plain.rank_key(3), 0x100006CU);
    tovik::AgentSlot& agent = s.session->agent();
    plain.refill(agent.data.record, agent.state);  // the quiet script changes nothing
    EXPECT_EQ(agent.data.word(0xB50), 0);

    s.session->unlock_switches().max_rank = true;
    // A new host is fetched after each change of a switch, as this is where the switches are taken
    // into account.
    tovik::AgentRefillHost top = s.session->refill_host();
    EXPECT_EQ(top.rank_key(0), 0x1000144U);
    // With the highest rank switched on the argument no longer matters, not even one past the ten
    // rows.
    EXPECT_EQ(top.rank_key(77), 0x1000144U);
    top.refill(agent.data.record, agent.state);
    EXPECT_EQ(static_cast<std::uint32_t>(agent.data.word(0xB50)), 0x1000144U);

    int hooked = 0;
    // Counts the calls only. The hook runs as part of the refill, and once for a single refill.
    s.session->refill_hook = [&](std::span<std::uint8_t, tovik::kAgentRecordSize>, tovik::AgentLoadState&,
                                 const tovik::ProfileAwards&) { ++hooked; };
    s.session->refill_host().refill(agent.data.record, agent.state);
    EXPECT_EQ(hooked, 1);

    // With only the rank-rewards switch on and no rewards listed, the
    // refill adds nothing besides the rank.
    s.session->unlock_switches().rank_rewards = true;
    // Copied after the highest rank was already written, so the comparison shows just what the
    // rewards switch would add.
    const auto before = agent.data.record;
    s.session->refill_host().refill(agent.data.record, agent.state);
    EXPECT_EQ(agent.data.record, before);
}

}  // namespace frontend_session_agent_test

namespace frontend_session_agent_test {

TEST(FrontendNetworkAgents, LookupsBeforeAndAfterTheBoot) {
    AgentSession s;
    FrontendSession& f = *s.session;
    // The range is checked before the slot is looked up: client 4 is an error, while client 3 is
    // valid but has no agent yet and gives a null pointer.
    EXPECT_EQ(error_of([&] { f.agent_data_client(4); }), "Front end: AgentData client outside four slots");
    EXPECT_EQ(f.agent_data_client(3), nullptr);
    EXPECT_EQ(error_of([&] { f.debrief_byte(3, 0); }), "Front end: network debrief agent slot is unavailable");
    EXPECT_EQ(error_of([&] { f.network_debrief_statistic(9, 31); }),
              "Front end: network debrief statistic outside AgentData");
    EXPECT_EQ(f.client_rank_string(3), std::nullopt);
    const std::vector<std::uint8_t> wire = {0, 0, 0};
    EXPECT_EQ(error_of([&] { f.receive_network_agent_data(wire, nullptr); }),
              "Front end: AgentData not constructed before network receive");
    EXPECT_EQ(error_of([&] { f.encode_agent_data(0, 0); }),
              "Front end: AgentData not constructed before network encode");
    // Before the boot there are no other players' records to wait for, so even four present
    // players count as loaded.
    EXPECT_TRUE(f.clients_loaded({1, 1, 1, 1}));
    EXPECT_EQ(f.scores_row(0, false, nullptr), std::nullopt);

    // Builds the four client slots. Client 0 is the session's own agent, so a change through
    // either path is seen by the other.
    f.boot_init();
    EXPECT_EQ(f.agent_data_client(0), &f.agent());
    ASSERT_NE(f.agent_data_client(2), nullptr);
    // A single marked byte serves several checks. At 17 it is the second byte of the word at 16,
    // which reads 0x5C00, and that word is statistic 2, since the statistics start at 8 and 8 + 4
    // x 2 = 16.
    f.agent_data_client(2)->data.record[17] = 0x5C;
    EXPECT_EQ(f.debrief_byte(2, 17), 0x5C);
    EXPECT_EQ(error_of([&] { f.debrief_byte(2, 2936); }), "Front end: network debrief byte past AgentData");
    EXPECT_EQ(error_of([&] { f.debrief_word(2, 2933); }), "Front end: bad network debrief AgentData word offset");
    EXPECT_EQ(error_of([&] { f.debrief_word(2, 2936); }), "Front end: bad network debrief AgentData word offset");
    EXPECT_EQ(f.debrief_word(2, 16), 0x5C00U);
    EXPECT_EQ(f.network_debrief_statistic(2, 2), 0x5C00);

    // SCORES ids: bits 24 to 30 name client + 1, 0 the local player.
    struct Case {
        std::uint32_t id;
        std::string error;
        std::uint8_t client;
    };
    // The bits hold the client plus one, so 3 << 24 is client 2, 1 << 24 is client 0, and 5 << 24
    // would be client 4 and is refused.
    for (const Case& c : {Case{5U << 24, "Front end: SCORES player id encodes a client outside four slots", 0},
                          Case{0, "", 0}, Case{1U << 24, "", 0}, Case{3U << 24, "", 2}}) {
        std::optional<tovik::ScoresRow> row;
        EXPECT_EQ(error_of([&] { row = f.scores_row(c.id, true, nullptr); }), c.error) << c.id;
        if (c.error.empty()) {
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->client, c.client);
        }
    }
    std::array<std::uint8_t, 188> live{};
    live[0] = 9;
    EXPECT_EQ(f.scores_row(0, false, &live)->statistics[0], 9);            // the local player's live block
    // The live block is ignored for another player. Byte 9 of the statistics is byte 8 + 9 = 17 of
    // the record, the one marked above.
    EXPECT_EQ(f.scores_row(3U << 24, true, &live)->statistics[9], 0x5C);  // another's record

    // Loaded flags of the other players.
    f.agent_data_client(1)->data.record[0xB70] = 0;
    // Client 1 is present and its byte at 0xB70 is 0, so the players are not all loaded.
    EXPECT_FALSE(f.clients_loaded({0, 1, 0, 0}));
    EXPECT_TRUE(f.clients_loaded({1, 0, 0, 0}));  // the local client's own flag does not count
    // A shared ending waits for them; without one nothing is waited for.
    struct Final {
        bool shared;
        std::array<std::uint8_t, 4> present;
        bool final;
    };
    // An unshared ending is final whatever the flags say. A shared one waits for client 1, which
    // is unmarked, but not when the local client is the only one present.
    for (const Final& c : {Final{false, {0, 1, 0, 0}, true}, Final{true, {0, 1, 0, 0}, false},
                           Final{true, {1, 0, 0, 0}, true}}) {
        f.set_shared_endings(c.shared);
        EXPECT_EQ(f.all_remote_records_final(c.present), c.final) << c.shared;
    }
    f.set_shared_endings(false);
    // Set again first, so that the reset has something to clear.
    f.agent_data_client(1)->data.record[0xB70] = 1;
    f.other_players_reset(0);
    EXPECT_EQ(f.agent_data_client(1)->data.record[0xB70], 0);
    EXPECT_EQ(f.take_messages().back(), "0012ee30 other players' +b70 cleared");

    // Moving the local client swaps the agents.
    tovik::AgentSlot* second = f.agent_data_client(2);
    // The agent that stood in slot 2 moves to slot 0 and the session's own takes its place, so
    // pointers to either stay valid. A lookup of the local client as a network agent gives null.
    f.set_local_client(2);
    EXPECT_EQ(f.network_agent(0), second);
    EXPECT_EQ(f.network_agent(2), nullptr);
    EXPECT_EQ(f.agent_data_client(2), &f.agent());
    EXPECT_EQ(f.network_debrief_local_index(), 2);
    EXPECT_EQ(error_of([&] { f.set_local_client(4); }), "Front end: local AgentData client outside four slots");
    f.set_local_client(0);
    EXPECT_EQ(f.network_agent(2), second);
}

// Two sessions stand for the two machines. The host's encoded bytes are handed straight to the
// guest, so the exchange is tested without a connection.
TEST(FrontendNetworkAgents, ReceivedRecordsAndTheHostsLevelTime) {
    AgentSession host;
    AgentSession guest;
    host.session->boot_init();
    guest.session->boot_init();
    // The host keeps client 0. The guest has to be another client, or the received record would be
    // meant for its own slot.
    guest.session->set_local_client(1);
    host.session->rename_agent(kAgent, "HOST");
    host.session->start_agent_level();
    // Starting a level sets the time to -1.0, compared here by its bit pattern, as the mark of a
    // time not yet known.
    EXPECT_EQ(host.session->profile_word(kAgent, 0xD4), static_cast<std::int32_t>(0xBF800000U));  // -1.0
    EXPECT_EQ(host.session->profile_byte(kAgent, 0xB70), 1);
    host.session->profile_word_store(kAgent, 0xD4, 0x42C80000);  // 100.0
    const std::vector<std::uint8_t> wire = host.session->encode_agent_data(0, 1);  // a level in progress keeps its time
    ASSERT_GE(wire.size(), 3U);
    // The first byte of the message is the sender's client number.
    EXPECT_EQ(wire[0], 0);

    // The hand-off cleared the others' loaded marks; a statistics record
    // leaves the host's unmarked, its whole record marks it, and only then
    // does a shared ending find the host's records final.
    guest.session->clear_other_loaded_flags();
    guest.session->set_shared_endings(true);
    guest.session->receive_network_agent_data(host.session->encode_agent_data(1, 0), nullptr);
    EXPECT_EQ(guest.session->agent_data_client(0)->data.record[0xB70], 0);
    EXPECT_FALSE(guest.session->all_remote_records_final({1, 1, 0, 0}));
    std::vector<std::uint8_t> seen;
    // The callback is told which client the record came from, and is called once for one message.
    guest.session->receive_network_agent_data(wire, [&](std::uint8_t client) { seen.push_back(client); });
    EXPECT_EQ(seen, std::vector<std::uint8_t>{0});
    EXPECT_EQ(guest.session->agent_data_client(0)->data.record[0xB70], 1);
    EXPECT_TRUE(guest.session->all_remote_records_final({1, 1, 0, 0}));
    EXPECT_EQ(guest.session->agent_data_client(0)->data.word(0xD4), 0x42C80000);
    EXPECT_EQ(guest.session->profile_word(kAgent, 0xD4), 0x42C80000);  // every client takes the host's time
    // In the score ids 1 << 24 means client 0, so the received name is looked up under the host.
    EXPECT_EQ(guest.session->scores_row(1U << 24, true, nullptr)->name, "HOST");

    std::vector<std::uint8_t> far = wire;
    // The client number comes from the message and has to be checked before it selects a slot. An
    // empty message is refused with the same error.
    far[0] = 4;
    EXPECT_EQ(error_of([&] { guest.session->receive_network_agent_data(far, nullptr); }),
              "Front end: network AgentData client outside four slots");
    EXPECT_EQ(error_of([&] { guest.session->receive_network_agent_data({}, nullptr); }),
              "Front end: network AgentData client outside four slots");
}

}  // namespace frontend_session_agent_test

namespace frontend_session_agent_test {

TEST(FrontendAgent, TheScreensReadDiscFilesAndBitmapsThroughTheServices) {
    tovik::ProfileAwards boot = quiet_awards(3);
    tovik::test::TempDir folder;
    // Builds a session with or without the two disc services. Both use the same boot data and
    // folder, so the services are what sets them apart.
    const auto session = [&](bool disc) {
        FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        if (disc) {
            // Returns the path itself as the file's contents, so the bytes read show that the name
            // arrived unchanged.
            s.frontend_file = [](const std::string& path) {
                return std::vector<std::uint8_t>(path.begin(), path.end());
            };
            s.ziri_load = [](const std::string&) { return tovik::gui::GuiHost::BitmapTexture{}; };
        }
        return std::make_unique<FrontendSession>(std::move(s));
    };
    const std::unique_ptr<FrontendSession> bare = session(false);
    EXPECT_EQ(bare->bitmap_set(), 0);
    EXPECT_EQ(error_of([&] { bare->read_disc_file("GAMEDATA\\FRONTEND\\MALE.SKL"); }),
              "Front end 0028f760: the disc file GAMEDATA\\FRONTEND\\MALE.SKL without the disc is not "
              "hosted");
    const std::unique_ptr<FrontendSession> full = session(true);
    EXPECT_EQ(full->bitmap_set(), 1);
    const std::vector<std::uint8_t> bytes = full->read_disc_file("GAMEDATA\\FRONTEND\\MALE.SKL");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "GAMEDATA\\FRONTEND\\MALE.SKL");
}

TEST(FrontendAgent, LockedPartsFollowTheUnlockPoints) {
    AgentSession s;
    s.boot.parts = {{"HAT", 0}, {"CAPE", 50}, {"BOOTS", 5}};
    FrontendSession& f = *s.session;
    // At -1 the first count is stored without raising the flag for new parts, so a freshly loaded
    // agent gets no announcement.
    f.profile_word_store(kAgent, 0xB6C, -1);  // not counted yet
    // HAT costs no points and is therefore not locked even with none earned.
    EXPECT_EQ(f.locked_parts(kAgent), (std::vector<std::string>{"CAPE", "BOOTS"}));
    EXPECT_EQ(f.profile_word(kAgent, 0xB6C), 2);
    EXPECT_EQ(f.profile_byte(kAgent, 0xB68), 0);
    f.profile_word_store(kAgent, 8 + 4 * 14, 1);  // statistic 14: five points
    // One in statistic 14 gives five points. BOOTS costs exactly five and is open, so reaching the
    // cost is enough.
    EXPECT_EQ(f.locked_parts(kAgent), (std::vector<std::string>{"CAPE"}));
    EXPECT_EQ(f.profile_word(kAgent, 0xB6C), 1);
    EXPECT_EQ(f.profile_byte(kAgent, 0xB68), 1);  // new parts unlocked
    f.profile_byte_store(kAgent, 0xB68, 0);
    f.profile_word_store(kAgent, 8 + 4 * 14, 0);  // fewer points: the count only grows back silently
    EXPECT_EQ(f.locked_parts(kAgent).size(), 2U);
    // Two parts are locked again, but the stored count stays at 1 and the flag stays clear. Parts
    // lost with falling points are not announced as new.
    EXPECT_EQ(f.profile_word(kAgent, 0xB6C), 1);
    EXPECT_EQ(f.profile_byte(kAgent, 0xB68), 0);
    EXPECT_EQ(error_of([&] { f.locked_parts(4097); }), "Front end: profile 4097 is not the agent");
}

}  // namespace frontend_session_agent_test

namespace frontend_session_agent_test {

// The record has 256 bytes at 0x9A8 for the compact form of an appearance. The test covers a form
// that fits and one that is too long, and the full block has to come back whole in both.
TEST(FrontendAgent, StoredAppearanceKeepsItsCompactFormInTheRecord) {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = quiet_awards(1);
    tovik::AgentPartCache cache;
    cache.add_texture_keys({"SKIN_A.TDX"});
    FrontendServices services;
    services.boot = &boot;
    services.card_folder = folder.path();
    // The services are copied here, so that the part cache can be added to them for the second
    // session.
    FrontendSession without(services);
    for (const auto& call : std::vector<std::function<void()>>{[&] { without.store_appearance(kAgent, {}, {}); },
                                                                [&] { without.part_cache(); }})
        EXPECT_EQ(error_of(call),
                  "Front end 0022a220: the front end's character part cache (0055dda0) without the disc is not "
                  "hosted");
    // The service hands out the address of the local cache, which is declared earlier and so
    // outlives the session.
    services.agent_parts = [&cache] { return &cache; };
    FrontendSession f(std::move(services));
    f.take_messages();
    EXPECT_EQ(f.part_cache(), &cache);  // the GUI runtime's slot reaches the disc services' cache

    struct Case {
        const char* what;
        std::size_t named_keys;  // keys the cache does not hold travel whole
    };
    for (const Case& c : {Case{"one pair", 1}, Case{"many unknown keys", 20}}) {
        // Pairs of a male figure ('1' parts) whose keys the cache lacks.
        tovik::gui::AppearanceBlock block{};
        for (std::size_t k = 0; k < c.named_keys; ++k) {
            const std::string part = "1PART" + std::to_string(k);
            const std::string texture = "1TEX" + std::to_string(k);
            std::copy(part.begin(), part.end(), block.begin() + static_cast<std::ptrdiff_t>(tovik::pair_part_offset(k)));
            std::copy(texture.begin(), texture.end(),
                      block.begin() + static_cast<std::ptrdiff_t>(tovik::pair_texture_offset(k)));
        }
        block[1000] = 0x33;
        // Sets the last byte of the field beforehand. A short compact form has to clear it, which
        // shows that the rest of the field is filled with zeros.
        f.profile_byte_store(kAgent, 0x9A8 + 255, 0x77);
        f.store_appearance(kAgent, block, {});
        tovik::AppearanceBlock expected_block;
        expected_block.bytes = block;
        tovik::CompactAppearance list;
        // The expected form is made from the same block and the same cache; the cache's contents
        // decide which keys have to be written out.
        tovik::make_compact_appearance(list, cache, expected_block);
        EXPECT_EQ(f.agent_appearance(kAgent), block) << c.what;
        std::vector<std::uint8_t> stored(f.agent().data.record.begin() + 0x9A8, f.agent().data.record.begin() + 0x9A8 + 256);
        // At most 256 bytes are stored: a longer form is cut off and a shorter one padded with
        // zeros. The note still gives the full length.
        std::vector<std::uint8_t> want(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(list.size(), 256)));
        want.resize(256, 0);
        EXPECT_EQ(stored, want) << c.what;
        EXPECT_EQ(f.take_messages(), std::vector<std::string>{"00334000 agent appearance stored (" +
                                                              std::to_string(list.size()) + " compact bytes)"})
            << c.what;
        if (c.named_keys > 1) {
            EXPECT_GT(list.size(), 256U) << "the case must overflow the field";
        }
    }
}

}  // namespace frontend_session_agent_test

namespace frontend_session_agent_test {

// Bit 40 comes with rank row 1 and stays with row 2; bit 6 every agent has.
TEST(FrontendRefillHost, PortRankRewardsAreTheBitsARankAdds) {
    tovik::ProfileAwards awards = tovik::frontend_fixture::gun_and_knife_awards(3);
    FrontendServices services;
    services.boot = &awards;
    FrontendSession f(std::move(services));
    EXPECT_EQ(f.port_rank_rewards(), std::vector<std::uint32_t>{40});
    awards.registries.ranks.clear();  // kept: not worked out again
    EXPECT_EQ(f.port_rank_rewards(), std::vector<std::uint32_t>{40});
}

TEST(FrontendAgentLevel, TheEndRecordsTheLevelAsksTheClockOnceAndKeepsTheLockedParts) {
    AgentSession s;
    s.boot.parts = {{"HEAD1", 0}, {"HEAD2", 5000}, {"HEAD3", 9000}};  // two need more points than a new agent has
    s.session->boot_init();
    s.session->rename_agent(kAgent, "HK");
    s.session->flow().level_name = "TRAINING";
    s.session->start_agent_level();
    s.notes();
    int asked = 0;
    // Arguments are the completed mark, a clock that counts how often it is asked, and an empty
    // last value. The returned time goes into the word at 0xD4 as the bits of the float.
    s.session->end_agent_level(1, [&] { ++asked; return 93.5F; }, {});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.session->profile_word(kAgent, 0xD4), std::bit_cast<std::int32_t>(93.5F));
    // The byte at 0xB74 takes the completed mark. The second end below sets it back to 0, although
    // the time is left alone.
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB74), 1);
    EXPECT_EQ(s.notes(), std::vector<std::string>{"00335830 agent end level TRAINING completed 1 (+b71 0, 00332500 "
                                                  "locked parts 2, +b6c 2, +b68 0)"});

    // The time is kept once known: a second end does not ask again.
    s.session->end_agent_level(0, [&] { ++asked; return 1.0F; }, {});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.session->profile_byte(kAgent, 0xB74), 0);

    // A new level without a clock cannot learn its time.
    s.session->start_agent_level();
    // The new start made the time unknown again, so the clock is needed, and a missing one is an
    // error here. In the call before, a known time was enough.
    EXPECT_EQ(error_of([&] { s.session->end_agent_level(1, nullptr, {}); }),
              "Agent end level 00335830: the mission clock 00245890 is not hosted");
}

}  // namespace frontend_session_agent_test
