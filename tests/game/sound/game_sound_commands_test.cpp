/*
 * Checks, against a fake host, which HOGs a level load asks for, how HOG rows and members are
 * looked up, and what the manager's commands post or call. The command tests stop at the queue: a
 * command runs on a fresh manager, and the test reads the queued message and the copy offered to
 * the other players, without pumping. The load and menu tests compare recorded call lines instead,
 * so the order of host calls is part of what they check. take_calls() empties that record, so each
 * comparison covers what happened since the last one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "error_text.h"
#include "game_sound_fake_host.h"
#include "game_sound_manager.h"

namespace tovik::gsm_test {
namespace {

using test::error_of;

// ---------------------------------------------------------------- level sounds

TEST(GameSoundLevelSounds, LanguageSuffixes) {
    // The language byte indexes this table directly: 0 has no suffix, 2 is F and 6 is J. The last
    // valid index is 6, so 7 must be refused instead of read past the end.
    const char* suffixes[] = {"", "E", "F", "I", "G", "S", "J"};
    for (std::uint32_t language = 0; language < 7; ++language)
        EXPECT_EQ(GameSoundManager::language_suffix(language), suffixes[language]);
    EXPECT_EQ(error_of([] { GameSoundManager::language_suffix(7); }),
              "Game sound: language 7 past the 00493a40 table (003fe090) is not hosted");

    FakeGameSoundHost host;
    // Language 2 gives the suffix F. It goes after the extension in the level's voice HOG,
    // SNDQSN.HOGF, but before it in the common one, SNDQSNF.HOG. SND.HOG and MUSIC.HOG take none.
    host.language_byte = 2;
    // SND.HOG must come back valid here: when it does not, the load asks for no HOG after it, and
    // the three later paths would be missing from the list.
    host.hog_tables["GAMEDATA\\M01\\SND.HOG"] = make_hog("GAMEDATA\\M01\\SND.HOG", 1, 2048, {});
    GameSoundManager manager(&host);
    manager.load_level_sounds();
    std::vector<std::string> tables;
    // rfind with position 0 matches just at the start of the line. The prefix with its space is 17
    // characters long, so substr(17) leaves the bare path.
    for (const std::string& c : host.calls)
        if (c.rfind("hog_member_table ", 0) == 0) tables.push_back(c.substr(17));
    EXPECT_EQ(tables,
              (std::vector<std::string>{"GAMEDATA\\M01\\SND.HOG", "GAMEDATA\\M01\\SNDQSN.HOGF",
                                        "ZMEDIA\\SNDQSNF.HOG", "ZMEDIA\\MUSIC.HOG"}));

    FakeGameSoundHost bad;
    bad.language_byte = 7;
    GameSoundManager refused(&bad);
    // The load passes the suffix error on to its caller instead of falling back to file names
    // without a suffix.
    EXPECT_EQ(error_of([&] { refused.load_level_sounds(); }),
              "Game sound: language 7 past the 00493a40 table (003fe090) is not hosted");
}

TEST(GameSoundLevelSounds, HogTableRowsAndMembers) {
    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    // add_hog answers a row that counts from 1. That leaves 0 free for "no HOG", as music_row()
    // answers when no music HOG is registered.
    EXPECT_EQ(
        manager.add_hog(make_hog("ZMEDIA\\MUSIC.HOG", 100, 2048, {{"A.VPK", 0}, {"B.VPK", 4096}})),
        1);
    // The same path in another case is the same HOG.
    EXPECT_EQ(manager.add_hog(make_hog("zmedia\\music.hog", 7, 0, {})), 1);
    // A HOG that is not valid still takes a row, so 2 is used up and the valid but empty HOG after
    // it gets 3.
    GameSoundHog invalid;
    invalid.path = "ZMEDIA\\GONE.HOG";
    EXPECT_EQ(manager.add_hog(invalid), 2);
    EXPECT_EQ(manager.add_hog(make_hog("EMPTY.HOG", 0, 0, {})), 3);
    GameSoundHog mismatched = make_hog("BAD.HOG", 0, 0, {{"X", 0}});
    // One name now faces two offsets. add_hog must refuse the record before storing it, which the
    // row count of 3 below confirms.
    mismatched.member_offsets.push_back(5);
    EXPECT_EQ(error_of([&] { manager.add_hog(mismatched); }),
              "Game sound: HOG offsets do not match its names");
    EXPECT_EQ(manager.hogs().size(), 3u);

    // One lookup. An empty error means the call must succeed and answer member; when an error is
    // expected, member is not compared.
    struct Find {
        std::int32_t row;
        const char* name;
        std::int32_t member;
        const char* error;
    };
    // Names match in full and without regard to case, so b.vpk finds member 1 while B.VP finds
    // nothing and gives -1. Rows run from 1 to 3 here; 0, 4 and -1 are errors, not misses.
    const Find finds[] = {
        {1, "B.VPK", 1, ""},
        {1, "b.vpk", 1, ""},
        {1, "B.VP", -1, ""},
        {2, "ANY", 0, ""},  // a HOG that is not valid answers member 0
        {3, "ANY", -1, ""},
        {0, "A.VPK", 0, "Game sound: 0036d2a0 on an unknown HOG"},
        {4, "A.VPK", 0, "Game sound: 0036d2a0 on an unknown HOG"},
        {-1, "A.VPK", 0, "Game sound: 0036d2a0 on an unknown HOG"},
    };
    for (const Find& f : finds) {
        std::int32_t member = 0;
        EXPECT_EQ(error_of([&] { member = manager.find_member(f.row, f.name); }), f.error)
            << f.row << " " << f.name;
        if (*f.error == 0) {
            EXPECT_EQ(member, f.member) << f.row << " " << f.name;
        }
    }

    // A member at offset 4096 of a HOG at sector 100 with a 2048-byte header.
    EXPECT_EQ(manager.member_sector(1, 1, 0x1c8f6c), 103u);
    // Header and offset are counted in sectors of 2048 bytes: (2048 + 4096) / 2048 = 3 sectors
    // past 100 give 103 above, and 2048 / 2048 = 1 gives 101 here.
    EXPECT_EQ(manager.member_sector(1, 0, 0x1c8f6c), 101u);
    const std::string outside =
        "Game sound: 0036d520 on an unloaded HOG or outside its offset "
        "table (001c9118) is not hosted";
    // Members 0 and 1 exist, so 2 and -1 are refused. Row 2 gets the same refusal because its HOG
    // is not valid. The last argument reappears in the error text in hexadecimal.
    EXPECT_EQ(error_of([&] { manager.member_sector(1, 2, 0x1c9118); }), outside);
    EXPECT_EQ(error_of([&] { manager.member_sector(1, -1, 0x1c9118); }), outside);
    EXPECT_EQ(error_of([&] { manager.member_sector(2, 0, 0x1c9118); }), outside);
    // A row outside the table is a different failure from a bad member: it raises
    // std::out_of_range, for row 0 as well as for the row after the last.
    EXPECT_THROW(manager.member_sector(0, 0, 0x1c9118), std::out_of_range);
    EXPECT_THROW(manager.member_sector(4, 0, 0x1c9118), std::out_of_range);
}

// With no scripted tables the host hands SND.HOG back not valid. The load still answers true, asks
// for no further HOG and goes straight to its closing library calls, leaving the voice and music
// rows at 0.
TEST(GameSoundLevelSounds, WithoutItsSndHogALevelLoadsNoBanksAndNoStreams) {
    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    manager.initialize();
    host.take_calls();
    EXPECT_TRUE(manager.load_level_sounds());
    EXPECT_EQ(host.take_calls(),
              (std::vector<std::string>{
                  lib(0x3a7370, {4, 57344, 1, 1}), lib(0x3a7330, {1, 0, 1}),
                  lib(0x3a7330, {2, 2, 2}), lib(0x3a7330, {14, 2, 2}), "level_name", "language",
                  "hog_member_table GAMEDATA\\M01\\SND.HOG", lib(0x3a8240), lib(0x3a85e0)}));
    for (std::size_t kind = 0; kind < GameSoundManager::kKindCount; ++kind)
        EXPECT_EQ(manager.bank_handle(kind), 0);
    EXPECT_EQ(manager.level_voice_row(), 0);
    EXPECT_EQ(manager.music_row(), 0);
    // The one row is SND.HOG itself, registered although it was not valid.
    EXPECT_EQ(manager.hogs().size(), 1u);
    // Nothing was unloaded: no bank is released.
    manager.unload_level_sounds();
    // With banks loaded, one 0x3a8210 call per bank would stand before the last entry.
    EXPECT_EQ(host.take_calls(), (std::vector<std::string>{lib(0x3a7fe0), lib(0x3a7310),
                                                           lib(0x3a7200), lib(0x3a85e0)}));
}

// A second load appends its four HOGs as rows 5 to 8 instead of reusing 1 to 4. The ZMEDIA HOGs
// get new rows too, since the unload emptied the paths that add_hog would have matched.
TEST(GameSoundLevelSounds, ASecondLevelAddsItsOwnHogs) {
    LoadedLevel level;
    GameSoundManager& m = level.manager;
    m.unload_level_sounds();
    level.host.level = "M02";
    // M02 offers SHELL.BNK alone. Its voice HOG has no scripted table, yet it still takes row 6.
    level.host.hog_tables["GAMEDATA\\M02\\SND.HOG"] =
        make_hog("GAMEDATA\\M02\\SND.HOG", 500, 2048, {{"SHELL.BNK", 0}});
    m.initialize();
    m.load_level_sounds();
    // The fake host gave 0x30000 to 0x30200 to the first level's three banks, so the next bank
    // gets 0x30300. Bank 1 reads 0 because M02 has no WEPS.BNK and the old handle does not survive
    // the change of level.
    EXPECT_EQ(m.bank_handle(3), 0x30300);
    EXPECT_EQ(m.bank_handle(1), 0);
    // Rows stay stable: the emptied records of the first level remain.
    EXPECT_EQ(m.hogs().size(), 8u);
    EXPECT_EQ(m.level_voice_row(), 6);
    EXPECT_EQ(m.common_voice_row(), 7);
    EXPECT_EQ(m.music_row(), 8);
    EXPECT_EQ(m.find_member(m.common_voice_row(), "COMMON.QSN"), 0);
}

// ---------------------------------------------------------------- commands

TEST(GameSoundCommands, ScriptCommandsPostTheirMessages) {
    // One command and what it should leave behind: at most one queued message, and in routed
    // whether the host was also offered that message for the other players.
    struct Case {
        const char* what;
        bool active;
        bool authority;
        std::function<void(GameSoundManager&)> command;
        // "kind flags request-kind owner name subtitle", or empty for nothing posted
        std::string posted;
        bool routed;
    };
    // Flag bit 4 marks a message to share, but it is routed just when a multiplayer game is
    // active, so 5 without a game stays here. Owned bank sounds and their stops get the bit with
    // authority; a peer posts them with 1. Without authority play_quip posts nothing, while
    // play_quip_on still shares. Received sounds carry 1, so they are not sent round again.
    const Case cases[] = {
        {"quip", false, true, [](GameSoundManager& m) { m.play_quip("BYE", 7); }, "1 5 4 0 BYE 1",
         false},
        {"quip in a multiplayer game", true, true,
         [](GameSoundManager& m) { m.play_quip("BYE", 7); }, "1 5 4 0 BYE 1", true},
        {"quip on a peer without authority", true, false,
         [](GameSoundManager& m) { m.play_quip("BYE", 7); }, "", false},
        {"quip without a name", false, true, [](GameSoundManager& m) { m.play_quip("", 7); }, "",
         false},
        {"quip on an owner", true, false, [](GameSoundManager& m) { m.play_quip_on("BYE", 77, 7); },
         "1 5 4 77 BYE 0", true},
        {"bank sound", false, true, [](GameSoundManager& m) { m.play_snd(1, "SHOT"); },
         "0 5 1 0 SHOT 0", false},
        {"bank 4 sound", false, true, [](GameSoundManager& m) { m.play_snd(4, "VOX"); },
         "1 5 4 0 VOX 0", false},
        {"owned sound", false, true, [](GameSoundManager& m) { m.play_snd_on(0, "HUM", 77); },
         "0 1 0 77 HUM 0", false},
        {"owned sound, authority", true, true,
         [](GameSoundManager& m) { m.play_snd_on(0, "HUM", 77); }, "0 5 0 77 HUM 0", true},
        {"owned sound, peer", true, false, [](GameSoundManager& m) { m.play_snd_on(4, "HUM", 77); },
         "1 1 4 77 HUM 0", false},
        {"stop", true, true, [](GameSoundManager& m) { m.stop_snd(0, "HUM", 0); }, "2 1 0 0 HUM 0",
         false},
        {"stop owned, authority", true, true, [](GameSoundManager& m) { m.stop_snd(0, "HUM", 77); },
         "2 5 0 77 HUM 0", true},
        {"stop owned, peer", true, false, [](GameSoundManager& m) { m.stop_snd(0, "HUM", 77); },
         "2 1 0 77 HUM 0", false},
        {"stop all quips", true, true, [](GameSoundManager& m) { m.stop_all_quips(); },
         "2 5 4 0  0", true},
        {"music", false, true, [](GameSoundManager& m) { m.play_music("THEME", 0); },
         "0 5 5 0 THEME 0", false},
        {"stop music", false, true, [](GameSoundManager& m) { m.stop_music("THEME", 0); },
         "2 5 5 0 THEME 0", false},
        {"music for the local player", true, true,
         [](GameSoundManager& m) { m.play_music("THEME", 3); }, "0 1 5 0 THEME 0", false},
        {"received sound", true, true,
         [](GameSoundManager& m) { m.post_received_sound(false, 2, "HEY", 4, 77, 1); },
         "0 1 2 77 HEY 1", false},
        {"received stop", true, true,
         [](GameSoundManager& m) { m.post_received_sound(true, 2, "HEY", 4, 0, 1); },
         "2 1 2 0 HEY 0", false},
        {"received music", true, true,
         [](GameSoundManager& m) { m.post_received_music("THEME", false); }, "0 1 5 0 THEME 0",
         false},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        host.active = c.active;
        host.authority = c.authority;
        host.serials[77] = 1;
        // Player 3 is the one player the host calls local, so play_music with 3 queues its message
        // instead of taking the music route.
        host.local_players = {3};
        GameSoundManager manager(&host);
        c.command(manager);
        // An empty posted string demands an empty queue. The check is fatal because queue()[0] is
        // read below.
        ASSERT_EQ(manager.queue().size(), c.posted.empty() ? 0u : 1u) << c.what;
        EXPECT_EQ(host.routed.size(), c.routed ? 1u : 0u) << c.what;
        if (c.posted.empty()) continue;
        const GameSoundMessage& m = manager.queue()[0];
        // The fields are joined into one string to compare them at once. An empty name leaves two
        // spaces in a row, as in the case that stops all quips.
        const std::string posted =
            std::to_string(m.kind) + " " + std::to_string(m.flags) + " " +
            std::to_string(m.request.kind) + " " + std::to_string(m.request.owner) + " " +
            std::string(game_sound_name(m.request.name)) + " " + std::to_string(m.request.subtitle);
        EXPECT_EQ(posted, c.posted) << c.what;
        EXPECT_EQ(m.pause, 0) << c.what;
        EXPECT_EQ(m.request.slot_index, -1) << c.what;
    }
}

// Player 9 is not local, so the request goes straight to the host's music route and nothing is
// queued. The last word of the recorded line is the stop flag, 0 for play and 1 for stop.
TEST(GameSoundCommands, MusicForRemotePlayersTakesTheMusicRoute) {
    FakeGameSoundHost host;
    host.active = true;
    GameSoundManager manager(&host);
    manager.play_music("THEME", 9);
    manager.stop_music("THEME", 9);
    EXPECT_TRUE(manager.queue().empty());
    EXPECT_EQ(host.take_calls(),
              (std::vector<std::string>{"multiplayer_active", "player_is_local 9",
                                        "multiplayer_music_route 9 THEME 0", "multiplayer_active",
                                        "player_is_local 9", "multiplayer_music_route 9 THEME 1"}));
    // In a multiplayer game player 0 is refused, although the same call without a game queues an
    // ordinary music message.
    EXPECT_EQ(error_of([&] { manager.play_music("THEME", 0); }),
              "Game sound: multiplayer PlayMusic without a player (001c6a00) is not hosted");
    EXPECT_EQ(error_of([&] { manager.stop_music("THEME", 0); }),
              "Game sound: multiplayer StopMusic without a player (001c6890) is not hosted");
}

TEST(GameSoundCommands, MenuCommandsCallTheLibrary) {
    struct Case {
        const char* what;
        std::function<void(GameSoundManager&)> command;
        std::vector<std::string> calls;
    };
    // The menu's channel is not the library's number: channel 0 sets 0 and 3, channel 2 sets 2 and
    // 14, and channel 1 sets 1 alone. There is no channel 3, so setting it calls nothing and
    // reading it gives 0 without asking the library.
    const Case cases[] = {
        {"effects volume",
         [](GameSoundManager& m) { m.set_channel_volume(0, 700); },
         {lib(0x3a81d0, {0, 700}), lib(0x3a81d0, {3, 700})}},
        {"music volume",
         [](GameSoundManager& m) { m.set_channel_volume(1, 10); },
         {lib(0x3a81d0, {1, 10})}},
        {"quip volume",
         [](GameSoundManager& m) { m.set_channel_volume(2, 1024); },
         {lib(0x3a81d0, {2, 1024}), lib(0x3a81d0, {14, 1024})}},
        {"no such channel", [](GameSoundManager& m) { m.set_channel_volume(3, 5); }, {}},
        {"channel 3's volume", [](GameSoundManager& m) { EXPECT_EQ(m.channel_volume(3), 0); }, {}},
        {"channel 2's volume",
         [](GameSoundManager& m) { EXPECT_EQ(m.channel_volume(2), 640); },
         {lib(0x3a81a0, {2})}},
        {"output mode", [](GameSoundManager& m) { m.set_output_mode(1); }, {lib(0x3a80f0, {1})}},
        {"pause all", [](GameSoundManager& m) { m.pause_all(true); }, {lib(0x3a7fb0, {w(-1)})}},
        {"resume all", [](GameSoundManager& m) { m.pause_all(false); }, {lib(0x3a7f80, {w(-1)})}},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        // A fixed answer of 640 shows that channel_volume(2) passes the library's value on
        // unchanged.
        host.library[0x3a81a0] = [](const std::vector<std::uint32_t>&) { return 640u; };
        GameSoundManager manager(&host);
        c.command(manager);
        EXPECT_EQ(host.take_calls(), c.calls) << c.what;
    }
}

TEST(GameSoundCommands, MusicStreamsStopAndQuipQueries) {
    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    // Writes a slot's fields directly, so that a state can be tested without delivering messages
    // and reporting handles.
    auto set = [&](std::size_t i, std::int32_t kind, const char* name, std::uint8_t state,
                   std::int32_t handle) {
        GameSoundRequest& s = manager.slot(i).sound;
        s.kind = kind;
        // A new slot's name is filled with 0xff bytes. Clearing it first gives the copied name its
        // terminating zeros.
        s.name = {};
        std::copy(name, name + std::strlen(name), s.name.begin());
        s.state = state;
        s.handle = handle;
    };
    set(0, 5, "THEME", kSlotLive, 0x11);
    set(1, 4, "BYE", kSlotIdle, 0);
    set(2, 4, "BYE", kSlotLive, 0x12);
    set(3, 5, "OTHER", kSlotStartStream, 0);
    set(4, 4, "HELLO", kSlotStarted, 0);
    // The first quip slot of a name decides.
    EXPECT_FALSE(manager.is_quip_playing("BYE"));
    // A started quip counts as playing even without a handle, and case is ignored. HELL fails
    // because the whole name must match, and THEME because its slot is of kind 5, not a quip's 4.
    EXPECT_TRUE(manager.is_quip_playing("hello"));
    EXPECT_FALSE(manager.is_quip_playing("HELL"));
    EXPECT_FALSE(manager.is_quip_playing("THEME"));

    // Slot 0 holds handle 0x11 and needs a library stop. Slot 3 has no handle, so it goes idle
    // without one. Quip slot 2 is live as well but of another kind, and must be left running.
    manager.stop_music_streams();
    EXPECT_EQ(host.take_calls(), (std::vector<std::string>{lib(0x3a8040, {0x11}), lib(0x3a85e0)}));
    EXPECT_EQ(manager.slot(0).sound.state, kSlotIdle);
    EXPECT_EQ(manager.slot(0).sound.handle, 0);
    EXPECT_EQ(manager.slot(3).sound.state, kSlotIdle);
    EXPECT_EQ(manager.slot(2).sound.state, kSlotLive);
}

}  // namespace
}  // namespace tovik::gsm_test
