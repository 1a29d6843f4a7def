/*
 * Calls the AgentData natives that an awards script uses and checks their answers, the record
 * bytes they change and the texts of their refusals. Agent builds a small set of registries, a
 * record and a state that agree with each other, and its context ties them together for
 * call_agent_data_native. The later tests go one level up: they assemble a script, run it through
 * AwardsAgentHost, and let refill_agent run it as part of a refill. State and record hold the same
 * counts twice, so a test that changes one side must change the other unless it wants the refusal.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "agent_refill.h"
#include "awards_agent_host.h"
#include "error_text.h"
#include "script_image_writer.h"

namespace awards_agent_host_test {

using tovik::AgentAwardsContext;
using tovik::call_agent_data_native;
using tovik::kAwardsAgentWord;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::kTypeStrictText;
using tovik::ScriptOp;
using tovik::ScriptType;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::ScriptBuilder;

// Byte offset of the unlock bits. They run up to byte 2895 (+b4f), which is 72 bytes or bits 0 to
// 575, and the rank pointer follows at 2896; hence 576 is the first bit refused.
constexpr std::size_t kUnlockBits = 2824;

// A key's place in the list is its pool row, which the registries below use as a number. Keys are
// stored in lower case, and each must fit the entry's key array because the loop does not check
// its length.
tovik::StringPool pool_of(const std::vector<std::string>& keys) {
    tovik::StringPool pool;
    for (const std::string& key : keys) {
        tovik::StringPoolEntry entry;
        for (std::size_t i = 0; i < key.size(); ++i)
            entry.key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
        pool.entries.push_back(entry);
    }
    return pool;
}

// Pool rows: 0 gun, 1 knife, 2 lev_a, 3 lev_a_door, 4 gold, 5..7 gold's three
// requirements, 8 silver, 9 sharp, 10 lev_a_boss.
struct Agent {
    // The context works on these members themselves and not on copies: tests change a registry
    // after construction and the next call sees it. It is declared last so that everything it is
    // built from exists first.
    tovik::ProfileAwards awards;
    tovik::AgentData record;
    tovik::AgentLoadState state;
    std::vector<std::string> messages;
    AgentAwardsContext context{record,      state,        awards.registries, awards.tables,
                               awards.pool, awards.parts, messages,          std::nullopt};

    Agent() {
        awards.pool = pool_of({"gun", "knife", "lev_a", "lev_a_door", "gold", "gold_1", "gold_2",
                               "gold_3", "silver", "sharp", "lev_a_boss"});
        awards.weapon_names = {"gun", "knife"};
        auto& r = awards.registries;
        // Each weapon row starts with its pool row and its unlock bit, so gun has bit 6 and knife
        // has bit 7.
        r.weapons = {{0, 6, 0}, {1, 7, 1}};
        // lev_a is pool row 2 with unlock bit 40; its 300 is the time the HasSoloPartime cases are
        // measured against.
        r.levels = {{2, 40, 1, 300, 0}};
        // Pool row, then objective bit: lev_a_door has bit 1 and lev_a_boss bit 300. The second is
        // far enough out to need another word of the set.
        r.objectives = {{3, 1, 10}, {10, 300, 20}};
        // Medals: gold owns rows 5..7, silver none.
        r.award_lists[2] = {{4, 5, 3, 1, 50}, {8, -1, 0, -1, 5}};
        // The rating sharp asks for at least 4 in statistic 3: the cases below meet it with 4 and
        // miss it with 3.
        r.ratings = {{9, 7, 3, 0, 4, -1}};
        // ace carries 40 against rookie's 0, and the rank cases get there by setting statistic 14
        // to 8.
        r.ranks = {{std::string("rookie"), 0, 0, -1, {}, false, -1},
                   {std::string("ace"), 1, 40, -1, {}, false, -1}};
        // Comes after the registries are filled, since the tables are derived from them. A test
        // that changes a registry later does not rebuild the tables.
        awards.tables = tovik::build_award_tables(r, awards.pool, awards.weapon_names);
        awards.parts = {{"hat", 1}, {"boots", 2}};
        // One element for each medal row, with an earned byte and one byte per requirement: three
        // for gold, none for silver.
        state.award_lists[2] = {{0, {0, 0, 0}}, {0, {}}};
        // The count word of award list n is at 2732 + 16 * n, so list 2 has it at 2764. It must
        // equal the size of the state's list, or every native tried with a mismatch refuses.
        record.set_word(2732 + 16 * 2, 2);
    }
    std::optional<std::uint32_t> call(const std::string& name, std::vector<Value> args) {
        return call_agent_data_native(context, name, args);
    }
    // Bit 40 is in word 40 / 32 = 1, at byte 2828, under shift 40 % 32 = 8. The cast to unsigned
    // keeps the shift from dragging in a sign bit.
    bool unlocked(int bit) const {
        return ((static_cast<std::uint32_t>(record.word(kUnlockBits + 4 * (bit / 32))) >>
                 (bit % 32)) &
                1u) != 0;
    }
};

TEST(AwardsAgentNatives, AnswerTheAgentsQuestions) {
    // setup runs on a fresh Agent before the native is called, and answer is the word the native
    // must return.
    struct Case {
        const char* what;
        std::function<void(Agent&)> setup;
        std::string native;
        std::vector<Value> args;
        std::uint32_t answer;
    };
    // Statistic n is the word at 8 + 4 * n, so type 5 is read from byte 28. Only the low byte of
    // the type counts: 286 is 0x11E, which leaves 0x1E = 30 and byte 128. Type 31 answers 0, as
    // the objective words begin right there at 8 + 4 * 31 = 132.
    const std::vector<Case> cases = {
        {"a statistic", [](Agent& a) { a.record.set_word(8 + 4 * 5, 9); }, "GetStat", {5u}, 9},
        {"score type 31 reads nothing",
         [](Agent& a) { a.record.set_word(8 + 4 * 30, 9); },
         "GetStat",
         {31u},
         0},
        {"only the low byte counts",
         [](Agent& a) { a.record.set_word(8 + 4 * 30, 9); },
         "GetStat",
         {286u},
         9},
        {"objective bit in set B",
         [](Agent& a) { a.record.set_word(132 + 4 * 9, 1 << 12); },
         "IsObjectiveComplete",
         {std::string("lev_a_boss")},
         1},
        {"objective not done",
         [](Agent&) {},
         "IsObjectiveComplete",
         {std::string("lev_a_door")},
         0},
        {"unknown objective reads bit 0",
         [](Agent& a) { a.record.set_word(132, 1); },
         "IsObjectiveComplete",
         {std::string("nothing")},
         1},
        {"pattern with one open",
         [](Agent& a) { a.record.set_word(132, 2); },
         "AreObjectivesComplete",
         {std::string("lev_a_*")},
         0},
        {"pattern all done",
         [](Agent& a) {
             // Bit 1 of the first objective word is the value 2. Bit 300 is 9 * 32 + 12, so it
             // needs word 9 at 132 + 36 = 168 and the value 1 << 12. With both set, both
             // objectives the pattern matches are done, and the upper-case pattern shows that case
             // is ignored.
             a.record.set_word(132, 2);
             a.record.set_word(132 + 4 * 9, 1 << 12);
         },
         "AreObjectivesComplete",
         {std::string("LEV_A_*")},
         1},
        {"no objectives, no pattern",
         [](Agent& a) { a.awards.registries.objectives.clear(); },
         "AreObjectivesComplete",
         {0u},
         1},
        {"no special ratings registered", [](Agent&) {}, "HasAllSpecialRatings", {}, 1},
        {"a special rating still open",
         [](Agent& a) {
             // Row, state element and count word of list 0 are added together so that the counts
             // agree. The requirement byte is 1, unlocked but not completed (2), and so the answer
             // is 0.
             a.awards.registries.award_lists[0] = {{8, -1, 0, -1, 5}};
             a.state.award_lists[0] = {{0, {1}}};
             a.record.set_word(2732, 1);
         },
         "HasAllSpecialRatings",
         {},
         0},
        {"tovik award without requirements",
         [](Agent& a) {
             // List 4 has its count word at 2732 + 16 * 4 = 2796. The element has no requirement
             // bytes, so none can be open and the award counts as held.
             a.awards.registries.award_lists[4] = {{8, -1, 0, -1, 5}};
             a.state.award_lists[4] = {{0, {}}};
             a.record.set_word(2732 + 64, 1);
         },
         "HasTovik",
         {},
         1},
        {"medal with open requirements", [](Agent&) {}, "HasMedal", {std::string("gold")}, 0},
        {"medal refreshed once complete",
         [](Agent& a) {
             // Only the requirement bytes are completed and earned stays 0, so the answer 1 shows
             // that the native works the medal out again when asked.
             a.state.award_lists[2][0].requirements = {2, 2, 2};
         },
         "HasMedal",
         {std::string("gold")},
         1},
        {"medal not registered", [](Agent&) {}, "HasMedal", {std::string("bronze")}, 0},
        {"rating met",
         [](Agent& a) { a.record.set_word(8 + 4 * 3, 4); },
         "HasRating",
         {std::string("sharp")},
         1},
        {"rating short", [](Agent& a) { a.record.set_word(8 + 4 * 3, 3); }, "HasAllRatings", {}, 0},
        {"rank by points",
         [](Agent& a) { a.record.set_word(8 + 4 * 14, 8); },
         "HasRank",
         {std::string("ace")},
         1},
        {"lower rank by points", [](Agent&) {}, "HasRank", {std::string("ace")}, 0},
        {"rank override -1",
         [](Agent& a) {
             // These points alone would give ace, as in the case before last. An override of -1
             // still takes precedence and leaves no rank, so the answer is 0.
             a.record.set_word(8 + 4 * 14, 8);
             a.context.rank_override = -1;
         },
         "HasRank",
         {std::string("ace")},
         0},
        {"rank override",
         [](Agent& a) { a.context.rank_override = 1; },
         "HasRank",
         {std::string("ace")},
         1},
        {"solo par time met",
         [](Agent& a) {
             // Count word and vector grow together, as the natives compare them first. A best time
             // equal to the limit of 300 still meets it, and the next case shows that 301 does
             // not.
             a.record.set_word(200, 1);
             a.state.level_records.resize(1);
             a.state.level_records[0].best_time_mode0 = 300;
         },
         "HasSoloPartime",
         {std::string("LEV_A")},
         1},
        {"solo par time missed",
         [](Agent& a) {
             a.record.set_word(200, 1);
             a.state.level_records.resize(1);
             a.state.level_records[0].best_time_mode0 = 301;
         },
         "HasSoloPartime",
         {std::string("lev_a")},
         0},
    };
    for (const Case& c : cases) {
        // A new Agent for each case, so no setup carries over into the next.
        Agent agent;
        c.setup(agent);
        EXPECT_EQ(agent.call(c.native, c.args), std::optional<std::uint32_t>(c.answer)) << c.what;
    }
}

TEST(AwardsAgentNatives, UnlocksChangeTheRecord) {
    Agent a;
    // No weapon is called laser, and the unlock then lands on bit 0 instead of being dropped.
    a.call("UnlockWeapon", {std::string("laser")});
    EXPECT_TRUE(a.unlocked(0));
    a.call("UnlockWeapon", {std::string("KNIFE")});
    EXPECT_TRUE(a.unlocked(7));
    a.call("UnlockLevel", {std::string("lev_a")});
    EXPECT_TRUE(a.unlocked(40));
    // Only the low byte counts here too: 0x101 + 2 is 0x103, which leaves bit 3.
    a.call("UnlockSpecial", {0x101u + 2});
    EXPECT_TRUE(a.unlocked(3));

    // Bit 7 was set by the KNIFE unlock above. Without clearing it the medal's own unlock of the
    // same weapon could not be told apart.
    a.record.set_word(kUnlockBits, 0);
    // Completing a medal's requirements and asking for it unlocks its weapon.
    for (const char* key : {"gold_1", "gold_2", "gold_3"})
        a.call("CompleteMedalRequirement", {std::string(key)});
    EXPECT_EQ(a.state.award_lists[2][0].requirements, (std::vector<std::uint8_t>{2, 2, 2}));
    EXPECT_EQ(a.call("HasMedal", {std::string("gold")}), 1u);
    EXPECT_EQ(a.state.award_lists[2][0].earned, 1);
    EXPECT_TRUE(a.unlocked(7));
    // gold names weapon row 1, so the knife's bit is set and the gun's bit 6 stays clear.
    EXPECT_FALSE(a.unlocked(6));
}

TEST(AwardsAgentNatives, RequirementBytes) {
    Agent a;
    // knife is in the pool but is no medal's requirement, so nothing changes and nothing is
    // thrown.
    a.call("CompleteMedalRequirement", {std::string("knife")});
    EXPECT_EQ(a.state.award_lists[2][0].requirements, (std::vector<std::uint8_t>{0, 0, 0}));
    a.call("CompleteMedalRequirement", {std::string("gold_1")});
    // Unlocking writes 1 only where the requirement is not yet completed: gold_1 is already 2 and
    // keeps it, while gold_3 goes from 0 to 1.
    a.call("UnlockMedalRequirement", {std::string("gold_1")});
    a.call("UnlockMedalRequirement", {std::string("gold_3")});
    EXPECT_EQ(a.state.award_lists[2][0].requirements, (std::vector<std::uint8_t>{2, 0, 1}));
    // The same key in another list changes nothing here.
    a.call("CompleteCommendationRequirement", {std::string("gold_2")});
    EXPECT_EQ(a.state.award_lists[2][0].requirements, (std::vector<std::uint8_t>{2, 0, 1}));
    // gold_2 is the second requirement, index 1. With a single byte left its place is past the
    // end, and the native refuses instead of growing the vector.
    a.state.award_lists[2][0].requirements.resize(1);
    EXPECT_EQ(error_of([&] { a.call("UnlockMedalRequirement", {std::string("gold_2")}); }),
              "AWARDS agent natives: a requirement bit past the element's byte vector");
}

TEST(AwardsAgentNatives, ZiriEntriesAndParts) {
    Agent a;
    // The first value is stored as it is and the other two less one, so 1, 2, 3 become the bytes
    // 1, 1, 2 and the word 0x00020101.
    a.call("UnlockZiri", {1u, 2u, 3u});
    a.call("UnlockZiri", {1u, 2u, 3u});
    // The count stays 1 after two equal calls, since an entry already in the list is not added
    // again.
    EXPECT_EQ(a.record.word(216), 1);
    EXPECT_EQ(a.record.word(220), 0x00020101);
    EXPECT_EQ(a.record.record[2930], 1);
    a.call("UnlockZiri", {0xFFFFFFFFu, 0u, 1u});  // stored as -1, -1, 0
    EXPECT_EQ(a.record.word(224), 0x0000FFFF);
    // Cleared so that the check after LockZiri shows the native setting it again.
    a.record.record[2930] = 0;
    a.call("LockZiri", {1u, 2u, 3u});
    EXPECT_EQ(a.record.word(216), 1);
    EXPECT_EQ(a.record.word(220), 0x0000FFFF);  // the last entry moved into its place
    EXPECT_EQ(a.record.record[2930], 1);
    // Entries are 4 bytes each from byte 220, so 500 of them end at 2219 (+8ab). One more would be
    // written at 2220, where the load tests expect the text Hawke.
    a.record.set_word(216, 500);
    EXPECT_EQ(error_of([&] {
                  a.call("UnlockZiri", {9u, 9u, 9u});
              }),
              "AWARDS agent natives: a Ziri entry past +8ab");
    // With 501 the list would already reach past its area, so even a search for an entry is
    // refused.
    a.record.set_word(216, 501);
    EXPECT_EQ(error_of([&] {
                  a.call("LockZiri", {9u, 9u, 9u});
              }),
              "AWARDS agent natives: the Ziri count reads past +8ab");

    a.call("UnlockPart", {std::string("boots")});
    a.call("UnlockPart", {std::string("boots")});
    a.call("UnlockPart", {std::string("hat")});
    // The state keeps table rows in the order of unlocking: boots is row 1 and hat row 0. The
    // repeated boots adds nothing, and the count word at 2908 is 2.
    EXPECT_EQ(a.state.parts, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(a.record.word(2908), 2);
    EXPECT_EQ(a.record.word(2904), 2);
    a.call("UnlockPart", {std::string("cape")});
    // An unknown part is reported through the messages and leaves the count alone; it does not
    // throw.
    EXPECT_EQ(a.messages, (std::vector<std::string>{"partname cape is not in table\n"}));
    EXPECT_EQ(a.record.word(2908), 2);
    // The part name goes into the message, and a name of 150 characters makes that message too
    // long for its fixed space.
    EXPECT_EQ(error_of([&] { a.call("UnlockPart", {std::string(150, 'x')}); }),
              "AWARDS agent natives: the missing-part message overruns 00332610's frame");
}

TEST(AwardsAgentNatives, Refusals) {
    struct Case {
        const char* what;
        std::function<void(Agent&)> setup;
        std::string native;
        std::vector<Value> args;
        std::string error;
    };
    // The first three cases break a count and then call GetStat, which needs none of those lists,
    // so the counts are checked whatever native is called. For the NUL case the explicit length 5
    // matters, as the string would otherwise end at go. Objective bits fill +84 to +c3, 64 bytes
    // or bits 0 to 511, so 512 is the first one outside.
    const std::vector<Case> cases = {
        {"count word",
         [](Agent& a) { a.record.set_word(2732, 1); },
         "GetStat",
         {1u},
         "an award list does not match its count word"},
        {"level count",
         [](Agent& a) { a.record.set_word(200, 1); },
         "GetStat",
         {1u},
         "the level records do not match the +c8 count"},
        {"parts count",
         [](Agent& a) { a.state.parts = {0}; },
         "GetStat",
         {1u},
         "the parts vector does not match the +b5c count"},
        {"unknown", [](Agent&) {}, "Jump", {}, "AgentData native Jump is not hosted"},
        {"arguments", [](Agent&) {}, "GetStat", {}, "argument count mismatch"},
        {"inner NUL",
         [](Agent&) {},
         "HasMedal",
         {std::string("go\0ld", 5)},
         "a NUL inside a string argument"},
        {"word text",
         [](Agent&) {},
         "HasMedal",
         {7u},
         "a string argument is neither text nor null"},
        {"text word",
         [](Agent&) {},
         "GetStat",
         {std::string("x")},
         "an integer argument is not a word"},
        {"null objective",
         [](Agent&) {},
         "IsObjectiveComplete",
         {0u},
         "a null name reaches 003fda40 (strncpy)"},
        {"null pattern",
         [](Agent&) {},
         "AreObjectivesComplete",
         {0u},
         "a null objective pattern reaches 00333890"},
        {"objective bit",
         [](Agent& a) { a.awards.registries.objectives[0].objective_bit = 512; },
         "IsObjectiveComplete",
         {std::string("lev_a_door")},
         "an objective bit outside +84..+c3"},
        {"element",
         [](Agent& a) {
             // The count word at 2764 is lowered along with the list, so the count check passes.
             // silver is still row 1 of the registry but has no element, which is the refusal
             // wanted here.
             a.state.award_lists[2].pop_back();
             a.record.set_word(2764, 1);
         },
         "HasMedal",
         {std::string("silver")},
         "an award element past the agent's list (the ZH indexes it unchecked)"},
        {"empty tovik",
         [](Agent&) {},
         "HasTovik",
         {},
         "HasTovik reads row 0 of an empty tovik registry"},
        {"rating score",
         [](Agent& a) { a.awards.registries.ratings[0].score_type = 47; },
         "HasAllRatings",
         {},
         "a rating reads the level vector's capacity or pointer word"},
        {"override",
         [](Agent& a) { a.context.rank_override = 2; },
         "HasRank",
         {std::string("ace")},
         "a port rank override outside the registered rank rows"},
        {"null rank", [](Agent&) {}, "HasRank", {0u}, "a null rank name reaches strcmp"},
        {"unlock bit",
         [](Agent& a) { a.awards.registries.weapons[1].unlock_bit = 576; },
         "UnlockWeapon",
         {std::string("knife")},
         "an unlock bit past +b4f (the rank pointer +b50)"},
        {"level name byte",
         [](Agent& a) {
             // One level on both sides keeps the counts in agreement, so the refusal comes from
             // the name and not from the count check.
             a.record.set_word(200, 1);
             a.state.level_records.resize(1);
         },
         "HasSoloPartime",
         {std::string("lev\xe9")},
         "a level name byte >= 0x80 (newlib's signed ctype)"},
        {"null part", [](Agent&) {}, "UnlockPart", {0u}, "a null part name reaches strcmp"},
    };
    for (const Case& c : cases) {
        Agent agent;
        c.setup(agent);
        // The cases leave out the prefix common to these refusals, and it is put back here for an
        // exact comparison.
        const std::string expected = c.error.empty() ? "" : "AWARDS agent natives: " + c.error;
        EXPECT_EQ(error_of([&] { agent.call(c.native, c.args); }), expected) << c.what;
    }
}

// awards::SetAwardsAndBonuses(agent) calling one native on its agent.
struct AwardsScript {
    // Must stay ahead of agent, whose initializer already registers a type in this builder.
    ScriptBuilder b;
    std::uint32_t agent = b.type(ScriptType{"AgentData", true, std::nullopt, {}});
};

TEST(AwardsAgentHost, RunsTheScriptOnTheAgent) {
    AwardsScript s;
    auto& b = s.b;
    const std::uint32_t weapon = b.native("UnlockWeapon", {s.agent, kTypeStrictText});
    const std::uint32_t part = b.native("UnlockPart", {s.agent, tovik::kTypeText});
    // The script does not call it. It is declared so that the host can be handed it by name
    // further down.
    const std::uint32_t stat = b.native("GetStat", {s.agent, kTypeInt}, kTypeInt);
    b.function("awards::SetAwardsAndBonuses", {s.agent});
    b.enter(0);
    // Arguments are pushed from last to first, so the text goes on before the agent, which is the
    // first parameter.
    b.op(ScriptOp::push_string_strict, static_cast<std::int32_t>(b.string("knife")));
    b.arg(1).op(ScriptOp::load).call(weapon);
    b.op(ScriptOp::push_string, static_cast<std::int32_t>(b.string("cape")));
    b.arg(1).op(ScriptOp::load).call(part);
    b.ret(1);
    Agent a;
    a.awards.script = b.build();
    // The context is the same one the direct calls use, so the unlock and the message show up in
    // a's own record and message list.
    tovik::run_set_awards_and_bonuses(a.awards, a.context);
    EXPECT_TRUE(a.unlocked(7));
    EXPECT_EQ(a.messages, (std::vector<std::string>{"partname cape is not in table\n"}));

    // GetStat declared with an integer score type is not the bound native.
    b.function("awards::Bad", {s.agent});
    tovik::Script script = b.build();
    tovik::AwardsAgentHost host(a.context);
    const auto& f = script.functions;
    // Returns a reference into script.functions, so the script has to outlive its use. The
    // trailing return type is needed, as the lambda would otherwise return a copy.
    const auto find = [&](const std::string& name) -> const tovik::Function& {
        for (const tovik::Function& fn : f)
            if (fn.name == name) return fn;
        throw std::runtime_error("no " + name);
    };
    EXPECT_EQ(error_of([&] {
                  host.call(script, find("GetStat"), {kAwardsAgentWord, 3u});
              }),
              "AWARDS agent natives: GetStat does not have the bound signature");
    EXPECT_EQ(error_of([&] {
                  // The first argument has to be kAwardsAgentWord, which stands for the agent
                  // inside a script. Any other word is refused, and the next check shows the same
                  // refusal for an empty argument list.
                  host.call(script, find("UnlockWeapon"), {5u, std::string("x")});
              }),
              "AWARDS agent natives: UnlockWeapon is not called on the agent");
    EXPECT_EQ(error_of([&] { host.call(script, find("UnlockWeapon"), {}); }),
              "AWARDS agent natives: UnlockWeapon is not called on the agent");
    // awards::Bad is defined in the script itself and is not a native, so the host will not take
    // it.
    EXPECT_EQ(error_of([&] { host.call(script, find("awards::Bad"), {kAwardsAgentWord}); }),
              "AWARDS agent natives: a call to a defined function reached the host");
    (void)stat;
}

TEST(AwardsAgentHost, RefillRunsTheAwardsScript) {
    AwardsScript s;
    auto& b = s.b;
    const std::uint32_t weapon = b.native("UnlockWeapon", {s.agent, kTypeStrictText});
    const std::uint32_t ziri = b.native("UnlockZiri", {s.agent, kTypeInt, kTypeInt, kTypeInt});
    b.function("awards::SetAwardsAndBonuses", {s.agent});
    b.enter(0);
    b.op(ScriptOp::push_string_strict, static_cast<std::int32_t>(b.string("knife")));
    b.arg(1).op(ScriptOp::load).call(weapon);
    // Pushed in reverse, so the call is UnlockZiri(agent, 1, 2, 3).
    b.push_int(3).push_int(2).push_int(1);
    b.arg(1).op(ScriptOp::load).call(ziri);
    b.ret(1);
    Agent a;
    a.awards.script = b.build();
    // Word 1 of the unlock bits with value 1 is bit 32, the one expected to be clear after the
    // refill.
    a.record.set_word(kUnlockBits + 4, 1);  // a stale unlock the refill clears
    // The callback turns a rank row into the word kept at byte 2896. The agent ends on row 0, and
    // so 0x100 is expected there.
    const tovik::AgentRefillHost host = tovik::awards_refill_host(
        a.awards, a.messages, std::nullopt,
        [](std::uint64_t row) { return 0x100u + static_cast<std::uint32_t>(row); });
    tovik::refill_agent(a.record, a.state, a.awards.tables, false, false, host);
    EXPECT_TRUE(a.unlocked(7));
    EXPECT_FALSE(a.unlocked(32));
    EXPECT_EQ(a.record.word(216), 1);  // run twice, one entry
    EXPECT_EQ(a.record.word(2896), 0x100);

    // A native's refusal ends the refill, with where the script stood.
    a.record.set_word(2732, 1);
    EXPECT_EQ(error_of([&] {
                  host.refill(std::span<std::uint8_t, tovik::kAgentRecordSize>(a.record.record),
                              a.state);
              }),
              "awards::SetAwardsAndBonuses at word 4: AWARDS agent natives: an award list does "
              "not match its count word");
}

TEST(AwardsAgentHost, AnswersThroughTheHost) {
    AwardsScript s;
    auto& b = s.b;
    const tovik::ScriptEnum scores{"AgentData_ScoreTypes", true, {}};
    tovik::ScriptEnum e = scores;
    // Every member has the value 0, so what the host answers for a member can only come from its
    // position.
    for (int i = 0; i < 30; ++i) e.members.push_back({"S" + std::to_string(i), 0});
    const std::uint32_t score = b.enumeration(e);
    b.native("GetStat", {s.agent, score}, kTypeInt);
    // This and HasRank below are declared with a plain integer where the bound native takes
    // another type. Name and parameter count alone are therefore not enough for a match.
    b.native("UnlockSpecial", {s.agent, kTypeInt}, kTypeNone);
    b.native("HasRank", {s.agent, kTypeInt}, kTypeInt);
    const tovik::Script script = b.build();
    Agent a;
    a.record.set_word(8 + 4 * 30, 77);
    tovik::AwardsAgentHost host(a.context);
    // Natives stand in script.functions in the order they were declared, so index 0 is GetStat.
    // The 286 is reduced to 30 and reads byte 128, where 77 was put.
    const std::optional<Value> answer =
        host.call(script, script.functions[0], {kAwardsAgentWord, 286u});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(std::get<std::uint32_t>(*answer), 77u);
    EXPECT_EQ(error_of([&] {
                  host.call(script, script.functions[1], {kAwardsAgentWord, 1u});
              }),
              "AWARDS agent natives: UnlockSpecial does not have the bound signature");
    EXPECT_EQ(error_of([&] {
                  host.call(script, script.functions[2], {kAwardsAgentWord, 1u});
              }),
              "AWARDS agent natives: HasRank does not have the bound signature");
    // Position 14 answers 15, one more than its place in the enum.
    EXPECT_EQ(host.external_enum(e, 14), 15u);
}

}  // namespace awards_agent_host_test
