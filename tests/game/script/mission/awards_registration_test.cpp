/*
 * Assembles awards scripts word by word and checks two ways of reading them.
 * record_awards_registry runs a script and lists its registration calls, build_award_registries
 * turns the calls into numbered rows, and build_award_tables derives the name tables from those.
 * parse_awards_objectives and parse_awards_levels instead read objective groups and levels out of
 * the script's words and accept only one shape. AwardsScript supplies the declarations and pieces
 * that the script-based tests put together, and calls built by hand test the builder without a
 * script.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "awards_registration.h"
#include "error_text.h"
#include "script_image_writer.h"

namespace awards_registration_test {

using tovik::AwardArgument;
using tovik::kTypeInt;
using tovik::kTypeStrictText;
using tovik::kTypeText;
using tovik::RecordedAwardCall;
using tovik::Script;
using tovik::ScriptEnum;
using tovik::ScriptOp;
using tovik::StringPool;
using tovik::test::error_of;
using tovik::test::ScriptBuilder;

// The place of a key in the list is its pool row, and the key numbers expected by the tests are
// these places. Keys are stored in lower case and must fit the entry's array.
StringPool pool_of(const std::vector<std::string>& keys) {
    StringPool pool;
    for (const std::string& key : keys) {
        tovik::StringPoolEntry entry;
        for (std::size_t i = 0; i < key.size(); ++i)
            entry.key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
        entry.text = "text of " + key;
        pool.entries.push_back(entry);
    }
    return pool;
}

// Of these 31 members only positions 0 to 29 are accepted. The last exists so that a script can
// name position 30 and be refused by the host.
ScriptEnum score_types() {
    ScriptEnum e{"AgentData_ScoreTypes", true, {}};
    for (int i = 0; i < 31; ++i) e.members.push_back({"SCORE_" + std::to_string(i), 0});
    return e;
}
// One member more than is accepted, as with the scores: position 6 is the one refused.
ScriptEnum bonus_types() {
    ScriptEnum e{"AgentData_SpecialBonusTypes", true, {}};
    for (int i = 0; i < 7; ++i) e.members.push_back({"BONUS_" + std::to_string(i), 0});
    return e;
}

// An AWARDS script as the game compiles it: a banner, then objective groups,
// then levels and the other registrations.
struct AwardsScript {
    // Comes first because the members below register their enums and natives in it while they are
    // initialized. The two enums must also come before rating, whose signature names them.
    ScriptBuilder b;
    std::uint32_t score = b.enumeration(score_types());
    std::uint32_t bonus = b.enumeration(bonus_types());
    std::uint32_t print = b.native("client::Print", {kTypeText});
    std::uint32_t objective =
        b.native("game::RegisterObjective", {kTypeStrictText, kTypeInt, kTypeInt, kTypeInt});
    // Two natives share the name RegisterLevel and differ only in their parameters, so a call is
    // told apart by its signature.
    std::uint32_t level2 = b.native("game::RegisterLevel", {kTypeStrictText, kTypeInt, kTypeInt});
    std::uint32_t level3 =
        b.native("game::RegisterLevel", {kTypeStrictText, kTypeInt, kTypeInt, kTypeInt});
    std::uint32_t rating =
        b.native("game::RegisterRating", {kTypeText, kTypeInt, score, kTypeInt, kTypeInt, bonus});
    std::uint32_t rank_text =
        b.native("game::RegisterRank", {kTypeText, kTypeInt, kTypeText, kTypeText});
    std::uint32_t dossier = b.native("game::RegisterDossier", {kTypeText, kTypeText});
    std::uint32_t medal_weapon =
        b.native("game::RegisterMedal", {kTypeText, kTypeInt, kTypeText, kTypeInt, kTypeText});

    // The natives are declared by the member initializers before this opens the function whose
    // body the other methods append to.
    AwardsScript() { b.function("awards::Init"); }

    // Takes words 0 to 2: enter, the string and the call. The first objective group therefore
    // begins at word 3.
    AwardsScript& banner() {
        b.enter(0).op(ScriptOp::push_string, static_cast<std::int32_t>(b.string("AWARDS")));
        b.call(print);
        return *this;
    }
    // Pushes the arguments from last to first, so the name goes on top. A float takes two words
    // and its conversion one, which makes a group 3 * 3 + 2 = 11 words long.
    AwardsScript& add_objective(const std::string& name, float value, float a, float flag_b) {
        b.push_float(flag_b).op(ScriptOp::float_to_int);
        b.push_float(a).op(ScriptOp::float_to_int);
        b.push_float(value).op(ScriptOp::float_to_int);
        strict(name).call(objective);
        return *this;
    }
    ScriptBuilder& strict(const std::string& text) {
        return b.op(ScriptOp::push_string_strict, static_cast<std::int32_t>(b.string(text)));
    }
    // Ends the objective groups, as a script's next section does.
    AwardsScript& section(const std::string& title) {
        strict(title).call(print);
        return *this;
    }
    ScriptBuilder& integer(float v) { return b.push_float(v).op(ScriptOp::float_to_int); }
    // Appends the return before building, so it is meant to be called once for a script.
    Script finish() {
        b.ret(0);
        return b.build();
    }
};

// The fixture used by the recording and builder tests.
// The level start's reader takes only the four-parameter RegisterLevel, so
// its script gives level01 a fourth value of 5.
Script full_script(bool two_integer_level = true) {
    AwardsScript s;
    s.banner().add_objective("OBJ_A", 50, 1, 0).add_objective("OBJ_B", 25, 0, 1).section("Levels");
    // RegisterLevel("level01", 7, 8) and RegisterLevel("level02", 9, -10, 3).
    if (!two_integer_level) s.integer(5);
    s.integer(8);
    s.integer(7);
    s.strict("level01").call(two_integer_level ? s.level2 : s.level3);
    s.integer(3);
    // The values of level02 are computed and not pushed ready-made: -10 is 10 negated and 9 is 3 *
    // 3. A reader has to evaluate this arithmetic to get them.
    s.b.push_float(10).op(ScriptOp::fneg).op(ScriptOp::float_to_int);
    s.b.push_float(3).push_float(3).op(ScriptOp::fmul).op(ScriptOp::float_to_int);
    s.strict("level02").call(s.level3);
    // RegisterRating("RATE", 100, <score 13>, 5, 60, <bonus 0>).
    s.b.op(ScriptOp::enum_value, static_cast<std::int32_t>(s.bonus), 0);
    s.integer(60);
    s.integer(5);
    s.b.op(ScriptOp::enum_value, static_cast<std::int32_t>(s.score), 13);
    s.integer(100);
    s.strict("RATE").call(s.rating);
    // RegisterRank("Rookie", 0, "PISTOL", "A rank with a long title").
    s.strict("A rank with a long title");
    s.strict("PISTOL");
    s.integer(0);
    s.strict("Rookie").call(s.rank_text);
    s.strict("Rookie");
    s.strict("DOSSIER1").call(s.dossier);
    // RegisterMedal("MEDAL", 30, "MED_REQ", 2, "RIFLE").
    s.strict("RIFLE");
    s.integer(2);
    s.strict("MED_REQ");
    s.integer(30);
    s.strict("MEDAL").call(s.medal_weapon);
    return s.finish();
}

// Names at 3 and 7 are in full_pool, and Rifle is in mixed case on purpose. The other 38 are not
// in the pool, which gives the tables something to report.
std::vector<std::string> forty_weapons() {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("WEAPON" + std::to_string(i));
    names[3] = "PISTOL";
    names[7] = "Rifle";
    return names;
}

StringPool full_pool() {
    return pool_of({"OBJ_A", "OBJ_B", "LEVEL01", "LEVEL02", "RATE", "PISTOL", "RIFLE", "S_RANK_01",
                    "MEDAL", "MED_REQ"});
}

TEST(AwardsRegistration, RecordsTheFixtureAndBuildsItsRegistriesAndTables) {
    const Script script = full_script();
    const std::vector<RecordedAwardCall> calls = tovik::record_awards_registry(script);
    std::vector<std::uint8_t> codes;
    for (const RecordedAwardCall& call : calls) codes.push_back(call.code);
    // One code for each call in script order. The two RegisterLevel forms get different codes, 4
    // and 5.
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0, 2, 2, 0, 4, 5, 13, 10, 3, 21}));
    // Arguments are recorded in parameter order, the reverse of how they were pushed. The negative
    // value is kept as an unsigned word.
    EXPECT_EQ(calls[5].arguments,
              (std::vector<AwardArgument>{std::optional<std::string>("level02"), 9u,
                                          static_cast<std::uint32_t>(-10), 3u}));
    // Score type position 13 answers 14; bonus position 0 answers 3.
    EXPECT_EQ(std::get<std::uint32_t>(calls[6].arguments[2]), 14u);
    EXPECT_EQ(std::get<std::uint32_t>(calls[6].arguments[5]), 3u);

    const StringPool pool = full_pool();
    const tovik::AwardRegistries r = tovik::build_award_registries(pool, forty_weapons(), calls);
    ASSERT_EQ(r.weapons.size(), 40u);
    // Weapons and levels draw their unlock bits from one counter. It starts at 6, the forty
    // weapons use 6 to 45, the two levels 46 and 47, and 48 is left as the next one.
    EXPECT_EQ(r.weapons[0].unlock_bit, 6);
    EXPECT_EQ(r.weapons[7].name_key, 6);  // "Rifle" interns case-blind
    ASSERT_EQ(r.levels.size(), 2u);
    EXPECT_EQ(r.levels[0].unlock_bit, 46);
    // level01 was registered with the form that has no fourth value, and -1 marks that.
    EXPECT_EQ(r.levels[0].fourth_value, -1);
    EXPECT_EQ(r.levels[0].first_value, 7);
    EXPECT_EQ(r.levels[1].unlock_bit, 47);
    EXPECT_EQ(r.levels[1].fourth_value, 3);
    EXPECT_EQ(r.levels[1].second_value, -10);
    EXPECT_EQ(r.unlock_counter, 48);
    ASSERT_EQ(r.objectives.size(), 2u);
    EXPECT_EQ(r.objectives[1].objective_bit, 1);
    // An objective's number is its bit in the sets, and the two flags choose the set: OBJ_A is bit
    // 0 of set A, value 1, and OBJ_B bit 1 of set B, value 2.
    EXPECT_EQ(r.objective_set_a[0], 1u);  // OBJ_A: flags 1, 0
    EXPECT_EQ(r.objective_set_b[0], 2u);  // OBJ_B: flags 0, 1
    ASSERT_EQ(r.ratings.size(), 1u);
    EXPECT_EQ(r.ratings[0].score_type, 14);
    // The recorded bonus word 3 is kept here as 10003, while a rank or medal keeps a plain weapon
    // index in its extra.
    EXPECT_EQ(r.ratings[0].extra, 10003);
    ASSERT_EQ(r.ranks.size(), 1u);
    EXPECT_EQ(r.ranks[0].extra, 3);  // PISTOL is weapon 3
    EXPECT_TRUE(r.ranks[0].text_present);
    // Compared by a length of 16 and not as a terminated string, since the title is longer than
    // that.
    EXPECT_EQ(std::string(r.ranks[0].text.data(), 16), "A rank with a lo");
    EXPECT_EQ(r.ranks[0].title_key, 7);
    ASSERT_EQ(r.dossiers.size(), 1u);
    EXPECT_EQ(r.dossiers[0].name, "DOSSIER1");
    // The dossier was registered with the name Rookie and takes over that rank's value, which is
    // 0.
    EXPECT_EQ(r.dossiers[0].value, 0);
    ASSERT_EQ(r.award_lists[2].size(), 1u);
    const tovik::AwardListRow& medal = r.award_lists[2][0];
    EXPECT_EQ(medal.name_key, 8);
    EXPECT_EQ(medal.second_key, 9);
    EXPECT_EQ(medal.third_value, 2);
    // The index of Rifle in the weapon list, found although the script spells it RIFLE.
    EXPECT_EQ(medal.extra, 7);
    EXPECT_EQ(medal.first_value, 30);

    const tovik::AwardTables t = tovik::build_award_tables(r, pool, forty_weapons());
    // The tables carry the pool's lower-case spelling, not the script's.
    EXPECT_EQ(t.levels,
              (std::vector<tovik::AwardTableLevel>{{"level01", 7, 8}, {"level02", 9, -10}}));
    EXPECT_EQ(t.objectives[1], (tovik::AwardTableObjective{"obj_b", 1, 25}));
    EXPECT_EQ(t.award_lists[2], (std::vector<tovik::AwardTableListEntry>{{"medal", 7, 30}}));
    EXPECT_EQ(t.ratings[0], (tovik::AwardTableRating{100, 14, 60, 10003}));
    EXPECT_EQ(t.weapon_keys[3], "pistol");
    EXPECT_EQ(t.weapon_keys[0], "");
    EXPECT_EQ(t.weapons[0], (tovik::AwardTableWeapon{"", 6, 0}));
    // All weapons outside the pool share the empty key, and it is reported once and not 38 times.
    EXPECT_EQ(t.missing, std::vector<std::string>{""});
}

TEST(AwardsRegistration, RecordingHostRefusesWhatNoRowBinds) {
    struct Case {
        const char* what;
        std::function<void(AwardsScript&)> body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"rank SII",
         [](AwardsScript& s) {
             // RegisterRank exists with other parameters, but no row binds text, integer, integer.
             // The name alone does not make a match.
             const auto f = s.b.native("game::RegisterRank", {kTypeText, kTypeInt, kTypeInt});
             s.integer(1);
             s.integer(2);
             s.strict("R").call(f);
         },
         "AWARDS registries: unbound native game::RegisterRank (SII)"},
        {"returns a value",
         [](AwardsScript& s) {
             const auto f = s.b.native("game::RegisterRank", {kTypeText, kTypeInt}, kTypeInt);
             s.integer(1);
             s.strict("R").call(f);
         },
         "AWARDS registries: unbound native game::RegisterRank"},
        {"word for a string", [](AwardsScript& s) { s.b.push_int(5).call(s.print); },
         "AWARDS registries: a string argument is not a string"},
        {"string for a word",
         [](AwardsScript& s) {
             s.strict("x");
             s.integer(1);
             s.strict("level03").call(s.level2);
         },
         "AWARDS registries: a word argument is not a word"},
        {"score member 30",
         [](AwardsScript& s) {
             s.b.op(ScriptOp::enum_value, static_cast<std::int32_t>(s.score), 30);
         },
         "AWARDS registries: AgentData_ScoreTypes member out of range"},
        {"bonus member 6",
         [](AwardsScript& s) {
             s.b.op(ScriptOp::enum_value, static_cast<std::int32_t>(s.bonus), 6);
         },
         "AWARDS registries: AgentData_SpecialBonusTypes member out of range"},
        {"other enum",
         [](AwardsScript& s) {
             const auto e = s.b.enumeration(ScriptEnum{"Other", true, {{"A", 0}}});
             s.b.op(ScriptOp::enum_value, static_cast<std::int32_t>(e), 0);
         },
         "AWARDS registries: unhosted enum Other"},
    };
    for (const Case& c : cases) {
        AwardsScript s;
        s.b.enter(0);
        c.body(s);
        // Built once ahead of the check, because the failure text below records the script a
        // second time and finish() would append another return.
        const Script script = s.finish();
        // Searched for within the error text, so anything around the message does not matter.
        EXPECT_NE(error_of([&] { tovik::record_awards_registry(script); }).find(c.message),
                  std::string::npos)
            << c.what << ": " << error_of([&] { tovik::record_awards_registry(script); });
    }
    // A present null string records an absent text.
    AwardsScript s;
    // For a text parameter the word 0 is a null string and is accepted, whereas the word 5 in the
    // cases above is refused.
    s.b.enter(0).push_int(0).call(s.print);
    const Script script = s.finish();
    EXPECT_EQ(tovik::record_awards_registry(script),
              (std::vector<RecordedAwardCall>{{0, {std::optional<std::string>()}}}));
}

// Together with text() this writes recorded calls by hand, so the builder can be given codes and
// arguments that no script could produce.
RecordedAwardCall call(std::uint8_t code, std::vector<AwardArgument> arguments) {
    return {code, std::move(arguments)};
}
AwardArgument text(const char* t) {
    return std::optional<std::string>(t);
}

TEST(AwardsRegistration, BuilderRefusesBrokenCallsWholly) {
    const StringPool pool = pool_of({"OBJ", "", "LEVEL01"});
    std::vector<RecordedAwardCall> objectives;
    // Each has only the first flag set, so the 256 objectives fill bits 0 to 255 of set A and the
    // eighth word becomes all ones.
    for (int i = 0; i < 256; ++i) objectives.push_back(call(2, {text("OBJ"), 1u, 1u, 0u}));
    EXPECT_EQ(tovik::build_award_registries(pool, {}, objectives).objective_set_a[7], 0xFFFFFFFFu);
    auto without_set = objectives;
    // A 257th objective is accepted as long as both flags are 0, since it then sets no bit in
    // either set.
    without_set.push_back(call(2, {text("OBJ"), 1u, 0u, 0u}));
    EXPECT_EQ(tovik::build_award_registries(pool, {}, without_set).objectives.size(), 257u);
    // With a flag set, objective 256 would need bit 0 of a ninth word, and the sets have eight.
    objectives.push_back(call(2, {text("OBJ"), 1u, 0u, 1u}));

    struct Case {
        std::vector<RecordedAwardCall> calls;
        std::string message;
    };
    // Code 4 takes a text and two words, so it is refused with one word short and with a word in
    // the text's place. A dossier compares its second text with the rank names, so a null on
    // either side is refused.
    const std::vector<Case> cases = {
        {objectives, "objective bit 256 or above writes past the 8-word set"},
        {{call(26, {})}, "unknown native"},
        {{call(4, {text("LEVEL01"), 1u})}, "argument count mismatch"},
        {{call(4, {1u, 1u, 2u})}, "argument kind mismatch"},
        {{call(7, {AwardArgument(std::optional<std::string>()), 1u}),
          call(3, {text("D"), text("X")})},
         "a dossier compares a null rank name"},
        {{call(7, {text("R"), 1u}),
          call(3, {text("D"), AwardArgument(std::optional<std::string>())})},
         "a dossier compares a null rank name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { tovik::build_award_registries(pool, {}, c.calls); }),
                  "AWARDS registries: " + c.message);

    // A dossier takes the value of the first rank of its name.
    const auto dossiers = tovik::build_award_registries(
        pool, {},
        {call(7, {text("R"), 4u}), call(7, {text("R"), 9u}), call(3, {text("D"), text("R")})});
    // Two ranks are called R, with 4 and then 9, and the earlier one counts.
    EXPECT_EQ(dossiers.dossiers[0].value, 4);

    struct TableCase {
        std::vector<RecordedAwardCall> calls;
        std::string message;
    };
    const std::vector<TableCase> table_cases = {
        {{call(4, {text("LEVEL99"), 1u, 2u})},
         "a level or objective name is not in the string pool"},
        {{call(1, {AwardArgument(std::optional<std::string>()), 1u})},
         "a level or objective name is not in the string pool"},
        {{call(1, {text(""), 1u})}, "a registry name interns to an empty pool key"},
    };
    for (const TableCase& c : table_cases) {
        // Built outside error_of on purpose: the registries accept these calls, and only the
        // tables made from them refuse. The empty string is a real key of this pool, so it is
        // found but gives an empty name.
        const auto r = tovik::build_award_registries(pool, {}, c.calls);
        EXPECT_EQ(error_of([&] { tovik::build_award_tables(r, pool, {}); }),
                  "AWARDS registries: " + c.message);
    }
    // Both names and the only weapon are in the pool, so nothing is reported as missing.
    const auto clean = tovik::build_award_registries(
        pool, {"LEVEL01"}, {call(23, {text("OBJ"), text("LEVEL01"), 3u})});
    EXPECT_TRUE(tovik::build_award_tables(clean, pool, {"LEVEL01"}).missing.empty());
}

TEST(AwardsStaticReader, ReadsObjectiveGroupsAndLevels) {
    const Script script = full_script(false);
    const tovik::AwardsObjectiveRead read = tovik::parse_awards_objectives(script);
    ASSERT_EQ(read.objectives.size(), 2u);
    EXPECT_EQ(read.groups_begin, 3u);
    // The last number is the word of the call. The first group starts at word 3 and is 11 words
    // long, so its call is at 13 and the second one at 24. The groups end one word further, at 25.
    EXPECT_EQ(read.objectives[0], (tovik::AwardsObjective{0, "OBJ_A", 50, true, false, 13}));
    EXPECT_EQ(read.objectives[1], (tovik::AwardsObjective{1, "OBJ_B", 25, false, true, 24}));
    EXPECT_EQ(read.groups_end, 25u);

    // The rating's enum entries and the other natives are evaluated and let through.
    const std::vector<tovik::AwardsLevel> levels = tovik::parse_awards_levels(script);
    ASSERT_EQ(levels.size(), 2u);
    // The section title takes words 25 and 26. Three integers of three words each fill 27 to 35,
    // the name is at 36 and the call at 37.
    EXPECT_EQ(levels[0], (tovik::AwardsLevel{"level01", 5, 7, 8, 37}));
    EXPECT_EQ(levels[1].name, "level02");
    EXPECT_EQ(levels[1].fourth_value, 3);
    EXPECT_EQ(levels[1].first_value, 9);
    EXPECT_EQ(levels[1].second_value, -10);
    // The lookup ignores case, and the number is the place in the list plus 2: level02 has index 1
    // and gives 3. A name that is not in the list gives 22.
    EXPECT_EQ(tovik::awards_level_number(levels, "LEVEL02"), 3u);
    EXPECT_EQ(tovik::awards_level_number(levels, "level03"), 22u);
}

TEST(AwardsStaticReader, RefusesAnyOtherShape) {
    // Each block breaks one rule of the accepted shape, and all are answered with this same text,
    // for levels as well as objectives.
    const std::string message = "Unsupported AWARDS objective registration prefix";
    // An objective group whose flag is 2.
    {
        AwardsScript s;
        s.banner().add_objective("OBJ_A", 50, 2, 0);
        EXPECT_EQ(error_of([&] { tovik::parse_awards_objectives(s.finish()); }), message);
    }
    // No group at all.
    {
        AwardsScript s;
        s.banner();
        EXPECT_EQ(error_of([&] { tovik::parse_awards_objectives(s.finish()); }), message);
    }
    // 257 groups.
    {
        AwardsScript s;
        s.banner();
        for (int i = 0; i < 257; ++i) s.add_objective("OBJ", 1, 0, 0);
        EXPECT_EQ(error_of([&] { tovik::parse_awards_objectives(s.finish()); }), message);
    }
    // A level name pushed by push_string ends the evaluation with entries left.
    {
        AwardsScript s;
        s.banner().add_objective("OBJ_A", 50, 1, 0).section("Levels");
        s.integer(8);
        s.integer(7);
        s.b.op(ScriptOp::push_string, static_cast<std::int32_t>(s.b.string("level01")));
        s.b.call(s.level2);
        EXPECT_EQ(error_of([&] { tovik::parse_awards_levels(s.finish()); }), message);
    }
    // A second level of the same name.
    {
        AwardsScript s;
        s.banner().add_objective("OBJ_A", 50, 1, 0).section("Levels");
        for (int i = 0; i < 2; ++i) {
            s.integer(1);
            s.integer(8);
            s.integer(7);
            s.strict("level01").call(s.level3);
        }
        EXPECT_EQ(error_of([&] { tovik::parse_awards_levels(s.finish()); }), message);
    }
    // Nops may stand anywhere in a group.
    {
        AwardsScript s;
        s.banner();
        // The nops are stepped over but still count as words: three of them move the call from
        // word 13 to 16. The 1 pushed first is the last parameter, so the second flag is the one
        // that is set.
        s.b.op(ScriptOp::nop).push_float(1).op(ScriptOp::nop).op(ScriptOp::float_to_int);
        s.integer(0);
        s.integer(5);
        s.strict("OBJ_N").op(ScriptOp::nop).call(s.objective);
        s.section("Levels");
        // Pushed as 1, 2, 3 in front of the name, so the 1 ends up as the fourth value.
        s.integer(1);
        s.integer(2);
        s.integer(3);
        s.strict("lv").call(s.level3);
        const Script script = s.finish();
        EXPECT_EQ(tovik::parse_awards_objectives(script).objectives[0],
                  (tovik::AwardsObjective{0, "OBJ_N", 5, false, true, 16}));
        EXPECT_EQ(tovik::parse_awards_levels(script)[0].fourth_value, 1);
    }
}

}  // namespace awards_registration_test
