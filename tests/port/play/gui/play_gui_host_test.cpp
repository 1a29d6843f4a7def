/*
 * Checks how PlayGuiHost answers the GUI runtime's calls: which work on their own, which raise an
 * error naming the routine when a service is not connected, and what reaches host_log. The Host
 * fixture joins a PlayGuiHost to a GuiRuntime, and wire() adds vibration, a fader callback and
 * archives. Tests connect further services by assigning host fields, so what is assigned before a
 * call decides whether it raises or answers. Several tests run tables of cases that pair a call
 * with its expected log line or error text.
 */
#include "play_gui_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <cstring>

#include "error_text.h"
#include "localization.h"
#include "gui_runtime.h"
#include "pad_vibration.h"
#include "port_cheats.h"

namespace play_gui_host_test {

using namespace tovik;
using tovik::test::error_of;

// The host and the runtime refer to each other: runtime is built from host, and the constructor
// body then sets the pointer back, once both exist. The fixture must therefore stay at one
// address.
struct Host {
    GuiFontSet fonts;
    PlayGuiHost host{&fonts, [](const std::string& key) -> std::optional<std::string> {
                         return "text of " + key;
                     }};
    gui::GuiRuntime runtime{host};
    PadVibration vibration;
    std::vector<bool> faded;
    std::vector<std::string> screens_read;

    Host() { host.runtime = &runtime; }
    // Connects vibration, the fader and the archives only. Sound, the front end and the player
    // stay unconnected, and tests that expect a refusal for a missing vibration manager must not
    // call this.
    void wire() {
        host.pad_vibration = &vibration;
        host.world_fader_call = [this](bool on) { faded.push_back(on); };
        host.hog_names = {"GAMEGUI.HOG", "INGAMENU.HOG"};
        host.hog_reader = [this](const std::string& screen) {
            screens_read.push_back(screen);
            // Too little to be a GUI file; the lookup test relies on these bytes being rejected.
            return std::vector<std::uint8_t>{1, 2, 3};
        };
    }
};

TEST(PlayGuiHost, SlotsWithoutTheirServiceNameTheRoutine) {
    Host t;
    PlayGuiHost& h = t.host;
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string error;
    };
    // Starts with the closing parenthesis, so that joining it to "unhosted(0x334110" gives the
    // complete message.
    const std::string no_frontend = "): the agent record without the front end (--frontend)";
    // The lambdas capture h by reference and run later, in the loop. Debrief client 4 gets the
    // range message although the front end is missing too, so the range is checked first. The
    // fader case stands last, and its effect on the runtime is checked further down.
    const Case cases[] = {
        {"60", [&] { h.save_agent_profile(1); }, "unhosted(0x334110" + no_frontend},
        {"61", [&] { h.agent_create(0, 1, 2); }, "unhosted(0x333f60" + no_frontend},
        {"62", [&] { h.rename_agent(0, "x"); }, "unhosted(0x3340b0" + no_frontend},
        {"216", [&] { h.load_bitmap_texture(0, "a.tdx"); }, "unhosted(0x43c730" + no_frontend},
        {"217", [&] { h.release_bitmap_texture(3); }, "unhosted(0x3813a0" + no_frontend},
        {"11", [&] { h.network_debrief_agent(3); }, "unhosted(0x1314f0" + no_frontend},
        {"13", [&] { h.network_debrief_statistic(0, 1); }, "unhosted(0x333ee0" + no_frontend},
        {"13 past four", [&] { h.network_debrief_statistic(4, 1); },
         "00333ee0: debrief client outside four slots"},
        {"55", [&] { h.card_create_directory(); },
         "gui runtime: unhosted card save directory create (0040d740)"},
        {"57", [&] { h.card_remove_entry("A"); }, "gui runtime: unhosted card entry remove (0040dc80)"},
        {"59", [&] { h.card_find_entry("A"); }, "gui runtime: unhosted card entry lookup (0040d690)"},
        {"81", [&] { h.mission_end_request(2); },
         "unhosted(0x12fa60): the level end without the play's game state"},
        {"83", [&] { h.pad_vibration_stop(); }, "unhosted(0x26bd60): the pad vibration manager"},
        {"84", [&] { h.pad_vibration_start(0, 1, 2, 3, 1.0f); },
         "unhosted(0x26bde0): the pad vibration manager"},
        {"85", [&] { h.pad_vibration_update(0.5f); }, "unhosted(0x26bc20): the pad vibration manager"},
        {"86", [&] { h.pad_vibration_enable(1); }, "unhosted(0x26be70): the pad vibration manager"},
        {"16", [&] { h.world_fader(1, 0); }, "unhosted(0x131470): the world fader +c"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.what;
    // The optional services degrade to neutral answers.
    EXPECT_EQ(h.card_state(100), 0);
    EXPECT_EQ(h.current_agent(), 0u);
    // Index 3 raised in the table above, but index 4 lies outside the four slots and is answered
    // with all bits set.
    EXPECT_EQ(h.network_debrief_agent(4), 0xFFFFFFFFu);  // the front end is not asked
    EXPECT_NO_THROW(h.pad_reset());
    // Neither the calls that raised nor the neutral answers leave a log line.
    EXPECT_TRUE(h.host_log.empty());
    // The fader byte is set before the callback check.
    EXPECT_EQ(t.runtime.world_faded, 1);
    // Wired, only the vibration is missing: the fader names its stop.
    h.world_fader_call = [](bool) {};
    // Fading out stops the vibration before disabling it, so the stop routine is named here.
    // Fading back in only sets the enable, so the next call names that routine.
    EXPECT_EQ(error_of([&] { h.world_fader(1, 0); }), "unhosted(0x26bd60): the pad vibration manager");
    EXPECT_EQ(error_of([&] { h.world_fader(0, 0); }), "unhosted(0x26be70): the pad vibration manager");
}

// The debrief's, the radio log's and the slide show's voices: mode 0 stops
// and 2 plays, each logged (without a sound manager nothing plays); any
// other mode is refused before anything is logged, and no quip plays.
TEST(PlayGuiHost, RadioLogVoicesStopOrPlayAndOtherModesAreRefused) {
    Host t;
    // error_of gives an empty string when nothing is thrown, so each case fills either line or
    // error and leaves the other empty.
    struct Case {
        std::int32_t mode;
        std::int32_t priority;
        std::string line;   // logged
        std::string error;  // or raised
    };
    const Case cases[] = {
        {0, 0, "0020ecb0 stop 4 '21_3_1' (no sound)", ""},
        {2, 1000, "0020f2a0 quip 4 '21_3_1' (no sound)", ""},
        {1, 0, "", "radio log sound message kind 1"},
        {3, 0, "", "radio log sound message kind 3"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a refused mode shows up as an empty log and not as the line of
        // the case before.
        t.host.host_log.clear();
        // The priority is passed on but does not appear in the log line, as the case with 1000
        // shows.
        EXPECT_EQ(error_of([&] { t.host.radio_log_sound(c.mode, 4, "21_3_1", c.priority); }), c.error)
            << c.mode;
        EXPECT_EQ(t.host.host_log,
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.mode;
    }
    EXPECT_FALSE(t.host.is_quip_playing("21_3_1"));
}

TEST(PlayGuiHost, WorldFaderStopsOrRestoresVibrationAndLogs) {
    Host t;
    t.wire();
    // The setting that fading back in restores; it appears in the log as 0026be70(1).
    t.runtime.committed_options.rumble = 1;
    t.vibration.set_enabled(1);
    t.vibration.start(0, 1, 20, -1, -1.0f);
    // 0x101 is 257. Its low byte 1 means faded, while the log prints the whole argument.
    t.host.world_fader(0x101, 0);  // the low byte
    EXPECT_EQ(t.runtime.world_faded, 1);
    EXPECT_FALSE(t.vibration.enabled());
    EXPECT_FALSE(t.vibration.entries()[0][0].active);
    t.host.world_fader(0, 0);
    EXPECT_TRUE(t.vibration.enabled());  // the player's setting again
    EXPECT_EQ(t.faded, (std::vector<bool>{true, false}));
    // In a network game the byte stays; the callback gets the old one.
    t.runtime.network_game = true;
    // A fade is requested, but the stored byte stays 0, and both the vibration and the callback
    // follow that byte instead of the argument. The last log line therefore reads like a fade back
    // in.
    t.host.world_fader(1, 0);
    EXPECT_EQ(t.runtime.world_faded, 0);
    EXPECT_EQ(t.faded.back(), false);
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{"00131470(257): app +67 = 1; 0026bd60, 0026be70(0); fader +c = 1",
                                        "00131470(0): app +67 = 0; 0026be70(1); fader +c = 0",
                                        "00131470(1): app +67 = 0; 0026be70(1); fader +c = 0"}));
}

TEST(PlayGuiHost, VibrationSlotsDriveTheLevelsManager) {
    Host t;
    t.wire();
    // 0x100 is non-zero but its low byte is 0, so this disables vibration.
    t.host.pad_vibration_enable(0x100);  // only the low byte counts
    EXPECT_FALSE(t.vibration.enabled());
    t.host.pad_vibration_enable(1);
    t.host.pad_vibration_start(1, 0x301, 200, -1, 1.0f);  // small byte 1
    t.host.pad_vibration_update(0.1f);
    // 200 << 1 is 400, and the low bit makes it 401, which is the decimal number in the log.
    EXPECT_EQ(t.vibration.outputs()[1].word, (200 << 1) | 1);
    // A screen updates it every frame: a line only when the word changes.
    t.host.pad_vibration_update(0.01f);
    t.host.pad_vibration_update(0.01f);
    t.host.pad_vibration_stop();
    EXPECT_EQ(t.vibration.outputs()[1].word, 0);
    // Three updates ran but one update line is expected, since the word stayed at 401. The stop
    // sets the word to 0 and logs a line of its own.
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{"0026be70 pad vibration enable 0", "0026be70 pad vibration enable 1",
                                        "0026bde0 pad vibration start port 1: id 1",
                                        "0026bc20 pad vibration update: port 1 word 401",
                                        "0026bd60 pad vibration stop"}));
    // The manager's own errors pass through.
    EXPECT_EQ(error_of([&] { t.host.pad_vibration_start(2, 0, 0, -1, 1.0f); }),
              "0026bde0: pad vibration port 2 outside the two ports");
}

TEST(PlayGuiHost, ResourceLookupFindsArchivesAndThePortPages) {
    Host t;
    t.wire();
    PlayGuiHost& h = t.host;
    // Archives are matched without their .HOG ending and regardless of case; the result is the
    // position in hog_names.
    EXPECT_EQ(h.resource_index("gamegui"), std::optional<std::size_t>(0));
    EXPECT_EQ(h.resource_index("INGAMENU"), std::optional<std::size_t>(1));
    EXPECT_FALSE(h.resource_index("PORTMENU").has_value());
    h.port_menu = true;
    // The port's pages are numbered after the archives: with two archives, PORTCHEATS is 2 and
    // PORTMENU is 4. Unlike archive names, PORTMENU has to match in case.
    EXPECT_EQ(h.resource_index("PORTMENU"), std::optional<std::size_t>(4));
    EXPECT_FALSE(h.resource_index("portmenu").has_value());
    // The Cheats page follows the process-wide cheat menu switch (on at start).
    EXPECT_EQ(h.resource_index("PORTCHEATS"), std::optional<std::size_t>(2));
    set_port_cheat_menu_enabled(false);
    EXPECT_FALSE(h.resource_index("PORTCHEATS").has_value());
    // The switch outlives this test, so it must be turned on again or later tests in the same
    // process would find the page missing.
    set_port_cheat_menu_enabled(true);
    EXPECT_FALSE(h.resource_index("PORTSETTINGS").has_value());
    EXPECT_FALSE(h.resource_lookup("NOPE").has_value());
    EXPECT_TRUE(h.resource_lookup("IngameNu").has_value());
    // Bytes that are no GUI file open as nothing and log nothing.
    EXPECT_TRUE(h.stream_open("INGAMENU.GUI", 0).empty());
    // The reader gets the screen name without .GUI. The single entry also shows that the lookups
    // above did not read any archive.
    EXPECT_EQ(t.screens_read, (std::vector<std::string>{"INGAMENU"}));
    EXPECT_TRUE(h.host_log.empty());
}

TEST(PlayGuiHost, AgentSlotsAnswerTheRosterQueries) {
    Host t;
    PlayGuiHost& h = t.host;
    EXPECT_EQ(h.network_team(5), 0);  // no agent slots: team 0
    EXPECT_FALSE(h.is_session_player(5));
    // The local player counts as a session player even while there are no agent slots.
    h.local_player = {5, true};
    EXPECT_TRUE(h.is_session_player(5));
    // The team is the position of the player's slot: 5 sits in slot 2 and 11 in slot 3. Player 9
    // sits in slot 1, but its slot is invalid, so the team is -1 and it is not a session player.
    h.agent_slots = {{{7, true}, {9, false}, {5, true}, {11, true}}};
    EXPECT_EQ(h.network_team(5), 2);
    EXPECT_EQ(h.network_team(11), 3);
    EXPECT_EQ(h.network_team(9), -1);  // its slot is not valid
    EXPECT_TRUE(h.is_session_player(11));
    EXPECT_FALSE(h.is_session_player(9));
    // Player 5 is also local_player, and without a valid slot its team raises an error, where
    // player 9 in the same position was answered with -1.
    h.agent_slots[2].valid = false;
    EXPECT_EQ(error_of([&] { h.network_team(5); }),
              "unhosted(0x26d9f0): the network team of player object 5 outside the agent slots");
    h.local_client = 2;
    EXPECT_EQ(h.network_debrief_local_index(), 2);
    // Codes are added up, so a total of 3 means that the request arrived once with its code
    // unchanged.
    int ends = 0;
    h.level_end_call = [&](std::int32_t code, std::int32_t, std::int32_t) {
        ends += code;
        return std::int64_t{0};
    };
    h.mission_end_request(3);
    EXPECT_EQ(ends, 3);
    int events = 0;
    // Without this callback pad_reset quietly does nothing; with it, the reset is passed on once.
    h.screen_event_call = [&] { ++events; };
    h.pad_reset();
    EXPECT_EQ(events, 1);
    // The literal is split because a hex escape takes every hex digit that follows: "\x11c" would
    // be read as one character. Control characters come out as visible text, a newline as a
    // backslash and an n.
    EXPECT_EQ(escape_log_text("a\nb\x11" "c\x10"), "a\\nb\\x11c\\x10");
}

TEST(PlayGuiHost, OptionsScreenSlotsWithoutSoundStillLog) {
    Host t;
    PlayGuiHost& h = t.host;
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string line;   // logged
        std::string error;  // or raised
    };
    // The volume 0x300 is logged as 768, so it is not cut to its low byte. Play mode 7 is logged
    // with a question mark in place of a routine, unlike radio_log_sound, which refuses modes it
    // does not know.
    const Case cases[] = {
        {"79", [&] { h.game_sound_pause(1); }, "001c96d0(1) (no sound)", ""},
        {"90", [&] { h.set_channel_volume(2, 0x300); }, "001c9540(2, 768)", ""},
        {"91", [&] { h.set_output_mode(1); }, "001c9670(1)", ""},
        {"92 stop", [&] { h.play_options_sound(0, 4, "VOICE"); }, "0020ecb0 stop 4 'VOICE' (no sound)", ""},
        {"92 play", [&] { h.play_options_sound(1, 1, "G_GUN"); }, "0020faa0 play 1 'G_GUN' (no sound)", ""},
        {"92 quip", [&] { h.play_options_sound(2, 4, "VOICE"); }, "0020f2a0 quip 4 'VOICE' (no sound)", ""},
        {"92 other", [&] { h.play_options_sound(7, 4, "VOICE"); }, "? 4 'VOICE' (no sound)", ""},
        {"88", [&] { h.set_player_option(0x174, 1); }, "",
         "unhosted(0x45a3d4): the player's option bytes without the player"},
        {"250", [&] { h.string_from_pool("Rank_00", 1); }, "", "unhosted(0x3fdb80): the string pool"},
        {"63", [&] {
             gui::OptionsRecord options;
             h.options_file(options);
         },
         "", "gui runtime: unhosted the options file QKV.CFG (0045a2a0)"},
    };
    for (const Case& c : cases) {
        h.host_log.clear();
        EXPECT_EQ(error_of(c.call), c.error) << c.what;
        EXPECT_EQ(h.host_log, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.what;
    }
    // Missing sound still lets the sound calls log, but a missing player makes set_player_option
    // raise. These two queries tell a caller which case applies.
    EXPECT_FALSE(h.has_sound());
    EXPECT_FALSE(h.has_options_player());
}

TEST(PlayGuiHost, PlayerOptionBytesGoToThePlayerWithTheLowByteLogged) {
    Host t;
    PlayGuiHost& h = t.host;
    std::vector<std::pair<std::int32_t, std::int32_t>> written;
    // Assigning this callback is what makes has_options_player answer true.
    h.sound_option_call = [&](std::int32_t offset, std::int32_t value) { written.emplace_back(offset, value); };
    EXPECT_TRUE(h.has_options_player());
    // The callback receives the whole 0x1ff, while the log shows its low byte, 255. Offsets are
    // logged in hex, so 26 appears as 1a.
    h.set_player_option(26, 0x1ff);
    h.set_player_option(0x175, 0);
    EXPECT_EQ(written, (std::vector<std::pair<std::int32_t, std::int32_t>>{{26, 0x1ff}, {0x175, 0}}));
    EXPECT_EQ(h.host_log, (std::vector<std::string>{"0045a3a0: player +1a = 255", "0045a3a0: player +175 = 0"}));
}

TEST(PlayGuiHost, StringsByKeyAndOffsetComeFromThePool) {
    Host t;
    PlayGuiHost& h = t.host;
    StringPool pool;
    for (const char* key : {"rank_00", "rank_01", "rank_02"}) {
        StringPoolEntry entry;
        // Copies the characters without the terminating null; the rest of the key array stays as
        // the new entry had it.
        std::copy(key, key + std::strlen(key), entry.key.begin());
        entry.text = std::string("text ") + key;
        pool.entries.push_back(entry);
    }
    // Built once the pool is filled. The host keeps only a pointer to it, so it has to live as
    // long as the lookups below.
    const Localization strings(pool);
    h.strings = &strings;
    // The key gives a position and the offset is added to it: rank_00 is entry 0, and 0 + 2 gives
    // rank_02.
    EXPECT_EQ(h.string_from_pool("rank_00", 2), std::optional<std::string>("text rank_02"));
    EXPECT_EQ(h.string_from_pool("rank_01", 0), std::optional<std::string>("text rank_01"));
    // A missing key fails even when the offset would land on an entry.
    EXPECT_EQ(error_of([&] { h.string_from_pool("rank_99", -1); }),
              "unhosted(0x3fdb40): the string \"rank_99\" is not in the pool");
    // Neither a successful nor a failed string lookup writes to the log.
    EXPECT_TRUE(h.host_log.empty());
}

}  // namespace play_gui_host_test
