#include "lan_core_fixture.h"
#include "lan_net_ai_notices.h"
#include "lan_net_core.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_net_typed_receives_takes.h"
#include "lan_net_received_kinds.h"

#include "error_text.h"
#include "peer_message_rejected.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_typed_receives.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace lan_typed_messages_test {

using tovik::lan::LanNetCore;
using tovik::lan::PeerMessageRejected;
using tovik::test::error_of;

constexpr std::uint32_t kCopy = 0x01E00000;
constexpr std::uint32_t kHuman = 0x02000001;
constexpr std::uint32_t kHumanBlock = 0x01D50000;
constexpr std::uint32_t kNpc = 0x0B000004;
constexpr std::uint32_t kNpcBlock = 0x01D54000;

// Client 0's ready console that knows client 1's human and one NPC.
class TypedMessages : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build(false);
        core->memory.write(0x005721D0, 1, 1);
        tovik::lan::RemoteHuman human;
        human.key = kHuman;
        human.block = kHumanBlock;
        core->humans().remote_humans.push_back(human);
        core->object_manager().bind_incarnation(kHuman);
        library.netmap[kHuman] = {1, kHumanBlock};
        core->object_manager().npc_blocks[kNpc] = kNpcBlock;
        core->object_manager().bind_incarnation(kNpc);
        library.netmap[kNpc] = {0, kNpcBlock};
    }
    void lay_out(std::vector<std::uint32_t> words) {
        for (std::size_t i = 0; i < words.size(); ++i)
            core->memory.write(kCopy + 4 * static_cast<std::uint32_t>(i), 4, words[i]);
    }
    std::uint32_t receive(std::uint32_t routine, std::uint16_t client = 1) {
        const std::uint32_t args[] = {0, 0, client, kCopy};
        return core->call(core->memory, routine, args);
    }
    std::string refusal(std::uint32_t routine) {
        try {
            receive(routine);
        } catch (const PeerMessageRejected& e) {
            return e.what();
        }
        return "no peer refusal";
    }
};

// Every kind with a receive routine of its own is measured at the door by
// its row: a body one byte short of what its routine reads is refused with
// the row's line before the routine runs (nothing is queued, logged or
// counted), whatever the routine or its binding; the AI notices by theirs.
TEST_F(TypedMessages, EveryReceivedKindRefusesABodyShortOfItsRowBeforeItsRoutineRuns) {
    lay_out(std::vector<std::uint32_t>(300, 0));
    const auto refused_short = [&](std::uint32_t routine, std::uint32_t size,
                                   const std::string& text) {
        SCOPED_TRACE(tovik::lan::hex8_text(routine));
        const std::size_t lines = core->log_lines.size();
        const std::size_t counted = core->call_counts.size();
        library.payload_length = size - 1;
        EXPECT_EQ(refusal(routine), "unhosted(0x" + tovik::lan::hex8_text(routine) + "): " + text);
        EXPECT_EQ(core->log_lines.size(), lines);
        EXPECT_EQ(core->call_counts.size(), counted);
        // At its size the door lets it by: whatever the routine answers, it
        // is not the short body's line.
        library.payload_length = size;
        EXPECT_NE(error_of([&] { receive(routine); }),
                  "unhosted(0x" + tovik::lan::hex8_text(routine) + "): " + text);
    };
    for (const tovik::lan::ReceivedKind& kind : tovik::lan::kReceivedKinds)
        refused_short(kind.routine, kind.size, kind.size_text);
    for (const tovik::lan::AiNoticeClass& notice : tovik::lan::kAiNoticeClasses)
        refused_short(notice.receive_routine, notice.size, "a truncated AI notice");
    EXPECT_TRUE(core->typed_receives().received_ai_notices.empty());
}

// A typed character action's float words are checked at the door, by its
// class: a NaN, an infinity, a subnormal or a number past any level in any
// of them refuses the whole message with the field's name before anything
// of it is queued; the same body with a plain number is taken. The byte
// class's word is a float in the sensory kind only.
TEST_F(TypedMessages, ATypedActionsBadFloatIsRefusedAtTheDoorByItsField) {
    struct Case {
        std::uint32_t routine;
        std::uint32_t size;
        std::uint8_t kind;
        std::uint32_t offset;
        const char* field;
    };
    const Case cases[] = {
        {0x003E4240, 48, 14, 20, "first point x"}, {0x003E4240, 48, 14, 44, "second point z"},
        {0x003E49B0, 40, 12, 12, "move x"},        {0x003E49B0, 40, 12, 24, "move w"},
        {0x003E49B0, 40, 12, 32, "second value"},  {0x003E4AF0, 28, 7, 20, "value"},
        {0x003E4DA0, 28, 4, 16, "vector y"},       {0x003E4E90, 16, 3, 12, "sensory value"},
    };
    struct Bad {
        float value;
        const char* text;
    };
    const Bad bads[] = {{std::numeric_limits<float>::quiet_NaN(), "nan"},
                        {std::numeric_limits<float>::infinity(), "inf"},
                        {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
                        {1.7e38f, "1.7e+38"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tovik::lan::hex8_text(c.routine) + " " + c.field);
        std::vector<std::uint32_t> words(c.size / 4, 0);
        words[1] = kHuman;
        words[2] = c.kind << 8;
        library.payload_length = c.size;
        for (const Bad& bad : bads) {
            words[c.offset / 4] = std::bit_cast<std::uint32_t>(bad.value);
            lay_out(words);
            EXPECT_EQ(refusal(c.routine), "unhosted(0x" + tovik::lan::hex8_text(c.routine) +
                                              "): a typed cCharActionMsg with its " + c.field +
                                              " out of range (" + bad.text + ")");
        }
        EXPECT_TRUE(core->typed_receives().take_received_typed_character_actions().empty());
        words[c.offset / 4] = std::bit_cast<std::uint32_t>(-2.5f);
        lay_out(words);
        EXPECT_EQ(receive(c.routine), c.size);
        EXPECT_EQ(core->typed_receives().take_received_typed_character_actions().size(), 1u);
    }
    // A byte action's word is a number of its own, whatever its bits.
    lay_out({0, kHuman, 1u << 8 | 3u, std::bit_cast<std::uint32_t>(
                                          std::numeric_limits<float>::quiet_NaN())});
    library.payload_length = 16;
    EXPECT_EQ(receive(0x003E4E90), 16u);
}

TEST_F(TypedMessages, AnAiNoticeIsQueuedForAKnownTargetAndAlwaysLogged) {
    // Layout 1: an argument key and a byte.
    lay_out({0x00000104, kNpc, kHuman, 0x000000AB});
    EXPECT_EQ(receive(0x0026F850), 16u);
    ASSERT_EQ(core->typed_receives().received_ai_notices.size(), 1u);
    const tovik::lan::RemoteAiNotice& r = core->typed_receives().received_ai_notices[0];
    EXPECT_EQ(r.client, 1u);
    EXPECT_EQ(r.descriptor, 0x004FF298u);
    EXPECT_EQ(r.target_key, kNpc);
    EXPECT_EQ(r.argument_key, kHuman);
    EXPECT_EQ(r.value, 0xABu);
    EXPECT_EQ(r.target_block, kNpcBlock);
    EXPECT_EQ(r.argument_block, kHumanBlock);
    EXPECT_EQ(r.argument_token, core->object_manager().object_for_key(kHuman));
    EXPECT_EQ(core->journal().next_world_message_order, r.order + 1);
    EXPECT_EQ(core->log_lines.back(),
              "0x0026f850: AI notice 0x004ff298 for 0x0b000004 from client 1");
    // Layout 3: negative words read as -1.
    lay_out({0, kNpc, 0xFFFFFFF0, 7});
    EXPECT_EQ(receive(0x0026FD50), 16u);
    EXPECT_EQ(core->typed_receives().received_ai_notices.back().first, -1);
    EXPECT_EQ(core->typed_receives().received_ai_notices.back().second, 7);
    // A target with no block here leaves only the line.
    lay_out({0, 0x0B000099, 0});
    EXPECT_EQ(receive(0x00270390), 12u);
    EXPECT_EQ(core->typed_receives().take_received_ai_notices().size(), 2u);
    EXPECT_EQ(core->log_lines.back(),
              "0x00270390: AI notice 0x004ff268 for 0x0b000099 from client 1");
    library.payload_length = 15;
    EXPECT_EQ(refusal(0x0026F850), "unhosted(0x0026f850): a truncated AI notice");
    EXPECT_EQ(error_of([&] { core->typed_receives().receive_ai_notice(0x00270031, 1, kCopy); }),
              "unhosted(0x00270031): not an AI notice receive");
}

// Awareness, a moved body and a taken disguise name their sender, which the
// scripts' handlers are given: a peer's notice whose sender has no object
// here is refused at the door, never queued.
TEST_F(TypedMessages, AnAiNoticeThatNamesASenderWithNoObjectHereIsRefused) {
    struct Case {
        std::uint32_t routine;
        std::uint32_t sender;
        const char* refusal;  // null: queued
    };
    const Case cases[] = {
        {0x0026F850, 0, "unhosted(0x0026f850): an AI notice 0x004ff298 whose sender 0x00000000 has no object here"},
        {0x0026F610, 0x0B0000EE,
         "unhosted(0x0026f610): an AI notice 0x004ff2b0 whose sender 0x0b0000ee has no object here"},
        {0x0026F400, 0x7FFFFFFF,
         "unhosted(0x0026f400): an AI notice 0x004ff2b8 whose sender 0x7fffffff has no object here"},
        {0x0026F610, kHuman, nullptr},
        // The other kinds take a missing sender as none.
        {0x00270030, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        core->typed_receives().received_ai_notices.clear();
        lay_out({0x00000104, kNpc, c.sender, 0x00000001});
        if (c.refusal == nullptr) {
            receive(c.routine);
            EXPECT_EQ(core->typed_receives().received_ai_notices.size(), 1u);
        } else {
            EXPECT_EQ(refusal(c.routine), c.refusal);
            EXPECT_TRUE(core->typed_receives().received_ai_notices.empty());
        }
    }
}

TEST_F(TypedMessages, ATypedActionIsJournaledOnlyForItsClassesListedActions) {
    struct Case {
        std::uint32_t routine;
        std::uint8_t action;
        std::uint8_t kind;
        bool journaled;
    };
    const Case cases[] = {
        {0x003E4AF0, 99, 7, true},    // 0x004e0160 with kind 7: every action
        {0x003E4240, 36, 14, false},  // 0x004e00e0 with kind 14: not 36
        {0x003E4240, 42, 14, true},  {0x003E4E90, 69, 3, true}, {0x003E4E90, 69, 1, false},
    };
    // The words are numbers within a level, as the classes' floats must be.
    for (const Case& c : cases) {
        const std::size_t events = core->journal().remote_records.size();
        lay_out({0x00000400, kHuman, static_cast<std::uint32_t>(c.action | c.kind << 8), 0x11111111,
                 0x22222222, 0x33333333, 0x44444444, 0x45555555, 0x46666666, 0x47777777, 0x88888888,
                 0x99999999, 0xAAAAAAAA});
        core->memory.write(kCopy + 36, 1, 1);
        receive(c.routine);
        const tovik::lan::RemoteTypedCharAction& r = core->typed_receives().received_typed_actions.back();
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.stamp, 0x100u);
        EXPECT_EQ(r.journaled, c.journaled);
        EXPECT_EQ(core->journal().remote_records.size(), events + (c.journaled ? 1 : 0)) << c.routine;
        if (c.journaled) {
            EXPECT_EQ(core->journal().remote_records.back().kind, 13u);
        }
    }
    // 0x004e00e0: [12..20) at +0x30, [20..36) at +0x40, [36..48) at +0x50, 1.0 at +0x5c.
    const auto& big = core->typed_receives().received_typed_actions[1];
    EXPECT_EQ(big.words[0], 0u);           // +0x2c
    EXPECT_EQ(big.words[1], 0x11111111u);  // +0x30
    EXPECT_EQ(big.words[5], 0x33333333u);  // +0x40
    EXPECT_EQ(big.words[9], 0x47777701u);  // +0x50, its first byte rewritten above
    EXPECT_EQ(big.words[12], std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(core->typed_receives().take_received_typed_character_actions().size(), 5u);
    for (const auto& e : core->journal().remote_records) EXPECT_NE(e.kind, 13u);
    library.payload_length = 27;
    EXPECT_EQ(refusal(0x003E4DA0), "unhosted(0x003e4da0): a truncated typed cCharActionMsg");
}

std::uint32_t network_time_of_test(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                   std::span<const std::uint32_t>) {
    return 0x110;
}

TEST_F(TypedMessages, ATypedActionIsBuiltAsAConsoleMessageThatCountsItsLatency) {
    // Received 16 ms after it was stamped: each typed class, like the plain
    // action, enters the receive latency statistics once, whether or not
    // its target has an object here; nothing does before the game is ready.
    core->bind_routine("tovik::lan::network_clock", network_time_of_test);
    struct Case {
        std::uint32_t routine;
        std::uint32_t target;
        std::uint32_t net_ready;
        std::uint32_t counted;
        std::size_t recorded;
    };
    const Case cases[] = {
        {0x003E4240, kHuman, 1, 1, 1}, {0x003E49B0, kHuman, 1, 1, 1},
        {0x003E4AF0, kHuman, 1, 1, 1}, {0x003E4BE0, kHuman, 1, 1, 1},
        {0x003E4CC0, kHuman, 1, 1, 1}, {0x003E4DA0, kHuman, 1, 1, 1},
        {0x003E4E90, kHuman, 1, 1, 1}, {0x003E4E90, 0x0C000009, 1, 1, 0},
        {0x003E4E90, kHuman, 0, 0, 0}, {0x003FF140, kHuman, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        core->typed_receives().received_typed_actions.clear();
        core->typed_receives().received_char_actions.clear();
        core->memory.write(0x005721D0, 1, c.net_ready);
        lay_out({0x100u << 2, c.target, 5 | 1 << 8, 0x11111111, 0x22222222, 0x33333333, 0x44444444,
                 0x45555555, 0x46666666, 0x47777777, 0x88888888, 0x99999999});
        const std::uint32_t counted = core->memory.read(0x005723E8, 4);
        const std::uint32_t stack = core->stack_pointer;
        receive(c.routine);
        EXPECT_EQ(core->memory.read(0x005723E8, 4), counted + c.counted);
        EXPECT_EQ(core->stack_pointer, stack);
        EXPECT_EQ(core->memory.read(0x005723C8, 1), 0u) << "the busy byte is cleared";
        const std::size_t recorded = c.routine == 0x003FF140 ? core->typed_receives().received_char_actions.size()
                                                             : core->typed_receives().received_typed_actions.size();
        ASSERT_EQ(recorded, c.recorded);
        if (c.recorded == 1 && c.routine != 0x003FF140) {
            // The stamp the console object took from the header.
            EXPECT_EQ(core->typed_receives().received_typed_actions[0].stamp, 0x100u);
        }
    }
}

TEST_F(TypedMessages, TheRecordsOfOneNpcKeepTheirOrder) {
    lay_out({0, 0x0B000077, 5});
    EXPECT_EQ(receive(0x002D7190), 24u);
    EXPECT_EQ(core->log_lines.back(),
              "002d7190: cNetNPCMsgs type 0x00000005 for +c 0x0b000077 (no object here)");
    EXPECT_TRUE(core->typed_receives().received_npc_messages.empty());
    std::vector<std::uint32_t> offered;
    bool accept = false;
    core->session().bind_npc_receiver([&](const tovik::lan::RemoteNpcMessage& r) {
        offered.push_back(r.first);
        return accept;
    });
    lay_out({0, kNpc, 6, 100});
    receive(0x002D7190);  // refused: it waits
    accept = true;
    lay_out({0, kNpc, 6, 101});
    receive(0x002D7190);  // queued behind the first without an offer
    lay_out({0, kHuman, 6, 102});
    receive(0x002D7190);  // another key goes to the receiver
    EXPECT_EQ(offered, (std::vector<std::uint32_t>{100, 102}));
    const auto queued = core->typed_receives().take_received_npc_messages();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].first, 100u);
    EXPECT_EQ(queued[1].first, 101u);
    EXPECT_EQ(queued[1].object, kNpcBlock);
    EXPECT_EQ(core->log_lines.back(), "002d7190: cNetNPCMsgs type 0x00000006 for +c 0x02000001");
}

// An NPC method whose word is a number the controller steers by (a travel
// speed, a firing threshold, a look time, an aggressiveness, a skill) or the
// NPC's health is refused when that number is no number its controller or
// health takes, before anything is offered or queued.
TEST_F(TypedMessages, AnNpcMethodWithANumberItsControllerCannotTakeIsRefused) {
    std::vector<std::uint32_t> offered;
    core->session().bind_npc_receiver([&](const tovik::lan::RemoteNpcMessage& r) {
        offered.push_back(r.type);
        return true;
    });
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    struct Case {
        std::uint32_t type, first, second;
        const char* refusal;  // nullptr: offered
    } cases[] = {
        {18, bits(std::numeric_limits<float>::quiet_NaN()), 0,
         "unhosted(0x002d7190): a cNetNPCMsgs with its travel speed out of range (nan)"},
        {18, bits(5000.0f), 0, "unhosted(0x002d7190): a cNetNPCMsgs with its travel speed out of range (5000)"},
        {18, bits(3.5f), 0, nullptr},
        {26, bits(std::numeric_limits<float>::infinity()), 0,
         "unhosted(0x002d7190): a cNetNPCMsgs with its firing threshold out of range (inf)"},
        {26, bits(0.5f), 0, nullptr},
        {14, 7, bits(std::numeric_limits<float>::denorm_min()),
         "unhosted(0x002d7190): a cNetNPCMsgs with its look time out of range (1.4013e-45)"},
        {15, 7, bits(2.0f), nullptr},
        {8, bits(std::numeric_limits<float>::quiet_NaN()), 0,
         "unhosted(0x002d7190): a cNetNPCMsgs with its aggressiveness out of range (nan)"},
        {8, bits(0.75f), 0, nullptr},
        {55, bits(1.7e38f), 0, "unhosted(0x002d7190): a cNetNPCMsgs with its skill out of range (1.7e+38)"},
        {55, bits(0.5f), 0, nullptr},
        {50, 9, bits(std::numeric_limits<float>::quiet_NaN()),
         "unhosted(0x002d7190): a cNetNPCMsgs with its follow offset x out of range (nan)"},
        {50, 9, bits(1.5f), nullptr},
        // SetHitPoints' word becomes the NPC's hit points: no health below
        // 0 or past the whole numbers a float holds exactly.
        {56, 0x7F800000u, 0,
         "unhosted(0x002d7190): a cNetNPCMsgs SetHitPoints with its health out of range (2139095040)"},
        {56, 0xFFFFFFFFu, 0, "unhosted(0x002d7190): a cNetNPCMsgs SetHitPoints with its health out of range (-1)"},
        {56, 80, 0, nullptr},
        // A method whose words are whole numbers takes any bits.
        {16, bits(std::numeric_limits<float>::quiet_NaN()), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        offered.clear();
        lay_out({0, kNpc, c.type, c.first, c.second});
        if (c.refusal == nullptr) {
            EXPECT_EQ(receive(0x002D7190), 24u);
            EXPECT_EQ(offered, (std::vector<std::uint32_t>{c.type}));
            continue;
        }
        EXPECT_EQ(error_of([&] { receive(0x002D7190); }), c.refusal);
        EXPECT_THROW(receive(0x002D7190), tovik::lan::PeerMessageRejected);
        EXPECT_TRUE(offered.empty());
        EXPECT_EQ(core->memory.read(0x005723C8, 1), 0u) << "the busy byte is cleared";
    }
    EXPECT_TRUE(core->typed_receives().received_npc_messages.empty());
}

TEST_F(TypedMessages, AnObjectiveOutcomeIsAFailOrASuccessOfARegisteredObjective) {
    core->object_manager().register_objective(42);
    const std::uint32_t key = core->object_manager().objective_blocks.at(42).key;
    lay_out({0x123, key, 2});
    EXPECT_EQ(refusal(0x002D7620),
              "unhosted(0x00228e10): an objective message action outside Fail / Succeed");
    lay_out({0x123, key, 1, 7, 8, 0x04030201});
    EXPECT_EQ(receive(0x002D7620), 36u);
    const auto outcomes = core->typed_receives().take_received_objective_outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].registration, 42u);
    EXPECT_TRUE(outcomes[0].succeeded);
    EXPECT_EQ(outcomes[0].stamp_word, 0x123u);
    EXPECT_EQ(outcomes[0].first, 7u);
    EXPECT_EQ(outcomes[0].bytes[0], 1u);
    EXPECT_EQ(outcomes[0].bytes[3], 4u);
    lay_out({0, kHuman, 1});
    EXPECT_EQ(refusal(0x002D7620),
              "unhosted(0x00225cf0): a known objective-manager packet action outside the "
              "implemented outcome bridge");
    EXPECT_TRUE(core->typed_receives().received_objective_outcomes.empty());
}

TEST_F(TypedMessages, APlayerSoundNameEndsWithinItsSixteenBytes) {
    lay_out({0, 0, 5, 0});
    for (std::uint32_t i = 0; i < 16; ++i) core->memory.write(kCopy + 16 + i, 1, 'a');
    core->memory.write(kCopy + 32, 4, 3);
    core->memory.write(kCopy + 36, 4, 4);
    core->memory.write(kCopy + 40, 1, 1);
    EXPECT_EQ(refusal(0x0020EDD0),
              "unhosted(0x0020edd0): a player sound name without a terminator");
    EXPECT_EQ(refusal(0x0020E8B0),
              "unhosted(0x0020e8b0): a player sound name without a terminator");
    core->memory.write(kCopy + 31, 1, 0);
    EXPECT_EQ(receive(0x0020F4A0), 48u);
    EXPECT_EQ(receive(0x0020E8B0), 48u);
    const auto sounds = core->typed_receives().take_received_player_sounds();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].name, std::string(15, 'a'));
    EXPECT_FALSE(sounds[0].with_byte);
    EXPECT_EQ(sounds[0].b, 4u);
    EXPECT_EQ(sounds[0].c, 1u);
    EXPECT_TRUE(sounds[1].with_byte);
    EXPECT_EQ(sounds[1].b, 0u);
    EXPECT_EQ(sounds[1].c, 4u);
    // Ordered, but no number the core reserved.
    EXPECT_LT(sounds[0].order, sounds[1].order);
    EXPECT_LE(core->journal().next_world_message_order, sounds[0].order);
    library.payload_length = 47;
    EXPECT_EQ(refusal(0x0020EDD0), "unhosted(0x0020edd0): a truncated player sound message");
}

TEST_F(TypedMessages, AScoreIsOnlyLoggedAndAShatterQueued) {
    lay_out({0, 0, kHuman});
    EXPECT_EQ(receive(0x00316480, 2), 20u);
    EXPECT_EQ(core->log_lines.back(),
              "00316480: cNetScoreMsg for 0x02000001 from client 2: State 4 forwards to the empty "
              "remote-player handler; other human states ignore it");
    library.netmap[0x300] = {0, 0x01D60000};
    lay_out({0, 0, 0x300});
    EXPECT_EQ(refusal(0x00316480),
              "unhosted(0x00316480): a cNetScoreMsg to an unhosted target type");
    lay_out({0, 0, 7, 0x0B000004});
    EXPECT_EQ(receive(0x003167C0), 16u);
    EXPECT_EQ(core->log_lines.back(), "003167c0: cNetShatterMsg glass 7 destroyer 0x0b000004");
    const auto shatters = core->typed_receives().take_received_shatters();
    ASSERT_EQ(shatters.size(), 1u);
    EXPECT_EQ(shatters[0].glass, 7u);
    library.payload_length = 19;
    EXPECT_EQ(refusal(0x00316480), "unhosted(0x00316480): a truncated cNetScoreMsg");
}

// A plain character action is recorded for a target the key map holds; only
// kind 0 has the target's resolution and its journal event; the scratch
// object it builds is the console's and the stack is left as it was.
TEST_F(TypedMessages, APlainCharacterActionIsJournaledOnlyForKindZero) {
    struct Case {
        std::uint32_t key;
        std::uint8_t action;
        std::uint8_t kind;
        bool recorded;
        bool journaled;
    };
    const Case cases[] = {
        {kNpc, 58, 0, true, true},
        {kHuman, 63, 0, true, true},
        {kNpc, 21, 3, true, false},
        {0x0B000009, 58, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        core->typed_receives().received_char_actions.clear();
        core->journal().remote_records.clear();
        lay_out({0x40, c.key, static_cast<std::uint32_t>(c.action | c.kind << 8)});
        const std::uint32_t sp = core->stack_pointer;
        EXPECT_EQ(receive(0x003FF140, 2), 12u);
        EXPECT_EQ(core->stack_pointer, sp);
        ASSERT_EQ(core->typed_receives().received_char_actions.size(), c.recorded ? 1u : 0u);
        ASSERT_EQ(core->journal().remote_records.size(), c.journaled ? 1u : 0u);
        if (!c.recorded) continue;
        const tovik::lan::RemoteCharAction& r = core->typed_receives().received_char_actions[0];
        EXPECT_EQ(r.target_key, c.key);
        EXPECT_EQ(r.client, 2u);
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.journaled, c.journaled);
        EXPECT_EQ(r.target.receiver, c.journaled ? (c.key == kNpc ? kNpcBlock : kHumanBlock) : 0u);
        if (c.journaled) {
            EXPECT_EQ(core->journal().remote_records[0].kind, 14u);
            EXPECT_EQ(core->journal().remote_records[0].char_action, r);
        }
    }
    // The journal's take drops the journaled actions from the queue; the
    // queue's take erases the kind from the journal; both refuse during the
    // load pump.
    core->typed_receives().received_char_actions.clear();
    core->journal().remote_records.clear();
    lay_out({0x40, kNpc, 58});
    receive(0x003FF140);
    lay_out({0x40, kNpc, 21 | 3 << 8});
    receive(0x003FF140);
    core->journal().take_remote_human_lifecycle();
    ASSERT_EQ(core->typed_receives().received_char_actions.size(), 1u);
    EXPECT_EQ(core->typed_receives().received_char_actions[0].kind, 3u);
    lay_out({0x40, kNpc, 58});
    receive(0x003FF140);
    core->start_load_pump();
    EXPECT_EQ(
        error_of([&] { core->typed_receives().take_received_character_actions(); }),
        "LAN character-action access during background load pump; defer until stop_load_pump");
    core->stop_load_pump();
    EXPECT_EQ(core->typed_receives().take_received_character_actions().size(), 2u);
    EXPECT_TRUE(core->journal().remote_records.empty());
    library.payload_length = 11;
    EXPECT_EQ(refusal(0x003FF140), "unhosted(0x003ff140): a truncated cCharActionMsg");
    EXPECT_TRUE(core->typed_receives().received_char_actions.empty());
}

}  // namespace lan_typed_messages_test
