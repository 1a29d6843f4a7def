// The play's focus lines with the sound they silence, and the settings the
// Port Settings page hands over during play.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "audio_device.h"
#include "display_aspect.h"
#include "display_settings.h"
#include "host_window.h"
#include "play_window.h"
#include "play_window_focus.h"
#include "port_settings.h"
#include "port_settings_page.h"
#include "temp_dir.h"

namespace tovik {
namespace play_window_focus_test {

// Checks how the play reacts to a focus change, to changed port settings and to hotkey settings,
// using hand-built state and no real window. Each test fills a PlayWindowState or a hotkey target,
// calls one of the play's functions on it, and compares the printed text and the fields left
// behind. Some of those calls also change process-wide values, such as the display aspect and the
// reserved hotkey keys, so the tests that touch them put them back at their end for the tests that
// follow.
struct Capture {
    std::string out;
    std::string err;
};

// The two GetCaptured calls also end the capture, so the action has to return normally and must
// not start a capture of its own: googletest allows one capturer per stream at a time.
template <class Action>
Capture captured(Action action) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    action();
    Capture c;
    c.out = ::testing::internal::GetCapturedStdout();
    c.err = ::testing::internal::GetCapturedStderr();
    return c;
}

TEST(PlayFocus, LinesAndSilenceFollowBackgroundAudio) {
    struct Case {
        const char* name;
        const char* settings;  // nullptr: no settings file
        // False leaves state.audio null, which adds the "(no real-time sound output)" ending to
        // the line.
        bool with_audio;
        bool focus;
        std::string line_end;
        bool silenced;
        std::string err;
    };
    // The last case shows the fallback: "maybe" is neither 0 nor 1, so the setting counts as 0.
    // The focus line is then the same as in the first case, and the reason goes to stderr alone.
    const Case cases[] = {
        {"lost, silenced", "background_audio=0\n", true, false,
         ": the sound silenced, the input ignored; the game keeps running\n", true, ""},
        {"lost, kept", "background_audio=1\n", true, false,
         ": the sound kept (background_audio=1), the input ignored; the game keeps running\n", false, ""},
        {"back", "background_audio=0\n", true, true, ": the sound and the input are back\n", false, ""},
        {"no output", "background_audio=1\n", false, false,
         ": the sound kept (background_audio=1), the input ignored; the game keeps running (no real-time sound "
         "output)\n",
         false, ""},
        {"unreadable", "background_audio=maybe\n", true, false,
         ": the sound silenced, the input ignored; the game keeps running\n", true,
         "Port settings (port-only): port settings: background_audio takes 0 or 1, not 'maybe'; background_audio=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const std::filesystem::path path = folder.path() / "port_settings.txt";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the store opens the path.
        std::ofstream(path) << c.settings;
        PortSettingsStore store(path);
        std::unique_ptr<audio::Device> device;
        if (c.with_audio) device = std::make_unique<audio::Device>(0.15, true, true);
        PlayWindowState state;
        state.settings = &store;
        // The state borrows the device; the unique_ptr above keeps it alive until the end of the
        // case.
        state.audio = device.get();
        state.focus_seen = c.focus;
        // Starts as the opposite of focus_seen so that there is a change to report; the call then
        // brings the two into line, which the check on focus_reported below confirms.
        state.focus_reported = !c.focus;
        const Capture got = captured([&] { report_focus_change(state, 321); });
        EXPECT_EQ(got.out, std::string("Host window (port-only): focus ") + (c.focus ? "back" : "lost") +
                               " at frame 321" + c.line_end);
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(state.focus_reported, c.focus);
        // For "lost, kept" and "back" the flag goes from false here to true after the pause, so
        // the second check shows a real switch in those cases.
        if (device) {
            EXPECT_EQ(device->stats().silenced, c.silenced);
            // A pause silences whatever the focus.
            captured([&] { apply_focus_audio(state, true); });
            EXPECT_TRUE(device->stats().silenced);
        }
    }
}

TEST(PlayPortSettings, ChangesApplyInOrderAndAnErrorStopsTheRest) {
    PlayWindowState state;
    KeyBindingSet bindings = default_binding_set();
    state.bindings = &bindings;
    state.vsync = true;
    // The aspect mode is shared by the whole process, so its value is kept for the restore at the
    // end.
    const std::int32_t aspect_before = *display_aspect_mode();
    int reapplied = 0;
    state.reapply_rendering_mode = [&] { ++reapplied; };

    Capture got = captured([&] {
        apply_changed_port_settings(state, parse_port_settings("vsync=0\naspect=wide\nfov=120\nmouse_invert_y=1\n"));
    });
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    EXPECT_FALSE(state.vsync);
    EXPECT_EQ(state.display.aspect, kAspectWide);
    EXPECT_EQ(*display_aspect_mode(), kAspectWide);
    EXPECT_EQ(*wide_fov_percent(), 120u);
    EXPECT_TRUE(state.mouse.invert_y);
    // Four settings changed, yet the callback ran once for the whole batch.
    EXPECT_EQ(reapplied, 1);

    // A malformed binding keeps everything after it as it was.
    got = captured([&] {
        apply_changed_port_settings(state, parse_port_settings("vsync=1\naspect=stretch\nbind.nothing=F1\n"));
    });
    // rfind with position 0 can match only at the start, so this tests for the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(got.err.rfind("Port Settings page (port-only): ", 0), 0u) << got.err;
    // The bad binding comes last in the text, yet vsync and aspect did not change: the order that
    // counts is the one in which settings are applied, not their order in the file.
    EXPECT_FALSE(state.vsync);
    EXPECT_EQ(state.display.aspect, kAspectWide);
    EXPECT_EQ(reapplied, 1);

    // Undoes the process-wide changes: the aspect, the field of view and the keys reserved for
    // hotkeys.
    set_display_aspect(aspect_before);
    *wide_fov_percent() = 100;
    set_reserved_hotkey_keys({});
}

// A level's watch applies each change the Port Settings page commits to the
// level's window state and says what it left; once the level's watch is
// gone, the page's later changes leave the state alone.
TEST(PlayPortSettings, TheLevelsWatchAppliesThePagesChangesUntilItGoes) {
    auto store = std::make_shared<PortSettingsStore>(std::filesystem::path());
    PortSettingsPage page(store, {});
    PlayWindowState state;
    KeyBindingSet bindings = default_binding_set();
    state.bindings = &bindings;
    state.vsync = true;
    // The watch writes its line to this stream and not to stdout, so it can be read apart from the
    // captured output.
    std::ostringstream out;
    // A copy, so it still holds the old settings after the commit has changed the store.
    const PortSettings before = store->settings();
    {
        // The watch lasts for this block only; its destruction at the closing brace is what ends
        // the page's hold on the state.
        PortSettingsWatch watch(page, state, out);
        Capture got = captured([&] {
            page.commit(before, parse_port_settings("vsync=0\nmouse_invert_y=1\n"), "a change");
        });
        EXPECT_EQ(got.err, "");
        EXPECT_FALSE(state.vsync);
        EXPECT_TRUE(state.mouse.invert_y);
        // The line gives the resulting values, not just the changed keys: mouse look and
        // sensitivity were not in the committed text.
        EXPECT_EQ(out.str(),
                  "Port Settings page (port-only): the change applies in play: mouse look on, "
                  "sensitivity 1, invert y on, vsync off\n");
    }
    // Empties the stream, so the last check sees only what is written after the watch has gone.
    out.str("");
    // Both values are the reverse of what the state holds, so a change that still got through
    // would show in either check below.
    captured([&] { page.commit(store->settings(), parse_port_settings("vsync=1\nmouse_invert_y=0\n"), "later"); });
    EXPECT_FALSE(state.vsync) << "no watch, no change";
    EXPECT_TRUE(state.mouse.invert_y);
    EXPECT_EQ(out.str(), "");
    set_reserved_hotkey_keys({});
}

TEST(PlayWindowHotkeys, ReportNamesTheListsAndTheBindingsTheyShadow) {
    struct Case {
        const char* name;
        const char* settings;
        bool report;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"defaults", "", true,
         "Window hotkeys (port-only): pause Esc (and Pause/Break), fullscreen F11 (and Alt+Enter), port menu F7\n", ""},
        {"none", "hotkey.pause=none\n", true,
         "Window hotkeys (port-only): pause none (and Pause/Break), fullscreen F11 (and Alt+Enter), port menu F7\n",
         ""},
        {"unreported", "hotkey.pause=none\n", false, "", ""},
    };
    KeyBindingSet bindings = default_binding_set();
    // The target points at an empty unique_ptr, so this also covers applying hotkeys before there
    // is a window.
    std::unique_ptr<HostWindow> no_window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortSettings settings = parse_port_settings(c.settings);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        apply_window_hotkeys(HotkeyTarget{&no_window, &bindings}, settings, c.report);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    }
    // The last case set hotkey.pause=none, so Esc (27) is absent. Pause/Break (19) stays reserved
    // all the same, ahead of F11 (122) and F7 (118).
    EXPECT_EQ(reserved_hotkey_keys(), (KeyList{19, 122, 118}));
    set_reserved_hotkey_keys({});
}

TEST(PlayWindowHotkeys, KeyListText) {
    // An empty list gives the same word that the settings file takes for a hotkey without a key.
    EXPECT_EQ(hotkey_key_list_text({}), "none");
    EXPECT_EQ(hotkey_key_list_text({27, 122}), "Esc,F11");
}

}  // namespace play_window_focus_test
}  // namespace tovik
