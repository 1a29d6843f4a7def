/*
 * Checks the static sound table, the requests built from its rows, and the names and messages of
 * voice lines. The lookups, requests and names are tested as plain functions; only the message
 * test builds a manager, over a fake host that must end up with no calls. Failures are compared by
 * their full error text.
 */
#include "sound_descriptors.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "game_sound_fake_host.h"
#include "game_sound_manager.h"

namespace tovik::gsm_test {
namespace {

using test::error_of;

TEST(StaticSoundDescriptors, RowsAreSpacedAndFoundByIdentifier) {
    const auto& rows = static_sound_descriptors();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows lie 0x1a0 apart, so the identifier alone gives the index: 0x4ef8d0 is 0x820 past
        // the first, which is row 5.
        EXPECT_EQ(rows[i].identifier, 0x4ef0b0u + 0x1a0u * i) << i;
        // At most 15 characters, so that a name and its closing zero fit the 16 bytes of a
        // request's name.
        EXPECT_LT(rows[i].name.size(), 16u) << i;
        EXPECT_LE(rows[i].kind, 2u) << i;
        // Compares addresses, so the lookup must return the table's own row and not an equal copy.
        EXPECT_EQ(&find_static_sound_descriptor(rows[i].identifier), &rows[i]) << i;
    }
    struct Case {
        std::uint32_t identifier;
        const char* name;
        std::uint32_t kind;
    };
    for (const Case& c :
         {Case{0x4ef0b0, "B_HIT_PC_M", 1}, Case{0x4ef8d0, "F_CONCRETE_M", 0},
          Case{0x4f1610, "V_BURN_SCREAM", 2}, Case{0x4f2b30, "G_SHGUN_DRYFIRE", 1}}) {
        const StaticSoundDescriptor& row = find_static_sound_descriptor(c.identifier);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.kind, c.kind);
    }
    struct Bad {
        std::uint32_t identifier;
        const char* error;
    };
    // Neither an identifier one byte past a row's start nor zero is rounded to a row. 0x4f2cd0
    // keeps the spacing but is one step past row 36, the last.
    for (const Bad& b : {Bad{0x4f2b31, "Game sound: 004f2b31 is not a static sound descriptor"},
                         Bad{0x4ef0b1, "Game sound: 004ef0b1 is not a static sound descriptor"},
                         Bad{0x4f2cd0, "Game sound: 004f2cd0 is not a static sound descriptor"},
                         Bad{0, "Game sound: 00000000 is not a static sound descriptor"}})
        EXPECT_EQ(error_of([&] { find_static_sound_descriptor(b.identifier); }), b.error);
}

TEST(StaticSoundDescriptors, RequestsNeedNoHost) {
    const GameSoundRequest request = static_sound_request(find_static_sound_descriptor(0x4f0770));
    EXPECT_EQ(request.kind, 2);
    EXPECT_EQ(game_sound_name(request.name), "V_PC_DETH_M");
    // The name has 11 characters, so the rest of the 16 bytes must be zero.
    for (std::size_t i = 11; i < 16; ++i) EXPECT_EQ(request.name[i], '\0');
    EXPECT_EQ(request.owner, 0u);
    EXPECT_EQ(request.owner_serial, -1);
    EXPECT_EQ(request.priority, 0);
    EXPECT_EQ(request.slot_index, -1);
    EXPECT_EQ(request.subtitle, 0);
}

TEST(VoiceLineNames, PrintThreeNumbers) {
    struct Case {
        std::int32_t first, second, third;
        std::optional<std::string> name;
    };
    // A first number of zero or less gives no name, while the other two may be negative. The last
    // case prints 34 characters, so names are not cut to 15 at this stage.
    const Case cases[] = {
        {0, 21, 7, std::nullopt},
        {-4, 21, 7, std::nullopt},
        {3, 21, 7, "3_21_7"},
        {1, -2, -3, "1_-2_-3"},
        {2147483647, -2147483647 - 1, -2147483647 - 1, "2147483647_-2147483648_-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sound_descriptor_name(c.first, c.second, c.third), c.name) << c.first;

    struct Speaker {
        std::optional<VoiceLineSpeaker> speaker;
        std::optional<std::string> name;
    };
    // Without a speaker the third number is 1. With one it comes from the top byte of the last
    // field, 0x0c giving 12 and 0xff giving 127, and the lower bits do not matter. If either of
    // the first two fields is zero it is 0.
    const Speaker speakers[] = {
        {std::nullopt, "5_6_1"},
        {VoiceLineSpeaker{1, 1, 0xff000000u}, "5_6_127"},
        {VoiceLineSpeaker{1, 1, 0x0c123456u}, "5_6_12"},
        {VoiceLineSpeaker{1, 0, 0x0c000000u}, "5_6_0"},
        {VoiceLineSpeaker{0, 1, 0x0c000000u}, "5_6_0"},
    };
    for (const Speaker& s : speakers)
        EXPECT_EQ(voice_line_name_with_speaker(5, 6, s.speaker), s.name);
    EXPECT_EQ(voice_line_name_with_speaker(0, 6, std::nullopt), std::nullopt);
}

TEST(VoiceLineNames, MessagesAreQuipPlays) {
    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    const GameSoundMessage gui = gui_voice_line_message(manager, "1_21_7");
    EXPECT_EQ(gui.kind, GameSoundMessage::kPlayQuip);
    EXPECT_EQ(gui.flags, 1);
    EXPECT_EQ(gui.pause, 0);
    EXPECT_EQ(gui.request.kind, GameSoundManager::kQuip);
    EXPECT_EQ(game_sound_name(gui.request.name), "1_21_7");
    EXPECT_EQ(gui.request.priority, 100);
    EXPECT_EQ(gui.request.owner_serial, -1);
    EXPECT_EQ(voice_line_message(manager, "1_21_7").request.priority, 0);

    // Fifteen characters are the longest name that fits with its closing zero; one more is an
    // error, worded differently by each of the two builders.
    EXPECT_EQ(game_sound_name(voice_line_message(manager, "123456789012345").request.name),
              "123456789012345");
    EXPECT_EQ(error_of([&] { voice_line_message(manager, "1234567890123456"); }),
              "Game sound: the voice line name '1234567890123456' overflows 001ca010's 16-byte "
              "copy (00129360)");
    EXPECT_EQ(error_of([&] { gui_voice_line_message(manager, "1234567890123456"); }),
              "Game sound: a sound name of 16 or more characters ('1234567890123456') (001ca210) "
              "is not hosted");
    // Building messages, even ones that fail, must not reach the host.
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace tovik::gsm_test
