/*
 * Checks what a front end session does with the GUI's sound calls, with a sound manager and
 * without one. The Session fixture builds the services and records the sound levels asked for; the
 * tests then call the session through its GuiHost interface. Without a manager the calls end as
 * text notes, which take_messages() hands over and empties; with one, music shows up in the
 * manager's slots. Requests the session can't map raise an error.
 */
#include "frontend_sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_session.h"
#include "game_sound_fake_host.h"

namespace frontend_sound_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::test::error_of;

// The order of the members matters: services() runs while session is being constructed and uses
// boot and levels, so both must be declared before it. The services keep pointers into this
// object, so it must stay where it was built.
struct Session {
    tovik::ProfileAwards boot;
    std::vector<std::string> levels;
    FrontendSession session;
    explicit Session(tovik::GameSoundManager* sound = nullptr) : session(services(sound)) {
        // Drops whatever construction noted, so that a test compares just its own messages.
        session.take_messages();
    }
    FrontendServices services(tovik::GameSoundManager* sound) {
        FrontendServices s;
        s.boot = &boot;
        s.sound = sound;
        s.sound_level = [this](const std::string& level) { levels.push_back(level); };
        return s;
    }
};

TEST(FrontendSound, GuiSoundTable) {
    EXPECT_STREQ(tovik::gui_sound_name(0x5862D0), "GS_PAGE_OPEN");
    // Records lie 416 bytes apart: 0x586610 is 832 past the first, so record 2, and 0x587990 is
    // 5824 past it, record 14. Record 15, an address inside a record and one before the table give
    // null.
    EXPECT_STREQ(tovik::gui_sound_name(0x586610), "GS_SELECT");
    EXPECT_STREQ(tovik::gui_sound_name(0x587990), "GS_3D_MAP_TURN");
    EXPECT_EQ(tovik::gui_sound_name(0x5862D0 + 416 * 15), nullptr);
    EXPECT_EQ(tovik::gui_sound_name(0x5862D1), nullptr);
    EXPECT_EQ(tovik::gui_sound_name(0x5862D0 - 416), nullptr);
    EXPECT_STREQ(tovik::menu_music_name(0), "THEME_MAIN");
    EXPECT_STREQ(tovik::menu_music_name(2), "THEME_ZIRI");
    EXPECT_EQ(tovik::menu_music_name(3), nullptr);
}

TEST(FrontendSound, WithoutSoundEverySlotNotes) {
    Session s;
    tovik::gui::GuiHost& host = s.session;
    host.play_music(0x100);  // only the low byte counts
    host.play_music(0);      // already playing: nothing, not even a note
    EXPECT_EQ(s.session.current_music(), 0);
    host.music_stop();
    EXPECT_EQ(s.session.current_music(), -1);
    host.play_music(1);
    EXPECT_TRUE(host.play_widget_sound(0x586610, nullptr, false));
    EXPECT_TRUE(host.play_widget_sound(0x5862D0, nullptr, true));
    // An unknown kind such as 7 is still noted here, with a question mark for the action.
    host.play_options_sound(7, 3, "BEEP");
    host.play_options_sound(1, 3, "BEEP");
    host.radio_log_sound(2, 4, "VOX1", 9);
    host.radio_log_sound(0, 4, "VOX1", 9);
    host.set_channel_volume(2, 512);
    host.set_output_mode(1);
    s.session.load_front_end_sounds();  // nothing to load without a manager
    EXPECT_TRUE(s.levels.empty());
    EXPECT_EQ(s.session.take_messages(),
              (std::vector<std::string>{
                  "002c9af0 music THEME_MAIN (no sound)", "002c9aa0 music stop (no sound)",
                  "002c9af0 music THEME_AGENCY (no sound)", "00465c50 play GS_SELECT (no sound)",
                  "00465b50 stop GS_PAGE_OPEN (no sound)", "? 3 'BEEP' (no sound)",
                  "0020faa0 play 3 'BEEP' (no sound)", "0020f2a0 quip 4 'VOX1' (no sound)",
                  "0020ecb0 stop 4 'VOX1' (no sound)", "001c9540(2, 512)", "001c9670(1)"}));

    EXPECT_EQ(error_of([&] { host.play_music(3); }),
              "Front end 002c9af0: music 3 (0048c148 has no name) is not hosted");
    // The refused music 3 leaves the earlier choice in place.
    EXPECT_EQ(s.session.current_music(), 1);
    EXPECT_EQ(error_of([&] { host.play_widget_sound(0x5862D0 + 416 * 15, nullptr, false); }),
              "Front end 00465c50: the sound table 00587b30 is not hosted");
    EXPECT_EQ(error_of([&] { host.play_widget_sound(0x12, nullptr, true); }),
              "Front end 00465b50: the sound table 00000012 is not hosted");
    EXPECT_EQ(error_of([&] { host.radio_log_sound(1, 4, "VOX1", 0); }),
              "Front end 003c9420: a slideshow sound message of kind 1 is not hosted");
    EXPECT_TRUE(s.session.take_messages().empty());
}

TEST(FrontendSound, WithSoundRequestsAreDeliveredAtOnce) {
    tovik::gsm_test::FakeGameSoundHost sound_host;
    tovik::gsm_test::script_level(sound_host);
    tovik::GameSoundManager manager(&sound_host);
    Session s(&manager);
    // Must be set before the load, which asks for the level FRONTEND first and then for this one.
    s.session.flow().level_name = "M01";
    s.session.load_front_end_sounds();
    EXPECT_EQ(s.levels, (std::vector<std::string>{"FRONTEND", "M01"}));
    sound_host.take_calls();

    tovik::gui::GuiHost& host = s.session;
    host.play_music(0);
    // Searches afresh on every call, by kind and name, and gives null when no slot matches.
    const auto music_slot = [&]() -> const tovik::GameSoundSlot* {
        for (std::size_t i = 0; i < tovik::GameSoundManager::kSlotCount; ++i) {
            const auto& slot = manager.slot(i);
            if (slot.sound.kind == tovik::GameSoundManager::kMusic &&
                tovik::game_sound_name(slot.sound.name) == "THEME_MAIN")
                return &slot;
        }
        return nullptr;
    };
    ASSERT_NE(music_slot(), nullptr);  // delivered, not queued for the next pump
    EXPECT_NE(music_slot()->sound.state, tovik::kSlotIdle);
    host.music_stop();
    // A stopped slot keeps its kind and name, so the lookup still finds it; the state alone tells
    // that it is idle.
    EXPECT_EQ(music_slot()->sound.state, tovik::kSlotIdle);
    EXPECT_EQ(s.session.current_music(), -1);
    host.set_channel_volume(2, 512);
    // Music that reached the manager leaves no note, while the volume call is noted with or
    // without one.
    EXPECT_EQ(s.session.take_messages(), std::vector<std::string>{"001c9540(2, 512)"});
    EXPECT_EQ(error_of([&] { host.play_options_sound(3, 3, "BEEP"); }),
              "Front end: GUI sound message kind 3");
}

}  // namespace frontend_sound_test
